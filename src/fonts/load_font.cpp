// Font loading: the font record for the current text state, built once per font dictionary,
// height and device kind, and selected into the surface.
#include "fonts/load_font.h"

#include "fonts/code_map.h"
#include "fonts/font_table.h"
#include "fonts/to_unicode.h"
#include "fonts/widths.h"
#include "pdf/stream.h"
#include "platform/exceptions.h"

namespace vellumine {

namespace {

// Turns a PDF font dictionary into a CSizeFont record. LoadFont picks and creates the substitute
// font, then lets Subtype choose the helper that fills the same record: LoadType0 for two-byte
// fonts, LoadSimple for Type1 and TrueType. Both read the code map before the widths.
// LoadFontAtHeight parses nothing: its record gets a new substitute font and points to an existing
// record for the rest.
void LoadType0(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc) {
    if (font.Lookup("Encoding", OBJ_NAME, true)->m_text != "Identity-H")
        ThrowPDFException(PDF_UNSUPPORTED, "font: Type0 encoding");
    record.m_nFlags |= FONT_TWO_BYTE;
    // Identity-H passes codes through as CIDs, which name no characters, so the code map can come
    // only from ToUnicode.
    if (!ReadToUnicode(font, record, doc))
        ThrowPDFException(PDF_UNSUPPORTED, "font: Type0 without ToUnicode");
    const auto& descendants =
        *static_cast<const CPDFArray*>(font.Lookup("DescendantFonts", OBJ_ARRAY, true));
    const CPDFObject* first = descendants.GetResolvedAt(0);
    if (!first || first->m_nKind != OBJ_DICT) ThrowPSException(PS_UNDEFINED, "font: descendant");
    const auto& descendant = static_cast<const CPDFDict&>(*first);
    const CPDFObject* dw = descendant.Lookup("DW", OBJ_INTEGER, false);
    // Widths are kept as fractions of the font size: DW 500 gives 0.5, and a missing DW gives 1.0.
    record.m_fDefaultWidth = static_cast<float>(dw ? dw->GetInt() : 1000) / 1000.0f;
    const auto* w = static_cast<const CPDFArray*>(descendant.Lookup("W", OBJ_ARRAY, false));
    if (!w || w->GetSize() == 0) return;
    ReadCIDWidths(*w, record);
}

// The code map comes from one source: an Encoding dictionary wins, and ToUnicode is read only
// without one. A font with neither is still accepted.
void LoadSimple(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc) {
    if (const auto* fd =
            static_cast<const CPDFDict*>(font.Lookup("FontDescriptor", OBJ_DICT, false))) {
        if (auto* ff = static_cast<CPDFStream*>(fd->Lookup("FontFile2", OBJ_STREAM, false))) {
            record.m_pFontFile = std::make_unique<CFontFile>();
            // The font file reads its tables from the stream's bytes for as long as it lives.
            ff->m_bKeepDecoded = true;
            const uint8_t* data = ff->GetData();
            record.m_pFontFile->SetProgram(data, static_cast<uint32_t>(ff->GetDataLength()));
            // A program that does not load is ignored; one that loads must have a usable cmap.
            if (record.m_pFontFile->Load()) {
                record.m_pFontFile->ReadCMap();
                record.m_nFlags |= FONT_EMBEDDED_TT;
            }
            // The value is not used; the required lookup makes the load fail when a descriptor
            // with FontFile2 lacks Flags.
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

std::unique_ptr<CSizeFont> LoadFont(const CPDFDict& font, int32_t height, uint16_t printing,
                                    CDC& dc, CPDFResolver* doc) {
    auto record = std::make_unique<CSizeFont>();
    record->m_nSizeKey = height;
    record->m_nFlags = printing;
    record->m_pFontDict = &font;
    // The record's destructor does not free m_hFont, so any throw from here on has to pass through
    // the handler below.
    try {
        const std::string_view base = font.Lookup("BaseFont", OBJ_NAME, true)->m_text;
        const std::string_view subtype = font.Lookup("Subtype", OBJ_NAME, true)->m_text;
        // A subset's prefix (ABCDEF+) is not part of the name.
        const size_t plus = base.find('+');
        // For "ABCDEF+Arial" plus is 6, so the search uses "Arial".
        const CFontSubstitute& row =
            FindSubstitute(plus == std::string_view::npos ? base : base.substr(plus + 1));
        LOGFONT lf;
        lf.lfHeight = height;
        lf.lfWeight = row.m_nWeight;
        lf.lfItalic = row.m_bItalic;
        lf.lfCharSet = 0;
        lf.lfPitchAndFamily = row.m_nFamily;
        lf.lfFaceName = std::u16string(row.m_face);
        // Set before the helpers run, because SetCodeMapping applies the remap while codes are
        // being stored.
        if (row.m_bSuitRemap) record->m_nFlags |= FONT_SUIT_REMAP;
        record->m_logFont = lf;
        record->m_hFont = dc.CreatePointFontIndirect(lf);
        // Any other subtype keeps just its substitute font, with no code map or widths.
        if (subtype == "Type0")
            LoadType0(font, *record, doc);
        else if (subtype == "Type1" || subtype == "TrueType")
            LoadSimple(font, *record, doc);
    } catch (...) {
        // A record that fails to build is dropped with its substitute font.
        if (record->m_hFont) dc.DeleteObject(record->m_hFont);
        throw;
    }
    return record;
}

// The new record's own code map and widths stay empty, so they must be read through Data(). Data()
// follows a single link: data must hold its contents itself and outlive the new record.
std::unique_ptr<CSizeFont> LoadFontAtHeight(const CSizeFont& data, int32_t height, CDC& dc) {
    auto record = std::make_unique<CSizeFont>();
    LOGFONT lf = data.m_logFont;
    lf.lfHeight = height;
    record->m_logFont = lf;
    record->m_nSizeKey = height;
    record->m_nFlags = data.m_nFlags;
    record->m_pFontDict = data.m_pFontDict;
    record->m_pShared = &data;
    record->m_hFont = dc.CreatePointFontIndirect(lf);
    return record;
}

}  // namespace vellumine
