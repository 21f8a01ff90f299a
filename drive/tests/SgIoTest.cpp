// The SG_IO back end itself: run with the preload library that answers the
// chosen device paths (see sgshim/SgShim.cpp); skipped without it.
#include "DriveRig.h"

#include <bncommon/UiHost.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>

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

// The disc the shim serves in these tests: two audio tracks.
void UseTwoTrackImage()
{
    const std::string dir = testfiles::MakeTempDir("img");
    testfiles::WriteFile(dir + "/two.disc", "AUDIO 3000 ISRC USTRV0300001\nAUDIO 2000 PREGAP 150\n");
    ::setenv("TROVAST_SGSHIM_IMAGE", (dir + "/two.disc").c_str(), 1);
}

}  // namespace

TEST(SgIo, BothManagersReadThroughTheSystemCall)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sg3:" + dev + "/sr0").c_str(), 1);
    ::unsetenv("TROVAST_SGSHIM_READONLY");
    UseTwoTrackImage();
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
    UseTwoTrackImage();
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

// The preload library as outside programs see it: the sg driver's
// housekeeping ioctls, the CDROM* ioctls of a CD-ROM block node translated
// into commands to the drive, device nodes in stat(), and its state alive in
// exit handlers that run after static destructors.
TEST(SgShim, AnswersTheKernelsIoctlsOnBothKindsOfNode)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    testfiles::WriteFile(dev + "/sr1", "");
    testfiles::WriteFile(dev + "/sg4", "");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sr1:" + dev + "/sg4").c_str(), 1);
    ::unsetenv("TROVAST_SGSHIM_READONLY");
    const std::string img = testfiles::MakeTempDir("img");
    testfiles::WriteFile(img + "/cdx.disc",
                         "CATALOG 0724357148923\nAUDIO 3000\nAUDIO 2000 PREGAP 150\nSESSION\nDATA 900\n");
    ::setenv("TROVAST_SGSHIM_IMAGE", (img + "/cdx.disc").c_str(), 1);
    // An exit handler registered before the library made its state: it runs
    // after every static destructor, and still finds a working drive.
    static int lateFd = -1;
    std::atexit([] {
        if (lateFd < 0) return;
        cdrom_tochdr h{};
        if (::ioctl(lateFd, CDROMREADTOCHDR, &h) != 0 || h.cdth_trk1 != 3) std::_Exit(3);
        ::close(lateFd);
    });

    const int sr = ::open((dev + "/sr1").c_str(), O_RDONLY | O_NONBLOCK);
    const int sg = ::open((dev + "/sg4").c_str(), O_RDWR);
    ASSERT_GE(sr, 0);
    ASSERT_GE(sg, 0);
    lateFd = ::open((dev + "/sr1").c_str(), O_RDONLY);
    struct stat st{};
    ASSERT_EQ(::stat((dev + "/sr1").c_str(), &st), 0);
    EXPECT_TRUE(S_ISBLK(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 11u);
    EXPECT_EQ(minor(st.st_rdev), 1u);
    ASSERT_EQ(::fstat(sg, &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 21u);
    EXPECT_EQ(minor(st.st_rdev), 4u);

    // Housekeeping, on both nodes.
    for (int fd : {sr, sg}) {
        int v = 0;
        EXPECT_EQ(::ioctl(fd, SG_GET_VERSION_NUM, &v), 0);
        EXPECT_GE(v, 30000);
        v = 20000;
        EXPECT_EQ(::ioctl(fd, SG_SET_TIMEOUT, &v), 0);
        EXPECT_EQ(::ioctl(fd, SG_GET_TIMEOUT, nullptr), 20000);
        v = 1 << 20;
        EXPECT_EQ(::ioctl(fd, SG_SET_RESERVED_SIZE, &v), 0);
        EXPECT_EQ(::ioctl(fd, SG_GET_RESERVED_SIZE, &v), 0);
        EXPECT_EQ(v, 128 * 1024);  // capped like the kernel caps it
        EXPECT_EQ(::ioctl(fd, SG_GET_SG_TABLESIZE, &v), 0);
        EXPECT_GT(v, 0);
        v = 7;
        EXPECT_EQ(::ioctl(fd, SG_EMULATED_HOST, &v), 0);
        EXPECT_EQ(v, 0);
    }
    // CDROM* ioctls: only the block node knows them, as with the kernel.
    cdrom_tochdr hdr{};
    EXPECT_EQ(::ioctl(sg, CDROMREADTOCHDR, &hdr), -1);
    EXPECT_EQ(errno, ENOTTY);
    ASSERT_EQ(::ioctl(sr, CDROMREADTOCHDR, &hdr), 0);
    EXPECT_EQ(hdr.cdth_trk0, 1);
    EXPECT_EQ(hdr.cdth_trk1, 3);
    struct Entry {
        std::uint8_t track, format;
        int lba;
        std::uint8_t ctrl;
    } entries[] = {
        {1, CDROM_LBA, 0, 0},
        {2, CDROM_MSF, 3150, 0},
        {3, CDROM_LBA, 5150 + 11250 + 150, 4},
        {CDROM_LEADOUT, CDROM_LBA, 5150 + 11400 + 900, 4},
    };
    for (const Entry& e : entries) {
        cdrom_tocentry te{};
        te.cdte_track = e.track;
        te.cdte_format = e.format;
        ASSERT_EQ(::ioctl(sr, CDROMREADTOCENTRY, &te), 0) << int(e.track);
        const int lba = e.format == CDROM_LBA ? te.cdte_addr.lba
                                              : (te.cdte_addr.msf.minute * 60 + te.cdte_addr.msf.second) * 75 +
                                                    te.cdte_addr.msf.frame - 150;
        EXPECT_EQ(lba, e.lba) << int(e.track);
        EXPECT_EQ(te.cdte_ctrl, e.ctrl) << int(e.track);
        EXPECT_EQ(te.cdte_adr, 1);
    }
    cdrom_tocentry bad{};
    bad.cdte_track = 9;
    bad.cdte_format = CDROM_LBA;
    EXPECT_EQ(::ioctl(sr, CDROMREADTOCENTRY, &bad), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(::ioctl(sr, CDROM_DISC_STATUS, 0), CDS_MIXED);
    EXPECT_EQ(::ioctl(sr, CDROM_DRIVE_STATUS, CDSL_CURRENT), CDS_DISC_OK);
    cdrom_multisession ms{};
    ms.addr_format = CDROM_LBA;
    ASSERT_EQ(::ioctl(sr, CDROMMULTISESSION, &ms), 0);
    EXPECT_EQ(ms.addr.lba, 5150 + 11400);
    cdrom_mcn mcn{};
    ASSERT_EQ(::ioctl(sr, CDROM_GET_MCN, &mcn), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(mcn.medium_catalog_number), "0724357148923");
    // A packet: INQUIRY answers; a read past the disc fails with the sense bytes.
    std::uint8_t inquiry[36] = {};
    request_sense sense{};
    cdrom_generic_command cgc{};
    cgc.cmd[0] = 0x12;
    cgc.cmd[4] = sizeof inquiry;
    cgc.buffer = inquiry;
    cgc.buflen = sizeof inquiry;
    cgc.data_direction = CGC_DATA_READ;
    cgc.sense = &sense;
    ASSERT_EQ(::ioctl(sr, CDROM_SEND_PACKET, &cgc), 0);
    EXPECT_EQ(inquiry[0], 5);
    std::vector<std::uint8_t> audio(2352);
    cgc = {};
    const std::uint8_t readPast[12] = {0xBE, 0x04, 0, 0x01, 0, 0, 0, 0, 1, 0x10, 0, 0};
    std::memcpy(cgc.cmd, readPast, 12);
    cgc.buffer = audio.data();
    cgc.buflen = 2352;
    cgc.data_direction = CGC_DATA_READ;
    cgc.sense = &sense;
    EXPECT_EQ(::ioctl(sr, CDROM_SEND_PACKET, &cgc), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(sense.sense_key, 5);
    EXPECT_EQ(sense.asc, 0x21);
    // Audio through the cooked read is the image's audio.
    cdrom_read_audio ra{};
    ra.addr_format = CDROM_LBA;
    ra.addr.lba = 100;
    ra.nframes = 1;
    ra.buf = audio.data();
    ASSERT_EQ(::ioctl(sr, CDROMREADAUDIO, &ra), 0);
    std::vector<std::uint8_t> expected(2352);
    CDiscImage::SyntheticAudio(100, expected.data());
    EXPECT_TRUE(audio == expected);
    ::close(sr);
    ::close(sg);
}

TEST(SgShim, AnImageThatCannotBeLoadedIsAnErrorNotADisc)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    testfiles::WriteFile(dev + "/sr0", "");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sr0").c_str(), 1);
    const std::string img = testfiles::MakeTempDir("img");
    testfiles::WriteFile(img + "/bad.disc", "AUDIO ten\n");
    ::setenv("TROVAST_SGSHIM_IMAGE", (img + "/bad.disc").c_str(), 1);
    testing::internal::CaptureStderr();
    errno = 0;
    EXPECT_EQ(::open((dev + "/sr0").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENXIO);
    EXPECT_EQ(::open((dev + "/sr0").c_str(), O_RDWR), -1);
    EXPECT_EQ(errno, ENXIO);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(img + "/bad.disc:1: AUDIO needs a length in blocks or mm:ss:ff"), std::string::npos) << said;
}

// The sg driver's write()/read() interface (versions 3 and 2) as outside
// tools use it; a probe with a wrong interface id gets ENOSYS; descriptor
// numbers reused after a close this library does not see, and null paths,
// are handled as the kernel handles them.
TEST(SgShim, ReadWriteInterfaceReusedDescriptorsAndNullPaths)
{
    if (RerunUnderShim()) return;
    const std::string dev = testfiles::MakeTempDir("dev");
    testfiles::WriteFile(dev + "/sg2", "");
    ::setenv("TROVAST_SGSHIM_PATHS", (dev + "/sg2").c_str(), 1);
    ::unsetenv("TROVAST_SGSHIM_READONLY");
    UseTwoTrackImage();
    std::vector<std::uint8_t> expected(2352);
    CDiscImage::SyntheticAudio(100, expected.data());
    const std::uint8_t readCd[12] = {0xBE, 0x04, 0, 0, 0, 100, 0, 0, 1, 0x10, 0, 0};

    const int sg = ::open((dev + "/sg2").c_str(), O_RDWR);
    ASSERT_GE(sg, 0);
    std::uint8_t buf[40];
    errno = 0;
    EXPECT_EQ(::read(sg, buf, sizeof buf), -1);  // nothing written: no silent end of file
    EXPECT_EQ(errno, EAGAIN);

    // Version 3: the header is written, then read back completed.
    std::vector<std::uint8_t> audio(2352);
    std::uint8_t sense[32] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.cmd_len = 12;
    io.cmdp = const_cast<std::uint8_t*>(readCd);
    io.dxferp = audio.data();
    io.dxfer_len = 2352;
    io.sbp = sense;
    io.mx_sb_len = sizeof sense;
    io.pack_id = 7;
    ASSERT_EQ(::write(sg, &io, sizeof io), static_cast<ssize_t>(sizeof io));
    sg_io_hdr_t back{};
    ASSERT_EQ(::read(sg, &back, sizeof back), static_cast<ssize_t>(sizeof back));
    EXPECT_EQ(back.pack_id, 7);
    EXPECT_EQ(back.status, 0);
    EXPECT_TRUE(audio == expected);

    // Version 2: header, command; then header and data come back.
    std::vector<std::uint8_t> v2(sizeof(sg_header) + 12);
    sg_header h{};
    h.reply_len = static_cast<int>(sizeof(sg_header) + 2352);
    h.pack_id = 3;
    std::memcpy(v2.data(), &h, sizeof h);
    std::memcpy(v2.data() + sizeof h, readCd, 12);
    ASSERT_EQ(::write(sg, v2.data(), v2.size()), static_cast<ssize_t>(v2.size()));
    std::vector<std::uint8_t> reply(sizeof(sg_header) + 2352);
    ASSERT_EQ(::read(sg, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    sg_header got{};
    std::memcpy(&got, reply.data(), sizeof got);
    EXPECT_EQ(got.pack_id, 3);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.target_status, 0u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), reply.begin() + sizeof(sg_header)));
    EXPECT_EQ(::write(sg, v2.data(), 10), -1);  // shorter than a header
    EXPECT_EQ(errno, EIO);

    io.interface_id = 'A';  // how callers probe for SG_IO
    EXPECT_EQ(::ioctl(sg, SG_IO, &io), -1);
    EXPECT_EQ(errno, ENOSYS);

    // Closed behind the library's back, the number taken by a regular file.
    for (int how = 0; how < 2; ++how) {
        const int fd = ::open((dev + "/sg2").c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        if (how == 0)
            ASSERT_EQ(::close_range(static_cast<unsigned>(fd), static_cast<unsigned>(fd), 0), 0);
        else
            ASSERT_EQ(::syscall(SYS_close, fd), 0);
        testfiles::WriteFile(dev + "/plain", "plain bytes");
        const int file = ::open((dev + "/plain").c_str(), O_RDONLY);
        ASSERT_EQ(file, fd) << "the number is taken again";
        char text[32] = {};
        EXPECT_EQ(::read(file, text, sizeof text), 11) << how;
        EXPECT_STREQ(text, "plain bytes");
        struct stat st{};
        ASSERT_EQ(::fstat(file, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << how;
        EXPECT_EQ(::ioctl(file, SG_GET_VERSION_NUM, &st), -1) << how;
        ::close(file);
    }

    // Called through plain pointers: the C library's declarations say the
    // path is never null, which is what this checks.
    const auto openatFn = reinterpret_cast<int (*)(int, const char*, int, ...)>(::dlsym(RTLD_DEFAULT, "openat"));
    const auto openFn = reinterpret_cast<int (*)(const char*, int, ...)>(::dlsym(RTLD_DEFAULT, "open"));
    ASSERT_TRUE(openatFn && openFn);
    errno = 0;
    EXPECT_EQ(openatFn(AT_FDCWD, nullptr, O_RDONLY), -1);
    EXPECT_EQ(errno, EFAULT);
    errno = 0;
    EXPECT_EQ(openFn(nullptr, O_RDONLY), -1);
    EXPECT_EQ(errno, EFAULT);
    ::close(sg);
}
