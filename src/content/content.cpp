#include "content/content.h"

#include "driver/exceptions.h"

namespace vellumine {

CPDFContent::CPDFContent(CPDFDoc* doc) : m_pDoc(doc) {}

CPDFContent::~CPDFContent() {
    ClearFontCache();
}

void CPDFContent::BeginContentStream(CPDFStream* stream, CPDFDict* resources) {
    stream->Rewind();
    if (!resources) ThrowPDFException(PDF_PARSE);
    if (m_pDC) m_pDC->SetBkMode(TRANSPARENT);
    m_pReader.reset();
    const uint8_t* data = stream->GetData();
    const int32_t length = stream->GetDataLength();
    m_pReader = std::make_unique<CPDFLexer>(data, length, stream);
    m_pPageResources = resources;
}

void CPDFContent::EndContentStream() {
    m_pReader.reset();
    m_pPageResources = nullptr;
    m_subpaths.clear();
}

void CPDFContent::RequireOperands(size_t count) const {
    if (m_operands.size() < count) ThrowPDFException(PDF_PARSE);
}

const CPDFObject& CPDFContent::Operand(size_t k, uint32_t kinds) const {
    RequireOperands(k);
    const CPDFObject& obj = *m_operands[k - 1];
    if (!obj.Is(kinds)) ThrowPSException(PS_UNDEFINED);
    return obj;
}

float CPDFContent::NumberOperand(size_t k) const {
    return Operand(k, OBJ_NUMBER).GetNumber();
}

int32_t CPDFContent::IntegerOperand(size_t k) const {
    return Operand(k, OBJ_INTEGER).GetInt();
}

}  // namespace vellumine
