// The recursive object parser over a CPDFLexer.
#include <cstring>
#include <limits>

#include "pdf/lexer.h"
#include "pdf/stream.h"
#include "pdf/strings.h"
#include "platform/exceptions.h"

namespace vellumine {

namespace {

bool IsAllDigits(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// Decimal digits as a 32-bit signed value; too large becomes 2147483647.
int32_t DigitsValue(std::string_view t) {
    int64_t v = 0;
    for (char c : t) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX) return INT32_MAX;
    }
    return static_cast<int32_t>(v);
}

std::unique_ptr<CPDFObject> ParseArray(CPDFLexer& lexer, CPDFResolver* doc) {
    auto array = std::make_unique<CPDFArray>(doc);
    ReadArrayElements(lexer, [&] { array->Add(ParseObject(lexer, doc)); });
    // Parsed objects stay loaded until the document closes: no room is kept for more.
    if (array->m_pElements) array->m_pElements->m_items.shrink_to_fit();
    return array;
}

std::unique_ptr<CPDFObject> ParseStreamBody(CPDFLexer& lexer, std::unique_ptr<CPDFDict> dict) {
    const CPDFObject* type = dict->Lookup("Type", OBJ_NAME, false);
    std::unique_ptr<CPDFStream> stream;
    if (type && type->m_text == "ObjStm")
        stream = std::make_unique<CPDFObjStm>();
    else
        stream = std::make_unique<CPDFStream>();
    CPDFDict& d = *dict;
    stream->m_pDict = std::move(dict);
    // Carriage return, line feed or both after the keyword are skipped; any other byte is the
    // first byte of the data.
    int c = lexer.GetChar();
    if (c != '\r' && c >= 0) lexer.UngetChar();
    c = lexer.GetChar();
    if (c != '\n' && c >= 0) lexer.UngetChar();
    stream->m_pRaw = lexer.Data() + lexer.Pos();
    stream->m_nRawAvail = lexer.Length() - lexer.Pos();
    const int32_t length = d.Lookup("Length", OBJ_INTEGER, true)->GetInt();
    // The data are skipped, as far as the buffer goes: a Length past its end reads to the end
    // and finds it.
    if (length > 0) {
        const bool past = length > lexer.Length() - lexer.Pos();
        lexer.MoveTo(past ? lexer.Length() : lexer.Pos() + length, past);
    }
    const bool t = lexer.GetToken();
    if (!t || lexer.Token() != "endstream") ThrowPDFException(PDF_PARSE, "stream: no endstream");
    return stream;
}

std::unique_ptr<CPDFObject> ParseDictionary(CPDFLexer& lexer, CPDFResolver* doc) {
    auto dict = std::make_unique<CPDFDict>(doc);
    {
        CNestingGuard guard(lexer);
        for (;;) {
            const bool t = lexer.GetToken();
            if (t && lexer.Token() == ">>") break;
            if (!t || lexer.Token() != "/")
                ThrowPDFException(PDF_PARSE, "dictionary: key expected");
            // The key is the token after the slash, as for names.
            std::string key = lexer.GetToken() ? std::string(lexer.Token()) : std::string();
            dict->SetAt(key, ParseObject(lexer, doc));
        }
    }
    if (dict->m_pEntries) dict->m_pEntries->ShrinkToFit();
    if (lexer.Source()) return dict;
    CPDFLexer::CMark mark(lexer);
    const bool t = lexer.GetToken();
    if (!t || lexer.Token() != "stream") return dict;
    mark.Keep();
    return ParseStreamBody(lexer, std::move(dict));
}

}  // namespace

bool ParseReference(CPDFLexer& lexer, CPDFRef* ref) {
    if (lexer.Source()) return false;
    // The position and the end-of-data flag are put back when the tokens are not a reference,
    // or when no reference is asked for.
    CPDFLexer::CMark mark(lexer);
    int32_t values[2];
    for (int32_t& v : values) {
        if (!lexer.GetToken() || !IsAllDigits(lexer.Token())) return false;
        v = DigitsValue(lexer.Token());
    }
    if (!lexer.GetToken() || lexer.Token() != "R") return false;
    if (!ref) return true;
    ref->m_nKind = OBJ_REF;
    ref->m_value.i = values[0];
    ref->m_nGen = values[1];
    mark.Keep();
    return true;
}

namespace {

// Makes number an integer or a real from a number token (one that starts with a digit, a
// minus sign or a point).
void ParseNumber(std::string_view token, CPDFScalar& number) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && token[i] == '-') {
        negative = true;
        ++i;
    }
    // The accumulations wrap on overflow, as 32-bit arithmetic does; they are done unsigned.
    uint32_t intPart = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        intPart = intPart * 10u + static_cast<uint32_t>(token[i] - '0');
    if (negative) intPart = 0u - intPart;
    const auto whole = static_cast<int32_t>(intPart);
    if (i == token.size()) {
        number.m_nKind = OBJ_INTEGER;
        number.m_value.i = whole;
        return;
    }
    if (token[i] != '.') ThrowPDFException(PDF_PARSE, "number: malformed");
    ++i;
    uint32_t numerator = 0;
    uint32_t divisor = 1;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        numerator = numerator * 10u + static_cast<uint32_t>(token[i] - '0');
        divisor *= 10u;
    }
    if (i != token.size()) ThrowPDFException(PDF_PARSE, "number: malformed");
    const auto num = static_cast<float>(static_cast<int32_t>(numerator));
    const auto div = static_cast<float>(static_cast<int32_t>(divisor));
    float fraction;
    if (div != 0) {
        fraction = num / div;
    } else {
        // 32 or more fraction digits wrap the divisor to 0: the quotient is not finite.
        fraction = num == 0 ? std::numeric_limits<float>::quiet_NaN()
                            : (num > 0 ? std::numeric_limits<float>::infinity()
                                       : -std::numeric_limits<float>::infinity());
    }
    if (negative) fraction = -fraction;
    number.m_nKind = OBJ_REAL;
    number.m_value.f = static_cast<float>(whole) + fraction;
}

}  // namespace

void ReadScalar(CPDFLexer& lexer, CPDFScalar& scalar, CTextBuffer& bytes) {
    const bool t = lexer.GetToken();
    const std::string_view token = t ? lexer.Token() : std::string_view();
    // The end of the data where an object is expected.
    if (token.empty()) ThrowPDFException(PDF_PARSE, "parser: object expected");
    scalar.m_value.i = 0;
    scalar.m_text = {};
    // A token that starts with a delimiter is that delimiter alone, or "<<" or ">>".
    switch (token[0]) {
        case '/':
            // The name is the next token, after any white space; at the end of data it is
            // empty.
            scalar.m_nKind = OBJ_NAME;
            if (lexer.GetToken()) scalar.m_text = lexer.Token();
            return;
        case '(':
            scalar.m_nKind = OBJ_STRING;
            scalar.m_text = ParseLiteralString(lexer, bytes);
            return;
        case '<':
            if (token.size() == 2) {
                scalar.m_nKind = OBJ_DICT;
                return;
            }
            scalar.m_nKind = ParseHexString(lexer, bytes) ? OBJ_STRING : 0;
            scalar.m_text = bytes.view();
            return;
        case '[':
            scalar.m_nKind = OBJ_ARRAY;
            return;
        case '{':
        case '}':
            scalar.m_nKind = OBJ_KEYWORD;
            scalar.m_text = token;
            return;
        default:
            break;
    }
    if (IsPDFNumberStart(static_cast<unsigned char>(token[0]))) {
        ParseNumber(token, scalar);
        return;
    }
    // A stray ")", "]", ">", ">>", a percent sign (comments are not supported) or 0x80 or 0xFF.
    if (IsPDFDelimiter(static_cast<unsigned char>(token[0])))
        ThrowPDFException(PDF_PARSE, "parser: stray delimiter");
    if (token == "true" || token == "false") {
        scalar.m_nKind = OBJ_BOOLEAN;
        scalar.m_value.i = token == "true" ? 1 : 0;
        return;
    }
    scalar.m_nKind = OBJ_KEYWORD;
    scalar.m_text = token;
}

std::unique_ptr<CPDFObject> ParseContainer(CPDFLexer& lexer, CPDFResolver* doc, uint32_t kind) {
    return kind == OBJ_ARRAY ? ParseArray(lexer, doc) : ParseDictionary(lexer, doc);
}

std::unique_ptr<CPDFObject> ParseObject(CPDFLexer& lexer, CPDFResolver* doc) {
    // The look-ahead for "num gen R", which only the file's readers make.
    if (CPDFRef ref; ParseReference(lexer, &ref))
        return std::make_unique<CPDFRef>(ref.m_value.i, ref.m_nGen);
    CPDFScalar scalar;
    CTextBuffer bytes;
    ReadScalar(lexer, scalar, bytes);
    if (scalar.m_nKind & (OBJ_ARRAY | OBJ_DICT)) return ParseContainer(lexer, doc, scalar.m_nKind);
    if (scalar.m_nKind == 0) return nullptr;
    auto obj = std::make_unique<CPDFObject>();
    obj->m_nKind = scalar.m_nKind;
    obj->m_value = scalar.m_value;
    // Bytes read into the buffer are moved, those of the data copied.
    if (!bytes.empty() && scalar.m_text.data() == bytes.data())
        obj->m_text = std::move(bytes);
    else
        obj->m_text.assign(scalar.m_text);
    return obj;
}

}  // namespace vellumine
