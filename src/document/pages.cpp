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
    const std::string& type = pages.Lookup("Type", OBJ_NAME, true)->m_text;
    if (type == "Pages")
        m_nPages = pages.Lookup("Count", OBJ_INTEGER, true)->GetInt();
    else if (type == "Page")
        m_nPages = 1;
    else
        ThrowPDFException(PDF_PARSE);
}

int64_t CPDFDoc::PageCount(CPDFDict& node, bool& leaf) {
    const std::string& type = node.Lookup("Type", OBJ_NAME, true)->m_text;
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
    m_walkStart.above.assign(path.begin(), path.end() - 1);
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
    CWalkStart& kept = m_walkStart;
    if (kept.start == start && kept.startBefore == startBefore && index >= kept.state.low &&
        index < kept.state.high) {
        // The same nodes as the kept walk down to its inner node: they pass the same checks,
        // and are marked as this walk's so that a Kids array leading back to them is caught.
        for (CPageNode* passed : kept.above)
            passed->walk = walk;
        path.assign(kept.above.begin(), kept.above.end());
        here = kept.state;
    }
    for (;;) {
        node = here.node;
        before = here.before;
        const int depth = here.depth;
        if (depth > limits::kMaxTreeDepth) ThrowPDFException(PDF_PARSE);
        // A node met before as an inner node has Type Pages and its Kids looked up already.
        auto known = m_pageNodes.find(node);
        if (known == m_pageNodes.end() || !known->second.kidsArray) {
            const std::string& type = node->Lookup("Type", OBJ_NAME, true)->m_text;
            if (type == "Page") {
                // A later index in the range of the inner node above starts there.
                if (depth > 0) KeepWalk(start, startBefore, parent, path);
                return node;
            }
            if (type != "Pages") ThrowPDFException(PDF_PARSE);
            if (known == m_pageNodes.end()) known = m_pageNodes.try_emplace(node).first;
        }
        CPageNode& cache = known->second;
        // A Kids array that leads back to a node of this walk makes the descent endless, or
        // one level deeper for every further index: either way the tree is a cycle.
        if (cache.walk == walk) ThrowPDFException(PDF_PARSE);
        cache.walk = walk;
        if (!cache.kidsArray) {
            cache.kidsArray = static_cast<const CPDFArray*>(node->Lookup("Kids", OBJ_ARRAY, true));
            // The running counts grow to the array's size as its kids are read: room for them
            // at once, in proportion to the array already held.
            const auto size = static_cast<size_t>(cache.kidsArray->GetSize());
            cache.kids.reserve(size);
            cache.sums.reserve(size);
            cache.maxSums.reserve(size);
        }
        const CPDFArray& kids = *cache.kidsArray;

        // The kids are read in order, and only as far as the index needs, so that a faulty kid
        // is met exactly when a walk over the array would meet it. Their running page counts
        // are kept: the kid holding the index is the first whose running count exceeds it,
        // which is also the first whose largest running count so far exceeds it.
        const int64_t target = static_cast<int64_t>(index) - before;
        // Positions, not iterators: reading a kid appends to the vectors.
        size_t k = static_cast<size_t>(
            std::upper_bound(cache.maxSums.begin(), cache.maxSums.end(), target) -
            cache.maxSums.begin());
        bool found = k < cache.maxSums.size();
        while (!found && static_cast<int32_t>(cache.kids.size()) < kids.GetSize()) {
            CPDFObject* kid = kids.GetResolvedAt(static_cast<int32_t>(cache.kids.size()));
            if (!kid || kid->m_nKind != OBJ_DICT) ThrowPDFException(PDF_PARSE);
            auto* kidDict = static_cast<CPDFDict*>(kid);
            bool leaf = false;
            const int64_t c = PageCount(*kidDict, leaf);
            const int64_t sum = (cache.sums.empty() ? 0 : cache.sums.back()) + c;
            const int64_t maxSum =
                cache.maxSums.empty() ? sum : std::max(cache.maxSums.back(), sum);
            cache.kids.push_back(kidDict);
            cache.leaves.push_back(leaf);
            cache.sums.push_back(sum);
            cache.maxSums.push_back(maxSum);
            if (maxSum > target) {
                k = cache.maxSums.size() - 1;
                found = true;
            }
        }
        if (!found) {
            if (nextIndex) *nextIndex = here.upper;
            return nullptr;
        }
        // Kid k is the one for every target from the largest running count before it up to
        // its own.
        parent = here;
        path.push_back(&cache);
        if (cache.leaves[k]) {
            // A kid already known to be a page: what the next step of the walk would do with
            // it, without looking it up again.
            if (depth + 1 > limits::kMaxTreeDepth) ThrowPDFException(PDF_PARSE);
            KeepWalk(start, startBefore, parent, path);
            return cache.kids[k];
        }
        here.node = cache.kids[k];
        here.before = before + (k == 0 ? 0 : cache.sums[k - 1]);
        here.upper = std::min(here.upper, before + cache.sums[k]);
        here.depth = depth + 1;
        if (k > 0) here.low = std::max(here.low, before + cache.maxSums[k - 1]);
        here.high = std::min(here.high, before + cache.maxSums[k]);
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

    // Resources: the nearest dictionary up the Parent chain.
    CPDFDict* resources = nullptr;
    // The nodes met on the way up; the vector keeps its room from page to page.
    std::vector<const CPDFDict*>& visited = m_resourcePath;
    visited.clear();
    for (CPDFDict* node = page; node;) {
        if (std::find(visited.begin(), visited.end(), node) != visited.end() ||
            visited.size() > static_cast<size_t>(limits::kMaxTreeDepth))
            ThrowPDFException(PDF_PARSE);
        visited.push_back(node);
        resources = static_cast<CPDFDict*>(node->Lookup("Resources", OBJ_DICT, false));
        if (resources) break;
        node = static_cast<CPDFDict*>(node->Lookup("Parent", OBJ_DICT, false));
    }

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
            if (!s || s->m_nKind != OBJ_STREAM) ThrowPSException(PS_UNDEFINED);
            m_contents.push_back(s);
        }
    }
    m_pPageResources = resources;
    RunContents();
    return size;
}

void CPDFDoc::RunContents() {
    for (size_t next = 0; next < m_contents.size(); ++next) {
        CPDFObject* s = m_contents[next];
        if (!s || !s->Is(OBJ_STREAM)) ThrowPSException(PS_UNDEFINED);
        m_content.BeginContentStream(static_cast<CPDFStream*>(s), m_pPageResources);
        m_content.InterpretStream(this);
        m_content.EndContentStream();
    }
    m_contents.clear();
}

}  // namespace vellumine
