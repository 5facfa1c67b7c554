#include "content/content.h"

#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

CPDFContent::CPDFContent(CPDFResolver* doc) : m_pDoc(doc) {}

CPDFContent::~CPDFContent() = default;

void CPDFContent::BeginContentStream(CPDFStream* stream, CPDFDict* resources) {
    stream->Rewind();
    if (!resources) ThrowPDFException(PDF_PARSE, "content: no resources");
    if (m_pDC) m_pDC->SetBkMode(TRANSPARENT);
    m_reader.emplace(stream->GetData(), stream->GetDataLength(), stream);
    m_pPageResources = resources;
}

void CPDFContent::EndContentStream() {
    m_reader.reset();
    m_pPageResources = nullptr;
    m_subpaths.clear();
}

void CPDFContent::RunStream(CPDFStream* stream, CPDFDict* resources) {
    BeginContentStream(stream, resources);
    CPDFLexer& reader = *m_reader;
    while (reader.SkipWhite()) {
        // A token of regular bytes is a keyword, which ParseObject would make an object of only
        // for it to be run and dropped here, unless it is true or false: the operator is run
        // from the token.
        if (kClasses[reader.Peek()] == kRegular) {
            CPDFLexer::CMark mark(reader);
            reader.GetToken();
            const std::string_view token = reader.Token();
            if (token != "true" && token != "false") {
                mark.Keep();
                ExecuteOperator(LookupOperator(token));
                ClearOperands();
                continue;
            }
        }
        std::unique_ptr<CPDFObject> obj = ParseObject(reader, m_pDoc, &m_spare);
        // A malformed hex string gives no object; it is skipped.
        if (!obj) continue;
        if (obj->m_nKind == OBJ_KEYWORD) {
            ExecuteOperator(*obj);
            ClearOperands();
            m_spare.push_back(std::move(obj));
        } else {
            PushOperand(std::move(obj));
        }
    }
    EndContentStream();
}

namespace {

bool IsScalar(const std::unique_ptr<CPDFObject>& obj) {
    return obj && obj->Is(OBJ_BOOLEAN | OBJ_NUMBER | OBJ_TEXT);
}

}  // namespace

void CPDFContent::ClearOperands() {
    // Objects of the base class are kept for the parser, those an array held alone (a TJ
    // array's strings and numbers) too; arrays, dictionaries and the rest go.
    for (std::unique_ptr<CPDFObject>& obj : m_operands) {
        if (IsScalar(obj)) {
            m_spare.push_back(std::move(obj));
        } else if (obj && obj->m_nKind == OBJ_ARRAY) {
            const auto& elements = static_cast<CPDFArray&>(*obj).m_pElements;
            if (elements && elements.use_count() == 1) {
                for (std::unique_ptr<CPDFObject>& element : elements->m_items)
                    if (IsScalar(element)) m_spare.push_back(std::move(element));
            }
        }
    }
    m_operands.clear();
}

void CPDFContent::PushOperand(std::unique_ptr<CPDFObject> obj) {
    if (m_operands.size() < limits::kMaxOperands) m_operands.push_back(std::move(obj));
}

void CPDFContent::Reset() {
    m_operands.clear();
    m_spare.clear();
    ClearFontCache();
    m_reader.reset();
    m_pPageResources = nullptr;
    m_gsStack.clear();
    m_pGS = nullptr;
    m_subpaths.clear();
    m_line.clear();
    // Drawing objects belong to the surface they were made on, which may be gone by now.
    m_pDC = nullptr;
    m_hStrokePen = 0;
    m_hPendingClip = 0;
    m_bConventionCard = false;
}

void CPDFContent::RequireOperands(size_t count) const {
    if (m_operands.size() < count) ThrowPDFException(PDF_PARSE, "operator: too few operands");
}

const CPDFObject& CPDFContent::Operand(size_t k, uint32_t kinds) const {
    RequireOperands(k);
    const CPDFObject& obj = *m_operands[k - 1];
    if (!obj.Is(kinds)) ThrowPSException(PS_UNDEFINED, "operator: operand kind");
    return obj;
}

float CPDFContent::NumberOperand(size_t k) const {
    return Operand(k, OBJ_NUMBER).GetNumber();
}

}  // namespace vellumine
