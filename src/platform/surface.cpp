/*
 * Answers drawing calls from bookkeeping alone: objects are entries in a handle table, selections
 * and the current point sit in one state struct, and a path is three flags. SaveDC copies the
 * struct onto a stack and RestoreDC puts it back; the table and the path flags lie outside it, so
 * a restore neither revives a deleted object nor reopens a used path. The recording class adds a
 * line to its log and passes the call to its base, so it hands out the same handles and sizes as
 * the plain surface.
 */
#include "platform/surface.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text.h"

namespace vellumine {

namespace {

// The resolution of the surface, in pixels per inch, on both axes.
constexpr int kPixelsPerInch = 96;

std::string Hex(COLORREF color) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(color));
    return text;
}

}  // namespace

COLORREF GetSysColor(int index) {
    return index == COLOR_WINDOW ? 0x00FFFFFF : 0;
}

// --- CMemoryDC ---

int CMemoryDC::GetDeviceCaps(int index) const {
    return index == LOGPIXELSX || index == LOGPIXELSY ? kPixelsPerInch : 0;
}

// The level is the number of states held after the push, so the first save returns 1 and 0 names
// no level.
int CMemoryDC::SaveDC() {
    m_saved.push_back(m_state);
    return static_cast<int>(m_saved.size());
}

void CMemoryDC::RestoreDC(int saved) {
    // As GDI: a negative level counts back from the newest save; restoring a level drops
    // it and every later save; a level that was not saved changes nothing.
    int64_t level = saved < 0 ? static_cast<int64_t>(m_saved.size()) + 1 + saved : saved;
    // With three states saved, -1 becomes 3 + 1 - 1 = 3, the newest, while -4 becomes 0 and is
    // turned away, as a plain 0 is. The 64-bit sum keeps even the lowest int from overflowing.
    if (level < 1 || level > static_cast<int64_t>(m_saved.size())) return;
    // The copy comes before the resize, which destroys the entry it reads.
    m_state = m_saved[static_cast<size_t>(level - 1)];
    m_saved.resize(static_cast<size_t>(level - 1));
}

// Handles count up from 1 and a deleted one is not handed out again short of the counter wrapping,
// so a stale handle finds nothing instead of a newer object.
HGDIOBJ CMemoryDC::NewObject(EType type, int32_t fontHeight) {
    HGDIOBJ handle = m_nextHandle++;
    m_objects.emplace(handle, CSurfaceObject{handle, type, fontHeight});
    return handle;
}

const CMemoryDC::CSurfaceObject* CMemoryDC::Find(HGDIOBJ obj) const {
    if (obj == 0) return nullptr;
    auto it = m_objects.find(obj);
    return it == m_objects.end() ? nullptr : &it->second;
}

HGDIOBJ CMemoryDC::CreatePointFontIndirect(const LOGFONT& font) {
    return NewObject(EType::kFont, font.lfHeight);
}

// A result of 0 has two meanings: nothing of that type was selected before, or the handle is
// unknown or a region, in which case the selection stays as it was.
HGDIOBJ CMemoryDC::SelectObject(HGDIOBJ obj) {
    const CSurfaceObject* o = Find(obj);
    if (!o) return 0;
    HGDIOBJ* slot = nullptr;
    // Each type has to set slot or return here, because slot is dereferenced below without a
    // check.
    switch (o->m_type) {
        case EType::kFont:
            slot = &m_state.m_hFont;
            break;
        case EType::kPen:
            slot = &m_state.m_hPen;
            break;
        case EType::kBrush:
            slot = &m_state.m_hBrush;
            break;
        case EType::kRegion:
            return 0;  // a region is made the clip region with SelectClipRgn
    }
    HGDIOBJ previous = *slot;
    *slot = obj;
    return previous;
}

// The handle of a selected object stays in the current and saved states; Find then gives null for
// it. An unknown handle is ignored.
void CMemoryDC::DeleteObject(HGDIOBJ obj) {
    m_objects.erase(obj);
}

CSize CMemoryDC::GetTextExtentPoint32W(std::u16string_view text) const {
    const CSurfaceObject* font = Find(m_state.m_hFont);
    if (!font || font->m_type != EType::kFont) return {};
    // The height in pixels from tenths of a point; every UTF-16 unit is half of it wide.
    int64_t tenths = std::llabs(static_cast<int64_t>(font->m_nFontHeight));
    // Adding 360, half the divisor, rounds to the nearest pixel: 110 tenths give (10560 + 360) /
    // 720 = 15. Three units are then 3 * 15 / 2 = 22 wide; halving the height first would give 21.
    int64_t height = (tenths * kPixelsPerInch + 360) / 720;
    int64_t width = static_cast<int64_t>(text.size()) * height / 2;
    return {static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX)),
            static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX))};
}

// Drops a path that is still open, or ended but unused; the current point is kept.
void CMemoryDC::BeginPath() {
    m_bInPath = true;
    m_bPathEnded = false;
    m_bPathHasFigure = false;
}

void CMemoryDC::EndPath() {
    if (!m_bInPath) return;
    m_bInPath = false;
    m_bPathEnded = true;
}

// The point moves with or without an open path, but the figure flag is set only inside one.
// MoveToEx leaves the flag alone, so a path made of moves yields no region.
void CMemoryDC::LineTo(int32_t x, int32_t y) {
    m_state.m_point = {x, y};
    if (m_bInPath) m_bPathHasFigure = true;
}

void CMemoryDC::PolyBezierTo(const CPoint points[3]) {
    m_state.m_point = points[2];
    if (m_bInPath) m_bPathHasFigure = true;
}

bool CMemoryDC::ConsumePath() {
    // Inside an open bracket the call fails and the path being built stays.
    if (m_bInPath) return false;
    // Read before the flags are cleared, since a path serves one call: after BeginPath, LineTo and
    // EndPath the first PathToRegion gets a handle and the second gets 0.
    bool usable = m_bPathEnded && m_bPathHasFigure;
    m_bPathEnded = false;
    m_bPathHasFigure = false;
    return usable;
}

HGDIOBJ CMemoryDC::PathToRegion() {
    return ConsumePath() ? NewObject(EType::kRegion) : 0;
}

HGDIOBJ CMemoryDC::ExtCreatePen(uint32_t, uint32_t, COLORREF) {
    return NewObject(EType::kPen);
}

HGDIOBJ CMemoryDC::CreatePen(uint32_t, uint32_t, COLORREF) {
    return NewObject(EType::kPen);
}

HGDIOBJ CMemoryDC::CreateSolidBrush(COLORREF) {
    return NewObject(EType::kBrush);
}

// --- CRecordingDC ---

void CRecordingDC::SetTextColor(COLORREF color) {
    m_log.push_back("SetTextColor " + Hex(color));
    CMemoryDC::SetTextColor(color);
}

void CRecordingDC::SetPolyFillMode(int mode) {
    m_log.push_back("SetPolyFillMode " + std::to_string(mode));
    CMemoryDC::SetPolyFillMode(mode);
}

// Logged after the base call, because the line carries the level it returns.
int CRecordingDC::SaveDC() {
    int level = CMemoryDC::SaveDC();
    m_log.push_back("SaveDC " + std::to_string(level));
    return level;
}

void CRecordingDC::RestoreDC(int saved) {
    m_log.push_back("RestoreDC " + std::to_string(saved));
    CMemoryDC::RestoreDC(saved);
}

HGDIOBJ CRecordingDC::CreatePointFontIndirect(const LOGFONT& font) {
    char family[8];
    std::snprintf(family, sizeof family, "0x%02x", static_cast<unsigned>(font.lfPitchAndFamily));
    m_log.push_back("CreatePointFontIndirect " + Utf16ToUtf8(font.lfFaceName) + " " +
                    std::to_string(font.lfHeight) + " " + std::to_string(font.lfWeight) + " " +
                    (font.lfItalic ? "1" : "0") + " " + family);
    return CMemoryDC::CreatePointFontIndirect(font);
}

HGDIOBJ CRecordingDC::SelectObject(HGDIOBJ obj) {
    m_log.push_back("SelectObject " + std::to_string(obj));
    return CMemoryDC::SelectObject(obj);
}

void CRecordingDC::DeleteObject(HGDIOBJ obj) {
    m_log.push_back("DeleteObject " + std::to_string(obj));
    CMemoryDC::DeleteObject(obj);
}

void CRecordingDC::ExtTextOut(int32_t x, int32_t y, std::u16string_view text,
                              const std::vector<int32_t>* advances) {
    std::string line =
        "ExtTextOut " + std::to_string(x) + " " + std::to_string(y) + " " + Utf16ToUtf8(text);
    // A null pointer adds no bracket and an empty vector adds [], so the two stay distinct in the
    // log. Advances 7 and 9 become [7,9].
    if (advances) {
        line += " [";
        for (size_t i = 0; i < advances->size(); ++i) {
            if (i > 0) line += ",";
            line += std::to_string((*advances)[i]);
        }
        line += "]";
    }
    m_log.push_back(std::move(line));
    CMemoryDC::ExtTextOut(x, y, text, advances);
}

void CRecordingDC::BeginPath() {
    m_log.push_back("BeginPath");
    CMemoryDC::BeginPath();
}

void CRecordingDC::EndPath() {
    m_log.push_back("EndPath");
    CMemoryDC::EndPath();
}

void CRecordingDC::MoveToEx(int32_t x, int32_t y) {
    m_log.push_back("MoveToEx " + std::to_string(x) + " " + std::to_string(y));
    CMemoryDC::MoveToEx(x, y);
}

void CRecordingDC::LineTo(int32_t x, int32_t y) {
    m_log.push_back("LineTo " + std::to_string(x) + " " + std::to_string(y));
    CMemoryDC::LineTo(x, y);
}

void CRecordingDC::PolyBezierTo(const CPoint points[3]) {
    std::string line = "PolyBezierTo";
    for (int i = 0; i < 3; ++i) {
        line += ' ';
        line += std::to_string(points[i].x);
        line += ' ';
        line += std::to_string(points[i].y);
    }
    m_log.push_back(std::move(line));
    CMemoryDC::PolyBezierTo(points);
}

void CRecordingDC::CloseFigure() {
    m_log.push_back("CloseFigure");
    CMemoryDC::CloseFigure();
}

void CRecordingDC::StrokePath() {
    m_log.push_back("StrokePath");
    CMemoryDC::StrokePath();
}

void CRecordingDC::FillPath() {
    m_log.push_back("FillPath");
    CMemoryDC::FillPath();
}

void CRecordingDC::StrokeAndFillPath() {
    m_log.push_back("StrokeAndFillPath");
    CMemoryDC::StrokeAndFillPath();
}

// The handle is known only after the base call. A result of 0 is logged too and takes no number
// from the counter that regions share with fonts, pens and brushes.
HGDIOBJ CRecordingDC::PathToRegion() {
    HGDIOBJ region = CMemoryDC::PathToRegion();
    m_log.push_back("PathToRegion " + std::to_string(region));
    return region;
}

void CRecordingDC::SelectClipRgn(HGDIOBJ region, int mode) {
    m_log.push_back("SelectClipRgn " + std::to_string(region) + " " + std::to_string(mode));
    CMemoryDC::SelectClipRgn(region, mode);
}

void CRecordingDC::SelectClipPath(int mode) {
    m_log.push_back("SelectClipPath " + std::to_string(mode));
    CMemoryDC::SelectClipPath(mode);
}

HGDIOBJ CRecordingDC::ExtCreatePen(uint32_t style, uint32_t width, COLORREF color) {
    m_log.push_back("ExtCreatePen " + std::to_string(style) + " " + std::to_string(width) + " " +
                    Hex(color));
    return CMemoryDC::ExtCreatePen(style, width, color);
}

HGDIOBJ CRecordingDC::CreatePen(uint32_t style, uint32_t width, COLORREF color) {
    m_log.push_back("CreatePen " + std::to_string(style) + " " + std::to_string(width) + " " +
                    Hex(color));
    return CMemoryDC::CreatePen(style, width, color);
}

HGDIOBJ CRecordingDC::CreateSolidBrush(COLORREF color) {
    m_log.push_back("CreateSolidBrush " + Hex(color));
    return CMemoryDC::CreateSolidBrush(color);
}

// The test helpers split the log into pages at lines that begin with this name and a space, so
// changing that prefix would break the split.
void CRecordingDC::FillSolidRect(int32_t x, int32_t y, int32_t cx, int32_t cy, COLORREF color) {
    m_log.push_back("FillSolidRect " + std::to_string(x) + " " + std::to_string(y) + " " +
                    std::to_string(cx) + " " + std::to_string(cy) + " " + Hex(color));
    CMemoryDC::FillSolidRect(x, y, cx, cy, color);
}

}  // namespace vellumine
