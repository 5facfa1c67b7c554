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

CParseSlots& CPDFContent::GrowSlots() {
    if (m_nOperands >= limits::kMaxOperands) return m_spareSlots;
    if (m_nOperands == m_operandSlots.size()) {
        m_operandSlots.emplace_back();
        m_operands.push_back(nullptr);
    }
    return m_operandSlots[m_nOperands];
}

namespace {

// The end of the run of regular bytes from start (the byte that ends the token, or length).
inline int32_t RegularEnd(const uint8_t* data, int32_t start, int32_t length) {
    int32_t end = start;
    while (end < length && !EndsPDFToken(data[end]))
        ++end;
    return end;
}

// An integer of at most nine digits, with or without a minus sign: what ParseNumber makes of
// it, without its general steps. False for any other token.
inline bool ShortInteger(std::string_view token, int32_t& value) {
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

// The reader's bytes are read here where they stand, the position in a local: white space,
// operators, numbers, booleans and names, most of what a content stream holds, each read as
// the object parser would read it (a token the token buffer would cut aside). The reader's
// position and end-of-data flag are stored before anything else runs (an operator, the
// parser, an exception), so that they are what reading token by token leaves. Every other
// object is parsed by the object parser at the reader's position.
void CPDFContent::InterpretStream(CPDFResolver* doc) {
    CPDFLexer& reader = *m_pReader;
    if (reader.m_bEOF) return;
    const uint8_t* const data = reader.m_pData;
    const int32_t length = reader.m_nLength;
    // No bytes: SkipWhite throws when the length says some remain, and ends the stream else.
    if (!data) {
        reader.SkipWhite();
        return;
    }
    int32_t pos = reader.m_nPos;
    for (;;) {
        while (pos < length && kClasses[data[pos]] == kWhite)
            ++pos;
        if (pos >= length) {
            reader.m_nPos = pos;
            reader.m_bEOF = true;
            return;
        }
        const uint8_t first = data[pos];
        const uint8_t cls = kClasses[first];
        if ((cls & (kDelimiter | kWhite)) == 0) {
            const int32_t end = RegularEnd(data, pos + 1, length);
            if (end - pos < limits::kTokenCapacity) {
                const std::string_view token(reinterpret_cast<const char*>(data + pos),
                                             static_cast<size_t>(end - pos));
                pos = end;
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                if (cls == kNumberStart) {
                    CPDFObject& number = NextScalar();
                    int32_t value;
                    if (ShortInteger(token, value))
                        number.SetInteger(value);
                    else
                        ParseNumber(token, number);
                    KeepParsedOperand(&number);
                } else if (token.size() <= operator_table::kLongestName) {
                    ExecuteOperator(LookupOperator(token));
                    ClearOperands();
                } else if (token == "true" || token == "false") {
                    CPDFObject& boolean = NextScalar();
                    boolean.SetBoolean(token == "true");
                    KeepParsedOperand(&boolean);
                } else {
                    // A name longer than any operator's: not handled, its operands dropped.
                    ClearOperands();
                }
                continue;
            }
        } else if (first == '/' && pos + 1 < length && !EndsPDFToken(data[pos + 1])) {
            // A name whose bytes follow the slash at once, as the parser reads it in place.
            const int32_t end = RegularEnd(data, pos + 2, length);
            if (end - (pos + 1) < limits::kTokenCapacity) {
                CPDFObject& name = NextScalar();
                name.SetText(std::string_view(reinterpret_cast<const char*>(data + pos + 1),
                                              static_cast<size_t>(end - (pos + 1))),
                             OBJ_NAME);
                KeepParsedOperand(&name);
                pos = end;
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                continue;
            }
        }
        reader.m_nPos = pos;
        CPDFObject* obj = ParseNextObject(doc);
        // A malformed hex string gives no object; it is skipped.
        if (obj) {
            if (obj->m_nKind == OBJ_KEYWORD) {
                ExecuteOperator(*obj);
                ClearOperands();
            } else {
                KeepParsedOperand(obj);
            }
        }
        if (reader.m_bEOF) return;
        pos = reader.m_nPos;
    }
}

}  // namespace vellumine
