/*
 * Brings stored text of unknown encoding to UTF-8. BnStoredToUtf8 keeps bytes that pass the strict
 * check of BnIsUtf8 and otherwise converts them as CP1252, where PutUtf8 encodes one character at
 * a time.
 */
#include <bncommon/TextCodec.h>

#include <cstring>

#include <cstdint>

namespace {

// Code points of 80h..9Fh in CP1252; 81h, 8Dh, 8Fh, 90h and 9Dh are
// undefined there and keep their own value, as the Windows converter does.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Writes at most three bytes, enough for code points up to FFFFh and thus for the whole table
// above: 20ACh becomes E2 82 AC.
void PutUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

bool BnIsUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight bytes of ASCII at a time.
        if (i + 8 <= s.size()) {
            // memcpy because the position need not be aligned for a 64-bit read. The mask tests
            // the top bit of each byte, so the byte order does not matter.
            std::uint64_t eight;
            std::memcpy(&eight, s.data() + i, 8);
            if ((eight & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        std::uint32_t cp = 0;
        // C0h and C1h are left out because they could only start overlong forms; lead bytes above
        // F4h would go beyond 10FFFFh.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07u;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its bytes are read.
        if (i + static_cast<std::size_t>(more) >= s.size()) return false;
        for (int k = 1; k <= more; ++k) {
            const auto d = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = cp << 6 | (d & 0x3Fu);
        }
        // Refuses values that a shorter form could hold, surrogates and values beyond Unicode: E0
        // 80 80 decodes to 0 and ED A0 80 to D800h, and both fail.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

std::string BnCp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // 80h goes through the table to 20ACh; E9h is its own code point and becomes C3 A9.
        PutUtf8(out, c >= 0x80 && c < 0xA0 ? static_cast<std::uint32_t>(kHigh[c - 0x80]) : c);
    }
    return out;
}

std::string BnStoredToUtf8(std::string_view bytes)
{
    // The bytes alone decide: C3 A9 is kept as one UTF-8 character even if it was meant as two
    // CP1252 ones, while a lone E9 is converted.
    return BnIsUtf8(bytes) ? std::string(bytes) : BnCp1252ToUtf8(bytes);
}
