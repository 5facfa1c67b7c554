#include "fuzz/harness.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "content/content_runner.h"
#include "document/document.h"
#include "driver/driver.h"
#include "fonts/decode_text.h"
#include "fonts/font_file.h"
#include "fonts/load_font.h"
#include "fonts/truetype_builder.h"
#include "fuzz/stream_end.h"
#include "pdf/inflate.h"
#include "pdf/stream.h"
#include "platform/exceptions.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/escape.h"
#include "support/pdf_builder.h"
#include "support/step_readers.h"

namespace vellumine::fuzz {

std::string RunDocument(const uint8_t* data, size_t size) {
    CPDFDoc doc;
    CMemoryOutput out;
    try {
        doc.OpenFromMemory(std::string_view(reinterpret_cast<const char*>(data), size));
        ExtractText(doc, out);
    } catch (const CException&) {
        // The tool reports these and exits with 1.
    }
    return out.m_data;
}

namespace {

std::string BuildContentDocument(std::string_view content) {
    using test::PdfBuilder;
    using test::Ref;
    PdfBuilder b;
    const int helvetica = b.Add(test::HelveticaFont());
    const int cmap = b.AddStream("",
                                 "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "2 beginbfchar <0001> <0041> <0002> <2660> endbfchar\n"
                                 "1 beginbfrange <0010> <0020> <0061> endbfrange\n"
                                 "1 beginbfrange <0030> <0031> [<00660069> <D83DDE00>] endbfrange\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end\n",
                                 true);
    // CID 1 is 600 wide, CID 2 is 700, CIDs 16 to 32 are 400 each, and others take the default of
    // 500.
    const int descendant = b.Add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Arial /DW 500 "
        "/W [1 [600 700] 16 32 400] >>");
    const int type0 = b.Add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Arial "
        "/Encoding /Identity-H /DescendantFonts [" +
        Ref(descendant) + "] /ToUnicode " + Ref(cmap) + " >>");
    // Each number starts a run of consecutive codes: 167 is club, 168 diamond, 169 heart, 170
    // spade; then 32 is space, 33 minus and 34 emdash.
    const int differences = b.Add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Type /Encoding "
        "/Differences [167 /club /diamond /heart /spade 32 /space /minus /emdash] >> >>");
    // Covers the cases of OutputByteOf: A gives U+2026, written as 0x85; B gives U+2212, written
    // as '-'; C gives U+2665, written as its low byte 0x65. Lowercase letters map to capitals.
    const int simpleCMap = b.AddStream("",
                                       "beginbfchar <41> <2026> <42> <2212> <43> <2665> endbfchar\n"
                                       "beginbfrange <61> <7A> <0041> endbfrange\n");
    const int descriptor = b.Add(
        "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 32 "
        "/MissingWidth 250 >>");
    std::string widths;
    // One width for each code from FirstChar to LastChar, 95 in all, varying from 250 to 550: code
    // 32 gives 250 + 4 * 50 = 450.
    for (int code = 32; code <= 126; ++code)
        widths += std::to_string(250 + (code % 7) * 50) + " ";
    const int simple = b.Add(
        "<< /Type /Font /Subtype /TrueType /BaseFont /Times-Roman "
        "/FirstChar 32 /LastChar 126 /Widths [" +
        widths + "] /FontDescriptor " + Ref(descriptor) + " /ToUnicode " + Ref(simpleCMap) + " >>");
    const int gstate = b.Add("<< /Type /ExtGState /LW 2 >>");
    const int image = b.AddStream(
        "/Type /XObject /Subtype /Image /Width 1 /Height 1 "
        "/ColorSpace /DeviceGray /BitsPerComponent 8",
        "\xff");
    const int info = b.Add("<< /Title (ss1 convention card) >>");
    const std::string resources =
        "<< /Font << /F0 " + Ref(helvetica) + " /F1 " + Ref(type0) + " /F2 " + Ref(differences) +
        " /F3 " + Ref(simple) + " >> /ExtGState << /G0 " + Ref(gstate) +
        " >> /ColorSpace << /CS0 /DeviceRGB >> /XObject << /Im0 " + Ref(image) + " >> >>";
    b.AddPages({std::string(content)}, resources, "/MediaBox [0 0 612 792]");
    test::ClassicOptions options;
    options.extraTrailer = "/Info " + Ref(info);
    return b.BuildClassic(options);
}

// The fixed document's bytes around its content stream, which is its last object: the
// cross-reference table before it stays the same whatever the content, only startxref moves.
struct ContentTemplate {
    std::string head;  // up to the content stream's dictionary
    std::string xref;  // from "xref" up to "startxref"
};

ContentTemplate MakeTemplate() {
    const std::string marker = "@@CONTENT@@";
    const std::string doc = BuildContentDocument(marker);
    const size_t data = doc.find(marker);
    // The nearest "<<" before the marker opens the stream's own dictionary, so the head keeps the
    // object's header line and ContentDocument writes a new dictionary after it.
    const size_t dict = doc.rfind("<<", data);
    const size_t xref = doc.find("xref\n", data);
    const size_t startxref = doc.find("startxref", xref);
    return {doc.substr(0, dict), doc.substr(xref, startxref - xref)};
}

}  // namespace

std::string ContentDocument(std::string_view content) {
    static const ContentTemplate t = MakeTemplate();
    std::string doc = t.head;
    // Length counts the content alone, without the newline added before endstream.
    doc += "<< /Length " + std::to_string(content.size()) + " >>\nstream\n";
    doc.append(content);
    doc += "\nendstream\nendobj\n";
    // Taken after the content is appended, since startxref must give the offset where the table
    // now begins.
    const size_t xref = doc.size();
    doc += t.xref;
    doc += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return doc;
}

std::string RunContent(const uint8_t* data, size_t size) {
    const std::string doc =
        ContentDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    return RunDocument(reinterpret_cast<const uint8_t*>(doc.data()), doc.size());
}

namespace {

// Gives a stream of a parsed object size bytes at data, read where they stand, as its undecoded
// bytes, and forgets what it decoded before, so that the next reader decodes these. The content
// stream of the kept document and the streams of the kept fonts take each input this way, and
// DetachBytes leaves them with none once the input is gone. Their Length is the caller's.
void AttachBytes(CPDFStream& stream, const uint8_t* data, int32_t size) {
    stream.m_pRaw = data;
    stream.m_nRawAvail = size;
    stream.m_bDecoded = false;
    stream.m_pData = nullptr;
    stream.m_nDataLen = 0;
    stream.Rewind();
}

void DetachBytes(CPDFStream& stream) {
    AttachBytes(stream, nullptr, 0);
}

struct KeptDocument {
    std::string bytes = ContentDocument("");
    CPDFDoc doc;
    CPDFStream* content = nullptr;
    CPDFObject* length = nullptr;

    KeptDocument() {
        doc.OpenFromMemory(bytes);
        auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
        auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
        CPDFDict* page = doc.FindPage(0, pages, 0);
        content = static_cast<CPDFStream*>(page->Lookup("Contents", OBJ_STREAM, true));
        length = content->m_pDict->Lookup("Length", OBJ_INTEGER, true);
    }
};

}  // namespace

std::string RunContentReusingDocument(const uint8_t* data, size_t size) {
    static KeptDocument kept;
    // A fresh interpreter, as a newly opened document has: Reset lets go of its operands, graphics
    // states, line, path, clip and font records (and of the surface of the last run, now gone)
    // and of the convention-card setting, which opening the document gave it.
    CPDFContent& c = kept.doc.m_content;
    c.Reset();
    c.SetConventionCard(kept.doc.m_bConventionCard != 0);
    const auto n = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    kept.length->SetInteger(n);
    AttachBytes(*kept.content, data, n);
    CMemoryOutput out;
    try {
        ExtractText(kept.doc, out);
    } catch (const CException&) {
    }
    DetachBytes(*kept.content);
    return out.m_data;
}

namespace {

// How an inflater ended: "data " and its bytes, "corrupt" for the stream filter failure,
// "memory" for the memory exception, or the other exception it threw.
template <class F>
std::string InflateOutcome(F&& inflater, std::span<const uint8_t> data) {
    try {
        const CByteBuffer out = inflater(data);
        return "data " + std::string(reinterpret_cast<const char*>(out.data()), out.size());
    } catch (const CPDFException& e) {
        return e.m_nCode == PDF_CORRUPT ? "corrupt" : "PDF " + std::to_string(e.m_nCode);
    } catch (const CMemoryException&) {
        return "memory";
    } catch (const CException&) {
        return "other exception";
    }
}

// zlib's messages for Huffman codes that it refuses, in the header of a dynamic block or when a
// code read from the data has no symbol. A stored block whose two lengths do not match
// ("invalid stored block lengths") libdeflate refuses too, so that is no accepted difference.
constexpr std::string_view kCodingErrors[] = {
    "invalid code lengths set",
    "invalid bit length repeat",
    "invalid literal/lengths set",
    "invalid distances set",
    "invalid literal/length code",
    "invalid distance code",
    "invalid code -- missing end-of-block",
    "too many length or distance symbols",
};

// Whether the bytes the program's inflater decoded from the stream have the Adler-32, computed
// by zlib, of the trailer that ends where the inflater's library says the stream ends.
bool MatchesTrailer(std::span<const uint8_t> data, std::string_view decoded) {
    const std::optional<size_t> consumed = InflaterStreamEnd(data, decoded.size());
    if (!consumed || *consumed < 6 || *consumed > data.size()) return false;
    const uint8_t* t = data.data() + *consumed - 4;
    const uLong trailer = uLong{t[0]} << 24 | uLong{t[1]} << 16 | uLong{t[2]} << 8 | t[3];
    uLong sum = adler32(0, nullptr, 0);
    std::string_view rest = decoded;
    while (!rest.empty()) {
        const size_t n = std::min<size_t>(rest.size(), UINT_MAX);
        sum = adler32(sum, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(n));
        rest.remove_prefix(n);
    }
    return sum == trailer;
}

std::string Describe(const std::string& outcome) {
    if (!outcome.starts_with("data ")) return outcome;
    return std::to_string(outcome.size() - 5) + " bytes";
}

}  // namespace

ZlibEnding RunZlib(std::span<const uint8_t> data) {
    ZlibEnding ending;
    z_stream z{};
    ending.code = inflateInit(&z);
    if (ending.code != Z_OK) return ending;
    std::array<uint8_t, 65536> sink;
    do {
        if (z.avail_in == 0 && !data.empty()) {
            const size_t n = std::min<size_t>(data.size(), UINT_MAX);
            z.next_in = const_cast<Bytef*>(data.data());
            z.avail_in = static_cast<uInt>(n);
            data = data.subspan(n);
        }
        z.next_out = sink.data();
        z.avail_out = sink.size();
        ending.code = inflate(&z, Z_NO_FLUSH);
    } while (ending.code == Z_OK);
    if (ending.code == Z_DATA_ERROR && z.msg) ending.message = z.msg;
    ending.bytesIn = z.total_in;
    ending.bytesOut = z.total_out;
    inflateEnd(&z);
    return ending;
}

InflateComparison CompareInflaters(const uint8_t* data, size_t size, CInflater* kept) {
    const std::span<const uint8_t> input(data, size);
    const std::string libdeflate = InflateOutcome(
        [&](std::span<const uint8_t> d) { return kept ? kept->Inflate(d) : Inflate(d); }, input);
    const std::string zlib = InflateOutcome(InflateWithZlib, input);
    if (libdeflate == zlib) return {};
    // zlib's reason for refusing the stream, which InflateWithZlib does not report.
    const std::string reason = zlib == "corrupt" ? RunZlib(input).message : std::string();
    if (libdeflate.starts_with("data ") && zlib == "corrupt") {
        const std::string_view decoded = std::string_view(libdeflate).substr(5);
        if (std::find(std::begin(kCodingErrors), std::end(kCodingErrors), reason) !=
                std::end(kCodingErrors) &&
            MatchesTrailer(input, decoded))
            return {InflateComparison::kAccepted, reason};
    }
    std::string detail = "libdeflate: " + Describe(libdeflate) + ", zlib: " + Describe(zlib);
    if (libdeflate.starts_with("data ") && zlib.starts_with("data ")) {
        const auto mismatch =
            std::mismatch(libdeflate.begin(), libdeflate.end(), zlib.begin(), zlib.end());
        detail +=
            ", first difference at byte " + std::to_string(mismatch.first - libdeflate.begin() - 5);
    } else if (zlib == "corrupt") {
        detail += " (" + reason + ")";
    }
    return {InflateComparison::kDifferent, detail};
}

namespace {

// A font dictionary parsed once from PDF text, with one stream in it whose bytes each run swaps
// for the input's, as RunContentReusingDocument swaps its content stream's.
class CKeptFont {
  public:
    // path: the keys from the font dictionary down to the stream ("ToUnicode", or
    // "FontDescriptor" then "FontFile2").
    CKeptFont(std::string text, std::initializer_list<const char*> path) : m_text(std::move(text)) {
        CPDFLexer lexer(reinterpret_cast<const uint8_t*>(m_text.data()),
                        static_cast<int32_t>(m_text.size()));
        m_pObject = ParseObject(lexer, nullptr);
        m_pFont = static_cast<CPDFDict*>(m_pObject.get());
        const CPDFDict* dict = m_pFont;
        const char* const* key = path.begin();
        for (; key + 1 != path.end(); ++key)
            dict = static_cast<const CPDFDict*>(dict->Lookup(*key, OBJ_DICT, true));
        m_pStream = static_cast<CPDFStream*>(dict->Lookup(*key, OBJ_STREAM, true));
        m_pLength = m_pStream->m_pDict->Lookup("Length", OBJ_INTEGER, true);
    }

    // The font dictionary with the stream holding these bytes (read where they stand) until
    // Release.
    const CPDFDict& With(const uint8_t* data, size_t size) {
        const auto n = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
        m_pLength->SetInteger(n);
        AttachBytes(*m_pStream, data, n);
        return *m_pFont;
    }
    void Release() { DetachBytes(*m_pStream); }

  private:
    std::string m_text;
    std::unique_ptr<CPDFObject> m_pObject;
    CPDFDict* m_pFont = nullptr;
    CPDFStream* m_pStream = nullptr;
    CPDFObject* m_pLength = nullptr;
};

// The text of a stream object holding data; CKeptFont gives an empty one its bytes.
std::string StreamText(std::string_view data) {
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + std::string(data) +
           "\nendstream";
}

std::string Type0WithToUnicode(std::string_view baseFont) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /" + std::string(baseFont) +
           " /Encoding /Identity-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 "
           "/DW 500 /W [1 [600 700 800] 32 126 400 1000 [250 0 750] 65534 65535 900] >>] "
           "/ToUnicode " +
           StreamText("") + " >>";
}

std::string SimpleWidths() {
    std::string widths;
    for (int code = 32; code <= 126; ++code)
        widths += std::to_string(250 + (code % 7) * 50) + " ";
    return "/FirstChar 32 /LastChar 126 /Widths [" + widths + "]";
}

std::string SimpleWithToUnicode(std::string_view baseFont) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /" + std::string(baseFont) + " " +
           SimpleWidths() + " /FontDescriptor << /Flags 32 /MissingWidth 300 >> /ToUnicode " +
           StreamText("") + " >>";
}

std::string SimpleWithFontFile2(std::string_view entries) {
    return "<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial " + SimpleWidths() + " " +
           std::string(entries) + " /FontDescriptor << /Flags 32 /MissingWidth 300 /FontFile2 " +
           StreamText("") + " >> >>";
}

constexpr CTextSpacing kSpacing{12, 0.5f, 2, 1, 1, 1.25f};

// Decodes bytes with the record, with advances or without, and adds the text, as the bytes the
// output writes it as, and then "|" to out. A failure (a code without a width, an embedded font
// without a code map) adds "!" instead, as it ends the show.
void Decode(const CSizeFont& record, std::string_view bytes, bool withAdvances, std::string& out) {
    std::u16string text;
    std::vector<int32_t> advances;
    try {
        DecodeText(record, kSpacing, bytes, text, advances, withAdvances);
    } catch (const CException&) {
        out += "!|";
        return;
    }
    for (char16_t unit : text)
        out += static_cast<char>(OutputByteOf(unit));
    out += "|";
}

// The strings a record of a font decodes: for two-byte codes first every code below 1024 in
// order and the codes around the end of the code map; then every byte value in order, and the
// first bytes of the input.
void DecodeStrings(const CSizeFont& record, std::string_view input, std::string& out) {
    if (record.Data().m_nFlags & FONT_TWO_BYTE) {
        const int32_t count = record.Data().CodeCount();
        std::string codes;
        const auto put = [&codes](int32_t code) {
            codes += static_cast<char>(code >> 8);
            codes += static_cast<char>(code);
        };
        for (int32_t code = 0; code < 1024; ++code)
            put(code);
        for (int32_t code : {count - 2, count - 1, count, count + 1, 0xFFFE, 0xFFFF})
            put(code & 0xFFFF);
        Decode(record, codes, true, out);
    }
    std::string bytes;
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    Decode(record, bytes, true, out);
    Decode(record, input.substr(0, 64), false, out);
    Decode(record, input.substr(0, 64), true, out);
}

// Builds the font record of font on a recording surface and adds to out the label and ": ",
// then what the record decodes the strings to, or the reason the font failed to build, and a
// line feed (decoded text may hold line feeds too).
void LoadAndDecode(std::string_view label, const CPDFDict& font, std::string_view input,
                   std::string& out) {
    out += std::string(label) + ": ";
    CRecordingDC dc;
    std::unique_ptr<CSizeFont> record;
    try {
        record = LoadFont(font, 120, 0, dc, nullptr);
    } catch (const CException& e) {
        out += std::string("font failed (") + e.Reason() + ")\n";
        return;
    }
    DecodeStrings(*record, input, out);
    // A record at another height shares the first one's code map and widths.
    const std::unique_ptr<CSizeFont> other = LoadFontAtHeight(*record, 240, dc);
    Decode(*other, input.substr(0, 16), true, out);
    out += "\n";
}

}  // namespace

std::string RunToUnicode(const uint8_t* data, size_t size) {
    static struct {
        const char* label;
        CKeptFont font;
    } fonts[] = {
        {"two-byte", {Type0WithToUnicode("ABCDEF+Arial"), {"ToUnicode"}}},
        {"two-byte suits", {Type0WithToUnicode("Symbol"), {"ToUnicode"}}},
        {"one-byte", {SimpleWithToUnicode("Times-Roman"), {"ToUnicode"}}},
        {"one-byte suits", {SimpleWithToUnicode("Symbol"), {"ToUnicode"}}},
    };
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string out;
    for (auto& [label, font] : fonts) {
        LoadAndDecode(label, font.With(data, size), input, out);
        font.Release();
    }
    return out;
}

namespace {

// A tag as its four characters, from which test::Tag gives the big-endian form the directory
// holds and test::GdiTag the form the table-data contract takes.
struct TagName {
    char c[5];
};

// Tags every program is asked for, besides those of its own directory: the tables the reader
// or a font producer names, none (0 in both forms), and the directory's closing sentinel.
constexpr TagName kAskedTags[] = {{"cmap"}, {"maxp"}, {"head"}, {"glyf"},     {"loca"},
                                  {"hmtx"}, {"post"}, {"OS/2"}, {"\0\0\0\0"}, {"\xFF\xFF\xFF\xFF"}};

// Asks for the table of a tag (in the contract's form; 0, the whole program) whole, in pieces
// inside it, across and past its end, and far out; adds what came back to out.
void AskTableData(const CFontFile& file, uint32_t tag, std::string& out) {
    const uint32_t length = file.GetTableData(tag, 0, nullptr, 0);
    out += std::to_string(length) + ":";
    if (length == GDI_ERROR) return;
    std::array<uint8_t, 64> buffer;
    const uint32_t n = std::min<uint32_t>(length, buffer.size());
    const struct {
        uint32_t offset;
        uint32_t size;
    } pieces[] = {
        {0, n},
        {length / 2, std::min<uint32_t>(length - length / 2, 16)},
        {length > 0 ? length - 1 : 0, 1},
        {length, 1},
        {0, length < buffer.size() ? length + 1 : static_cast<uint32_t>(buffer.size())},
        {UINT32_MAX - 3, 4},
        {1, 0},
    };
    for (const auto& piece : pieces) {
        if (piece.size > buffer.size()) continue;
        const uint32_t got =
            file.GetTableData(tag, piece.offset, piece.size ? buffer.data() : nullptr, piece.size);
        out += " " + std::to_string(got);
        if (got != GDI_ERROR && piece.size != 0 && got <= piece.size)
            out.append(reinterpret_cast<const char*>(buffer.data()), got);
    }
    out += "\n";
}

}  // namespace

std::string RunTrueType(const uint8_t* data, size_t size) {
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    std::string out;
    CFontFile file;
    file.SetProgram(data, length);
    const bool loaded = file.Load();
    out += loaded ? "loaded " + std::to_string(file.m_nGlyphs) + "\n" : "not loaded\n";

    // The tags of the program's own directory records, as far as the program holds them.
    std::vector<TagName> tags(std::begin(kAskedTags), std::end(kAskedTags));
    if (size >= 12) {
        const size_t records = static_cast<size_t>(data[4]) << 8 | data[5];
        for (size_t i = 0; i < std::min<size_t>(records, 64) && 12 + 16 * (i + 1) <= size; ++i) {
            TagName& tag = tags.emplace_back();
            std::copy_n(data + 12 + 16 * i, 4, tag.c);
        }
    }
    for (const TagName& tag : tags)
        AskTableData(file, test::GdiTag(tag.c), out);
    if (!loaded) return out;

    for (const TagName& tag : tags) {
        const CFontFile::CDirEntry* entry = file.FindTable(test::Tag(tag.c), false);
        out += entry ? std::to_string(entry->m_nLength) + " " : "- ";
    }
    try {
        file.FindTable(test::Tag("cmap"), true);
        file.ReadCMap();
        for (const CFontFile::CCMapDesc& cmap : file.m_cmaps)
            out += std::to_string(cmap.m_nPlatformID) + "/" + std::to_string(cmap.m_nEncodingID) +
                   "/" + std::to_string(cmap.m_nFormat) + " ";
    } catch (const CException& e) {
        out += e.Reason();
    }
    out += "\n";

    // The program as the FontFile2 of simple fonts: with a ToUnicode map, with Differences, and
    // with neither, whose shows need the code map it lacks.
    static struct {
        const char* label;
        CKeptFont font;
    } fonts[] = {
        {"ToUnicode",
         {SimpleWithFontFile2("/ToUnicode " +
                              StreamText("beginbfchar <41> <0058> endbfchar "
                                         "beginbfrange <61> <7A> <0430> endbfrange")),
          {"FontDescriptor", "FontFile2"}}},
        {"Differences",
         {SimpleWithFontFile2("/Encoding << /Differences [65 /club /diamond /s 97 /space] >>"),
          {"FontDescriptor", "FontFile2"}}},
        {"no code map", {SimpleWithFontFile2(""), {"FontDescriptor", "FontFile2"}}},
    };
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (auto& [label, font] : fonts) {
        LoadAndDecode(label, font.With(data, size), input, out);
        font.Release();
    }
    return out;
}

namespace {

// A text for a difference's message, cut to 200 characters: the inputs can be long.
std::string Cut(std::string text) {
    return text.size() <= 200 ? text : text.substr(0, 200) + "...";
}

std::string Printable(std::string_view bytes) {
    return Cut(test::Escape(bytes));
}

// The positions a reader of one form is started at: the start of the data and after each of
// the first 32 bytes that open a string of that form.
std::vector<int32_t> StartsAfter(const uint8_t* data, int32_t size, uint8_t open) {
    std::vector<int32_t> starts = {0};
    for (int32_t i = 0; i < size && starts.size() <= 32; ++i)
        if (data[i] == open) starts.push_back(i + 1);
    return starts;
}

template <class Product, class Reference>
std::string CompareAt(const char* form, Product product, Reference reference, const uint8_t* data,
                      int32_t size, uint8_t open) {
    for (int32_t pos : StartsAfter(data, size, open)) {
        CPDFLexer lexer(data, size);
        lexer.MoveTo(pos, false);
        const test::CStringReading got = test::ReadStringWith(product, lexer);
        const test::CStringReading expected = test::ReadStringWith(reference, lexer);
        if (got != expected)
            return std::string(form) + " string from " + std::to_string(pos) + ": " +
                   Cut(got.Text()) + ", the step-by-step reader: " + Cut(expected.Text());
    }
    return "";
}

std::string FirstDifference(const test::CPageRun& looped, const test::CPageRun& fed) {
    if (looped.outcome != fed.outcome)
        return "outcome " + looped.outcome + ", object by object " + fed.outcome;
    if (looped.text != fed.text)
        return "text \"" + Printable(looped.text) + "\", object by object \"" +
               Printable(fed.text) + "\"";
    const auto [a, b] =
        std::mismatch(looped.calls.begin(), looped.calls.end(), fed.calls.begin(), fed.calls.end());
    return "call " + std::to_string(a - looped.calls.begin()) + ": " +
           (a == looped.calls.end() ? "none" : *a) + ", object by object " +
           (b == fed.calls.end() ? "none" : *b);
}

}  // namespace

std::string CompareStringReaders(const uint8_t* data, size_t size, LiteralReader literal,
                                 HexReader hex) {
    const auto n = static_cast<int32_t>(std::min<size_t>(size, INT32_MAX));
    std::string difference = CompareAt("literal", literal, test::StepLiteralString, data, n, '(');
    if (difference.empty()) difference = CompareAt("hex", hex, test::StepHexString, data, n, '<');
    return difference;
}

std::string CompareContentReadings(const uint8_t* data, size_t size) {
    const std::string pdf =
        ContentDocument(std::string_view(reinterpret_cast<const char*>(data), size));
    const test::CPageRun looped = test::ThroughPageLoop<CRecordingDC>(pdf);
    const test::CPageRun fed = test::ObjectByObject<CRecordingDC>(pdf);
    return looped == fed ? "" : FirstDifference(looped, fed);
}

std::string CompareReaders(const uint8_t* data, size_t size) {
    std::string difference = CompareStringReaders(data, size);
    if (difference.empty()) difference = CompareContentReadings(data, size);
    return difference;
}

}  // namespace vellumine::fuzz
