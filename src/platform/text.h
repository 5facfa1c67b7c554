// Conversions between the program's UTF-16 messages and the UTF-8 the system speaks.
#pragma once

#include <string>
#include <string_view>

namespace vellumine {

// Bytes that are not valid UTF-8 are taken as Latin-1, so that any path can be shown.
std::u16string Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace vellumine
