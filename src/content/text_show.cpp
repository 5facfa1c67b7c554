// Showing text: the font is selected, the string decoded, drawn, collected and measured, and
// the text matrix advanced by its width.
#include <cmath>
#include <span>

#include "content/content.h"
#include "fonts/decode_text.h"
#include "fonts/load_font.h"
#include "platform/exceptions.h"

namespace vellumine {

namespace {

// The key of the first record built for a font name at a height on a kind of device.
std::string NameKey(std::string_view name, uint16_t printing, int32_t h) {
    std::string key(name);
    key.push_back('\0');
    key.push_back(static_cast<char>(printing));
    key.append(reinterpret_cast<const char*>(&h), sizeof h);
    return key;
}

// The same key followed by the font dictionary: a record of another font of the same name.
std::string DictKey(std::string key, const CPDFDict* dict) {
    key.append(reinterpret_cast<const char*>(&dict), sizeof dict);
    return key;
}

}  // namespace

CSizeFont* CPDFContent::SelectFont() {
    CGS& gs = GS();
    if (gs.m_fontName.empty()) ThrowPDFException(PDF_PARSE, "font: no Tf");
    const uint16_t printing = m_nPrinting;
    const double height = static_cast<double>(gs.m_tm.d) * gs.m_fFontSize * gs.m_ctm.d /
                          gs.m_base.d * m_fScale * 10.0;
    const int32_t h = RoundPixel(height);

    // The record is found by font name, font dictionary, height and device kind: the same
    // resource name on another page may stand for another font. A page whose resources do not
    // name the font finds the first record built for the name at that height and device kind.
    // The same name in the same resources names the same font dictionary (loaded objects stay
    // as they are until the document closes), so the show of the font of the show before needs
    // no lookup at all.
    CFontMemo& memo = m_lastFont;
    CSizeFont* record = nullptr;
    if (memo.m_pRecord && memo.m_pResources == m_pPageResources && memo.m_nHeight == h &&
        memo.m_nPrinting == printing && memo.m_name == gs.m_fontName) {
        record = memo.m_pRecord;
    } else {
        CPDFDict* dict = nullptr;
        if (auto* fonts = static_cast<CPDFDict*>(m_pPageResources->Lookup("Font", OBJ_DICT, false)))
            dict = static_cast<CPDFDict*>(fonts->Lookup(gs.m_fontName, OBJ_DICT, false));
        const std::string key = NameKey(gs.m_fontName, printing, h);
        const auto found = m_fontCache.find(key);
        bool byName = false;
        if (!dict) {
            // With no record, the font would be built from the resources, which lack it: the
            // lookups fail as a required entry that is missing fails.
            if (found == m_fontCache.end()) ThrowPDFException(PDF_PARSE, "font: not in resources");
            record = found->second.get();
            byName = true;
        } else if (found != m_fontCache.end()) {
            if (found->second->m_pFontDict == dict) {
                record = found->second.get();
            } else if (const auto other = m_fontCache.find(DictKey(key, dict));
                       other != m_fontCache.end()) {
                record = other->second.get();
            }
        }
        if (!record) {
            // The same font at another height shares the code map and widths of the first
            // record built for it: building them again would give the same ones.
            std::string dataKey = DictKey(gs.m_fontName, dict);
            dataKey.push_back(static_cast<char>(printing));
            const auto sibling = m_fontData.find(dataKey);
            std::unique_ptr<CSizeFont> built = sibling != m_fontData.end()
                                                   ? LoadFontAtHeight(*sibling->second, h, *m_pDC)
                                                   : LoadFont(*dict, h, printing, *m_pDC, m_pDoc);
            record = built.get();
            if (sibling == m_fontData.end()) m_fontData.emplace(std::move(dataKey), record);
            m_fontCache.emplace(found == m_fontCache.end() ? key : DictKey(key, dict),
                                std::move(built));
        }
        // A record found by name alone is not the resources' font: the memo of it matches no
        // resources, so that every show there looks for the font again.
        memo.m_pRecord = record;
        memo.m_pResources = byName ? nullptr : m_pPageResources;
        memo.m_name = gs.m_fontName;
        memo.m_nHeight = h;
        memo.m_nPrinting = printing;
    }
    CSizeFont* previous = gs.m_pFont;
    // On a surface that keeps no text the selected font is never read: nothing is drawn or
    // measured with it, so it is not selected into the surface.
    if (!m_bKeepsText)
        gs.m_hFontToRestore = 0;
    else if (record->m_hFont)
        gs.m_hFontToRestore = m_pDC->SelectObject(record->m_hFont);
    gs.m_pFont = record;
    return previous;
}

void CPDFContent::ClearFontCache() {
    // The surface owns the fonts it made and frees them with itself; the records only name them.
    m_lastFont = {};
    m_fontData.clear();
    m_fontCache.clear();
}

void CPDFContent::DoShowText() {
    const std::string_view bytes = Operand(1, OBJ_TEXT).m_text;
    CSizeFont* previous = SelectFont();
    ShowBytes(bytes);
    RestoreFont(previous);
}

void CPDFContent::DoShowTextArray() {
    CSizeFont* previous = SelectFont();
    if (m_nOperands == 0 || m_operands[0].m_scalar.m_nKind != OBJ_ARRAY)
        ThrowPDFException(PDF_PARSE, "TJ: not an array");
    const COperand& array = m_operands[0];
    for (size_t i = 0; i < array.m_nElements; ++i) {
        const CPDFScalar& element = array.m_elements[i].m_scalar;
        if (element.m_nKind & OBJ_NUMBER)
            MoveByAdjustment(element.Number());
        else if (element.m_nKind == OBJ_STRING)
            ShowBytes(element.m_text);
        else
            ThrowPDFException(PDF_PARSE, "TJ: element kind");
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
    CGS& gs = GS();
    const CTextSpacing spacing{gs.m_fFontSize,  gs.m_fCharSpace, gs.m_fWordSpace,
                               gs.m_fHorzScale, gs.m_tm.a,       gs.m_ctm.a};
    if (!m_bKeepsText) {
        // The surface keeps nothing of the text, so where it stands and how far it moves the
        // text matrix cannot show: positions only feed drawing calls, and the horizontal move
        // keeps the entry font selection reads (d), or for a non-finite matrix changes only the
        // height of the substitute font, never the decoding. So only the decoded text is
        // collected; the codes are checked as the advances would check them.
        DecodeText(*gs.m_pFont, spacing, bytes, m_showText, m_showAdvances, false);
        AppendShownText(m_showText);
        return;
    }
    const CMatrix size{gs.m_fFontSize * gs.m_fHorzScale, 0, 0, gs.m_fFontSize, 0, gs.m_fRise};
    gs.m_trm = Multiply(Multiply(size, gs.m_tm), gs.m_ctm);
    DecodeText(*gs.m_pFont, spacing, bytes, m_showText, m_showAdvances);
    const std::u16string& text = m_showText;
    const std::vector<int32_t>& advances = m_showAdvances;
    m_pDC->ExtTextOut(RoundPixel(gs.m_trm.e), RoundPixel(gs.m_trm.f), text,
                      advances.empty() ? nullptr : &advances);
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
    const size_t at = m_line.size();
    const size_t n = text.size();
    m_line.resize(at + n);
    char* out = m_line.data() + at;
    const char16_t* units = text.data();
    // Every unit's low byte first, a plain narrowing; the two units written otherwise are rare,
    // and put right after when there are any.
    for (size_t k = 0; k < n; ++k)
        out[k] = static_cast<char>(units[k] & 0xFF);
    unsigned special = 0;
    for (size_t k = 0; k < n; ++k)
        special |= static_cast<unsigned>(units[k] == 0x2026) | (units[k] == 0x2212);
    if (special != 0) {
        for (size_t k = 0; k < n; ++k)
            out[k] = static_cast<char>(OutputByteOf(units[k]));
    }
}

void CPDFContent::WriteLine() {
    if (!m_line.empty() && m_pOutput)
        m_pOutput->WriteLine(
            std::span(reinterpret_cast<const uint8_t*>(m_line.data()), m_line.size()));
    m_line.clear();
}

}  // namespace vellumine
