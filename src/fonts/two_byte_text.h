// Writing the text of a two-byte font's codes as the bytes of the output line, with the widest
// vector unit the processor offers: the way shown strings of two-byte fonts reach the line when
// nothing else needs their text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellumine {

// What the kernels read of a font record.
struct CTwoByteCodes {
    // The output byte of each code below the code count, or -1 where the code maps to two
    // units.
    const int16_t* m_pOutputBytes = nullptr;
    const int32_t* m_pCodeMap = nullptr;  // the code map, of the code count's size
    uint32_t m_nCodeCount = 0;
    // Codes outside lowest to highest are refused (0 to 65535 when none is).
    int32_t m_nLowest = 0;
    int32_t m_nHighest = 0xFFFF;
};

// One way of writing the text.
struct CTwoByteKernel {
    const char* m_pName;
    // Writes the bytes of the n big-endian codes at b to out (room for 2 n bytes): a code below
    // the code count as its output byte, or as the two units of its value, a code past it as
    // itself. Returns the end of what was written, or null when a code is refused (what was
    // written then is unspecified).
    char* (*m_pWrite)(const CTwoByteCodes& codes, const unsigned char* b, size_t n, char* out);
};

// Every kernel this processor can run, the portable one first, so that tests can hold each of
// them against the same expected bytes.
std::span<const CTwoByteKernel> TwoByteKernels();

// The fastest of them.
char* WriteTwoByteText(const CTwoByteCodes& codes, const unsigned char* b, size_t n, char* out);

}  // namespace vellumine
