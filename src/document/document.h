// The document: the file image, the cross-reference table with every loaded object, the
// trailers, the content interpreter and the page bookkeeping.
//
// The library is single-threaded: a document, the objects it loads and its interpreter are
// used from one thread at a time. It holds no process-wide mutable state (its tables are
// constant), so documents on different threads share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/content.h"
#include "document/xref_table.h"
#include "pdf/inflate.h"
#include "pdf/object.h"
#include "pdf/stream.h"
#include "platform/byte_buffer.h"
#include "platform/surface.h"

namespace vellumine {

class CPDFDoc : public CPDFResolver {
  public:
    CPDFDoc();
    ~CPDFDoc() override;
    CPDFDoc(const CPDFDoc&) = delete;
    CPDFDoc& operator=(const CPDFDoc&) = delete;

    // Reads the file and opens its image. Returns true or throws.
    bool Open(const std::string& path);
    // Opens a document from a file image held in memory. Returns true or throws.
    bool OpenImage(CByteBuffer image);
    bool OpenFromMemory(std::string_view bytes);
    virtual void Close();

    CPDFObject* GetIndirectObject(int32_t num, int32_t gen) override;
    CInflater* Inflater() override { return &m_inflater; }

    // The page with the given index in node's subtree, or null. When null, *nextIndex (if
    // given) receives the smallest larger index that could find a page: every index below it
    // would walk the same way and find nothing.
    CPDFDict* FindPage(int32_t index, CPDFDict* node, int64_t before, int64_t* nextIndex = nullptr);
    // Processes page m_nCurPage on dc; returns its size in device pixels ((0, 0) when nothing
    // was set up).
    CSize DrawPage(CDC& dc);

    void CountPages();
    void RunContents();
    // The line before pos (a position in the file image): its first byte, pos moved to it;
    // null when there is none.
    const uint8_t* GetPrevLine(int32_t& pos) const;
    // Each section's reader returns the offset of the next older section (its trailer's Prev),
    // or -1 for the oldest; Open follows the chain.
    int64_t ReadXRef(int64_t offset);
    int64_t ReadXRefStream(int64_t offset);
    void ReadXRefStreamEntry(CPDFStream& stream, const int32_t widths[3], int64_t num);
    int64_t ReadTrailer(std::unique_ptr<CPDFObject> obj);

    const uint8_t* m_pFileData = nullptr;  // the file image's bytes
    int32_t m_nFileSize = 0;
    CXRefTable m_xref;
    std::vector<std::unique_ptr<CPDFDict>> m_trailers;  // newest first
    CPDFContent m_content;
    float m_fScale = 1.0f;
    int32_t m_nPages = 0;
    int32_t m_nCurPage = 0;
    int32_t m_bConventionCard = 0;
    CPDFDict* m_pPageResources = nullptr;
    std::vector<CPDFObject*> m_contents;

  private:
    // A page-tree node's kid as the walks have read it. Lookups on loaded objects give the same
    // answer every time, so an inner node's Kids are read once and their running page counts
    // kept: finding each page of a wide node in turn costs time linear in its kids.
    struct CPageKid {
        CPDFDict* m_pDict;
        int64_t m_nSum;     // running page count after it
        int64_t m_nMaxSum;  // the largest running count up to it
    };
    struct CPageNode {
        const CPDFArray* m_pKids = nullptr;  // its Kids, once looked up
        uint64_t m_nWalk = 0;                // the last walk that passed through it
        std::vector<CPageKid> m_kids;        // kids read so far, in order
    };

    void GrowXRef(int64_t length);
    void Describe(int64_t num, const CXRefEntry& fresh);
    CPDFObject* LoadFromObjectStream(int32_t num, const CXRefEntry& entry);
    CPDFObject* LoadFromFile(int32_t num, int32_t gen, int32_t offset);

    CPDFDict& RootPages();
    // The record of an inner node met by a walk, made on its first meeting; null when node
    // is a page. Throws for a node of another Type.
    CPageNode* InnerNode(CPDFDict* node);
    // The first kid whose largest running count exceeds target (reading kids as far as
    // needed), or the number of kids when none does.
    size_t KidFor(CPageNode& node, int64_t target);
    // The Resources of the nearest node up the Parent chain above a page that has none of its
    // own, or null.
    CPDFDict* InheritedResources(CPDFDict& page);

    CByteBuffer m_fileImage;  // owns the bytes of m_pFileData
    CInflater m_inflater;
    // The table's length as the sections give it (first + count, Size). Only entries that a
    // section wrote are held in m_xref; the others read as never described.
    int64_t m_nXRefLength = 0;
    std::vector<int64_t> m_sectionsRead;  // offsets of the sections of the Prev chain
    // Objects loaded while the cross-reference sections were read whose entries an older
    // section then described again. They may still be in use (an Index array being read), so
    // they are kept until Close like every other loaded object.
    std::vector<std::unique_ptr<CPDFObject>> m_retired;
    int m_nLoadDepth = 0;

    std::unordered_map<const CPDFDict*, CPageNode> m_pageNodes;
    uint64_t m_nPageWalks = 0;  // FindPage calls so far: each walk's mark on its nodes
};

}  // namespace vellumine
