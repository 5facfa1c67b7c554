// Operands read where they stand in a content stream's data: a TJ array's strings and numbers
// kept as views and values rather than as objects, and the objects made for them when they
// must outlive the stream.
#include "content/content.h"
#include "pdf/strings.h"

namespace vellumine {

namespace {

// A string element whose bytes are those of the decoded store from at to end: where they start
// is kept, and made a view once the store is complete (it may move as it grows).
void KeepDecoded(CPDFContent::CInPlaceElement& element, size_t at, size_t end) {
    element.value.i = static_cast<int32_t>(at);
    element.bytes = {nullptr, end - at};
}

}  // namespace

bool CPDFContent::ReadInPlaceArray(CPDFLexer& reader, CPDFResolver* doc) {
    if (m_nOperands != 0) return false;
    const int32_t start = reader.m_nPos;
    const bool eof = reader.m_bEOF;
    const int32_t end = ReadInPlaceElements(reader);
    if (end < 0) {
        reader.m_nPos = start;
        reader.m_bEOF = eof;
        return false;
    }
    reader.m_nPos = end;
    m_pInPlaceArrayDoc = doc;
    if (m_operands.empty()) GrowSlots();
    m_operands[m_nOperands++] = &m_inPlaceArray;
    return true;
}

// The array's elements are read as the object parser reads them: white space skipped, a
// literal string by the string reader (or viewed in place when it holds no escape), a hex
// string by its reader, an integer of one to nine digits as its digits are scanned, any other
// number from its token by ParseNumber. Whatever else an array may hold (names, a malformed hex
// string, arrays, dictionaries, keywords, a token the token buffer would cut, the end of the
// data) is left to the parser, which reads the array again from its "[". Reading an element
// has no effect the parser's reading would not have, and what fails here (a literal string
// with an escape that runs to the end, a malformed number) fails as it fails there, after the
// same elements before it.
int32_t CPDFContent::ReadInPlaceElements(CPDFLexer& reader) {
    const uint8_t* const data = reader.m_pData;
    const int32_t length = reader.m_nLength;
    int32_t pos = reader.m_nPos;
    m_inPlaceElements.clear();
    m_inPlaceDecoded.clear();
    bool decoded = false;
    for (;;) {
        if (pos >= length) return -1;
        uint8_t first = data[pos];
        while (kClasses[first] == kWhite) {
            if (++pos == length) return -1;
            first = data[pos];
        }
        if (first == ']') break;
        CInPlaceElement& element = m_inPlaceElements.emplace_back();
        if (first == '(') {
            element.kind = OBJ_STRING;
            const int32_t n = PlainLiteralLength(data, pos + 1, length);
            if (n >= 0) {
                element.bytes = {reinterpret_cast<const char*>(data + pos + 1),
                                 static_cast<size_t>(n)};
                pos += n + 2;
                continue;
            }
            // Escapes, or no end: the string reader decodes it, or fails as the parser does.
            const size_t at = m_inPlaceDecoded.size();
            reader.m_nPos = pos + 1;
            AppendLiteralString(reader, m_inPlaceDecoded);
            pos = reader.m_nPos;
            KeepDecoded(element, at, m_inPlaceDecoded.size());
            decoded = true;
            continue;
        }
        if (first == '<') {
            // A hex string ("<<" opens a dictionary); a malformed one is the parser's.
            if (pos + 1 < length && data[pos + 1] == '<') return -1;
            const size_t at = m_inPlaceDecoded.size();
            reader.m_nPos = pos + 1;
            if (!AppendHexString(reader, m_inPlaceDecoded)) return -1;
            pos = reader.m_nPos;
            element.kind = OBJ_STRING;
            KeepDecoded(element, at, m_inPlaceDecoded.size());
            decoded = true;
            continue;
        }
        if (kClasses[first] != kNumberStart) return -1;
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
            element.kind = OBJ_INTEGER;
            element.value.i = first == '-' ? -value : value;
            pos = end;
            continue;
        }
        while (end < length && !EndsPDFToken(data[end]))
            ++end;
        if (end - pos >= limits::kTokenCapacity) return -1;
        // ParseNumber throws for a malformed number: the reader then stands past its token,
        // where the token path leaves it.
        reader.m_nPos = end;
        if (end >= length) reader.m_bEOF = true;
        CPDFObject number;
        ParseNumber(std::string_view(reinterpret_cast<const char*>(data + pos),
                                     static_cast<size_t>(end - pos)),
                    number);
        element.kind = number.m_nKind;
        if (number.m_nKind == OBJ_REAL)
            element.value.f = number.m_value.f;
        else
            element.value.i = number.m_value.i;
        pos = end;
    }
    if (decoded) {
        for (CInPlaceElement& element : m_inPlaceElements) {
            if (element.kind == OBJ_STRING && !element.bytes.data())
                element.bytes = {m_inPlaceDecoded.data() + element.value.i, element.bytes.size()};
        }
    }
    return pos + 1;
}

void CPDFContent::MakeInPlaceOperandsObjects() {
    for (size_t k = 0; k < m_nOperands; ++k) {
        if (m_operands[k] == &m_inPlaceString) {
            std::unique_ptr<CPDFObject>& slot = m_operandSlots[k].scalar;
            if (!slot || slot->Is(OBJ_ARRAY | OBJ_DICT | OBJ_STREAM | OBJ_REF))
                slot = std::make_unique<CPDFObject>();
            slot->SetText(m_inPlaceText[k], OBJ_STRING);
            m_operands[k] = slot.get();
        } else if (m_operands[k] == &m_inPlaceArray) {
            auto array = std::make_unique<CPDFArray>(m_pInPlaceArrayDoc);
            for (const CInPlaceElement& element : m_inPlaceElements) {
                if (element.kind == OBJ_STRING)
                    array->Add(CPDFObject::MakeText(element.bytes, OBJ_STRING));
                else if (element.kind == OBJ_INTEGER)
                    array->Add(CPDFObject::MakeInteger(element.value.i));
                else
                    array->Add(CPDFObject::MakeReal(element.value.f));
            }
            m_operandSlots[k].array = std::move(array);
            m_operands[k] = m_operandSlots[k].array.get();
        }
    }
    // Nothing views the stream's data any more.
    m_inPlaceElements.clear();
    m_inPlaceDecoded.clear();
}

}  // namespace vellumine
