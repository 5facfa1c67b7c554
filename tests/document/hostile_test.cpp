// Hostile documents: loops through Prev, Kids, Parent, object streams, Length and reference
// chains, cut-off files, huge sizes and counts, offsets outside the file. Each must end with
// its message, quickly, and never crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/doc_test_util.h"
#include "e2e/hostile_support.h"
#include "platform/surface.h"
#include "program_limits.h"
#include "support/pdf_builder.h"

namespace vellumine::test {
namespace {

std::string Show(std::string_view text) {
    return "BT /F1 12 Tf (" + std::string(text) + ") Tj ET";
}

// A small case takes a few milliseconds; a loop that does not end, or work that grows with a
// count or size the file gives rather than with the file, takes far longer than this many
// runs of the plain baseline document (e2e/hostile_support.h).
constexpr double kSmallCaseBaselines = 10;

struct Case {
    std::string name;
    std::string pdf;
    std::string expected;   // "ok", or the failure and the check that refused the file
    std::string text = "";  // the text written before the end
};

// Opens and extracts each case; it must end as expected, and as quickly as a small file does.
void ExpectEndings(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        std::string outcome, text;
        const double seconds = SecondsTaken([&] { outcome = ExtractReasoned(c.pdf, &text); });
        EXPECT_EQ(outcome, c.expected) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        EXPECT_LT(seconds, kSmallCaseBaselines * InProcessBaseline()) << c.name;
    }
}

// Objects 1 catalog, 2 pages, 3 page, 4 content showing "A".
PdfBuilder OnePageBuilder() {
    PdfBuilder b;
    b.AddPages({Show("A")}, FontResources());
    return b;
}

TEST(DocHostile, PrevLoops) {
    std::vector<Case> cases;
    {
        PdfBuilder b = OnePageBuilder();
        b.BuildClassic();
        // Nothing pending: the update starts where the file ends now.
        const long long self = static_cast<long long>(b.Raw().size());
        cases.push_back({"classic section naming itself", b.BuildClassic({.prev = self}),
                         Because(kParse, "open: Prev loop")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.BuildXRefStream();
        const long long self = static_cast<long long>(b.Raw().size());
        cases.push_back({"stream section naming itself", b.BuildXRefStream({.prev = self}),
                         Because(kParse, "open: Prev loop")});
    }
    {
        // Sections 2 and 3 name each other: section 2 is written with section 3's offset,
        // found by building it once with a stand-in of the same number of digits.
        PdfBuilder b = OnePageBuilder();
        b.BuildClassic();
        const long long second = static_cast<long long>(b.Raw().size());
        PdfBuilder probe = b;
        probe.BuildXRefStream({.prev = second});
        const long long third = static_cast<long long>(probe.Raw().size());
        ASSERT_EQ(std::to_string(third).size(), std::to_string(second).size());
        b.BuildXRefStream({.prev = third});
        ASSERT_EQ(static_cast<long long>(b.Raw().size()), third);
        cases.push_back({"two sections naming each other", b.BuildClassic({.prev = second}),
                         Because(kParse, "open: Prev loop")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.BuildClassic();
        cases.push_back({"Prev at the start of the file", b.BuildClassic({.prev = 0}),
                         Because(kParse, "xref stream: not a stream")});
    }
    ExpectEndings(cases);
}

TEST(DocHostile, KidsCycles) {
    auto tree = [](const std::string& rootKids, int rootCount, const std::string& innerKids) {
        // 1 root, 2 inner, 3 leaf "A" under the root, 4 its content.
        PdfBuilder b;
        b.Set(1, "<< /Type /Pages /Kids " + rootKids + " /Count " + std::to_string(rootCount) +
                     " /Resources " + FontResources() + " >>");
        b.Set(2, "<< /Type /Pages /Parent 1 0 R /Kids " + innerKids + " /Count 1 >>");
        b.Set(3, "<< /Type /Page /Parent 1 0 R /Contents 4 0 R >>");
        b.SetStream(4, "", Show("A"));
        b.SetRoot(b.Add("<< /Type /Catalog /Pages 1 0 R >>"));
        return b.BuildClassic();
    };
    ExpectEndings({
        {"root in its own Kids", tree("[1 0 R]", 1, "[]"), Because(kParse, "pages: cycle")},
        {"root and inner holding each other", tree("[2 0 R]", 1, "[1 0 R]"),
         Because(kParse, "pages: cycle")},
        {"inner holding itself", tree("[2 0 R]", 1, "[2 0 R]"), Because(kParse, "pages: cycle")},
        // Index 0 is the leaf; index 1 walks back into the root.
        {"leaf then the root itself", tree("[3 0 R 1 0 R]", 2147483647, "[]"),
         Because(kParse, "pages: cycle"), "A\r\n"},
        {"leaf then an inner node holding the root", tree("[3 0 R 2 0 R]", 3, "[1 0 R]"),
         Because(kParse, "pages: cycle"), "A\r\n"},
    });
}

TEST(DocHostile, ParentCycles) {
    auto tree = [](const std::string& leafParent, const std::string& innerParent) {
        // 1 root with the fonts, 2 inner, 3 leaf, 4 its content. The Parent chain starts at
        // the leaf and never reaches the root's resources.
        PdfBuilder b;
        b.Set(1, "<< /Type /Pages /Kids [2 0 R] /Count 1 /Resources " + FontResources() + " >>");
        b.Set(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent " + innerParent + " >>");
        b.Set(3, "<< /Type /Page /Parent " + leafParent + " /Contents 4 0 R >>");
        b.SetStream(4, "", Show("A"));
        b.SetRoot(b.Add("<< /Type /Catalog /Pages 1 0 R >>"));
        return b.BuildClassic();
    };
    ExpectEndings({
        {"leaf its own parent", tree("3 0 R", "1 0 R"), Because(kParse, "pages: Parent loop")},
        {"leaf and inner parents of each other", tree("2 0 R", "3 0 R"),
         Because(kParse, "pages: Parent loop")},
        {"inner its own parent", tree("2 0 R", "2 0 R"), Because(kParse, "pages: Parent loop")},
        {"the chain as it should be", tree("2 0 R", "1 0 R"), "ok", "A\r\n"},
    });
}

TEST(DocHostile, ObjectStreamsContainingThemselves) {
    std::vector<Case> cases;
    {
        PdfBuilder b = OnePageBuilder();
        b.SetCompressed(9, 9, 0);
        cases.push_back({"object stream inside itself",
                         b.BuildXRefStream({.trailer = "/Root 9 0 R"}),
                         Because(kParse, "object: loads itself")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.SetCompressed(9, 10, 0);
        b.SetCompressed(10, 9, 0);
        cases.push_back({"two object streams inside each other",
                         b.BuildXRefStream({.trailer = "/Root 9 0 R"}),
                         Because(kParse, "object: loads itself")});
    }
    {
        // A real object stream whose Length is an object stored in that same stream.
        PdfBuilder b;
        b.AddPages({Show("A")}, FontResources());
        const int container = b.Reserve();
        const std::string data = "12 0\n(twelve)";
        b.Set(container,
              "<< /Type /ObjStm /N 1 /First 5 /Length 12 0 R >>\nstream\n" + data + "\nendstream");
        b.SetCompressed(12, container, 0);
        cases.push_back({"object stream whose Length it holds itself",
                         b.BuildXRefStream({.extraTrailer = "/Info << /Title 12 0 R >>"}),
                         Because(kParse, "object: loads itself")});
    }
    ExpectEndings(cases);
}

TEST(DocHostile, LengthReferringToItsOwnStream) {
    std::vector<Case> cases;
    {
        PdfBuilder b;
        PageTree tree = b.AddPages({Show("A")}, FontResources());
        const int c = tree.contents[0];
        b.SetRaw(c, std::to_string(c) + " 0 obj\n<< /Length " + Ref(c) +
                        " >>\nstream\nBT ET\nendstream\nendobj\n");
        cases.push_back(
            {"Length is the stream", b.BuildClassic(), Because(kParse, "object: loads itself")});
    }
    {
        PdfBuilder b;
        PageTree tree = b.AddPages({Show("A")}, FontResources());
        const int c = tree.contents[0];
        const int hop = b.Add(Ref(c));
        b.SetRaw(c, std::to_string(c) + " 0 obj\n<< /Length " + Ref(hop) +
                        " >>\nstream\nBT ET\nendstream\nendobj\n");
        cases.push_back({"Length refers to a reference to the stream", b.BuildClassic(),
                         Because(kParse, "object: loads itself")});
    }
    {
        // The cross-reference stream's Length is itself: nothing is in the table yet.
        PdfBuilder b = OnePageBuilder();
        std::string pdf = b.BuildXRefStream();
        const size_t at = pdf.find("/Length ", static_cast<size_t>(b.LastXRefOffset()));
        const size_t end = pdf.find_first_of(" >", at + 8);
        pdf.replace(at, end - at, "/Length 5 0 R");
        cases.push_back({"cross-reference stream's Length is itself", pdf,
                         Because(kParse, "object: not described")});
    }
    ExpectEndings(cases);
}

// Every level of nesting holds its parser's frames on the stack, and a stream's Length loads
// another object while its own parse is still open: a chain of streams as deep in arrays as
// the nesting bound allows, each Length the next one, as long as the load bound allows, must
// end like a short chain does.
TEST(DocHostile, LengthsAtTheNestingBoundChainedToTheLoadBound) {
    for (const int links : {2, limits::kMaxLoadDepth + 1}) {
        SCOPED_TRACE(links);
        PdfBuilder b;
        PageTree tree = b.AddPages({Show("A")}, FontResources());
        const std::string open(limits::kMaxNesting - 1, '['), close(limits::kMaxNesting - 1, ']');
        std::vector<int> chain;
        for (int i = 0; i < links; ++i)
            chain.push_back(b.Reserve());
        for (int i = 0; i < links; ++i) {
            const std::string length = i + 1 < links ? Ref(chain[i + 1]) : "5";
            b.SetRaw(chain[i], std::to_string(chain[i]) + " 0 obj\n" + open + "<< /Length " +
                                   length + " >>\nstream\nBT ET\nendstream\n" + close +
                                   "\nendobj\n");
        }
        // The page's content stream takes its Length from the chain's first link.
        const int c = tree.contents[0];
        b.SetRaw(c, std::to_string(c) + " 0 obj\n<< /Length " + Ref(chain[0]) +
                        " >>\nstream\nBT ET\nendstream\nendobj\n");
        const std::string pdf = b.BuildClassic();
        // The last link alone is within both bounds.
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, pdf), "ok");
        EXPECT_EQ(Outcome([&] { doc.GetIndirectObject(chain.back(), 0); }), "ok");
        // An array where an integer is wanted, or one load too many.
        ExpectEndings(
            {{"chain of " + std::to_string(links), pdf,
              Because(kParse, links == 2 ? "lookup: wrong kind" : "object: loads too deep")}});
    }
}

TEST(DocHostile, ReferenceChainsReturningToThemselves) {
    std::vector<Case> cases;
    {
        PdfBuilder b;
        b.Set(1, "1 0 R");
        cases.push_back({"1 0 obj 1 0 R endobj as Root", b.BuildClassic({.trailer = "/Root 1 0 R"}),
                         Because(kParse, "reference chain")});
    }
    {
        PdfBuilder b;
        b.Set(1, "2 0 R");
        b.Set(2, "1 0 R");
        cases.push_back({"two objects naming each other as Root",
                         b.BuildClassic({.trailer = "/Root 1 0 R"}),
                         Because(kParse, "reference chain")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        const int self = b.Reserve();
        b.Set(self, Ref(self));
        b.Set(3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents [" + Ref(self) + "] >>");
        cases.push_back({"self reference as a Contents element", b.BuildClassic(),
                         Because(kParse, "reference chain")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.Set(5, "5 0 R");
        cases.push_back({"self reference as Info", b.BuildClassic({.extraTrailer = "/Info 5 0 R"}),
                         Because(kParse, "reference chain")});
    }
    ExpectEndings(cases);
}

// Every prefix of the file, given the original end-of-file lines again (so that sections and
// objects are cut off), and the bare prefix: each run ends in an exception of the program's
// own, or opens when nothing the reading needs was cut.
void CheckEveryCut(const std::string& name, const std::string& pdf, long long startxref,
                   const std::string& text) {
    const std::string tail = EndLines(startxref);
    ASSERT_EQ(pdf.substr(pdf.size() - tail.size()), tail) << name;
    const size_t body = pdf.size() - tail.size();
    // The newest section ends with its trailer's ">>" or its stream's "endstream"; the bytes
    // after it are not read, except that the end-of-file lines must start a line.
    const size_t needed = std::max(pdf.rfind(">>", body) + 2, pdf.rfind("endstream", body) + 9);
    double slowest = 0;
    for (size_t cut = 0; cut <= body; ++cut) {
        std::string outcome, got;
        slowest = std::max(slowest, SecondsTaken([&] {
                               outcome = ExtractOutcome(pdf.substr(0, cut) + tail, &got);
                           }));
        EXPECT_EQ(outcome.rfind("foreign", 0), std::string::npos) << name << " cut " << cut;
        // "startxref" must begin a line of its own.
        if (cut < needed || pdf[cut - 1] != '\n') {
            EXPECT_NE(outcome, "ok") << name << " cut " << cut;
        } else {
            EXPECT_EQ(outcome, "ok") << name << " cut " << cut;
            EXPECT_EQ(got, text) << name << " cut " << cut;
        }
    }
    for (size_t cut = 0; cut < pdf.size(); ++cut) {
        std::string outcome;
        slowest =
            std::max(slowest, SecondsTaken([&] { outcome = ExtractOutcome(pdf.substr(0, cut)); }));
        // A prefix opens when its last line is the "%%EOF" of a whole file: this one's, or
        // the one before an update was appended.
        std::string prefix = pdf.substr(0, cut);
        while (!prefix.empty() && (prefix.back() == '\n' || prefix.back() == '\r'))
            prefix.pop_back();
        const bool whole = prefix.size() >= 5 && prefix.compare(prefix.size() - 5, 5, "%%EOF") == 0;
        EXPECT_EQ(outcome, whole ? "ok" : kParse) << name << " cut " << cut;
    }
    EXPECT_LT(slowest, kSmallCaseBaselines * InProcessBaseline()) << name;
}

TEST(DocHostile, EveryCutOfASmallFileEndsInAnException) {
    {
        PdfBuilder b;
        b.AddPages({Show("A")}, FontResources());
        const std::string pdf = b.BuildClassic();
        CheckEveryCut("classic", pdf, b.LastXRefOffset(), "A\r\n");
    }
    {
        PdfBuilder b;
        PageTree tree = b.AddPages({Show("B")}, FontResources());
        b.AddObjectStream({{20, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}});
        b.Set(tree.kids[0], "<< /Type /Page /Parent " + Ref(tree.pages) +
                                " /Resources << /Font << /F1 20 0 R >> >> /Contents " +
                                Ref(tree.contents[0]) + " >>");
        const std::string pdf = b.BuildXRefStream({.flate = true});
        CheckEveryCut("stream", pdf, b.LastXRefOffset(), "B\r\n");
    }
    {
        PdfBuilder b;
        PageTree tree = b.AddPages({Show("C")}, FontResources());
        b.BuildClassic();
        b.Set(tree.contents[0], b.Stream("", Show("D"), {.flate = true}));
        const std::string pdf = b.BuildXRefStream();
        CheckEveryCut("update", pdf, b.LastXRefOffset(), "D\r\n");
    }
}

TEST(DocHostile, HugeSizesEndWithoutAllocatingForThem) {
    // Size is written as given; Index names the entries actually held.
    auto streamWithSize = [](int size) {
        PdfBuilder b = OnePageBuilder();
        return b.BuildXRefStream({.index = std::vector<int>{0, 6}, .size = size});
    };
    auto classicHeader = [](const std::string& header) {
        PdfBuilder b = OnePageBuilder();
        std::string pdf = b.BuildClassic();
        const size_t at = pdf.find("xref\n0 5\n", static_cast<size_t>(b.LastXRefOffset()));
        return pdf.replace(at, 9, "xref\n" + header + "\n");
    };
    auto streamIndex = [](const std::string& index) {
        PdfBuilder b = OnePageBuilder();
        std::string pdf = b.BuildXRefStream({.index = std::vector<int>{0, 6}});
        const size_t at = pdf.find("/Index [0 6]", static_cast<size_t>(b.LastXRefOffset()));
        return pdf.replace(at, 12, "/Index [" + index + "]");
    };
    ExpectEndings({
        {"Size 2147483647", streamWithSize(2147483647), Because(kParse, "xref: too many objects")},
        {"Size 8388609", streamWithSize(8388609), Because(kParse, "xref: too many objects")},
        {"Size 8388608", streamWithSize(8388608), "ok", "A\r\n"},
        {"Size -1", streamWithSize(-1),
         Because(kParse, "xref stream: range outside table")},  // Index past the table
        {"classic count 8388609", classicHeader("0 8388609"),
         Because(kParse, "xref: too many objects")},
        {"classic count 8388608", classicHeader("0 8388608"), "ok", "A\r\n"},
        {"classic first + count past the limit", classicHeader("8388600 9"),
         Because(kParse, "xref: too many objects")},
        {"classic first 2147483647", classicHeader("2147483647 5"),
         Because(kParse, "xref: too many objects")},
        {"classic count 2147483647", classicHeader("0 2147483647"),
         Because(kParse, "xref: too many objects")},
        {"Index start past the table", streamIndex("0 6 8388607 1"),
         Because(kParse, "xref stream: range outside table")},
        {"Index count 2147483647", streamIndex("0 6 6 2147483647"),
         Because(kParse, "xref stream: range outside table")},
        {"Index start 2147483647", streamIndex("0 6 2147483647 1"),
         Because(kParse, "xref stream: range outside table")},
        {"Index count 8388607 from 0", streamIndex("0 8388607"),
         Because(kParse, "xref stream: range outside table")},
    });

    CPDFDoc doc;
    ASSERT_EQ(Open(doc, streamWithSize(8388608)), "ok");
    // Only the entries the section holds are made.
    EXPECT_LE(doc.m_xref.size(), 6u);
    EXPECT_EQ(ObjectReason(doc, 8388607), "object: not described");
    CPDFDoc classic;
    ASSERT_EQ(Open(classic, classicHeader("0 8388608")), "ok");
    EXPECT_LE(classic.m_xref.size(), 5u);
}

TEST(DocHostile, NegativeObjectNumbersAreRejected) {
    auto classicFirst = [](const std::string& first) {
        PdfBuilder b = OnePageBuilder();
        std::string pdf = b.BuildClassic();
        const size_t at = pdf.find("xref\n0 5\n", static_cast<size_t>(b.LastXRefOffset()));
        return pdf.replace(at, 9, "xref\n" + first + " 5\n");
    };
    PdfBuilder s = OnePageBuilder();
    ExpectEndings({
        {"classic first -1", classicFirst("-1"), Because(kParse, "xref: negative first")},
        {"classic first -2147483648", classicFirst("-2147483648"),
         Because(kParse, "xref: negative first")},
        {"Index start -1", s.BuildXRefStream({.index = std::vector<int>{-1, 7}}),
         Because(kParse, "xref stream: range outside table")},
    });
}

TEST(DocHostile, OffsetsPastTheEnd) {
    std::vector<Case> cases;
    {
        PdfBuilder b = OnePageBuilder();
        const std::string body = b.BuildClassic({.writeEnd = false});
        cases.push_back(
            {"startxref past the end", body + EndLines(1000000), Because(kParse, "xref: offset")});
        // startxref naming the offset just past the last byte of the file.
        std::string atEnd;
        for (size_t guess = body.size(); atEnd.empty() || guess != atEnd.size();) {
            if (!atEnd.empty()) guess = atEnd.size();
            atEnd = body + EndLines(static_cast<long long>(guess));
        }
        cases.push_back({"startxref at the end", atEnd, Because(kParse, "xref: offset")});
        cases.push_back({"startxref at the last byte",
                         body + EndLines(static_cast<long long>(atEnd.size() - 1)),
                         Because(kParse, "parser: object expected")});
        cases.push_back(
            {"startxref negative", body + EndLines(-5), Because(kParse, "xref: offset")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.BuildClassic();
        cases.push_back({"Prev past the end", b.BuildClassic({.prev = 1000000}),
                         Because(kParse, "xref: offset")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.BuildClassic();
        cases.push_back(
            {"Prev negative", b.BuildClassic({.prev = -1}), Because(kParse, "xref: offset")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.SetOffset(1, 1000000);
        cases.push_back({"Root past the end", b.BuildClassic(), Because(kParse, "object: offset")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        b.SetOffset(4, 0xFFFFFF);
        cases.push_back({"content past the end, in a stream entry", b.BuildXRefStream(),
                         Because(kParse, "object: offset")});
    }
    {
        // A stream whose Length runs past the end of the file.
        PdfBuilder b;
        PageTree tree = b.AddPages({""}, FontResources());
        b.SetStream(tree.contents[0], "", Show("A"), {.lengthOverride = 100000});
        cases.push_back(
            {"Length past the end", b.BuildClassic(), Because(kParse, "stream: no endstream")});
    }
    ExpectEndings(cases);
}

TEST(DocHostile, HugeCountsCostOnlyWhatTheTreeHolds) {
    std::vector<Case> cases;
    {
        // Root Count 2147483647 over two leaves.
        PdfBuilder b;
        const int root = b.Reserve();
        const int a = b.AddStream("", Show("A"));
        const int pa =
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(a) + " >>");
        const int c = b.AddStream("", Show("B"));
        const int pb =
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(c) + " >>");
        b.Set(root, "<< /Type /Pages /Kids [" + Ref(pa) + " " + Ref(pb) +
                        "] /Count 2147483647 /Resources " + FontResources() + " >>");
        b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(root) + " >>"));
        cases.push_back(
            {"root Count 2147483647 over two leaves", b.BuildClassic(), "ok", "A\r\nB\r\n"});
    }
    {
        // [A, inner (Count 1000000000 over B), C] under a root Count of 2147483647: the
        // indices inside inner past B are skipped, and C comes after them.
        PdfBuilder b;
        const int root = b.Reserve();
        const int inner = b.Reserve();
        auto leaf = [&](int parent, const char* text) {
            const int s = b.AddStream("", Show(text));
            return b.Add("<< /Type /Page /Parent " + Ref(parent) + " /Contents " + Ref(s) + " >>");
        };
        const int pa = leaf(root, "A");
        const int pb = leaf(inner, "B");
        const int pc = leaf(root, "C");
        b.Set(inner, "<< /Type /Pages /Parent " + Ref(root) + " /Kids [" + Ref(pb) +
                         "] /Count 1000000000 >>");
        b.Set(root, "<< /Type /Pages /Kids [" + Ref(pa) + " " + Ref(inner) + " " + Ref(pc) +
                        "] /Count 2147483647 /Resources " + FontResources() + " >>");
        b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(root) + " >>"));
        cases.push_back({"huge inner Count", b.BuildClassic(), "ok", "A\r\nB\r\nC\r\n"});
    }
    ExpectEndings(cases);
}

TEST(DocHostile, TwentyThousandPagesInOneKidsArrayCostTheSameEach) {
    constexpr int kPages = 20000;
    PdfBuilder b;
    const int root = b.Reserve();
    const int content = b.AddStream("", "BT /F1 12 Tf (p) Tj ET");
    std::string kids;
    std::vector<int> pages;
    for (int i = 0; i < kPages; ++i) {
        pages.push_back(
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(content) + " >>"));
        kids += Ref(pages.back()) + " ";
    }
    b.Set(root, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) +
                    " /Resources " + FontResources() + " >>");
    b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(root) + " >>"));
    const std::string pdf = b.BuildClassic();

    // The whole run as the driver makes it, in two halves: the second half, whose indices
    // lie further into the Kids array, costs no more than the first.
    CPDFDoc doc;
    CMemoryOutput out;
    CMemoryDC dc;
    const double opening = SecondsTaken([&] { ASSERT_EQ(Open(doc, pdf), "ok"); });
    doc.m_content.SetOutput(&out);
    auto drawPages = [&](int32_t from, int32_t to) {
        return SecondsTaken([&] {
            for (doc.m_nCurPage = from; doc.m_nCurPage < to; ++doc.m_nCurPage)
                doc.DrawPage(dc);
        });
    };
    const double firstHalf = drawPages(0, kPages / 2);
    const double secondHalf = drawPages(kPages / 2, kPages);
    EXPECT_LT(secondHalf, 2 * firstHalf + 0.05) << firstHalf << " then " << secondHalf;
    // Each page costs about what a few lines of the baseline document do; reading the Kids
    // array from its start for each page would cost many times that.
    EXPECT_LT(opening + firstHalf + secondHalf, 40 * InProcessBaseline());
    std::string expected;
    for (int i = 0; i < kPages; ++i)
        expected += "p\r\n";
    EXPECT_EQ(out.m_data, expected);

    // The walk alone, now that every page is loaded: each index finds its own page.
    auto* rootDict = static_cast<CPDFDict*>(doc.GetIndirectObject(root, 0));
    int wrong = 0;
    const double walk = SecondsTaken([&] {
        for (int i = 0; i < kPages; ++i)
            wrong += doc.FindPage(i, rootDict, 0) != doc.GetIndirectObject(pages[i], 0);
    });
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(walk, 4 * InProcessBaseline());
}

TEST(DocHostile, CommentsInTrailersAreRefused) {
    std::vector<Case> cases;
    for (const char* at : {"/Size", ">>"}) {
        PdfBuilder b = OnePageBuilder();
        std::string pdf = b.BuildClassic();
        const size_t pos =
            pdf.find(at, pdf.find("trailer", static_cast<size_t>(b.LastXRefOffset())));
        pdf.insert(pos, "% a comment\n");
        cases.push_back({std::string("classic trailer, comment before ") + at, pdf,
                         Because(kParse, "dictionary: key expected")});
    }
    {
        PdfBuilder b = OnePageBuilder();
        cases.push_back({"stream dictionary", b.BuildXRefStream({.extraTrailer = "% a comment\n"}),
                         Because(kParse, "dictionary: key expected")});
    }
    ExpectEndings(cases);
}

TEST(DocHostile, OlderStreamRedescribingTheObjectItsIndexCameFrom) {
    // The older stream's Index is object 9, which the newer section puts in an object stream;
    // the older stream itself describes 9 in the file. Reading the older stream's entries
    // replaces entry 9 while its Index array, loaded through the newer entry, is in use.
    PdfBuilder b = OnePageBuilder();
    b.Set(9, "[0 11]");
    b.BuildXRefStream({.index = std::vector<int>{0, 11}, .objectNumber = 10});
    const size_t at = b.Raw().find("/Index [0 11]", static_cast<size_t>(b.LastXRefOffset()));
    ASSERT_NE(at, std::string::npos);
    b.Raw().replace(at, 13, "/Index 9 0 R");
    b.AddObjectStream({{9, "[0 11]"}});
    const std::string pdf = b.BuildXRefStream();
    std::string text;
    EXPECT_EQ(ExtractOutcome(pdf, &text), "ok");
    EXPECT_EQ(text, "A\r\n");
    // The older, in-file entry took the place of the compressed one.
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, pdf), "ok");
    EXPECT_EQ(doc.m_xref[9].StmObj(), 0);
    EXPECT_EQ(doc.GetIndirectObject(9, 0)->m_nKind, OBJ_ARRAY);
}

}  // namespace
}  // namespace vellumine::test
