// The SG_IO back end itself: run with the preload library that answers the
// chosen device paths (see sgshim/SgShim.cpp); skipped without it.
#include "DriveRig.h"

#include <bncommon/UiHost.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

bool ShimLoaded()
{
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "trovast_sgshim");
}

// Runs the current test again in a child process with the preload library;
// true in the parent (which then only checks the child's outcome).
bool RerunUnderShim()
{
    if (ShimLoaded()) return false;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) {
        ADD_FAILURE() << "cannot find the test program";
        return true;
    }
    self[n] = '\0';
    const std::string shim = testfiles::BinDir() + "/trovast_sgshim.so";
    if (!testfiles::Exists(shim)) {
        ADD_FAILURE() << "missing " << shim;
        return true;
    }
    int status = -1;
    const std::string out = testfiles::RunCommand(
        "LD_PRELOAD='" + shim + "' ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 '" + std::string(self) +
            "' --gtest_filter=" + info->test_suite_name() + "." + info->name() + " 2>&1",
        &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    return true;
}

std::shared_ptr<CScsiPlatform> RealPlatform(const std::string& dev)
{
    auto platform = std::make_shared<CScsiPlatform>();  // the real opener: OpenSgIoDevice
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->devRoot = dev;
    AddSysfsNode(platform->sysfsRoot, "sg3", "0:0:0:0", 5);
    AddSysfsNode(platform->sysfsRoot, "sr0", "0:0:0:0", 5);
    platform->SetVirtualDrives({});
    return platform;
}

}  // namespace

TEST(SgIo, BothManagersReadThroughTheSystemCall)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sg3:" + dev + "/sr0").c_str(), 1);
    ::unsetenv("TROVAST_SGSHIM_READONLY");
    std::vector<std::uint8_t> expected(27 * 2352);
    for (int b = 0; b < 27; ++b) CDiscImage::SyntheticAudio(100 + b, expected.data() + b * 2352);
    for (int manager : {0, 1}) {
        CScsi scsi(RealPlatform(dev));
        ASSERT_EQ(scsi.DllInit(static_cast<std::uint8_t>(manager)), 1) << manager;
        ASSERT_EQ(scsi.GetCdromCount(), 1);
        const CCdrom c = scsi.Cdroms()[0];
        EXPECT_EQ(c.DriveLetter, 'D');
        EXPECT_EQ(c.CdrType, CDR_MMC);
        TOC toc;
        ASSERT_EQ(scsi.ReadToc(c, toc), 1);
        EXPECT_EQ(toc.byTracks, 2);
        EXPECT_EQ(toc.track[1].msfStart.GetB(), 3300u);
        std::vector<std::uint8_t> buf(27 * 2352);
        ASSERT_EQ(scsi.ReadCD(c, 100, 27, buf.data(), 2352), SS_COMP);
        EXPECT_TRUE(buf == expected);
        // A CHECK CONDITION comes back through the sense buffer of the system call.
        EXPECT_EQ(scsi.ReadCD(c, 9000, 1, buf.data(), 2352), SS_ERR);
        SCSI_ERROR e;
        scsi.GetScsiError(&e);
        EXPECT_EQ(e.bySenseKey, 5);
        EXPECT_EQ(e.byAsc, 0x21);
    }
}

TEST(SgIo, ReadOnlyNodeRefusesVendorReadsWithADecodedError)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sg3:" + dev + "/sr0").c_str(), 1);
    ::setenv("TROVAST_SGSHIM_READONLY", "1", 1);
    CScsi scsi(RealPlatform(dev));
    ASSERT_EQ(scsi.DllInit(0), 1);  // opened read-only after the read-write open was refused
    CCdrom c = scsi.Cdroms()[0];
    c.ApplyCdrTypeRow(kCdrTypeRows[1]);  // Sony: D8h
    std::vector<std::uint8_t> buf(2352);
    EXPECT_EQ(scsi.ReadCD(c, 0, 1, buf.data(), 2352), SS_ERR);
    EXPECT_EQ(scsi.m_Srb.SRB_HaStat, HASTAT_PERMISSION);
    EXPECT_EQ(scsi.GetLastSysError(), EPERM);
    EXPECT_NE(scsi.FormatScsiError(SS_ERR, "").find("permission denied"), std::string::npos);
    ::unsetenv("TROVAST_SGSHIM_READONLY");
}
