// Reading the cross-reference sections: classic tables and cross-reference streams.
#include <algorithm>
#include <bit>
#include <cstring>

#include "document/document.h"
#include "driver/exceptions.h"
#include "pdf/lexer.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Used by the byte-at-a-time reading of entries, where words are not little-endian.
[[maybe_unused]] bool IsDigitByte(uint8_t c) {
    return c >= '0' && c <= '9';
}

// A letter as isalpha sees it in the C locale, which the program never leaves.
bool IsLetterByte(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Eight ASCII digits in a word read from memory, the first digit its lowest byte: true with
// their value, false when a byte is not a digit. Little-endian machines only.
bool EightDigitsWord(uint64_t x, uint64_t& value) {
    if (word_scan::LeadingDigits(x) != 8) return false;
    value = word_scan::LeadingDigitsValue(x, 8);
    return true;
}

// The 20-byte layout of a classic entry: 10 digits, space, 5 digits, space, a letter, and an
// accepted two-byte ending. When it is there, offset and gen are the values of the digits, as
// strtol gives them for tokens of exactly these digits: saturated at the largest 32-bit value.
bool ReadClassicEntry(const uint8_t* e, int32_t& offset, int32_t& gen) {
    uint64_t v = 0;
    uint32_t g = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Two words: the first eight digits of the offset, then its last two, the space and
        // the generation's five. The space is made a zero digit, so that the second word
        // reads as the number (last two offset digits) * 10^6 + generation.
        uint64_t high, low;
        if (!EightDigitsWord(word_scan::Load(e), high)) return false;
        uint64_t w = word_scan::Load(e + 8);
        if (((w >> 16) & 0xFF) != ' ') return false;
        w ^= uint64_t{' ' ^ '0'} << 16;
        if (!EightDigitsWord(w, low)) return false;
        v = high * 100 + low / 1000000;
        g = static_cast<uint32_t>(low % 1000000);
    } else {
        for (int i = 0; i < 10; ++i) {
            if (!IsDigitByte(e[i])) return false;
            v = v * 10 + (e[i] - '0');
        }
        if (e[10] != ' ') return false;
        for (int i = 11; i < 16; ++i) {
            if (!IsDigitByte(e[i])) return false;
            g = g * 10 + (e[i] - '0');
        }
    }
    if (e[16] != ' ') return false;
    if (!IsLetterByte(e[17])) return false;
    const uint8_t a = e[18], b = e[19];
    if (!((a == ' ' && (b == 13 || b == 10)) || a == 13 || b == 10)) return false;
    offset = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    gen = static_cast<int32_t>(g);
    return true;
}

int32_t WholeNumberToken(CPDFLexer& lexer) {
    int32_t v;
    if (!lexer.GetToken() || !ParseLong(lexer.Token(), v)) ThrowPDFException(PDF_PARSE);
    return v;
}

// An element of W or Index: resolved through the document, and an integer.
int32_t IntegerElement(const CPDFArray& array, int32_t i) {
    const CPDFObject* obj = array.GetResolvedAt(i);
    if (!obj) ThrowPSException(PS_UNDEFINED);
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
    if (length - 1 > limits::kMaxObjectNumber) ThrowPDFException(PDF_PARSE);
    if (length > m_nXRefLength) m_nXRefLength = length;
}

void CPDFDoc::Describe(int64_t num, const CXRefEntry& fresh) {
    if (num < 0 || num >= m_nXRefLength) ThrowPDFException(PDF_PARSE);
    m_xref.Describe(static_cast<size_t>(num), fresh, m_retired);
}

int64_t CPDFDoc::ReadXRef(int64_t offset) {
    if (offset < 0 || offset >= m_nFileSize) ThrowPDFException(PDF_PARSE);
    CPDFLexer lexer(m_pFileData.data() + offset, static_cast<int32_t>(m_nFileSize - offset));
    const char* t = lexer.GetToken();
    if (!t || std::strcmp(t, "xref") != 0) return ReadXRefStream(offset);

    const int32_t first = WholeNumberToken(lexer);
    const int32_t count = WholeNumberToken(lexer);
    if (first < 0) ThrowPDFException(PDF_PARSE);
    GrowXRef(static_cast<int64_t>(first) + count);
    // White space before each entry: here for the first, at the end of the loop for the others
    // (which goes on only when a digit follows it). With no entries, the token read after them
    // skips it as well.
    lexer.SkipWhite();
    for (int32_t i = 0; i < count; ++i) {
        int32_t entryOffset;
        int32_t gen;
        if (lexer.m_nLength - lexer.m_nPos < 20 ||
            !ReadClassicEntry(lexer.m_pData + lexer.m_nPos, entryOffset, gen))
            ThrowPDFException(PDF_PARSE);
        int32_t isFree;
        const uint8_t* entry = lexer.m_pData + lexer.m_nPos;
        if (IsPDFWhite(entry[18])) {
            // The layout checked above makes the three tokens the ten digits, the five
            // digits and the letter alone: their values are read in place.
            if (entry[17] == 'n')
                isFree = 0;
            else if (entry[17] == 'f')
                isFree = 1;
            else
                ThrowPDFException(PDF_PARSE);
            // The white space after the letter goes with it: the ending's second byte too
            // when it is white space, which the skip below would pass anyway.
            lexer.m_nPos += IsPDFWhite(entry[19]) ? 20 : 18;
        } else {
            // The letter runs on into a longer token, which is refused below.
            entryOffset = WholeNumberToken(lexer);
            gen = WholeNumberToken(lexer);
            t = lexer.GetToken();
            if (t && std::strcmp(t, "n") == 0)
                isFree = 0;
            else if (t && std::strcmp(t, "f") == 0)
                isFree = 1;
            else
                ThrowPDFException(PDF_PARSE);
        }
        Describe(static_cast<int64_t>(first) + i, isFree ? CXRefEntry::Free(entryOffset, gen)
                                                         : CXRefEntry::InFile(entryOffset, gen));
        // The next byte after whitespace, left unread; at the end of the data there is none.
        const int c = lexer.SkipWhite() ? lexer.m_pData[lexer.m_nPos] : -1;
        if (!(c >= '0' && c <= '9') || i + 1 >= count) break;
    }
    // One subsection per section: whatever follows the entries must be the trailer.
    t = lexer.GetToken();
    if (!t || std::strcmp(t, "trailer") != 0) ThrowPDFException(PDF_PARSE);
    return ReadTrailer(ParseObject(lexer, this));
}

int64_t CPDFDoc::ReadXRefStream(int64_t offset) {
    CPDFLexer lexer(m_pFileData.data() + offset, static_cast<int32_t>(m_nFileSize - offset));
    for (int i = 0; i < 3; ++i)
        lexer.GetToken();  // object number, generation, "obj"
    std::unique_ptr<CPDFObject> obj = ParseObject(lexer, this);
    auto* stream = dynamic_cast<CPDFStream*>(obj.get());
    if (!stream || obj->m_nKind != OBJ_STREAM) ThrowPDFException(PDF_PARSE);
    CPDFDict& dict = *stream->m_pDict;
    if (dict.Lookup("Type", OBJ_NAME, true)->m_text != "XRef") ThrowPDFException(PDF_PARSE);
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
        if (start < 0 || start + count > m_nXRefLength) ThrowPDFException(PDF_PARSE);
        int64_t end = start + count;
        if (empty) end = std::min<int64_t>(end, static_cast<int64_t>(m_xref.size()));
        int64_t n = start;
        if (!empty && widths[0] < 4 && widths[1] < 4 && widths[2] < 4)
            n = ReadXRefStreamRun(*stream, widths, n, end);
        for (; n < end; ++n)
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
        if (widths[k] >= 4) ThrowPDFException(PDF_PARSE);
        uint32_t v = 0;
        for (int b = 0; b < widths[k]; ++b) {
            const int c = stream.GetByte();
            if (c < 0) ThrowPDFException(PDF_PARSE);
            v = (v << 8) | static_cast<uint32_t>(c);
        }
        field[k] = v;
    }
    const CXRefEntry fresh = StreamEntry(widths, field);
    // An entry not yet held reads as all zero already.
    if (fresh.IsZero() && (num < 0 || !m_xref.Find(static_cast<size_t>(num)))) {
        if (num < 0 || num >= m_nXRefLength) ThrowPDFException(PDF_PARSE);
        return;
    }
    Describe(num, fresh);
}

int64_t CPDFDoc::ReadXRefStreamRun(CPDFStream& stream, const int32_t widths[3], int64_t num,
                                   int64_t end) {
    // The same as ReadXRefStreamEntry for each entry, read straight from the decoded data
    // while whole entries remain; returns the first entry not read. The caller has checked
    // that every number up to end is inside the table and that no width is 4 or more.
    const uint8_t* data = stream.GetData();
    const int32_t length = stream.GetDataLength();
    int32_t bytes[3];
    for (int k = 0; k < 3; ++k)
        bytes[k] = std::max(widths[k], 0);
    const int32_t entrySize = bytes[0] + bytes[1] + bytes[2];
    int32_t pos = stream.m_nPos;
    for (; num < end && length - pos >= entrySize; ++num) {
        uint32_t field[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t v = 0;
            for (int b = 0; b < bytes[k]; ++b)
                v = (v << 8) | data[pos++];
            field[k] = v;
        }
        stream.m_nPos = pos;
        const CXRefEntry fresh = StreamEntry(widths, field);
        const auto n = static_cast<size_t>(num);
        if (!fresh.IsZero() || m_xref.Find(n)) m_xref.Describe(n, fresh, m_retired);
    }
    return num;
}

int64_t CPDFDoc::ReadTrailer(std::unique_ptr<CPDFObject> obj) {
    if (!obj || obj->m_nKind != OBJ_DICT) ThrowPDFException(PDF_PARSE);
    m_trailers.push_back(std::unique_ptr<CPDFDict>(static_cast<CPDFDict*>(obj.release())));
    const CPDFObject* prev = m_trailers.back()->Lookup("Prev", OBJ_INTEGER, false);
    if (prev) return prev->GetInt() < 0 ? INT64_MAX : prev->GetInt();
    // The oldest section must describe entry 0 as the free head with generation 65535.
    const CXRefEntry* head = m_xref.Find(0);
    if (!head || !head->IsFree() || head->Gen() != 65535) ThrowPDFException(PDF_PARSE);
    return -1;
}

}  // namespace vellumine
