#include "pdf/stream.h"

#include "pdf/inflate.h"
#include "platform/exceptions.h"

namespace vellumine {

void CPDFStream::Decode() {
    int32_t n = m_pDict->Lookup("Length", OBJ_INTEGER, true)->GetInt();
    // A negative Length skips no bytes when the stream is parsed, so it holds none; the data
    // end with the buffer they were parsed from.
    if (n < 0) n = 0;
    if (n > m_nRawAvail) n = m_nRawAvail;
    const CPDFObject* filter = m_pDict->Lookup("Filter", OBJ_NAME | OBJ_ARRAY, false);
    if (!filter) {
        m_pData = m_pRaw;
        m_nDataLen = n;
        m_bDecoded = true;
        return;
    }
    std::string_view name;
    if (filter->m_nKind == OBJ_NAME) {
        name = filter->m_text;
    } else {
        const auto& array = static_cast<const CPDFArray&>(*filter);
        if (array.GetSize() != 1) ThrowPDFException(PDF_UNSUPPORTED, "filter: not one filter");
        const CPDFObject* first = array.GetResolvedAt(0);
        if (!first) ThrowPSException(PS_UNDEFINED, "filter: no object");
        name = first->GetName();
    }
    if (name != "FlateDecode") ThrowPDFException(PDF_FILTER, "filter: not FlateDecode");
    // The streams of a document share its inflater: making one costs more than inflating a
    // small stream does.
    const std::span<const uint8_t> raw(m_pRaw, static_cast<size_t>(n));
    CInflater* inflater = m_pDict->m_pDoc ? m_pDict->m_pDoc->Inflater() : nullptr;
    m_decoded = inflater ? inflater->Inflate(raw) : Inflate(raw);
    m_bOwnData = true;
    m_pData = m_decoded.data();
    m_nDataLen = static_cast<int32_t>(m_decoded.size());
    m_bDecoded = true;
}

void CPDFStream::ReleaseDecoded() {
    if (!m_bOwnData || m_bKeepDecoded) return;
    m_decoded = CByteBuffer();
    m_bOwnData = false;
    m_bDecoded = false;
    m_pData = nullptr;
    m_nDataLen = 0;
    m_nPos = 0;
}

const uint8_t* CPDFStream::GetData() {
    if (!m_bDecoded) Decode();
    return m_pData;
}

int32_t CPDFStream::GetDataLength() {
    if (!m_bDecoded) Decode();
    return m_nDataLen;
}

int CPDFStream::GetByte() {
    if (!m_bDecoded) Decode();
    if (m_nPos >= m_nDataLen) return -1;
    return m_pData[m_nPos++];
}

}  // namespace vellumine
