// Showing text: the font is selected, the string decoded, drawn, collected and measured, and
// the text matrix advanced by its width.
#include <cmath>
#include <span>

#include "content/content.h"
#include "driver/exceptions.h"

namespace vellumine {

void CPDFContent::DoShowText() {
    // Operand checks the kind GetText would check.
    const std::string_view bytes = OperandText(1);
    CSizeFont* previous = SelectFont();
    ShowBytes(bytes);
    RestoreFont(previous);
}

void CPDFContent::DoShowTextArray() {
    CSizeFont* previous = SelectFont();
    if (m_nOperands == 0 || m_operands[0]->m_nKind != OBJ_ARRAY) ThrowPDFException(PDF_PARSE);
    if (m_operands[0] == &m_inPlaceArray) {
        for (const CInPlaceElement& element : m_inPlaceElements) {
            if (element.kind == OBJ_STRING)
                ShowBytes(element.bytes);
            else
                MoveByAdjustment(element.kind == OBJ_INTEGER ? static_cast<float>(element.value.i)
                                                             : element.value.f);
        }
        RestoreFont(previous);
        return;
    }
    const auto& array = static_cast<const CPDFArray&>(*m_operands[0]);
    const int32_t size = array.GetSize();
    for (int32_t i = 0; i < size; ++i) {
        // The elements are read where they are stored; a reference (an array from elsewhere)
        // is resolved through the array's document.
        const CPDFObject* element = (*array.m_pElements)[static_cast<size_t>(i)].get();
        if (element && element->m_nKind == OBJ_REF) element = array.GetResolvedAt(i);
        if (element && element->Is(OBJ_NUMBER)) {
            MoveByAdjustment(element->m_nKind == OBJ_INTEGER
                                 ? static_cast<float>(element->m_value.i)
                                 : element->m_value.f);
        } else if (element && element->m_nKind == OBJ_STRING) {
            ShowBytes(element->m_text);
        } else {
            ThrowPDFException(PDF_PARSE);
        }
    }
    RestoreFont(previous);
}

// A TJ array's number moves the text matrix left by its thousandths of the font size.
void CPDFContent::MoveByAdjustment(float number) {
    CGS& gs = GS();
    const double tx = (-static_cast<double>(number) / 1000.0) * gs.m_fFontSize * gs.m_fHorzScale;
    gs.m_tm = Multiply(CMatrix{1, 0, 0, 1, static_cast<float>(tx), 0}, gs.m_tm);
}

void CPDFContent::ShowBytes(std::string_view bytes) {
    if (!m_bKeepsText) {
        // The surface keeps nothing of the text, so where it stands and how far it moves the
        // text matrix cannot show: positions only feed drawing calls, and the horizontal move
        // keeps the entry font selection reads (d), or for a non-finite matrix changes only the
        // height of the substitute font, never the decoding. So only the decoded text is
        // collected; the codes are checked as the advances would check them.
        if (!AppendDecodedText(bytes)) {
            DecodeText(bytes, m_showText, m_showAdvances, false);
            AppendShownText(m_showText);
        }
        return;
    }
    ShowDrawnBytes(bytes);
}

// Kept apart from ShowBytes, so that the way of a surface that keeps no text saves none of the
// registers this one needs.
[[gnu::noinline]] void CPDFContent::ShowDrawnBytes(std::string_view bytes) {
    CGS& gs = GS();
    const CMatrix size{gs.m_fFontSize * gs.m_fHorzScale, 0, 0, gs.m_fFontSize, 0, gs.m_fRise};
    gs.m_trm = Multiply(Multiply(size, gs.m_tm), gs.m_ctm);
    // The decoding buffers live with the interpreter, so that a show allocates nothing once
    // they have grown to the longest string.
    std::u16string& text = m_showText;
    std::vector<int32_t>& advances = m_showAdvances;
    DecodeText(bytes, text, advances);
    const int32_t x = RoundPixel(gs.m_trm.e);
    const int32_t y = RoundPixel(gs.m_trm.f);
    m_pDC->ExtTextOut(x, y, text, advances.empty() ? nullptr : &advances);
    AppendShownText(text);
    float width = 0;
    if (!advances.empty()) {
        for (int32_t a : advances)
            width += static_cast<float>(a);
    } else {
        width = static_cast<float>(m_pDC->GetTextExtentPoint32W(text).cx);
    }
    // Text whose matrix has a zero horizontal scale (rotated by 90 degrees, say) cannot be
    // advanced along its line; its position stays, which changes no extracted text.
    const double ctmA = std::fabs(static_cast<double>(gs.m_ctm.a));
    const double tmA = gs.m_tm.a;
    double tx = 0;
    if (ctmA != 0 && tmA != 0) tx = (width / ctmA) / tmA;
    if (!std::isfinite(tx)) tx = 0;
    gs.m_tm = Multiply(CMatrix{1, 0, 0, 1, static_cast<float>(tx), 0}, gs.m_tm);
}

void CPDFContent::RestoreFont(CSizeFont* previous) {
    CGS& gs = GS();
    if (!previous) {
        if (gs.m_hFontToRestore) m_pDC->SelectObject(gs.m_hFontToRestore);
        gs.m_hFontToRestore = 0;
        gs.m_pFont = nullptr;
        return;
    }
    if (previous->m_hFont) gs.m_hFontToRestore = m_pDC->SelectObject(previous->m_hFont);
    gs.m_pFont = previous;
}

void CPDFContent::AppendShownText(const std::u16string& text) {
    if (!m_pOutput) return;
    // The line is kept as the bytes it is written as.
    char* out = m_lineBuffer.Extend(text.size());
    const char16_t* units = text.data();
    const size_t n = text.size();
    // Low bytes first, in a loop the compiler can run on many units at once; the two units
    // written otherwise are rare, and put right after when there are any.
    for (size_t k = 0; k < n; ++k)
        out[k] = static_cast<char>(units[k] & 0xFF);
    uint16_t special = 0;
    for (size_t k = 0; k < n; ++k)
        special |= static_cast<uint16_t>((units[k] == 0x2026) | (units[k] == 0x2212));
    if (special != 0) {
        for (size_t k = 0; k < n; ++k)
            out[k] = static_cast<char>(OutputByteOf(units[k]));
    }
}

void CPDFContent::WriteLine() {
    if (!m_lineBuffer.empty() && m_pOutput) {
        m_pOutput->WriteLine(
            std::span(reinterpret_cast<const uint8_t*>(m_lineBuffer.data()), m_lineBuffer.size()));
    }
    m_lineBuffer.clear();
}

}  // namespace vellumine
