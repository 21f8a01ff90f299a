// A plug-in for the tests, built several times with different behaviour:
// TEST_TOCV, TEST_USES_TOC, TEST_HAS_GETTOC, TEST_LONG_TEXTS and TEST_MODE
// (0 change the disc title, 1 hand back 120 tracks, 2 an index count of 150,
// 3 report no change).
#include <appcore/PluginAbi.h>

#include <cstring>

namespace {
TOC g_toc;
void* g_scsi = nullptr;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void GetPluginInfo(PLUGIN_INFO* info)
{
    info->byTocVersion = TEST_TOCV;
    info->byUsesToc = TEST_USES_TOC;
#if TEST_LONG_TEXTS
    std::memset(info->szName, 'N', sizeof info->szName);
    std::memset(info->szVersion, 'V', sizeof info->szVersion);
#else
    std::strcpy(info->szName, TEST_NAME);
    std::strcpy(info->szVersion, "1.0");
#endif
}

__attribute__((visibility("default"))) void InitPlugin(void* scsi) { g_scsi = scsi; }

__attribute__((visibility("default"))) void SetToc(TOC* toc) { std::memcpy(static_cast<void*>(&g_toc), toc, sizeof g_toc); }

#if TEST_HAS_GETTOC
__attribute__((visibility("default"))) void GetToc(TOC* toc) { std::memcpy(static_cast<void*>(toc), &g_toc, sizeof g_toc); }
#endif

__attribute__((visibility("default"))) int RunPlugin(void)
{
    switch (TEST_MODE) {
    case 0:
        TocSetText(g_toc.szTitle, g_scsi ? "Changed with drive" : "Changed");
        return 1;
    case 1:
        g_toc.byTracks = 120;
        return 1;
    case 2:
        g_toc.track[0].byIndexCount = 150;
        return 1;
    default:
        TocSetText(g_toc.szTitle, "Not taken");
        return 0;
    }
}
}
