// The page tree: the page count, the walk by Kids and Count, the Resources search up the
// Parent chain, the Contents list and the reading loop over the content streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/doc_test_util.h"
#include "platform/surface.h"
#include "program_limits.h"
#include "support/pdf_builder.h"

namespace vellumine::test {
namespace {

std::string Show(std::string_view text) {
    return "BT /F1 12 Tf (" + std::string(text) + ") Tj ET";
}

std::string Kids(const std::vector<int>& nums) {
    std::string s;
    for (int n : nums)
        s += (s.empty() ? "" : " ") + Ref(n);
    return "[" + s + "]";
}

// A leaf under parent whose content shows text.
int AddLeaf(PdfBuilder& b, int parent, std::string_view text, std::string_view extra = "") {
    const int content = b.AddStream("", Show(text));
    return b.Add("<< /Type /Page /Parent " + Ref(parent) + " /Contents " + Ref(content) + " " +
                 std::string(extra) + " >>");
}

// An inner node; the root carries the font resources unless extra says otherwise.
void SetNode(PdfBuilder& b, int num, const std::vector<int>& kids, int count,
             std::string_view extra = "") {
    b.Set(num, "<< /Type /Pages /Kids " + Kids(kids) + " /Count " + std::to_string(count) + " " +
                   std::string(extra) + " >>");
}

void AddCatalog(PdfBuilder& b, int pages) {
    b.SetRoot(b.Add("<< /Type /Catalog /Pages " + Ref(pages) + " >>"));
}

// A root with the font resources over leaves showing the given texts.
std::string FlatTree(int count, const std::vector<std::string>& texts) {
    PdfBuilder b;
    const int root = b.Reserve();
    std::vector<int> kids;
    for (const auto& t : texts)
        kids.push_back(AddLeaf(b, root, t));
    SetNode(b, root, kids, count, "/Resources " + FontResources());
    AddCatalog(b, root);
    return b.BuildClassic();
}

// Processes page index on a recording surface, with the text going to out.
struct PageRun {
    CPDFDoc doc;
    CMemoryOutput out;
    CRecordingDC dc;
    CSize size;

    std::string Open(std::string_view pdf) {
        std::string outcome = test::Open(doc, pdf);
        doc.m_content.SetOutput(&out);
        return outcome;
    }
    std::string Draw(int32_t index) {
        doc.m_nCurPage = index;
        return Outcome([&] { size = doc.DrawPage(dc); });
    }
    size_t Fills() const {
        size_t n = 0;
        for (const auto& line : dc.m_log)
            n += line.rfind("FillSolidRect ", 0) == 0;
        return n;
    }
};

// ---------------------------------------------------------------------------------------------
// Page count and walk.

TEST(PageTree, RootCountIsTrusted) {
    const struct {
        int count;
        std::vector<std::string> leaves;
        std::string text;
    } cases[] = {
        {2, {"A", "B"}, "A\r\nB\r\n"},
        {3, {"A", "B"}, "A\r\nB\r\n"},  // index 2 finds nothing, without an error
        {1, {"A", "B", "C"}, "A\r\n"},
        {0, {"A"}, ""},
        {-1, {"A", "B"}, ""},
    };
    for (const auto& c : cases) {
        const std::string pdf = FlatTree(c.count, c.leaves);
        CPDFDoc doc;
        ASSERT_EQ(Open(doc, pdf), "ok") << c.count;
        EXPECT_EQ(doc.m_nPages, c.count);
        std::string text;
        EXPECT_EQ(ExtractOutcome(pdf, &text), "ok") << c.count;
        EXPECT_EQ(text, c.text) << c.count;
    }
}

TEST(PageTree, IndexPastTheLeavesFindsNothingAndDrawsNothing) {
    PageRun run;
    ASSERT_EQ(run.Open(FlatTree(3, {"A", "B"})), "ok");
    auto* root = static_cast<CPDFDict*>(run.doc.GetIndirectObject(1, 0));
    // Objects: 1 root, 2 and 4 the contents, 3 and 5 the leaves.
    EXPECT_EQ(run.doc.FindPage(0, root, 0), run.doc.GetIndirectObject(3, 0));
    EXPECT_EQ(run.doc.FindPage(1, root, 0), run.doc.GetIndirectObject(5, 0));
    EXPECT_EQ(run.doc.FindPage(2, root, 0), nullptr);
    EXPECT_EQ(run.doc.FindPage(1, root, 1), run.doc.GetIndirectObject(3, 0));
    EXPECT_EQ(run.Draw(2), "ok");
    EXPECT_EQ(run.size, CSize{});
    EXPECT_TRUE(run.dc.m_log.empty());
    EXPECT_EQ(run.out.m_data, "");
}

TEST(PageTree, DrawPageNeverMovesThePageIndexBack) {
    // Count 2 over one leaf: indices from 1 on find nothing.
    PageRun run;
    ASSERT_EQ(run.Open(FlatTree(2, {"A"})), "ok");
    for (int32_t index : {1, 2, 5, 1000}) {
        EXPECT_EQ(run.Draw(index), "ok");
        EXPECT_GE(run.doc.m_nCurPage, index);
    }
    EXPECT_EQ(run.out.m_data, "");
    EXPECT_EQ(run.Draw(0), "ok");
    EXPECT_EQ(run.doc.m_nCurPage, 0);
    EXPECT_EQ(run.out.m_data, "A\r\n");
}

TEST(PageTree, RootOfTypePageIsTheOnlyPage) {
    PdfBuilder b;
    const int content = b.AddStream("", Show("single"));
    const int page = b.Add("<< /Type /Page /Resources " + FontResources() + " /Contents " +
                           Ref(content) + " >>");
    AddCatalog(b, page);
    const std::string pdf = b.BuildClassic();
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, pdf), "ok");
    EXPECT_EQ(doc.m_nPages, 1);
    EXPECT_EQ(ExtractAll(pdf), "single\r\n");
}

TEST(PageTree, InnerCountsSkipWholeSubtrees) {
    // Root Count 4: [inner (Count 1 over A, B), C, D]. B lies beyond its node's Count.
    {
        PdfBuilder b;
        const int root = b.Reserve();
        const int inner = b.Reserve();
        const int a = AddLeaf(b, inner, "A");
        const int bb = AddLeaf(b, inner, "B");
        SetNode(b, inner, {a, bb}, 1, "/Parent " + Ref(root));
        const int c = AddLeaf(b, root, "C");
        const int d = AddLeaf(b, root, "D");
        SetNode(b, root, {inner, c, d}, 4, "/Resources " + FontResources());
        AddCatalog(b, root);
        EXPECT_EQ(ExtractAll(b.BuildClassic()), "A\r\nC\r\nD\r\n");
    }
    // Root Count 4: [inner (Count 3 over A), C]. Indices 1 and 2 fall in inner and find nothing.
    {
        PdfBuilder b;
        const int root = b.Reserve();
        const int inner = b.Reserve();
        const int a = AddLeaf(b, inner, "A");
        SetNode(b, inner, {a}, 3, "/Parent " + Ref(root));
        const int c = AddLeaf(b, root, "C");
        SetNode(b, root, {inner, c}, 4, "/Resources " + FontResources());
        AddCatalog(b, root);
        const std::string pdf = b.BuildClassic();
        EXPECT_EQ(ExtractAll(pdf), "A\r\nC\r\n");
        PageRun run;
        ASSERT_EQ(run.Open(pdf), "ok");
        auto* rootDict = static_cast<CPDFDict*>(run.doc.GetIndirectObject(root, 0));
        EXPECT_EQ(run.doc.FindPage(1, rootDict, 0), nullptr);
        EXPECT_EQ(run.doc.FindPage(2, rootDict, 0), nullptr);
        EXPECT_EQ(run.doc.FindPage(3, rootDict, 0), run.doc.GetIndirectObject(c, 0));
    }
    // A negative Count moves the later kids to lower indices: [inner (Count -1), A, B] with
    // Count 2 at the root gives A the index -1 and B index 0.
    {
        PdfBuilder b;
        const int root = b.Reserve();
        const int inner = b.Reserve();
        SetNode(b, inner, {}, -1, "/Parent " + Ref(root));
        const int a = AddLeaf(b, root, "A");
        const int bb = AddLeaf(b, root, "B");
        SetNode(b, root, {inner, a, bb}, 2, "/Resources " + FontResources());
        AddCatalog(b, root);
        EXPECT_EQ(ExtractAll(b.BuildClassic()), "B\r\n");
    }
}

TEST(PageTree, WalksInAnyOrderFindWhatAFreshWalkFinds) {
    // Root Count 7: [shared, B, shared, inner2 (Count 2 over C, shared's first leaf)], where
    // shared is one inner node (Count 2 over A1, A2) listed twice: the tree is not a cycle.
    PdfBuilder b;
    const int root = b.Reserve();
    const int shared = b.Reserve();
    const int inner2 = b.Reserve();
    const int a1 = AddLeaf(b, shared, "A1");
    const int a2 = AddLeaf(b, shared, "A2");
    const int bb = AddLeaf(b, root, "B");
    const int c = AddLeaf(b, inner2, "C");
    SetNode(b, shared, {a1, a2}, 2, "/Parent " + Ref(root));
    SetNode(b, inner2, {c, a1}, 2, "/Parent " + Ref(root));
    SetNode(b, root, {shared, bb, shared, inner2}, 7, "/Resources " + FontResources());
    AddCatalog(b, root);
    const std::string pdf = b.BuildClassic();
    const std::vector<int> expected = {a1, a2, bb, a1, a2, c, a1, 0};

    auto find = [&](CPDFDoc& doc, int32_t index) {
        auto* rootDict = static_cast<CPDFDict*>(doc.GetIndirectObject(root, 0));
        return doc.FindPage(index, rootDict, 0);
    };
    CPDFDoc walked;
    ASSERT_EQ(Open(walked, pdf), "ok");
    for (int32_t index : {6, 0, 4, 3, 7, 2, 1, 5, 6, 0, 7, 3}) {
        SCOPED_TRACE(index);
        CPDFDoc fresh;
        ASSERT_EQ(Open(fresh, pdf), "ok");
        CPDFDict* first = find(fresh, index);
        const int want = expected[static_cast<size_t>(index)];
        EXPECT_EQ(first, want ? fresh.GetIndirectObject(want, 0) : nullptr);
        EXPECT_EQ(find(walked, index), want ? walked.GetIndirectObject(want, 0) : nullptr);
    }
    EXPECT_EQ(ExtractAll(pdf), "A1\r\nA2\r\nB\r\nA1\r\nA2\r\nC\r\nA1\r\n");
}

// A walk may start at the inner node above the page the last walk found, when the index
// reaches that node the same way. Walks in sequence on one document must still find what a
// fresh walk finds, fail where it fails (a Kids array leading back up the path) and report
// the same next index when they find nothing.
TEST(PageTree, WalksFromTheLastInnerNodeFindWhatAFreshWalkFinds) {
    struct Tree {
        const char* name;
        std::string pdf;
        std::vector<int> leaves;  // object numbers, to name what a walk found
        int root;
    };
    std::vector<Tree> trees;
    {
        // Three levels: root [N1 [L1 [a b] L2 [c]] N2 [L3 [d e]]], counts as they are.
        PdfBuilder b;
        const int root = b.Reserve(), n1 = b.Reserve(), n2 = b.Reserve();
        const int l1 = b.Reserve(), l2 = b.Reserve(), l3 = b.Reserve();
        const int a = AddLeaf(b, l1, "a"), bb = AddLeaf(b, l1, "b"), c = AddLeaf(b, l2, "c");
        const int d = AddLeaf(b, l3, "d"), e = AddLeaf(b, l3, "e");
        SetNode(b, l1, {a, bb}, 2);
        SetNode(b, l2, {c}, 1);
        SetNode(b, l3, {d, e}, 2);
        SetNode(b, n1, {l1, l2}, 3);
        SetNode(b, n2, {l3}, 2);
        SetNode(b, root, {n1, n2}, 5, "/Resources " + FontResources());
        AddCatalog(b, root);
        trees.push_back({"regular", b.BuildClassic(), {a, bb, c, d, e}, root});
    }
    {
        // Counts that lie: L1 says 1 over [a b], N2 says 4 over L3 [d] and a node with Count 0,
        // L3 says -1 over [d e].
        PdfBuilder b;
        const int root = b.Reserve(), n1 = b.Reserve(), n2 = b.Reserve();
        const int l1 = b.Reserve(), l3 = b.Reserve(), empty = b.Reserve();
        const int a = AddLeaf(b, l1, "a"), bb = AddLeaf(b, l1, "b");
        const int d = AddLeaf(b, l3, "d"), e = AddLeaf(b, l3, "e");
        SetNode(b, l1, {a, bb}, 1);
        SetNode(b, l3, {d, e}, -1);
        SetNode(b, empty, {}, 0);
        SetNode(b, n1, {l1}, 1);
        SetNode(b, n2, {l3, empty, d, e}, 4);
        SetNode(b, root, {n1, n2, e}, 7, "/Resources " + FontResources());
        AddCatalog(b, root);
        trees.push_back({"lying counts", b.BuildClassic(), {a, bb, d, e}, root});
    }
    {
        // root [N1 [L1 [a b]] N2 [L2 [c root]]]: the index after c leads from L2 back to the
        // root, which a walk starting at L2 must still see as a node of its own path.
        PdfBuilder b;
        const int root = b.Reserve(), n1 = b.Reserve(), n2 = b.Reserve();
        const int l1 = b.Reserve(), l2 = b.Reserve();
        const int a = AddLeaf(b, l1, "a"), bb = AddLeaf(b, l1, "b"), c = AddLeaf(b, l2, "c");
        SetNode(b, l1, {a, bb}, 2);
        SetNode(b, l2, {c, root}, 3);
        SetNode(b, n1, {l1}, 2);
        SetNode(b, n2, {l2}, 3);
        SetNode(b, root, {n1, n2}, 5, "/Resources " + FontResources());
        AddCatalog(b, root);
        trees.push_back({"cycle below", b.BuildClassic(), {a, bb, c}, root});
    }
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.name);
        auto find = [&](CPDFDoc& doc, int32_t index) {
            auto* rootDict = static_cast<CPDFDict*>(doc.GetIndirectObject(tree.root, 0));
            std::string found;
            int64_t next = -1;
            const std::string outcome = Outcome([&] {
                CPDFDict* page = doc.FindPage(index, rootDict, 0, &next);
                found = "none, next " + std::to_string(next);
                for (int leaf : tree.leaves)
                    if (page && page == doc.GetIndirectObject(leaf, 0))
                        found = "leaf " + std::to_string(leaf);
            });
            return outcome == "ok" ? found : outcome;
        };
        CPDFDoc walked;
        ASSERT_EQ(Open(walked, tree.pdf), "ok");
        std::vector<int32_t> order;
        for (int32_t i = -2; i <= 7; ++i)
            order.push_back(i);
        for (int32_t i : {4, 1, 3, 0, 2, 2, 5, 1})
            order.push_back(i);
        for (int32_t index : order) {
            SCOPED_TRACE(index);
            CPDFDoc fresh;
            ASSERT_EQ(Open(fresh, tree.pdf), "ok");
            EXPECT_EQ(find(walked, index), find(fresh, index));
        }
    }
}

TEST(PageTree, ADocumentOpenedAgainWalksItsNewTree) {
    // What the walks remember (the root, the inner nodes) goes with Close.
    PageRun run;
    ASSERT_EQ(run.Open(FlatTree(2, {"A", "B"})), "ok");
    EXPECT_EQ(run.Draw(1), "ok");
    run.doc.Close();
    ASSERT_EQ(run.Open(FlatTree(3, {"C", "D", "E"})), "ok");
    for (int32_t index : {0, 1, 2})
        EXPECT_EQ(run.Draw(index), "ok");
    EXPECT_EQ(run.out.m_data, "B\r\nC\r\nD\r\nE\r\n");
}

// Root [A, kid] with the given Count; kid is written into the Kids array as given. Objects:
// 1 root, 2 A's content, 3 A, 4 a content stream showing "B", then `more` in order.
std::string TreeWithSecondKid(std::string_view kid, int count,
                              const std::vector<std::string>& more = {}) {
    PdfBuilder b;
    const int root = b.Reserve();
    const int a = AddLeaf(b, root, "A");
    b.AddStream("", Show("B"));
    for (const auto& body : more)
        b.Add(body);
    b.Set(root, "<< /Type /Pages /Kids [" + Ref(a) + " " + std::string(kid) + "] /Count " +
                    std::to_string(count) + " /Resources " + FontResources() + " >>");
    AddCatalog(b, root);
    return b.BuildClassic();
}

TEST(PageTree, KidsAreReadOnlyAsFarAsTheIndexNeeds) {
    // Count 1: the faulty second kid is never read.
    EXPECT_EQ(ExtractAll(TreeWithSecondKid("42", 1)), "A\r\n");
    // Count 2: the second index reaches it; the first page's text stays.
    std::string text;
    EXPECT_EQ(ExtractOutcome(TreeWithSecondKid("42", 2), &text), kParse);
    EXPECT_EQ(text, "A\r\n");
}

// A chain of inner nodes, each with one kid, over one leaf at the given depth (the root is at
// depth 0). The walk reaches a leaf as deep as the tree depth bound and no deeper.
TEST(PageTree, LeavesAreFoundDownToTheDepthBound) {
    for (const int depth : {1, limits::kMaxTreeDepth, limits::kMaxTreeDepth + 1}) {
        PdfBuilder b;
        std::vector<int> nodes;
        for (int d = 0; d < depth; ++d)
            nodes.push_back(b.Reserve());
        const int content = b.AddStream("", Show("deep"));
        const int leaf = b.Add("<< /Type /Page /Parent " + Ref(nodes.back()) + " /Resources " +
                               FontResources() + " /Contents " + Ref(content) + " >>");
        for (int d = 0; d < depth; ++d)
            SetNode(b, nodes[d], {d + 1 < depth ? nodes[d + 1] : leaf}, 1,
                    d == 0 ? "" : "/Parent " + Ref(nodes[d - 1]));
        AddCatalog(b, nodes.front());
        PageRun run;
        ASSERT_EQ(run.Open(b.BuildClassic()), "ok") << depth;
        const bool within = depth <= limits::kMaxTreeDepth;
        // A second walk goes down the kids already read.
        std::string expected;
        for (int pass = 0; pass < 2; ++pass) {
            if (within) expected += "deep\r\n";
            EXPECT_EQ(run.Draw(0), within ? "ok" : kParse) << depth;
            EXPECT_EQ(run.out.m_data, expected) << depth;
        }
    }
}

TEST(PageTree, KidsOfTheWrongKindFail) {
    const struct {
        const char* name;
        std::string kid;
        std::vector<std::string> more;
        std::string expected;
        std::string text;
    } cases[] = {
        {"integer", "42", {}, kParse, "A\r\n"},
        {"reference to an integer", "5 0 R", {"42"}, kParse, "A\r\n"},
        {"string", "(kid)", {}, kParse, "A\r\n"},
        {"array", "[3 0 R]", {}, kParse, "A\r\n"},
        {"malformed hex string", "<z ", {}, kParse, "A\r\n"},
        {"reference to a missing object", "99 0 R", {}, kParse, "A\r\n"},
        {"stream", "4 0 R", {}, kParse, "A\r\n"},
        {"dictionary of another Type", "<< /Type /Font >>", {}, kParse, "A\r\n"},
        {"dictionary without Type", "<< /Count 1 >>", {}, kParse, "A\r\n"},
        {"Type a string", "<< /Type (Page) >>", {}, kParse, "A\r\n"},
        {"Pages without Count", "<< /Type /Pages /Kids [] >>", {}, kParse, "A\r\n"},
        {"Pages with a real Count", "<< /Type /Pages /Kids [] /Count 1.0 >>", {}, kParse, "A\r\n"},
        {"Pages without Kids, reached", "<< /Type /Pages /Count 1 >>", {}, kParse, "A\r\n"},
        {"empty Pages node", "<< /Type /Pages /Kids [] /Count 0 >>", {}, "ok", "A\r\n"},
        {"direct page",
         "<< /Type /Page /Resources " + FontResources() + " /Contents 4 0 R >>",
         {},
         "ok",
         "A\r\nB\r\n"},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(ExtractOutcome(TreeWithSecondKid(c.kid, 2, c.more), &text), c.expected) << c.name;
        EXPECT_EQ(text, c.text) << c.name;
    }
}

TEST(PageTree, RootAndPagesAreRequiredWhenOpening) {
    const struct {
        const char* name;
        std::string trailer;  // the trailer's entries
        std::string catalog;  // object 1
        std::string pages;    // object 2
    } cases[] = {
        {"no Root", "", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Page >>"},
        {"Root not a dictionary", "/Root [1 0 R]", "<< /Pages 2 0 R >>", "<< /Type /Page >>"},
        {"Root free", "/Root 3 0 R", "<< /Pages 2 0 R >>", "<< /Type /Page >>"},
        {"no Pages", "/Root 1 0 R", "<< /Type /Catalog >>", "<< /Type /Page >>"},
        {"Pages an array", "/Root 1 0 R", "<< /Pages [2 0 R] >>", "<< /Type /Page >>"},
        {"Pages of Type Catalog", "/Root 1 0 R", "<< /Pages 2 0 R >>",
         "<< /Type /Catalog /Kids [] /Count 0 >>"},
        {"Pages without Type", "/Root 1 0 R", "<< /Pages 2 0 R >>", "<< /Kids [] /Count 0 >>"},
        {"Pages without Count", "/Root 1 0 R", "<< /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"},
        {"Count a real", "/Root 1 0 R", "<< /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [] /Count 2.0 >>"},
        {"Count a reference to a name", "/Root 1 0 R", "<< /Pages 2 0 R >>",
         "<< /Type /Pages /Kids [] /Count 1 0 R >>"},
    };
    for (const auto& c : cases) {
        PdfBuilder b;
        b.Add(c.catalog);
        b.Add(c.pages);
        b.Free(3, 1, 0);
        EXPECT_EQ(OpenOutcome(b.BuildClassic({.trailer = c.trailer})), kParse) << c.name;
    }
    // The same with a Count referring to an integer opens.
    PdfBuilder b;
    b.Add("<< /Pages 2 0 R >>");
    b.Add("<< /Type /Pages /Kids [] /Count 3 0 R >>");
    b.Add("7");
    CPDFDoc doc;
    ASSERT_EQ(Open(doc, b.BuildClassic({.trailer = "/Root 1 0 R"})), "ok");
    EXPECT_EQ(doc.m_nPages, 7);
}

TEST(PageTree, UnopenedDocumentHasNoPages) {
    PageRun run;
    EXPECT_EQ(run.doc.m_nPages, 0);
    EXPECT_EQ(run.Draw(0), "ok");
    EXPECT_EQ(run.size, CSize{});
    EXPECT_TRUE(run.dc.m_log.empty());
}

// ---------------------------------------------------------------------------------------------
// Resources.

TEST(PageResources, NearestDictionaryUpTheParentChainWins) {
    // root (fonts) -> inner -> leaf; leafExtra gives the leaf its own Resources.
    auto build = [](std::string_view leafExtra, std::string_view content) {
        PdfBuilder b;
        const int root = b.Reserve();
        const int inner = b.Reserve();
        const int stream = b.AddStream("", content);
        const int leaf = b.Add("<< /Type /Page /Parent " + Ref(inner) + " /Contents " +
                               Ref(stream) + " " + std::string(leafExtra) + " >>");
        SetNode(b, inner, {leaf}, 1, "/Parent " + Ref(root));
        SetNode(b, root, {inner}, 1, "/Resources " + FontResources());
        AddCatalog(b, root);
        return b.BuildClassic();
    };
    // The grandparent's resources are used.
    {
        PageRun run;
        ASSERT_EQ(run.Open(build("", Show("grand"))), "ok");
        EXPECT_EQ(run.Draw(0), "ok");
        EXPECT_EQ(run.out.m_data, "grand\r\n");
        auto* root = static_cast<CPDFDict*>(run.doc.GetIndirectObject(1, 0));
        EXPECT_EQ(run.doc.m_pPageResources, root->Lookup("Resources", OBJ_DICT, true));
    }
    // An empty dictionary of the page's own wins over the grandparent's.
    {
        PageRun run;
        ASSERT_EQ(run.Open(build("/Resources << >>", "0 0 m")), "ok");
        EXPECT_EQ(run.Draw(0), "ok");
        auto* leaf = static_cast<CPDFDict*>(run.doc.GetIndirectObject(4, 0));
        ASSERT_NE(run.doc.m_pPageResources, nullptr);
        EXPECT_EQ(run.doc.m_pPageResources, leaf->Lookup("Resources", OBJ_DICT, true));
        const auto& entries = run.doc.m_pPageResources->m_pEntries;
        EXPECT_TRUE(!entries || entries->Size() == 0);
    }
    // The dictionaries are not merged: F1 of the grandparent is not seen from the page.
    const std::string ownF2 = "/Resources " + FontResources("F2");
    EXPECT_EQ(ExtractOutcome(build(ownF2, Show("merged"))), kParse);
    EXPECT_EQ(ExtractAll(build(ownF2, "BT /F2 12 Tf (own) Tj ET")), "own\r\n");
    // A Resources entry of another kind is an error, not skipped.
    EXPECT_EQ(ExtractOutcome(build("/Resources [1 0 R]", Show("x"))), kParse);
    EXPECT_EQ(ExtractOutcome(build("/Parent 1", Show("x"))), kParse);
}

// The Parent chain is followed for as many nodes as a tree may be deep, counting the page:
// a page under the root whose Parent leads through `links` plain dictionaries, the last of
// them holding the fonts, finds them up to the bound and fails one link further.
TEST(PageResources, ParentChainIsFollowedUpToTheDepthBound) {
    for (const int links : {1, limits::kMaxTreeDepth, limits::kMaxTreeDepth + 1}) {
        PdfBuilder b;
        const int root = b.Reserve();
        std::vector<int> chain;
        for (int i = 0; i < links; ++i)
            chain.push_back(b.Reserve());
        for (int i = 0; i < links; ++i)
            b.Set(chain[i], i + 1 < links ? "<< /Parent " + Ref(chain[i + 1]) + " >>"
                                          : "<< /Resources " + FontResources() + " >>");
        const int content = b.AddStream("", Show("far"));
        const int leaf = b.Add("<< /Type /Page /Parent " + Ref(chain.front()) + " /Contents " +
                               Ref(content) + " >>");
        SetNode(b, root, {leaf}, 1);
        AddCatalog(b, root);
        const bool within = links <= limits::kMaxTreeDepth;
        std::string text;
        EXPECT_EQ(ExtractOutcome(b.BuildClassic(), &text), within ? "ok" : kParse) << links;
        EXPECT_EQ(text, within ? "far\r\n" : "") << links;
    }
}

TEST(PageResources, ContentsWithoutResourcesAnywhereFail) {
    PdfBuilder b;
    b.AddPages({Show("x")}, "");
    std::string text;
    EXPECT_EQ(ExtractOutcome(b.BuildClassic(), &text), kParse);
    EXPECT_EQ(text, "");
    // Without Contents either, the page is skipped without an error.
    PdfBuilder c;
    const int root = c.Reserve();
    const int leaf = c.Add("<< /Type /Page /Parent " + Ref(root) + " >>");
    SetNode(c, root, {leaf}, 1);
    AddCatalog(c, root);
    EXPECT_EQ(ExtractOutcome(c.BuildClassic()), "ok");
}

// ---------------------------------------------------------------------------------------------
// Contents.

// One page whose Contents entry is `contents` (the whole entry, or empty for none); objects
// 3 and 4 are streams with the given data (by default showing "one" and "two"), 5 a
// dictionary.
std::string PageWithContents(std::string_view contents, std::string_view first = "",
                             std::string_view second = "") {
    PdfBuilder b;
    const int root = b.Reserve();
    const int page = b.Reserve();
    b.AddStream("", first.empty() ? Show("one") : first);
    b.AddStream("", second.empty() ? Show("two") : second);
    b.Add("<< /Length 0 >>");
    b.Set(page, "<< /Type /Page /Parent " + Ref(root) + " " + std::string(contents) + " >>");
    SetNode(b, root, {page}, 1, "/Resources " + FontResources());
    AddCatalog(b, root);
    return b.BuildClassic();
}

TEST(PageContents, PageWithoutContentsIsNeitherSetUpNorDrawn) {
    PageRun run;
    ASSERT_EQ(run.Open(PageWithContents("")), "ok");
    EXPECT_EQ(run.Draw(0), "ok");
    EXPECT_EQ(run.size, CSize{});
    EXPECT_TRUE(run.dc.m_log.empty());
    EXPECT_EQ(run.out.m_data, "");
    EXPECT_EQ(run.doc.m_pPageResources, nullptr);
}

TEST(PageContents, EmptyArrayIsSetUpAndFilledButRunsNothing) {
    PageRun run;
    ASSERT_EQ(run.Open(PageWithContents("/Contents [] /MediaBox [0 0 72 144]")), "ok");
    EXPECT_EQ(run.Draw(0), "ok");
    EXPECT_GT(run.size.cx, 0);
    EXPECT_EQ(run.size.cy, 2 * run.size.cx);
    ASSERT_EQ(run.Fills(), 1u);
    EXPECT_NE(std::find_if(run.dc.m_log.begin(), run.dc.m_log.end(),
                           [&](const std::string& line) {
                               return line.rfind("FillSolidRect 0 0 " +
                                                     std::to_string(run.size.cx) + " " +
                                                     std::to_string(run.size.cy) + " ",
                                                 0) == 0;
                           }),
              run.dc.m_log.end());
    EXPECT_EQ(run.out.m_data, "");
    EXPECT_NE(run.doc.m_pPageResources, nullptr);
}

TEST(PageContents, StreamsRunInOrderAsSeparateStreams) {
    const struct {
        const char* name;
        std::string contents, first, second;
        std::string text;
    } cases[] = {
        {"one stream", "/Contents 3 0 R", "", "", "one\r\n"},
        {"array", "/Contents [3 0 R 4 0 R]", "", "", "one\r\ntwo\r\n"},
        {"array in the other order", "/Contents [4 0 R 3 0 R]", "", "", "two\r\none\r\n"},
        {"the same stream twice", "/Contents [3 0 R 3 0 R]", "", "", "one\r\none\r\n"},
        {"direct array of one", "/Contents [4 0 R]", "", "", "two\r\n"},
        {"operand carried into the next stream", "/Contents [3 0 R 4 0 R]", "BT /F1 12 Tf (Hello)",
         "Tj ET", "Hello\r\n"},
        {"text object across streams", "/Contents [3 0 R 4 0 R]", "BT /F1 12 Tf (A) Tj",
         "(B) Tj ET", "AB\r\n"},
        {"operator split across streams", "/Contents [3 0 R 4 0 R]", "BT /F1 12 Tf (Hi) Tj E", "T",
         ""},
        {"operator whole in the next stream", "/Contents [3 0 R 4 0 R]", "BT /F1 12 Tf (Hi) Tj",
         "ET", "Hi\r\n"},
        {"malformed hex string skipped", "/Contents 3 0 R", "BT /F1 12 Tf <z (ok) Tj ET", "",
         "ok\r\n"},
    };
    for (const auto& c : cases) {
        PageRun run;
        ASSERT_EQ(run.Open(PageWithContents(c.contents, c.first, c.second)), "ok") << c.name;
        EXPECT_EQ(run.Draw(0), "ok") << c.name;
        EXPECT_EQ(run.out.m_data, c.text) << c.name;
        EXPECT_TRUE(run.doc.m_contents.empty()) << c.name;
        EXPECT_EQ(run.Fills(), 1u) << c.name;
    }
}

TEST(PageContents, ElementsOfTheWrongKind) {
    const struct {
        const char* name;
        std::string contents;
        std::string expected;
    } cases[] = {
        {"dictionary element", "/Contents [3 0 R 5 0 R]", kUndefined},
        {"integer element", "/Contents [3 0 R 42]", kUndefined},
        {"string element", "/Contents [3 0 R (s)]", kUndefined},
        {"array element", "/Contents [3 0 R [4 0 R]]", kUndefined},
        {"malformed hex element", "/Contents [3 0 R <z ]", kUndefined},
        {"element referring to a missing object", "/Contents [3 0 R 99 0 R]", kParse},
    };
    for (const auto& c : cases) {
        PageRun run;
        ASSERT_EQ(run.Open(PageWithContents(c.contents)), "ok") << c.name;
        EXPECT_EQ(run.Draw(0), c.expected) << c.name;
        // The list is made before any stream runs: the first stream shows nothing.
        EXPECT_EQ(run.out.m_data, "") << c.name;
        EXPECT_EQ(run.Fills(), 1u) << c.name;
    }
    for (const char* contents : {"/Contents 5 0 R", "/Contents 42", "/Contents /x"}) {
        PageRun run;
        ASSERT_EQ(run.Open(PageWithContents(contents)), "ok") << contents;
        EXPECT_EQ(run.Draw(0), kParse) << contents;
        EXPECT_TRUE(run.dc.m_log.empty()) << contents;
    }
}

// Two pages whose Contents are both the stream object kContentNum, its data under a Filter when
// flate, else plain.
constexpr int kContentNum = 2;
std::string TwoPagesOneStream(const std::string& data, bool flate, bool asArray) {
    PdfBuilder b;
    const int root = b.Reserve();
    const int content = b.AddStream("", data, flate);
    EXPECT_EQ(content, kContentNum);
    const std::string contents =
        asArray ? "[" + Ref(content) + " " + Ref(content) + "]" : Ref(content);
    std::vector<int> kids;
    for (int i = 0; i < 2; ++i)
        kids.push_back(
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + contents + " >>"));
    SetNode(b, root, kids, 2, "/Resources " + FontResources());
    AddCatalog(b, root);
    return b.BuildClassic();
}

TEST(PageContents, ContentRunAgainGivesTheSameText) {
    // Large enough that the inflated bytes are many times any small buffer.
    const std::string padding(256 * 1024, ' ');
    const std::string large = Show("big") + padding;
    const struct {
        const char* name;
        std::string data;
        bool flate, asArray;
        std::string pageText;
    } cases[] = {
        {"unfiltered", large, false, false, "big\r\n"},
        {"small inflated content", Show("small"), true, false, "small\r\n"},
        {"large inflated content", large, true, false, "big\r\n"},
        {"large inflated content twice within a page", large, true, true, "big\r\nbig\r\n"},
    };
    for (const auto& c : cases) {
        PageRun run;
        ASSERT_EQ(run.Open(TwoPagesOneStream(c.data, c.flate, c.asArray)), "ok") << c.name;
        auto* stream = dynamic_cast<CPDFStream*>(run.doc.GetIndirectObject(kContentNum, 0));
        ASSERT_NE(stream, nullptr) << c.name;
        std::string text;
        for (int32_t page = 0; page < 2; ++page) {
            EXPECT_EQ(run.Draw(page), "ok") << c.name;
            text += c.pageText;
            EXPECT_EQ(run.out.m_data, text) << c.name << ", page " << page;
        }
        // A reader after the pages gets the same bytes.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()),
                              static_cast<size_t>(stream->GetDataLength())),
                  c.data)
            << c.name;
    }
}

TEST(PageContents, ObjectStreamRunAsContentStillGivesItsObjects) {
    // Objects loaded from the object stream before and after it runs as a page's content.
    PdfBuilder b;
    const int root = b.Reserve();
    const int page = b.Reserve();
    const std::string padding(256 * 1024, ' ');
    const int container = b.AddObjectStream({{20, "(first)" + padding}, {21, "(second)"}});
    b.Set(page, "<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(container) + " >>");
    SetNode(b, root, {page}, 1, "/Resources " + FontResources());
    AddCatalog(b, root);
    PageRun run;
    ASSERT_EQ(run.Open(b.BuildXRefStream()), "ok");
    EXPECT_EQ(ObjectText(run.doc, 20), "first");
    CPDFObject* first = run.doc.GetIndirectObject(20, 0);
    // The stream's data is numbers and strings with no operator: it shows nothing.
    EXPECT_EQ(run.Draw(0), "ok");
    EXPECT_EQ(run.out.m_data, "");
    EXPECT_EQ(ObjectText(run.doc, 21), "second");
    EXPECT_EQ(run.doc.GetIndirectObject(20, 0), first);
    EXPECT_EQ(ObjectText(run.doc, 20), "first");
}

TEST(PageContents, ContentGivenBackKeepsTheBytesOthersPointInto) {
    // A page's decoded content is given back after it runs, but not an object stream's, whose
    // objects point into it: here a content stream kept inside the object stream, run before,
    // as and after the object stream itself runs as a page's content. Holding a pointer into
    // bytes given back would read freed memory on the third page.
    PdfBuilder b;
    const int root = b.Reserve();
    const std::string inner = "BT /F1 12 Tf (in) Tj ET";
    const int container = b.AddObjectStream({{40, "<< /Length " + std::to_string(inner.size()) +
                                                      " >>\nstream\n" + inner + "\nendstream"}});
    std::vector<int> pages;
    for (const int contents : {40, container, 40})
        pages.push_back(
            b.Add("<< /Type /Page /Parent " + Ref(root) + " /Contents " + Ref(contents) + " >>"));
    SetNode(b, root, pages, 3, "/Resources " + FontResources());
    AddCatalog(b, root);
    // The object stream run as content: "40 0" and the stream's dictionary as operands, the
    // keywords stream and endstream run as no operator, and the text object between them.
    EXPECT_EQ(ExtractAll(b.BuildXRefStream()), "in\r\nin\r\nin\r\n");
}

}  // namespace
}  // namespace vellumine::test
