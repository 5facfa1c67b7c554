// Every kernel that writes a two-byte font's codes, against the text worked out code by code:
// codes in the table of one unit and of two, codes past the map, refused codes, at every place
// of strings of every length around the kernels' steps.
#include "fonts/two_byte_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "content/content.h"

namespace vellumine {
namespace {

// A code map with its table of output bytes, held in allocations of exactly their size, so
// that the sanitizer build sees a kernel reading past either.
class CCodeTable {
  public:
    explicit CCodeTable(const std::vector<int32_t>& map)
        : m_count(map.size()),
          m_map(std::make_unique<int32_t[]>(map.size())),
          m_bytes(std::make_unique<int16_t[]>(map.size())) {
        for (size_t c = 0; c < map.size(); ++c) {
            const auto value = static_cast<uint32_t>(map[c]);
            m_map[c] = map[c];
            m_bytes[c] = value > 0xFFFF ? int16_t{-1} : static_cast<int16_t>(OutputByteOf(value));
        }
    }
    CTwoByteCodes Codes(int32_t lowest = 0, int32_t highest = 0xFFFF) const {
        CTwoByteCodes codes;
        codes.m_pOutputBytes = m_bytes.get();
        codes.m_pCodeMap = m_map.get();
        codes.m_nCodeCount = static_cast<uint32_t>(m_count);
        codes.m_nLowest = lowest;
        codes.m_nHighest = highest;
        return codes;
    }
    // The text of the codes one by one, or nothing when one is refused.
    std::optional<std::string> Expected(const std::vector<uint16_t>& input, int32_t lowest,
                                        int32_t highest) const {
        std::string out;
        for (uint16_t code : input) {
            if (code < lowest || code > highest) return std::nullopt;
            if (code >= m_count) {
                out += static_cast<char>(OutputByteOf(code));
                continue;
            }
            const auto value = static_cast<uint32_t>(m_map[code]);
            if (value > 0xFFFF) out += static_cast<char>(OutputByteOf(value >> 16));
            out += static_cast<char>(OutputByteOf(value & 0xFFFF));
        }
        return out;
    }

  private:
    size_t m_count;
    std::unique_ptr<int32_t[]> m_map;
    std::unique_ptr<int16_t[]> m_bytes;
};

// What a kernel writes for the codes, or nothing when it refuses them; the input and the room
// for the output are exact allocations.
std::optional<std::string> Write(const CTwoByteKernel& kernel, const CTwoByteCodes& codes,
                                 const std::vector<uint16_t>& input) {
    const size_t n = input.size();
    auto bytes = std::make_unique<unsigned char[]>(2 * n);
    for (size_t k = 0; k < n; ++k) {
        bytes[2 * k] = static_cast<unsigned char>(input[k] >> 8);
        bytes[2 * k + 1] = static_cast<unsigned char>(input[k] & 0xFF);
    }
    auto out = std::make_unique<char[]>(2 * n);
    const char* end = kernel.m_pWrite(codes, bytes.get(), n, out.get());
    if (!end) return std::nullopt;
    return std::string(out.get(), static_cast<size_t>(end - out.get()));
}

std::string Describe(const std::vector<uint16_t>& input) {
    std::string out;
    for (uint16_t code : input)
        out += std::to_string(code) + " ";
    return out;
}

// Codes 0 to 299: most give one unit (some the ellipsis or the minus sign, written 0x85 and
// '-'), every seventh two units.
std::vector<int32_t> SomeMap() {
    std::vector<int32_t> map(300);
    for (int32_t c = 0; c < 300; ++c)
        map[c] = c % 7 == 3 ? 0x00660069 + c : c % 11 == 5 ? 0x2026 : c % 13 == 6 ? 0x2212 : c + 32;
    return map;
}

TEST(TwoByteText, KernelsIncludeThePortableOne) {
    const auto kernels = TwoByteKernels();
    ASSERT_FALSE(kernels.empty());
    EXPECT_STREQ(kernels.front().m_pName, "scalar");
}

TEST(TwoByteText, EveryKernelWritesTheCodesText) {
    const CCodeTable table(SomeMap());
    std::mt19937 random(7);
    // Codes of one unit only (the fast steps), then with each other kind of code at each place:
    // two units, the last code of the table (whose entry the next one follows), past the map.
    const std::vector<uint16_t> others = {3, 299, 300, 0x2026, 0x2212, 0xFFFF};
    for (const CTwoByteKernel& kernel : TwoByteKernels()) {
        for (size_t n = 0; n <= 40; ++n) {
            std::vector<uint16_t> plain(n);
            for (uint16_t& code : plain) {
                do {
                    code = static_cast<uint16_t>(random() % 300);
                } while (code % 7 == 3);
            }
            const CTwoByteCodes codes = table.Codes();
            EXPECT_EQ(Write(kernel, codes, plain), table.Expected(plain, 0, 0xFFFF))
                << kernel.m_pName << ": " << Describe(plain);
            for (size_t at = 0; at < n; ++at) {
                std::vector<uint16_t> input = plain;
                input[at] = others[(at + n) % others.size()];
                EXPECT_EQ(Write(kernel, codes, input), table.Expected(input, 0, 0xFFFF))
                    << kernel.m_pName << ": " << Describe(input);
            }
        }
    }
}

TEST(TwoByteText, EveryKernelRefusesACodeOutsideTheRange) {
    const CCodeTable table(SomeMap());
    // Ranges closed at one end or both, or below zero: a code just outside either end at each
    // place refuses the string, codes at the ends do not; any code is refused by an empty range.
    const struct {
        int32_t lowest, highest;
    } ranges[] = {{10, 200}, {0, 200}, {10, 0xFFFF}, {-5, 200}, {5, 4}};
    for (const CTwoByteKernel& kernel : TwoByteKernels()) {
        for (const auto& range : ranges) {
            const CTwoByteCodes codes = table.Codes(range.lowest, range.highest);
            for (size_t n = 1; n <= 33; ++n) {
                std::vector<uint16_t> inside(n);
                for (size_t k = 0; k < n; ++k)
                    inside[k] = static_cast<uint16_t>(k % 2 == 0 ? std::max(range.lowest, 0)
                                                                 : std::min(range.highest, 299));
                std::vector<std::vector<uint16_t>> inputs = {inside};
                for (size_t at = 0; at < n; ++at) {
                    for (int32_t refused : {range.lowest - 1, range.highest + 1}) {
                        if (refused < 0 || refused > 0xFFFF) continue;
                        inputs.push_back(inside);
                        inputs.back()[at] = static_cast<uint16_t>(refused);
                    }
                }
                for (const auto& input : inputs) {
                    EXPECT_EQ(Write(kernel, codes, input),
                              table.Expected(input, range.lowest, range.highest))
                        << kernel.m_pName << ", " << range.lowest << " to " << range.highest << ": "
                        << Describe(input);
                }
            }
        }
    }
}

TEST(TwoByteText, AnEmptyCodeMapWritesEveryCodeAsItself) {
    const CCodeTable table({});
    const std::vector<uint16_t> input = {0x41, 0x2026, 0x2212, 0x010A, 0x42,
                                         0x43, 0x44,   0x45,   0x46};
    for (const CTwoByteKernel& kernel : TwoByteKernels())
        EXPECT_EQ(Write(kernel, table.Codes(), input), std::string("A\x85-\nBCDEF"))
            << kernel.m_pName;
}

TEST(TwoByteText, ACodeOfTwoUnitsAmongCodesOfZeroBytes) {
    // A group whose other codes all give zero bytes: only the two-unit code's own entry tells
    // it apart from a group stored whole, at each place.
    std::vector<int32_t> map(8, 0);
    map[1] = 0x00660069;
    const CCodeTable table(map);
    for (const CTwoByteKernel& kernel : TwoByteKernels()) {
        for (size_t at = 0; at < 16; ++at) {
            std::vector<uint16_t> input(16, 2);
            input[at] = 1;
            std::string expected(15, '\0');
            expected.insert(at, "fi");
            EXPECT_EQ(Write(kernel, table.Codes(), input), expected)
                << kernel.m_pName << ", " << at;
        }
    }
}

}  // namespace
}  // namespace vellumine
