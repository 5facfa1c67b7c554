// Font loading: the font record for the current text state, built once per font dictionary,
// height and device kind, and selected into the surface.
#include "content/content.h"
#include "document/document.h"
#include "driver/exceptions.h"
#include "fonts/code_map.h"
#include "fonts/font_table.h"
#include "fonts/to_unicode.h"
#include "fonts/widths.h"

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

void LoadType0(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc) {
    if (font.Lookup("Encoding", OBJ_NAME, true)->m_text != "Identity-H")
        ThrowPDFException(PDF_UNSUPPORTED);
    record.m_nFlags |= FONT_TWO_BYTE;
    if (!ReadToUnicode(font, record, doc)) ThrowPDFException(PDF_UNSUPPORTED);
    const auto& descendants =
        *static_cast<const CPDFArray*>(font.Lookup("DescendantFonts", OBJ_ARRAY, true));
    const CPDFObject* first = descendants.GetResolvedAt(0);
    if (!first || first->m_nKind != OBJ_DICT) ThrowPSException(PS_UNDEFINED);
    const auto& descendant = static_cast<const CPDFDict&>(*first);
    const CPDFObject* dw = descendant.Lookup("DW", OBJ_INTEGER, false);
    record.m_fDefaultWidth = static_cast<float>(dw ? dw->GetInt() : 1000) / 1000.0f;
    const auto* w = static_cast<const CPDFArray*>(descendant.Lookup("W", OBJ_ARRAY, false));
    if (!w || w->GetSize() == 0) return;
    ReadCIDWidths(*w, record);
}

void LoadSimple(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc) {
    if (const auto* fd =
            static_cast<const CPDFDict*>(font.Lookup("FontDescriptor", OBJ_DICT, false))) {
        if (auto* ff = static_cast<CPDFStream*>(fd->Lookup("FontFile2", OBJ_STREAM, false))) {
            record.m_pFontFile = std::make_unique<CFontFile>();
            record.m_pFontFile->Reset();
            // The font file reads its tables from the stream's bytes for as long as it lives.
            ff->m_bKeepDecoded = true;
            const uint8_t* data = ff->GetData();
            record.m_pFontFile->SetProgram(data, static_cast<uint32_t>(ff->GetDataLength()));
            // A program that does not load is ignored; one that loads must have a usable cmap.
            if (record.m_pFontFile->Load()) {
                record.m_pFontFile->ReadCMap();
                record.m_nFlags |= FONT_EMBEDDED_TT;
            }
            fd->Lookup("Flags", OBJ_INTEGER, true);
        }
    }
    const CPDFObject* encoding = font.Lookup("Encoding", OBJ_NAME | OBJ_DICT, false);
    if (encoding && encoding->m_nKind == OBJ_DICT)
        ApplyDifferences(static_cast<const CPDFDict&>(*encoding), record);
    else
        ReadToUnicode(font, record, doc);
    const auto* widths = static_cast<const CPDFArray*>(font.Lookup("Widths", OBJ_ARRAY, false));
    if (!widths) return;
    ReadSimpleWidths(font, *widths, record);
}

}  // namespace

CSizeFont* CPDFContent::FindFont() {
    CGS& gs = GS();
    if (gs.m_fontName.empty()) ThrowPDFException(PDF_PARSE);
    if (MemoMatches(m_otherFont)) {
        std::swap(m_lastFont, m_otherFont);
        return SelectMemoFont();
    }
    const uint16_t printing = m_nPrinting;
    const CFontMemo& memo = m_lastFont;
    const CHeightInputs inputs = HeightInputs();
    const double height = static_cast<double>(gs.m_tm.d) * gs.m_fFontSize * gs.m_ctm.d /
                          gs.m_base.d * m_fScale * 10.0;
    const int32_t h = RoundPixel(height);

    // The record is found by font name, font dictionary, height and device kind: the same
    // resource name on another page may stand for another font. A page whose resources do not
    // name the font finds the first record built for the name at that height and device kind.
    // Most shows use the font of the show before: its key parts are compared first, so that
    // the cache key is built only when the font changes. The same name in the same resources
    // names the same font dictionary (loaded objects stay as they are until the document
    // closes), so its lookups are not repeated either.
    const bool sameName = memo.record && SameFontName(memo.name, gs.m_fontName);
    CPDFDict* dict = nullptr;
    if (sameName && memo.resources == m_pPageResources) {
        dict = const_cast<CPDFDict*>(memo.dict);
    } else if (auto* fonts =
                   static_cast<CPDFDict*>(m_pPageResources->Lookup("Font", OBJ_DICT, false))) {
        dict = static_cast<CPDFDict*>(fonts->Lookup(gs.m_fontName, OBJ_DICT, false));
    }
    if (dict && sameName && memo.dict == dict && memo.height == h && memo.printing == printing) {
        m_lastFont.inputs = inputs;
        return SelectMemoFont();
    }
    // The first record built for a name, height and device kind is kept under the name key;
    // a record of another font dictionary under the name key followed by the dictionary.
    std::string key = NameKey(gs.m_fontName, printing, h);
    CSizeFont* record = nullptr;
    bool byName = false;
    auto found = m_fontCache.find(key);
    if (!dict) {
        // With no record, the font would be built from the resources, which lack it: the
        // lookups fail as a required entry that is missing fails.
        if (found == m_fontCache.end()) ThrowPDFException(PDF_PARSE);
        record = found->second.get();
        dict = const_cast<CPDFDict*>(record->m_pFontDict);
        byName = true;
    } else if (found != m_fontCache.end()) {
        if (found->second->m_pFontDict == dict) {
            record = found->second.get();
        } else {
            key.append(reinterpret_cast<const char*>(&dict), sizeof dict);
            auto other = m_fontCache.find(key);
            if (other != m_fontCache.end()) record = other->second.get();
        }
    }
    std::string dataKey;
    if (!record) {
        dataKey = gs.m_fontName;
        dataKey.push_back('\0');
        dataKey.append(reinterpret_cast<const char*>(&dict), sizeof dict);
        dataKey.push_back(static_cast<char>(printing));
        auto sibling = m_fontData.find(dataKey);
        if (sibling != m_fontData.end()) {
            // The same font at another height: building it again would give the same code map
            // and widths, so the new record shares them and gets only its own substitute font.
            auto built = std::make_unique<CSizeFont>();
            const CSizeFont& data = *sibling->second;
            LOGFONT lf = data.m_logFont;
            lf.lfHeight = h;
            built->m_logFont = lf;
            built->m_nSizeKey = h;
            built->m_nFlags = data.m_nFlags;
            built->m_pFontDict = dict;
            built->m_pShared = &data;
            built->m_hFont = m_pDC->CreatePointFontIndirect(lf);
            record = built.get();
            m_fontCache.emplace(std::move(key), std::move(built));
        }
    }
    if (!record) {
        auto built = std::make_unique<CSizeFont>();
        built->m_nSizeKey = h;
        built->m_nFlags = printing;
        built->m_pFontDict = dict;
        try {
            const std::string_view base = dict->Lookup("BaseFont", OBJ_NAME, true)->m_text;
            const std::string_view subtype = dict->Lookup("Subtype", OBJ_NAME, true)->m_text;
            const size_t plus = base.find('+');
            const CFontSubstitute& row =
                FindSubstitute(plus == std::string::npos ? std::string_view(base)
                                                         : std::string_view(base).substr(plus + 1));
            LOGFONT lf;
            lf.lfHeight = h;
            lf.lfWeight = row.weight;
            lf.lfItalic = row.italic;
            lf.lfCharSet = 0;
            lf.lfPitchAndFamily = row.family;
            lf.lfFaceName = std::u16string(row.face);
            if (row.suitRemap) built->m_nFlags |= FONT_SUIT_REMAP;
            built->m_logFont = lf;
            built->m_hFont = m_pDC->CreatePointFontIndirect(lf);
            if (subtype == "Type0")
                LoadType0(*dict, *built, m_pDoc);
            else if (subtype == "Type1" || subtype == "TrueType")
                LoadSimple(*dict, *built, m_pDoc);
        } catch (...) {
            // A record that fails to build is dropped with its substitute font.
            if (built->m_hFont) m_pDC->DeleteObject(built->m_hFont);
            throw;
        }
        record = built.get();
        m_fontData.emplace(std::move(dataKey), record);
        m_fontCache.emplace(std::move(key), std::move(built));
    }
    // Assigned member by member, so that the names keep their buffers.
    m_otherFont = m_lastFont;
    m_lastFont.record = record;
    m_lastFont.dict = dict;
    // A record found by name alone is not the resources' font: the memo of it matches no
    // resources, so that every show there looks for the font again.
    m_lastFont.resources = byName ? nullptr : m_pPageResources;
    m_lastFont.height = h;
    m_lastFont.printing = printing;
    m_lastFont.name = gs.m_fontName;
    m_lastFont.inputs = inputs;
    CSizeFont* previous = gs.m_pFont;
    if (record->m_hFont) gs.m_hFontToRestore = m_pDC->SelectObject(record->m_hFont);
    gs.m_pFont = record;
    return previous;
}

void CPDFContent::ClearFontCache() {
    // The surface owns the fonts it made and frees them with itself; the records only name them.
    m_lastFont = {};
    m_otherFont = {};
    m_fontData.clear();
    m_fontCache.clear();
}

}  // namespace vellumine
