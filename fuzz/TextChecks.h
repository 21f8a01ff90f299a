#pragma once
// Checks on text that came from outside and now sits in a record or a file:
// it ends inside its field, is whole UTF-8, and holds no control character
// that could start a line or a request of its own.
#include "FuzzSupport.h"

namespace fuzzsupport {

/// Whole UTF-8 (no broken or overlong sequences, no surrogates).
inline bool IsUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (n < 0 || (n == 1 && c < 0xC2) || i + static_cast<std::size_t>(n) >= s.size() + (n == 0 ? 1 : 0))
            return false;
        unsigned long cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
        for (int k = 1; k <= n; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

/// No C0 control byte and no DEL.
inline bool NoControls(std::string_view s)
{
    for (char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

/// A fixed text field of a record: terminated inside the field, whole UTF-8,
/// no control characters.
template <std::size_t N>
void CheckField(const char* what, int index, const char (&field)[N])
{
    const std::size_t len = ::strnlen(field, N);
    FUZZ_CHECK(len < N, "%s %d is not terminated inside its %zu bytes", what, index, N);
    const std::string_view text(field, len);
    std::string hex;
    for (std::size_t i = 0; i < len && i < 64; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(field[i]));
        hex += b;
    }
    FUZZ_CHECK(IsUtf8(text), "%s %d is not UTF-8: %s", what, index, hex.c_str());
    FUZZ_CHECK(NoControls(text), "%s %d holds a control character: %s", what, index, hex.c_str());
}

}  // namespace fuzzsupport
