// Stream objects: a dictionary, the undecoded bytes inside the buffer the stream was parsed
// from, and the decoded bytes once somebody asks for them. FlateDecode is the only filter.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "pdf/object.h"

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

    std::unique_ptr<CPDFDict> m_pDict;
    const uint8_t* m_pRaw = nullptr;  // inside the buffer the stream was parsed from
    int32_t m_nRawAvail = 0;          // bytes of that buffer from m_pRaw to its end
    bool m_bOwnData = false;
    bool m_bDecoded = false;
    std::vector<uint8_t> m_decoded;   // owned decoded bytes (when m_bOwnData)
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

    void LoadIndex();

    std::vector<CIndexEntry> m_index;
    int32_t m_nFirst = 0;
};

// Inflates zlib-wrapped deflate data; throws the stream filter failure on bad data and the
// memory exception when the result would not fit a 32-bit signed length. sizeHint is the
// starting size of the output buffer.
std::vector<uint8_t> InflateData(const uint8_t* data, size_t length, size_t sizeHint);

}  // namespace vellumine
