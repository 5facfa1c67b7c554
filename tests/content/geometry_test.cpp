// Page setup: the page size in pixels and the matrix from page space to pixels, from the
// media box and the surface's resolution, and the state each page starts with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/content.h"
#include "content/content_runner.h"
#include "fonts/extraction_fixture.h"

namespace vellumine {
namespace {

using test::CDrawnDocument;
using test::FontResources;
using test::kWideABFont;
using test::MultiPage;
using test::OnePage;
using test::Only;
using test::PdfBuilder;
using test::ReasonOf;
using test::Ref;

// A recording surface with a chosen resolution that shows the text alignment it was given.
class CResolutionDC : public CRecordingDC {
  public:
    CResolutionDC(int dpiX, int dpiY) : m_nDpiX(dpiX), m_nDpiY(dpiY) {}
    int GetDeviceCaps(int index) const override {
        return index == LOGPIXELSX ? m_nDpiX : index == LOGPIXELSY ? m_nDpiY : 0;
    }
    uint32_t Align() const { return m_state.m_nAlign; }
    int BkMode() const { return m_state.m_nBkMode; }

  private:
    int m_nDpiX, m_nDpiY;
};

// Expected sizes are points rounded to whole numbers, times 4/3 (96 pixels per 72 points), rounded
// again: 595.28 becomes 595, then 793.33, then 793; 792.6 becomes 793, then 1057.33, then 1057.
// Without a MediaBox the page is 612 by 792 points.
TEST(PageSetup, SizeComesFromTheMediaBoxWidthAndHeight) {
    const struct {
        const char* entries;  // extra page entries
        const char* outcome;
        const char* background;  // the page fill, giving the size in pixels
    } cases[] = {
        {"", "ok", "FillSolidRect 0 0 816 1056 0x00ffffff"},
        {"/MediaBox [0 0 612 792]", "ok", "FillSolidRect 0 0 816 1056 0x00ffffff"},
        // Wr 595, Hr 842.
        {"/MediaBox [0 0 595.28 841.89]", "ok", "FillSolidRect 0 0 793 1123 0x00ffffff"},
        // Only the width and height count, not where the box lies.
        {"/MediaBox [100 100 712 892]", "ok", "FillSolidRect 0 0 816 1056 0x00ffffff"},
        {"/MediaBox [-306 -396 306 396]", "ok", "FillSolidRect 0 0 816 1056 0x00ffffff"},
        // Width and height are rounded to points before they are scaled.
        {"/MediaBox [0 0 612.4 792.6]", "ok", "FillSolidRect 0 0 816 1057 0x00ffffff"},
        {"/MediaBox [0 0 612.6 792.4]", "ok", "FillSolidRect 0 0 817 1056 0x00ffffff"},
        {"/MediaBox [0 0 0.4 0.4]", "ok", "FillSolidRect 0 0 0 0 0x00ffffff"},
        // y2 below y1: a negative height.
        {"/MediaBox [0 792 612 0]", "ok", "FillSolidRect 0 0 816 -1056 0x00ffffff"},
        // Elements after the fourth are ignored.
        {"/MediaBox [0 0 300 150 (x) /y]", "ok", "FillSolidRect 0 0 400 200 0x00ffffff"},
        // Rotate and CropBox are not read.
        {"/Rotate 90 /CropBox [0 0 100 100]", "ok", "FillSolidRect 0 0 816 1056 0x00ffffff"},
        {"/MediaBox [0 0 612]", "PS 4", nullptr},
        {"/MediaBox []", "PS 4", nullptr},
        {"/MediaBox [0 0 /a 792]", "PS 8", nullptr},
        {"/MediaBox [0 0 612 (792)]", "PS 8", nullptr},
        {"/MediaBox [0 0 612 [792]]", "PS 8", nullptr},
        {"/MediaBox 5", "PDF 1", nullptr},
        {"/MediaBox << /W 612 >>", "PDF 1", nullptr},
    };
    for (const auto& c : cases) {
        CDrawnDocument d(OnePage("", "<< >>", c.entries));
        // A wrong outcome ends the whole test here, so the cases after it are not run.
        ASSERT_EQ(d.DrawOutcome(), c.outcome) << c.entries;
        // A null background marks a box that must be refused before anything is painted, so no
        // fill may be in the log.
        if (c.background)
            EXPECT_EQ(d.Backgrounds(), (std::vector<std::string>{c.background})) << c.entries;
        else
            EXPECT_TRUE(d.Backgrounds().empty()) << c.entries;
    }
}

// An element or the whole box may be an indirect reference. Each must give the result the same
// value gives when written directly in the page.
TEST(PageSetup, MediaBoxElementsAreResolvedThroughTheDocument) {
    PdfBuilder one;
    const int w1 = one.Add("595.28");
    one.AddPages({""}, "<< >>", "/MediaBox [0 0 " + Ref(w1) + " 841.89]");
    CDrawnDocument resolved(one.BuildClassic());
    ASSERT_EQ(resolved.DrawOutcome(), "ok");
    EXPECT_EQ(resolved.Backgrounds(),
              (std::vector<std::string>{"FillSolidRect 0 0 793 1123 0x00ffffff"}));

    PdfBuilder two;
    // The reference resolves, but to a name, so drawing must fail just as it does for a name
    // written in the box itself.
    const int n2 = two.Add("/Wide");
    two.AddPages({""}, "<< >>", "/MediaBox [0 0 " + Ref(n2) + " 792]");
    CDrawnDocument notNumber(two.BuildClassic());
    EXPECT_EQ(notNumber.DrawOutcome(), "PS 8");

    // The whole box given by reference.
    PdfBuilder three;
    // 300 by 150 points at 4/3 pixels a point gives the 400 by 200 fill expected below.
    const int box = three.Add("[0 0 300 150]");
    three.AddPages({""}, "<< >>", "/MediaBox " + Ref(box));
    CDrawnDocument whole(three.BuildClassic());
    ASSERT_EQ(whole.DrawOutcome(), "ok");
    EXPECT_EQ(whole.Backgrounds(),
              (std::vector<std::string>{"FillSolidRect 0 0 400 200 0x00ffffff"}));
}

// The tree is built by hand because the box has to stand on the Pages node. Were it inherited, the
// fill would be 133 by 133 pixels; the default 816 by 1056 shows that it is not.
TEST(PageSetup, MediaBoxIsNotInheritedFromTheTree) {
    PdfBuilder b;
    // The catalog and Pages numbers are reserved first because the page names its parent before
    // the parent, which lists the page among its Kids, can be written.
    const int catalog = b.Reserve();
    const int pages = b.Reserve();
    const int content = b.AddStream("", "");
    const int page = b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Resources << >> /Contents " +
                           Ref(content) + " >>");
    b.Set(pages, "<< /Type /Pages /Kids [" + Ref(page) + "] /Count 1 /MediaBox [0 0 100 100] >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    b.SetRoot(catalog);
    CDrawnDocument d(b.BuildClassic());
    ASSERT_EQ(d.DrawOutcome(), "ok");
    EXPECT_EQ(d.Backgrounds(), (std::vector<std::string>{"FillSolidRect 0 0 816 1056 0x00ffffff"}));
}

TEST(PageSetup, PageSpaceMapsToPixelsWithoutMovingTheOrigin) {
    // (100, 892) -> (133.33, -133.33): the box's lower-left corner is not subtracted.
    CDrawnDocument d(OnePage("100 892 m 712 100 l S", "<< >>", "/MediaBox [100 100 712 892]"));
    ASSERT_EQ(d.DrawOutcome(), "ok");
    const std::vector<std::string> calls = d.PageCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[2], "MoveToEx 133 -133");
    EXPECT_EQ(calls[3], "LineTo 949 923");

    // A box with y2 below y1 puts page space above the surface: y = -1056 - y * 4/3.
    CDrawnDocument flipped(OnePage("0 0 m 0 792 l S", "<< >>", "/MediaBox [0 792 612 0]"));
    ASSERT_EQ(flipped.DrawOutcome(), "ok");
    const std::vector<std::string> flippedCalls = flipped.PageCalls();
    ASSERT_GE(flippedCalls.size(), 4u);
    EXPECT_EQ(flippedCalls[2], "MoveToEx 0 -1056");
    EXPECT_EQ(flippedCalls[3], "LineTo 0 -2112");
}

TEST(PageSetup, EachAxisUsesItsOwnResolution) {
    // 72 pixels per inch across, 144 down: (100, 100) is 100 pixels right and 200 up from the
    // lower-left corner, which is 841.89 x 2 = 1683.78 pixels down.
    CResolutionDC dc(72, 144);
    CPDFDoc doc;
    doc.OpenFromMemory(OnePage("0 0 m 100 100 l S", "<< >>", "/MediaBox [0 0 595.28 841.89]"));
    EXPECT_EQ(doc.DrawPage(dc), (CSize{595, 1684}));
    EXPECT_EQ(Only(dc.m_log, {"FillSolidRect", "MoveToEx", "LineTo"}),
              (std::vector<std::string>{"FillSolidRect 0 0 595 1684 0x00ffffff", "MoveToEx 0 1684",
                                        "LineTo 100 1484"}));
    EXPECT_EQ(dc.Align(), TA_BASELINE);
}

TEST(PageSetup, ScaleMultipliesOnlyTheCtmScale) {
    // At scale 2 a unit is 8/3 pixels, the lower-left corner stays 1056 pixels down, and the
    // page is twice as wide and high.
    CDrawnDocument d(OnePage("3 w 0 0 m 612 792 l S"));
    d.doc.m_fScale = 2;
    ASSERT_EQ(d.DrawOutcome(), "ok");
    EXPECT_EQ(d.Backgrounds(),
              (std::vector<std::string>{"FillSolidRect 0 0 1632 2112 0x00ffffff"}));
    EXPECT_EQ(Only(d.PageCalls(), {"MoveToEx", "LineTo", "ExtCreatePen"}),
              (std::vector<std::string>{"MoveToEx 0 1056", "LineTo 1632 -1056",
                                        "ExtCreatePen 65536 8 0x00000000"}));
}

TEST(PageSetup, EachPageHasTheGeometryOfItsOwnBox) {
    // Pages of two sizes in turn, the same point drawn on each.
    PdfBuilder b;
    const int catalog = b.Reserve();
    const int pages = b.Reserve();
    std::string kids;
    for (const char* box : {"[0 0 612 792]", "[0 0 300 150]", "[0 0 612 792]", "[0 0 300 150]"}) {
        const int content = b.AddStream("", "0 0 m 30 30 l S");
        kids += " " + Ref(b.Add("<< /Type /Page /Parent " + Ref(pages) + " /MediaBox " + box +
                                " /Resources << >> /Contents " + Ref(content) + " >>"));
    }
    b.Set(pages, "<< /Type /Pages /Kids [" + kids + " ] /Count 4 >>");
    b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
    b.SetRoot(catalog);
    CDrawnDocument d(b.BuildClassic());
    ASSERT_EQ(d.DrawOutcome(), "ok");
    const std::vector<std::string> letter = {"FillSolidRect 0 0 816 1056 0x00ffffff",
                                             "LineTo 40 1016"};
    const std::vector<std::string> small = {"FillSolidRect 0 0 400 200 0x00ffffff",
                                            "LineTo 40 160"};
    std::vector<std::string> expected;
    for (const auto* page : {&letter, &small, &letter, &small})
        expected.insert(expected.end(), page->begin(), page->end());
    EXPECT_EQ(Only(d.dc.m_log, {"FillSolidRect", "LineTo"}), expected);
}

TEST(PageSetup, EveryPageStartsFromThePageValues) {
    // Page 1 changes the values of the state, leaves the path open and two saved states on the
    // stack. Page 2 starts from one state with the page's values: S finds no open path, ET in
    // mode 0 clips nothing, the stroke has the page's pen (width 0 drawn as 1 pixel, black, no
    // join or cap bits) and the page's matrix, and Q finds no saved state.
    CDrawnDocument d(MultiPage(
        {"5 w 0 j 2 J 1 0 0 RG 2 0 0 2 9 9 cm 7 Tr 0 0 m 10 0 l q q", "S 0 0 m 30 0 l BT ET S Q"}));
    EXPECT_EQ(ReasonOf([&] { d.DrawAll(); }), "Q: no saved state");
    EXPECT_EQ(d.doc.m_nCurPage, 1);
    EXPECT_EQ(Only(d.PageCalls(1), {"BeginPath", "CloseFigure", "MoveToEx", "LineTo", "EndPath",
                                    "ExtCreatePen", "StrokePath", "SelectClipPath"}),
              (std::vector<std::string>{"BeginPath", "CloseFigure", "MoveToEx 0 1056",
                                        "LineTo 40 1056", "CloseFigure", "EndPath",
                                        "ExtCreatePen 65536 1 0x00000000", "StrokePath"}));

    // The font name and the text matrices set outside q carry over; the size, the leading
    // and the spacing are the page's again: page 2 shows at page 1's text matrix (40, 50), that
    // is (53.3, 989.3), at 1 point, each A half a unit wide and the space a quarter (0.67, 1
    // and 1.67 pixels so far round to 1, 1 and 2), and T* does not move.
    CDrawnDocument kept(
        MultiPage({"/F1 9 Tf 3 TL 2 Tc 1 Tw BT 1 0 0 1 40 50 Tm", "(A A) Tj T* (A) Tj ET"},
                  FontResources("F1", kWideABFont)));
    ASSERT_EQ(kept.DrawOutcome(), "ok");
    EXPECT_EQ(
        Only(kept.PageCalls(1), {"CreatePointFontIndirect", "ExtTextOut"}),
        (std::vector<std::string>{"CreatePointFontIndirect Arial 10 0 0 0x22",
                                  "ExtTextOut 53 989 A A [1,0,1]", "ExtTextOut 53 989 A [1]"}));
}

TEST(PageSetup, ContentStreamsDrawTransparentText) {
    CPDFDoc doc;
    CResolutionDC dc(96, 96);
    const std::string pdf = OnePage("");
    doc.OpenFromMemory(pdf);
    ASSERT_NE(dc.BkMode(), TRANSPARENT);
    doc.DrawPage(dc);
    EXPECT_EQ(dc.BkMode(), TRANSPARENT);
    EXPECT_EQ(dc.Align(), TA_BASELINE);
}

}  // namespace
}  // namespace vellumine
