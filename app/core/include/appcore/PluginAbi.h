#pragma once
// The binary interface between the program and its plug-in libraries
// (bnp*.so in the program's folder). A plug-in exports these functions with
// C linkage; the TOC record crosses byte for byte, so its layout is guarded by
// the version number a plug-in reports.
#include <bnrecords/Toc.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct PLUGIN_INFO {
    std::uint8_t byTocVersion;  // TOC layout the plug-in was built for; must be > 2
    std::uint8_t byUsesToc;     // 1: works on the TOC (exports SetToc and GetToc)
    char szName[50];            // zero-terminated
    char szVersion[520];        // zero-terminated
};
#pragma pack(pop)

static_assert(sizeof(PLUGIN_INFO) == 572);
static_assert(offsetof(PLUGIN_INFO, byUsesToc) == 1);
static_assert(offsetof(PLUGIN_INFO, szName) == 2);
static_assert(offsetof(PLUGIN_INFO, szVersion) == 52);
static_assert(sizeof(TOC) == 308444);

/// The TOC layout of this program.
inline constexpr std::uint8_t kPluginTocVersion = 3;

extern "C" {
/// Fills the zeroed info area.
typedef void (*PFN_GetPluginInfo)(PLUGIN_INFO* info);
/// Non-zero when the TOC was changed and is to be taken back.
typedef int (*PFN_RunPlugin)(void);
/// Hands the plug-in the drive library's object (opaque to the plug-in host).
typedef void (*PFN_InitPlugin)(void* scsi);
typedef void (*PFN_SetToc)(TOC* toc);
typedef void (*PFN_GetToc)(TOC* toc);
}
