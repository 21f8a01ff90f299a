#pragma once
// The version record that the build embeds in every deliverable (section
// ".trovast_version") and that CGetFileInfo reads back from the file on disk.
// The layout is fixed: the reader parses it from bytes.
#include <cstddef>
#include <cstdint>

/// Target-system code stored in the record for this platform; the version
/// reader maps it to its text like the other codes.
inline constexpr std::uint32_t kBnVersionOsLinux = 0x00080000u;

/// Number of string values and the bytes each may hold (with terminator).
inline constexpr int kBnVersionStrings = 12;
inline constexpr int kBnVersionStringSize = 128;

struct BnVersionRecord {
    char magic[8];                  // "TRVVERS1"
    std::uint32_t size;             // sizeof(BnVersionRecord)
    std::uint32_t fileVersionMS;    // major << 16 | minor
    std::uint32_t fileVersionLS;    // patch << 16 | build
    std::uint32_t productVersionMS;
    std::uint32_t productVersionLS;
    std::uint32_t fileOS;
    std::uint32_t fileType;         // 1 application, 2 library
    std::uint32_t fileSubtype;
    std::uint32_t translationCount; // 0: no translation table, no string values
    std::uint16_t language;
    std::uint16_t codePage;
    // Comments, CompanyName, FileDescription, FileVersion, InternalName,
    // LegalCopyRight, LegalTrademarks, OriginalFileName, PrivateBuild,
    // ProductName, ProductVersion, SpecialBuild.
    char strings[kBnVersionStrings][kBnVersionStringSize];
};

static_assert(offsetof(BnVersionRecord, size) == 8);
static_assert(offsetof(BnVersionRecord, fileVersionMS) == 12);
static_assert(offsetof(BnVersionRecord, language) == 44);
static_assert(offsetof(BnVersionRecord, strings) == 48);
static_assert(sizeof(BnVersionRecord) == 48 + kBnVersionStrings * kBnVersionStringSize);
