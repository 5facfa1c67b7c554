// The document: the file image, the cross-reference table with every loaded object, the
// trailers, the content interpreter and the page bookkeeping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/content.h"
#include "document/xref_table.h"
#include "pdf/object.h"
#include "pdf/stream.h"
#include "platform/file_image.h"
#include "platform/surface.h"

namespace vellumine {

class CPDFDoc : public CPDFResolver {
  public:
    CPDFDoc();
    ~CPDFDoc() override;
    CPDFDoc(const CPDFDoc&) = delete;
    CPDFDoc& operator=(const CPDFDoc&) = delete;

    // Maps (or reads) the file and opens its image. Returns true or throws.
    bool Open(const std::string& path);
    // Opens a document from a file image held in memory. Returns true or throws.
    bool OpenFromMemory(std::vector<uint8_t> image);
    // Opens a document from a file image. Returns true or throws.
    bool OpenImage(CFileImage image);
    virtual void Close();

    CPDFObject* GetIndirectObject(int32_t num, int32_t gen) override;

    // Page tree and page processing.
    void CountPages();
    // The page with the given index in node's subtree, or null. When null, *nextIndex (if
    // given) receives the smallest larger index that could find a page: every index below it
    // would walk the same way and find nothing.
    CPDFDict* FindPage(int32_t index, CPDFDict* node, int64_t before, int64_t* nextIndex = nullptr);
    CSize DrawPage(CDC& dc);
    void RunContents();

    // Cross-reference reading. Each section's reader returns the offset of the next older
    // section (its trailer's Prev), or -1 for the oldest; Open follows the chain.
    const uint8_t* GetPrevLine(int32_t& pos) const;
    int64_t ReadXRef(int64_t offset);
    int64_t ReadXRefStream(int64_t offset);
    void ReadXRefStreamEntry(CPDFStream& stream, const int32_t widths[3], int64_t num);
    int64_t ReadTrailer(std::unique_ptr<CPDFObject> obj);

    CFileImage m_pFileData;
    int32_t m_nFileSize = 0;
    CXRefTable m_xref;
    std::vector<std::unique_ptr<CPDFDict>> m_trailers;
    CPDFContent m_content;
    float m_fScale = 1.0f;
    int32_t m_nPages = 0;
    int32_t m_nCurPage = 0;
    int32_t m_bConventionCard = 0;
    CPDFDict* m_pPageResources = nullptr;
    std::vector<CPDFObject*> m_contents;

    // The table's length as the sections give it (first + count, Size). Only entries that a
    // section wrote are held in m_xref; the others read as never described.
    int64_t m_nXRefLength = 0;

  private:
    // What the walks learnt about an inner node (Type Pages). Lookups on loaded objects give
    // the same answer every time, so its Kids are looked up once.
    struct CPageKid {
        CPDFDict* dict;
        int64_t sum;     // running page count after it
        int64_t maxSum;  // the largest running count up to it
        bool leaf;       // its Type is Page
    };
    struct CPageNode {
        const CPDFArray* kidsArray = nullptr;  // its Kids, once looked up
        uint64_t walk = 0;                     // the last walk that passed through it
        std::vector<CPageKid> kids;            // kids read so far, in order
    };
    void GrowXRef(int64_t length);
    void Describe(int64_t num, const CXRefEntry& fresh);
    int64_t ReadXRefStreamRun(CPDFStream& stream, const int32_t widths[3], int64_t num,
                              int64_t end);
    // A node's page count; leaf tells whether it is a page itself.
    int64_t PageCount(CPDFDict& node, bool& leaf);
    // The record of an inner node met by a walk, made on its first meeting; null when node
    // is a page. Throws for a node of another Type.
    CPageNode* InnerNode(CPDFDict* node);
    // Looks up an inner node's Kids, on the first walk through it.
    void LoadKids(CPageNode& cache, const CPDFDict& node);
    // Reads the kids after those read so far, in order, until one's largest running count
    // exceeds target; returns its position, or the number of kids when none does.
    size_t ReadKidsUntil(CPageNode& cache, int64_t target);
    // The first kid whose largest running count exceeds target (reading kids as far as
    // needed), or the number of kids when none does.
    size_t KidFor(CPageNode& cache, int64_t target);
    CPDFDict& RootPages(const CPDFDict& trailer);
    // The Resources of the nearest node up the Parent chain above a page that has none of its
    // own, or null.
    CPDFDict* InheritedResources(CPDFDict& page);
    CPDFObject* LoadFromObjectStream(int32_t num, const CXRefEntry& entry);
    CPDFObject* LoadFromFile(int32_t num, int32_t gen, int32_t offset);
    std::vector<int64_t> m_sectionsRead;  // offsets of the sections of the Prev chain
    // Where a walk stands on reaching a node, and the indices for which a walk from the same
    // start reaches it the same way: at each level above, the same kid is the first whose
    // largest running count exceeds the index (among the kids read so far, which only grow).
    struct CWalkState {
        CPDFDict* node = nullptr;
        int64_t before = 0;
        int64_t upper = INT64_MAX;
        int depth = 0;
        int64_t low = INT64_MIN;  // indices in [low, high) reach node the same way
        int64_t high = INT64_MAX;
    };
    // The last walk's state at the inner node above the page it found, and the nodes passed
    // on the way there from its start.
    struct CWalkStart {
        const CPDFDict* start = nullptr;  // FindPage's node and before; null: nothing kept
        int64_t startBefore = 0;
        CWalkState state;
        CPageNode* inner = nullptr;  // the record of state.node
        std::vector<CPageNode*> above;
    };
    // A later index in the range of the inner node above the page found starts there.
    void KeepWalk(const CPDFDict* start, int64_t startBefore, const CWalkState& parent,
                  const std::vector<CPageNode*>& path);
    std::unordered_map<const CPDFDict*, CPageNode> m_pageNodes;
    CWalkStart m_walkStart;
    std::vector<CPageNode*> m_walkPath;  // the inner nodes the current walk passed
    uint64_t m_nPageWalks = 0;           // FindPage calls so far: each walk's mark on its nodes
    const CPDFDict* m_pRootTrailer = nullptr;  // the trailer whose Root/Pages is m_pRootPages
    CPDFDict* m_pRootPages = nullptr;
    std::vector<const CPDFDict*> m_resourcePath;  // the Resources search's visited nodes
    // Objects loaded while the cross-reference sections were read whose entries an older
    // section then described again. They may still be in use (an Index array being read), so
    // they are kept until Close like every other loaded object.
    std::vector<std::unique_ptr<CPDFObject>> m_retired;
    int m_nLoadDepth = 0;
};

}  // namespace vellumine
