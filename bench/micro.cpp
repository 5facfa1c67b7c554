// Micro-benchmarks of the hot paths of extraction: lexing and parsing content streams,
// inflating and its checksum, dictionary lookups, decoding shown strings, writing lines, and one
// whole page.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "content/content.h"
#include "document/document.h"
#include "pdf/adler32.h"
#include "pdf/lexer.h"
#include "pdf/stream.h"
#include "platform/output.h"
#include "platform/surface.h"
#include "support/pdf_builder.h"

namespace {

using namespace vellumine;
using test::PdfBuilder;
using test::Ref;

class CNullOutput : public COutputStream {
  public:
    void Write(std::span<const uint8_t> bytes) override { benchmark::DoNotOptimize(bytes.data()); }
    int Close() override { return 0; }
};

// A page of ordinary text: paragraphs of Tj, TJ and T* lines, a little graphics.
std::string TextContent(int paragraphs) {
    std::string c = "q 0.9 g 50 40 512 712 re f Q\n0 0 0 rg\n";
    const std::string words = "lorem ipsum dolor sit amet, consectetur adipiscing elit sed do";
    for (int p = 0; p < paragraphs; ++p) {
        c += "BT /F1 10 Tf 12 TL 72 " + std::to_string(700 - (p % 6) * 110) + " Td\n";
        for (int line = 0; line < 8; ++line) {
            if (line % 3 == 1)
                c += "[(" + words.substr(0, 30) + ") -250 (" + words.substr(30) + ")] TJ T*\n";
            else
                c += "(" + words + " " + std::to_string(p * 8 + line) + ") Tj T*\n";
        }
        c += "ET\n";
    }
    return c;
}

std::string WidthsEntry() {
    std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c)
        w += std::to_string(250 + (c * 37) % 500) + " ";
    // A font with Widths needs a descriptor; MissingWidth covers the codes outside the table.
    return w +
           "] /FontDescriptor << /Type /FontDescriptor /FontName /Helvetica /Flags 32 "
           "/MissingWidth 500 >>";
}

// A one-page document over content, its font F1 a Helvetica with widths, or a Type0 font
// with a ToUnicode map when type0 is set.
std::vector<uint8_t> OnePageDocument(const std::string& content, bool type0) {
    PdfBuilder b;
    int font;
    if (type0) {
        const int toUnicode =
            b.AddStream("",
                        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                        "1 beginbfrange <0003> <0061> <0020> endbfrange\nendcmap end end\n",
                        true);
        std::string w = "[3 [";
        for (int g = 3; g <= 0x61; ++g)
            w += std::to_string(300 + g * 3) + " ";
        const int cid = b.Add(
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Arial /DW 1000 /W " + w + "]] >>");
        font = b.Add(
            "<< /Type /Font /Subtype /Type0 /BaseFont /Arial /Encoding /Identity-H "
            "/DescendantFonts [" +
            Ref(cid) + "] /ToUnicode " + Ref(toUnicode) + " >>");
    } else {
        font =
            b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + WidthsEntry() + " >>");
    }
    b.AddPages({content}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    const std::string pdf = b.BuildClassic();
    return {pdf.begin(), pdf.end()};
}

// A document opened and set up as DrawPage leaves it while a content stream is run: page
// set up, resources attached, font F1 at 10 points selected.
struct PreparedPage {
    explicit PreparedPage(bool type0) {
        doc.OpenFromMemory(OnePageDocument("BT /F1 10 Tf (x) Tj ET", type0));
        auto* root = static_cast<CPDFDict*>(doc.m_trailers[0]->Lookup("Root", OBJ_DICT, true));
        auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
        CPDFDict* page = doc.FindPage(0, pages, 0);
        doc.m_content.m_pOutput = &out;
        doc.m_content.PageSetup(page, &dc, 1.0f);
        doc.m_content.m_pPageResources =
            static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, true));
        doc.m_content.GS().m_fontName = "F1";
        doc.m_content.GS().m_fFontSize = 10;
        doc.m_content.SelectFont();
    }
    CPDFDoc doc;
    CMemoryDC dc;
    CNullOutput out;
};

void BM_LexContent(benchmark::State& state) {
    const std::string content = TextContent(300);
    for (auto _ : state) {
        CPDFLexer lexer(reinterpret_cast<const uint8_t*>(content.data()),
                        static_cast<int32_t>(content.size()));
        int tokens = 0;
        while (lexer.GetToken())
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_LexContent);

void BM_ParseContent(benchmark::State& state) {
    const std::string content = TextContent(300);
    CPDFStream source;  // marks the lexer as reading a content stream
    for (auto _ : state) {
        CPDFLexer lexer(reinterpret_cast<const uint8_t*>(content.data()),
                        static_cast<int32_t>(content.size()), &source);
        // Over kept objects, as the content loop parses what it does not read in place.
        CParseSlots slots;
        int objects = 0;
        while (lexer.SkipWhite())
            objects += ParseObjectInto(lexer, nullptr, slots) != nullptr;
        benchmark::DoNotOptimize(objects);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_ParseContent);

// Objects read from the file image take the reference look-ahead on every value.
void BM_ParseFileObject(benchmark::State& state) {
    std::string text =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 5 0 R "
        "/Contents 9 0 R /Annots [10 0 R 11 0 R 12 0 R] /Rotate 0 >>";
    for (auto _ : state) {
        CPDFLexer lexer(reinterpret_cast<const uint8_t*>(text.data()),
                        static_cast<int32_t>(text.size()));
        benchmark::DoNotOptimize(ParseObject(lexer, nullptr));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseFileObject);

void BM_DictLookup(benchmark::State& state) {
    const std::string text =
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 32 "
        "/LastChar 126 /Encoding /WinAnsiEncoding >>";
    CPDFLexer lexer(reinterpret_cast<const uint8_t*>(text.data()),
                    static_cast<int32_t>(text.size()));
    auto dict = ParseObject(lexer, nullptr);
    const auto& d = static_cast<const CPDFDict&>(*dict);
    for (auto _ : state) {
        benchmark::DoNotOptimize(d.Lookup("Subtype", OBJ_NAME, true));
        benchmark::DoNotOptimize(d.Lookup("Widths", OBJ_ARRAY, false));
    }
}
BENCHMARK(BM_DictLookup);

void BM_Inflate(benchmark::State& state) {
    const std::string content = TextContent(2000);
    const std::string packed = test::Flate(content);
    for (auto _ : state) {
        CHeapBuffer out = InflateData(reinterpret_cast<const uint8_t*>(packed.data()),
                                      packed.size(), packed.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_Inflate);

// The trailer checksum that inflating checks, over the same decoded text: the kernel Adler32
// picks, then zlib's adler32 for comparison.
void BM_Adler32(benchmark::State& state) {
    const std::string content = TextContent(2000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(Adler32(1, bytes, content.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_Adler32);

void BM_Adler32Zlib(benchmark::State& state) {
    const std::string content = TextContent(2000);
    const auto* bytes = reinterpret_cast<const uint8_t*>(content.data());
    for (auto _ : state)
        benchmark::DoNotOptimize(adler32_z(1, bytes, content.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_Adler32Zlib);

// Decodes the same shown string again and again in the page's current font.
void DecodeRepeatedly(benchmark::State& state, PreparedPage& p, const std::string& bytes) {
    std::u16string text;
    std::vector<int32_t> advances;
    for (auto _ : state) {
        p.doc.m_content.DecodeText(bytes, text, advances);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

// A shown string of a one-byte font straight to the bytes of the line, as on a surface that
// keeps no text.
void BM_AppendDecodedText(benchmark::State& state) {
    PreparedPage p(false);
    const std::string bytes = "lorem ipsum dolor sit amet, consectetur adipiscing elit sed do";
    CPDFContent& c = p.doc.m_content;
    for (auto _ : state) {
        c.m_lineBuffer.clear();
        benchmark::DoNotOptimize(c.AppendDecodedText(bytes));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_AppendDecodedText);

void BM_DecodeTextSimple(benchmark::State& state) {
    PreparedPage p(false);
    DecodeRepeatedly(state, p, "lorem ipsum dolor sit amet, consectetur adipiscing elit sed do");
}
BENCHMARK(BM_DecodeTextSimple);

void BM_DecodeTextType0(benchmark::State& state) {
    PreparedPage p(true);
    std::string bytes;
    for (char c : std::string("lorem ipsum dolor sit amet, consectetur adipiscing elit sed do")) {
        bytes += '\0';
        bytes += static_cast<char>(c - 29);
    }
    DecodeRepeatedly(state, p, bytes);
}
BENCHMARK(BM_DecodeTextType0);

// One shown string end to end: font selection, decoding, drawing, collecting, advancing.
void BM_ShowText(benchmark::State& state) {
    PreparedPage p(false);
    CPDFContent& c = p.doc.m_content;
    c.PushOperand(CPDFObject::MakeText("lorem ipsum dolor sit amet, consectetur", OBJ_STRING));
    const auto tj = CPDFObject::MakeText("Tj", OBJ_KEYWORD);
    const auto et = CPDFObject::MakeText("ET", OBJ_KEYWORD);
    int shown = 0;
    for (auto _ : state) {
        c.ExecuteOperator(*tj);
        // Empty the line buffer now and then, as ET does.
        if (++shown % 8 == 0) c.WriteLine();
    }
    c.ExecuteOperator(*et);
}
BENCHMARK(BM_ShowText);

// A line written to a file: the mapping to bytes, the buffer and the system calls.
void BM_WriteLine(benchmark::State& state) {
    const int fd = ::open("/dev/null", O_WRONLY);
    CFileOutput out(fd);
    CPDFContent content(nullptr);
    content.m_pOutput = &out;
    const std::u16string line = u"lorem ipsum dolor sit amet, consectetur adipiscing elit sed do";
    for (auto _ : state) {
        content.AppendShownText(line);
        content.WriteLine();
    }
    out.Close();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size() + 1));
}
BENCHMARK(BM_WriteLine);

// One page of 300 paragraphs interpreted: the reading loop, the operators and the output.
void BM_RunPage(benchmark::State& state) {
    const std::string content = TextContent(300);
    CPDFDoc doc;
    doc.OpenFromMemory(OnePageDocument(content, false));
    CMemoryDC dc;
    CNullOutput out;
    doc.m_content.m_pOutput = &out;
    for (auto _ : state) {
        doc.m_nCurPage = 0;
        doc.DrawPage(dc);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(content.size()));
}
BENCHMARK(BM_RunPage);

}  // namespace

BENCHMARK_MAIN();
