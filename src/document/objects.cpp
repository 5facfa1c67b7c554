// Loading indirect objects on demand, from the file or from object streams, once each.
#include <cstring>

#include "document/document.h"
#include "driver/exceptions.h"
#include "pdf/lexer.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Marks an entry as being loaded, so that an object whose loading needs itself (an object
// stream holding itself, a stream whose Length refers to the stream) is caught.
class LoadingGuard {
  public:
    LoadingGuard(CXRefEntry& entry, int& depth) : m_entry(entry), m_depth(depth) {
        if (m_entry.IsLoading() || m_depth >= limits::kMaxLoadDepth) ThrowPDFException(PDF_PARSE);
        m_entry.SetLoading(true);
        ++m_depth;
    }
    ~LoadingGuard() {
        m_entry.SetLoading(false);
        --m_depth;
    }
    LoadingGuard(const LoadingGuard&) = delete;
    LoadingGuard& operator=(const LoadingGuard&) = delete;

  private:
    CXRefEntry& m_entry;
    int& m_depth;
};

// A run of decimal digits at pos that makes a whole token short enough for the token buffer:
// its value, saturated as strtol saturates, and the position after it. False for anything
// else (no digits, a longer token, a token that goes on with other bytes).
[[gnu::always_inline]] inline bool ReadDigitToken(const uint8_t* data, int32_t length, int32_t& pos,
                                                  int64_t& value) {
    int32_t p = pos;
    // Up to 18 digits the 64-bit value is exact; past them it is read again, saturating. A run
    // of fewer than eight is read from one word where eight bytes remain.
    constexpr int32_t kExactDigits = 18;
    uint64_t v = 0;
    unsigned count;
    uint32_t shortValue;
    if (word_scan::ShortDigitRun(data, length, p, count, shortValue)) {
        v = shortValue;
        p += static_cast<int32_t>(count);
    } else {
        const uint8_t* d = data + p;
        for (unsigned digit; d < data + length && (digit = static_cast<unsigned>(*d - '0')) < 10u;
             ++d)
            v = v * 10u + digit;
        p = static_cast<int32_t>(d - data);
    }
    if (p == pos || p - pos >= limits::kTokenCapacity) return false;
    if (p < length && !EndsPDFToken(data[p])) return false;
    if (p - pos > kExactDigits) {
        int64_t saturated = 0;
        for (int32_t i = pos; i < p && saturated <= INT32_MAX; ++i)
            saturated = saturated * 10 + (data[i] - '0');
        v = static_cast<uint64_t>(saturated);
    }
    value = v > INT32_MAX ? INT32_MAX : static_cast<int64_t>(v);
    pos = p;
    return true;
}

// The header "num gen obj" in its plain form (digits, whitespace, digits, whitespace, obj)
// read from the bytes: true when it is there with these numbers, the lexer then standing
// after "obj" as the tokens would leave it. False leaves the lexer unmoved.
bool SkipObjectHeader(CPDFLexer& lexer, int32_t num, int32_t gen) {
    const uint8_t* data = lexer.m_pData;
    const int32_t length = lexer.m_nLength;
    int32_t pos = lexer.m_nPos;
    auto skipWhite = [&] {
        while (pos < length && IsPDFWhite(data[pos]))
            ++pos;
    };
    int64_t v;
    skipWhite();
    if (!ReadDigitToken(data, length, pos, v) || v != num) return false;
    // The usual spelling of the rest, " 0 obj", compared at once.
    if (gen == 0 && length - pos >= 6 && std::memcmp(data + pos, " 0 obj", 6) == 0 &&
        (length - pos == 6 || EndsPDFToken(data[pos + 6]))) {
        lexer.m_nPos = pos + 6;
        if (length - pos == 6) lexer.m_bEOF = true;
        return true;
    }
    skipWhite();
    // Generation 0, nearly every object's, is its one digit alone.
    if (gen == 0 && pos < length && data[pos] == '0' &&
        (pos + 1 >= length || EndsPDFToken(data[pos + 1]))) {
        ++pos;
    } else if (!ReadDigitToken(data, length, pos, v) || v != gen) {
        return false;
    }
    skipWhite();
    if (length - pos < 3 || std::memcmp(data + pos, "obj", 3) != 0) return false;
    pos += 3;
    if (pos < length && !EndsPDFToken(data[pos])) return false;
    lexer.m_nPos = pos;
    if (pos >= length) lexer.m_bEOF = true;
    return true;
}

// Whether endobj is the next token, as NextTokenIs tells; the usual line break and keyword
// are compared at once.
bool EndobjFollows(const CPDFLexer& lexer) {
    const uint8_t* data = lexer.m_pData;
    const int32_t pos = lexer.m_nPos;
    const int32_t left = lexer.m_nLength - pos;
    if (!lexer.m_bEOF && data && left >= 7 && data[pos] == '\n' &&
        std::memcmp(data + pos + 1, "endobj", 6) == 0 && (left == 7 || EndsPDFToken(data[pos + 7])))
        return true;
    return lexer.NextTokenIs("endobj");
}

}  // namespace

CPDFObject* CPDFDoc::GetIndirectObject(int32_t num, int32_t gen) {
    // Entries beyond those a section wrote were never described; they fail below like
    // described-as-nothing entries do.
    CXRefEntry* held =
        num < 0 || num >= m_nXRefLength ? nullptr : m_xref.Find(static_cast<size_t>(num));
    if (!held) ThrowPDFException(PDF_PARSE);
    CXRefEntry& e = *held;
    if (e.IsFree()) ThrowPDFException(PDF_PARSE);
    const int32_t stmObj = e.StmObj();
    if (stmObj == 0 && gen != e.Gen()) ThrowPDFException(PDF_PARSE);
    if (CPDFObject* loaded = m_xref.Loaded(static_cast<size_t>(num))) return loaded;
    // Entries never move, and the table does not change while objects load, so e stays valid.
    LoadingGuard guard(e, m_nLoadDepth);
    if (stmObj != 0) return LoadFromObjectStream(num, e);
    if (e.Offset() == 0) ThrowPDFException(PDF_PARSE);
    return LoadFromFile(num, gen, e.Offset());
}

CPDFObject* CPDFDoc::LoadFromObjectStream(int32_t num, const CXRefEntry& e) {
    auto* container = dynamic_cast<CPDFObjStm*>(GetIndirectObject(e.StmObj(), 0));
    if (!container) ThrowPDFException(PDF_PARSE);
    int64_t offset;
    if (!container->Locate(e.StmIndex(), offset)) ThrowPDFException(PDF_PARSE);
    const uint8_t* data = container->GetData();
    const int32_t length = container->GetDataLength();
    if (offset < 0 || offset > length) ThrowPDFException(PDF_PARSE);
    CPDFLexer lexer(data + offset, static_cast<int32_t>(length - offset));
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    CPDFObject* loaded = obj.get();
    m_xref.SetLoaded(static_cast<size_t>(num), std::move(obj));
    return loaded;
}

CPDFObject* CPDFDoc::LoadFromFile(int32_t num, int32_t gen, int32_t offset) {
    if (offset < 0 || offset >= m_nFileSize) ThrowPDFException(PDF_PARSE);
    CPDFLexer lexer(m_pFileData.data() + offset, m_nFileSize - offset);
    if (!SkipObjectHeader(lexer, num, gen)) {
        // Any other form of the header: the tokens decide, as strtol reads them.
        int32_t v;
        if (!lexer.GetToken() || !ParseLong(lexer.Token(), v) || v != num)
            ThrowPDFException(PDF_PARSE);
        if (!lexer.GetToken() || !ParseLong(lexer.Token(), v) || v != gen)
            ThrowPDFException(PDF_PARSE);
        const char* t = lexer.GetToken();
        if (!t || std::strcmp(t, "obj") != 0) ThrowPDFException(PDF_PARSE);
    }
    // Kept before endobj is checked: a later request returns it.
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    CPDFObject* loaded = obj.get();
    m_xref.SetLoaded(static_cast<size_t>(num), std::move(obj));
    if (!EndobjFollows(lexer)) ThrowPDFException(PDF_PARSE);
    return loaded;
}

}  // namespace vellumine
