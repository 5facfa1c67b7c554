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

namespace {

// An integer of at most nine digits, with or without a minus sign: what ParseNumber makes of
// it, without its general steps. False for any other token.
bool ShortInteger(std::string_view token, int32_t& value) {
    const bool negative = token[0] == '-';
    const size_t first = negative ? 1 : 0;
    const size_t digits = token.size() - first;
    if (digits == 0 || digits > 9) return false;
    int32_t v = 0;
    for (size_t i = first; i < token.size(); ++i) {
        const auto d = static_cast<unsigned>(token[i] - '0');
        if (d > 9) return false;
        v = v * 10 + static_cast<int32_t>(d);
    }
    value = negative ? -v : v;
    return true;
}

}  // namespace

CParseSlots& CPDFContent::GrowSlots() {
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
        // Operators and numbers, most of what a content stream holds, are read where they
        // stand when the token buffer would hold them whole, so that each reads as the general
        // path below would read it.
        std::string_view token;
        if (reader.ReadRegularInPlace(token)) {
            if (kClasses[static_cast<uint8_t>(token[0])] == kNumberStart) {
                CPDFObject& number = NextScalar();
                int32_t value;
                if (ShortInteger(token, value))
                    number.SetInteger(value);
                else
                    ParseNumber(token, number);
                KeepParsedOperand(&number);
            } else if (token == "true" || token == "false") {
                CPDFObject& boolean = NextScalar();
                boolean.SetBoolean(token == "true");
                KeepParsedOperand(&boolean);
            } else {
                ExecuteOperator(LookupOperator(token));
                ClearOperands();
            }
            continue;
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
