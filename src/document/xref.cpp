// Reading the cross-reference sections: classic tables and cross-reference streams.
#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "pdf/lexer.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

bool IsDigitByte(uint8_t c) {
    return c >= '0' && c <= '9';
}

// A letter as isalpha sees it in the C locale, which the program never leaves.
bool IsLetterByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The 20-byte layout of a classic entry: 10 digits, space, 5 digits, space, a letter, and an
// accepted two-byte ending.
bool IsClassicEntry(const uint8_t* e) {
    for (int i = 0; i < 10; ++i)
        if (!IsDigitByte(e[i])) return false;
    if (e[10] != ' ') return false;
    for (int i = 11; i < 16; ++i)
        if (!IsDigitByte(e[i])) return false;
    if (e[16] != ' ' || !IsLetterByte(e[17])) return false;
    const uint8_t a = e[18], b = e[19];
    return (a == ' ' && (b == 13 || b == 10)) || a == 13 || b == 10;
}

int32_t WholeNumberToken(CPDFLexer& lexer) {
    int32_t v;
    if (!lexer.GetToken() || !ParseLong(lexer.Token(), v))
        ThrowPDFException(PDF_PARSE, "xref: number expected");
    return v;
}

// An element of W or Index: resolved through the document, and an integer.
int32_t IntegerElement(const CPDFArray& array, int32_t i) {
    const CPDFObject* obj = array.GetResolvedAt(i);
    if (!obj) ThrowPSException(PS_UNDEFINED, "xref: array element");
    return obj->GetInt();
}

// The entry a cross-reference stream's fields describe. Fields are at most 3 bytes, so every
// value fits the entry.
CXRefEntry StreamEntry(const int32_t widths[3], const uint32_t field[3]) {
    const uint32_t type = widths[0] == 0 ? 1 : field[0];
    const auto f1 = static_cast<int32_t>(field[1]);
    const auto f2 = static_cast<int32_t>(field[2]);
    switch (type) {
        case 0:
            return CXRefEntry::Free(f1, f2);
        case 1:
            return CXRefEntry::InFile(f1, f2);
        case 2:
            return CXRefEntry::Compressed(f1, f2);
        default:
            return CXRefEntry();
    }
}

}  // namespace

void CPDFDoc::GrowXRef(int64_t length) {
    // The table never grows beyond the largest object number PDF allows: it holds the
    // numbers 0 to length - 1.
    if (length - 1 > limits::kMaxObjectNumber)
        ThrowPDFException(PDF_PARSE, "xref: too many objects");
    if (length > m_nXRefLength) m_nXRefLength = length;
}

void CPDFDoc::Describe(int64_t num, const CXRefEntry& fresh) {
    if (num < 0 || num >= m_nXRefLength) ThrowPDFException(PDF_PARSE, "xref: entry outside table");
    m_xref.Describe(static_cast<size_t>(num), fresh, m_retired);
}

int64_t CPDFDoc::ReadXRef(int64_t offset) {
    if (offset < 0 || offset >= m_nFileSize) ThrowPDFException(PDF_PARSE, "xref: offset");
    CPDFLexer lexer(m_pFileData + offset, static_cast<int32_t>(m_nFileSize - offset));
    bool t = lexer.GetToken();
    if (!t || lexer.Token() != "xref") return ReadXRefStream(offset);

    const int32_t first = WholeNumberToken(lexer);
    const int32_t count = WholeNumberToken(lexer);
    if (first < 0) ThrowPDFException(PDF_PARSE, "xref: negative first");
    GrowXRef(static_cast<int64_t>(first) + count);
    for (int32_t i = 0; i < count; ++i) {
        lexer.SkipWhite();
        if (lexer.Length() - lexer.Pos() < 20 || !IsClassicEntry(lexer.Data() + lexer.Pos()))
            ThrowPDFException(PDF_PARSE, "xref: entry layout");
        const int32_t entryOffset = WholeNumberToken(lexer);
        const int32_t gen = WholeNumberToken(lexer);
        t = lexer.GetToken();
        bool isFree;
        if (t && lexer.Token() == "n")
            isFree = false;
        else if (t && lexer.Token() == "f")
            isFree = true;
        else
            ThrowPDFException(PDF_PARSE, "xref: entry kind");
        Describe(static_cast<int64_t>(first) + i, isFree ? CXRefEntry::Free(entryOffset, gen)
                                                         : CXRefEntry::InFile(entryOffset, gen));
        // The entries end where no digit follows: the rest of the section is the trailer.
        if (!lexer.SkipWhite() || !IsDigitByte(lexer.Peek()) || i + 1 >= count) break;
    }
    // One subsection per section: whatever follows the entries must be the trailer.
    t = lexer.GetToken();
    if (!t || lexer.Token() != "trailer") ThrowPDFException(PDF_PARSE, "xref: no trailer");
    return ReadTrailer(ParseObject(lexer, this));
}

int64_t CPDFDoc::ReadXRefStream(int64_t offset) {
    CPDFLexer lexer(m_pFileData + offset, static_cast<int32_t>(m_nFileSize - offset));
    for (int i = 0; i < 3; ++i)
        lexer.GetToken();  // object number, generation, "obj"
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    auto* stream = dynamic_cast<CPDFStream*>(obj.get());
    if (!stream || obj->m_nKind != OBJ_STREAM)
        ThrowPDFException(PDF_PARSE, "xref stream: not a stream");
    CPDFDict& dict = *stream->m_pDict;
    if (dict.Lookup("Type", OBJ_NAME, true)->m_text != "XRef")
        ThrowPDFException(PDF_PARSE, "xref stream: not XRef");
    const int32_t size = dict.Lookup("Size", OBJ_INTEGER, true)->GetInt();
    const auto* index = static_cast<const CPDFArray*>(dict.Lookup("Index", OBJ_ARRAY, false));
    const auto& w = *static_cast<const CPDFArray*>(dict.Lookup("W", OBJ_ARRAY, true));
    int32_t widths[3];
    for (int i = 0; i < 3; ++i)
        widths[i] = IntegerElement(w, i);
    GrowXRef(size);

    // Entries of zero width read no data and describe nothing but empty in-use entries, so
    // for them only the entries already held need visiting.
    const bool empty = widths[0] <= 0 && widths[1] <= 0 && widths[2] <= 0;
    auto readRange = [&](int64_t start, int64_t count) {
        if (count <= 0) return;
        if (start < 0 || start + count > m_nXRefLength)
            ThrowPDFException(PDF_PARSE, "xref stream: range outside table");
        int64_t end = start + count;
        if (empty) end = std::min<int64_t>(end, static_cast<int64_t>(m_xref.size()));
        for (int64_t n = start; n < end; ++n)
            ReadXRefStreamEntry(*stream, widths, n);
    };
    if (index) {
        for (int32_t i = 0; i < index->GetSize(); i += 2) {
            const int32_t start = IntegerElement(*index, i);
            const int32_t count = IntegerElement(*index, i + 1);
            readRange(start, count);
        }
    } else {
        readRange(0, size);
    }
    auto trailer = dict.Clone();
    obj.reset();
    return ReadTrailer(std::move(trailer));
}

void CPDFDoc::ReadXRefStreamEntry(CPDFStream& stream, const int32_t widths[3], int64_t num) {
    uint32_t field[3];
    for (int k = 0; k < 3; ++k) {
        if (widths[k] >= 4) ThrowPDFException(PDF_PARSE, "xref stream: field width");
        uint32_t v = 0;
        for (int b = 0; b < widths[k]; ++b) {
            const int c = stream.GetByte();
            if (c < 0) ThrowPDFException(PDF_PARSE, "xref stream: data end");
            v = (v << 8) | static_cast<uint32_t>(c);
        }
        field[k] = v;
    }
    const CXRefEntry fresh = StreamEntry(widths, field);
    // An entry not yet held reads as all zero already.
    if (fresh.IsZero() && (num < 0 || !m_xref.Find(static_cast<size_t>(num)))) {
        if (num < 0 || num >= m_nXRefLength)
            ThrowPDFException(PDF_PARSE, "xref: entry outside table");
        return;
    }
    Describe(num, fresh);
}

int64_t CPDFDoc::ReadTrailer(std::unique_ptr<CPDFObject> obj) {
    if (!obj || obj->m_nKind != OBJ_DICT) ThrowPDFException(PDF_PARSE, "trailer: not a dictionary");
    m_trailers.push_back(std::unique_ptr<CPDFDict>(static_cast<CPDFDict*>(obj.release())));
    const CPDFObject* prev = m_trailers.back()->Lookup("Prev", OBJ_INTEGER, false);
    if (prev) return prev->GetInt() < 0 ? INT64_MAX : prev->GetInt();
    // The oldest section must describe entry 0 as the free head with generation 65535.
    const CXRefEntry* head = m_xref.Find(0);
    if (!head || !head->IsFree() || head->Gen() != 65535)
        ThrowPDFException(PDF_PARSE, "xref: no free head");
    return -1;
}

}  // namespace vellumine
