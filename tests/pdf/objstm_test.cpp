/*
 * Checks how CPDFObjStm::Locate turns an object index into a position in the decoded data: First
 * plus the offset held in that index's header pair. ParsedObjStm sends text through the real
 * parser and folds a refused index into -1, while tests whose dictionary or length the parser
 * would not take fill a CPDFObjStm by hand. The pair table is read by the first Locate and kept,
 * so bad data and bad entries show up as exceptions from Locate, and fields such as m_index are
 * worth checking only after a call to it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <string>

#include "pdf/lexer.h"
#include "pdf/pdf_test_support.h"
#include "pdf/stream.h"

namespace vellumine {
namespace {

using testing::ThrowsPDF;

// An object stream parsed from "<<entries /Length n>>stream LF data LF endstream". The text
// is kept (and may be changed by a test) for as long as the stream, which points into it.
class ParsedObjStm {
  public:
    // Length counts only the data, not the line feed before endstream, so the parser finds the
    // keyword where it expects it.
    ParsedObjStm(std::string_view entries, std::string_view data)
        : m_text("<<" + std::string(entries) + "/Length " + std::to_string(data.size()) +
                 ">>stream\n" + std::string(data) + "\nendstream") {
        m_stream = testing::As<CPDFObjStm>(testing::ParseText(m_text));
    }
    // Null when the text did not parse to an object stream; Offset does not check for that, so
    // tests assert it first.
    CPDFObjStm* operator->() const { return m_stream.get(); }

    // Where Locate puts object i, or -1 when it refuses the index.
    int64_t Offset(int32_t i) const {
        // If Locate returned true without setting the offset, this value would come back and match
        // neither a real position nor the -1 of a refusal.
        int64_t offset = -12345;
        if (!m_stream->Locate(i, offset)) return -1;
        return offset;
    }

    // Declared before m_stream so that it is destroyed after it.
    std::string m_text;
    std::unique_ptr<CPDFObjStm> m_stream;
};

// The 16-byte header of three pairs, then the objects at First 17 plus 0, 5 and 12.
constexpr std::string_view kHeader = "10 0 11 5 12 12\n";
// The header fills bytes 0 to 15 and one space follows, so the objects stand at 17, 17 + 5 = 22
// and 17 + 12 = 29. The extra spaces are padding that the offsets must step over.
const std::string kExample = std::string(kHeader) + " " + "1234 " + "/Abc  " + " " + "(x)";

TEST(ObjStm, LocatesObjectsFromFirstAndTheirOffsets) {
    ASSERT_EQ(kHeader.size(), 16u);
    ParsedObjStm s("/Type/ObjStm/N 3/First 17", kExample);
    ASSERT_NE(s.operator->(), nullptr);
    EXPECT_EQ(s.Offset(0), 17);
    EXPECT_EQ(s.Offset(1), 22);
    EXPECT_EQ(s.Offset(2), 29);
    EXPECT_EQ(s->m_nFirst, 17);
    ASSERT_EQ(s->m_index.size(), 3u);
    EXPECT_EQ(s->m_index[1].m_nObjNum, 11u);
    EXPECT_EQ(s->m_index[1].m_nOffset, 5u);
}

TEST(ObjStm, ObjectsParseWhereTheyAreLocated) {
    // The same stream compressed: the offsets are taken in the decoded data.
    std::string packed(compressBound(kExample.size()), '\0');
    // Holds the capacity on entry to compress and the packed size afterwards; without the resize
    // below, Length would count the unused tail.
    uLongf n = packed.size();
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &n,
                       reinterpret_cast<const Bytef*>(kExample.data()), kExample.size()),
              Z_OK);
    packed.resize(n);
    ParsedObjStm s("/Type/ObjStm/N 3/First 17/Filter/FlateDecode", packed);

    const uint8_t* data = s->GetData();
    const int32_t length = s->GetDataLength();
    ASSERT_EQ(length, static_cast<int32_t>(kExample.size()));
    const char* expected[] = {"1234", "Abc", "x"};
    for (int32_t i = 0; i < 3; ++i) {
        const int64_t offset = s.Offset(i);
        ASSERT_GE(offset, 0);
        // The lexer runs to the end of all the data, not of this object, so ParseObject itself has
        // to stop after one object.
        CPDFLexer lexer(data + offset, static_cast<int32_t>(length - offset));
        auto obj = ParseObject(lexer, nullptr);
        ASSERT_NE(obj, nullptr);
        if (i == 0) {
            EXPECT_EQ(obj->GetInt(), 1234);
        } else {
            EXPECT_EQ(obj->GetText(), expected[i]);
        }
    }
}

TEST(ObjStm, IndexCases) {
    // Numbers missing from the header count as 0, so an index below N without a pair gives First
    // itself. An offset is not checked against the data: in "pairs read past First", pair 1 is "2
    // 7", giving 4 + 7 = 11 although the data have only 9 bytes.
    const struct {
        const char* what;
        std::string entries;
        std::string data;
        int32_t index;
        int64_t offset;  // -1: refused
    } cases[] = {
        {"last pair", "/N 3/First 17", kExample, 2, 29},
        {"index N", "/N 3/First 17", kExample, 3, -1},
        {"negative index", "/N 3/First 17", kExample, -1, -1},
        {"lowest index", "/N 3/First 17", kExample, INT32_MIN, -1},
        {"missing pair", "/N 3/First 4", "10 0", 1, 4},
        {"missing pair at the end", "/N 3/First 4", "10 0", 2, 4},
        {"missing offset", "/N 2/First 9", "10 3 11", 1, 9},
        {"present pair before missing ones", "/N 3/First 4", "10 3", 0, 7},
        {"no pairs at all", "/N 2/First 6", "(text)", 1, 6},
        {"pairs read past First", "/N 2/First 4", "1 0 2 7 x", 1, 11},
        {"N 0", "/N 0/First 0", "", 0, -1},
        {"negative N, index 0", "/N -1/First 0", "1 0", 0, -1},
        {"negative N, index 1", "/N -5/First 0", "1 0 2 0", 1, -1},
        {"huge N, last index", "/N 2147483647/First 4", "5 3", INT32_MAX - 1, 4},
        {"huge N, index N", "/N 2147483647/First 4", "5 3", INT32_MAX, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new stream for each case, since a pair table once read would be kept for the next
        // index.
        ParsedObjStm s("/Type/ObjStm" + c.entries, c.data);
        ASSERT_NE(s.operator->(), nullptr);
        EXPECT_EQ(s.Offset(c.index), c.offset);
    }
}

TEST(ObjStm, HugeCountWithAShortHeaderIsFastAndSmall) {
    // Taken before the stream is built, so parsing counts towards the limit too.
    const auto start = std::chrono::steady_clock::now();
    ParsedObjStm s("/Type/ObjStm/N 2147483647/First 8", "1 0 2 4 ");
    EXPECT_EQ(s.Offset(1), 12);
    EXPECT_EQ(s.Offset(1000000), 8);
    // The table must grow with the pairs actually found, here two, and not be sized from N.
    EXPECT_LE(s->m_index.capacity(), 16u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST(ObjStm, PairTableIsReadOnce) {
    ParsedObjStm s("/Type/ObjStm/N 3/First 17", kExample);
    EXPECT_EQ(s.Offset(1), 22);

    // Neither the data nor the dictionary are read again.
    const size_t dataStart = s.m_text.find("stream\n") + 7;
    const size_t five = s.m_text.find("11 5") + 3;
    s.m_text[five] = '7';
    // Shows that the stream sees the changed byte; otherwise the unchanged offsets below would
    // prove nothing. Reading the pair again would give 17 + 7 = 24, and the new N of 1 would
    // refuse index 1.
    ASSERT_EQ(s->GetData()[five - dataStart], '7');
    s->m_pDict->SetAt("N", CPDFObject::MakeInteger(1));
    s->m_pDict->SetAt("First", CPDFObject::MakeInteger(0));
    EXPECT_EQ(s.Offset(1), 22);
    EXPECT_EQ(s.Offset(2), 29);
}

TEST(ObjStm, HeaderNumbersEndWithTheDecodedData) {
    // Length 3 takes "1 2" of "1 23": the digit after the data is not part of the offset.
    const std::string buffer = "1 23 4";
    auto dict = testing::As<CPDFDict>(testing::ParseText("<</Type/ObjStm/N 2/First 10/Length 3>>"));
    ASSERT_NE(dict, nullptr);
    // Filled by hand because the parser would look for endstream after Length bytes. The offset
    // read is 2, giving 10 + 2 = 12, where running on into the buffer would give 10 + 23 = 33.
    // Nothing is left for pair 1, so it gives First.
    CPDFObjStm s;
    s.m_pDict = std::move(dict);
    s.m_pRaw = testing::Bytes(buffer);
    s.m_nRawAvail = static_cast<int32_t>(buffer.size());
    int64_t offset = 0;
    ASSERT_TRUE(s.Locate(0, offset));
    EXPECT_EQ(offset, 12);
    ASSERT_TRUE(s.Locate(1, offset));
    EXPECT_EQ(offset, 10);
}

TEST(ObjStm, BadDictionaries) {
    const char* notObjStm = "object stream: not ObjStm";
    const char* missing = "lookup: missing entry";
    const char* wrongKind = "lookup: wrong kind";
    const struct {
        const char* entries;
        const char* reason;
    } cases[] = {
        {"/Type/XRef/N 1/First 0", notObjStm},     {"/N 1/First 0", missing},
        {"/Type(ObjStm)/N 1/First 0", wrongKind},  {"/Type/Objstm/N 1/First 0", notObjStm},
        {"/Type/ObjStm/First 0", missing},         {"/Type/ObjStm/N 1", missing},
        {"/Type/ObjStm/N 1.0/First 0", wrongKind}, {"/Type/ObjStm/N 1/First 0.5", wrongKind},
        {"/Type/ObjStm/N/One/First 0", wrongKind},
    };
    // A readable pair whose size matches the Length 5 added below, so only the dictionary entries
    // can make Locate fail.
    const std::string data = "1 0 5";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        // The parser makes an object stream only for Type ObjStm, so build one directly.
        auto dict = testing::As<CPDFDict>(
            testing::ParseText("<<" + std::string(c.entries) + "/Length 5>>"));
        ASSERT_NE(dict, nullptr);
        CPDFObjStm s;
        s.m_pDict = std::move(dict);
        s.m_pRaw = testing::Bytes(data);
        s.m_nRawAvail = static_cast<int32_t>(data.size());
        int64_t offset = 0;
        EXPECT_TRUE(ThrowsPDF(PDF_PARSE, c.reason, [&] { s.Locate(0, offset); }));
    }
}

TEST(ObjStm, DecodingErrorsPassThrough) {
    // Building the stream succeeds because parsing decodes nothing; the exception comes from
    // Locate, which must let it through and not return false. Corrupt Flate data and the LZWDecode
    // filter are told apart by their codes.
    ParsedObjStm s("/Type/ObjStm/N 1/First 0/Filter/FlateDecode", "not deflate");
    int64_t offset = 0;
    EXPECT_TRUE(ThrowsPDF(PDF_CORRUPT, [&] { s->Locate(0, offset); }));
    ParsedObjStm t("/Type/ObjStm/N 1/First 0/Filter/LZWDecode", "1 0");
    EXPECT_TRUE(ThrowsPDF(PDF_FILTER, [&] { t->Locate(0, offset); }));
}

}  // namespace
}  // namespace vellumine
