/*
 * Checks the in-memory drawing surface without a real device: its saved states, selected objects,
 * text measurement, paths and the call log of the recording variant. Each test builds its own
 * surface and works through the calls a drawing client makes: create an object and select it, or
 * open a path, end it and use it up. Handles tie the steps together, with 0 standing for "none" or
 * "failed". Expected values depend on the order of calls, because save levels and handle numbers
 * count up as the test goes along.
 */
#include "platform/surface.h"

#include <gtest/gtest.h>

namespace vellumine {
namespace {

// Shows the state that has no getter of its own.
class InspectDC : public CMemoryDC {
  public:
    int FillMode() const { return m_state.m_nFillMode; }
    HGDIOBJ Font() const { return m_state.m_hFont; }
    HGDIOBJ Pen() const { return m_state.m_hPen; }
};

// The height is in tenths of a point, so 120 means 12 pt. A negative height stands for mirrored
// text.
LOGFONT Font(int32_t tenths, std::u16string face = u"Arial") {
    LOGFONT f;
    f.lfHeight = tenths;
    f.lfWeight = 400;
    f.lfFaceName = std::move(face);
    return f;
}

TEST(MemoryDC, FixedDeviceFacts) {
    CMemoryDC dc;
    // The text tests rest on this resolution: a point is 96/72 pixels, so 12 pt gives 16 pixels.
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 96);
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_FALSE(dc.IsPrinting());
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0x00FFFFFFu);
}

TEST(MemoryDC, RestoreBringsBackTheSavedStateAndDropsLaterSaves) {
    InspectDC dc;
    HGDIOBJ f1 = dc.CreatePointFontIndirect(Font(100));
    HGDIOBJ f2 = dc.CreatePointFontIndirect(Font(200));

    dc.SetTextColor(0x11);
    dc.SelectObject(f1);
    dc.MoveToEx(1, 2);
    // SaveDC answers the level it has just stored, counted from 1; RestoreDC takes the same
    // number.
    EXPECT_EQ(dc.SaveDC(), 1);

    dc.SetTextColor(0x22);
    dc.SetPolyFillMode(WINDING);
    dc.SelectObject(f2);
    dc.LineTo(3, 4);
    EXPECT_EQ(dc.SaveDC(), 2);

    dc.SetTextColor(0x33);
    dc.SetPolyFillMode(ALTERNATE);
    EXPECT_EQ(dc.SaveDC(), 3);
    dc.SetTextColor(0x44);

    // Going back to level 2 skips the newer level 3, so colour 0x33 never returns. The state is
    // the one held when level 2 was saved: colour 0x22, WINDING, f2 and the position (3, 4).
    dc.RestoreDC(2);
    EXPECT_EQ(dc.GetTextColor(), 0x22u);
    EXPECT_EQ(dc.FillMode(), WINDING);
    EXPECT_EQ(dc.Font(), f2);
    EXPECT_EQ(dc.GetCurrentPositionEx(), (CPoint{3, 4}));
    // Levels 2 and 3 are gone: the next save is level 2 again, and 3 restores nothing.
    dc.RestoreDC(3);
    EXPECT_EQ(dc.GetTextColor(), 0x22u);
    EXPECT_EQ(dc.SaveDC(), 2);

    dc.RestoreDC(1);
    EXPECT_EQ(dc.GetTextColor(), 0x11u);
    EXPECT_EQ(dc.FillMode(), ALTERNATE);
    EXPECT_EQ(dc.Font(), f1);
    EXPECT_EQ(dc.GetCurrentPositionEx(), (CPoint{1, 2}));
    // Restoring level 1 took that level off as well, so numbering starts over.
    EXPECT_EQ(dc.SaveDC(), 1);
}

TEST(MemoryDC, RestoreOfLevelsNotSavedChangesNothing) {
    CMemoryDC dc;
    dc.SetTextColor(0x55);
    // With nothing saved, neither an absolute level nor a relative one such as -1 has anything to
    // restore.
    for (int level : {0, 1, 7, -1}) {
        dc.RestoreDC(level);
        EXPECT_EQ(dc.GetTextColor(), 0x55u) << level;
    }
    EXPECT_EQ(dc.SaveDC(), 1);
    dc.SetTextColor(0x66);
    dc.RestoreDC(-1);  // counts back from the newest save
    EXPECT_EQ(dc.GetTextColor(), 0x55u);
    EXPECT_EQ(dc.SaveDC(), 1);
}

TEST(MemoryDC, SelectObjectReturnsPreviousOfSameType) {
    InspectDC dc;
    HGDIOBJ f1 = dc.CreatePointFontIndirect(Font(100));
    HGDIOBJ f2 = dc.CreatePointFontIndirect(Font(120));
    HGDIOBJ pen = dc.CreatePen(PS_SOLID, 1, 0);
    // Pens from both creation calls share one slot, which is why selecting pen2 below hands back
    // pen.
    HGDIOBJ pen2 = dc.ExtCreatePen(PS_GEOMETRIC, 2, 0);
    HGDIOBJ brush = dc.CreateSolidBrush(0xff);
    EXPECT_EQ(dc.LiveObjects(), 5u);

    // A first selection answers 0, because no object of that type was selected before. Fonts, pens
    // and brushes are tracked apart.
    EXPECT_EQ(dc.SelectObject(f1), 0u);
    EXPECT_EQ(dc.SelectObject(pen), 0u);
    EXPECT_EQ(dc.SelectObject(brush), 0u);
    EXPECT_EQ(dc.SelectObject(f2), f1);
    EXPECT_EQ(dc.SelectObject(pen2), pen);
    EXPECT_EQ(dc.SelectObject(f1), f2);

    // Unknown and deleted handles select nothing and answer 0.
    EXPECT_EQ(dc.SelectObject(0), 0u);
    EXPECT_EQ(dc.SelectObject(9999), 0u);
    // f2 is no longer the selected font here, as f1 has just replaced it. The failed selection
    // that follows must leave f1 and pen2 in place.
    dc.DeleteObject(f2);
    EXPECT_EQ(dc.SelectObject(f2), 0u);
    EXPECT_EQ(dc.Font(), f1);
    EXPECT_EQ(dc.Pen(), pen2);

    dc.DeleteObject(f1);
    dc.DeleteObject(pen);
    dc.DeleteObject(pen2);
    dc.DeleteObject(brush);
    EXPECT_EQ(dc.LiveObjects(), 0u);
}

// Width is the number of UTF-16 units times half the pixel height: at 12 pt "Hello" takes 5 * 8 =
// 40. An empty string still has the height of the font.
TEST(MemoryDC, TextWidthIsHalfTheFontHeightPerUnit) {
    const struct {
        int32_t tenths;  // 0: no font selected
        std::u16string text;
        CSize extent;
    } cases[] = {
        {0, u"Hello", {0, 0}},
        {120, u"Hello", {40, 16}},  // 12 pt at 96 dpi is 16 pixels high
        {120, u"", {0, 16}},
        {105, u"ab", {14, 14}},          // 10.5 pt is 14 pixels
        {-120, u"Hi", {16, 16}},         // mirrored text measures the same
        {720, u"\U0001F0A1", {96, 96}},  // two UTF-16 units
    };
    for (const auto& c : cases) {
        CMemoryDC dc;
        // Without a font both extents are 0, even for text that isn't empty.
        if (c.tenths != 0) dc.SelectObject(dc.CreatePointFontIndirect(Font(c.tenths)));
        EXPECT_EQ(dc.GetTextExtentPoint32W(c.text), c.extent) << c.tenths;
    }
}

TEST(MemoryDC, TextWidthFollowsTheSelectedFont) {
    CMemoryDC dc;
    HGDIOBJ small = dc.CreatePointFontIndirect(Font(60));
    HGDIOBJ large = dc.CreatePointFontIndirect(Font(240));
    dc.SelectObject(small);
    // 6 pt is 8 pixels high, so four units take 4 * 4 = 16; at 24 pt it is 32 pixels and 4 * 16 =
    // 64.
    EXPECT_EQ(dc.GetTextExtentPoint32W(u"abcd").cx, 16);
    HGDIOBJ previous = dc.SelectObject(large);
    EXPECT_EQ(dc.GetTextExtentPoint32W(u"abcd").cx, 64);
    dc.SelectObject(previous);
    EXPECT_EQ(dc.GetTextExtentPoint32W(u"abcd").cx, 16);
    // A deleted font measures nothing.
    dc.DeleteObject(small);
    EXPECT_EQ(dc.GetTextExtentPoint32W(u"abcd").cx, 0);
}

TEST(MemoryDC, PathToRegionNeedsAnEndedPathWithAFigure) {
    CMemoryDC dc;
    EXPECT_EQ(dc.PathToRegion(), 0u) << "no path at all";

    dc.BeginPath();
    dc.MoveToEx(0, 0);
    dc.EndPath();
    EXPECT_EQ(dc.PathToRegion(), 0u) << "only a move";

    dc.BeginPath();
    dc.MoveToEx(0, 0);
    dc.LineTo(10, 0);
    // Asking too early fails but keeps the open path, so the same figure yields a region once
    // EndPath is called.
    EXPECT_EQ(dc.PathToRegion(), 0u) << "path not ended";
    dc.EndPath();
    HGDIOBJ region = dc.PathToRegion();
    EXPECT_NE(region, 0u);
    // A region counts as a live object until the caller deletes it.
    EXPECT_EQ(dc.LiveObjects(), 1u);
    EXPECT_EQ(dc.PathToRegion(), 0u) << "the path was used up";
    dc.DeleteObject(region);
    EXPECT_EQ(dc.LiveObjects(), 0u);

    CPoint curve[3] = {{1, 1}, {2, 2}, {3, 0}};
    dc.BeginPath();
    dc.MoveToEx(0, 0);
    dc.PolyBezierTo(curve);
    dc.CloseFigure();
    dc.EndPath();
    // The position is the last point of the curve; CloseFigure does not move it back to the start
    // at (0, 0).
    EXPECT_EQ(dc.GetCurrentPositionEx(), (CPoint{3, 0}));
    HGDIOBJ second = dc.PathToRegion();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, region) << "handles are not reused";
    dc.DeleteObject(second);

    // Lines drawn outside a path bracket do not make a path.
    dc.LineTo(5, 5);
    EXPECT_EQ(dc.PathToRegion(), 0u);
}

TEST(MemoryDC, PaintingAndClippingUseThePathUp) {
    // Called through pointers to members of the base class, with a new surface each time so that
    // no path carries over from one operation to the next.
    for (void (CDC::*use)() : {&CDC::StrokePath, &CDC::FillPath, &CDC::StrokeAndFillPath}) {
        CMemoryDC dc;
        dc.BeginPath();
        dc.MoveToEx(0, 0);
        dc.LineTo(1, 1);
        dc.EndPath();
        (dc.*use)();
        EXPECT_EQ(dc.PathToRegion(), 0u);
    }
    CMemoryDC dc;
    dc.BeginPath();
    // A line with no move before it is enough to make a figure.
    dc.LineTo(1, 1);
    dc.EndPath();
    dc.SelectClipPath(RGN_AND);
    EXPECT_EQ(dc.PathToRegion(), 0u);
    // A new path starts afresh.
    dc.BeginPath();
    dc.LineTo(2, 2);
    dc.EndPath();
    HGDIOBJ region = dc.PathToRegion();
    EXPECT_NE(region, 0u);
    dc.DeleteObject(region);
}

TEST(RecordingDC, LogsEachCallInItsFormat) {
    CRecordingDC dc;
    LOGFONT font = Font(120, u"Times New Roman");
    font.lfWeight = 700;
    font.lfItalic = true;
    font.lfPitchAndFamily = 0x12;
    // Handles are numbered in order of creation, which the log relies on: font 1, the two pens 2
    // and 3, brush 4, region 5.
    HGDIOBJ f = dc.CreatePointFontIndirect(font);
    dc.SelectObject(f);
    dc.SetTextColor(0x00ff00);
    dc.SetPolyFillMode(WINDING);
    int level = dc.SaveDC();
    std::vector<int32_t> advances = {7, -3, 12};
    dc.ExtTextOut(10, 20, u"caf\u00e9", &advances);
    // Without advances the log line ends after the text, with no bracketed list.
    dc.ExtTextOut(-5, 0, u"x y", nullptr);
    dc.RestoreDC(level);
    HGDIOBJ pen = dc.ExtCreatePen(PS_GEOMETRIC, 1, 0xff);
    dc.CreatePen(PS_SOLID, 3, 0x123456);
    dc.CreateSolidBrush(0xabcdef);
    dc.FillSolidRect(0, 0, 816, 1056, GetSysColor(COLOR_WINDOW));
    dc.BeginPath();
    dc.MoveToEx(10, 20);
    dc.LineTo(30, 20);
    CPoint curve[3] = {{1, 2}, {3, 4}, {5, 6}};
    dc.PolyBezierTo(curve);
    dc.CloseFigure();
    dc.EndPath();
    HGDIOBJ region = dc.PathToRegion();
    dc.SelectClipRgn(region, RGN_AND);
    dc.DeleteObject(region);
    dc.BeginPath();
    // This bracket holds no figure, yet the clip and paint calls after it are still logged, and
    // PathToRegion logs its 0.
    dc.EndPath();
    dc.SelectClipPath(RGN_AND);
    dc.StrokePath();
    dc.FillPath();
    dc.StrokeAndFillPath();
    EXPECT_EQ(dc.PathToRegion(), 0u);
    dc.DeleteObject(pen);

    const std::vector<std::string> expected = {
        "CreatePointFontIndirect Times New Roman 120 700 1 0x12",
        "SelectObject 1",
        "SetTextColor 0x0000ff00",
        "SetPolyFillMode 2",
        "SaveDC 1",
        "ExtTextOut 10 20 caf\xc3\xa9 [7,-3,12]",
        "ExtTextOut -5 0 x y",
        "RestoreDC 1",
        "ExtCreatePen 65536 1 0x000000ff",
        "CreatePen 0 3 0x00123456",
        "CreateSolidBrush 0x00abcdef",
        "FillSolidRect 0 0 816 1056 0x00ffffff",
        "BeginPath",
        "MoveToEx 10 20",
        "LineTo 30 20",
        "PolyBezierTo 1 2 3 4 5 6",
        "CloseFigure",
        "EndPath",
        "PathToRegion 5",
        "SelectClipRgn 5 1",
        "DeleteObject 5",
        "BeginPath",
        "EndPath",
        "SelectClipPath 1",
        "StrokePath",
        "FillPath",
        "StrokeAndFillPath",
        "PathToRegion 0",
        "DeleteObject 2",
    };
    // The whole log is compared, so an extra, missing or reordered entry fails the test.
    // GetSysColor is no call on the surface and leaves no entry.
    EXPECT_EQ(dc.m_log, expected);
    // The recording surface keeps the state of the plain one.
    EXPECT_EQ(dc.GetCurrentPositionEx(), (CPoint{5, 6}));
    // The 12 pt font was never deleted and is still selected, so two units measure 2 * 8 = 16.
    EXPECT_EQ(dc.GetTextExtentPoint32W(u"ab").cx, 16);

    dc.Clear();
    EXPECT_TRUE(dc.m_log.empty());
}

}  // namespace
}  // namespace vellumine
