#include <string_view>

#include "pdf/lexer.h"
#include "pdf/stream.h"
#include "platform/exceptions.h"

namespace vellumine {

void CPDFObjStm::LoadIndex() {
    if (m_bIndexLoaded) return;
    if (m_pDict->Lookup("Type", OBJ_NAME, true)->m_text != "ObjStm")
        ThrowPDFException(PDF_PARSE, "object stream: not ObjStm");
    m_nFirst = m_pDict->Lookup("First", OBJ_INTEGER, true)->GetInt();
    const int32_t n = m_pDict->Lookup("N", OBJ_INTEGER, true)->GetInt();
    const std::string_view data(reinterpret_cast<const char*>(GetData()),
                                static_cast<size_t>(GetDataLength()));
    // A negative N describes no objects.
    m_nCount = n > 0 ? n : 0;
    m_index.clear();
    // Pairs are read until N are read or the data holds no further number; the rest read as
    // (0, 0) without being stored, so a huge N costs nothing.
    size_t pos = 0;
    while (static_cast<int64_t>(m_index.size()) < m_nCount) {
        size_t before = pos;
        CIndexEntry e;
        e.m_nObjNum = ReadUnsigned(data, pos);
        if (pos == before) break;
        before = pos;
        e.m_nOffset = ReadUnsigned(data, pos);
        m_index.push_back(e);
        if (pos == before) break;
    }
    m_bIndexLoaded = m_nCount > 0;
}

bool CPDFObjStm::Locate(int32_t i, int64_t& offset) {
    LoadIndex();
    if (i < 0 || i >= m_nCount) return false;
    const uint32_t rel = static_cast<size_t>(i) < m_index.size() ? m_index[i].m_nOffset : 0;
    offset = static_cast<int64_t>(m_nFirst) + rel;
    return true;
}

}  // namespace vellumine
