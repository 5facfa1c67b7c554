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

CParseSlots& CPDFContent::NextSlots() {
    if (m_nOperands >= limits::kMaxOperands) return m_spareSlots;
    if (m_nOperands == m_operandSlots.size()) {
        m_operandSlots.emplace_back();
        m_operands.push_back(nullptr);
    }
    return m_operandSlots[m_nOperands];
}

void CPDFContent::InterpretStream(CPDFResolver* doc) {
    CPDFLexer& reader = *m_pReader;
    while (reader.SkipWhite()) {
        // Operators and numbers, most of what a content stream holds, are read in place: the
        // token is the same bytes the lexer would copy, and it is taken here only where the
        // lexer would not cut it, so each reads as the general path below would read it.
        const uint8_t* data = reader.m_pData;
        const int32_t length = reader.m_nLength;
        const int32_t start = reader.m_nPos;
        const uint8_t cls = kClasses[data[start]];
        if (cls == kRegular || cls == kNumberStart) {
            int32_t end = start + 1;
            while (end < length && (kClasses[data[end]] & (kDelimiter | kWhite)) == 0)
                ++end;
            const std::string_view token(reinterpret_cast<const char*>(data + start),
                                         static_cast<size_t>(end - start));
            if (token.size() < static_cast<size_t>(limits::kTokenCapacity)) {
                if (cls == kNumberStart) {
                    reader.m_nPos = end;
                    if (end >= length) reader.m_bEOF = true;
                    std::unique_ptr<CPDFObject>& slot = NextSlots().scalar;
                    if (!slot) slot = std::make_unique<CPDFObject>();
                    ParseNumber(token, *slot);
                    KeepParsedOperand(slot.get());
                    continue;
                }
                if (token != "true" && token != "false") {
                    reader.m_nPos = end;
                    if (end >= length) reader.m_bEOF = true;
                    ExecuteOperator(LookupOperator(token));
                    ClearOperands();
                    continue;
                }
            }
        }
        CPDFObject* obj = ParseNextObject(doc);
        // A malformed hex string gives no object; it is skipped.
        if (!obj) continue;
        if (obj->m_nKind == OBJ_KEYWORD) {
            ExecuteOperator(*obj);
            ClearOperands();
        } else {
            KeepParsedOperand(obj);
        }
    }
}

void CPDFContent::RequireOperands(size_t count) const {
    if (m_nOperands < count) ThrowPDFException(PDF_PARSE);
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
