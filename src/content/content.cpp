#include "content/content.h"

#include "driver/exceptions.h"
#include "pdf/short_copy.h"
#include "pdf/strings.h"

namespace vellumine {

CPDFContent::CPDFContent(CPDFDoc* doc) : m_pDoc(doc) {
    m_inPlaceString.m_nKind = OBJ_STRING;
}

CPDFContent::~CPDFContent() {
    ClearFontCache();
}

void CPDFContent::BeginContentStream(CPDFStream* stream, CPDFDict* resources) {
    stream->Rewind();
    if (!resources) ThrowPDFException(PDF_PARSE);
    if (m_pDC) m_pDC->SetBkMode(TRANSPARENT);
    m_pReader = nullptr;
    const uint8_t* data = stream->GetData();
    const int32_t length = stream->GetDataLength();
    m_reader = CPDFLexer(data, length, stream);
    m_pReader = &m_reader;
    m_pPageResources = resources;
}

void CPDFContent::EndContentStream() {
    // Most streams end with an operator, and leave no operands.
    if (m_nOperands != 0) MakeInPlaceOperandsObjects();
    m_pReader = nullptr;
    m_pPageResources = nullptr;
    m_subpaths.clear();
}

CParseSlots& CPDFContent::GrowSlots() {
    if (m_nOperands >= limits::kMaxOperands) return m_spareSlots;
    if (m_nOperands == m_operandSlots.size()) {
        m_operandSlots.emplace_back();
        m_operands.push_back(nullptr);
        m_inPlaceText.emplace_back();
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

// Where reading goes on after a token that ends at end: past the byte there when it is white
// space, as most tokens are followed by one byte of it and the loop would skip it first thing.
// That byte was read to find the token's end, so no further byte is read.
inline int32_t PastEndingWhite(const uint8_t* data, int32_t end, int32_t length) {
    return end < length && kClasses[data[end]] == kWhite ? end + 1 : end;
}

// Sets text to the count bytes at bytes, in the buffer the slot's object kept. Names are a few
// bytes (most are two or three): they are copied without a call.
inline void WriteShortText(CTextBuffer& text, const uint8_t* bytes, int32_t count) {
    CopyShortBytes(text.Overwrite(static_cast<size_t>(count)), bytes, static_cast<size_t>(count));
}

}  // namespace

// The reader's bytes are read here where they stand, the position in a local: white space,
// operators, numbers, booleans and names, most of what a content stream holds, each read as
// the object parser would read it (a token the token buffer would cut aside); literal strings
// without escapes and a first operand's array of strings and numbers are pushed as views of
// the data (ReadInPlaceArray). The reader's position and end-of-data flag are stored before
// anything else runs (an operator, the parser, an exception), so that they are what reading
// token by token leaves. Every other object is parsed by the object parser at the reader's
// position.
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
        // The byte at the position and its class are read once, kept for the dispatch below,
        // and read anew only past a white byte; the end is compared before each byte is read.
        if (pos >= length) {
            reader.m_nPos = pos;
            reader.m_bEOF = true;
            return;
        }
        uint8_t first = data[pos];
        uint8_t cls = kClasses[first];
        while (cls == kWhite) {
            if (++pos == length) {
                reader.m_nPos = pos;
                reader.m_bEOF = true;
                return;
            }
            first = data[pos];
            cls = kClasses[first];
        }
        if (cls == kNumberStart) {
            // An integer of one to nine digits, with or without a minus sign, is taken as its
            // digits are scanned; ParseNumber reads every other number.
            const int32_t digits = first == '-' ? pos + 1 : pos;
            const int32_t last = length - digits > 9 ? digits + 9 : length;
            int32_t value = 0;
            int32_t end = digits;
            for (; end < last; ++end) {
                const auto d = static_cast<unsigned>(data[end] - '0');
                if (d > 9) break;
                value = value * 10 + static_cast<int32_t>(d);
            }
            if (end > digits && (end >= length || EndsPDFToken(data[end]))) {
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                pos = PastEndingWhite(data, end, length);
                const int32_t signedValue = first == '-' ? -value : value;
                // The slot's object is most often an integer already, made by SetInteger.
                CPDFObject* ready = ReadyScalar();
                if (ready && ready->m_nKind == OBJ_INTEGER && ready->m_text.empty()) {
                    ready->m_value.i = signedValue;
                    PushScalar(ready);
                    continue;
                }
                CPDFObject& number = NextScalar();
                number.SetInteger(signedValue);
                KeepParsedOperand(&number);
                continue;
            }
            end = RegularEnd(data, end, length);
            if (end - pos < limits::kTokenCapacity) {
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                CPDFObject& number = NextScalar();
                ParseNumber(std::string_view(reinterpret_cast<const char*>(data + pos),
                                             static_cast<size_t>(end - pos)),
                            number);
                KeepParsedOperand(&number);
                pos = end;
                continue;
            }
        } else if ((cls & (kDelimiter | kWhite)) == 0) {
            // A keyword: the bytes of a name as long as an operator's are packed as they are
            // read.
            uint32_t key = static_cast<uint32_t>(first) << 16;
            int32_t end = pos + 1;
            bool longer = false;
            if (end < length && !EndsPDFToken(data[end])) {
                key |= static_cast<uint32_t>(data[end++]) << 8;
                if (end < length && !EndsPDFToken(data[end])) {
                    key |= data[end++];
                    longer = end < length && !EndsPDFToken(data[end]);
                }
            }
            if (!longer) {
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                const int op =
                    operator_table::FindPacked(key | static_cast<uint32_t>(end - pos) << 24);
                pos = PastEndingWhite(data, end, length);
                kOperatorActions[static_cast<size_t>(op)](*this);
                ClearOperands();
                continue;
            }
            end = RegularEnd(data, end + 1, length);
            if (end - pos < limits::kTokenCapacity) {
                const std::string_view token(reinterpret_cast<const char*>(data + pos),
                                             static_cast<size_t>(end - pos));
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                pos = end;
                if (token == "true" || token == "false") {
                    CPDFObject& boolean = NextScalar();
                    boolean.SetBoolean(token == "true");
                    KeepParsedOperand(&boolean);
                } else {
                    // A name longer than any operator's: not handled, its operands dropped.
                    ClearOperands();
                }
                continue;
            }
        } else if (first == '(' || (first == '<' && (pos + 1 >= length || data[pos + 1] != '<'))) {
            // A string: its reader is called straight, the reader standing after the opening
            // byte and the token buffer holding that byte, as the token path leaves them.
            const int32_t start = pos + 1;
            reader.m_nPos = start;
            if (first == '<' && start >= length) reader.m_bEOF = true;
            reader.m_szToken[0] = static_cast<char>(first);
            reader.m_szToken[1] = 0;
            reader.m_nTokenLen = 1;
            if (first == '(') {
                // A string without escapes is pushed as it stands in the data.
                const int32_t n = PlainLiteralLength(data, start, length);
                if (n >= 0) {
                    PushInPlaceString(std::string_view(reinterpret_cast<const char*>(data + start),
                                                       static_cast<size_t>(n)));
                    pos = start + n + 1;
                    reader.m_nPos = pos;
                    continue;
                }
            }
            CPDFObject& str = NextScalar();
            str.m_nKind = OBJ_STRING;
            str.m_value.i = 0;
            if (first == '(') {
                ParseLiteralString(reader, str.m_text);
                KeepParsedOperand(&str);
            } else if (ParseHexString(reader, str.m_text)) {
                KeepParsedOperand(&str);
            }
            // A malformed hex string gives no operand, as on the object parser's path.
            if (reader.m_bEOF) return;
            pos = reader.m_nPos;
            continue;
        } else if (first == '/' && pos + 1 < length && !EndsPDFToken(data[pos + 1])) {
            // A name whose bytes follow the slash at once, as the parser reads it in place.
            const int32_t end = RegularEnd(data, pos + 2, length);
            if (end - (pos + 1) < limits::kTokenCapacity) {
                CPDFObject& name = NextScalar();
                name.m_nKind = OBJ_NAME;
                name.m_value.i = 0;
                WriteShortText(name.m_text, data + pos + 1, end - (pos + 1));
                KeepParsedOperand(&name);
                reader.m_nPos = end;
                if (end >= length) reader.m_bEOF = true;
                pos = PastEndingWhite(data, end, length);
                continue;
            }
        } else if (first == '[') {
            // An array of strings and numbers, as a TJ array is, read in place.
            reader.m_nPos = pos + 1;
            if (ReadInPlaceArray(reader, doc)) {
                pos = reader.m_nPos;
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
