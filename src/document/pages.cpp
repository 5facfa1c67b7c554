// The page tree and the processing of one page.
#include <algorithm>

#include "document/document.h"
#include "driver/exceptions.h"
#include "program_limits.h"

namespace vellumine {

CPDFDict& CPDFDoc::RootPages(const CPDFDict& trailer) {
    // Lookups on loaded objects give the same answer every time: the walk from the trailer
    // is made once per trailer.
    if (&trailer == m_pRootTrailer) return *m_pRootPages;
    auto* root = static_cast<CPDFDict*>(trailer.Lookup("Root", OBJ_DICT, true));
    auto* pages = static_cast<CPDFDict*>(root->Lookup("Pages", OBJ_DICT, true));
    m_pRootTrailer = &trailer;
    m_pRootPages = pages;
    return *pages;
}

void CPDFDoc::CountPages() {
    m_nPages = 0;
    if (m_trailers.empty()) return;
    CPDFDict& pages = RootPages(*m_trailers[0]);
    const std::string_view type = pages.Lookup("Type", OBJ_NAME, true)->m_text;
    if (type == "Pages")
        m_nPages = pages.Lookup("Count", OBJ_INTEGER, true)->GetInt();
    else if (type == "Page")
        m_nPages = 1;
    else
        ThrowPDFException(PDF_PARSE);
}

int64_t CPDFDoc::PageCount(CPDFDict& node, bool& leaf) {
    const std::string_view type = node.Lookup("Type", OBJ_NAME, true)->m_text;
    leaf = type == "Page";
    if (leaf) return 1;
    if (type == "Pages") return node.Lookup("Count", OBJ_INTEGER, true)->GetInt();
    ThrowPDFException(PDF_PARSE);
}

void CPDFDoc::KeepWalk(const CPDFDict* start, int64_t startBefore, const CWalkState& parent,
                       const std::vector<CPageNode*>& path) {
    m_walkStart.start = start;
    m_walkStart.startBefore = startBefore;
    m_walkStart.state = parent;
    m_walkStart.inner = path.back();
    m_walkStart.above.assign(path.begin(), path.end() - 1);
}

CPDFDoc::CPageNode* CPDFDoc::InnerNode(CPDFDict* node) {
    // A node met before as an inner node has Type Pages and its Kids looked up already.
    auto known = m_pageNodes.find(node);
    if (known != m_pageNodes.end() && known->second.kidsArray) return &known->second;
    const std::string_view type = node->Lookup("Type", OBJ_NAME, true)->m_text;
    if (type == "Page") return nullptr;
    if (type != "Pages") ThrowPDFException(PDF_PARSE);
    if (known == m_pageNodes.end()) known = m_pageNodes.try_emplace(node).first;
    return &known->second;
}

void CPDFDoc::LoadKids(CPageNode& cache, const CPDFDict& node) {
    cache.kidsArray = static_cast<const CPDFArray*>(node.Lookup("Kids", OBJ_ARRAY, true));
    // The running counts grow to the array's size as its kids are read: room for them at
    // once, in proportion to the array already held.
    cache.kids.reserve(static_cast<size_t>(cache.kidsArray->GetSize()));
}

size_t CPDFDoc::ReadKidsUntil(CPageNode& cache, int64_t target) {
    const CPDFArray& kids = *cache.kidsArray;
    while (static_cast<int32_t>(cache.kids.size()) < kids.GetSize()) {
        CPDFObject* kid = kids.GetResolvedAt(static_cast<int32_t>(cache.kids.size()));
        if (!kid || kid->m_nKind != OBJ_DICT) ThrowPDFException(PDF_PARSE);
        auto* kidDict = static_cast<CPDFDict*>(kid);
        bool leaf = false;
        const int64_t c = PageCount(*kidDict, leaf);
        const int64_t sum = (cache.kids.empty() ? 0 : cache.kids.back().sum) + c;
        const int64_t maxSum = cache.kids.empty() ? sum : std::max(cache.kids.back().maxSum, sum);
        cache.kids.push_back({kidDict, sum, maxSum, leaf});
        if (maxSum > target) return cache.kids.size() - 1;
    }
    return cache.kids.size();
}

size_t CPDFDoc::KidFor(CPageNode& cache, int64_t target) {
    const std::vector<CPageKid>& read = cache.kids;
    if (!read.empty() && read.back().maxSum > target)
        return static_cast<size_t>(std::ranges::upper_bound(read, target, {}, &CPageKid::maxSum) -
                                   read.begin());
    return ReadKidsUntil(cache, target);
}

CPDFDict* CPDFDoc::FindPage(int32_t index, CPDFDict* node, int64_t before, int64_t* nextIndex) {
    const uint64_t walk = ++m_nPageWalks;
    const CPDFDict* const start = node;
    const int64_t startBefore = before;
    // The state on reaching the current node (here) and the node above it (parent). Indices
    // below here.upper take the same path as this one; once nothing is found, the walk finds
    // nothing for any of them.
    CWalkState here{node, before, INT64_MAX, 0, INT64_MIN, INT64_MAX};
    CWalkState parent;
    std::vector<CPageNode*>& path = m_walkPath;
    path.clear();
    // The record of here.node when the walk already holds it.
    CPageNode* held = nullptr;
    // Whether here is still the kept walk's inner node: a page found among its kids leaves
    // the kept walk as it is.
    bool atKept = false;
    CWalkStart& kept = m_walkStart;
    if (kept.start == start && kept.startBefore == startBefore && index >= kept.state.low &&
        index < kept.state.high) {
        // Most often the kid for the index at the kept walk's inner node is a page: the walk
        // ends there, and the marks it would leave on the nodes above, which only a deeper
        // descent of this walk reads, are not needed. (A kept inner node had a page found
        // below it, so a page below it is within the depth bound.) Otherwise the walk goes on
        // from the inner node as below, and finds the same kid among the kids read now.
        CPageNode& inner = *kept.inner;
        const size_t k = KidFor(inner, static_cast<int64_t>(index) - kept.state.before);
        if (k < inner.kids.size() && inner.kids[k].leaf) return inner.kids[k].dict;
        // The same nodes as the kept walk down to its inner node: they pass the same checks,
        // and are marked as this walk's so that a Kids array leading back to them is caught.
        for (CPageNode* passed : kept.above)
            passed->walk = walk;
        path.assign(kept.above.begin(), kept.above.end());
        here = kept.state;
        held = kept.inner;
        atKept = true;
    }
    for (;;) {
        node = here.node;
        before = here.before;
        const int depth = here.depth;
        if (depth > limits::kMaxTreeDepth) ThrowPDFException(PDF_PARSE);
        CPageNode* const found = held ? held : InnerNode(node);
        held = nullptr;
        if (!found) {
            // A later index in the range of the inner node above starts there.
            if (depth > 0) KeepWalk(start, startBefore, parent, path);
            return node;
        }
        CPageNode& cache = *found;
        // A Kids array that leads back to a node of this walk makes the descent endless, or
        // one level deeper for every further index: either way the tree is a cycle.
        if (cache.walk == walk) ThrowPDFException(PDF_PARSE);
        cache.walk = walk;
        if (!cache.kidsArray) LoadKids(cache, *node);

        // The kids are read in order, and only as far as the index needs, so that a faulty kid
        // is met exactly when a walk over the array would meet it. Their running page counts
        // are kept: the kid holding the index is the first whose running count exceeds it,
        // which is also the first whose largest running count so far exceeds it. The largest
        // counts never fall, so when the last one read does not exceed the index, none does.
        const std::vector<CPageKid>& read = cache.kids;
        const size_t k = KidFor(cache, static_cast<int64_t>(index) - before);
        if (k == read.size()) {
            if (nextIndex) *nextIndex = here.upper;
            return nullptr;
        }
        // Kid k is the one for every target from the largest running count before it up to
        // its own.
        parent = here;
        path.push_back(&cache);
        const CPageKid& kid = read[k];
        if (kid.leaf) {
            // A kid already known to be a page: what the next step of the walk would do with
            // it, without looking it up again.
            if (depth + 1 > limits::kMaxTreeDepth) ThrowPDFException(PDF_PARSE);
            if (!atKept) KeepWalk(start, startBefore, parent, path);
            return kid.dict;
        }
        atKept = false;
        here.node = kid.dict;
        here.before = before + (k == 0 ? 0 : read[k - 1].sum);
        here.upper = std::min(here.upper, before + kid.sum);
        here.depth = depth + 1;
        if (k > 0) here.low = std::max(here.low, before + read[k - 1].maxSum);
        here.high = std::min(here.high, before + kid.maxSum);
    }
}

CSize CPDFDoc::DrawPage(CDC& dc) {
    if (m_trailers.empty()) return {};
    CPDFDict& pages = RootPages(*m_trailers[0]);
    int64_t next = INT64_MAX;
    CPDFDict* page = FindPage(m_nCurPage, &pages, 0, &next);
    if (!page) {
        // Every index below 'next' finds nothing either, and finding nothing has no effect:
        // move the page index on to just before it, so that a page count far larger than the
        // tree does not cost a walk per index.
        // The index only ever moves forward, also when it is already past the page count.
        const int64_t last = std::min<int64_t>(next, m_nPages) - 1;
        if (last > m_nCurPage) m_nCurPage = static_cast<int32_t>(last);
        return {};
    }

    // Resources: the nearest dictionary up the Parent chain, most often the page's own.
    CPDFDict* resources = static_cast<CPDFDict*>(page->Lookup("Resources", OBJ_DICT, false));
    if (!resources) resources = InheritedResources(*page);

    CPDFObject* contents = page->Lookup("Contents", OBJ_ARRAY | OBJ_STREAM, false);
    if (!contents) return {};
    const CSize size = m_content.PageSetup(page, &dc, m_fScale);
    m_contents.clear();
    dc.FillSolidRect(0, 0, size.cx, size.cy, GetSysColor(COLOR_WINDOW));
    m_pPageResources = resources;
    if (contents->m_nKind == OBJ_STREAM) {
        // One stream, run as RunContents runs each.
        m_content.BeginContentStream(static_cast<CPDFStream*>(contents), resources);
        m_content.InterpretStream(this);
        m_content.EndContentStream();
        static_cast<CPDFStream*>(contents)->ReleaseDecoded();
        return size;
    }
    const auto& array = static_cast<const CPDFArray&>(*contents);
    for (int32_t i = 0; i < array.GetSize(); ++i) {
        CPDFObject* s = array.GetResolvedAt(i);
        if (!s || s->m_nKind != OBJ_STREAM) ThrowPSException(PS_UNDEFINED);
        m_contents.push_back(s);
    }
    RunContents();
    return size;
}

CPDFDict* CPDFDoc::InheritedResources(CPDFDict& page) {
    // The nodes met on the way up, the page first; the vector keeps its room from page to
    // page. The page itself has been asked already.
    std::vector<const CPDFDict*>& visited = m_resourcePath;
    visited.clear();
    visited.push_back(&page);
    for (CPDFDict* node = static_cast<CPDFDict*>(page.Lookup("Parent", OBJ_DICT, false)); node;) {
        if (std::find(visited.begin(), visited.end(), node) != visited.end() ||
            visited.size() > static_cast<size_t>(limits::kMaxTreeDepth))
            ThrowPDFException(PDF_PARSE);
        visited.push_back(node);
        if (auto* resources = static_cast<CPDFDict*>(node->Lookup("Resources", OBJ_DICT, false)))
            return resources;
        node = static_cast<CPDFDict*>(node->Lookup("Parent", OBJ_DICT, false));
    }
    return nullptr;
}

void CPDFDoc::RunContents() {
    for (size_t next = 0; next < m_contents.size(); ++next) {
        CPDFObject* s = m_contents[next];
        if (!s || !s->Is(OBJ_STREAM)) ThrowPSException(PS_UNDEFINED);
        auto* stream = static_cast<CPDFStream*>(s);
        m_content.BeginContentStream(stream, m_pPageResources);
        m_content.InterpretStream(this);
        m_content.EndContentStream();
        stream->ReleaseDecoded();
    }
    m_contents.clear();
}

}  // namespace vellumine
