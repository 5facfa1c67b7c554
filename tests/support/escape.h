// Bytes as a message shows them, for the tests and for the fuzz harness, which must not pull in
// the test framework.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vellumine::test {

// Printable ASCII as itself, anything else (and the backslash) as \xHH.
inline std::string Escape(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace vellumine::test
