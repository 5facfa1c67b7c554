// Stream objects: a dictionary, the undecoded bytes inside the buffer the stream was parsed
// from, and the decoded bytes once somebody asks for them. FlateDecode is the only filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/object.h"
#include "platform/byte_buffer.h"

namespace vellumine {

class CPDFStream : public CPDFObject {
  public:
    CPDFStream() { m_nKind = OBJ_STREAM; }

    const uint8_t* GetData();
    int32_t GetDataLength();
    // The next byte for sequential reading, or -1 at the end of the decoded data.
    int GetByte();
    void Rewind() { m_nPos = 0; }
    void Decode();
    // Gives back decoded bytes of its own, unless they are to be kept (m_bKeepDecoded): a
    // later reader decodes the stream again. A page's content is read once, and keeping every
    // page's decoded bytes would make each page fill fresh memory.
    void ReleaseDecoded();

    std::unique_ptr<CPDFDict> m_pDict;
    const uint8_t* m_pRaw = nullptr;  // inside the buffer the stream was parsed from
    int32_t m_nRawAvail = 0;          // bytes of that buffer from m_pRaw to its end
    bool m_bOwnData = false;          // the decoded bytes are m_decoded's
    bool m_bDecoded = false;
    // Pointers into the decoded bytes are kept elsewhere (the objects of an object stream, a
    // font program's tables), so they stay until the stream goes.
    bool m_bKeepDecoded = false;
    CByteBuffer m_decoded;
    const uint8_t* m_pData = nullptr;
    int32_t m_nDataLen = 0;
    int32_t m_nPos = 0;
};

// An object stream: N (object number, offset) pairs, then the objects from byte First on.
class CPDFObjStm : public CPDFStream {
  public:
    struct CIndexEntry {
        uint32_t m_nObjNum = 0;
        uint32_t m_nOffset = 0;
    };

    CPDFObjStm() { m_bKeepDecoded = true; }

    void LoadIndex();
    // The offset of object i in the decoded data (First plus its pair's offset); false when i
    // is not below N. Pairs missing from the header read as (0, 0).
    bool Locate(int32_t i, int64_t& offset);

    // The pairs read from the header; N may be larger, when the header holds fewer pairs.
    std::vector<CIndexEntry> m_index;
    int32_t m_nCount = 0;  // N
    bool m_bIndexLoaded = false;
    int32_t m_nFirst = 0;
};

}  // namespace vellumine
