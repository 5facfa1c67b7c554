// The page tree and the processing of one page.
#include <algorithm>

#include "document/document.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

CPDFDict& CPDFDoc::RootPages() {
    auto* root = static_cast<CPDFDict*>(m_trailers[0]->Lookup("Root", OBJ_DICT, true));
    return *static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
}

void CPDFDoc::CountPages() {
    m_nPages = 0;
    if (m_trailers.empty()) return;
    CPDFDict& pages = RootPages();
    const std::string_view type = pages.Lookup("Type", OBJ_NAME, true)->m_text;
    if (type == "Pages")
        m_nPages = pages.Lookup("Count", OBJ_INTEGER, true)->GetInt();
    else if (type == "Page")
        m_nPages = 1;
    else
        ThrowPDFException(PDF_PARSE, "pages: root Type");
}

CPDFDoc::CPageNode* CPDFDoc::InnerNode(CPDFDict* node) {
    // A node met before as an inner node has Type Pages and its Kids looked up already.
    auto known = m_pageNodes.find(node);
    if (known != m_pageNodes.end()) return &known->second;
    const std::string_view type = node->Lookup("Type", OBJ_NAME, true)->m_text;
    if (type == "Page") return nullptr;
    if (type != "Pages") ThrowPDFException(PDF_PARSE, "pages: node Type");
    CPageNode& made = m_pageNodes[node];
    made.m_pKids = static_cast<const CPDFArray*>(node->Lookup("Kids", OBJ_ARRAY, true));
    return &made;
}

size_t CPDFDoc::KidFor(CPageNode& node, int64_t target) {
    // The kid holding the index is the first whose running page count exceeds it, which is
    // also the first whose largest running count so far exceeds it. The largest counts never
    // fall, so the kids read so far are searched by halving, and more are read, in order and
    // only as far as needed, when the last one read does not exceed the target: a faulty kid
    // is met exactly when a walk over the array would meet it.
    std::vector<CPageKid>& kids = node.m_kids;
    if (!kids.empty() && kids.back().m_nMaxSum > target)
        return static_cast<size_t>(
            std::ranges::upper_bound(kids, target, {}, &CPageKid::m_nMaxSum) - kids.begin());
    const CPDFArray& array = *node.m_pKids;
    while (static_cast<int32_t>(kids.size()) < array.GetSize()) {
        CPDFObject* kid = array.GetResolvedAt(static_cast<int32_t>(kids.size()));
        if (!kid || kid->m_nKind != OBJ_DICT)
            ThrowPDFException(PDF_PARSE, "pages: kid not a dictionary");
        auto* dict = static_cast<CPDFDict*>(kid);
        const std::string_view type = dict->Lookup("Type", OBJ_NAME, true)->m_text;
        const bool leaf = type == "Page";
        if (!leaf && type != "Pages") ThrowPDFException(PDF_PARSE, "pages: kid Type");
        const int64_t count = leaf ? 1 : dict->Lookup("Count", OBJ_INTEGER, true)->GetInt();
        const int64_t sum = (kids.empty() ? 0 : kids.back().m_nSum) + count;
        const int64_t maxSum = kids.empty() ? sum : std::max(kids.back().m_nMaxSum, sum);
        kids.push_back({dict, sum, maxSum});
        if (maxSum > target) return kids.size() - 1;
    }
    return kids.size();
}

CPDFDict* CPDFDoc::FindPage(int32_t index, CPDFDict* node, int64_t before, int64_t* nextIndex) {
    const uint64_t walk = ++m_nPageWalks;
    // Indices below upper take the same path as this one; once nothing is found, the walk
    // finds nothing for any of them.
    int64_t upper = INT64_MAX;
    for (int depth = 0;; ++depth) {
        if (depth > limits::kMaxTreeDepth) ThrowPDFException(PDF_PARSE, "pages: tree too deep");
        CPageNode* inner = InnerNode(node);
        if (!inner) return node;
        // A Kids array that leads back to a node of this walk makes the descent endless, or
        // one level deeper for every further index: either way the tree is a cycle.
        if (inner->m_nWalk == walk) ThrowPDFException(PDF_PARSE, "pages: cycle");
        inner->m_nWalk = walk;
        const size_t k = KidFor(*inner, static_cast<int64_t>(index) - before);
        const std::vector<CPageKid>& kids = inner->m_kids;
        if (k == kids.size()) {
            if (nextIndex) *nextIndex = upper;
            return nullptr;
        }
        const CPageKid& kid = kids[k];
        const int64_t kidBefore = before + (k == 0 ? 0 : kids[k - 1].m_nSum);
        upper = std::min(upper, before + kid.m_nSum);
        before = kidBefore;
        node = kid.m_pDict;
    }
}

CSize CPDFDoc::DrawPage(CDC& dc) {
    if (m_trailers.empty()) return {};
    int64_t next = INT64_MAX;
    CPDFDict* page = FindPage(m_nCurPage, &RootPages(), 0, &next);
    if (!page) {
        // Every index below 'next' finds nothing either, and finding nothing has no effect:
        // move the page index on to just before it, so that a page count far larger than the
        // tree does not cost a walk per index. The index only ever moves forward.
        const int64_t last = std::min<int64_t>(next, m_nPages) - 1;
        if (last > m_nCurPage) m_nCurPage = static_cast<int32_t>(last);
        return {};
    }

    // Resources: the nearest dictionary up the Parent chain, most often the page's own.
    auto* resources = static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, false));
    if (!resources) resources = InheritedResources(*page);

    CPDFObject* contents = page->Lookup("Contents", OBJ_ARRAY | OBJ_STREAM, false);
    if (!contents) return {};
    const CSize size = m_content.PageSetup(page, &dc, m_fScale);
    m_contents.clear();
    dc.FillSolidRect(0, 0, size.cx, size.cy, GetSysColor(COLOR_WINDOW));
    if (contents->m_nKind == OBJ_STREAM) {
        m_contents.push_back(contents);
    } else {
        const auto& array = static_cast<const CPDFArray&>(*contents);
        for (int32_t i = 0; i < array.GetSize(); ++i) {
            CPDFObject* s = array.GetResolvedAt(i);
            if (!s || s->m_nKind != OBJ_STREAM)
                ThrowPSException(PS_UNDEFINED, "contents: not a stream");
            m_contents.push_back(s);
        }
    }
    m_pPageResources = resources;
    RunContents();
    return size;
}

CPDFDict* CPDFDoc::InheritedResources(CPDFDict& page) {
    // The nodes met on the way up, the page first; the page itself has been asked already.
    std::vector<const CPDFDict*> visited{&page};
    for (auto* node = static_cast<CPDFDict*>(page.Lookup("Parent", OBJ_DICT, false)); node;) {
        if (std::find(visited.begin(), visited.end(), node) != visited.end() ||
            visited.size() > static_cast<size_t>(limits::kMaxTreeDepth))
            ThrowPDFException(PDF_PARSE, "pages: Parent loop");
        visited.push_back(node);
        if (auto* resources = static_cast<CPDFDict*>(node->Lookup("Resources", OBJ_DICT, false)))
            return resources;
        node = static_cast<CPDFDict*>(node->Lookup("Parent", OBJ_DICT, false));
    }
    return nullptr;
}

void CPDFDoc::RunContents() {
    for (CPDFObject* s : m_contents) {
        if (!s || !s->Is(OBJ_STREAM)) ThrowPSException(PS_UNDEFINED, "contents: not a stream");
        auto* stream = static_cast<CPDFStream*>(s);
        m_content.RunStream(stream, m_pPageResources);
        stream->ReleaseDecoded();
    }
    m_contents.clear();
}

}  // namespace vellumine
