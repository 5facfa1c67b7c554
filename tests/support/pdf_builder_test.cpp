// Checks the byte layout the builder writes, reading the bytes directly so that the tests do
// not depend on the project's own parser.
#include "support/pdf_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace vellumine::test {
namespace {

// Decompresses zlib data for comparison with the original. The 16 spare bytes give an empty
// original a real buffer and let output up to 16 bytes too long still decode, so the caller sees a
// mismatch of contents instead of a bare zlib error. Larger overruns do not fit and fail the Z_OK
// check.
std::string Inflate(const std::string& data, size_t expected) {
    std::string out(expected + 16, '\0');
    uLongf size = static_cast<uLongf>(out.size());
    int r =
        uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()));
    EXPECT_EQ(r, Z_OK);
    // uncompress has replaced the buffer size with the number of bytes produced, so this cuts off
    // the unused tail. After an error the result is empty, because EXPECT_EQ lets the function run
    // on.
    out.resize(r == Z_OK ? size : 0);
    return out;
}

// The offset named by the last lines, which must be exactly "startxref\n<n>\n%%EOF\n".
long long StartXRef(const std::string& file) {
    std::smatch m;
    // The final $ ties the match to the end of the file, so in a file with several sections the
    // newest startxref is read, not an earlier one.
    static const std::regex end("startxref\n([0-9]+)\n%%EOF\n$");
    if (!std::regex_search(file, m, end)) {
        ADD_FAILURE() << "no end-of-file lines";
        return -1;
    }
    return std::stoll(m[1]);
}

// The range check has to come first: string_view::substr throws when the position lies beyond the
// end, and a negative offset such as the -1 from PdfBuilder::Offset would turn into a huge one.
// Text that would run past the end compares as different, because substr returns a shorter view.
bool StartsAt(const std::string& file, long long offset, std::string_view text) {
    return offset >= 0 && static_cast<size_t>(offset) <= file.size() &&
           std::string_view(file).substr(offset, text.size()) == text;
}

// Besides building expected text, its size is used to step over an object's header, so that
// ReadStream can start exactly at the dictionary.
std::string Header(int num, int gen = 0) {
    return std::to_string(num) + " " + std::to_string(gen) + " obj\n";
}

// The object written at offset, from its header up to and including "endobj\n".
std::string ObjectAt(const std::string& file, long long offset) {
    // The 8 added below is the length of "\nendobj\n". The first match ends the object, so the
    // body must not contain that sequence itself. An offset of -1 becomes the largest size_t,
    // finds nothing and gives an empty string.
    size_t end = file.find("\nendobj\n", offset);
    if (end == std::string::npos) return {};
    return file.substr(offset, end + 8 - offset);
}

// A classic section read by position: "xref\n", "<first> <count>\n", count entries of
// entrySize bytes, then the rest up to the end of the file.
struct ClassicSection {
    // Both numbers stay -1 when no section is found, so a failed read cannot pass for a section
    // that starts at object 0.
    int first = -1;
    int count = -1;
    std::vector<std::string> entries;
    std::string rest;
};

// Reads one subsection. Where a section has more, the next subsection header and its entries end
// up in rest. The caller passes 19 as entrySize for entries ending in a bare "\n", since a wrong
// size would shift each entry after the first.
ClassicSection ReadClassic(const std::string& file, long long offset, size_t entrySize = 20) {
    ClassicSection s;
    if (!StartsAt(file, offset, "xref\n")) {
        ADD_FAILURE() << "no xref keyword at " << offset;
        return s;
    }
    size_t pos = offset + 5;
    size_t eol = file.find('\n', pos);
    if (sscanf(file.substr(pos, eol - pos).c_str(), "%d %d", &s.first, &s.count) != 2) {
        ADD_FAILURE() << "no subsection header";
        return s;
    }
    pos = eol + 1;
    // The loop also stops when the file has no room for another full entry, so entries can be
    // shorter than count. That is why tests check the size of entries before indexing it.
    for (int i = 0; i < s.count && pos + entrySize <= file.size(); ++i, pos += entrySize) {
        s.entries.push_back(file.substr(pos, entrySize));
    }
    s.rest = file.substr(pos);
    return s;
}

// The ten digits are parsed in base 10, so the leading zeros do not turn the number into octal:
// "0000000017" gives 17.
long long EntryOffset(const std::string& entry) {
    return std::stoll(entry.substr(0, 10));
}

// Stream dictionary, Length and data of the stream object at offset, found by position: the
// data start after "stream" and eol and run for Length bytes.
struct StreamParts {
    // Runs from the offset passed to ReadStream through the closing ">>". It therefore includes
    // the "N G obj" line when that offset is the object's own.
    std::string dict;
    long long length = -1;
    std::string data;
    std::string after;  // the bytes from the end of the data to the end of the object
};

// Needs a direct Length that matches the data, because that number decides where data ends and
// after begins. The line end after "stream" is passed in and checked, not detected, so a wrong one
// is reported instead of being absorbed into the data.
StreamParts ReadStream(const std::string& file, long long offset, std::string_view eol = "\n") {
    StreamParts s;
    size_t keyword = file.find(">>\nstream", offset);
    if (keyword == std::string::npos) {
        ADD_FAILURE() << "no stream keyword after " << offset;
        return s;
    }
    s.dict = file.substr(offset, keyword + 2 - offset);
    std::smatch m;
    if (!std::regex_search(s.dict, m, std::regex("/Length ([0-9]+)"))) {
        ADD_FAILURE() << "no direct Length in " << s.dict;
        return s;
    }
    s.length = std::stoll(m[1]);
    // 9 is the length of ">>\nstream", which leaves start on the first byte of the line end.
    size_t start = keyword + 9;
    EXPECT_TRUE(StartsAt(file, start, eol));
    start += eol.size();
    s.data = file.substr(start, s.length);
    // The search begins after the Length bytes, so an "endobj" inside the data cannot end the
    // object early. The 7 added below keeps "endobj\n" in the result.
    size_t end = file.find("endobj\n", start + s.length);
    s.after = file.substr(start + s.length, end + 7 - (start + s.length));
    return s;
}

// The meaning of the two fields depends on type: next free number and generation for 0, file
// offset and generation for 1, container number and index within it for 2.
struct XRefField {
    long long type, field1, field2;
};

// Splits cross-reference stream data into entries of the given widths (big-endian fields).
std::vector<XRefField> DecodeEntries(const std::string& data, int w0, int w1, int w2) {
    std::vector<XRefField> out;
    size_t size = w0 + w1 + w2;
    for (size_t pos = 0; pos + size <= data.size(); pos += size) {
        long long fields[3] = {0, 0, 0};
        const int widths[3] = {w0, w1, w2};
        size_t p = pos;
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < widths[k]; ++i) {
                // Where plain char is signed, a byte of 0x80 or more would be subtracted without
                // the cast.
                fields[k] = fields[k] * 256 + static_cast<unsigned char>(data[p++]);
            }
        }
        // A type field of width 0 means type 1 by the PDF rules. The other two fields keep their
        // initial 0 when their width is 0.
        out.push_back({w0 == 0 ? 1 : fields[0], fields[1], fields[2]});
    }
    // Leftover bytes too few for an entry are skipped by the loop, so they have to be caught here.
    EXPECT_EQ(data.size() % size, 0u);
    return out;
}

TEST(PdfBuilderFlate, RoundTripsThroughZlib) {
    std::string large;
    // 7919 is not a multiple of the prime 251, so the bytes run through all values from 0 to 250
    // before repeating. The input thus has many high bytes and is longer than the run of 8192
    // equal bytes.
    for (int i = 0; i < 20000; ++i)
        large += static_cast<char>((i * 7919) % 251);
    // The explicit length 4 keeps the embedded zero byte. Built from the pointer alone, the string
    // would end after "a".
    const std::string cases[] = {"", "BT /F1 12 Tf (Hello) Tj ET", std::string("a\0b\xff", 4),
                                 std::string(8192, 'x'), large};
    for (const std::string& data : cases) {
        std::string packed = Flate(data);
        ASSERT_GE(packed.size(), 2u);
        // zlib wrapper: deflate with a 32K window, header check bits valid.
        EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
        // The first two bytes, read as one big-endian number, must be a multiple of 31. For
        // example 0x78 0x9C is 30876 = 31 * 996. Checking the remainder leaves the second byte
        // free to vary with the compression level.
        EXPECT_EQ(
            ((static_cast<unsigned char>(packed[0]) << 8) | static_cast<unsigned char>(packed[1])) %
                31,
            0);
        EXPECT_EQ(Inflate(packed, data.size()), data) << data.size();
    }
}

TEST(PdfBuilderClassic, EntriesPointAtObjectHeaders) {
    PdfBuilder b;
    int catalog = b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    int pages = b.Add("<< /Type /Pages /Kids [] /Count 0 >>");
    int stream = b.AddStream("", "BT ET");
    b.SetRoot(catalog);
    std::string file = b.BuildClassic();

    EXPECT_TRUE(StartsAt(file, 0, "%PDF-1.5\n"));
    EXPECT_EQ(catalog, 1);
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(stream, 3);
    long long xref = StartXRef(file);
    EXPECT_EQ(xref, b.LastXRefOffset());
    ClassicSection s = ReadClassic(file, xref);
    EXPECT_EQ(s.first, 0);
    ASSERT_EQ(s.count, 4);
    ASSERT_EQ(s.entries.size(), 4u);
    // Object 0 heads the list of free entries and carries generation 65535, although the test
    // never gave it to the builder.
    EXPECT_EQ(s.entries[0], "0000000000 65535 f\r\n");
    const std::regex layout("[0-9]{10} [0-9]{5} n\r\n");
    for (int num = 1; num <= 3; ++num) {
        const std::string& e = s.entries[num];
        EXPECT_TRUE(std::regex_match(e, layout)) << e;
        EXPECT_EQ(EntryOffset(e), b.Offset(num));
        EXPECT_TRUE(StartsAt(file, EntryOffset(e), Header(num))) << num;
    }
    EXPECT_EQ(ObjectAt(file, b.Offset(1)), "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    // rest reaches to the end of the file, so this also proves that nothing stands between the
    // last entry and the trailer or after the end lines.
    EXPECT_EQ(s.rest, "trailer\n<< /Size 4 /Root 1 0 R >>\n" + EndLines(xref));
}

TEST(PdfBuilderClassic, EntryEndingsAndGenerations) {
    const struct {
        std::string end;
        size_t size;
    } cases[] = {{"\r\n", 20}, {" \n", 20}, {" \r", 20}, {"\n", 19}};
    for (const auto& c : cases) {
        PdfBuilder b;
        b.Add("(first)");
        // Setting number 4 directly leaves 2 and 3 without an object and raises Size to 5. The
        // section still has to describe the gap, because its single subsection runs from 0 to 4.
        b.Set(4, "(fourth)", 3);
        std::string file = b.BuildClassic({.trailer = "", .entryEnd = c.end});
        ClassicSection s = ReadClassic(file, StartXRef(file), c.size);
        ASSERT_EQ(s.count, 5);
        ASSERT_EQ(s.entries.size(), 5u);
        for (const std::string& e : s.entries) {
            EXPECT_EQ(e.size(), c.size);
            // The fixed part of an entry is 10 + 1 + 5 + 1 + 1 = 18 bytes, so whatever follows is
            // the line end: two bytes for a 20-byte entry, one for the 19-byte form.
            EXPECT_EQ(e.substr(18), c.end);
        }
        EXPECT_EQ(s.entries[1].substr(0, 18), ClassicEntry(b.Offset(1), 0, 'n', ""));
        EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[1]), Header(1)));
        // Numbers that were reserved or skipped are free with next-free 0.
        EXPECT_EQ(s.entries[2].substr(0, 18), "0000000000 00000 f");
        EXPECT_EQ(s.entries[4].substr(0, 18), ClassicEntry(b.Offset(4), 3, 'n', ""));
        EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[4]), "4 3 obj\n(fourth)\nendobj\n"));
        EXPECT_TRUE(StartsAt(s.rest, 0, "trailer\n<< /Size 5 >>\n"));
    }
}

TEST(PdfBuilderClassic, ExplicitSubsectionsAndOverrides) {
    PdfBuilder b;
    b.Add("1");
    b.Add("2");
    // Object 1 is written to the file but listed in neither subsection, and the given Prev appears
    // although this is the first section and has no predecessor.
    std::string file = b.BuildClassic(
        {.subsections = {{0, 1}, {2, 1}}, .size = 99, .prev = 1234, .writeEnd = false});
    // Without the end lines StartXRef has nothing to read, so the position comes from the builder.
    // Comparing everything from there on also shows that the file stops right after the trailer.
    long long xref = b.LastXRefOffset();
    EXPECT_EQ(file.substr(xref), "xref\n0 1\n0000000000 65535 f\r\n2 1\n" +
                                     ClassicEntry(b.Offset(2), 0, 'n') +
                                     "trailer\n<< /Size 99 /Prev 1234 >>\n");
}

TEST(PdfBuilderStream, LengthCountsTheDataBetweenTheLineEnds) {
    for (std::string eol : {"\n", "\r\n", "\r"}) {
        PdfBuilder b;
        // The data holds line feeds of its own, so a Length that counted either surrounding line
        // end, or dropped a byte, would shift the split between data and after.
        const std::string data = "BT\n/F1 12 Tf\n(a) Tj\nET";
        int num = b.AddStream("/Subtype /Test", data, StreamOptions{.eolAfterKeyword = eol});
        std::string file = b.BuildClassic();
        // Starting behind the object header makes dict the bare dictionary, which can then be
        // compared as a whole.
        StreamParts s = ReadStream(file, b.Offset(num) + Header(num).size(), eol);
        EXPECT_EQ(s.dict, "<< /Subtype /Test /Length " + std::to_string(data.size()) + " >>");
        EXPECT_EQ(s.data, data);
        EXPECT_EQ(s.after, "\nendstream\nendobj\n");
    }
}

TEST(PdfBuilderStream, WrongAndIndirectLengths) {
    PdfBuilder b;
    // Both streams are checked as whole objects instead of through ReadStream, which needs a
    // direct Length that fits the data. Here 3 is written for six bytes, and the second stream
    // holds a reference in place of a number.
    int wrong = b.AddStream("", "abcdef", StreamOptions{.lengthOverride = 3});
    int indirect = b.AddStream("", "abcdef", StreamOptions{.indirectLength = true});
    std::string file = b.BuildClassic();

    std::string wrongObject = ObjectAt(file, b.Offset(wrong));
    EXPECT_EQ(wrongObject, Header(wrong) + "<< /Length 3 >>\nstream\nabcdef\nendstream\nendobj\n");

    // The stream takes its number first; its length object follows and is written before it.
    int lengthObject = indirect + 1;
    EXPECT_EQ(ObjectAt(file, b.Offset(indirect)), Header(indirect) + "<< /Length " +
                                                      Ref(lengthObject) +
                                                      " >>\nstream\nabcdef\nendstream\nendobj\n");
    EXPECT_EQ(ObjectAt(file, b.Offset(lengthObject)), Header(lengthObject) + "6\nendobj\n");
    EXPECT_LT(b.Offset(lengthObject), b.Offset(indirect));
}

TEST(PdfBuilderStream, FlateDataInflatesToTheOriginal) {
    PdfBuilder b;
    std::string data;
    for (int i = 0; i < 500; ++i)
        data += "BT (line " + std::to_string(i) + ") Tj ET\n";
    int num = b.AddStream("", data, true);
    std::string file = b.BuildClassic();
    StreamParts s = ReadStream(file, b.Offset(num));
    EXPECT_NE(s.dict.find(" /Filter /FlateDecode >>"), std::string::npos) << s.dict;
    // The 500 lines differ in little but their number, so the packed data must come out shorter.
    // Equal or greater length would suggest that they were stored without compression.
    EXPECT_LT(s.length, static_cast<long long>(data.size()));
    EXPECT_EQ(Inflate(s.data, data.size()), data);
    EXPECT_EQ(s.after, "\nendstream\nendobj\n");
}

struct XRefStream {
    StreamParts parts;
    std::vector<XRefField> entries;
};

// Finds the section through the file's own startxref, so it reads the last section and that must
// be a stream. The buffer of 65536 bytes is an upper bound, not an expected size: the real length
// is unknown here, and uncompress fails when its output does not fit.
XRefStream ReadXRefStream(const std::string& file, int w0, int w1, int w2, bool flate) {
    XRefStream x;
    x.parts = ReadStream(file, StartXRef(file));
    std::string data = flate ? Inflate(x.parts.data, 1 << 16) : x.parts.data;
    x.entries = DecodeEntries(data, w0, w1, w2);
    return x;
}

TEST(PdfBuilderXRefStream, FieldsDecodeToOffsets) {
    const struct {
        std::vector<int> w;
        bool flate;
    } cases[] = {{{1, 3, 2}, false}, {{1, 3, 2}, true}, {{1, 2, 1}, false}, {{0, 3, 1}, false}};
    for (const auto& c : cases) {
        PdfBuilder b;
        b.AddPages({"BT ET"});
        std::string file = b.BuildXRefStream({.w = c.w, .flate = c.flate});
        long long xref = StartXRef(file);
        // AddPages with one content uses 1 to 4 for catalog, page node, page and content stream.
        // The cross-reference stream takes the next number, which makes Size 6.
        const int self = 5;
        EXPECT_TRUE(StartsAt(file, xref, Header(self)));
        XRefStream x = ReadXRefStream(file, c.w[0], c.w[1], c.w[2], c.flate);
        std::string w = "/W [" + std::to_string(c.w[0]) + " " + std::to_string(c.w[1]) + " " +
                        std::to_string(c.w[2]) + "]";
        // The prefix stops before the Length value, which differs between the plain and the
        // compressed case.
        EXPECT_TRUE(
            StartsAt(x.parts.dict, 0,
                     Header(self) + "<< /Type /XRef /Size 6 " + w + " /Root 1 0 R /Length "))
            << x.parts.dict;
        EXPECT_EQ(x.parts.dict.find("/Index"), std::string::npos);
        ASSERT_EQ(x.entries.size(), 6u);
        // With a type width of 0 DecodeEntries reports type 1 for each entry, even for the free
        // object 0, so there is no stored type to check.
        if (c.w[0] > 0) {
            EXPECT_EQ(x.entries[0].type, 0);
            // 65535 is 0xFFFF, and a field one byte wide keeps the low byte 0xFF.
            EXPECT_EQ(x.entries[0].field2, c.w[2] == 1 ? 0xFF : 65535);
        }
        // The loop includes self: the cross-reference stream lists its own object, so its offset
        // has to be known before its data are encoded.
        for (int num = 1; num <= self; ++num) {
            EXPECT_EQ(x.entries[num].type, 1);
            EXPECT_EQ(x.entries[num].field1, b.Offset(num));
            EXPECT_EQ(x.entries[num].field2, 0);
            EXPECT_TRUE(StartsAt(file, x.entries[num].field1, Header(num))) << num;
        }
        EXPECT_EQ(x.entries[self].field1, xref);
        EXPECT_EQ(x.parts.after, "\nendstream\nendobj\n");
        EXPECT_TRUE(file.ends_with("endobj\n" + EndLines(xref)));
    }
}

TEST(PdfBuilderXRefStream, WrittenOverridesLeaveTheEncodedEntries) {
    PdfBuilder b;
    b.Add("(one)");
    // wText changes the printed array alone. The data still use the default widths 1, 3, 2, so
    // number 9 for the stream gives 10 entries of 6 bytes, the Length of 60 expected below.
    std::string file = b.BuildXRefStream(
        {.trailer = "", .wText = "[1 (x) 2]", .type = "", .objectNumber = 9, .size = 40});
    long long xref = StartXRef(file);
    EXPECT_EQ(xref, b.Offset(9));
    XRefStream x = ReadXRefStream(file, 1, 3, 2, false);
    EXPECT_TRUE(StartsAt(x.parts.dict, 0, Header(9) + "<< /Size 40 /W [1 (x) 2] /Length 60 >>"))
        << x.parts.dict;
    // Objects 0 to 9 are encoded whatever Size says; 2 to 8 were never given.
    ASSERT_EQ(x.entries.size(), 10u);
    EXPECT_EQ(x.entries[1].field1, b.Offset(1));
    EXPECT_EQ(x.entries[5].type, 0);
    EXPECT_EQ(x.entries[9].field1, xref);
}

TEST(PdfBuilderObjectStream, MembersAtFirstPlusOffsetAndTypeTwoEntries) {
    for (bool flate : {false, true}) {
        PdfBuilder b;
        b.Add("<< /Type /Catalog /Pages 3 0 R >>");
        int container = b.AddObjectStream({{3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"},
                                           {4, "<< /Type /Page /Parent 3 0 R >>"},
                                           {7, "(seven)"}},
                                          flate);
        b.SetRoot(1);
        std::string file = b.BuildXRefStream();

        StreamParts s = ReadStream(file, b.Offset(container) + Header(container).size());
        std::smatch m;
        ASSERT_TRUE(std::regex_search(s.dict, m, std::regex("/Type /ObjStm /N 3 /First ([0-9]+)")))
            << s.dict;
        // Member offsets count from First, not from the start of the data. The first two bodies
        // take 41 and 31 bytes plus a line feed each, so the three offsets are 0, 42 and 74.
        size_t first = std::stoul(m[1]);
        std::string data = flate ? Inflate(s.data, 1024) : s.data;
        unsigned nums[3], offsets[3];
        ASSERT_EQ(sscanf(data.c_str(), "%u %u %u %u %u %u", &nums[0], &offsets[0], &nums[1],
                         &offsets[1], &nums[2], &offsets[2]),
                  6);
        EXPECT_EQ(nums[0], 3u);
        EXPECT_EQ(nums[1], 4u);
        EXPECT_EQ(nums[2], 7u);
        EXPECT_TRUE(StartsAt(data, first + offsets[0], "<< /Type /Pages /Kids [4 0 R]"));
        EXPECT_TRUE(StartsAt(data, first + offsets[1], "<< /Type /Page /Parent 3 0 R >>\n"));
        EXPECT_TRUE(StartsAt(data, first + offsets[2], "(seven)\n"));
        // "(seven)\n" is 8 bytes long, so the data end with the last member.
        EXPECT_EQ(data.size(), first + offsets[2] + 8);

        // Objects 0 to 8: 1 and the container in the file, 3, 4 and 7 compressed, 8 the
        // cross-reference stream itself.
        XRefStream x = ReadXRefStream(file, 1, 3, 2, false);
        ASSERT_EQ(x.entries.size(), 9u);
        for (int i = 0; i < 3; ++i) {
            const XRefField& e = x.entries[nums[i]];
            EXPECT_EQ(e.type, 2);
            EXPECT_EQ(e.field1, container);
            // The second field is the position inside the container, not the object number: object
            // 7 has index 2.
            EXPECT_EQ(e.field2, i);
        }
        EXPECT_EQ(x.entries[container].type, 1);
        EXPECT_TRUE(StartsAt(file, x.entries[container].field1, Header(container)));
        EXPECT_EQ(x.entries[5].type, 0);
        // A compressed object has no header of its own in the file, hence no offset to report.
        EXPECT_EQ(b.Offset(3), -1);
    }
}

TEST(PdfBuilderUpdate, ClassicUpdateDescribesOnlyChangedObjectsAndChains) {
    PdfBuilder b;
    b.AddPages({"BT (old) Tj ET"});
    std::string base = b.BuildClassic();
    // The old positions are saved now because the next build replaces what LastXRefOffset and
    // Offset return.
    long long baseXRef = b.LastXRefOffset();
    long long oldPage = b.Offset(3);

    b.Set(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 5 0 R >>");
    b.SetStream(5, "", "BT (new) Tj ET", {});
    b.Free(4);
    std::string file = b.BuildClassic();

    // An update may only append. If one earlier byte moved, the offsets in the first section,
    // which Prev still leads to, would be wrong.
    ASSERT_TRUE(file.starts_with(base));
    long long xref = StartXRef(file);
    EXPECT_GT(xref, static_cast<long long>(base.size()));
    EXPECT_NE(b.Offset(3), oldPage);
    ClassicSection s = ReadClassic(file, xref);
    // The changed objects are 3, 4 and 5, so a single subsection "3 3" covers them. Size in the
    // trailer stays 6, because it counts the numbers of the whole file and not those of this
    // section.
    EXPECT_EQ(s.first, 3);
    ASSERT_EQ(s.count, 3);
    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_EQ(s.entries[0], ClassicEntry(b.Offset(3), 0, 'n'));
    EXPECT_TRUE(StartsAt(file, b.Offset(3), "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources"));
    EXPECT_EQ(s.entries[1], "0000000000 00001 f\r\n");
    EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[2]), "5 0 obj\n<< /Length 14 >>"));
    EXPECT_EQ(s.rest, "trailer\n<< /Size 6 /Prev " + std::to_string(baseXRef) +
                          " /Root 1 0 R >>\n" + EndLines(xref));
}

TEST(PdfBuilderUpdate, UnchangedObjectsInsideTheRangeRepeatTheirEntries) {
    PdfBuilder b;
    for (int i = 1; i <= 4; ++i)
        b.Add("(v1)");
    b.BuildClassic();
    long long two = b.Offset(2), three = b.Offset(3);
    b.Set(1, "(v2)");
    b.Set(4, "(v2)");
    std::string file = b.BuildClassic({.trailer = ""});
    ClassicSection s = ReadClassic(file, StartXRef(file));
    EXPECT_EQ(s.first, 1);
    ASSERT_EQ(s.entries.size(), 4u);
    // The subsection starts at 1, so index 1 is object 2. It was not rewritten, and its entry must
    // still lead to the place in the first revision saved in two.
    EXPECT_EQ(s.entries[1], ClassicEntry(two, 0, 'n'));
    EXPECT_EQ(s.entries[2], ClassicEntry(three, 0, 'n'));
    EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[3]), "4 0 obj\n(v2)\n"));
}

TEST(PdfBuilderUpdate, StreamSectionOverClassicBaseIndexesChangedRuns) {
    PdfBuilder b;
    b.AddPages({"BT ET"});
    b.BuildClassic();
    long long baseXRef = b.LastXRefOffset();
    b.Set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // Container 9 does not exist. The builder writes the entry as given, and the container's
    // number does not raise Size, which stays at 6 for objects 0 to 5.
    b.SetCompressed(4, 9, 0);
    std::string file = b.BuildXRefStream();  // takes number 5

    long long xref = StartXRef(file);
    EXPECT_TRUE(StartsAt(file, xref, Header(5)));
    XRefStream x = ReadXRefStream(file, 1, 3, 2, false);
    // Changed are 2, 4 and the stream's own number 5, giving the runs (2, 1) and (4, 2). Object 3
    // is left out, unlike in a classic update, which repeats unchanged entries in between. The
    // three decoded entries therefore belong to 2, 4 and 5.
    EXPECT_NE(x.parts.dict.find("/Size 6 /W [1 3 2] /Index [2 1 4 2] /Prev " +
                                std::to_string(baseXRef) + " /Root 1 0 R"),
              std::string::npos)
        << x.parts.dict;
    ASSERT_EQ(x.entries.size(), 3u);
    EXPECT_EQ(x.entries[0].type, 1);
    EXPECT_EQ(x.entries[0].field1, b.Offset(2));
    EXPECT_TRUE(StartsAt(file, x.entries[0].field1, "2 0 obj\n<< /Type /Pages /Kids [3 0 R]"));
    EXPECT_EQ(x.entries[1].type, 2);
    EXPECT_EQ(x.entries[1].field1, 9);
    EXPECT_EQ(x.entries[2].field1, xref);

    // A classic section after the stream chains to it in turn.
    b.Set(3, "(three)");
    file = b.BuildClassic();
    ClassicSection s = ReadClassic(file, StartXRef(file));
    // The space after the number makes the match cover the whole value, so a longer offset that
    // begins with the same digits does not pass.
    EXPECT_NE(s.rest.find("/Prev " + std::to_string(xref) + " "), std::string::npos) << s.rest;
}

TEST(PdfBuilderUpdate, ExplicitIndexSelectsTheEncodedEntries) {
    PdfBuilder b;
    for (int i = 1; i <= 12; ++i)
        b.Add("(x)");
    // The pairs (0, 1) and (10, 3) select objects 0, 10, 11 and 12, in that order. The stream
    // itself takes 13 and stays unlisted, since an explicit index replaces the default range.
    std::string file = b.BuildXRefStream({.index = std::vector<int>{0, 1, 10, 3}, .chain = false});
    XRefStream x = ReadXRefStream(file, 1, 3, 2, false);
    EXPECT_NE(x.parts.dict.find("/Index [0 1 10 3]"), std::string::npos);
    ASSERT_EQ(x.entries.size(), 4u);
    EXPECT_EQ(x.entries[0].field2, 65535);
    EXPECT_TRUE(StartsAt(file, x.entries[1].field1, Header(10)));
    EXPECT_TRUE(StartsAt(file, x.entries[3].field1, Header(12)));
}

TEST(PdfBuilderUpdate, ClassicTableRefusesACompressedObject) {
    PdfBuilder b;
    // Member 2 gets a type 2 entry. A classic table has just the letters n and f, so the build
    // must throw instead of writing an entry that misplaces the object.
    b.AddObjectStream({{2, "(two)"}});
    EXPECT_THROW(b.BuildClassic(), std::logic_error);
}

TEST(PdfBuilderHostile, RawBytesAndOffsetOverrides) {
    PdfBuilder b;
    b.Add("(one)");
    b.AppendRaw("garbage\n");
    // The entry for 12 leads to a header that says 13, a mismatch for a reader to cope with.
    // SetRaw still counts 12 as used, so the next Add returns 13, and two entries end up at
    // headers with the same number but different bodies.
    b.SetRaw(12, "13 0 obj\n(not twelve)\nendobj\n");
    b.Add("(fourteen)");  // 13
    // Object 2 was never given, yet it becomes an in-use entry with generation 0. Offset 7 lies
    // inside the 9-byte "%PDF-1.5\n" line, where no object can start.
    b.SetOffset(2, 7);
    std::string file = b.BuildClassic({.trailer = ""});

    ClassicSection s = ReadClassic(file, StartXRef(file));
    ASSERT_EQ(s.count, 14);
    ASSERT_EQ(s.entries.size(), 14u);
    EXPECT_TRUE(StartsAt(file, b.Offset(1) + ObjectAt(file, b.Offset(1)).size(), "garbage\n"));
    EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[12]), "13 0 obj\n(not twelve)"));
    EXPECT_TRUE(StartsAt(file, EntryOffset(s.entries[13]), "13 0 obj\n(fourteen)"));
    EXPECT_EQ(s.entries[2], ClassicEntry(7, 0, 'n'));
}

TEST(PdfBuilderPages, OnePageObjectsInOrder) {
    std::string file =
        OnePage("BT /F1 12 Tf (Hi) Tj ET", FontResources(), "/MediaBox [0 0 200 100]");
    ClassicSection s = ReadClassic(file, StartXRef(file));
    ASSERT_EQ(s.entries.size(), 5u);
    // Complete objects are compared, which fixes the order of the dictionary entries too: extra
    // page entries come after Contents. The Length of 23 is the size of the content string without
    // its line ends.
    const std::string expected[] = {
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n",
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n",
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 << /Type /Font "
        "/Subtype /Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R /MediaBox [0 0 200 100] "
        ">>\nendobj\n",
        "4 0 obj\n<< /Length 23 >>\nstream\nBT /F1 12 Tf (Hi) Tj ET\nendstream\nendobj\n",
    };
    for (int num = 1; num <= 4; ++num) {
        EXPECT_EQ(ObjectAt(file, EntryOffset(s.entries[num])), expected[num - 1]);
    }
    EXPECT_TRUE(StartsAt(s.rest, 0, "trailer\n<< /Size 5 /Root 1 0 R >>\n"));
}

TEST(PdfBuilderPages, RootFollowsTheCatalogAndExtraTrailerEntriesFollowIt) {
    PdfBuilder b;
    // The font takes number 1 first, so the catalog becomes 2 and the later objects shift with it.
    // Root in the trailer must follow the catalog's real number and not assume 1.
    int font = b.Add(HelveticaFont());
    PageTree tree =
        b.AddPages({"BT /F1 12 Tf (Hello) Tj ET"}, "<< /Font << /F1 " + Ref(font) + " >> >>");
    int info = b.Add("<< /Title (ss1 convention card) >>");
    std::string file = b.BuildClassic({.extraTrailer = "/Info " + Ref(info)});
    EXPECT_EQ(tree.catalog, 2);
    EXPECT_EQ(info, 6);
    ClassicSection s = ReadClassic(file, StartXRef(file));
    EXPECT_TRUE(StartsAt(s.rest, 0, "trailer\n<< /Size 7 /Root 2 0 R /Info 6 0 R >>\n"));
    EXPECT_TRUE(StartsAt(file, b.Offset(4),
                         "4 0 obj\n<< /Type /Page /Parent 3 0 R /Resources "
                         "<< /Font << /F1 1 0 R >> >> /Contents 5 0 R >>"));
}

TEST(PdfBuilderPages, MultiPageKidsAndContents) {
    PdfBuilder b;
    // Page objects are numbered as a block before their content streams: 3 and 4, then 5 and 6.
    // The second page thus refers to 6. The empty resources string drops the Resources entry
    // altogether.
    PageTree tree = b.AddPages({"BT (a) Tj ET", "BT (b) Tj ET"}, "");
    std::string file = b.BuildClassic();
    EXPECT_EQ(tree.catalog, 1);
    EXPECT_EQ(tree.pages, 2);
    EXPECT_EQ(tree.kids, (std::vector<int>{3, 4}));
    EXPECT_EQ(tree.contents, (std::vector<int>{5, 6}));
    EXPECT_EQ(ObjectAt(file, b.Offset(2)),
              "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>\nendobj\n");
    EXPECT_EQ(ObjectAt(file, b.Offset(4)),
              "4 0 obj\n<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>\nendobj\n");
    EXPECT_TRUE(StartsAt(file, b.Offset(6), "6 0 obj\n<< /Length 12 >>\nstream\nBT (b) Tj ET\n"));
    // Equality with a second, separate build shows that MultiPage adds nothing to AddPages and
    // BuildClassic, and that the same input gives the same bytes.
    EXPECT_EQ(MultiPage({"BT (a) Tj ET", "BT (b) Tj ET"}, ""), file);
}

}  // namespace
}  // namespace vellumine::test
