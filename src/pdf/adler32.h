// The Adler-32 checksum that ends every zlib stream, computed with the widest vector unit the
// processor offers: inflating checks it over every decoded byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vellumine {

// The checksum of n bytes at p, continuing from adler: 1 for the first bytes, or the result of
// an earlier call for the bytes before these. adler is a checksum as this function returns it
// (each half below 65521).
uint32_t Adler32(uint32_t adler, const uint8_t* p, size_t n);

// One way of computing the checksum; Adler32 uses the fastest the processor runs.
struct CAdler32Kernel {
    const char* m_pName;
    uint32_t (*m_pCompute)(uint32_t adler, const uint8_t* p, size_t n);
};

// Every kernel this processor can run, the portable one first, so that tests can hold each of
// them against the same expected sums.
std::span<const CAdler32Kernel> Adler32Kernels();

}  // namespace vellumine
