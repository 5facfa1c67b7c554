// Loading indirect objects: the checks on the table entry, the object header and endobj,
// the cache, reference chains and objects taken from object streams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/doc_test_util.h"
#include "support/pdf_builder.h"

namespace vellumine::test {
namespace {

// A one-page tree as objects 1 to 4, with nothing shown.
void AddBlankPage(PdfBuilder& b) {
    // The text object is empty, so the page is valid but shows nothing. The tests add their own
    // objects from number 7 up, which leaves these four untouched.
    b.AddPages({"BT ET"});
}

// Number 0 is asked for under generation 0 and under 65535, the generation the head of the free
// list carries in a classic table, so a matching generation does not make it loadable.
TEST(DocObjects, ObjectZeroAndNumbersOutsideTheTableFail) {
    PdfBuilder b;
    AddBlankPage(b);
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic()), "ok");
    EXPECT_EQ(ObjectText(doc, 0, 0), kParse);
    EXPECT_EQ(ObjectText(doc, 0, 65535), kParse);
    EXPECT_EQ(ObjectText(doc, -1, 0), kParse);
    // Objects 0 to 4 make Size 5, so 5 is the first number past the table.
    EXPECT_EQ(ObjectText(doc, 5, 0), kParse);  // Size is 5
    EXPECT_EQ(ObjectText(doc, 2147483647, 0), kParse);
    // The refusals above leave the document usable: a number inside the table still loads.
    EXPECT_NE(doc.GetIndirectObject(1, 0), nullptr);
}

TEST(DocObjects, GenerationMustMatchForObjectsInTheFile) {
    PdfBuilder b;
    AddBlankPage(b);
    b.Set(12, "(twelve)");
    // The last argument is the generation the object is written under, so 13 answers to 2 and not
    // to the usual 0.
    b.Set(13, "(thirteen)", 2);
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic()), "ok");
    // Asked before the first load, so this refusal cannot depend on a cached object. The same
    // request is made again once the object is loaded.
    EXPECT_EQ(ObjectText(doc, 12, 1), kParse);
    EXPECT_EQ(ObjectText(doc, 12, 0), "twelve");
    // Loaded now, and still refused under another generation.
    EXPECT_NE(doc.m_xref.Loaded(12), nullptr);
    EXPECT_EQ(ObjectText(doc, 12, 1), kParse);
    EXPECT_EQ(ObjectText(doc, 13, 0), kParse);
    EXPECT_EQ(ObjectText(doc, 13, 2), "thirteen");
    // Numbers between 5 and 11 are written as free entries.
    EXPECT_EQ(ObjectText(doc, 8, 0), kParse);
}

// An entry for a compressed object has no generation field, so there is nothing to compare the
// requested one with.
TEST(DocObjects, GenerationIsIgnoredInsideObjectStreams) {
    PdfBuilder b;
    AddBlankPage(b);
    // Object 13 refers to object 12 once under generation 5 and once under 0, and both references
    // must lead to the same object.
    const int container = b.AddObjectStream({{12, "(twelve)"}, {13, "<< /A 12 5 R /B 12 0 R >>"}});
    CPDFDoc doc;
    // Compressed entries can only be described by a cross-reference stream, so the classic table
    // of the other tests will not do here.
    ASSERT_EQ(Open(doc, b.BuildXRefStream()), "ok");
    // The odd generation comes first, while nothing is cached, so it has to succeed on the load
    // itself.
    CPDFObject* twelve = doc.GetIndirectObject(12, 5);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(twelve->GetText(), "twelve");
    // Comparing pointers, not text, shows that both generations share one loaded object.
    EXPECT_EQ(doc.GetIndirectObject(12, 0), twelve);
    auto* dict = static_cast<CPDFDict*>(doc.GetIndirectObject(13, 0));
    EXPECT_EQ(dict->Lookup("A", OBJ_STRING, true), twelve);
    EXPECT_EQ(dict->Lookup("B", OBJ_STRING, true), twelve);
    // The container itself is an object in the file: its generation counts.
    EXPECT_EQ(ObjectText(doc, container, 1), kParse);
}

TEST(DocObjects, HeaderAndEndobjAreChecked) {
    // The two long numbers differ by one zero. 125 zeros and "12" make 127 bytes and read as 12.
    // 126 zeros and "12" make 128, so the final 2 is cut off and the token reads as 1, which is
    // not the object's number.
    const struct {
        const char* name;
        std::string bytes;     // written where the entry of object 12 (generation 0) points
        std::string expected;  // the object's text, or the failure and the check that refused it
    } cases[] = {
        {"well formed", "12 0 obj\n(x)\nendobj\n", "x"},
        {"on one line", "12 0 obj (x) endobj ", "x"},
        {"white space before the header", "\r\n  12 0 obj (x) endobj\n", "x"},
        {"numbers as strtol reads them", "+12 00 obj (x) endobj\n", "x"},
        {"a vertical tab is a byte of the token, which strtol skips", "\v12 0 obj (x) endobj\n",
         "x"},
        {"header over three lines", "12\r\n0\tobj\x0c(x)endobj\n", "x"},
        {"keywords ended by delimiters", "12 0 obj(x)endobj%\n", "x"},
        // A token is read as its first 127 bytes: a longer number is read as its first 127
        // digits.
        {"127 digits", std::string(125, '0') + "12 0 obj (x) endobj\n", "x"},
        {"128 digits", std::string(126, '0') + "12 0 obj (x) endobj\n",
         Because(kParse, "object: header number")},
        // Numbers padded with zeros read as strtol reads them.
        {"seven digits", "0000012 0000000 obj (x) endobj\n", "x"},
        {"eight digits", "00000012 00000000 obj (x) endobj\n", "x"},
        {"seven digits glued to a letter", "0000012x 0 obj (x) endobj\n",
         Because(kParse, "object: header number")},
        {"generation of seven digits not 0", "12 0000001 obj (x) endobj\n",
         Because(kParse, "object: header generation")},
        {"generation past 32 bits", "12 4294967296 obj (x) endobj\n",
         Because(kParse, "object: header generation")},
        {"generation 0 glued to the keyword", "12 0obj (x) endobj\n",
         Because(kParse, "object: header generation")},
        {"generation 0 glued to a letter", "12 0x obj (x) endobj\n",
         Because(kParse, "object: header generation")},
        {"generation 0 ended by a delimiter", "12 0(x) endobj\n",
         Because(kParse, "object: no obj")},
        {"generation 0 ended by a delimiter before obj", "12 0%obj (x) endobj\n",
         Because(kParse, "object: no obj")},
        {"endobj split", "12 0 obj (x) end obj\n", Because(kParse, "object: no endobj")},
        {"endobj on its line glued to a digit", "12 0 obj\n(x)\nendobj2\n",
         Because(kParse, "object: no endobj")},
        {"endobj on its line ended by a delimiter", "12 0 obj\n(x)\nendobj(\n", "x"},
        {"endobj after CR LF", "12 0 obj\r\n(x)\r\nendobj\r\n", "x"},
        {"endobj after two line breaks", "12 0 obj\n(x)\n\nendobj\n", "x"},
        {"two spaces before the generation", "12  0 obj (x) endobj\n", "x"},
        {"header with a line break before obj", "12 0\nobj (x) endobj\n", "x"},
        {"header of another object", "13 0 obj\n(x)\nendobj\n",
         Because(kParse, "object: header number")},
        {"header of another generation", "12 1 obj\n(x)\nendobj\n",
         Because(kParse, "object: header generation")},
        {"number not a whole token", "12x 0 obj\n(x)\nendobj\n",
         Because(kParse, "object: header number")},
        {"real generation", "12 0.0 obj\n(x)\nendobj\n",
         Because(kParse, "object: header generation")},
        {"keyword misspelt", "12 0 ob\n(x)\nendobj\n", Because(kParse, "object: no obj")},
        {"keyword glued to more letters", "12 0 objx (x) endobj\n",
         Because(kParse, "object: no obj")},
        {"keyword missing", "12 0 (x) endobj\n", Because(kParse, "object: no obj")},
        {"endstream instead of endobj", "12 0 obj\n(x)\nendstream\n",
         Because(kParse, "object: no endobj")},
        {"two objects in the body", "12 0 obj\n(x) (y)\nendobj\n",
         Because(kParse, "object: no endobj")},
        {"endobj glued to more letters", "12 0 obj\n(x)\nendobjx\n",
         Because(kParse, "object: no endobj")},
        {"endobj missing", "12 0 obj\n(x)\n", Because(kParse, "object: no endobj")},
        {"empty body", "12 0 obj\nendobj\n", Because(kParse, "object: no endobj")},
        {"malformed hex string", "12 0 obj\n<z\nendobj\n", "(null)"},
    };
    // Each case gets its own builder and document, so no cached object or earlier failure carries
    // over to the next.
    for (const auto& c : cases) {
        PdfBuilder b;
        AddBlankPage(b);
        // SetRaw leaves the header and endobj to the case, which is what lets them be malformed.
        b.SetRaw(12, c.bytes);
        CPDFDoc doc;
        // Opening succeeds even for the broken cases, because nothing on the way to the page tree
        // refers to object 12. The fault shows only when the object is loaded.
        ASSERT_EQ(Open(doc, b.BuildClassic()), "ok") << c.name;
        // The expected string names the check that refused, so a case rejected by a different
        // check fails too. The malformed hex string passes all the checks and gives a null object,
        // shown as "(null)", which is not a failure.
        EXPECT_EQ(ObjectTextReasoned(doc, 12), c.expected) << c.name;
    }
}

TEST(DocObjects, NullResultIsNotCachedAndReadsAsAbsentThroughLookup) {
    PdfBuilder b;
    AddBlankPage(b);
    // The header and endobj are correct and only the body is malformed, so the load ends in null
    // instead of an error.
    b.SetRaw(12, "12 0 obj\n<z\nendobj\n");
    b.Set(13, "<< /Opt 12 0 R /Bad 99 0 R >>");
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic()), "ok");
    EXPECT_EQ(doc.GetIndirectObject(12, 0), nullptr);
    // No object is recorded for 12, so the table cannot tell a null result from an object that was
    // not loaded yet.
    EXPECT_EQ(doc.m_xref.Loaded(12), nullptr);
    auto* dict = static_cast<CPDFDict*>(doc.GetIndirectObject(13, 0));
    // The last argument says whether the entry is required. The same null object reads as absent
    // when it is false and raises the parse error when it is true.
    EXPECT_EQ(dict->Lookup("Opt", OBJ_STRING, false), nullptr);
    EXPECT_EQ(Outcome([&] { dict->Lookup("Opt", OBJ_STRING, true); }), kParse);
    // An optional entry whose reference cannot be resolved is an error, not an absent entry.
    EXPECT_EQ(Outcome([&] { dict->Lookup("Bad", OBJ_STRING, false); }), kParse);
}

// 2147483647 is the largest signed 32-bit value and 9999999999 the largest the ten-digit offset
// field of a classic entry can hold, so the offsets tried reach beyond 32 bits.
TEST(DocObjects, OffsetsOutsideTheFileFail) {
    // Far past the end, given in an update.
    for (long long offset : {1000000LL, 2147483647LL, 9999999999LL}) {
        PdfBuilder b;
        AddBlankPage(b);
        b.Set(12, "(x)");
        // This first build writes the object and a correct entry. The offset is changed
        // afterwards, so the second build carries the false entry in its update.
        b.BuildClassic();
        b.SetOffset(12, offset);
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, b.BuildClassic()), "ok") << offset;
        EXPECT_EQ(ObjectText(doc, 12), kParse) << offset;
    }
    // Exactly at the end of the file, and at the end-of-file lines: the entry is rewritten.
    PdfBuilder b;
    AddBlankPage(b);
    b.Set(12, "(x)");
    // The end lines are left off and made separately, so the length of the whole file is known
    // before the entry is patched.
    const std::string body = b.BuildClassic({.writeEnd = false});
    const std::string tail = EndLines(b.LastXRefOffset());
    const std::string entry = ClassicEntry(b.Offset(12), 0, 'n');
    // The search starts at the table, so bytes in an object's body cannot be taken for the entry.
    const size_t at = body.find(entry, static_cast<size_t>(b.LastXRefOffset()));
    ASSERT_NE(at, std::string::npos);
    // The first offset is one past the last byte, leaving nothing to read. The second lies inside
    // the file but points at the end lines, where no object header stands.
    for (size_t offset : {body.size() + tail.size(), body.size()}) {
        std::string pdf = body;
        // The new entry is as long as the old one, so no byte moves and both the table's position
        // and the computed offsets stay true.
        pdf.replace(at, entry.size(), ClassicEntry(static_cast<long long>(offset), 0, 'n'));
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, pdf + tail), "ok") << offset;
        EXPECT_EQ(ObjectText(doc, 12), kParse) << offset;
    }
}

TEST(DocObjects, EachObjectIsParsedOnceAndKeptUntilClose) {
    PdfBuilder b;
    AddBlankPage(b);
    b.Set(12, "<< /K 1 >>");
    b.Set(13, "[12 0 R 12 0 R]");
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic()), "ok");
    CPDFObject* first = doc.GetIndirectObject(12, 0);
    ASSERT_NE(first, nullptr);
    // Spoil the object's bytes in the image: a second parse would fail.
    const size_t at = static_cast<size_t>(b.Offset(12));
    // The image is the document's own heap copy of the bytes, writable behind the const view.
    const_cast<uint8_t*>(doc.m_pFileData)[at] = 'x';
    // The header now starts with "x2" instead of "12", so only the cached object can satisfy this
    // request.
    EXPECT_EQ(doc.GetIndirectObject(12, 0), first);
    auto* array = static_cast<CPDFArray*>(doc.GetIndirectObject(13, 0));
    // Both elements are separate references to object 12, and each resolves to the pointer already
    // held.
    EXPECT_EQ(array->GetResolvedAt(0), first);
    EXPECT_EQ(array->GetResolvedAt(1), first);
    EXPECT_EQ(doc.m_xref.Loaded(12), first);
    // Closing empties the table along with its loaded objects, so the pointers taken above are not
    // used past this point.
    doc.Close();
    EXPECT_TRUE(doc.m_xref.empty());
    // A closed document refuses the number instead of answering from its former cache.
    EXPECT_EQ(ObjectText(doc, 12), kParse);
}

TEST(DocObjects, ResolveInPlaceFollowsAChainOfReferences) {
    PdfBuilder b;
    AddBlankPage(b);
    b.Set(7, "<< /Seven true >>");
    // With the next object this makes the chain 13 to 12 to 7, two references before the
    // dictionary.
    b.Set(12, "7 0 R");
    b.Set(13, "12 0 R");
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic()), "ok");
    // The object whose body is a reference is that reference.
    CPDFObject* twelve = doc.GetIndirectObject(12, 0);
    ASSERT_NE(twelve, nullptr);
    // GetIndirectObject does not follow the reference it finds as a body; that is left to
    // ResolveInPlace.
    EXPECT_EQ(twelve->m_nKind, OBJ_REF);
    CPDFRef ref(13, 0);
    CPDFObject* p = &ref;
    // The pointer itself is replaced: p starts at the local reference and ends at object 7, the
    // first object in the chain that is not a reference.
    doc.ResolveInPlace(p);
    EXPECT_EQ(p, doc.GetIndirectObject(7, 0));
    EXPECT_EQ(p->m_nKind, OBJ_DICT);
    // Not a reference, or null: unchanged.
    CPDFObject* same = p;
    doc.ResolveInPlace(same);
    EXPECT_EQ(same, p);
    CPDFObject* none = nullptr;
    doc.ResolveInPlace(none);
    EXPECT_EQ(none, nullptr);
}

TEST(DocObjects, ObjectStreamIndexPairsAreTakenByPosition) {
    PdfBuilder b;
    AddBlankPage(b);
    // The pair names object 99; entry 12 asks for pair 0 and gets its object.
    const std::string header = "99 0 98 9\n";
    // The header is 10 bytes long, which becomes First. "(twelve)" takes 8 bytes and a space
    // follows, so the second object starts at offset 9, as its pair says.
    const std::string data = header + "(twelve) (second)";
    const int container =
        b.AddStream("/Type /ObjStm /N 2 /First " + std::to_string(header.size()), data, true);
    // The last argument is the position of the pair in the container's header, and the object
    // number written in that pair is not compared with 12.
    b.SetCompressed(12, container, 0);
    b.SetCompressed(13, container, 1);
    b.SetCompressed(14, container, 2);  // N is 2
    b.SetCompressed(15, 1, 0);          // the catalog is no object stream
    b.SetCompressed(16, 4, 0);          // nor is a content stream
    b.SetCompressed(17, 30, 0);         // not described
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildXRefStream()), "ok");
    EXPECT_EQ(ObjectText(doc, 12), "twelve");
    EXPECT_EQ(ObjectText(doc, 13), "second");
    // Being named in the stream's header does not make 99 loadable, since the table has no entry
    // for it.
    EXPECT_EQ(ObjectText(doc, 99), kParse);
    for (int num : {14, 15, 16, 17})
        EXPECT_EQ(ObjectText(doc, num), kParse) << num;
}

// The pair "12 0" takes 4 bytes, so First 4 puts the object right behind it. With "(twel" the
// string has no closing parenthesis, and the parser must stop at the end of the data without
// reading on into the bytes that follow the stream.
TEST(DocObjects, ObjectStreamDataBoundsTheObject) {
    const struct {
        const char* name;
        std::string dict;
        std::string data;
        std::string expected;
    } cases[] = {
        {"last object runs to the end of the data", "/N 1 /First 4", "12 0(twelve)", "twelve"},
        {"object cut off by the end of the data", "/N 1 /First 4", "12 0(twel", kParse},
        {"First at the end of the data", "/N 1 /First 4", "12 0", kParse},
        {"First past the end of the data", "/N 1 /First 40", "12 0(twelve)", kParse},
        {"offset past the end of the data", "/N 1 /First 4", "12 99(twelve)", kParse},
        {"First negative", "/N 1 /First -4", "12 0(twelve)", kParse},
        {"First missing", "/N 1", "12 0(twelve)", kParse},
    };
    for (const auto& c : cases) {
        // The limits apply to the decoded data, so a plain stream and a compressed one must give
        // the same result.
        for (bool flate : {false, true}) {
            PdfBuilder b;
            AddBlankPage(b);
            const int container = b.AddStream("/Type /ObjStm " + c.dict, c.data, flate);
            b.SetCompressed(12, container, 0);
            CPDFDoc doc;
            ASSERT_EQ(Open(doc, b.BuildXRefStream()), "ok") << c.name;
            EXPECT_EQ(ObjectText(doc, 12), c.expected) << c.name << (flate ? " flate" : "");
        }
    }
}

// The PDF format does not allow a stream to be stored in an object stream, yet the loader is
// expected to read one.
TEST(DocObjects, ObjectStreamInsideAnObjectStream) {
    PdfBuilder b;
    AddBlankPage(b);
    // The header "12 0" with its line break is 5 bytes long, which is the First given below.
    const std::string inner = "12 0\n(deep)";
    // The number is reserved before the body exists because the outer stream and the entry of
    // object 12 both need it.
    const int innerNum = b.Reserve();
    const std::string innerBody = b.Stream("/Type /ObjStm /N 1 /First 5", inner);
    // The container of object 12 is itself compressed in another object stream.
    b.AddObjectStream({{innerNum, innerBody}});
    b.SetCompressed(12, innerNum, 0);
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildXRefStream()), "ok");
    // One request goes through two containers: object 12 needs the inner stream, which first has
    // to be loaded from the outer one.
    EXPECT_EQ(ObjectText(doc, 12), "deep");
}

}  // namespace
}  // namespace vellumine::test
