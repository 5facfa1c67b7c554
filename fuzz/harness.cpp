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

#include "document/document.h"
#include "driver/driver.h"
#include "fuzz/stream_end.h"
#include "pdf/inflate.h"
#include "platform/exceptions.h"
#include "platform/output.h"
#include "support/pdf_builder.h"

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
    const int descendant = b.Add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Arial /DW 500 "
        "/W [1 [600 700] 16 32 400] >>");
    const int type0 = b.Add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Arial "
        "/Encoding /Identity-H /DescendantFonts [" +
        Ref(descendant) + "] /ToUnicode " + Ref(cmap) + " >>");
    const int differences = b.Add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Type /Encoding "
        "/Differences [167 /club /diamond /heart /spade 32 /space /minus /emdash] >> >>");
    const int simpleCMap = b.AddStream("",
                                       "beginbfchar <41> <2026> <42> <2212> <43> <2665> endbfchar\n"
                                       "beginbfrange <61> <7A> <0041> endbfrange\n");
    const int descriptor = b.Add(
        "<< /Type /FontDescriptor /FontName /Times-Roman /Flags 32 "
        "/MissingWidth 250 >>");
    std::string widths;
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
    const size_t dict = doc.rfind("<<", data);
    const size_t xref = doc.find("xref\n", data);
    const size_t startxref = doc.find("startxref", xref);
    return {doc.substr(0, dict), doc.substr(xref, startxref - xref)};
}

}  // namespace

std::string ContentDocument(std::string_view content) {
    static const ContentTemplate t = MakeTemplate();
    std::string doc = t.head;
    doc += "<< /Length " + std::to_string(content.size()) + " >>\nstream\n";
    doc.append(content);
    doc += "\nendstream\nendobj\n";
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
    kept.content->m_pRaw = data;
    kept.content->m_nRawAvail = n;
    kept.content->m_bDecoded = false;
    kept.content->m_pData = nullptr;
    kept.content->m_nDataLen = 0;
    kept.content->Rewind();
    CMemoryOutput out;
    try {
        ExtractText(kept.doc, out);
    } catch (const CException&) {
    }
    kept.content->m_pRaw = nullptr;
    kept.content->m_nRawAvail = 0;
    kept.content->m_bDecoded = false;
    kept.content->m_pData = nullptr;
    kept.content->m_nDataLen = 0;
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

// zlib's message when its inflate finds the data bad (Z_DATA_ERROR), or an empty string. The
// output is thrown away as it comes.
std::string ZlibDataError(std::span<const uint8_t> data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    std::array<uint8_t, 65536> sink;
    int r;
    do {
        if (z.avail_in == 0 && !data.empty()) {
            const size_t n = std::min<size_t>(data.size(), UINT_MAX);
            z.next_in = const_cast<Bytef*>(data.data());
            z.avail_in = static_cast<uInt>(n);
            data = data.subspan(n);
        }
        z.next_out = sink.data();
        z.avail_out = sink.size();
        r = inflate(&z, Z_NO_FLUSH);
    } while (r == Z_OK);
    std::string message = r == Z_DATA_ERROR && z.msg ? z.msg : "";
    inflateEnd(&z);
    return message;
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

InflateComparison CompareInflaters(const uint8_t* data, size_t size, CInflater* kept) {
    const std::span<const uint8_t> input(data, size);
    const std::string libdeflate = InflateOutcome(
        [&](std::span<const uint8_t> d) { return kept ? kept->Inflate(d) : Inflate(d); }, input);
    const std::string zlib = InflateOutcome(InflateWithZlib, input);
    if (libdeflate == zlib) return {};
    if (libdeflate.starts_with("data ") && zlib == "corrupt") {
        const std::string reason = ZlibDataError(input);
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
        detail += " (" + ZlibDataError(input) + ")";
    }
    return {InflateComparison::kDifferent, detail};
}

}  // namespace vellumine::fuzz
