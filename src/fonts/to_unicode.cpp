#include "fonts/to_unicode.h"

#include <algorithm>

#include "pdf/lexer.h"
#include "pdf/stream.h"
#include "platform/exceptions.h"
#include "program_limits.h"

namespace vellumine {

namespace {

// Where the reader stands in the CMap program.
enum class CMapState {
    kOutside,     // outside any section
    kCharSource,  // a bfchar source code is expected
    kCharDest,    // a bfchar destination is expected
    kRangeLow,    // a bfrange low code is expected
    kRangeHigh,   // a bfrange high code is expected
    kRangeDest,   // a bfrange destination is expected
};

// The number a code or destination string stands for: 1, 2 or 4 big-endian bytes.
uint32_t StringValue(const CPDFObject& str) {
    const std::string_view bytes = str.GetText();
    auto byte = [&bytes](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i]));
    };
    switch (bytes.size()) {
        case 1:
            return byte(0);
        case 2:
            return (byte(0) << 8) | byte(1);
        case 4:
            return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        default:
            ThrowPDFException(PDF_UNSUPPORTED, "ToUnicode: code length");
    }
}

// One destination string for the whole range: each code gets the value plus its distance
// from the low code, added as unsigned 32-bit numbers (so a 4-byte destination counts up in
// its second unit).
void MapRange(CSizeFont& record, uint32_t lo, uint32_t hi, uint32_t value) {
    // Codes above the code map's range would all be dropped, so the loop stops at the last
    // code that can be stored; a range of four billion codes then costs nothing.
    const int64_t last = std::min<int64_t>(hi, limits::kMaxCode);
    for (int64_t c = lo; c <= last; ++c)
        SetCodeMapping(record, c, value + static_cast<uint32_t>(c - lo));
}

// An array of destinations: element k maps code lo + k, however many elements there are.
void MapRangeArray(CSizeFont& record, uint32_t lo, const CPDFArray& dests) {
    const int32_t size = dests.GetSize();
    for (int32_t k = 0; k < size; ++k) {
        const CPDFObject* dest = dests.GetAt(k);
        if (!dest || !dest->Is(OBJ_STRING))
            ThrowPSException(PS_UNDEFINED, "ToUnicode: destination kind");
        SetCodeMapping(record, static_cast<int64_t>(lo) + k, StringValue(*dest));
    }
}

bool IsKeyword(const CPDFObject& obj, std::string_view text) {
    return obj.Is(OBJ_KEYWORD) && obj.m_text == text;
}

}  // namespace

bool ReadToUnicode(const CPDFDict& font, CSizeFont& record, CPDFResolver* doc) {
    CPDFObject* found = font.Lookup("ToUnicode", OBJ_STREAM, false);
    if (!found) return false;
    auto* stream = dynamic_cast<CPDFStream*>(found);
    if (!stream) ThrowPDFException(PDF_PARSE, "ToUnicode: not a stream");

    const uint8_t* data = stream->GetData();
    const int32_t length = stream->GetDataLength();
    // With the stream as its source the parser looks neither for references nor for stream
    // bodies, so "1 0 R" reads as two numbers and a keyword.
    CPDFLexer lexer(data, length, stream);

    CMapState state = CMapState::kOutside;
    uint32_t src = 0;
    uint32_t lo = 0;
    uint32_t hi = 0;
    while (lexer.SkipWhite()) {
        std::unique_ptr<CPDFObject> obj = ParseObject(lexer, doc);
        // A malformed hex string gives no object; it is skipped like any ignored object.
        if (!obj) continue;

        if (state == CMapState::kOutside) {
            if (IsKeyword(*obj, "beginbfchar"))
                state = CMapState::kCharSource;
            else if (IsKeyword(*obj, "beginbfrange"))
                state = CMapState::kRangeLow;
            continue;
        }
        if (obj->Is(OBJ_KEYWORD)) {
            // Either end keyword closes either kind of section; other keywords, a begin
            // keyword included, are ignored inside a section.
            if (obj->m_text.starts_with("endbf")) state = CMapState::kOutside;
            continue;
        }
        if (obj->Is(OBJ_ARRAY)) {
            if (state == CMapState::kRangeDest) {
                const auto* dests = dynamic_cast<const CPDFArray*>(obj.get());
                if (!dests) ThrowPDFException(PDF_PARSE, "ToUnicode: not an array");
                MapRangeArray(record, lo, *dests);
                state = CMapState::kRangeLow;
            }
            continue;
        }
        if (!obj->Is(OBJ_STRING)) continue;

        const uint32_t value = StringValue(*obj);
        switch (state) {
            case CMapState::kCharSource:
                src = value;
                state = CMapState::kCharDest;
                break;
            case CMapState::kCharDest:
                SetCodeMapping(record, src, value);
                state = CMapState::kCharSource;
                break;
            case CMapState::kRangeLow:
                lo = value;
                state = CMapState::kRangeHigh;
                break;
            case CMapState::kRangeHigh:
                hi = value;
                state = CMapState::kRangeDest;
                break;
            case CMapState::kRangeDest:
                MapRange(record, lo, hi, value);
                state = CMapState::kRangeLow;
                break;
            case CMapState::kOutside:
                break;
        }
    }
    return true;
}

}  // namespace vellumine
