// Page setup: the graphics state for a new page and the matrix from page space to pixels.
#include <cmath>

#include "content/content.h"
#include "platform/exceptions.h"

namespace vellumine {

CSize CPDFContent::PageSetup(CPDFDict* page, CDC* dc, float scale) {
    // The page starts with one graphics state: the states the last page saved and did not
    // restore are gone, and the first one is set for a new page. Its font name and text
    // matrices carry over from the last page.
    if (m_gsStack.empty())
        m_gsStack.emplace_back();
    else
        m_gsStack.resize(1);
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
    if (const auto* box =
            static_cast<const CPDFArray*>(page->Lookup("MediaBox", OBJ_ARRAY, false))) {
        if (box->GetSize() < 4) ThrowPSException(PS_RANGECHECK, "MediaBox: too few numbers");
        x1 = box->GetNumberAt(0);
        y1 = box->GetNumberAt(1);
        x2 = box->GetNumberAt(2);
        y2 = box->GetNumberAt(3);
    }
    const int dpiX = dc->GetDeviceCaps(LOGPIXELSX);
    const int dpiY = dc->GetDeviceCaps(LOGPIXELSY);
    const float h = y2 - y1;
    CMatrix& base = gs.m_base;
    base.a = static_cast<float>(dpiX) / 72.0f;
    base.b = 0;
    base.c = 0;
    base.d = -static_cast<float>(dpiY) / 72.0f;
    base.e = 0;
    base.f = h * static_cast<float>(dpiY) / 72.0f;
    gs.m_ctm = base;
    gs.m_ctm.a *= scale;
    gs.m_ctm.d *= scale;
    const float w = x2 - x1;
    const int32_t wr = RoundPixel(w);
    const int32_t hr = RoundPixel(h);
    m_nPageWidth = RoundPixel(std::fabs(static_cast<double>(gs.m_ctm.a)) * wr);
    m_nPageHeight = RoundPixel(std::fabs(static_cast<double>(gs.m_ctm.d)) * hr);
    return {m_nPageWidth, m_nPageHeight};
}

}  // namespace vellumine
