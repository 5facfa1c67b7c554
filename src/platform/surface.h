// The drawing surface: the services of a memory device context that page content is drawn
// with. Nothing rasterises; the default surface keeps only the state that feeds back into
// the program (current point, selected objects, text colour, saved states, resolution, a
// deterministic text width). CRecordingDC also logs every call for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumine {

// A drawing object (font, pen, brush, region); 0 is no object.
using HGDIOBJ = uint32_t;
using COLORREF = uint32_t;

struct CPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const CPoint&) const = default;
};

struct CSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const CSize&) const = default;
};

struct CRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { left = top = right = bottom = 0; }
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
};

// The font a font record asks for.
struct LOGFONT {
    int32_t lfHeight = 0;  // tenths of a point
    int32_t lfWeight = 0;
    bool lfItalic = false;
    uint8_t lfCharSet = 0;
    uint8_t lfPitchAndFamily = 0;
    std::u16string lfFaceName;
};

inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr uint32_t TA_BASELINE = 24;
inline constexpr int TRANSPARENT = 1;
inline constexpr int WINDING = 2;
inline constexpr int ALTERNATE = 1;
inline constexpr int RGN_AND = 1;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr uint32_t PS_SOLID = 0;
inline constexpr uint32_t PS_GEOMETRIC = 0x10000;
inline constexpr uint32_t PS_ENDCAP_ROUND = 0x000;
inline constexpr uint32_t PS_ENDCAP_SQUARE = 0x100;
inline constexpr uint32_t PS_ENDCAP_FLAT = 0x200;
inline constexpr uint32_t PS_ENDCAP_MASK = 0xF00;
inline constexpr uint32_t PS_JOIN_ROUND = 0x0000;
inline constexpr uint32_t PS_JOIN_BEVEL = 0x1000;
inline constexpr uint32_t PS_JOIN_MITER = 0x2000;
inline constexpr uint32_t PS_JOIN_MASK = 0xF000;

class CDC {
  public:
    virtual ~CDC() = default;

    virtual int GetDeviceCaps(int index) const = 0;
    virtual bool IsPrinting() const = 0;
    // False when text drawn on the surface leaves nothing in it (ExtTextOut does nothing and
    // nothing is read back): the positions and advances of shown text then need no computing.
    virtual bool KeepsText() const { return true; }
    virtual void SetTextAlign(uint32_t align) = 0;
    virtual void SetBkMode(int mode) = 0;
    virtual void SetTextColor(COLORREF color) = 0;
    virtual COLORREF GetTextColor() const = 0;
    virtual void SetMiterLimit(float limit) = 0;
    virtual void SetPolyFillMode(int mode) = 0;
    virtual int SaveDC() = 0;
    virtual void RestoreDC(int saved) = 0;
    virtual void FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF color) = 0;

    // Fonts: a font object, or 0 when it cannot be made.
    virtual HGDIOBJ CreatePointFontIndirect(const LOGFONT& font) = 0;
    // Selects a font, pen or brush and returns the object of that type selected before.
    virtual HGDIOBJ SelectObject(HGDIOBJ obj) = 0;
    virtual void DeleteObject(HGDIOBJ obj) = 0;
    virtual void ExtTextOut(int32_t x, int32_t y, std::u16string_view text,
                            const std::vector<int32_t>* advances) = 0;
    virtual CSize GetTextExtentPoint32W(std::u16string_view text) const = 0;

    // Paths, pens, brushes and clipping.
    virtual void BeginPath() = 0;
    virtual void EndPath() = 0;
    virtual void MoveToEx(int32_t x, int32_t y) = 0;
    virtual void LineTo(int32_t x, int32_t y) = 0;
    virtual void PolyBezierTo(const CPoint points[3]) = 0;
    virtual void CloseFigure() = 0;
    virtual CPoint GetCurrentPositionEx() const = 0;
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void StrokeAndFillPath() = 0;
    virtual HGDIOBJ PathToRegion() = 0;
    virtual void SelectClipRgn(HGDIOBJ region, int mode) = 0;
    virtual void SelectClipPath(int mode) = 0;
    virtual HGDIOBJ ExtCreatePen(uint32_t style, uint32_t width, COLORREF color) = 0;
    virtual HGDIOBJ CreatePen(uint32_t style, uint32_t width, COLORREF color) = 0;
    virtual HGDIOBJ CreateSolidBrush(COLORREF color) = 0;
};

COLORREF GetSysColor(int index);

// floor(v + 0.5) as a 32-bit integer. Values that are not finite or lie outside the 32-bit
// range saturate (NaN gives 0), so that no input makes the conversion undefined.
// The floor is taken by truncating and stepping down for negative fractions, which is exact
// inside the range and needs no call into the maths library.
inline int32_t RoundPixel(double v) {
    const double x = v + 0.5;
    if (!(x == x)) [[unlikely]]
        return 0;
    if (x >= 2147483647.0) [[unlikely]]
        return INT32_MAX;
    // floor(x) is -2147483648 or below.
    if (x < -2147483647.0) [[unlikely]]
        return INT32_MIN;
    const auto t = static_cast<int32_t>(x);
    return static_cast<double>(t) > x ? t - 1 : t;
}

// The default surface: 96 pixels per inch, not a printer, every text unit 1/2 em wide.
class CMemoryDC : public CDC {
  public:
    int GetDeviceCaps(int index) const override;
    bool IsPrinting() const override { return false; }
    bool KeepsText() const override { return false; }
    void SetTextAlign(uint32_t align) override { m_state.m_nAlign = align; }
    void SetBkMode(int mode) override { m_state.m_nBkMode = mode; }
    void SetTextColor(COLORREF color) override { m_state.m_textColor = color; }
    COLORREF GetTextColor() const override { return m_state.m_textColor; }
    void SetMiterLimit(float limit) override { m_state.m_fMiterLimit = limit; }
    void SetPolyFillMode(int mode) override { m_state.m_nFillMode = mode; }
    int SaveDC() override;
    void RestoreDC(int saved) override;
    void FillSolidRect(int32_t, int32_t, int32_t, int32_t, COLORREF) override {}

    HGDIOBJ CreatePointFontIndirect(const LOGFONT& font) override;
    HGDIOBJ SelectObject(HGDIOBJ obj) override;
    void DeleteObject(HGDIOBJ obj) override;
    void ExtTextOut(int32_t, int32_t, std::u16string_view, const std::vector<int32_t>*) override {}
    CSize GetTextExtentPoint32W(std::u16string_view text) const override;

    void BeginPath() override;
    void EndPath() override;
    void MoveToEx(int32_t x, int32_t y) override { m_state.m_point = {x, y}; }
    void LineTo(int32_t x, int32_t y) override;
    void PolyBezierTo(const CPoint points[3]) override;
    void CloseFigure() override {}
    CPoint GetCurrentPositionEx() const override { return m_state.m_point; }
    void StrokePath() override { ConsumePath(); }
    void FillPath() override { ConsumePath(); }
    void StrokeAndFillPath() override { ConsumePath(); }
    // A new region for the ended path, or 0 when no path with a drawn figure was ended.
    HGDIOBJ PathToRegion() override;
    void SelectClipRgn(HGDIOBJ, int) override {}
    void SelectClipPath(int) override { ConsumePath(); }
    HGDIOBJ ExtCreatePen(uint32_t style, uint32_t width, COLORREF color) override;
    HGDIOBJ CreatePen(uint32_t style, uint32_t width, COLORREF color) override;
    HGDIOBJ CreateSolidBrush(COLORREF color) override;

    // Objects created and not yet deleted (tests check that nothing leaks).
    size_t LiveObjects() const { return m_objects.size(); }

  protected:
    enum class EType { kFont, kPen, kBrush, kRegion };
    struct CSurfaceObject {
        HGDIOBJ m_hObject;
        EType m_type;
        int32_t m_nFontHeight;  // tenths of a point, for fonts
    };
    struct CState {
        uint32_t m_nAlign = 0;
        int m_nBkMode = 2;
        COLORREF m_textColor = 0;
        float m_fMiterLimit = 10.0f;
        int m_nFillMode = ALTERNATE;
        CPoint m_point;
        HGDIOBJ m_hFont = 0, m_hPen = 0, m_hBrush = 0;
    };
    HGDIOBJ NewObject(EType type, int32_t fontHeight = 0);
    const CSurfaceObject* Find(HGDIOBJ obj) const;
    // A path is built between BeginPath and EndPath and then used up by one painting or
    // clipping call. True when an ended path with a drawn figure was there to use.
    bool ConsumePath();

    CState m_state;
    std::vector<CState> m_saved;
    std::unordered_map<HGDIOBJ, CSurfaceObject> m_objects;
    HGDIOBJ m_nextHandle = 1;
    bool m_bInPath = false;         // between BeginPath and EndPath
    bool m_bPathEnded = false;      // EndPath closed a path that has not been used yet
    bool m_bPathHasFigure = false;  // a line or curve was drawn into the path
};

// Records every call that draws or changes drawing state, one line per call: the call's
// name and its arguments in device coordinates, separated by single spaces. Colours are
// written as 0x and eight hex digits, object handles and numbers in decimal, text in UTF-8.
//   MoveToEx x y                  LineTo x y
//   PolyBezierTo x1 y1 x2 y2 x3 y3
//   CloseFigure  BeginPath  EndPath  StrokePath  FillPath  StrokeAndFillPath
//   PathToRegion <new region handle, 0 when none>
//   SelectClipRgn <region> <mode>  SelectClipPath <mode>
//   ExtCreatePen <style> <width> <colour>   CreatePen <style> <width> <colour>
//   CreateSolidBrush <colour>
//   SelectObject <handle>          DeleteObject <handle>
//   SetPolyFillMode <mode>         SetTextColor <colour>
//   SaveDC <level returned>        RestoreDC <level asked for>
//   CreatePointFontIndirect <face> <height in tenths of a point> <weight> <italic 0/1>
//       <pitch and family as 0x and two hex digits>
//   ExtTextOut x y <text> [adv,adv,...]   (no bracket when no advances are given)
//   FillSolidRect x y cx cy <colour>
// Creation calls log their arguments only; handles are numbered 1, 2, ... in creation order.
class CRecordingDC : public CMemoryDC {
  public:
    std::vector<std::string> m_log;
    void Clear() { m_log.clear(); }
    bool KeepsText() const override { return true; }  // ExtTextOut is logged

    void SetTextColor(COLORREF color) override;
    void SetPolyFillMode(int mode) override;
    int SaveDC() override;
    void RestoreDC(int saved) override;
    HGDIOBJ CreatePointFontIndirect(const LOGFONT& font) override;
    HGDIOBJ SelectObject(HGDIOBJ obj) override;
    void DeleteObject(HGDIOBJ obj) override;
    void ExtTextOut(int32_t x, int32_t y, std::u16string_view text,
                    const std::vector<int32_t>* advances) override;
    void BeginPath() override;
    void EndPath() override;
    void MoveToEx(int32_t x, int32_t y) override;
    void LineTo(int32_t x, int32_t y) override;
    void PolyBezierTo(const CPoint points[3]) override;
    void CloseFigure() override;
    void StrokePath() override;
    void FillPath() override;
    void StrokeAndFillPath() override;
    HGDIOBJ PathToRegion() override;
    void SelectClipRgn(HGDIOBJ region, int mode) override;
    void SelectClipPath(int mode) override;
    HGDIOBJ ExtCreatePen(uint32_t style, uint32_t width, COLORREF color) override;
    HGDIOBJ CreatePen(uint32_t style, uint32_t width, COLORREF color) override;
    HGDIOBJ CreateSolidBrush(COLORREF color) override;
    void FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF color) override;
};

}  // namespace vellumine
