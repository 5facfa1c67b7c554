/*
 * Runs CMap texts through ReadToUnicode and checks the code map left in the font record, or the
 * failure the read ends with. Most texts are wrapped as a stream in a font dictionary, which is
 * parsed and read into a CSizeFont whose map is inspected through Entry. One rule underlies the
 * expected maps: they run from code 0 to the highest code stored, and a code without a mapping
 * holds its own number. Further tests cover the limit on codes, suit remapping, absent entries,
 * compressed streams and the kinds of error.
 */
#include "fonts/to_unicode.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <string>

#include "fonts/parsed_objects.h"
#include "platform/exceptions.h"
#include "program_limits.h"
#include "support/outcome.h"

namespace vellumine {
namespace {

using test::ParseDict;
using test::StreamText;
using test::TestResolver;

// A font dictionary whose ToUnicode stream holds the CMap text; it keeps the text alive for
// the stream that points into it.
struct FontWithCMap {
    // The parse reads the member text, so text has to be initialised before font. The order of
    // declaration decides that, not the order written here.
    explicit FontWithCMap(std::string_view cmap, CPDFResolver* doc = nullptr)
        : text("<< /Type /Font /Subtype /Type0 /ToUnicode " + StreamText(cmap) + " >>"),
          font(ParseDict(text, doc)) {}
    // Declared before font, so it is also destroyed after it. Changing this string after
    // construction could leave the font's stream pointing at freed characters.
    std::string text;
    std::unique_ptr<CPDFDict> font;
};

// The program a producer writes around the sections, with the sections in the middle.
std::string FullCMap(std::string_view sections) {
    // The lines around the sections must add no mappings: in particular, the codespace strings
    // <0000> and <FFFF> must not be taken for codes.
    return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
           "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n" +
           std::string(sections) +
           "\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend";
}

// at() throws for a code past the end of the map, so a map that is too short fails the test
// instead of causing a stray read. The unsigned result lets values with the top bit set, such as
// 0xD83DDE00, match the constants in the tests.
uint32_t Entry(const CSizeFont& record, size_t code) {
    return static_cast<uint32_t>(record.m_codeMap.at(code));
}

// A bfrange with one destination maps each code to that value plus the distance from the low code:
// <0010> <0012> <0041> stores 0x41, 0x42 and 0x43 at 16, 17 and 18. With a destination array the
// number of elements decides, not the high code, so three elements for the one-code range at 16
// still fill 16 to 18.
TEST(ToUnicode, MapsBfcharAndBfrangeSections) {
    const struct {
        const char* name;
        std::string cmap;
        size_t size;  // 0: no code map
        // Holds just the codes the CMap maps. The loop below expects a code left out to hold its
        // own number, so 0 to 15 need no entry when a range starts at 16.
        std::map<size_t, uint32_t> stored;
    } cases[] = {
        {"bfchar in a full program",
         FullCMap("1 beginbfchar\n<0003> <0020>\nendbfchar"),
         4,
         {{3, 0x20}}},
        {"bfchar pairs",
         "2 beginbfchar <0001> <0041> <0002> <0042> endbfchar",
         3,
         {{1, 0x41}, {2, 0x42}}},
        {"bfrange with one destination",
         "1 beginbfrange <0010> <0012> <0041> endbfrange",
         19,
         {{16, 0x41}, {17, 0x42}, {18, 0x43}}},
        {"bfrange with a destination array",
         "1 beginbfrange <0010> <0011> [<0041> <00660069>] endbfrange",
         18,
         {{16, 0x41}, {17, 0x00660069}}},
        {"destination array longer than the range",
         "1 beginbfrange <0010> <0010> [<0041> <0042> <0043>] endbfrange",
         19,
         {{16, 0x41}, {17, 0x42}, {18, 0x43}}},
        {"destination array shorter than the range",
         "1 beginbfrange <0010> <0013> [<0041>] endbfrange",
         17,
         {{16, 0x41}}},
        {"one-byte code and destination", "beginbfchar <80> <E9> endbfchar", 129, {{128, 0xE9}}},
        {"surrogate pair", "beginbfchar <01> <D83DDE00> endbfchar", 2, {{1, 0xD83DDE00}}},
        // The offset is added to the whole value, so the second unit counts up.
        {"bfrange with a 4-byte destination",
         "beginbfrange <0001> <0003> <00660069> endbfrange",
         4,
         {{1, 0x00660069}, {2, 0x0066006A}, {3, 0x0066006B}}},
        {"destination value wraps at 32 bits",
         "beginbfrange <0000> <0001> <FFFFFFFF> endbfrange",
         2,
         {{0, 0xFFFFFFFF}, {1, 0}}},
        {"4-byte codes", "beginbfchar <00000005> <0041> endbfchar", 6, {{5, 0x41}}},
        {"bfrange with high below low", "beginbfrange <0012> <0010> <0041> endbfrange", 0, {}},
        {"several sections",
         "beginbfchar <01> <41> endbfchar beginbfrange <03> <04> <61> endbfrange",
         5,
         {{1, 0x41}, {3, 0x61}, {4, 0x62}}},
        {"bfrange closed by endbfchar",
         "beginbfrange <0001> <0001> <0041> endbfchar <0002> <0002> <0042>",
         2,
         {{1, 0x41}}},
        {"bfchar closed by endbfrange",
         "beginbfchar <01> <41> endbfrange <02> <42>",
         2,
         {{1, 0x41}}},
        {"any keyword starting with endbf closes",
         "beginbfchar <01> <41> endbfxyz <02> <42>",
         2,
         {{1, 0x41}}},
        {"endb does not close", "beginbfchar <01> endb <41> endbfchar", 2, {{1, 0x41}}},
        {"begin keywords compare whole", "beginbfcharx <01> <41> beginbf <02> <42>", 0, {}},
        {"a begin keyword inside a section is ignored",
         "beginbfchar <01> beginbfrange <41> <02> <42> endbfchar",
         3,
         {{1, 0x41}, {2, 0x42}}},
        {"numbers, names and dictionaries in a section are ignored",
         "beginbfchar <01> 5 /x 1 0 R << /A (b) >> <41> endbfchar",
         2,
         {{1, 0x41}}},
        {"an array outside a bfrange destination is ignored",
         "beginbfchar [<01>] <02> [<05>] <42> endbfrange beginbfrange [<0041>] <03> <03> <43> "
         "endbfrange",
         4,
         {{2, 0x42}, {3, 0x43}}},
        {"strings outside a section are ignored, whatever their length",
         "<000000> <> (abc) beginbfchar <01> <41> endbfchar <01> <42>",
         2,
         {{1, 0x41}}},
        {"a source without destination is dropped",
         "beginbfchar <01> <41> <02> endbfchar",
         2,
         {{1, 0x41}}},
        {"literal strings", "beginbfchar (A) (\\001B) endbfchar", 0x42, {{0x41, 0x0142}}},
        // A malformed hex string gives no object; the reading goes on after it.
        {"malformed hex string", "beginbfchar <01> <4 <41> endbfchar", 2, {{1, 0x41}}},
        {"sections without mappings",
         FullCMap("0 beginbfchar endbfchar 0 beginbfrange endbfrange"),
         0,
         {}},
        {"empty stream", "", 0, {}},
        {"codes beyond the map are dropped",
         "beginbfchar <7FFF> <41> <FFFF> <42> <7FFE> <43> endbfchar",
         32767,
         {{32766, 0x43}}},
        {"bfrange crossing the end of the map",
         "beginbfrange <7FFD> <FFFF> <0041> endbfrange",
         32767,
         {{32765, 0x41}, {32766, 0x42}}},
        {"array crossing the end of the map",
         "beginbfrange <7FFE> <7FFE> [<41> <42> <43>] endbfrange",
         32767,
         {{32766, 0x41}}},
        {"bfrange at the top of the code space",
         "beginbfrange <FFFFFFFF> <FFFFFFFF> <41> endbfrange beginbfrange <FFFFFFFF> <FFFFFFFF> "
         "[<42>] "
         "endbfrange",
         0,
         {}},
    };
    for (const auto& c : cases) {
        FontWithCMap f(c.cmap);
        ASSERT_NE(f.font, nullptr) << c.name;
        CSizeFont record;
        // The result tells that a ToUnicode stream was read, not that it mapped anything: it is
        // true for the empty stream as well.
        EXPECT_TRUE(ReadToUnicode(*f.font, record, nullptr)) << c.name;
        if (c.size == 0) {
            EXPECT_TRUE(record.m_codeMap.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(record.m_codeMap.size(), c.size) << c.name;
        for (size_t code = 0; code < c.size; ++code) {
            auto it = c.stored.find(code);
            const uint32_t expected =
                it == c.stored.end() ? static_cast<uint32_t>(code) : it->second;
            if (Entry(record, code) != expected) {
                ADD_FAILURE() << c.name << ": code " << code << " holds " << std::hex
                              << Entry(record, code);
                // Stops at the first wrong code, since a shifted map of 32767 entries would
                // otherwise report nearly every one.
                break;
            }
        }
    }
}

TEST(ToUnicode, SuitsAreRemappedOnlyForSymbolSubstitutes) {
    FontWithCMap f("beginbfchar <01> <2660> <02> <2663> <03> <0041> endbfchar");
    CSizeFont plain;
    ASSERT_TRUE(ReadToUnicode(*f.font, plain, nullptr));
    EXPECT_EQ(Entry(plain, 1), 0x2660u);
    EXPECT_EQ(Entry(plain, 2), 0x2663u);

    CSizeFont symbol;
    // The remapping follows the flags of the record that receives the map, so the flag has to be
    // set before the read.
    symbol.m_nFlags = FONT_SUIT_REMAP;
    ASSERT_TRUE(ReadToUnicode(*f.font, symbol, nullptr));
    EXPECT_EQ(Entry(symbol, 1), 0xAAu);
    EXPECT_EQ(Entry(symbol, 2), 0xA7u);
    EXPECT_EQ(Entry(symbol, 3), 0x41u);
}

TEST(ToUnicode, HugeRangesEndQuickly) {
    // Four billion codes, or a range ending at the largest unsigned value: only codes up to
    // 32766 can be stored, and the loop must stop there instead of running on or wrapping.
    const char* cmaps[] = {
        "beginbfrange <00000000> <FFFFFFFF> <0000> endbfrange",
        "beginbfrange <00000000> <FFFFFFFF> [<0000>] endbfrange",
        "beginbfrange <00008000> <FFFFFFFF> <0000> endbfrange",
        "beginbfrange <FFFFFFF0> <FFFFFFFF> <0000> endbfrange",
    };
    // The ranges starting at 0x8000 (32768) and 0xFFFFFFF0 lie wholly above the limit and store
    // nothing. The one with an array has a single destination, so it stores one code however long
    // the range is.
    for (const char* cmap : cmaps) {
        FontWithCMap f(cmap);
        CSizeFont record;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(ReadToUnicode(*f.font, record, nullptr));
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_LT(elapsed, std::chrono::seconds(2)) << cmap;
        EXPECT_LE(record.m_codeMap.size(), static_cast<size_t>(limits::kMaxCode) + 1) << cmap;
    }
    // The first range starts at code 0 with destination 0, so each code up to the limit maps to
    // itself.
    FontWithCMap full(cmaps[0]);
    CSizeFont record;
    ReadToUnicode(*full.font, record, nullptr);
    ASSERT_EQ(record.m_codeMap.size(), static_cast<size_t>(limits::kMaxCode) + 1);
    EXPECT_EQ(Entry(record, 0), 0u);
    EXPECT_EQ(Entry(record, 12345), 12345u);
    EXPECT_EQ(Entry(record, 32766), 32766u);
}

TEST(ToUnicode, FalseWithoutAToUnicodeEntry) {
    auto font = ParseDict("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", nullptr);
    CSizeFont record;
    EXPECT_FALSE(ReadToUnicode(*font, record, nullptr));
    EXPECT_TRUE(record.m_codeMap.empty());

    // A reference to nothing reads as absent.
    TestResolver doc;
    // The resolver was given no object 4, so the entry counts as missing and the call returns
    // false without an error.
    auto dangling = ParseDict("<< /ToUnicode 4 0 R >>", &doc);
    EXPECT_FALSE(ReadToUnicode(*dangling, record, &doc));
}

TEST(ToUnicode, ReadsAnIndirectCompressedStream) {
    const std::string cmap = FullCMap("1 beginbfrange <0020> <0022> <0061> endbfrange");
    // compressBound gives the largest size the packed data can take. compress reads packedSize as
    // the room available and replaces it with the length written.
    uLongf packedSize = compressBound(cmap.size());
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(cmap.data()), cmap.size()),
              Z_OK);
    // Drops the unused zero bytes, which would otherwise become part of the stream.
    packed.resize(packedSize);

    TestResolver doc;
    doc.Set(9, StreamText(packed, " /Filter /FlateDecode"));
    auto font = ParseDict("<< /Type /Font /ToUnicode 9 0 R >>", &doc);
    CSizeFont record;
    ASSERT_TRUE(ReadToUnicode(*font, record, &doc));
    // The highest code is 0x22, so the map has 0x23 entries. That code lies two past the low one
    // and gets 0x61 + 2 = 0x63.
    ASSERT_EQ(record.m_codeMap.size(), 0x23u);
    EXPECT_EQ(Entry(record, 0x20), 0x61u);
    EXPECT_EQ(Entry(record, 0x22), 0x63u);
}

// The kind of error tells what was wrong. A string of three bytes, or an empty or 8-byte
// destination, gives PDF_UNSUPPORTED; an element of a destination array that is not a string gives
// PS_UNDEFINED; a comment or a stray bracket gives PDF_PARSE. A malformed hex string is skipped
// between the entries of a section, but fails inside a destination array.
TEST(ToUnicode, Errors) {
    const struct {
        const char* name;
        std::string cmap;
        bool ps;  // CPSException, else CPDFException
        int code;
    } cases[] = {
        {"3-byte destination", "beginbfchar <01> <004100> endbfchar", false, PDF_UNSUPPORTED},
        {"empty destination", "beginbfchar <01> <> endbfchar", false, PDF_UNSUPPORTED},
        {"3-byte source", "beginbfchar <000001> <41> endbfchar", false, PDF_UNSUPPORTED},
        {"8-byte destination", "beginbfchar <01> <0041004200430044> endbfchar", false,
         PDF_UNSUPPORTED},
        {"3-byte range low", "beginbfrange <000001> <02> <41> endbfrange", false, PDF_UNSUPPORTED},
        {"3-byte range high", "beginbfrange <01> <000002> <41> endbfrange", false, PDF_UNSUPPORTED},
        {"3-byte range destination", "beginbfrange <01> <02> <000041> endbfrange", false,
         PDF_UNSUPPORTED},
        {"3-byte element of a destination array",
         "beginbfrange <01> <02> [<41> <000042>] endbfrange", false, PDF_UNSUPPORTED},
        {"number in a destination array", "beginbfrange <01> <02> [<41> 66] endbfrange", true,
         PS_UNDEFINED},
        {"name in a destination array", "beginbfrange <01> <02> [/A] endbfrange", true,
         PS_UNDEFINED},
        {"malformed hex string in a destination array",
         "beginbfrange <01> <02> [<41> <4 ] endbfrange", true, PS_UNDEFINED},
        {"comment", FullCMap("% a comment\nbeginbfchar <01> <41> endbfchar"), false, PDF_PARSE},
        {"stray bracket", "beginbfchar <01> ] <41> endbfchar", false, PDF_PARSE},
    };
    for (const auto& c : cases) {
        // Parsed outside ProgramOutcome, so a failure caught below comes from ReadToUnicode and
        // not from building the font.
        FontWithCMap f(c.cmap);
        ASSERT_NE(f.font, nullptr) << c.name;
        CSizeFont record;
        EXPECT_EQ(test::ProgramOutcome([&] { ReadToUnicode(*f.font, record, nullptr); }),
                  c.ps ? test::PsFailure(c.code) : test::PdfFailure(c.code))
            << c.name;
    }
}

TEST(ToUnicode, ToUnicodeThatIsNotAStreamIsAnError) {
    // Unlike a missing entry, one that is present with the wrong type fails. The second text has a
    // Length but no stream data, so it stays a plain dictionary.
    for (const char* text : {"<< /ToUnicode /Identity-H >>", "<< /ToUnicode << /Length 0 >> >>"}) {
        auto font = ParseDict(text, nullptr);
        CSizeFont record;
        EXPECT_EQ(test::ProgramOutcome([&] { ReadToUnicode(*font, record, nullptr); }),
                  test::kParse)
            << text;
    }
}

}  // namespace
}  // namespace vellumine
