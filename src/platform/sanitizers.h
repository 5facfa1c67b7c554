// Whether the program is built with AddressSanitizer, for code that changes how it manages
// memory so that the sanitizer sees every allocation's lifetime.
#pragma once

namespace vellumine {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace vellumine
