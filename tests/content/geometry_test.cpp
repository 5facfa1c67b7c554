// Page setup: the page size in pixels and the matrix from page space to pixels, from the
// media box and the surface's resolution, and the state each page starts with.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "content/content.h"
#include "content/content_runner.h"
#include "fonts/parsed_objects.h"

namespace vellumine {
namespace {

using test::CDrawnDocument;
using test::MultiPage;
using test::OnePage;
using test::PdfBuilder;
using test::Ref;

// A recording surface with a chosen resolution that shows the text alignment it was given.
class CResolutionDC : public CRecordingDC {
  public:
    CResolutionDC(int dpiX, int dpiY) : m_dpiX(dpiX), m_dpiY(dpiY) {}
    int GetDeviceCaps(int index) const override {
        return index == LOGPIXELSX ? m_dpiX : index == LOGPIXELSY ? m_dpiY : 0;
    }
    uint32_t Align() const { return m_state.align; }
    int BkMode() const { return m_state.bkMode; }

  private:
    int m_dpiX, m_dpiY;
};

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
        ASSERT_EQ(d.DrawOutcome(), c.outcome) << c.entries;
        if (c.background)
            EXPECT_EQ(d.Backgrounds(), (std::vector<std::string>{c.background})) << c.entries;
        else
            EXPECT_TRUE(d.Backgrounds().empty()) << c.entries;
    }
}

TEST(PageSetup, MediaBoxElementsAreResolvedThroughTheDocument) {
    PdfBuilder one;
    const int w1 = one.Add("595.28");
    one.AddPages({""}, "<< >>", "/MediaBox [0 0 " + Ref(w1) + " 841.89]");
    CDrawnDocument resolved(one.BuildClassic());
    ASSERT_EQ(resolved.DrawOutcome(), "ok");
    EXPECT_EQ(resolved.Backgrounds(),
              (std::vector<std::string>{"FillSolidRect 0 0 793 1123 0x00ffffff"}));

    PdfBuilder two;
    const int n2 = two.Add("/Wide");
    two.AddPages({""}, "<< >>", "/MediaBox [0 0 " + Ref(n2) + " 792]");
    CDrawnDocument notNumber(two.BuildClassic());
    EXPECT_EQ(notNumber.DrawOutcome(), "PS 8");

    // The whole box given by reference.
    PdfBuilder three;
    const int box = three.Add("[0 0 300 150]");
    three.AddPages({""}, "<< >>", "/MediaBox " + Ref(box));
    CDrawnDocument whole(three.BuildClassic());
    ASSERT_EQ(whole.DrawOutcome(), "ok");
    EXPECT_EQ(whole.Backgrounds(),
              (std::vector<std::string>{"FillSolidRect 0 0 400 200 0x00ffffff"}));
}

TEST(PageSetup, MediaBoxIsNotInheritedFromTheTree) {
    PdfBuilder b;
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
    CDrawnDocument d(OnePage("100 892 m 712 100 l S", "<< >>", "/MediaBox [100 100 712 892]"));
    ASSERT_EQ(d.DrawOutcome(), "ok");
    const CMatrix& ctm = d.Content().GS().m_ctm;
    // (100, 892) -> (133.33, -133.33): the box's lower-left corner is not subtracted.
    EXPECT_NEAR(ctm.a * 100 + ctm.c * 892 + ctm.e, 133.333, 0.001);
    EXPECT_NEAR(ctm.b * 100 + ctm.d * 892 + ctm.f, -133.333, 0.001);
    EXPECT_FLOAT_EQ(ctm.a, 4.0f / 3);
    EXPECT_FLOAT_EQ(ctm.b, 0);
    EXPECT_FLOAT_EQ(ctm.c, 0);
    EXPECT_FLOAT_EQ(ctm.d, -4.0f / 3);
    EXPECT_FLOAT_EQ(ctm.e, 0);
    EXPECT_FLOAT_EQ(ctm.f, 1056);
    const std::vector<std::string> calls = d.PageCalls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls[2], "MoveToEx 133 -133");
    EXPECT_EQ(calls[3], "LineTo 949 923");

    // A box with y2 below y1 puts page space above the surface.
    CDrawnDocument flipped(OnePage("", "<< >>", "/MediaBox [0 792 612 0]"));
    ASSERT_EQ(flipped.DrawOutcome(), "ok");
    EXPECT_FLOAT_EQ(flipped.Content().GS().m_ctm.f, -1056);
    EXPECT_FLOAT_EQ(flipped.Content().GS().m_ctm.d, -4.0f / 3);
    EXPECT_EQ(flipped.Content().m_nPageHeight, -1056);
}

TEST(PageSetup, EachAxisUsesItsOwnResolution) {
    CPDFDoc doc;
    test::TestResolver resolver;
    const auto page = test::ParseDict("<< /MediaBox [0 0 595.28 841.89] >>", &resolver);
    ASSERT_TRUE(page);
    CResolutionDC dc(72, 144);
    const CSize size = doc.m_content.PageSetup(page.get(), &dc, 1.0f);
    EXPECT_EQ(size, (CSize{595, 1684}));
    EXPECT_EQ(doc.m_content.m_nPageWidth, 595);
    EXPECT_EQ(doc.m_content.m_nPageHeight, 1684);
    const CMatrix& base = doc.m_content.GS().m_base;
    EXPECT_FLOAT_EQ(base.a, 1);
    EXPECT_FLOAT_EQ(base.d, -2);
    EXPECT_NEAR(base.f, 841.89 * 2, 0.01);
    EXPECT_EQ(dc.Align(), TA_BASELINE);
    EXPECT_EQ(doc.m_content.m_pDC, &dc);
}

TEST(PageSetup, ScaleMultipliesOnlyTheCtmScale) {
    CPDFDoc doc;
    test::TestResolver resolver;
    const auto page = test::ParseDict("<< >>", &resolver);
    CRecordingDC dc;
    const CSize size = doc.m_content.PageSetup(page.get(), &dc, 2.0f);
    EXPECT_EQ(size, (CSize{1632, 2112}));
    EXPECT_FLOAT_EQ(doc.m_content.m_fScale, 2);
    const CMatrix& base = doc.m_content.GS().m_base;
    const CMatrix& ctm = doc.m_content.GS().m_ctm;
    EXPECT_FLOAT_EQ(base.a, 4.0f / 3);
    EXPECT_FLOAT_EQ(base.d, -4.0f / 3);
    EXPECT_FLOAT_EQ(base.f, 1056);
    EXPECT_FLOAT_EQ(ctm.a, 8.0f / 3);
    EXPECT_FLOAT_EQ(ctm.d, -8.0f / 3);
    EXPECT_FLOAT_EQ(ctm.e, 0);
    EXPECT_FLOAT_EQ(ctm.f, 1056);  // not scaled
}

// A page's geometry is kept for the next page when the box, the scale and the resolution are
// the same: every setup must still give what it gives after a setup that differs from it in
// any one of those, or in nothing.
TEST(PageSetup, GeometryDoesNotDependOnTheSetupBefore) {
    const struct {
        const char* box;
        float scale;
        int dpiX, dpiY;
    } cases[] = {
        {"[0 0 612 792]", 1, 96, 96},      {"[1 0 612 792]", 1, 96, 96},
        {"[0 1 612 792]", 1, 96, 96},      {"[0 0 613 792]", 1, 96, 96},
        {"[0 0 612 793]", 1, 96, 96},      {"[0 0 612 792]", 2, 96, 96},
        {"[0 0 612 792]", 1, 72, 96},      {"[0 0 612 792]", 1, 96, 144},
        {"[0 0 612.5 792.25]", 1, 96, 96}, {"[0 0 612.5 792.25]", 1.5f, 96, 96},
        {"[0 792 612 0]", 1, 96, 96},      {"[0 -0.0 612 792]", 1, 96, 96},
        {"[-0.0 0 612 792]", 1, 96, 96},   {"[0 0 9000000000 -9000000000.5]", 1, 96, 96},
        {"[0 0 0.4 0.4]", 1, 96, 96},
    };
    constexpr size_t kCases = std::size(cases);
    struct CGeometry {
        CMatrix base, ctm;
        CSize size;
        int32_t width, height;
    };
    test::TestResolver resolver;
    auto setUp = [&](CPDFDoc& doc, size_t i) {
        const auto page =
            test::ParseDict(std::string("<< /MediaBox ") + cases[i].box + " >>", &resolver);
        CResolutionDC dc(cases[i].dpiX, cases[i].dpiY);
        const CSize size = doc.m_content.PageSetup(page.get(), &dc, cases[i].scale);
        const auto& gs = doc.m_content.GS();
        return CGeometry{gs.m_base, gs.m_ctm, size, doc.m_content.m_nPageWidth,
                         doc.m_content.m_nPageHeight};
    };
    auto same = [](const CMatrix& a, const CMatrix& b) {
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    // What each case gives after a setup of every case, itself included, on one document and
    // on separate ones.
    std::vector<CGeometry> first(kCases);
    CPDFDoc shared;
    for (size_t i = 0; i < kCases; ++i) {
        setUp(shared, (i + 1) % kCases);
        first[i] = setUp(shared, i);
    }
    // The cases are not all alike: the table tells them apart.
    EXPECT_NE(first[0].size, first[3].size);
    EXPECT_NE(first[0].size, first[5].size);
    EXPECT_FALSE(same(first[0].base, first[6].base));
    EXPECT_FALSE(same(first[0].base, first[7].base));
    EXPECT_FALSE(same(first[0].base, first[2].base));
    for (size_t before = 0; before < kCases; ++before) {
        for (size_t i = 0; i < kCases; ++i) {
            SCOPED_TRACE(::testing::Message()
                         << cases[before].box << " then " << cases[i].box << " at "
                         << cases[i].scale << ", " << cases[i].dpiX << "x" << cases[i].dpiY);
            CPDFDoc doc, other;
            setUp(before % 2 ? doc : other, before);
            const CGeometry g = setUp(doc, i);
            EXPECT_TRUE(same(g.base, first[i].base));
            EXPECT_TRUE(same(g.ctm, first[i].ctm));
            EXPECT_EQ(g.size, first[i].size);
            EXPECT_EQ(g.width, first[i].width);
            EXPECT_EQ(g.height, first[i].height);
        }
    }
}

TEST(PageSetup, EveryPageStartsFromThePageValues) {
    CDrawnDocument d(MultiPage(
        {"q 5 w 0 j 2 J 1 0 0 RG 3 TL 2 Tc 1 Tw /F1 9 Tf 7 Tr 2 0 0 2 9 9 cm BT 1 0 0 1 40 50 Tm",
         ""}));
    ASSERT_EQ(d.DrawOutcome(), "ok");
    const auto& content = d.Content();
    ASSERT_EQ(content.m_gsStack.size(), 1u);
    ASSERT_EQ(content.m_pGS, &content.m_gsStack[0]);
    const auto& gs = *content.m_pGS;
    EXPECT_FLOAT_EQ(gs.m_fLineWidth, 0);
    EXPECT_EQ(gs.m_nPenStyle, PS_GEOMETRIC);
    EXPECT_EQ(gs.m_strokeColor, 0u);
    EXPECT_FLOAT_EQ(gs.m_fLeading, 0);
    EXPECT_FLOAT_EQ(gs.m_fCharSpace, 0);
    EXPECT_FLOAT_EQ(gs.m_fWordSpace, 0);
    EXPECT_FLOAT_EQ(gs.m_fFontSize, 1);
    EXPECT_FLOAT_EQ(gs.m_fHorzScale, 1);
    EXPECT_FLOAT_EQ(gs.m_fRise, 0);
    EXPECT_EQ(gs.m_nRenderMode, 0);
    EXPECT_FALSE(gs.m_bPathOpen);
    EXPECT_EQ(gs.m_nSavedDC, 0);
    EXPECT_EQ(gs.m_pFont, nullptr);
    EXPECT_FLOAT_EQ(gs.m_ctm.a, 4.0f / 3);
    EXPECT_FLOAT_EQ(gs.m_ctm.e, 0);
    // The font name and the text matrices are the first state's from the previous page; the
    // state pushed by q is gone, and with it what was set after it.
    EXPECT_EQ(gs.m_fontName, "");

    CDrawnDocument kept(MultiPage({"/F1 9 Tf BT 1 0 0 1 40 50 Tm", ""}));
    ASSERT_EQ(kept.DrawOutcome(), "ok");
    EXPECT_EQ(kept.Content().GS().m_fontName, "F1");
    EXPECT_FLOAT_EQ(kept.Content().GS().m_tm.e, 40);
    EXPECT_FLOAT_EQ(kept.Content().GS().m_tlm.f, 50);
    EXPECT_FLOAT_EQ(kept.Content().GS().m_fFontSize, 1);
}

TEST(PageSetup, ContentStreamsDrawTransparentText) {
    CPDFDoc doc;
    CResolutionDC dc(96, 96);
    const std::string pdf = OnePage("");
    doc.OpenFromMemory(std::vector<uint8_t>(pdf.begin(), pdf.end()));
    ASSERT_NE(dc.BkMode(), TRANSPARENT);
    doc.DrawPage(dc);
    EXPECT_EQ(dc.BkMode(), TRANSPARENT);
    EXPECT_EQ(dc.Align(), TA_BASELINE);
}

}  // namespace
}  // namespace vellumine
