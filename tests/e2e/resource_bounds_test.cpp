// The built program on hostile files: what it may cost and how it ends. A file of about a
// megabyte must not make it hold more than a small multiple of what it decodes, nor work for
// long; structures that loop, nest without end or run past the end of the file end at once
// with their message; a Flate stream of a gigabyte is held once, in one buffer.
//
// Time limits are multiples of the program's baseline (e2e/hostile_support.h), and the same
// sizes and bounds hold in every build. The program is run with the address sanitizer's
// quarantine of freed blocks turned off (an option other builds ignore): with it, a build
// with the sanitizer holds up to 256 MiB that the program has given back, and its peak would
// say nothing about what the program holds.
#include <gtest/gtest.h>

#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/hostile_support.h"
#include "e2e/run_tool.h"
#include "support/deflate_builder.h"
#include "support/pdf_builder.h"
#include "support/process_memory.h"
#include "support/scratch_files.h"

namespace vellumine {
namespace {

using test::FontResources;
using test::OnePage;
using test::PdfBuilder;
using test::ProgramBaseline;
using test::Ref;
using test::SecondsSince;

constexpr int64_t kMiB = 1 << 20;
const std::string kUnparsable = "Unable to parse document\n";

std::string Repeat(std::string_view unit, size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// A one-page file whose content stream is data, Flate-compressed; /F1 is Helvetica.
std::string FlateContentPage(const std::string& data) {
    PdfBuilder b;
    test::PageTree tree = b.AddPages({""}, FontResources());
    b.SetStream(tree.contents[0], "", data, {.flate = true});
    return b.BuildClassic();
}

// zlib data for `chunks` MiB of the byte followed by tail, made without compressing every
// chunk: each chunk is compressed after a full flush, which forgets everything before it, so
// all chunks after the first compress to the same bytes.
std::string FlateOfRepeatedChunks(char byte, size_t chunks, std::string_view tail) {
    const std::string chunk(static_cast<size_t>(kMiB), byte);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    auto deflateOnce = [&z](std::string_view in, int flush) {
        std::string out;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        char buffer[1 << 16];
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            deflate(&z, flush);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0);
        return out;
    };
    const std::string first = deflateOnce(chunk, Z_FULL_FLUSH);
    const std::string next = deflateOnce(chunk, Z_FULL_FLUSH);
    const std::string last = deflateOnce(tail, Z_FINISH);
    deflateEnd(&z);

    const auto* bytes = reinterpret_cast<const Bytef*>(chunk.data());
    const uLong chunkSum = adler32(adler32(0, nullptr, 0), bytes, static_cast<uInt>(chunk.size()));
    uLong sum = chunkSum;
    for (size_t i = 1; i < chunks; ++i)
        sum = adler32_combine(sum, chunkSum, kMiB);
    sum =
        adler32_combine(sum,
                        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(tail.data()),
                                static_cast<uInt>(tail.size())),
                        static_cast<z_off_t>(tail.size()));

    std::string out = "\x78\x9C" + first;
    out.reserve(out.size() + next.size() * chunks + last.size() + 4);
    for (size_t i = 1; i < chunks; ++i)
        out += next;
    out += last;
    test::AppendAdler32(out, sum);
    return out;
}

struct Measured {
    test::ToolRun run;
    double seconds = 0;
    int64_t peak = 0;  // the program's peak resident memory, in bytes
    // What the peak counts besides the program's own work (support/process_memory.h): on Linux
    // the test process's resident memory when it started the program, which a forked child
    // counts as its own until its exec; on Windows what every process holds of the system's.
    int64_t inherited = 0;
};

struct CostCase {
    const char* name;
    std::string pdf;
    int64_t decoded;  // bytes of the file and of the stream data the program decodes
    std::string out;
    double baselines;  // the time limit, in runs of the program on the baseline document
};

// Writes each file into a directory of its own and runs the program on it.
class ResourceBounds : public test::ScratchFiles {
  protected:
    ResourceBounds() : ScratchFiles("resource-bounds-") {}
    Measured RunFile(const std::string& name, const std::string& pdf);
    void ExpectCost(const CostCase& c);
};

Measured ResourceBounds::RunFile(const std::string& name, const std::string& pdf) {
    const std::string path = Write(name + ".pdf", pdf);
    Measured m;
    m.inherited = test::InheritedBytes();
    const auto start = std::chrono::steady_clock::now();
    m.run = test::RunTool(path, std::chrono::seconds(300), test::ProgramEnvironment());
    m.seconds = SecondsSince(start);
    m.peak = static_cast<int64_t>(m.run.maxRssKiB) * 1024;
    return m;
}

std::string WithPath(std::string text, const std::string& path) {
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
    return text;
}

// The memory a run may hold: the program itself and its buffers, plus a small multiple of
// what it decodes. (The sanitizer's shadow memory and the red zones around its blocks fit in
// the same bound.)
void ResourceBounds::ExpectCost(const CostCase& c) {
    SCOPED_TRACE(c.name);
    const double limit = c.baselines * ProgramBaseline();
    const Measured m = RunFile(c.name, c.pdf);
    EXPECT_EQ(m.run.exitCode, 0);
    EXPECT_EQ(m.run.err, "");
    EXPECT_TRUE(m.run.out == c.out)
        << "output of " << m.run.out.size() << " bytes, expected " << c.out.size();
    EXPECT_LT(m.seconds, limit);
    EXPECT_LT(m.peak, m.inherited + 64 * kMiB + 4 * c.decoded)
        << "peak " << m.peak / kMiB << " MiB for " << c.decoded / 1024 << " KiB decoded";
}

TEST_F(ResourceBounds, PeakMemoryAndTimeFollowWhatIsDecoded) {
    const std::string end = "BT /F1 12 Tf (end) Tj ET";

    {
        // Four million operands without an operator in an 8 MB stream: operators read only
        // the first few operands, so the others need not be held.
        const std::string data = Repeat("0 ", 4'000'000) + end;
        std::string pdf = FlateContentPage(data);
        const int64_t decoded = static_cast<int64_t>(pdf.size() + data.size());
        ExpectCost({"operands", std::move(pdf), decoded, "end\r\n", 20});
    }
    {
        // One text object showing a character at 100,000 heights: a font record each, every
        // show finding its record and selecting its font at constant cost.
        const int n = 100'000;
        std::string content = "BT ";
        for (int i = 1; i <= n; ++i)
            content += "/F1 " + std::to_string(i) + " Tf (a) Tj ";
        content += "ET";
        std::string pdf = OnePage(content, FontResources());
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"heights", std::move(pdf), decoded, std::string(n, 'a') + "\r\n", 15});
    }
    {
        // A path of 100,000 points with distinct coordinates, stroked; each coordinate's device
        // value is found at constant cost.
        const int n = 100'000;
        std::string content = "0 0 m ";
        for (int i = 1; i <= n; ++i)
            content += std::to_string(i) + " " + std::to_string(i) + " l ";
        content += "S " + end;
        std::string pdf = OnePage(content, FontResources());
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"path", std::move(pdf), decoded, "end\r\n", 10});
    }
    {
        // A Kids array of 100,000 references to one page: 100,000 pages, one line each.
        const int n = 100'000;
        PdfBuilder b;
        const int catalog = b.Reserve(), pages = b.Reserve();
        const int content = b.AddStream("", "BT /F1 12 Tf (x) Tj ET");
        const int page =
            b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Contents " + Ref(content) + " >>");
        b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
        b.Set(pages, "<< /Type /Pages /Resources " + FontResources() + " /Count " +
                         std::to_string(n) + " /Kids [" + Repeat(Ref(page) + " ", n) + "] >>");
        b.SetRoot(catalog);
        std::string pdf = b.BuildClassic();
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"one page 100,000 times", std::move(pdf), decoded, Repeat("x\r\n", n), 10});
    }
    {
        // 40,000 small page objects sharing one content stream.
        const int n = 40'000;
        PdfBuilder b;
        const int catalog = b.Reserve(), pages = b.Reserve();
        const int content = b.AddStream("", "BT /F1 12 Tf (x) Tj ET");
        std::string kids;
        for (int i = 0; i < n; ++i)
            kids += Ref(b.Add("<< /Type /Page /Parent " + Ref(pages) + " /Contents " +
                              Ref(content) + " >>")) +
                    " ";
        b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
        b.Set(pages, "<< /Type /Pages /Resources " + FontResources() + " /Count " +
                         std::to_string(n) + " /Kids [" + kids + "] >>");
        b.SetRoot(catalog);
        std::string pdf = b.BuildClassic();
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"many small objects", std::move(pdf), decoded, Repeat("x\r\n", n), 10});
    }
    {
        // A cross-reference stream of zero-width entries over the largest table there is:
        // they describe nothing, and no entry is made for them.
        PdfBuilder b;
        b.AddPages({"BT /F1 12 Tf (x) Tj ET"}, FontResources());
        b.BuildClassic();
        std::string pdf = b.BuildXRefStream(
            {.w = {0, 0, 0}, .index = std::vector<int>{0, 8388608}, .size = 8388608});
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"zero-width entries", std::move(pdf), decoded, "x\r\n", 2});
    }
    {
        // A content stream of one name of 16 MB: the token is read to its end and cut.
        const std::string data = "/" + std::string(16'000'000, 'n') + " " + end;
        std::string pdf = FlateContentPage(data);
        const int64_t decoded = static_cast<int64_t>(pdf.size() + data.size());
        ExpectCost({"long name", std::move(pdf), decoded, "end\r\n", 5});
    }
    {
        // A font with a ToUnicode map at 10,000 heights: the map is read once, and the records
        // at further heights share its code map of 32,767 entries.
        const int n = 10'000;
        PdfBuilder b;
        const int map = b.AddStream("", "1 beginbfchar <7FFE> <0041> endbfchar");
        const int font = b.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " +
                               Ref(map) + " >>");
        std::string content = "BT ";
        for (int i = 1; i <= n; ++i)
            content += "/F1 " + std::to_string(i) + " Tf (a) Tj ";
        content += "ET";
        b.AddPages({content}, "<< /Font << /F1 " + Ref(font) + " >> >>");
        std::string pdf = b.BuildClassic();
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"ToUnicode at many heights", std::move(pdf), decoded,
                    std::string(n, 'a') + "\r\n", 2});
    }
}

// Entries far apart in the cross-reference table cost only the pages of entries they fall in.
TEST_F(ResourceBounds, SparseCrossReferenceEntriesCostTheirPagesOnly) {
    {
        PdfBuilder b;
        b.AddPages({"BT /F1 12 Tf (x) Tj ET"}, FontResources());
        b.BuildClassic();
        b.Set(8388600, "null");
        std::string pdf = b.BuildClassic({.subsections = {{8388600, 1}}});
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"classic entry at the top", std::move(pdf), decoded, "x\r\n", 2});
    }
    {
        PdfBuilder b;
        b.AddPages({"BT /F1 12 Tf (x) Tj ET"}, FontResources());
        b.BuildClassic();
        b.Set(8388600, "null");
        std::string pdf = b.BuildXRefStream({.index = std::vector<int>{8388600, 1}});
        const int64_t decoded = static_cast<int64_t>(pdf.size());
        ExpectCost({"stream entry at the top", std::move(pdf), decoded, "x\r\n", 2});
    }
}

// A cross-reference stream of one-byte free entries describes an 8-byte entry per byte of its
// data.
TEST_F(ResourceBounds, PeakMemoryOfDenseCrossReferenceEntries) {
    // 8 MB of free entries, one byte each, compressed to a few kilobytes: every number up to
    // the largest allowed.
    const int entries = 8388606;
    PdfBuilder b;
    b.AddPages({"BT /F1 12 Tf (x) Tj ET"}, FontResources());
    b.BuildClassic();
    std::string pdf = b.BuildXRefStream({.w = {1, 0, 0},
                                         .index = std::vector<int>{0, entries},
                                         .flate = true,
                                         .size = entries + 1});
    const int64_t decoded = static_cast<int64_t>(pdf.size()) + entries;
    ExpectCost({"free entries", std::move(pdf), decoded, "x\r\n", 20});
}

struct EndingCase {
    const char* name;
    std::string pdf;
    std::string out;
    std::string err;  // "%s" stands for the file's path
    int exitCode;
};

// A page whose content is the given bytes, /F1 Helvetica.
std::string Page(const std::string& content) {
    return OnePage(content, FontResources());
}

// A one-page file whose catalog also holds /Extra with this value.
std::string CatalogWith(const std::string& value) {
    PdfBuilder b;
    test::PageTree tree = b.AddPages({"BT /F1 12 Tf (x) Tj ET"}, FontResources());
    b.Set(tree.catalog, "<< /Type /Catalog /Pages " + Ref(tree.pages) + " /Extra " + value + " >>");
    return b.BuildClassic();
}

TEST_F(ResourceBounds, HostileStructuresEndAtOnceWithTheirMessage) {
    const std::string openFailed = kUnparsable + "Failed to open file %s\n";
    const std::string text = "BT /F1 12 Tf (abc) Tj ET";
    const size_t deep = 100'000;
    const size_t megabyte = 1'000'000;
    std::vector<EndingCase> cases = {
        {"content nested [", Page(std::string(deep, '[')), "", kUnparsable, 1},
        {"content nested <<", Page(Repeat("<<", deep)), "", kUnparsable, 1},
        {"content nested [ closed", Page(std::string(deep, '[') + std::string(deep, ']')), "",
         kUnparsable, 1},
        {"object nested [", CatalogWith(std::string(deep, '[')), "", openFailed, 1},
        {"object nested <<", CatalogWith(Repeat("<< /a ", deep)), "", openFailed, 1},
        {"object nested << closed", CatalogWith(Repeat("<< /a ", deep) + "1" + Repeat(" >>", deep)),
         "", openFailed, 1},
        {"name token of a megabyte", Page("/" + std::string(megabyte, 'n') + " " + text), "abc\r\n",
         "", 0},
        {"operator token of a megabyte", Page(std::string(megabyte, 'k') + " " + text), "abc\r\n",
         "", 0},
        {"number token of a megabyte", Page(std::string(megabyte, '7') + " " + text), "abc\r\n", "",
         0},
        {"unterminated string in content", Page("BT /F1 12 Tf (abc"), "", kUnparsable, 1},
        // Each nested "(" and each malformed hex string ends a run of bytes: looking for the
        // next special byte must not start over from each one.
        {"a string nested a million deep",
         Page("BT /F1 12 Tf (" + std::string(megabyte, '(') + "x" + std::string(megabyte + 1, ')') +
              " Tj ET " + text),
         std::string(megabyte, '(') + "x" + std::string(megabyte, ')') + "\r\nabc\r\n", "", 0},
        {"a string opened a million times and never closed",
         Page("BT /F1 12 Tf (" + std::string(megabyte, '(')), "", kUnparsable, 1},
        {"a string of a million backslashes",
         Page("BT /F1 12 Tf (" + Repeat("\\\\", megabyte) + ") Tj ET"),
         std::string(megabyte, '\\') + "\r\n", "", 0},
        {"a quarter of a million malformed hex strings", Page(Repeat("<a ", megabyte / 4) + text),
         "abc\r\n", "", 0},
        {"a hex string of a megabyte",
         Page("BT /F1 12 Tf <" + Repeat("41", megabyte / 2) + "> Tj ET"),
         std::string(megabyte / 2, 'A') + "\r\n", "", 0},
        // Read once as digits and once again step by step, to the space that is refused.
        {"a hex string of a megabyte that ends malformed",
         Page("BT /F1 12 Tf <" + Repeat("41", megabyte / 2) + " ET " + text), "abc\r\n", "", 0},
        {"a string of a megabyte of escaped parentheses",
         Page("BT /F1 12 Tf (" + Repeat("\\(", megabyte / 2) + ") Tj ET"),
         std::string(megabyte / 2, '(') + "\r\n", "", 0},
        // Every "q" holds a copy of the graphics state: a run of them without end stops at
        // the limit instead of holding memory far beyond what the content decodes.
        {"q nested past the limit", Page(Repeat("q ", 70000) + text), "", kUnparsable, 1},
        {"q nested to the limit", Page(Repeat("q ", 65535) + text), "abc\r\n", "", 0},
        {"unterminated string in an object", CatalogWith("(abc"), "", openFailed, 1},
    };
    {
        // Text drawn before the failing page stays.
        std::string pdf = test::MultiPage({text, "BT /F1 12 Tf (abc"}, FontResources());
        cases.push_back(
            {"unterminated string on page 2", std::move(pdf), "abc\r\n", kUnparsable, 1});
    }
    {
        // startxref names an offset of a megabyte of digits.
        std::string pdf = Page(text);
        const size_t at = pdf.rfind("startxref\n") + 10;
        pdf = pdf.substr(0, at) + std::string(megabyte, '9') + "\n%%EOF\n";
        cases.push_back({"startxref of a megabyte", std::move(pdf), "", openFailed, 1});
    }
    {
        // An update whose Prev is its own offset.
        PdfBuilder b;
        b.AddPages({text}, FontResources());
        const long long self = static_cast<long long>(b.BuildClassic().size());
        cases.push_back({"Prev loop", b.BuildClassic({.prev = self}), "", openFailed, 1});
    }
    {
        // Object 7 is said to lie in object stream 8, which is said to lie in itself.
        PdfBuilder b;
        b.AddPages({text}, "<< /Font << /F1 7 0 R >> >>");
        b.SetCompressed(7, 8, 0);
        b.SetCompressed(8, 8, 1);
        cases.push_back({"object stream in itself", b.BuildXRefStream(), "", kUnparsable, 1});
    }
    {
        PdfBuilder b;
        const int catalog = b.Reserve(), pages = b.Reserve();
        b.Set(catalog, "<< /Type /Catalog /Pages " + Ref(pages) + " >>");
        b.Set(pages, "<< /Type /Pages /Kids [" + Ref(pages) + "] /Count 1 >>");
        b.SetRoot(catalog);
        cases.push_back({"Kids cycle", b.BuildClassic(), "", kUnparsable, 1});
    }
    {
        // The page has no Resources; its Parent leads to a node whose Parent is the page.
        PdfBuilder b;
        test::PageTree tree = b.AddPages({text}, "");
        b.Set(tree.kids[0],
              "<< /Type /Page /Parent 9 0 R /Contents " + Ref(tree.contents[0]) + " >>");
        b.Set(9, "<< /Type /Pages /Parent " + Ref(tree.kids[0]) + " >>");
        cases.push_back({"Parent cycle", b.BuildClassic(), "", kUnparsable, 1});
    }
    {
        PdfBuilder b;
        test::PageTree tree = b.AddPages({text}, "9 0 R");
        (void)tree;
        b.Set(9, "9 0 R");
        cases.push_back({"self-referencing object", b.BuildClassic(), "", kUnparsable, 1});
    }
    {
        PdfBuilder b;
        test::PageTree tree = b.AddPages({text}, FontResources());
        const int c = tree.contents[0];
        b.Set(c, "<< /Length " + Ref(c) + " >>\nstream\n" + text + "\nendstream");
        cases.push_back({"Length of its own stream", b.BuildClassic(), "", kUnparsable, 1});
    }
    {
        PdfBuilder b;
        b.AddPages({text}, FontResources());
        cases.push_back(
            {"stream Size 2147483647", b.BuildXRefStream({.size = 2147483647}), "", openFailed, 1});
    }
    {
        PdfBuilder b;
        b.AddPages({text}, FontResources());
        cases.push_back({"stream W 2147483647", b.BuildXRefStream({.wText = "[1 2147483647 2]"}),
                         "", openFailed, 1});
    }
    {
        // Written for the entries there are, then given a count the table cannot hold.
        PdfBuilder b;
        b.AddPages({text}, FontResources());
        std::string pdf = b.BuildXRefStream({.index = std::vector<int>{0, 6}});
        const size_t at = pdf.rfind("/Index [0 6]");
        pdf.replace(at, 12, "/Index [0 2147483647]");
        cases.push_back({"stream Index count 2147483647", std::move(pdf), "", openFailed, 1});
    }
    {
        PdfBuilder b;
        test::PageTree tree = b.AddPages({text}, FontResources());
        b.SetStream(tree.contents[0], "", text, {.lengthOverride = 99'999'999});
        cases.push_back({"content Length past the end", b.BuildClassic(), "", kUnparsable, 1});
    }
    {
        // The cross-reference stream itself, the last object of the file.
        PdfBuilder b;
        b.AddPages({text}, FontResources());
        std::string pdf = b.BuildXRefStream();
        const size_t at = pdf.rfind("/Length ") + 8;
        pdf.replace(at, pdf.find(' ', at) - at, "99999999");
        cases.push_back({"cross-reference Length past the end", std::move(pdf), "", openFailed, 1});
    }

    // Each case costs no more than a plain document of a few megabytes.
    const double limit = 5 * ProgramBaseline();
    int index = 0;
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("case" + std::to_string(index++) + ".pdf", c.pdf);
        const auto start = std::chrono::steady_clock::now();
        const test::ToolRun run = test::RunTool(path);
        EXPECT_LT(SecondsSince(start), limit);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, WithPath(c.err, path));
    }
}

// A content stream of a gigabyte of spaces and then one text object, compressed to about a
// megabyte. The decoded bytes are held once, in one buffer: the run's peak is what one buffer
// of a gigabyte costs with this build's allocator, not twice or three times that.
TEST_F(ResourceBounds, FlateStreamOfAGigabyteIsHeldOnce) {
    const size_t chunks = 1024;
    const int64_t decodedSize = static_cast<int64_t>(chunks) * kMiB;
    const std::string data = FlateOfRepeatedChunks(' ', chunks, "BT /F1 12 Tf (end) Tj ET");
    PdfBuilder b;
    test::PageTree tree = b.AddPages({""}, FontResources());
    b.SetStream(tree.contents[0], "/Filter /FlateDecode", data);
    const std::string pdf = b.BuildClassic();
    EXPECT_LT(static_cast<int64_t>(pdf.size()), 2 * kMiB);

    const int64_t oneBuffer = test::OneBufferCost(static_cast<size_t>(decodedSize));
    ASSERT_GT(oneBuffer, decodedSize / 2) << "one buffer of a gigabyte could not be measured";
    const double limit = 80 * ProgramBaseline();
    const Measured m = RunFile("gigabyte", pdf);
    EXPECT_EQ(m.run.exitCode, 0);
    EXPECT_EQ(m.run.err, "");
    EXPECT_EQ(m.run.out, "end\r\n");
    EXPECT_LT(m.seconds, limit);
    EXPECT_GE(m.peak, decodedSize);
    EXPECT_LT(m.peak, m.inherited + 64 * kMiB + oneBuffer + oneBuffer / 4)
        << "peak " << m.peak / kMiB << " MiB, one buffer " << oneBuffer / kMiB << " MiB";
}

}  // namespace
}  // namespace vellumine
