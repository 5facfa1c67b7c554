// The recursive object parser over a CPDFLexer.
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "driver/exceptions.h"
#include "pdf/lexer.h"
#include "pdf/stream.h"
#include "pdf/strings.h"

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

// An object made by the parser, its block taken from the object pool in line: the classes'
// operator new does the same out of line, where its callers are many and the call keeps them
// small; the parser makes most objects, of sizes known here. Deleting the object gives the
// block back as for any other.
template <class T, class... Args>
[[gnu::always_inline]] inline std::unique_ptr<T> MakeObject(Args&&... args) {
    static_assert(std::is_nothrow_constructible_v<T, Args...>);
    return std::unique_ptr<T>(::new (AllocateObjectBlock(sizeof(T)))
                                  T(std::forward<Args>(args)...));
}

// An object made for the parser's result, its fields set by the caller.
std::unique_ptr<CPDFObject> NewScalar(uint32_t kind, int32_t value) {
    auto obj = MakeObject<CPDFObject>();
    obj->m_nKind = kind;
    obj->m_value.i = value;
    return obj;
}

// A run of digits and its values: as a reference number (saturated at 2147483647) and as
// ParseNumber's integer (wrapping modulo 2^32).
struct DigitRun {
    int32_t end = -1;  // -1 when a token of them could be cut to the token buffer: a run that
                       // fills the buffer is all the token holds, whatever follows it (the
                       // token path then judges the cut token)
    int32_t saturated = 0;
    uint32_t wrapped = 0;
};

// The digit run that the look-ahead for "num gen R" last read as a generation and found no
// R after: in an array of numbers that run is the next element's first token, which is then
// not scanned again. at is the run's first byte, -1 when none is held.
struct DigitRunCache {
    int32_t at = -1;
    DigitRun run;
};

std::unique_ptr<CPDFObject> ParseFileObject(CPDFLexer& lexer, CPDFResolver* doc,
                                            DigitRunCache& cache, bool more);

// Counts one level of array or dictionary nesting for as long as it lives.
class NestingGuard {
  public:
    explicit NestingGuard(CPDFLexer& lexer) : m_lexer(lexer) {
        if (++m_lexer.m_nDepth > limits::kMaxNesting) {
            --m_lexer.m_nDepth;
            ThrowPDFException(PDF_PARSE);
        }
    }
    ~NestingGuard() { --m_lexer.m_nDepth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

  private:
    CPDFLexer& m_lexer;
};

// The first elements of an array being parsed, owned here until the array is made at its
// final size; the elements of a longer array go on growing the array's own list.
class CStagedElements {
  public:
    static constexpr size_t kCapacity = 32;

    CStagedElements() = default;
    CStagedElements(const CStagedElements&) = delete;
    CStagedElements& operator=(const CStagedElements&) = delete;
    // The last first, as an array's elements go.
    ~CStagedElements() {
        while (m_nCount > 0)
            delete m_items[--m_nCount];
    }

    bool Full() const { return m_nCount == kCapacity; }
    void Add(std::unique_ptr<CPDFObject> obj) { m_items[m_nCount++] = obj.release(); }
    // Hands the elements to array, which has none yet.
    void MoveTo(CPDFArray& array) {
        if (m_nCount == 0) return;
        array.m_pElements =
            CSharedRecord<CPDFArray::Elements>(new CPDFArray::Elements(m_items, m_nCount));
        m_nCount = 0;
    }

  private:
    CPDFObject* m_items[kCapacity];  // the first m_nCount are set and owned
    size_t m_nCount = 0;
};

// Adds element to the array being parsed: staged while there is room, else to the array's own
// list.
[[gnu::always_inline]] inline void AppendElement(CPDFArray& array, CStagedElements& staged,
                                                 std::unique_ptr<CPDFObject>&& element) {
    if (array.m_pElements) {
        array.Add(std::move(element));
    } else if (staged.Full()) {
        staged.MoveTo(array);
        array.Add(std::move(element));
    } else {
        staged.Add(std::move(element));
    }
}

bool ReadDigitElements(CPDFLexer& lexer, DigitRunCache& cache, CPDFArray& array,
                       CStagedElements& staged);

std::unique_ptr<CPDFObject> ParseArray(CPDFLexer& lexer, CPDFResolver* doc) {
    NestingGuard guard(lexer);
    auto array = MakeObject<CPDFArray>(doc);
    CStagedElements staged;
    DigitRunCache digits;
    // The "]" is looked at where it stands; at the end of the data ParseObject fails, as it
    // does after the byte that is read and put back.
    for (;;) {
        // Inside a container the data pointer is set: its first byte has been read.
        const bool more = lexer.SkipWhiteInData();
        if (more && lexer.m_pData[lexer.m_nPos] == ']') break;
        // Integers and references, the elements of most arrays in a file, are read in a run;
        // the run stops before an element it does not read. When that element starts with a
        // digit (612.5), the next turn tries a run again, which reads nothing, and the element
        // is read below.
        if (more && !lexer.m_pSource &&
            static_cast<unsigned>(lexer.m_pData[lexer.m_nPos] - '0') < 10u &&
            ReadDigitElements(lexer, digits, *array, staged))
            continue;
        // The white space before the element is skipped already.
        std::unique_ptr<CPDFObject> element =
            lexer.m_pSource ? ParseObject(lexer, doc) : ParseFileObject(lexer, doc, digits, more);
        AppendElement(*array, staged, std::move(element));
    }
    ++lexer.m_nPos;
    staged.MoveTo(*array);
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
    int c = lexer.GetChar();
    if (c != '\r' && c >= 0) lexer.UngetChar();
    c = lexer.GetChar();
    if (c != '\n' && c >= 0) lexer.UngetChar();
    stream->m_pRaw = lexer.m_pData + lexer.m_nPos;
    stream->m_nRawAvail = lexer.m_nLength - lexer.m_nPos;
    int32_t length = d.Lookup("Length", OBJ_INTEGER, true)->GetInt();
    if (length > 0) {
        if (length > lexer.m_nLength - lexer.m_nPos) {
            lexer.m_nPos = lexer.m_nLength;
            lexer.m_bEOF = true;
        } else {
            lexer.m_nPos += length;
        }
    }
    if (!lexer.SkipKeyword("endstream")) ThrowPDFException(PDF_PARSE);
    return stream;
}

// The first entries of a dictionary being parsed, their keys where the lexer read them and
// their values owned here, until the dictionary is made at its final size. Past kCapacity keys,
// or from a key that does not stand in the data, the entries go on growing the dictionary's
// own record.
class CStagedEntries {
  public:
    static constexpr size_t kCapacity = CPDFDictEntries::kIndexedSize;

    CStagedEntries() = default;
    CStagedEntries(const CStagedEntries&) = delete;
    CStagedEntries& operator=(const CStagedEntries&) = delete;
    ~CStagedEntries() {
        while (m_nCount > 0)
            delete m_entries[--m_nCount].value;
    }

    // Stores value under key as CPDFDictEntries::Set does: a key met before gets the new
    // value in its place. False, nothing taken, when the key is new and there is no room.
    bool Set(std::string_view key, std::unique_ptr<CPDFObject>& value) {
        // A key whose mark no earlier key has set is new: most keys are, and are not compared.
        const uint64_t mark = KeyMark(key);
        const bool seen = (m_nMarks & mark) != 0;
        m_nMarks |= mark;
        for (size_t i = 0; seen && i < m_nCount; ++i) {
            CPDFStagedEntry& e = m_entries[i];
            if (e.keyLength == key.size() && SameKeyBytes(e.key, key.data(), key.size())) {
                // The value held before goes first, as a slot's assignment destroys it.
                delete std::exchange(e.value, value.release());
                return true;
            }
        }
        if (m_nCount == kCapacity) return false;
        m_entries[m_nCount++] = {key.data(), static_cast<uint32_t>(key.size()), value.release()};
        m_nKeyBytes += key.size();
        return true;
    }
    // Hands the entries to dict, which has none yet: in one block of their size when
    // final, else into a record that goes on growing.
    void MoveTo(CPDFDict& dict, bool final) {
        const size_t keyBytes = std::exchange(m_nKeyBytes, 0);
        m_nMarks = 0;
        if (m_nCount == 0) return;
        if (final) {
            dict.m_pEntries =
                CSharedRecord<CPDFDictEntries>(new CPDFDictEntries(m_entries, m_nCount, keyBytes));
            m_nCount = 0;
            return;
        }
        dict.m_pEntries = CSharedRecord<CPDFDictEntries>(new CPDFDictEntries);
        for (size_t i = 0; i < m_nCount; ++i) {
            CPDFStagedEntry& e = m_entries[i];
            std::unique_ptr<CPDFObject> value(std::exchange(e.value, nullptr));
            dict.m_pEntries->Set({e.key, e.keyLength}, std::move(value));
        }
        m_nCount = 0;
    }

  private:
    // One of 64 bits, from the key's length and first byte.
    static uint64_t KeyMark(std::string_view key) {
        const unsigned first = key.empty() ? 0 : static_cast<uint8_t>(key[0]);
        return uint64_t{1} << ((key.size() * 7 + first) & 63);
    }

    CPDFStagedEntry m_entries[kCapacity];  // the first m_nCount are set, their values owned
    size_t m_nCount = 0;
    uint64_t m_nMarks = 0;   // the marks of the keys staged
    size_t m_nKeyBytes = 0;  // the length of the keys staged, all told
};

std::unique_ptr<CPDFObject> ParseDictionary(CPDFLexer& lexer, CPDFResolver* doc) {
    auto dict = MakeObject<CPDFDict>(doc);
    // Until growing is set, the entries are staged and the dictionary has no record.
    bool growing = false;
    {
        NestingGuard guard(lexer);
        CStagedEntries staged;
        DigitRunCache digits;
        std::string longKey;
        for (;;) {
            // The slash and the end of the dictionary are recognised from the bytes; every
            // other byte is left to the token path, which fails there.
            // Inside a container the data pointer is set: its first byte has been read.
            const uint8_t* data = lexer.m_pData;
            if (const int32_t at = lexer.m_nPos; data && !lexer.m_bEOF &&
                                                 lexer.m_nLength - at > 1 &&
                                                 std::memcmp(data + at, " /", 2) == 0) {
                // One space and the next key's slash, the usual spacing, passed at once.
                lexer.m_nPos = at + 2;
            } else if (const bool more = lexer.SkipWhiteInData();
                       more && data[lexer.m_nPos] == '/') {
                ++lexer.m_nPos;
            } else if (const int32_t pos = lexer.m_nPos; more && data[pos] == '>' &&
                                                         pos + 1 < lexer.m_nLength &&
                                                         data[pos + 1] == '>') {
                lexer.m_nPos = pos + 2;
                break;
            } else {
                const char* t = lexer.GetToken();
                if (t && std::strcmp(t, ">>") == 0) break;
                if (!t || std::strcmp(t, "/") != 0) ThrowPDFException(PDF_PARSE);
            }
            // The key is the token after the slash. Its bytes stand in the buffer just before
            // the position unless the token was cut to the token buffer's size.
            std::string_view key;
            // Whether the lexer stands on the value's first byte, past the white space.
            bool valueFollows = false;
            if (lexer.ReadLettersInPlace(key, valueFollows)) {
                // The common key, and the one space after it.
            } else if (lexer.ReadRegularInPlace(key)) {
                // A key whose bytes start right after the slash.
            } else if (lexer.GetToken()) {
                key = lexer.Token();
                if (key.size() < static_cast<size_t>(limits::kTokenCapacity - 1)) {
                    key = std::string_view(
                        reinterpret_cast<const char*>(lexer.m_pData) + lexer.m_nPos - key.size(),
                        key.size());
                } else {
                    // The next long key reuses the buffer: no staged key may point into it.
                    longKey.assign(key);
                    key = longKey;
                    if (!growing) staged.MoveTo(*dict, false);
                    growing = true;
                }
            }
            std::unique_ptr<CPDFObject> value =
                lexer.m_pSource
                    ? ParseObject(lexer, doc)
                    : ParseFileObject(lexer, doc, digits, valueFollows || lexer.SkipWhiteInData());
            if (!growing && !staged.Set(key, value)) {
                staged.MoveTo(*dict, false);
                growing = true;
            }
            if (growing) dict->SetAt(key, std::move(value));
        }
        if (!growing) staged.MoveTo(*dict, true);
    }
    // Parsed objects stay loaded until the document closes: hold the entries without slack.
    if (growing && dict->m_pEntries) dict->m_pEntries->ShrinkToFit();
    if (lexer.m_pSource || !lexer.SkipKeyword("stream")) return dict;
    return ParseStreamBody(lexer, std::move(dict));
}

}  // namespace

namespace {

// After a first token of digits with value num: reads the generation number and "R". True
// when they are there, the lexer then standing after the R; otherwise its position is
// unspecified (the caller restores it).
bool ReadReferenceRest(CPDFLexer& lexer, int32_t num, CPDFRef* ref) {
    if (!lexer.GetToken() || !IsAllDigits(lexer.Token())) return false;
    const int32_t gen = DigitsValue(lexer.Token());
    const char* t = lexer.GetToken();
    if (!t || lexer.Token() != "R") return false;
    if (ref) {
        ref->m_nKind = OBJ_REF;
        ref->m_value.i = num;
        ref->m_nGen = gen;
    }
    return true;
}

// What the bytes at the lexer's position say about the look-ahead for "num gen R", read in
// place without copying tokens.
struct ReferenceScan {
    enum Result {
        kReference,  // "num gen R": num and gen hold the values, end the offset after the R
        kDigits,     // a token of digits that starts no reference; end is the offset after it
        kNotDigits,  // the first token is not all digits (or there is none): no look-ahead
        kUnsure,     // a form this scan does not cover: the token path decides
    };
    Result result = kUnsure;
    int32_t num = 0;
    int32_t gen = 0;
    int32_t end = 0;
    uint32_t integer = 0;  // kDigits: the token's value as ParseNumber reads it (wrapped)
};

// Up to this many digits the 64-bit value of a run is exact.
constexpr int32_t kExactDigits = 18;

[[gnu::always_inline]] inline DigitRun ScanDigits(const uint8_t* data, int32_t length,
                                                  int32_t start) {
    DigitRun run;
    // A run of fewer than eight digits, the common number, is read from one word: it is its
    // own value, below 2^31.
    unsigned count;
    uint32_t value;
    if (word_scan::ShortDigitRun(data, length, start, count, value)) {
        run.end = start + static_cast<int32_t>(count);
        run.wrapped = value;
        run.saturated = static_cast<int32_t>(value);
        return run;
    }
    // One accumulation modulo 2^64: its low 32 bits are the value modulo 2^32, and for a run
    // short enough it is the value itself.
    uint64_t v = 0;
    const uint8_t* p = data + start;
    const uint8_t* const end = data + length;
    for (unsigned digit; p < end && (digit = static_cast<unsigned>(*p - '0')) < 10u; ++p)
        v = v * 10u + digit;
    const int32_t pos = static_cast<int32_t>(p - data);
    if (pos - start >= limits::kTokenCapacity - 1) return run;
    run.end = pos;
    run.wrapped = static_cast<uint32_t>(v);
    if (pos - start <= kExactDigits) {
        run.saturated = v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
    } else {
        // Leading zeros may still make a small value.
        int64_t saturated = 0;
        for (int32_t i = start; i < pos && saturated <= INT32_MAX; ++i)
            saturated = saturated * 10 + (data[i] - '0');
        run.saturated = saturated > INT32_MAX ? INT32_MAX : static_cast<int32_t>(saturated);
    }
    return run;
}

// Whether the bytes at end, right after a token of digits, are " 0 R" ended by white space, a
// delimiter or the end of the data: the reference of generation 0 in its usual spelling, which
// the look-ahead would find there one byte at a time.
[[gnu::always_inline]] inline bool IsGenerationZeroReference(const uint8_t* data, int32_t length,
                                                             int32_t end) {
    return length - end >= 4 && std::memcmp(data + end, " 0 R", 4) == 0 &&
           (length - end == 4 || EndsPDFToken(data[end + 4]));
}

// The token path reads the first token; when it is digits, two more tokens, restores the
// position and, unless they were a generation and "R", reads the first token again. Tokens
// end at whitespace, at a delimiter or at the end of the data; a token of digits is a
// candidate only when it ends at one of those. This gives the same outcome from the bytes:
// the lexer is not moved, and the caller applies 'end' (and the end-of-data flag when end
// is the length, as reading the last token sets it). The lexer stands on a digit, past the
// white space before it.
//
// The cache holds a run read before at its position; the generation run read here is left
// in it for the next scan (or none, when no generation run was read whole, or when " 0 R"
// was recognised at once and no run was read after the number).
[[gnu::always_inline]] inline ReferenceScan ScanReference(const CPDFLexer& lexer,
                                                          DigitRunCache& cache) {
    ReferenceScan scan;
    const uint8_t* data = lexer.m_pData;
    const int32_t length = lexer.m_nLength;
    const int32_t first = lexer.m_nPos;
    auto ends = [&](int32_t p) { return p >= length || EndsPDFToken(data[p]); };
    const DigitRun numRun = cache.at == first ? cache.run : ScanDigits(data, length, first);
    cache.at = -1;
    const int32_t numEnd = numRun.end;
    if (numEnd < 0) return scan;
    if (IsGenerationZeroReference(data, length, numEnd)) {
        scan.result = ReferenceScan::kReference;
        scan.num = numRun.saturated;
        scan.end = numEnd + 4;
        return scan;
    }
    // The byte after the digits is judged once: it must end the token, and only white space
    // can stand between it and a generation.
    const uint8_t after = numEnd < length ? kClasses[data[numEnd]] : uint8_t{kDelimiter};
    if ((after & (kDelimiter | kWhite)) == 0) {
        scan.result = ReferenceScan::kNotDigits;
        return scan;
    }
    // From here on, a failed look-ahead leaves the token of digits.
    scan.result = ReferenceScan::kDigits;
    scan.end = numEnd;
    scan.integer = numRun.wrapped;
    if (after != kWhite) return scan;
    int32_t p = numEnd + 1;
    while (p < length && IsPDFWhite(data[p]))
        ++p;
    if (p >= length || !(data[p] >= '0' && data[p] <= '9')) return scan;
    const int32_t genStart = p;
    const DigitRun genRun = ScanDigits(data, length, genStart);
    const int32_t genEnd = genRun.end;
    if (genEnd < 0) {
        scan.result = ReferenceScan::kUnsure;
        return scan;
    }
    cache.at = genStart;
    cache.run = genRun;
    if (!ends(genEnd)) return scan;
    p = genEnd;
    while (p < length && IsPDFWhite(data[p]))
        ++p;
    if (p >= length || data[p] != 'R' || !ends(p + 1)) return scan;
    scan.result = ReferenceScan::kReference;
    scan.num = numRun.saturated;
    scan.gen = genRun.saturated;
    scan.end = p + 1;
    return scan;
}

// Reads the array elements from the lexer's position (a digit, past white space) for as long as
// they are integers of digits and references "num gen R", as ScanReference and ParseInPlace
// read them one at a time, with the white space after each token skipped once. Each token of
// digits is scanned once: the token read as a generation that is not followed by R is the
// next element's first token. False, nothing read and the lexer unmoved, when the first
// element is of another form; otherwise true, the lexer at the first byte after the
// elements read and the white space after them, with the end-of-data flag set where the
// element-by-element reading sets it. An element of another form that follows is left to the
// caller, its token of digits in cache.
//
// Out of line: its locals would otherwise enlarge the frame of every nested ParseArray, and
// nesting is as deep as the nesting bound allows.
[[gnu::noinline]] bool ReadDigitElements(CPDFLexer& lexer, DigitRunCache& cache, CPDFArray& array,
                                         CStagedElements& staged) {
    const uint8_t* data = lexer.m_pData;
    const int32_t length = lexer.m_nLength;
    auto isDigit = [&](int32_t p) { return static_cast<unsigned>(data[p] - '0') < 10u; };
    auto skipWhite = [&](int32_t p) {
        while (p < length && kClasses[data[p]] == kWhite)
            ++p;
        return p;
    };
    // Leaves the lexer at p, past the white space before it, as the element loop's skip does.
    auto stopAt = [&](int32_t p) {
        lexer.m_nPos = p;
        if (p >= length) lexer.m_bEOF = true;
        return true;
    };
    int32_t start = lexer.m_nPos;
    DigitRun run = cache.at == start ? cache.run : ScanDigits(data, length, start);
    cache.at = -1;
    bool read = false;
    for (;;) {
        // The token of digits at start, whose run is run: what ScanReference makes of it.
        if (run.end < 0) break;
        if (IsGenerationZeroReference(data, length, run.end)) {
            AppendElement(array, staged, MakeObject<CPDFRef>(run.saturated, 0));
            read = true;
            const int32_t next = skipWhite(run.end + 4);
            if (next >= length || !isDigit(next)) return stopAt(next);
            start = next;
            run = ScanDigits(data, length, start);
            continue;
        }
        const uint8_t after = run.end < length ? kClasses[data[run.end]] : uint8_t{kDelimiter};
        if ((after & (kDelimiter | kWhite)) == 0) break;
        if (after != kWhite) {
            AppendElement(array, staged, NewScalar(OBJ_INTEGER, static_cast<int32_t>(run.wrapped)));
            return stopAt(run.end);
        }
        const int32_t genStart = skipWhite(run.end + 1);
        if (genStart >= length || !isDigit(genStart)) {
            AppendElement(array, staged, NewScalar(OBJ_INTEGER, static_cast<int32_t>(run.wrapped)));
            return stopAt(genStart);
        }
        const DigitRun gen = ScanDigits(data, length, genStart);
        if (gen.end < 0) break;
        if (gen.end >= length || EndsPDFToken(data[gen.end])) {
            const int32_t r = skipWhite(gen.end);
            if (r < length && data[r] == 'R' && (r + 1 >= length || EndsPDFToken(data[r + 1]))) {
                AppendElement(array, staged, MakeObject<CPDFRef>(run.saturated, gen.saturated));
                read = true;
                const int32_t next = skipWhite(r + 1);
                if (next >= length || !isDigit(next)) return stopAt(next);
                start = next;
                run = ScanDigits(data, length, start);
                continue;
            }
        }
        // An integer: the generation's token starts the next element.
        AppendElement(array, staged, NewScalar(OBJ_INTEGER, static_cast<int32_t>(run.wrapped)));
        read = true;
        start = genStart;
        run = gen;
    }
    // The token at start is left to the caller, its run kept for it.
    lexer.m_nPos = start;
    cache.at = start;
    cache.run = run;
    return read;
}

}  // namespace

bool ParseReference(CPDFLexer& lexer, CPDFRef* ref) {
    if (lexer.m_pSource) return false;
    const int32_t pos = lexer.m_nPos;
    const bool eof = lexer.m_bEOF;
    const bool found = lexer.GetToken() && IsAllDigits(lexer.Token()) &&
                       ReadReferenceRest(lexer, DigitsValue(lexer.Token()), ref);
    if (!found || !ref) {
        lexer.m_nPos = pos;
        lexer.m_bEOF = eof;
    }
    return found;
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
    const int32_t whole = static_cast<int32_t>(intPart);
    if (i == token.size()) {
        obj.SetInteger(whole);
        return;
    }
    if (token[i] != '.') ThrowPDFException(PDF_PARSE);
    ++i;
    uint32_t numerator = 0;
    uint32_t divisor = 1;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        numerator = numerator * 10u + static_cast<uint32_t>(token[i] - '0');
        divisor *= 10u;
    }
    if (i != token.size()) ThrowPDFException(PDF_PARSE);
    const float num = static_cast<float>(static_cast<int32_t>(numerator));
    const float div = static_cast<float>(static_cast<int32_t>(divisor));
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

// The plain object slot holds, made anew when slot is empty or holds an array, dictionary,
// stream or reference: scalars are written over it, keeping its buffer.
CPDFObject& Scalar(std::unique_ptr<CPDFObject>& slot) {
    if (!slot || slot->Is(OBJ_ARRAY | OBJ_DICT | OBJ_STREAM | OBJ_REF))
        slot = std::make_unique<CPDFObject>();
    return *slot;
}

bool ParseFromToken(CPDFLexer& lexer, CPDFResolver* doc, const char* t,
                    std::unique_ptr<CPDFObject>& slot);

// An integer of one to nine digits, with or without a minus sign, at the lexer's position and
// ended by white space, a delimiter or the end of the data: its value, the lexer moved past it
// with its end-of-data flag set where GetToken sets it. False, the lexer unmoved, for any other
// token (which ParseNumber then reads from the token).
bool ReadShortInteger(CPDFLexer& lexer, int32_t& value) {
    const uint8_t* data = lexer.m_pData;
    const int32_t length = lexer.m_nLength;
    const int32_t pos = lexer.m_nPos;
    const bool negative = data[pos] == '-';
    const int32_t digits = negative ? pos + 1 : pos;
    const int32_t last = length - digits > 9 ? digits + 9 : length;
    int32_t v = 0;
    int32_t end = digits;
    for (; end < last; ++end) {
        const auto d = static_cast<unsigned>(data[end] - '0');
        if (d > 9) break;
        v = v * 10 + static_cast<int32_t>(d);
    }
    if (end == digits || (end < length && !EndsPDFToken(data[end]))) return false;
    lexer.m_nPos = end;
    if (end >= length) lexer.m_bEOF = true;
    value = negative ? -v : v;
    return true;
}

// Parses an array after its "[" as ParseArray does, into array: its elements are parsed over
// the element objects it holds (a content stream's TJ arrays, one after the other). An element
// list the array shares with a copy is left to the copy and a new one made.
void ParseArrayOver(CPDFLexer& lexer, CPDFResolver* doc, CPDFArray& array) {
    NestingGuard guard(lexer);
    array.m_pDoc = doc;
    if (!array.m_pElements || array.m_pElements.use_count() != 1)
        array.m_pElements = CSharedRecord<CPDFArray::Elements>(new CPDFArray::Elements);
    CPDFArray::Elements& elements = *array.m_pElements;
    size_t n = 0;
    lexer.SkipWhite();
    int c = lexer.GetChar();
    while (c != ']') {
        if (c >= 0) lexer.UngetChar();
        if (n == elements.size()) elements.emplace_back();
        // Counted before it is parsed: an element that fails ends the array's parse anyway.
        std::unique_ptr<CPDFObject>& element = elements[n++];
        if (c == '(') {
            // A literal string, the most common element: the token path's steps done here,
            // the lexer past the "(" with it in the token buffer, then the string reader.
            ++lexer.m_nPos;
            lexer.m_szToken[0] = '(';
            lexer.m_szToken[1] = 0;
            lexer.m_nTokenLen = 1;
            CPDFObject& str = Scalar(element);
            str.m_nKind = OBJ_STRING;
            str.m_value.i = 0;
            ParseLiteralString(lexer, str.m_text);
        } else if (int32_t value; (c == '-' || static_cast<unsigned>(c - '0') < 10u) &&
                                  ReadShortInteger(lexer, value)) {
            // An integer such as a TJ array's adjustment, read where it stands.
            Scalar(element).SetInteger(value);
        } else if (!ParseFromToken(lexer, doc, lexer.GetToken(), element)) {
            element.reset();
        }
        lexer.SkipWhite();
        c = lexer.GetChar();
    }
    // Elements left from a longer array before go, the last first as everywhere.
    while (elements.size() > n)
        elements.pop_back();
}

// Parses the object whose first token the lexer has just read (t, null at the end of data)
// into slot. False, with slot unspecified, for a malformed hex string.
bool ParseFromToken(CPDFLexer& lexer, CPDFResolver* doc, const char* t,
                    std::unique_ptr<CPDFObject>& slot) {
    std::string_view token = t ? lexer.Token() : std::string_view();
    // The end of the data where an object is expected.
    if (token.empty()) ThrowPDFException(PDF_PARSE);
    // Dispatch on the first byte; a token that starts with a delimiter is that delimiter
    // alone, or "<<" or ">>".
    switch (token[0]) {
        case 't':
            if (token == "true") {
                Scalar(slot).SetBoolean(true);
                return true;
            }
            break;
        case 'f':
            if (token == "false") {
                Scalar(slot).SetBoolean(false);
                return true;
            }
            break;
        case '/': {
            // The name token after the slash, where it stands when it starts at once and is not
            // cut.
            std::string_view name;
            if (!lexer.ReadRegularInPlace(name))
                name = lexer.GetToken() ? lexer.Token() : std::string_view();
            Scalar(slot).SetText(name, OBJ_NAME);
            return true;
        }
        case '(': {
            // A string with no bytes, made in place: the reader empties the text and fills it.
            CPDFObject& str = Scalar(slot);
            str.m_nKind = OBJ_STRING;
            str.m_value.i = 0;
            ParseLiteralString(lexer, str.m_text);
            return true;
        }
        case '<': {
            if (token.size() == 2) {
                slot = ParseDictionary(lexer, doc);
                return true;
            }
            CPDFObject& str = Scalar(slot);
            str.m_nKind = OBJ_STRING;
            str.m_value.i = 0;
            return ParseHexString(lexer, str.m_text);
        }
        case '[':
            if (slot && slot->m_nKind == OBJ_ARRAY && lexer.m_pSource)
                ParseArrayOver(lexer, doc, static_cast<CPDFArray&>(*slot));
            else
                slot = ParseArray(lexer, doc);
            return true;
        case '{':
        case '}':
            Scalar(slot).SetText(token, OBJ_KEYWORD);
            return true;
        case '-':
        case '.':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            ParseNumber(token, Scalar(slot));
            return true;
        default:
            break;
    }
    // A stray ")", "]", ">", ">>", a percent sign (comments are not supported) or 0x80 or 0xFF.
    if (IsPDFDelimiter(static_cast<unsigned char>(token[0]))) ThrowPDFException(PDF_PARSE);
    Scalar(slot).SetText(token, OBJ_KEYWORD);
    return true;
}

// The object at the lexer's position, past white space and inside the data, read from the
// bytes in place where its form allows, as the token path would read it: names, dictionaries,
// arrays, references and numbers. Null, the lexer unmoved, for every other object; then
// lookAhead says whether the token path must look for "num gen R" (a token of digits too long
// for the token buffer).
[[gnu::always_inline]] inline std::unique_ptr<CPDFObject> ParseInPlace(CPDFLexer& lexer,
                                                                       CPDFResolver* doc,
                                                                       DigitRunCache& cache,
                                                                       bool& lookAhead) {
    const uint8_t* data = lexer.m_pData;
    const int32_t pos = lexer.m_nPos;
    const uint8_t first = data[pos];
    if (static_cast<unsigned>(first - '0') < 10u) {
        // The look-ahead for "num gen R" reads the object's first token, which is kept as the
        // token to dispatch on unless it is a number of digits that does not start a
        // reference: then the position is restored and the token read again, as after any
        // failed look-ahead.
        const ReferenceScan scan = ScanReference(lexer, cache);
        switch (scan.result) {
            case ReferenceScan::kReference:
                lexer.m_nPos = scan.end;
                if (scan.end >= lexer.m_nLength) lexer.m_bEOF = true;
                return MakeObject<CPDFRef>(scan.num, scan.gen);
            case ReferenceScan::kDigits:
                // What the token path gives for the token of digits read again: ParseNumber's
                // integer, which wraps on overflow.
                lexer.m_nPos = scan.end;
                if (scan.end >= lexer.m_nLength) lexer.m_bEOF = true;
                return NewScalar(OBJ_INTEGER, static_cast<int32_t>(scan.integer));
            case ReferenceScan::kNotDigits:
                break;  // a number such as 612.5, read below
            case ReferenceScan::kUnsure:
            default:
                lookAhead = true;
                return nullptr;
        }
    }
    switch (first) {
        case '/': {
            // The name token after the slash when it starts at once and is not cut.
            lexer.m_nPos = pos + 1;
            std::string_view name;
            if (lexer.ReadRegularInPlace(name)) {
                // Made here rather than through MakeText: its layers of calls cost as much as
                // the short name's copy.
                auto obj = MakeObject<CPDFObject>();
                obj->m_nKind = OBJ_NAME;
                obj->m_text.assign(name.data(), name.size());
                return obj;
            }
            lexer.m_nPos = pos;
            return nullptr;
        }
        case '<':
            // "<<" with no white space between the brackets, as GetToken reads it.
            if (pos + 1 >= lexer.m_nLength || data[pos + 1] != '<') return nullptr;
            lexer.m_nPos = pos + 2;
            return ParseDictionary(lexer, doc);
        case '[':
            lexer.m_nPos = pos + 1;
            return ParseArray(lexer, doc);
        default:
            break;
    }
    if (IsPDFNumberStart(first)) {
        // A number that is not a plain run of digits (612.5, -1, .5): the token in place,
        // where the token buffer would hold it whole.
        std::string_view number;
        if (lexer.ReadRegularInPlace(number)) {
            auto obj = std::make_unique<CPDFObject>();
            ParseNumber(number, *obj);
            return obj;
        }
    }
    return nullptr;
}

// The file reader's token path, for the objects ParseInPlace leaves: the look-ahead for
// "num gen R" when lookAhead is set, then the object of the token.
[[gnu::noinline]] std::unique_ptr<CPDFObject> ParseFileByTokens(CPDFLexer& lexer, CPDFResolver* doc,
                                                                bool lookAhead) {
    const int32_t pos = lexer.m_nPos;
    const bool eof = lexer.m_bEOF;
    const char* t = lexer.GetToken();
    if (lookAhead && t && IsAllDigits(lexer.Token())) {
        CPDFRef ref;
        if (ReadReferenceRest(lexer, DigitsValue(lexer.Token()), &ref))
            return std::make_unique<CPDFRef>(ref.m_value.i, ref.m_nGen);
        lexer.m_nPos = pos;
        lexer.m_bEOF = eof;
        t = lexer.GetToken();
    }
    std::unique_ptr<CPDFObject> slot;
    if (!ParseFromToken(lexer, doc, t, slot)) return nullptr;
    return slot;
}

// ParseObject for the file reader (no source stream). In line in the loops of arrays and
// dictionaries, which read most of a file's objects: their values are read there without a
// call of their own.
//
// more is what SkipWhite gives at the lexer's position: whether data remain past the white
// space, which has been skipped.
[[gnu::always_inline]] inline std::unique_ptr<CPDFObject> ParseFileObject(CPDFLexer& lexer,
                                                                          CPDFResolver* doc,
                                                                          DigitRunCache& cache,
                                                                          bool more) {
    // Leading white space is skipped by every path alike; at the end of the data no token
    // follows.
    bool lookAhead = false;
    if (more) {
        if (std::unique_ptr<CPDFObject> obj = ParseInPlace(lexer, doc, cache, lookAhead))
            return obj;
    }
    return ParseFileByTokens(lexer, doc, lookAhead);
}

}  // namespace

namespace {

// ParseObject for the file reader past the white space, more saying whether data remain.
[[gnu::noinline]] std::unique_ptr<CPDFObject> ParseFileObjectAt(CPDFLexer& lexer, CPDFResolver* doc,
                                                                bool more) {
    DigitRunCache cache;
    return ParseFileObject(lexer, doc, cache, more);
}

}  // namespace

std::unique_ptr<CPDFObject> ParseObject(CPDFLexer& lexer, CPDFResolver* doc) {
    // The file reader recognises the common forms from the bytes in place (ParseInPlace);
    // anything else, and everything the content reader parses, takes the token path.
    if (!lexer.m_pSource) {
        const bool more = lexer.SkipWhite();
        // A dictionary, what most indirect objects are, goes to its parser from here, as
        // ParseInPlace would send it, without the set-up of the other forms' reading.
        const int32_t pos = lexer.m_nPos;
        if (more && lexer.m_pData[pos] == '<' && pos + 1 < lexer.m_nLength &&
            lexer.m_pData[pos + 1] == '<') {
            lexer.m_nPos = pos + 2;
            return ParseDictionary(lexer, doc);
        }
        return ParseFileObjectAt(lexer, doc, more);
    }
    std::unique_ptr<CPDFObject> slot;
    if (!ParseFromToken(lexer, doc, lexer.GetToken(), slot)) return nullptr;
    return slot;
}

CPDFObject* ParseObjectInto(CPDFLexer& lexer, CPDFResolver* doc, CParseSlots& slots) {
    // Only the content reader (which has a source stream and no references) takes the path
    // that reuses objects; any other reader parses as ParseObject does.
    if (!lexer.m_pSource) {
        slots.other = ParseObject(lexer, doc);
        return slots.other.get();
    }
    const char* t = lexer.GetToken();
    std::unique_ptr<CPDFObject>* slot = &slots.scalar;
    if (t && lexer.m_szToken[0] == '[')
        slot = &slots.array;
    else if (t && lexer.m_szToken[0] == '<' && lexer.m_nTokenLen == 2)
        slot = &slots.other;
    return ParseFromToken(lexer, doc, t, *slot) ? slot->get() : nullptr;
}

}  // namespace vellumine
