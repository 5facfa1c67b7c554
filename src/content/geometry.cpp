// Page setup: the graphics state for a new page and the matrix from page space to pixels.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "content/content.h"
#include "driver/exceptions.h"

namespace vellumine {

namespace {

// A MediaBox number: read at once when the array holds it as a number, as nearly every page
// does; anything else (a reference, another kind) goes through GetNumberAt. i is within the
// array.
float BoxNumber(const CPDFArray& box, int32_t i) {
    if (const CPDFObject* direct = (*box.m_pElements)[i].get()) [[likely]] {
        if (direct->m_nKind == OBJ_INTEGER) [[likely]]
            return static_cast<float>(direct->m_value.i);
        if (direct->m_nKind == OBJ_REAL) return direct->m_value.f;
    }
    return box.GetNumberAt(i);
}

CPageGeometry MakePageGeometry(float x1, float y1, float x2, float y2, float scale, int dpiX,
                               int dpiY) {
    CPageGeometry g;
    const float h = y2 - y1;
    CMatrix& base = g.base;
    base.a = static_cast<float>(dpiX) / 72.0f;
    base.b = 0;
    base.c = 0;
    base.d = -static_cast<float>(dpiY) / 72.0f;
    base.e = 0;
    base.f = h * static_cast<float>(dpiY) / 72.0f;
    g.ctm = base;
    g.ctm.a *= scale;
    g.ctm.d *= scale;
    const float w = x2 - x1;
    const int32_t wr = RoundPixel(w);
    const int32_t hr = RoundPixel(h);
    g.width = RoundPixel(std::fabs(static_cast<double>(g.ctm.a)) * wr);
    g.height = RoundPixel(std::fabs(static_cast<double>(g.ctm.d)) * hr);
    return g;
}

}  // namespace

void CPDFContent::ResetStateStack() {
    if (m_gsStack.empty())
        m_gsStack.emplace_back();
    else
        m_gsStack.resize(1);
}

CSize CPDFContent::PageSetup(CPDFDict* page, CDC* dc, float scale) {
    // From the second page on the stack holds one state, unless the last page ended inside
    // a saved state.
    if (m_gsStack.size() != 1) [[unlikely]]
        ResetStateStack();
    m_pGS = &m_gsStack.back();
    CGS& gs = *m_pGS;
    gs.m_fFontSize = 1.0f;
    gs.m_fLeading = 0;
    gs.m_fHorzScale = 1.0f;
    gs.m_fRise = 0;
    gs.m_nRenderMode = 0;
    gs.m_fCharSpace = 0;
    gs.m_fWordSpace = 0;
    gs.m_bPathOpen = false;
    gs.m_fLineWidth = 0;
    gs.m_strokeColor = 0;
    gs.m_nPenStyle = PS_GEOMETRIC;
    gs.m_hFontToRestore = 0;
    gs.m_pFont = nullptr;
    gs.m_nSavedDC = 0;

    m_pDC = dc;
    m_bKeepsText = dc->KeepsText();
    m_nPrinting = dc->IsPrinting() ? FONT_PRINTING : 0;
    m_fScale = scale;
    dc->SetTextAlign(TA_BASELINE);

    float x1 = 0, y1 = 0, x2 = 612, y2 = 792;
    if (const auto* box = static_cast<const CPDFArray*>(page->Lookup("MediaBox", OBJ_ARRAY, false)))
        [[likely]] {
        if (box->GetSize() < 4) [[unlikely]]
            ThrowPSException(PS_RANGECHECK);
        // The size check above makes the record there and the four indices inside it.
        x1 = BoxNumber(*box, 0);
        y1 = BoxNumber(*box, 1);
        x2 = BoxNumber(*box, 2);
        y2 = BoxNumber(*box, 3);
    }
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    const std::array<uint32_t, 7> inputs = {
        std::bit_cast<uint32_t>(x1), std::bit_cast<uint32_t>(y1),    std::bit_cast<uint32_t>(x2),
        std::bit_cast<uint32_t>(y2), std::bit_cast<uint32_t>(scale), static_cast<uint32_t>(dpiX),
        static_cast<uint32_t>(dpiY)};
    CPageGeometry& last = m_lastGeometry;
    if (!last.made || last.inputs != inputs) [[unlikely]] {
        last = MakePageGeometry(x1, y1, x2, y2, scale, dpiX, dpiY);
        last.inputs = inputs;
        last.made = true;
    }
    gs.m_base = last.base;
    gs.m_ctm = last.ctm;
    m_nPageWidth = last.width;
    m_nPageHeight = last.height;
    return {m_nPageWidth, m_nPageHeight};
}

}  // namespace vellumine
