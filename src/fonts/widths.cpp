#include "fonts/widths.h"

#include <algorithm>
#include <numeric>

#include "platform/exceptions.h"

namespace vellumine {

namespace {

// An element of a font array: resolved through the document; a missing element is out of
// range, one that is not an integer is of the wrong kind.
int32_t IntegerAt(const CPDFArray& array, int32_t i) {
    const CPDFObject* obj = array.GetResolvedAt(i);
    if (!obj) ThrowPSException(PS_UNDEFINED, "widths: no object");
    return obj->GetInt();
}

const CPDFObject& ElementAt(const CPDFArray& array, int32_t i) {
    const CPDFObject* obj = array.GetResolvedAt(i);
    if (!obj) ThrowPSException(PS_UNDEFINED, "widths: no object");
    return *obj;
}

struct CAssignment {
    int64_t m_nFirst;  // table positions, inclusive
    int64_t m_nLast;
    float m_fWidth;
};

}  // namespace

void ReadCIDWidths(const CPDFArray& w, CSizeFont& record) {
    const int32_t n = w.GetSize();
    // First pass: the range of codes the array covers.
    int64_t lo = INT32_MAX, hi = 0;
    for (int32_t i = 0; i < n;) {
        const int64_t c = IntegerAt(w, i);
        lo = std::min(lo, c);
        if (i + 1 >= n) ThrowPSException(PS_RANGECHECK, "W: entry cut short");
        const CPDFObject& next = ElementAt(w, i + 1);
        int64_t last;
        if (next.m_nKind == OBJ_ARRAY) {
            last = c + static_cast<const CPDFArray&>(next).GetSize() - 1;
            i += 2;
        } else if (next.m_nKind == OBJ_INTEGER) {
            last = next.m_value.i;
            i += 3;
        } else {
            ThrowPSException(PS_UNDEFINED, "W: element kind");
        }
        hi = std::max(hi, last);
    }
    if (hi <= lo) return;
    record.m_nFirstCode = static_cast<int16_t>(lo);
    record.m_nLastCode = static_cast<int16_t>(hi);
    record.m_bHasWidths = true;

    // Only the table positions that a code can look up are kept: codes 0 to 65535 between the
    // 16-bit first and last codes. That bounds the table whatever range W claims.
    const int64_t tableSize = hi - lo + 1;
    const int64_t first16 = record.m_nFirstCode, last16 = record.m_nLastCode;
    const int64_t keepFrom = std::max<int64_t>(first16, 0) - first16;
    const int64_t keepTo = std::min(last16 - first16, tableSize - 1);
    record.m_nWidthsBase = static_cast<int32_t>(keepFrom);
    if (keepTo >= keepFrom)
        record.m_widths.assign(static_cast<size_t>(keepTo - keepFrom + 1), record.m_fDefaultWidth);

    // Second pass: the widths, checked in order. Later entries win; they are applied from the
    // last back, each filling only positions no later entry filled, so a W of many large
    // ranges costs no more than the table it fills.
    std::vector<CAssignment> assignments;
    for (int32_t i = 0; i < n;) {
        const int64_t c = IntegerAt(w, i);
        ++i;
        if (i >= n) ThrowPSException(PS_RANGECHECK, "W: entry cut short");
        const CPDFObject& next = ElementAt(w, i);
        if (next.m_nKind == OBJ_ARRAY) {
            const auto& a = static_cast<const CPDFArray&>(next);
            for (int32_t k = 0; k < a.GetSize(); ++k) {
                const float width = static_cast<float>(IntegerAt(a, k)) / 1000.0f;
                const int64_t p = c - lo + k;
                assignments.push_back({p, p, width});
            }
            ++i;
        } else if (next.m_nKind == OBJ_INTEGER) {
            const int64_t last = next.m_value.i;
            ++i;
            if (i >= n) ThrowPSException(PS_RANGECHECK, "W: entry cut short");
            const float width = static_cast<float>(IntegerAt(w, i)) / 1000.0f;
            if (c <= last) assignments.push_back({c - lo, last - lo, width});
            ++i;
        } else {
            ThrowPSException(PS_UNDEFINED, "W: element kind");
        }
    }
    if (record.m_widths.empty()) return;
    const int64_t size = static_cast<int64_t>(record.m_widths.size());
    // nextFree[p]: the first position at or after p not yet filled (size: none).
    std::vector<int32_t> nextFree(static_cast<size_t>(size) + 1);
    std::iota(nextFree.begin(), nextFree.end(), 0);
    auto find = [&](int64_t p) {
        int64_t root = p;
        while (nextFree[root] != root)
            root = nextFree[root];
        while (nextFree[p] != root) {
            const int64_t up = nextFree[p];
            nextFree[p] = static_cast<int32_t>(root);
            p = up;
        }
        return root;
    };
    for (auto it = assignments.rbegin(); it != assignments.rend(); ++it) {
        const int64_t from = std::max<int64_t>(it->m_nFirst - keepFrom, 0);
        const int64_t to = std::min<int64_t>(it->m_nLast - keepFrom, size - 1);
        for (int64_t p = from > to ? size : find(from); p <= to; p = find(p)) {
            record.m_widths[static_cast<size_t>(p)] = it->m_fWidth;
            nextFree[p] = static_cast<int32_t>(p + 1);
        }
    }
}

void ReadSimpleWidths(const CPDFDict& font, const CPDFArray& widths, CSizeFont& record) {
    record.m_nFirstCode =
        static_cast<int16_t>(font.Lookup("FirstChar", OBJ_INTEGER, true)->GetInt());
    record.m_nLastCode = static_cast<int16_t>(font.Lookup("LastChar", OBJ_INTEGER, true)->GetInt());
    const auto* fd = static_cast<const CPDFDict*>(font.Lookup("FontDescriptor", OBJ_DICT, true));
    const CPDFObject* missing = fd->Lookup("MissingWidth", OBJ_NUMBER, false);
    record.m_fDefaultWidth = missing ? missing->GetNumber() / 1000.0f : 0.0f;
    const int32_t n = static_cast<int32_t>(record.m_nLastCode) - record.m_nFirstCode + 1;
    if (n <= 0) ThrowPDFException(PDF_PARSE, "Widths: empty");
    std::vector<float> table(static_cast<size_t>(n));
    for (int32_t k = 0; k < n; ++k) {
        const CPDFObject* obj = widths.GetResolvedAt(k);
        if (!obj) ThrowPSException(PS_UNDEFINED, "Widths: no object");
        table[static_cast<size_t>(k)] = obj->GetNumber() / 1000.0f;
    }
    record.m_widths = std::move(table);
    record.m_nWidthsBase = 0;
    record.m_bHasWidths = true;
}

}  // namespace vellumine
