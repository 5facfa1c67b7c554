/*
 * Checks a stream object from parsed text to the bytes it hands out, both raw and FlateDecode.
 * Sample data are packed with zlib where needed, wrapped in stream syntax and parsed by the shared
 * helpers. Parsing leaves the filter alone; the first call that needs data decodes them, and later
 * calls reuse the result. The tests therefore look at pointers, ownership flags and lookup counts
 * as well as content. Bad filters are told apart by reason, damaged data by exception code alone.
 */
#include "pdf/stream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>

#include "pdf/pdf_test_support.h"

namespace vellumine {
namespace {

using testing::Pattern;

using testing::FakeResolver;
using testing::ThrowsPDF;

// Packs data as a zlib stream. compressBound gives the worst-case size, so the output always has
// room, even at level 0. compress2 then overwrites n with the size really used, and the string is
// cut to that. Empty input still gives a few bytes, the header and checksum, not an empty string.
std::string Deflate(std::string_view data, int level = Z_DEFAULT_COMPRESSION) {
    uLongf n = compressBound(data.size());
    std::string out(n, '\0');
    const int r = compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                            reinterpret_cast<const Bytef*>(data.data()), data.size(), level);
    EXPECT_EQ(r, Z_OK);
    out.resize(n);
    return out;
}

// A stream parsed from "<<entries /Length n>>stream CR LF data CR LF endstream"; the text
// is kept for as long as the stream, which points into it.
class ParsedStream {
  public:
    // Declares the true size of data as the Length, so the dictionary and the bytes agree.
    ParsedStream(std::string_view entries, std::string_view data, CPDFResolver* doc = nullptr)
        : ParsedStream(entries, data, std::to_string(data.size()), doc) {}
    // Takes the Length as text, so a test can declare a value that does not match the data, such
    // as "-5", or a reference such as "9 0 R".
    ParsedStream(std::string_view entries, std::string_view data, std::string_view length,
                 CPDFResolver* doc)
        : m_text("<<" + std::string(entries) + "/Length " + std::string(length) + ">>stream\r\n" +
                 std::string(data) + "\r\nendstream") {
        // Parsing waits for the constructor body because the stream keeps pointers into m_text,
        // which must be complete and stay unchanged from here on.
        m_stream = testing::As<CPDFStream>(testing::ParseText(m_text, doc));
    }

    CPDFStream* operator->() const { return m_stream.get(); }
    CPDFStream& operator*() const { return *m_stream; }
    // Copies the data out. An empty result may come with a null pointer, so the pointer is used
    // only when the length is above zero.
    std::string Data() const {
        const uint8_t* p = m_stream->GetData();
        const int32_t n = m_stream->GetDataLength();
        return n > 0 ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
    }
    const uint8_t* TextAt(size_t offset) const { return testing::Bytes(m_text) + offset; }
    const std::string& Text() const { return m_text; }

  private:
    // Declared before m_stream so that it is destroyed after it; the stream's pointers never
    // outlive the text.
    std::string m_text;
    std::unique_ptr<CPDFStream> m_stream;
};

TEST(Stream, UnfilteredDataAreTheRawBytes) {
    // The explicit 7 keeps the bytes after the embedded NUL. The closing CR LF belongs to the
    // data, so the Length has to decide where they end, not the line break before endstream.
    const std::string data("ab\0cd\r\n", 7);
    ParsedStream t("/Type/XObject", data);
    ASSERT_NE(t.operator->(), nullptr);
    EXPECT_EQ(t->GetDataLength(), 7);
    EXPECT_EQ(t.Data(), data);
    // No copy: the data are read where they were parsed.
    EXPECT_EQ(t->m_pData, t->m_pRaw);
    // "stream" and CR LF take 8 bytes, so the data begin 8 past the match.
    EXPECT_EQ(t->m_pRaw, t.TextAt(t.Text().find("stream\r\n") + 8));
    EXPECT_FALSE(t->m_bOwnData);
}

TEST(Stream, GetByteAndRewind) {
    ParsedStream s("", "xyz");
    EXPECT_EQ(s->GetByte(), 'x');
    EXPECT_EQ(s->GetByte(), 'y');
    EXPECT_EQ(s->GetByte(), 'z');
    EXPECT_EQ(s->GetByte(), -1);
    // The position stops at the length, so reading on past the end does not move it.
    EXPECT_EQ(s->m_nPos, 3);
    EXPECT_EQ(s->GetByte(), -1);
    EXPECT_EQ(s->m_nPos, 3);
    s->Rewind();
    EXPECT_EQ(s->GetByte(), 'x');

    // Bytes above 0x7F come back as 0 to 255, never as the end of data.
    ParsedStream flate("/Filter/FlateDecode", Deflate("\xff\x80"));
    // Sign-extended, 0xFF would be -1 and look like the end of data.
    EXPECT_EQ(flate->GetByte(), 0xFF);
    EXPECT_EQ(flate->GetByte(), 0x80);
    EXPECT_EQ(flate->GetByte(), -1);
}

TEST(Stream, NegativeLengthHoldsNoBytes) {
    ParsedStream s("", "", "-5", nullptr);
    EXPECT_EQ(s->GetDataLength(), 0);
    EXPECT_EQ(s->GetByte(), -1);

    // With no input, Flate decoding must fail: even empty output needs a zlib header and checksum.
    ParsedStream flate("/Filter/FlateDecode", "", "-5", nullptr);
    EXPECT_TRUE(ThrowsPDF(PDF_CORRUPT, [&] { flate->GetData(); }));
}

// The sizes fall just below, on and just above 8192 and on multiples of it, so output that ends
// exactly on such a boundary is covered along with output that does not.
TEST(Stream, FlateRoundTrips) {
    const struct {
        size_t size;
        int level;
    } cases[] = {
        {1, Z_DEFAULT_COMPRESSION},
        {100, Z_DEFAULT_COMPRESSION},
        {8191, Z_DEFAULT_COMPRESSION},
        {8192, Z_DEFAULT_COMPRESSION},
        {8193, Z_DEFAULT_COMPRESSION},
        {16384, Z_DEFAULT_COMPRESSION},
        {16384, 9},
        {16384, 0},  // stored blocks
        {5 * 8192, 1},
        {100000, Z_DEFAULT_COMPRESSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " bytes, level " << c.level);
        const std::string plain = Pattern(c.size, static_cast<uint32_t>(c.size));
        ParsedStream s("/Filter/FlateDecode", Deflate(plain, c.level));
        ASSERT_EQ(s->GetDataLength(), static_cast<int32_t>(c.size));
        // Comparing inside EXPECT_TRUE keeps a failure from printing up to 100000 bytes.
        EXPECT_TRUE(s.Data() == plain);
        EXPECT_TRUE(s->m_bOwnData);
        EXPECT_NE(s->m_pData, s->m_pRaw);
    }
}

TEST(Stream, LargeFlateRoundTrip) {
    const std::string plain = Pattern(6 * 1024 * 1024 + 123);
    const std::string packed = Deflate(plain, 1);
    ParsedStream s("/Filter/FlateDecode", packed);
    // Packing and parsing are already done, so the time limit covers just the decoding that
    // GetDataLength sets off.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(s->GetDataLength(), static_cast<int32_t>(plain.size()));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(s.Data() == plain);
}

TEST(Stream, FlateToNothing) {
    ParsedStream s("/Filter/FlateDecode", Deflate(""));
    // The second pass repeats the calls after decoding has ended with a null pointer, which is
    // also how an undecoded stream looks.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(s->GetDataLength(), 0);
        EXPECT_EQ(s->GetData(), nullptr);
        EXPECT_EQ(s->GetByte(), -1);
        EXPECT_EQ(s->m_nPos, 0);
    }
}

TEST(Stream, BytesAfterTheCompressedDataAreIgnored) {
    ParsedStream s("/Filter/FlateDecode", Deflate("payload") + "trailing junk\n\n");
    EXPECT_EQ(s.Data(), "payload");
}

// Object 5 is the name, 6 refers to 5, and 7 is an array holding a reference to 5. The DecodeParms
// entry names a predictor, yet the inflated bytes come back unchanged.
TEST(Stream, FilterForms) {
    FakeResolver doc;
    doc.Add(5, CPDFObject::MakeText("FlateDecode", OBJ_NAME));
    doc.Add(6, std::make_unique<CPDFRef>(5, 0));
    auto array = std::make_unique<CPDFArray>(&doc);
    array->Add(std::make_unique<CPDFRef>(5, 0));
    doc.Add(7, std::move(array));

    const std::string packed = Deflate("same text");
    for (const char* entries : {
             "/Filter/FlateDecode",
             "/Filter[/FlateDecode]",
             "/Filter[ /FlateDecode ]",
             "/Filter[5 0 R]",
             "/Filter[6 0 R]",  // a reference to a reference
             "/Filter 5 0 R",
             "/Filter 7 0 R",  // an indirect array holding a reference
             "/DecodeParms<</Predictor 12>>/Filter/FlateDecode",
         }) {
        SCOPED_TRACE(entries);
        ParsedStream s(entries, packed, &doc);
        EXPECT_EQ(s.Data(), "same text");
    }
}

TEST(Stream, RefusedFilters) {
    FakeResolver doc;
    doc.Add(5, CPDFObject::MakeInteger(1));
    // Object 20 refers to itself, so following it would never reach a value.
    doc.Add(20, std::make_unique<CPDFRef>(20, 0));
    const std::string packed = Deflate("text");
    const std::string notOne = test::Because(test::kUnsupported, "filter: not one filter");
    const std::string notFlate =
        test::Because(test::PdfFailure(PDF_FILTER), "filter: not FlateDecode");
    const std::string wrongKind = test::Because(test::kParse, "lookup: wrong kind");
    const std::string loop = test::Because(test::kParse, "reference chain");
    const std::string notAName = test::Because(test::kUndefined, "name: wrong kind");
    const std::string noObject = test::Because(test::kUndefined, "filter: no object");
    // The reason depends on where the bad value stands: an integer directly under Filter, or
    // reached by reference, is a lookup of the wrong kind, while the same integer inside an array
    // fails the name check. Names must match in full and in case, so both "Fl" and "FlateDecodeX"
    // are refused.
    const struct {
        const char* entries;
        std::string outcome;
    } cases[] = {
        {"/Filter[/FlateDecode/ASCII85Decode]", notOne},
        {"/Filter[]", notOne},
        {"/Filter/LZWDecode", notFlate},
        {"/Filter/Fl", notFlate},
        {"/Filter/flatedecode", notFlate},
        {"/Filter/FlateDecodeX", notFlate},
        {"/Filter[/DCTDecode]", notFlate},
        {"/Filter 5", wrongKind},
        {"/Filter(FlateDecode)", wrongKind},
        {"/Filter null", wrongKind},
        {"/Filter 5 0 R", wrongKind},
        {"/Filter 20 0 R", loop},
        {"/Filter[20 0 R]", loop},
        {"/Filter[5]", notAName},
        {"/Filter[(FlateDecode)]", notAName},
        {"/Filter[5 0 R]", notAName},
        {"/Filter[9 0 R]", noObject},  // resolves to nothing
        {"/Filter[<z ]", noObject},    // an element the parser could not make
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        ParsedStream s(c.entries, packed, &doc);  // the filter is read only when decoding
        // All three accessors run on the same stream, so a failed decode must fail the same way
        // again and not leave a state that later passes for decoded.
        const std::function<void()> accessors[] = {
            [&] { s->GetData(); }, [&] { s->GetDataLength(); }, [&] { s->GetByte(); }};
        for (const auto& f : accessors) {
            EXPECT_EQ(test::ProgramOutcomeAndReason(f), c.outcome);
        }
    }
}

TEST(Stream, CorruptFlateData) {
    const std::string packed = Deflate(Pattern(20000));
    std::string badAdler = packed;
    // The last byte belongs to the Adler-32 checksum, so the compressed data stay intact and only
    // the final check can notice the change.
    badAdler.back() ^= 0x01;
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"no zlib header", packed.substr(2)},
        {"wrong Adler-32", badAdler},
        {"truncated", packed.substr(0, packed.size() / 2)},
        {"Adler-32 cut off", packed.substr(0, packed.size() - 2)},
        {"header only", packed.substr(0, 2)},
        {"nothing", ""},
        {"not compressed", "plain text, not deflate"},
        {"preset dictionary", std::string("\x78\x20\x00\x00\x00\x01\x03\x00", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParsedStream s("/Filter/FlateDecode", c.data);
        EXPECT_TRUE(ThrowsPDF(PDF_CORRUPT, [&] { s->GetData(); }));
    }
}

TEST(Stream, DecodesOnceWithTheLengthResolvedThroughTheDocument) {
    FakeResolver doc;
    const std::string packed = Deflate("once");
    doc.Add(9, CPDFObject::MakeInteger(static_cast<int32_t>(packed.size())));
    ParsedStream s("/Filter/FlateDecode", packed, "9 0 R", &doc);
    ASSERT_NE(s.operator->(), nullptr);
    EXPECT_EQ(s->m_pData, nullptr);

    // Lookups made while parsing are dropped from the count, so those seen next come from
    // decoding.
    doc.m_nCalls = 0;
    const uint8_t* first = s->GetData();
    EXPECT_GE(doc.m_nCalls, 1);
    // An unchanged count after the later calls shows that they neither resolve the Length again
    // nor decode again.
    const int calls = doc.m_nCalls;
    EXPECT_EQ(s->GetData(), first);
    EXPECT_EQ(s->GetDataLength(), 4);
    // Still the first byte: GetData and GetDataLength do not move the read position.
    EXPECT_EQ(s->GetByte(), 'o');
    EXPECT_EQ(doc.m_nCalls, calls);
    EXPECT_EQ(s.Data(), "once");
}

}  // namespace
}  // namespace vellumine
