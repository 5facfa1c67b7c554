// The fixed table of the operators the content interpreter handles, and the lookup of an
// operator name in it. The lookup runs once for every operator of every content stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vellumine {

// Operator indices of the fixed operator table (50 marks a name that is not handled).
enum PDFOperator : int {
    OP_gs,
    OP_BT,
    OP_ET,
    OP_Tc,
    OP_Tw,
    OP_Tf,
    OP_Td,
    OP_TD,
    OP_TL,
    OP_Tm,
    OP_Tstar,
    OP_Tj,
    OP_TJ,
    OP_sc,
    OP_SC,
    OP_m,
    OP_l,
    OP_re,
    OP_s,
    OP_S,
    OP_F,
    OP_f,
    OP_fstar,
    OP_w,
    OP_cs,
    OP_CS,
    OP_j,
    OP_J,
    OP_M,
    OP_d,
    OP_i,
    OP_q,
    OP_Q,
    OP_RG,
    OP_rg,
    OP_Do,
    OP_h,
    OP_n,
    OP_Tr,
    OP_W,
    OP_Wstar,
    OP_BMC,
    OP_EMC,
    OP_cm,
    OP_g,
    OP_G,
    OP_c,
    OP_v,
    OP_y,
    OP_b,
    OP_UNKNOWN
};

namespace operator_table {

inline constexpr std::array<std::string_view, OP_UNKNOWN> kNames = {
    "gs", "BT",  "ET",  "Tc", "Tw", "Tf", "Td", "TD", "TL", "Tm",  //
    "T*", "Tj",  "TJ",  "sc", "SC", "m",  "l",  "re", "s",  "S",   //
    "F",  "f",   "f*",  "w",  "cs", "CS", "j",  "J",  "M",  "d",   //
    "i",  "q",   "Q",   "RG", "rg", "Do", "h",  "n",  "Tr", "W",   //
    "W*", "BMC", "EMC", "cm", "g",  "G",  "c",  "v",  "y",  "b",
};

// Every name of the table is one to three bytes long.
inline constexpr size_t kLongestName = 3;

// A name of one to three bytes packed into one number with its length: the length in bits 24
// and 25, the bytes from bit 16 down. Names of different lengths never pack alike, so two
// names pack alike only when they are the same bytes.
constexpr uint32_t Pack(const char* name, size_t size) {
    const auto byte = [name](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(name[i]));
    };
    uint32_t key = static_cast<uint32_t>(size) << 24 | byte(0) << 16;
    if (size > 1) key |= byte(1) << 8;
    if (size > 2) key |= byte(2);
    return key;
}

// The slot of a packed name in a table of 128: a multiplication that puts every name of the
// table in a slot of its own (checked below), so that one comparison tells an operator from
// every other name.
inline constexpr size_t kSlots = 128;
inline constexpr uint32_t kMultiplier = 0x0E27A205u;

constexpr size_t Slot(uint32_t key) {
    return (key * kMultiplier) >> 25;
}

struct CEntry {
    uint32_t m_nKey = 0;  // 0: an empty slot (no packed name is 0, as it holds the length)
    int m_nOp = OP_UNKNOWN;
};

// The table, or an empty one when two names share a slot.
constexpr std::array<CEntry, kSlots> MakeTable() {
    std::array<CEntry, kSlots> table{};
    for (int i = 0; i < OP_UNKNOWN; ++i) {
        const uint32_t key = Pack(kNames[i].data(), kNames[i].size());
        CEntry& entry = table[Slot(key)];
        if (entry.m_nKey != 0) return {};
        entry = {key, i};
    }
    return table;
}

inline constexpr std::array<CEntry, kSlots> kTable = MakeTable();

constexpr bool EveryNameHasItsSlot() {
    for (int i = 0; i < OP_UNKNOWN; ++i) {
        const std::string_view name = kNames[i];
        if (name.empty() || name.size() > kLongestName) return false;
        const CEntry& entry = kTable[Slot(Pack(name.data(), name.size()))];
        if (entry.m_nKey != Pack(name.data(), name.size()) || entry.m_nOp != i) return false;
    }
    return true;
}
static_assert(EveryNameHasItsSlot(), "the multiplier must give each operator a slot of its own");

}  // namespace operator_table

// The operator index of a name (exact, case-sensitive bytes), OP_UNKNOWN for every name
// outside the table.
constexpr int LookupOperator(std::string_view name) {
    using namespace operator_table;
    if (name.empty() || name.size() > kLongestName) return OP_UNKNOWN;
    const uint32_t key = Pack(name.data(), name.size());
    const CEntry& entry = kTable[Slot(key)];
    return entry.m_nKey == key ? entry.m_nOp : OP_UNKNOWN;
}

}  // namespace vellumine
