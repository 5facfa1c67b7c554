/*
 * Converts between UTF-8 and UTF-16 without ever reporting an error. Bytes that are not UTF-8
 * become one Latin-1 character each, and unpaired surrogates become U+FFFD, so damaged input does
 * not survive a round trip: byte FF becomes U+00FF and returns as C3 BF.
 */
#include "platform/text.h"

namespace vellumine {

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra = c >= 0xF0 && c <= 0xF4   ? 3
                       : c >= 0xE0 && c <= 0xEF ? 2
                       : c >= 0xC2 && c <= 0xDF ? 1
                                                : 0;
        uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
        // Stray continuation bytes and the leads C0, C1 and F5 upwards have no extra bytes and
        // fail here.
        bool valid = extra > 0 || c < 0x80;
        for (size_t k = 1; k <= extra && valid; ++k) {
            // Past the end a 0 is used, which is no continuation byte, so a cut-off sequence is
            // invalid.
            unsigned char cc = i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
            valid = (cc & 0xC0) == 0x80;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses surrogates and values that a shorter sequence could hold, such as E0 80 80.
        if (valid && extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (valid && extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) valid = false;
        if (!valid) {
            out.push_back(c);  // not UTF-8: the byte as Latin-1
            // Only the lead is consumed, so the bytes after it are tried afresh: E2 41 gives
            // U+00E2 and then "A".
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // U+1F600 leaves F600, whose upper and lower ten bits, 3D and 200, make D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += extra + 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The reverse sum: 10000 + (3D << 10) + 200 is 1F600 in hex.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace vellumine
