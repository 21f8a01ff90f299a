/*
 * Supplies ready-made sense triples and writes numbers, disc addresses and text into response
 * bytes at the place the caller points to. Multi-byte values go out high byte first. PutAddress
 * chooses between the MSF form and a plain block number; both fill four bytes, so the fields after
 * an address keep their offsets. The helpers take no buffer size, so the caller must provide the
 * room.
 */
#pragma once
// Sense values and byte helpers shared by the virtual drive's handlers.
#include <bnacmd/Srb.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace vdrive {

inline constexpr ScsiSense kSenseNoMedium{0x02, 0x3A, 0x00};
inline constexpr ScsiSense kSenseTrayOpen{0x02, 0x3A, 0x02};
inline constexpr ScsiSense kSenseMediumError{0x03, 0x11, 0x00};
inline constexpr ScsiSense kSenseInvalidOpcode{0x05, 0x20, 0x00};
inline constexpr ScsiSense kSenseLbaOutOfRange{0x05, 0x21, 0x00};
inline constexpr ScsiSense kSenseInvalidField{0x05, 0x24, 0x00};
inline constexpr ScsiSense kSenseInvalidParameter{0x05, 0x26, 0x00};
inline constexpr ScsiSense kSenseSequenceError{0x05, 0x2C, 0x00};
inline constexpr ScsiSense kSenseRemovalPrevented{0x05, 0x53, 0x02};
inline constexpr ScsiSense kSenseIllegalMode{0x05, 0x64, 0x00};

inline std::uint32_t Be32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
inline void PutBe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}
inline void PutBe16(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void PutMsf(std::uint8_t* p, int lba)  // 4 bytes: 0, M, S, F of the absolute frame
{
    // Block 6150 becomes absolute frame 6300: 6300 / 4500 = 1, 6300 / 75 % 60 = 24, remainder 0,
    // so 01:24:00. Blocks below -150 are held at 0.
    const int abs = std::max(0, lba + 150);
    p[0] = 0;
    p[1] = static_cast<std::uint8_t>(abs / 4500);
    p[2] = static_cast<std::uint8_t>(abs / 75 % 60);
    p[3] = static_cast<std::uint8_t>(abs % 75);
}
inline void PutAddress(std::uint8_t* p, int lba, bool msf)
{
    if (msf)
        PutMsf(p, lba);
    else
        PutBe32(p, static_cast<std::uint32_t>(lba));
}
inline std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }
inline void Pad(std::uint8_t* p, const std::string& text, std::size_t n)
{
    // Blanks go in first, so short text ends in blanks; longer text is cut at n and no terminating
    // zero is added.
    std::memset(p, ' ', n);
    std::memcpy(p, text.data(), std::min(n, text.size()));
}

}  // namespace vdrive
