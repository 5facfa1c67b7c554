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

// Counts one level of array or dictionary nesting for as long as it lives.
class CNestingGuard {
  public:
    explicit CNestingGuard(CPDFLexer& lexer) : m_lexer(lexer) {
        if (++m_lexer.m_nDepth > limits::kMaxNesting) {
            --m_lexer.m_nDepth;
            ThrowPDFException(PDF_PARSE, "parser: nesting too deep");
        }
    }
    ~CNestingGuard() { --m_lexer.m_nDepth; }
    CNestingGuard(const CNestingGuard&) = delete;
    CNestingGuard& operator=(const CNestingGuard&) = delete;

  private:
    CPDFLexer& m_lexer;
};

std::unique_ptr<CPDFObject> ParseArray(CPDFLexer& lexer, CPDFResolver* doc, CSpareObjects* spare) {
    CNestingGuard guard(lexer);
    auto array = std::make_unique<CPDFArray>(doc);
    lexer.SkipWhite();
    int c = lexer.GetChar();
    while (c != ']') {
        if (c >= 0) lexer.UngetChar();
        array->Add(ParseObject(lexer, doc, spare));
        lexer.SkipWhite();
        c = lexer.GetChar();
    }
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

std::unique_ptr<CPDFObject> ParseDictionary(CPDFLexer& lexer, CPDFResolver* doc,
                                            CSpareObjects* spare) {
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
            dict->SetAt(key, ParseObject(lexer, doc, spare));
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

void ParseNumber(std::string_view token, CPDFObject& obj) {
    size_t i = 0;
    while (i < token.size() && IsPDFWhite(static_cast<unsigned char>(token[i])))
        ++i;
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
        obj.SetInteger(whole);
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
    obj.SetReal(static_cast<float>(whole) + fraction);
}

namespace {

// An object of the base class for the parser to set: one of spare's, or a new one.
std::unique_ptr<CPDFObject> NewScalar(CSpareObjects* spare) {
    if (!spare || spare->empty()) return std::make_unique<CPDFObject>();
    std::unique_ptr<CPDFObject> obj = std::move(spare->back());
    spare->pop_back();
    return obj;
}

std::unique_ptr<CPDFObject> NewText(std::string_view bytes, uint32_t kind, CSpareObjects* spare) {
    std::unique_ptr<CPDFObject> obj = NewScalar(spare);
    obj->SetText(bytes, kind);
    return obj;
}

}  // namespace

std::unique_ptr<CPDFObject> ParseObject(CPDFLexer& lexer, CPDFResolver* doc, CSpareObjects* spare) {
    // The look-ahead for "num gen R", which only the file's readers make.
    if (CPDFRef ref; ParseReference(lexer, &ref))
        return std::make_unique<CPDFRef>(ref.m_value.i, ref.m_nGen);
    const bool t = lexer.GetToken();
    const std::string_view token = t ? lexer.Token() : std::string_view();
    // The end of the data where an object is expected.
    if (token.empty()) ThrowPDFException(PDF_PARSE, "parser: object expected");
    // A token that starts with a delimiter is that delimiter alone, or "<<" or ">>".
    switch (token[0]) {
        case '/': {
            // The name is the next token, after any white space; at the end of data it is empty.
            const std::string_view name = lexer.GetToken() ? lexer.Token() : std::string_view();
            return NewText(name, OBJ_NAME, spare);
        }
        case '(': {
            std::unique_ptr<CPDFObject> str = NewScalar(spare);
            str->SetText({}, OBJ_STRING);
            ParseLiteralString(lexer, str->m_text);
            return str;
        }
        case '<': {
            if (token.size() == 2) return ParseDictionary(lexer, doc, spare);
            std::unique_ptr<CPDFObject> str = NewScalar(spare);
            str->SetText({}, OBJ_STRING);
            if (!ParseHexString(lexer, str->m_text)) return nullptr;
            return str;
        }
        case '[':
            return ParseArray(lexer, doc, spare);
        case '{':
        case '}':
            return NewText(token, OBJ_KEYWORD, spare);
        default:
            break;
    }
    if (IsPDFNumberStart(static_cast<unsigned char>(token[0]))) {
        std::unique_ptr<CPDFObject> number = NewScalar(spare);
        ParseNumber(token, *number);
        return number;
    }
    // A stray ")", "]", ">", ">>", a percent sign (comments are not supported) or 0x80 or 0xFF.
    if (IsPDFDelimiter(static_cast<unsigned char>(token[0])))
        ThrowPDFException(PDF_PARSE, "parser: stray delimiter");
    std::unique_ptr<CPDFObject> obj = NewScalar(spare);
    if (token == "true" || token == "false")
        obj->SetBoolean(token == "true");
    else
        obj->SetText(token, OBJ_KEYWORD);
    return obj;
}

}  // namespace vellumine
