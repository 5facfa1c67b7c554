// The state of page-content interpretation: drawing surface, output stream, operand stack,
// graphics-state stack, line buffer, font cache, path under construction, pending clip.
// One per document, reused for every page and content stream.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/line_buffer.h"
#include "content/matrix.h"
#include "content/operator_table.h"
#include "driver/exceptions.h"
#include "fonts/size_font.h"
#include "pdf/lexer.h"
#include "pdf/object.h"
#include "pdf/stream.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "program_limits.h"

namespace vellumine {

class CPDFDoc;

// The byte a unit of shown text is written as: its low byte, except for the ellipsis and the
// minus sign, which the output's code page spells 0x85 and '-'.
constexpr uint8_t OutputByteOf(uint32_t unit) {
    return unit == 0x2026 ? 0x85 : unit == 0x2212 ? '-' : static_cast<uint8_t>(unit & 0xFF);
}

// Whether two names (font names above all) are the same bytes. Names are a few bytes long and are
// compared at every "Tf" and every show: compared in line, a few bytes a step, the last step ending
// at the last byte (overlapping the step before), so that only the names' bytes are read.
[[gnu::always_inline]] inline bool SameFontName(std::string_view a, std::string_view b) {
    const size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 4) {
        for (size_t k = 0; k + 4 < n; k += 4)
            if (std::memcmp(p + k, q + k, 4) != 0) return false;
        return std::memcmp(p + n - 4, q + n - 4, 4) == 0;
    }
    if (n >= 2) return std::memcmp(p, q, 2) == 0 && std::memcmp(p + n - 2, q + n - 2, 2) == 0;
    return n == 0 || p[0] == q[0];
}

// What PageSetup computes from a page's MediaBox numbers, the surface's resolution and the
// scale: the base matrix, the matrix the page starts with and the page's size in pixels.
// Consecutive pages nearly always share all three: the content keeps the last result with the
// inputs that made it (their bits: the arithmetic gives the same floats from the same bits).
struct CPageGeometry {
    std::array<uint32_t, 7> inputs{};  // x1, y1, x2, y2, scale, dpiX, dpiY
    bool made = false;
    CMatrix base;
    CMatrix ctm;
    int32_t width = 0;
    int32_t height = 0;
};

class CPDFContent {
  public:
    struct CGS {
        CMatrix m_base;
        CMatrix m_ctm;
        float m_fLineWidth = 0;
        COLORREF m_strokeColor = 0;
        uint32_t m_nPenStyle = 0;
        std::string m_fontName;
        float m_fFontSize = 0;
        HGDIOBJ m_hFontToRestore = 0;
        CSizeFont* m_pFont = nullptr;
        CMatrix m_tm;
        CMatrix m_tlm;
        CMatrix m_trm;
        float m_fLeading = 0;
        float m_fHorzScale = 0;
        float m_fRise = 0;
        float m_fCharSpace = 0;
        float m_fWordSpace = 0;
        int32_t m_nRenderMode = 0;
        bool m_bPathOpen = false;
        int32_t m_nSavedDC = 0;
    };

    struct CSubpath {
        int32_t m_nOp = 0;
        int32_t m_nPoints = 0;
        float m_pts[6] = {};
    };

    struct CXF {
        double m_coord = 0;
        int32_t m_device = 0;
    };

    explicit CPDFContent(CPDFDoc* doc);
    ~CPDFContent();
    CPDFContent(const CPDFContent&) = delete;
    CPDFContent& operator=(const CPDFContent&) = delete;

    // Page geometry: resets the graphics state for a page and returns its size in pixels.
    CSize PageSetup(CPDFDict* page, CDC* dc, float scale);
    // Leaves the graphics state stack with exactly one state (the first of those held, or a
    // new one). Out of line: a page nearly always finds one there already.
    [[gnu::noinline]] void ResetStateStack();

    // Interpretation of one content stream.
    void BeginContentStream(CPDFStream* stream, CPDFDict* resources);
    // Runs every operator of the stream BeginContentStream opened, objects between them
    // pushed as their operands.
    void InterpretStream(CPDFResolver* doc);
    void ExecuteOperator(const CPDFObject& keyword);
    // Runs an operator of the table (OP_UNKNOWN: none, its operands are dropped by the caller).
    void ExecuteOperator(int op);
    // Operands beyond the ones any operator can read are not kept (the object is deleted).
    void PushOperand(std::unique_ptr<CPDFObject> obj) {
        if (m_nOperands >= limits::kMaxOperands) return;
        CParseSlots& slots = NextSlots();
        slots.other = std::move(obj);
        m_operands[m_nOperands++] = slots.other.get();
    }
    // Parses the next object of the stream being read into the slots above the operands, so
    // that the objects and buffers of earlier operands are reused. Null where the parser
    // makes no object (a malformed hex string). KeepParsedOperand then pushes it.
    CPDFObject* ParseNextObject(CPDFResolver* doc) {
        return ParseObjectInto(*m_pReader, doc, NextSlots());
    }
    void KeepParsedOperand(CPDFObject* obj) {
        if (m_nOperands < limits::kMaxOperands) m_operands[m_nOperands++] = obj;
    }
    // Empties the operand stack; the objects stay for reuse.
    void ClearOperands() { m_nOperands = 0; }
    // Empties the operand stack and frees its objects.
    void ReleaseOperands() {
        m_nOperands = 0;
        m_operands.clear();
        m_operandSlots.clear();
        m_spareSlots = {};
        m_inPlaceText.clear();
        m_inPlaceElements.clear();
        m_inPlaceDecoded.clear();
    }
    void EndContentStream();

    // Fonts (implemented with the font code).
    // Selects the font record for the current text state and returns the one selected before.
    // In line: most shows use the record of the show before, which the memo of the last
    // selection holds (MemoMatches); FindFont finds every other.
    CSizeFont* SelectFont() {
        if (MemoMatches(m_lastFont)) return SelectMemoFont();
        return FindFont();
    }
    CSizeFont* FindFont();
    // Selects the record of m_lastFont, as SelectFont does when it finds it again.
    CSizeFont* SelectMemoFont() {
        CGS& gs = GS();
        CSizeFont* previous = gs.m_pFont;
        // On a surface that keeps no text the selected font is never read: nothing is drawn
        // or measured with it. The font is then not selected again for the record it was
        // selected for when the record was found, and the show has nothing to restore.
        if (!m_bKeepsText)
            gs.m_hFontToRestore = 0;
        else if (m_lastFont.record->m_hFont)
            gs.m_hFontToRestore = m_pDC->SelectObject(m_lastFont.record->m_hFont);
        gs.m_pFont = m_lastFont.record;
        return previous;
    }
    void ClearFontCache();
    // Decodes a shown string to text and, when withAdvances is set and the font has widths,
    // one advance in pixels per unit (advances is left empty otherwise).
    void DecodeText(std::string_view bytes, std::u16string& text, std::vector<int32_t>& advances,
                    bool withAdvances = true);

    // Decodes a shown string straight to the bytes of the line being collected: the text
    // DecodeText gives, written as WriteLine writes it, with the same checks. False, with
    // nothing appended, where it does not apply (no output, an embedded program without a
    // code map, a one-byte code mapping to two units): DecodeText is then the way.
    bool AppendDecodedText(std::string_view bytes);

    CGS& GS() { return *m_pGS; }

    // Operands read where they stand in the data of the stream being read, without an object
    // of their own. A literal string without escapes is pushed as m_inPlaceString, a string of
    // no bytes, its bytes the view at its position in m_inPlaceText; an array of strings and
    // numbers that is the first operand, as m_inPlaceArray, an array of no
    // elements, its elements those of m_inPlaceElements. OperandText and DoShowTextArray read
    // them; EndContentStream makes objects of those left on the stack, as the data they view
    // may not outlive the stream.
    struct CInPlaceElement {
        uint32_t kind = 0;  // OBJ_INTEGER, OBJ_REAL or OBJ_STRING
        union {
            int32_t i;
            float f;
        } value{0};
        std::string_view bytes;  // a string's bytes, in the data or in m_inPlaceDecoded
    };
    CPDFObject m_inPlaceString;
    CPDFArray m_inPlaceArray;
    std::vector<std::string_view> m_inPlaceText;  // as long as m_operands
    std::vector<CInPlaceElement> m_inPlaceElements;
    // The bytes of the array's hex strings and literal strings with escapes, decoded one after
    // another.
    CTextBuffer m_inPlaceDecoded;
    CPDFResolver* m_pInPlaceArrayDoc = nullptr;  // the resolver the array was read for

    // Pushes the bytes of a literal string read in place; dropped past the operands kept.
    void PushInPlaceString(std::string_view bytes) {
        if (m_nOperands >= m_operands.size()) {
            GrowSlots();
            if (m_nOperands >= m_operands.size()) return;
        }
        m_inPlaceText[m_nOperands] = bytes;
        m_operands[m_nOperands++] = &m_inPlaceString;
    }
    // Reads the array whose "[" the reader stands after into m_inPlaceElements and pushes it,
    // when it is the first operand and holds only literal strings, well-formed hex strings and
    // numbers that end before the data do; false, with the reader where it stood and nothing
    // pushed, for every other. What fails as the parser fails (a malformed number, a literal
    // string that runs to the end) throws, the reader where the parser leaves it.
    bool ReadInPlaceArray(CPDFLexer& reader, CPDFResolver* doc);
    // ReadInPlaceArray's reading of the elements: the position after the "]", or -1.
    int32_t ReadInPlaceElements(CPDFLexer& reader);
    // Gives each operand read in place an object of its own, holding what it viewed.
    void MakeInPlaceOperandsObjects();
    // The bytes of operand k, which must be a string, a name or a keyword (as Operand checks).
    std::string_view OperandText(size_t k) const {
        const CPDFObject& obj = Operand(k, OBJ_TEXT);
        if (&obj == &m_inPlaceString) return m_inPlaceText[k - 1];
        return obj.m_text;
    }

    CDC* m_pDC = nullptr;
    // Whether the surface keeps text, and its device kind (FONT_PRINTING or 0): fixed for a
    // surface, so asked once a page rather than at every show.
    bool m_bKeepsText = true;
    uint16_t m_nPrinting = 0;
    CPDFDoc* m_pDoc = nullptr;
    COutputStream* m_pOutput = nullptr;
    CPDFDict* m_pPageResources = nullptr;
    // The reader of the stream being interpreted: m_reader, made anew for each stream (and
    // kept, so that a stream costs no allocation), while a stream is open; null otherwise.
    CPDFLexer* m_pReader = nullptr;
    CPDFLexer m_reader;
    float m_fScale = 1.0f;
    // The operand stack: its first m_nOperands entries, each an object of the slots at the
    // same position. Slots above the stack hold objects kept for reuse.
    std::vector<CPDFObject*> m_operands;
    size_t m_nOperands = 0;
    std::vector<CParseSlots> m_operandSlots;
    // Where objects past the last kept operand are parsed (they are dropped).
    CParseSlots m_spareSlots;
    // The plain object of the next slots, for a number or a boolean read in place.
    CPDFObject& NextScalar() {
        std::unique_ptr<CPDFObject>& slot = NextSlots().scalar;
        if (!slot) slot = std::make_unique<CPDFObject>();
        return *slot;
    }
    // The plain object of the next slots when it exists, else null: NextScalar's common case,
    // with the stack known to have room (m_operands never grows past kMaxOperands), so that
    // PushScalar may then push it.
    CPDFObject* ReadyScalar() const {
        return m_nOperands < m_operands.size() ? m_operandSlots[m_nOperands].scalar.get() : nullptr;
    }
    // Pushes the object ReadyScalar gave.
    void PushScalar(CPDFObject* obj) { m_operands[m_nOperands++] = obj; }
    // The slots ParseNextObject parses into.
    CParseSlots& NextSlots() {
        // m_operands grows with m_operandSlots; its size costs no division.
        if (m_nOperands < m_operands.size()) return m_operandSlots[m_nOperands];
        return GrowSlots();
    }
    CParseSlots& GrowSlots();
    HGDIOBJ m_hStrokePen = 0;
    CLineBuffer m_lineBuffer;  // the line being collected, as the bytes it is written as
    std::vector<CGS> m_gsStack;
    CGS* m_pGS = nullptr;
    int32_t m_nPageWidth = 0;
    int32_t m_nPageHeight = 0;
    CPageGeometry m_lastGeometry;  // the geometry PageSetup made last
    // Font records by font name, height and device kind, and font dictionary: the first built
    // for a name, height and device kind by those, any other by those and its dictionary.
    std::unordered_map<std::string, std::unique_ptr<CSizeFont>> m_fontCache;
    // The first record built for each font name, font dictionary and device kind, whose data
    // records at other heights share.
    std::unordered_map<std::string, const CSizeFont*> m_fontData;
    // The values a font's height is computed from: text matrix, font size, transformation,
    // base matrix (their vertical scales) and the page's scale.
    struct CHeightInputs {
        float tmD = 0, size = 0, ctmD = 0, baseD = 0, scale = 0;
        // Equal bits give the same height (a NaN or the sign of a zero included).
        bool SameBits(const CHeightInputs& o) const {
            return std::bit_cast<uint32_t>(tmD) == std::bit_cast<uint32_t>(o.tmD) &&
                   std::bit_cast<uint32_t>(size) == std::bit_cast<uint32_t>(o.size) &&
                   std::bit_cast<uint32_t>(ctmD) == std::bit_cast<uint32_t>(o.ctmD) &&
                   std::bit_cast<uint32_t>(baseD) == std::bit_cast<uint32_t>(o.baseD) &&
                   std::bit_cast<uint32_t>(scale) == std::bit_cast<uint32_t>(o.scale);
        }
    };
    // The record the last font selection found, with the parts of its key and the values its
    // height was computed from.
    struct CFontMemo {
        CSizeFont* record = nullptr;
        const CPDFDict* dict = nullptr;
        const CPDFDict* resources = nullptr;  // the resources the font name was looked up in
        int32_t height = 0;
        uint16_t printing = 0;
        std::string name;
        CHeightInputs inputs;
    };
    CFontMemo m_lastFont;
    // The memo m_lastFont held before: a page that turns from one font to another and back (a
    // heading, then its text) finds each font again in one of the two.
    CFontMemo m_otherFont;
    // Whether memo's record is the one for the current text state: the values its height was
    // computed from have the same bits as now, with the same name, resources and device kind.
    bool MemoMatches(const CFontMemo& memo) const {
        const CGS& gs = *m_pGS;
        return memo.record && memo.resources == m_pPageResources && !gs.m_fontName.empty() &&
               memo.inputs.SameBits(HeightInputs()) && SameFontName(memo.name, gs.m_fontName) &&
               memo.printing == m_nPrinting;
    }
    CHeightInputs HeightInputs() const {
        return {m_pGS->m_tm.d, m_pGS->m_fFontSize, m_pGS->m_ctm.d, m_pGS->m_base.d, m_fScale};
    }
    HGDIOBJ m_hPendingClip = 0;
    std::vector<CSubpath> m_subpaths;
    // The decoded text and advances of the string being shown (buffers reused by each show).
    std::u16string m_showText;
    std::vector<int32_t> m_showAdvances;

    // Operand access for operators: operand k counts from 1 at the bottom of the stack.
    // Too few operands: CPDFException "Unable to parse document"; wrong kind: CPSException
    // undefined.
    // In line: operators read one to six operands each.
    void RequireOperands(size_t count) const {
        if (m_nOperands < count) ThrowPDFException(PDF_PARSE);
    }
    const CPDFObject& Operand(size_t k, uint32_t kinds) const {
        RequireOperands(k);
        const CPDFObject& obj = *m_operands[k - 1];
        if (!obj.Is(kinds)) ThrowPSException(PS_UNDEFINED);
        return obj;
    }
    float NumberOperand(size_t k) const {
        RequireOperands(k);
        const CPDFObject& obj = *m_operands[k - 1];
        if (obj.m_nKind == OBJ_INTEGER) return static_cast<float>(obj.m_value.i);
        if (obj.m_nKind != OBJ_REAL) ThrowPSException(PS_UNDEFINED);
        return obj.m_value.f;
    }
    int32_t IntegerOperand(size_t k) const { return Operand(k, OBJ_INTEGER).GetInt(); }

    // Operators by family.
    void DoShowText();
    void DoShowTextArray();
    void MoveByAdjustment(float number);
    void ShowBytes(std::string_view bytes);
    void ShowDrawnBytes(std::string_view bytes);
    void RestoreFont(CSizeFont* previous);
    void AppendShownText(const std::u16string& text);
    void WriteLine();
    void DoPathConstruction(int op);
    void DoPaint(int op);

    // Paths.
    void OpenPath();
    void AppendElement(int32_t op, int32_t points, const float* pts);
    void EndPath(CRect* rect);
    void ApplyPendingClip();
    void ReplayPath(CRect* rect);
    void RecreateStrokePen();
    void EndTextClip();
};

// The action of each operator of the table by its index, and the one of OP_UNKNOWN (nothing)
// last: what ExecuteOperator runs, for the content loop to call straight.
extern const std::array<void (*)(CPDFContent&), OP_UNKNOWN + 1> kOperatorActions;

}  // namespace vellumine
