// Copying the few bytes of a key or a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vellumine {

// Copies n bytes between places that do not overlap. Keys and names are short: up to 16 bytes
// they are copied as two (possibly overlapping) words of the largest size that fits, with no
// call, which costs less than the call a copy of a length known only at run time takes.
inline void CopyShortBytes(void* to, const void* from, size_t n) {
    auto* dst = static_cast<uint8_t*>(to);
    const auto* src = static_cast<const uint8_t*>(from);
    auto copy = [&](auto word) {
        constexpr size_t w = sizeof word;
        decltype(word) head, tail;
        std::memcpy(&head, src, w);
        std::memcpy(&tail, src + n - w, w);
        std::memcpy(dst, &head, w);
        std::memcpy(dst + n - w, &tail, w);
    };
    if (n > 16)
        std::memcpy(dst, src, n);
    else if (n >= 8)
        copy(uint64_t{});
    else if (n >= 4)
        copy(uint32_t{});
    else if (n >= 2)
        copy(uint16_t{});
    else if (n == 1)
        dst[0] = src[0];
}

}  // namespace vellumine
