// Opening a document: the lines at the end of the file, classic cross-reference tables,
// cross-reference streams, the Prev chain and the convention-card flag.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "document/doc_test_util.h"
#include "support/pdf_builder.h"

namespace vellumine::test {
namespace {

// One page showing `text` in Helvetica.
PageTree AddTextPage(PdfBuilder& b, std::string_view text) {
    return b.AddPages({"BT /F1 12 Tf (" + std::string(text) + ") Tj ET"}, FontResources());
}

// Replaces the first occurrence of `from` at or after `start`; the test fails when it is absent.
std::string Replace(std::string s, std::string_view from, std::string_view to, size_t start = 0) {
    const size_t at = s.find(from, start);
    EXPECT_NE(at, std::string::npos) << "no \"" << from << "\" to replace";
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// ---------------------------------------------------------------------------------------------
// The lines at the end of the file.

TEST(DocEndLines, LastLinesAreFoundBackwardsFromTheEnd) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string body = b.BuildClassic({.writeEnd = false});
    const std::string off = std::to_string(b.LastXRefOffset());
    const struct {
        const char* name;
        std::string tail;
        std::string expected;
    } cases[] = {
        {"plain", "startxref\n" + off + "\n%%EOF\n", "ok"},
        {"several line breaks after %%EOF", "startxref\n" + off + "\n%%EOF\n\n\r\n\r\r\n", "ok"},
        {"no line break after %%EOF", "startxref\n" + off + "\n%%EOF", "ok"},
        {"line of spaces after %%EOF", "startxref\n" + off + "\n%%EOF\n   \n", kParse},
        {"tab after the last line break", "startxref\n" + off + "\n%%EOF\n\t", kParse},
        {"other bytes after %%EOF on its line", "startxref\n" + off + "\n%%EOF trailing 12 \n",
         "ok"},
        {"letters glued to %%EOF", "startxref\n" + off + "\n%%EOFabc", "ok"},
        {"offset on the startxref line", "startxref " + off + "\n%%EOF\n", kParse},
        {"space before %%EOF", "startxref\n" + off + "\n %%EOF\n", kParse},
        {"truncated %%EOF", "startxref\n" + off + "\n%%EO\n", kParse},
        {"bytes after startxref on its line", "startxref junk\n" + off + "\n%%EOF\n", "ok"},
        {"startxref not at the start of its line", " startxref\n" + off + "\n%%EOF\n", kParse},
        {"no startxref line", off + "\n%%EOF\n", kParse},
        {"blank lines between the three lines", "startxref\n\n\r\n" + off + "\r\r%%EOF\n", "ok"},
        {"offset read as atoi reads it", "startxref\n  +" + off + "xyz\n%%EOF\n", "ok"},
        {"no digits give offset 0", "startxref\nxyz\n%%EOF\n", kParse},
        {"offset one past the section",
         "startxref\n" + std::to_string(b.LastXRefOffset() + 1) + "\n%%EOF\n", kParse},
        {"CR line ends", "startxref\r" + off + "\r%%EOF\r", "ok"},
        {"CR LF line ends", "startxref\r\n" + off + "\r\n%%EOF\r\n", "ok"},
        {"mixed line ends", "startxref\r" + off + "\r\n%%EOF\n\r\n\r", "ok"},
        {"LF CR line ends", "startxref\n\r" + off + "\n\r%%EOF\n\r", "ok"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(ExtractOutcome(body + c.tail, &text), c.expected) << c.name;
        if (c.expected == "ok") {
            EXPECT_EQ(text, "Hi\r\n") << c.name;
        }
    }
}

TEST(DocEndLines, FilesTooShortForThreeLinesAreRejected) {
    for (const char* image : {"", "\n", "\r\n\n\r", "%%EOF", "%%EOF\n", "0\n%%EOF\n",
                              "startxref\n%%EOF\n", "\nstartxref\n0\n%%EOF"}) {
        EXPECT_EQ(OpenOutcome(image), kParse) << '"' << image << '"';
    }
}

TEST(DocEndLines, GetPrevLineSkipsLineBreaksButNotSpaces) {
    CPDFDoc doc;
    const std::string image = "ab\r\n\r\ncd\n  \n\n";
    const auto* base = reinterpret_cast<const uint8_t*>(image.data());
    doc.m_pFileData = base;
    doc.m_nFileSize = static_cast<int32_t>(image.size());
    int32_t pos = doc.m_nFileSize;

    EXPECT_EQ(doc.GetPrevLine(pos), base + 9);  // the line of two spaces
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(doc.GetPrevLine(pos), base + 6);  // "cd"
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(doc.GetPrevLine(pos), base + 0);  // "ab", across CR LF CR LF
    EXPECT_EQ(pos, 0);
    EXPECT_EQ(doc.GetPrevLine(pos), nullptr);
    EXPECT_EQ(pos, 0);

    // Only line breaks before the position: no line.
    pos = 4;
    const std::string breaks = "\n\r\n\r";
    doc.m_pFileData = reinterpret_cast<const uint8_t*>(breaks.data());
    doc.m_nFileSize = static_cast<int32_t>(breaks.size());
    EXPECT_EQ(doc.GetPrevLine(pos), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Classic tables.

TEST(XRefClassic, EntryEndingsFollowTheTwentyByteLayout) {
    const struct {
        const char* name;
        std::string end;
        std::string expected;
    } cases[] = {
        {"CR LF", "\r\n", "ok"},
        {"space CR", " \r", "ok"},
        {"space LF", " \n", "ok"},
        {"CR then any byte", "\r\r", "ok"},
        {"single LF (19 bytes)", "\n", kParse},
        {"two spaces", "  ", kParse},
        {"letter and LF: the type token is then not n or f", "x\n", kParse},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        std::string text;
        EXPECT_EQ(ExtractOutcome(b.BuildClassic({.entryEnd = c.end}), &text), c.expected) << c.name;
        if (c.expected == "ok") {
            EXPECT_EQ(text, "Hi\r\n") << c.name;
        }
    }
}

TEST(XRefClassic, EntryFieldsMustBeDigitsAndTypeNOrF) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string pdf = b.BuildClassic();
    const size_t xref = static_cast<size_t>(b.LastXRefOffset());
    // The entry of object 1, the second line after the subsection header.
    const size_t entry = pdf.find("\r\n", pdf.find("\n", xref + 5) + 1) + 2;
    ASSERT_EQ(pdf.substr(entry + 17, 3), "n\r\n");
    const struct {
        const char* name;
        size_t at;
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"type x", 17, "x", kParse},
        {"type N (case matters)", 17, "N", kParse},
        {"type f makes the catalog free", 17, "f", kParse},
        {"letter in the offset", 3, "a", kParse},
        {"space in the generation", 13, " ", kParse},
        {"digit in place of the space after the offset", 10, "0", kParse},
        {"tab in place of the space after the offset", 10, "\t", kParse},
        {"no space before the type", 16, "0", kParse},
        {"sign in the offset", 0, "+", kParse},
    };
    for (const auto& c : cases) {
        std::string edited = pdf;
        edited.replace(entry + c.at, c.bytes.size(), c.bytes);
        EXPECT_EQ(OpenOutcome(edited), c.expected) << c.name;
    }
    EXPECT_EQ(OpenOutcome(pdf), "ok");
}

// An entry's fields give what strtol gives for them, whatever byte ends the entry, and fail
// where the letter runs into a longer token.
TEST(XRefClassic, EntryFieldsAreReadAsTheirTokensGiveThem) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const int five = b.Add("(five)");
    const std::string pdf = b.BuildClassic();
    const size_t header = pdf.find("xref\n0 6\n", static_cast<size_t>(b.LastXRefOffset()));
    ASSERT_NE(header, std::string::npos);
    const size_t entry = header + 9 + 20 * static_cast<size_t>(five);
    ASSERT_EQ(pdf.substr(entry + 17, 3), "n\r\n");
    const struct {
        std::string bytes;
        std::string expected;
        int32_t offset, gen, free;
    } cases[] = {
        {"9999999999 99999 n\r\n", "ok", INT32_MAX, 99999, 0},
        {"1234567890 12345 n\r\n", "ok", 1234567890, 12345, 0},
        {"0987654321 54321 n\r\n", "ok", 987654321, 54321, 0},
        {"4294967296 00000 n\r\n", "ok", INT32_MAX, 0, 0},
        {"2147483648 00000 n\r\n", "ok", INT32_MAX, 0, 0},
        {"2147483647 00001 f\r\n", "ok", INT32_MAX, 1, 1},
        {"0000000123 00007 f \n", "ok", 123, 7, 1},
        {"0000000123 00000 n\r\r", "ok", 123, 0, 0},
        {std::string("0000000123 00000 n\0\n", 20), "ok", 123, 0, 0},
        {"0000000123 00000 n\t\n", "ok", 123, 0, 0},
        {"0000000123 00000 n\x0c\n", "ok", 123, 0, 0},
        // The letter runs into a longer token, or a delimiter ends the table early.
        {"0000000123 00000 nn\n", kParse, 0, 0, 0},
        {"0000000123 00000 f1\n", kParse, 0, 0, 0},
        {"0000000123 00000 n/\n", kParse, 0, 0, 0},
        {"0000000123 00000 n(\n", kParse, 0, 0, 0},
        {"0000000123 00000 x \n", kParse, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        ASSERT_EQ(c.bytes.size(), 20u);
        std::string edited = pdf;
        edited.replace(entry, 20, c.bytes);
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, edited), c.expected);
        if (c.expected != "ok") continue;
        const CXRefEntry* e = doc.m_xref.Find(static_cast<size_t>(five));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Offset(), c.offset);
        EXPECT_EQ(e->Gen(), c.gen);
        EXPECT_EQ(e->IsFree(), c.free != 0);
        // The entries around it are read on either side.
        EXPECT_EQ(doc.m_nPages, 1);
        EXPECT_EQ(doc.m_xref.Find(0)->Gen(), 65535);
    }
    // A byte just outside '0' to '9', or with the high half of a digit, fails at every place of
    // the offset and the generation, also in an entry that is never loaded.
    for (size_t at : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15})
        for (char c : {'/', ':', '?', '\xB0', '\xB5', 'y'}) {
            std::string edited = pdf;
            edited[entry + at] = c;
            CPDFDoc doc;
            EXPECT_EQ(Open(doc, edited), kParse) << "byte " << int(uint8_t(c)) << " at " << at;
        }
}

TEST(XRefClassic, OneSubsectionPerSection) {
    // Objects 1 to 4 are the page tree, 5 and 6 two strings: Size 7.
    auto build = [](std::vector<std::pair<int, int>> subsections) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        b.Add("(five)");
        b.Add("(six)");
        return b.BuildClassic({.subsections = subsections});
    };
    EXPECT_EQ(ExtractOutcome(build({{0, 7}})), "ok");
    EXPECT_EQ(OpenOutcome(build({{0, 5}, {5, 2}})), kParse);
    EXPECT_EQ(OpenOutcome(build({{0, 1}, {5, 2}})), kParse);

    // One subsection for objects 0 to 5: object 6 is then not described.
    CPDFDoc doc;
    ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(build({{0, 6}})); }), "ok");
    EXPECT_EQ(ObjectText(doc, 5), "five");
    EXPECT_EQ(ObjectText(doc, 6), kParse);
}

TEST(XRefClassic, SubsectionShorterThanItsHeaderIsRead) {
    PdfBuilder b;
    b.Add("<< /Type /Catalog /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Add("<< /Type /Page /Parent 2 0 R >>");
    b.SetRoot(1);
    std::string pdf = b.BuildClassic({.subsections = {{0, 4}}});
    pdf = Replace(pdf, "xref\n0 4\n", "xref\n0 6\n", static_cast<size_t>(b.LastXRefOffset()));

    CPDFDoc doc;
    ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(pdf); }), "ok");
    EXPECT_EQ(doc.m_nPages, 1);
    // The numbers the header names past the entries written are not described.
    EXPECT_EQ(ObjectReason(doc, 4), "object: not described");
    EXPECT_EQ(ObjectReason(doc, 5), "object: not described");
    EXPECT_NE(doc.GetIndirectObject(3, 0), nullptr);
}

TEST(XRefClassic, SubsectionHeaderMustBeTwoWholeNumbers) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string pdf = b.BuildClassic();
    const size_t xref = static_cast<size_t>(b.LastXRefOffset());
    for (const char* header : {"xref\n0 5x\n", "xref\nx 5\n", "xref\n0 5.0\n", "xref\n-0.0 5\n",
                               "xref\n0\n", "xref\n0 -5\n"}) {
        EXPECT_EQ(OpenOutcome(Replace(pdf, "xref\n0 5\n", header, xref)), kParse) << header;
    }
    // No entries before the trailer: entry 0 is missing in the only section.
    EXPECT_EQ(OpenOutcome(Replace(pdf, "xref\n0 5\n", "xref\n0 0\n", xref)), kParse);
}

TEST(XRefClassic, TrailerMustFollowTheEntriesAndBeADictionary) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string pdf = b.BuildClassic();
    const size_t xref = static_cast<size_t>(b.LastXRefOffset());
    const struct {
        const char* name;
        std::string from, to;
    } cases[] = {
        {"keyword misspelt", "trailer\n", "trailor\n"},
        {"keyword missing", "trailer\n", "\n"},
        {"trailer an array", "trailer\n<<", "trailer\n[<<"},
        {"trailer a string", "trailer\n<<", "trailer\n(x) <<"},
        {"trailer a malformed hex string", "trailer\n<<", "trailer\n<z <<"},
        {"comment in the trailer", "/Size 5", "/Size 5 % the count\n"},
        {"Prev not an integer", "/Size 5", "/Size 5 /Prev /x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenOutcome(Replace(pdf, c.from, c.to, xref)), kParse) << c.name;
    }
}

// The base of the update tests: page tree 1 to 4, and object 5 "(old)".
PdfBuilder WithOldObject5() {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    EXPECT_EQ(b.Add("(old)"), 5);
    b.BuildClassic();
    return b;
}

TEST(XRefClassic, NewerSectionWinsUnlessItLeftTheOffsetZero) {
    const struct {
        const char* name;
        void (*update)(PdfBuilder&);
        std::string object5;
    } cases[] = {
        {"untouched", [](PdfBuilder& b) { b.Set(4, b.Stream("", "BT ET")); }, "old"},
        {"new offset", [](PdfBuilder& b) { b.Set(5, "(new)"); }, "new"},
        {"free, next-free 0", [](PdfBuilder& b) { b.Free(5, 1, 0); }, "old"},
        {"free, next-free 3", [](PdfBuilder& b) { b.Free(5, 1, 3); }, kParse},
        {"in use at offset 0", [](PdfBuilder& b) { b.SetOffset(5, 0); }, "old"},
    };
    for (const auto& c : cases) {
        PdfBuilder b = WithOldObject5();
        c.update(b);
        CPDFDoc doc;
        ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(b.BuildClassic()); }), "ok") << c.name;
        EXPECT_EQ(doc.m_trailers.size(), 2u) << c.name;
        EXPECT_EQ(ObjectText(doc, 5), c.object5) << c.name;
    }
}

TEST(XRefClassic, OlderEntryTakenAfterAFreeEntryKeepsItsGeneration) {
    PdfBuilder b = WithOldObject5();
    b.Free(5, 1, 0);
    CPDFDoc doc;
    doc.OpenFromMemory(b.BuildClassic());
    EXPECT_EQ(ObjectText(doc, 5, 1), kParse);
    EXPECT_EQ(ObjectText(doc, 5, 0), "old");
}

TEST(XRefClassic, OldestSectionMustGiveEntryZeroFreeWithGeneration65535) {
    const struct {
        const char* name;
        void (*setup)(PdfBuilder&);
        std::vector<std::pair<int, int>> subsections;
        std::string expected;
    } cases[] = {
        {"free, 65535", [](PdfBuilder&) {}, {}, "ok"},
        {"free, generation 0", [](PdfBuilder& b) { b.Free(0, 0, 0); }, {}, kParse},
        {"free, generation 65534", [](PdfBuilder& b) { b.Free(0, 65534, 0); }, {}, kParse},
        {"in use", [](PdfBuilder& b) { b.SetOffset(0, 9); }, {}, kParse},
        {"not described", [](PdfBuilder&) {}, {{1, 4}}, kParse},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        c.setup(b);
        EXPECT_EQ(OpenOutcome(b.BuildClassic({.subsections = c.subsections})), c.expected)
            << c.name;
    }
}

TEST(XRefClassic, EntryZeroIsCheckedOnTheTableOnceTheOldestSectionHasBeenRead) {
    // A newer section's free entry 0 with generation 0 has offset 0, so the oldest section's
    // entry replaces it.
    PdfBuilder b;
    AddTextPage(b, "Hi");
    b.BuildClassic();
    b.Free(0, 0, 0);
    EXPECT_EQ(ExtractAll(b.BuildClassic()), "Hi\r\n");

    // An oldest section that leaves entry 0 out is accepted when a newer one described it.
    PdfBuilder c;
    AddTextPage(c, "Hi");
    c.BuildClassic({.subsections = {{1, 4}}});
    c.Free(0, 65535, 0);
    EXPECT_EQ(ExtractAll(c.BuildClassic()), "Hi\r\n");

    // A newer section's free entry 0 with a next-free number is kept: the older one is not read.
    PdfBuilder d;
    AddTextPage(d, "Hi");
    d.BuildClassic();
    d.Free(0, 7, 3);
    EXPECT_EQ(OpenOutcome(d.BuildClassic()), kParse);
}

// ---------------------------------------------------------------------------------------------
// Cross-reference streams.

TEST(XRefStream, DefaultLayoutOpensAndLoadsEveryObject) {
    for (bool flate : {false, true}) {
        PdfBuilder b;
        PageTree tree = AddTextPage(b, "Hi");
        const std::string pdf = b.BuildXRefStream({.flate = flate});
        CPDFDoc doc;
        CMemoryOutput out;
        ASSERT_EQ(Outcome([&] {
                      doc.OpenFromMemory(pdf);
                      ExtractText(doc, out);
                  }),
                  "ok")
            << flate;
        EXPECT_EQ(out.m_data, "Hi\r\n");
        ASSERT_EQ(doc.m_trailers.size(), 1u);
        // The trailer is the stream's dictionary.
        EXPECT_EQ(doc.m_trailers[0]->Lookup("Type", OBJ_NAME, true)->m_text, "XRef");
        EXPECT_NE(doc.GetIndirectObject(tree.catalog, 0), nullptr);
        // The cross-reference stream describes itself as object 5.
        EXPECT_TRUE(doc.GetIndirectObject(5, 0)->Is(OBJ_STREAM));
    }
}

TEST(XRefStream, WithoutIndexDescribesObjectsZeroToSizeMinusOne) {
    // One-byte generations cannot give entry 0 its 65535, so the stream is an update over a
    // classic table; its data covers 0 to Size - 1 and replaces the first and last objects.
    PdfBuilder b;
    PageTree tree = b.AddPages({"BT /F1 12 Tf (old) Tj ET"}, FontResources());
    b.BuildClassic();
    b.Set(tree.catalog, "<< /Type /Catalog /Pages " + Ref(tree.pages) + " /Marker 1 >>");
    const int content = b.AddStream("", "BT /F1 12 Tf (new) Tj ET");
    b.Set(tree.kids[0], "<< /Type /Page /Parent " + Ref(tree.pages) + " /Resources " +
                            FontResources() + " /Contents " + Ref(content) + " >>");
    const int self = b.Reserve();
    const std::string all = "[0 " + std::to_string(self + 1) + "]";
    std::string pdf = b.BuildXRefStream(
        {.w = {1, 2, 1}, .index = std::vector<int>{0, self + 1}, .objectNumber = self});
    pdf = Replace(pdf, "/Index " + all, "", static_cast<size_t>(b.LastXRefOffset()));

    CPDFDoc doc;
    CMemoryOutput out;
    ASSERT_EQ(Outcome([&] {
                  doc.OpenFromMemory(pdf);
                  ExtractText(doc, out);
              }),
              "ok");
    EXPECT_EQ(out.m_data, "new\r\n");
    EXPECT_NE(static_cast<CPDFDict*>(doc.GetIndirectObject(tree.catalog, 0))
                  ->Lookup("Marker", OBJ_INTEGER, false),
              nullptr);
    EXPECT_EQ(Outcome([&] { doc.GetIndirectObject(self, 0); }), "ok");
    EXPECT_EQ(doc.m_trailers.size(), 2u);
}

TEST(XRefStream, IndexPairsNameTheObjectsDescribed) {
    PdfBuilder b;
    b.Set(10, "<< /Type /Catalog /Pages 11 0 R >>");
    b.Set(11, "<< /Type /Pages /Kids [12 0 R] /Count 1 >>");
    b.Set(12, "<< /Type /Page /Parent 11 0 R >>");
    b.Set(5, "(five)");
    b.SetRoot(10);
    const std::string pdf =
        b.BuildXRefStream({.index = std::vector<int>{0, 1, 10, 3}, .objectNumber = 13});
    CPDFDoc doc;
    ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(pdf); }), "ok");
    EXPECT_EQ(doc.m_nPages, 1);
    EXPECT_TRUE(doc.GetIndirectObject(12, 0)->Is(OBJ_DICT));
    // Object 5 is in the file but not described; nor is the stream itself.
    EXPECT_EQ(ObjectText(doc, 5), kParse);
    EXPECT_EQ(ObjectText(doc, 13), kParse);
    EXPECT_EQ(ObjectText(doc, 1), kParse);
}

TEST(XRefStream, ZeroWidthTypeFieldMakesEveryEntryInUse) {
    // The update gives object 5 as free, with the old object's offset as its next-free number.
    // With a type field the entry is free and hides the old one; without, it is in use at
    // that offset.
    for (int typeWidth : {1, 0}) {
        PdfBuilder b = WithOldObject5();
        b.Free(5, 0, b.Offset(5));
        b.Set(4, b.Stream("", "BT /F1 12 Tf (new) Tj ET"));
        CPDFDoc doc;
        CMemoryOutput out;
        const std::string pdf = b.BuildXRefStream({.w = {typeWidth, 3, 1}});
        ASSERT_EQ(Outcome([&] {
                      doc.OpenFromMemory(pdf);
                      ExtractText(doc, out);
                  }),
                  "ok")
            << typeWidth;
        EXPECT_EQ(out.m_data, "new\r\n");
        EXPECT_EQ(ObjectText(doc, 5), typeWidth == 0 ? "old" : kParse) << typeWidth;
    }
}

TEST(XRefStream, FieldWidthsOfFourOrMoreAreRejected) {
    const struct {
        std::vector<int> w;
        std::string expected;
    } cases[] = {
        {{1, 3, 2}, "ok"},   {{1, 3, 3}, "ok"},   {{3, 3, 2}, "ok"},   {{1, 4, 1}, kParse},
        {{4, 3, 2}, kParse}, {{1, 3, 4}, kParse}, {{1, 2, 1}, kParse},  // entry 0 gets generation
                                                                        // 255
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        EXPECT_EQ(ExtractOutcome(b.BuildXRefStream({.w = c.w})), c.expected)
            << c.w[0] << " " << c.w[1] << " " << c.w[2];
    }
}

// Entries are read while whole entries remain in the data; an entry cut off by its end
// fails, after the entries before it were taken.
TEST(XRefStream, DataEndingInsideAnEntryFailsAfterTheEntriesBeforeIt) {
    // Objects 1 to 4 the page tree, the stream object 5; W [1 3 2]: six bytes an entry.
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string pdf = b.BuildXRefStream();
    const auto section = static_cast<size_t>(b.LastXRefOffset());
    ASSERT_NE(pdf.find("/W [1 3 2]", section), std::string::npos);
    const size_t lengthAt = pdf.find("/Length 36", section);
    const size_t dataAt = pdf.find("stream\n", section) + 7;
    ASSERT_NE(lengthAt, std::string::npos);
    CPDFDoc whole;
    ASSERT_EQ(Open(whole, pdf), "ok");
    for (int cut = 1; cut <= 7; ++cut) {
        SCOPED_TRACE(cut);
        std::string edited = pdf;
        edited.erase(dataAt + 36 - static_cast<size_t>(cut), static_cast<size_t>(cut));
        edited.replace(lengthAt, 10, "/Length " + std::to_string(36 - cut));
        CPDFDoc doc;
        EXPECT_EQ(Open(doc, edited), kParse);
        // The last whole entry is 4 up to a cut of 6 bytes, then 3.
        const int32_t wholeEntries = cut <= 6 ? 5 : 4;
        EXPECT_EQ(doc.m_xref.size(), static_cast<size_t>(wholeEntries));
        for (int32_t n = 0; n < wholeEntries; ++n) {
            const CXRefEntry* e = doc.m_xref.Find(static_cast<size_t>(n));
            ASSERT_NE(e, nullptr) << n;
            EXPECT_EQ(e->Offset(), whole.m_xref.Find(static_cast<size_t>(n))->Offset()) << n;
            EXPECT_EQ(e->Gen(), whole.m_xref.Find(static_cast<size_t>(n))->Gen()) << n;
        }
    }
}

TEST(XRefStream, FieldWidthsOfZeroOrBelowReadNothing) {
    // The update (objects 5 and the stream) is written with W [0 3 0]: every entry in use,
    // generation 0. A type width below 0 reads nothing either, but the type is then 0: every
    // entry is free, and object 5 with it.
    const struct {
        const char* w;
        std::string expected;
    } cases[] = {
        {"[0 3 0]", "new"},
        {"[0 3 -1]", "new"},
        {"[-2147483648 3 -2147483648]", kParse},
        {"[-1 3 0]", kParse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        PdfBuilder b = WithOldObject5();
        b.Set(5, "(new)");
        const std::string pdf = b.BuildXRefStream({.w = {0, 3, 0}, .wText = c.w});
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, pdf), "ok");
        EXPECT_EQ(ObjectText(doc, 5), c.expected);
    }
}

TEST(XRefStream, CompressedEntryLeavesTheOffsetToAnOlderSection) {
    PdfBuilder b = WithOldObject5();
    b.AddObjectStream({{5, "(new)"}});
    CPDFDoc doc;
    ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(b.BuildXRefStream()); }), "ok");
    EXPECT_EQ(ObjectText(doc, 5), "old");
    EXPECT_EQ(doc.m_xref[5].StmObj(), 0);
}

TEST(XRefStream, PrevChainMixesTablesAndStreamsNewestFirst) {
    PdfBuilder b;
    PageTree tree = AddTextPage(b, "one");
    std::vector<long long> sections;
    b.BuildClassic();
    sections.push_back(b.LastXRefOffset());
    b.Set(tree.contents[0], b.Stream("", "BT /F1 12 Tf (two) Tj ET"));
    b.BuildXRefStream();
    sections.push_back(b.LastXRefOffset());
    const int six = b.Add("(six)");
    b.BuildClassic();
    sections.push_back(b.LastXRefOffset());
    b.AddObjectStream({{tree.contents[0] + 10, "(compressed)"}});
    const int kept = tree.contents[0] + 10;
    b.Set(tree.contents[0], b.Stream("", "BT /F1 12 Tf (four) Tj ET"));
    b.BuildXRefStream({.flate = true});
    sections.push_back(b.LastXRefOffset());

    CPDFDoc doc;
    CMemoryOutput out;
    ASSERT_EQ(Outcome([&] {
                  doc.OpenFromMemory(b.Raw());
                  ExtractText(doc, out);
              }),
              "ok");
    EXPECT_EQ(out.m_data, "four\r\n");
    ASSERT_EQ(doc.m_trailers.size(), 4u);
    const bool isStream[] = {true, false, true, false};  // newest first
    for (size_t i = 0; i < 4; ++i) {
        const CPDFDict& t = *doc.m_trailers[i];
        EXPECT_EQ(t.Lookup("Type", OBJ_NAME, false) != nullptr, isStream[i]) << i;
        const CPDFObject* prev = t.Lookup("Prev", OBJ_INTEGER, false);
        if (i == 3) {
            EXPECT_EQ(prev, nullptr);
        } else {
            ASSERT_NE(prev, nullptr) << i;
            EXPECT_EQ(prev->GetInt(), sections[2 - i]) << i;
        }
    }
    EXPECT_EQ(ObjectText(doc, six), "six");
    EXPECT_EQ(ObjectText(doc, kept, 3), "compressed");
}

TEST(XRefStream, WAndIndexElementErrors) {
    // Objects 1 to 4 the page tree, 5 the integer 9, 6 the array [1 3 2], 7 the integer 3;
    // the stream is object 8, Size 9. Each case edits the stream's dictionary. A classic update
    // describes 5, 6 and 7 again: references in W and Index are resolved while the stream is
    // read, when only the newer sections' entries are known.
    auto build = [](std::string_view from, std::string_view to) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        EXPECT_EQ(b.Add("9"), 5);
        EXPECT_EQ(b.Add("[1 3 2]"), 6);
        EXPECT_EQ(b.Add("3"), 7);
        b.BuildXRefStream({.index = std::vector<int>{0, 9}});
        const size_t dict = static_cast<size_t>(b.LastXRefOffset());
        EXPECT_NE(b.Raw().find("/Type /XRef /Size 9 /W [1 3 2] /Index [0 9]", dict),
                  std::string::npos);
        b.Raw() = Replace(b.Raw(), from, to, dict);
        b.Set(5, "9");
        b.Set(6, "[1 3 2]");
        b.Set(7, "3");
        return b.BuildClassic();
    };
    const struct {
        const char* name;
        std::string from, to;
        std::string expected;
    } cases[] = {
        {"as written", "/W", "/W", "ok"},
        {"W with two elements", "/W [1 3 2]", "/W [1 3]", kRangecheck},
        {"W element a name", "/W [1 3 2]", "/W [1 /x 2]", kUndefined},
        {"W element a real", "/W [1 3 2]", "/W [1 3.0 2]", kUndefined},
        {"W element a malformed hex string", "/W [1 3 2]", "/W [1 <z 2]", kUndefined},
        {"W element a reference to an integer", "/W [1 3 2]", "/W [1 7 0 R 2]", "ok"},
        {"W element a reference to an array", "/W [1 3 2]", "/W [1 6 0 R 2]", kUndefined},
        {"W element a reference to an older object", "/W [1 3 2]", "/W [1 3 0 R 2]", kParse},
        {"W with a fourth element", "/W [1 3 2]", "/W [1 3 2 9]", "ok"},
        {"W a reference to an array", "/W [1 3 2]", "/W 6 0 R", "ok"},
        {"W a name", "/W [1 3 2]", "/W /x", kParse},
        {"W missing", "/W [1 3 2]", "", kParse},
        {"Index with an odd count", "/Index [0 9]", "/Index [0 9 12]", kRangecheck},
        {"Index element a name", "/Index [0 9]", "/Index [0 /x]", kUndefined},
        {"Index element a reference to an integer", "/Index [0 9]", "/Index [0 5 0 R]", "ok"},
        {"Index empty: entry 0 not described", "/Index [0 9]", "/Index []", kParse},
        {"Index a dictionary", "/Index [0 9]", "/Index << >>", kParse},
        {"Index past Size", "/Index [0 9]", "/Index [0 9 9 1]", kParse},
        {"Type missing", "/Type /XRef", "", kParse},
        {"Type ObjStm", "/Type /XRef", "/Type /ObjStm", kParse},
        {"Type a string", "/Type /XRef", "/Type (XRef)", kParse},
        {"Size missing", "/Size 9", "", kParse},
        {"Size a real", "/Size 9", "/Size 9.0", kParse},
        {"no Index and Size larger than the data", "/Size 9 /W [1 3 2] /Index [0 9]",
         "/Size 10 /W [1 3 2]", kParse},
        {"no Index and Size equal to the data", "/Size 9 /W [1 3 2] /Index [0 9]",
         "/Size 9 /W [1 3 2]", "ok"},
        {"Prev a name", "/Size 9", "/Size 9 /Prev /x", kParse},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OpenOutcome(build(c.from, c.to)), c.expected) << c.name;
    }
}

TEST(XRefStream, ReferenceInTheNewestSectionsWCannotBeResolved) {
    // The table is still empty when the first section's W is read.
    PdfBuilder b;
    AddTextPage(b, "Hi");
    EXPECT_EQ(b.Add("3"), 5);
    EXPECT_EQ(OpenOutcome(b.BuildXRefStream({.wText = "[1 5 0 R 2]"})), kParse);
    PdfBuilder direct;
    AddTextPage(direct, "Hi");
    direct.Add("3");
    EXPECT_EQ(OpenOutcome(direct.BuildXRefStream({.wText = "[1 3 2]"})), "ok");
}

TEST(XRefStream, HighestObjectNumberOfThePdfFormatCanBeDescribed) {
    // The page's content is object 8388607, the largest number the format allows; the stream
    // describes it through Index, so Size is 8388608 and only a few entries are held.
    constexpr int kHighest = 8388607;
    PdfBuilder b;
    b.Set(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.Set(3, "<< /Type /Page /Parent 2 0 R /Resources " + FontResources() + " /Contents " +
                 Ref(kHighest) + " >>");
    b.SetStream(kHighest, "", "BT /F1 12 Tf (Top) Tj ET");
    b.SetRoot(1);
    const std::string pdf = b.BuildXRefStream(
        {.index = std::vector<int>{0, 5, kHighest, 1}, .objectNumber = 4, .size = kHighest + 1});
    ASSERT_NE(pdf.find("/Size 8388608"), std::string::npos);
    std::string text;
    EXPECT_EQ(ExtractOutcome(pdf, &text), "ok");
    EXPECT_EQ(text, "Top\r\n");
}

TEST(XRefStream, SectionAtTheOffsetMustBeAnXRefStream) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const std::string body = b.BuildXRefStream({.writeEnd = false});
    // The catalog and the content stream are objects of other kinds and types.
    for (int num : {1, 4}) {
        EXPECT_EQ(OpenOutcome(body + EndLines(b.Offset(num))), kParse) << num;
    }
    // A stream object at the offset whose header is not checked: any three tokens will do.
    std::string renumbered = body;
    renumbered.replace(static_cast<size_t>(b.LastXRefOffset()), 7, "x y z\n ");
    EXPECT_EQ(OpenOutcome(renumbered + EndLines(b.LastXRefOffset())), "ok");
    EXPECT_EQ(OpenOutcome(body + EndLines(b.LastXRefOffset())), "ok");
}

// ---------------------------------------------------------------------------------------------
// Info and the convention-card flag.

// The hex digits of the text in UTF-16 big-endian after a byte-order mark.
std::string Utf16BE(std::string_view text) {
    std::string hex = "FEFF";
    char digits[8];
    for (unsigned char ch : text) {
        std::snprintf(digits, sizeof digits, "%04X", ch);
        hex += digits;
    }
    return hex;
}

TEST(DocInfo, ConventionCardFlagNeedsTheExactTitle) {
    const struct {
        const char* name;
        std::string info;  // the trailer's Info entry; empty for none
        int32_t flag;
    } cases[] = {
        {"exact title", "<< /Title (ss1 convention card) >>", 1},
        {"title as hex", "<< /Title <73733120636f6e76656e74696f6e2063617264> >>", 1},
        {"bytes after a zero byte are not compared", "<< /Title (ss1 convention card\\000x) >>", 1},
        {"capitals", "<< /Title (SS1 Convention Card) >>", 0},
        {"trailing space", "<< /Title (ss1 convention card ) >>", 0},
        {"prefix only", "<< /Title (ss1 convention) >>", 0},
        {"UTF-16 with byte-order mark", "<< /Title <" + Utf16BE("ss1 convention card") + "> >>", 0},
        {"no Title", "<< /Author (ss1 convention card) >>", 0},
        {"no Info", "", 0},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        std::string extra;
        if (!c.info.empty()) extra = "/Info " + Ref(b.Add(c.info));
        CPDFDoc doc;
        ASSERT_EQ(Outcome([&] { doc.OpenFromMemory(b.BuildClassic({.extraTrailer = extra})); }),
                  "ok")
            << c.name;
        EXPECT_EQ(doc.m_bConventionCard, c.flag) << c.name;
    }
}

TEST(DocInfo, OnlyTheNewestTrailersInfoCounts) {
    PdfBuilder b;
    AddTextPage(b, "Hi");
    const int info = b.Add("<< /Title (ss1 convention card) >>");
    b.BuildClassic({.extraTrailer = "/Info " + Ref(info)});
    b.Set(4, b.Stream("", "BT ET"));
    CPDFDoc doc;
    doc.OpenFromMemory(b.BuildXRefStream());
    EXPECT_EQ(doc.m_bConventionCard, 0);

    // The same in the newest trailer sets it; Close clears it.
    CPDFDoc direct;
    PdfBuilder c;
    AddTextPage(c, "Hi");
    direct.OpenFromMemory(
        c.BuildClassic({.extraTrailer = "/Info << /Title (ss1 convention card) >>"}));
    EXPECT_EQ(direct.m_bConventionCard, 1);
    direct.Close();
    EXPECT_EQ(direct.m_bConventionCard, 0);
}

TEST(DocInfo, InfoThatCannotBeResolvedOrHasTheWrongKindFails) {
    const struct {
        const char* name;
        std::string info;
    } cases[] = {
        {"Info refers to a free object", "/Info 6 0 R"},
        {"Info refers to a number beyond the table", "/Info 99 0 R"},
        {"Info refers to the wrong generation", "/Info 5 1 R"},
        {"Info a string", "/Info (ss1 convention card)"},
        {"Title a name", "/Info << /Title /ss1 >>"},
        {"Title a number", "/Info << /Title 1 >>"},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        AddTextPage(b, "Hi");
        EXPECT_EQ(b.Add("<< /Title (x) >>"), 5);
        b.Free(6, 1, 0);
        EXPECT_EQ(OpenOutcome(b.BuildClassic({.extraTrailer = c.info})), kParse) << c.name;
    }
}

}  // namespace
}  // namespace vellumine::test
