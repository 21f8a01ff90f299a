// Back ends, the request block and how device answers become statuses.
#include "DriveRig.h"

#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cerrno>
#include <cstring>

namespace {

// A device that refuses vendor read commands the way the system does for an
// unprivileged process, and otherwise passes commands to a virtual drive.
class RefusingDevice : public IScsiDevice {
public:
    explicit RefusingDevice(std::shared_ptr<CVirtualDrive> d) : m_d(std::move(d)) {}
    ScsiReply Execute(const ScsiRequest& r) override
    {
        // 0xD4 is the NEC read and 0xD8 the Sony read. The refusal travels in sysError, as an
        // errno from the system would, so the reply brings no sense bytes from a drive.
        if (r.cdb[0] == 0xD4 || r.cdb[0] == 0xD8) {
            ScsiReply reply;
            reply.sysError = EPERM;
            return reply;
        }
        return m_d->Execute(r);
    }
    bool GetAddress(IOCTL_DRIVE& a) override
    {
        a = m_d->address;
        return true;
    }
    int Reset() override { return EPERM; }

private:
    // Shared with the test, because openDevice builds a new RefusingDevice at each call while the
    // drive behind it has to stay the same.
    std::shared_ptr<CVirtualDrive> m_d;
};

}  // namespace

TEST(Transport, ManagerOtherThanZeroOrOneFailsAndNothingCanBeSent)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    ASSERT_EQ(rig.initResult, 1);
    // A failed DllInit also drops the earlier good one: the manager reads 255, the library counts
    // as uninitialized, and SendCmd gives SS_NO_ASPI instead of reaching the drive.
    EXPECT_EQ(rig.scsi->DllInit(2), 0);
    EXPECT_EQ(rig.scsi->GetScsiManager(), 255);
    EXPECT_EQ(rig.scsi->IsScsiInitialized(), 0);
    EXPECT_EQ(rig.scsi->SendCmd(&rig.scsi->m_Srb, 0), SS_NO_ASPI);

    ASSERT_EQ(rig.scsi->DllInit(0), 1);
    // A drive value that outlives the lists (its own device record).
    CDevice device = *rig.Cdrom().m_pDevice;
    // The copied CCdrom would still point at the library's own device record, so it is redirected
    // to the local copy before DllExit. The command then has to fail on the missing manager and
    // not on a dangling pointer.
    CCdrom cdrom = rig.Cdrom();
    cdrom.m_pDevice = &device;
    rig.scsi->DllExit();
    EXPECT_EQ(rig.scsi->TestUnitReady(cdrom), SS_NO_ASPI);
}

TEST(Transport, WithoutAnyDriveBothManagersReportNoAdapters)
{
    for (int manager : {0, 1}) {
        DriveRig rig({}, manager);
        EXPECT_EQ(rig.initResult, 0) << manager;
        // 0xE8 is the ASPI status for "no adapters". Init returning 0 and this status belong
        // together, so a caller can tell an empty system from a wrong manager number.
        EXPECT_EQ(rig.scsi->GetManagerStatus(), 0xE8) << manager;
        EXPECT_EQ(rig.scsi->IsScsiInitialized(), 0);
    }
}

TEST(Transport, IsInitDoneNamesTheManager)
{
    ScriptedUiHost ui;
    // The answer is queued before the call, since IsInitDone shows its box while it runs. DllInit
    // has not been called here, and the text names SPTI in that state.
    ui.AnswerBox(IDOK);
    CScsi scsi(std::make_shared<CScsiPlatform>());
    EXPECT_EQ(scsi.IsInitDone(), 0);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "SCSI-Manager (SPTI) is not initialized properly! Can't execute command.");
}

TEST(Transport, ShortStrCutsAtTheFirstCharacterOutsideTheAllowedSet)
{
    // The result is the cut position plus one: the apostrophe at index 7 gives 8, and the @ at
    // index 1 gives 2. With nothing cut it is the limit plus one, 17, even when the text is
    // shorter than 16, as the last case with 14 characters shows. That case also keeps the high
    // byte A7, so the allowed set goes beyond ASCII.
    struct Case {
        const char* in;
        const char* out;
        int result;
    } cases[] = {
        {"ABCDEFG'HIJKLMNOP", "ABCDEFG", 8},          // apostrophe at the eighth place
        {"PLEXTOR CD-R   PX", "PLEXTOR CD-R   P", 17},  // nothing cut; the terminator goes at 16
        {"a@b", "a", 2},
        {"x`y", "x", 2},
        {"(c) 2003 \xA7 ok!", "(c) 2003 \xA7 ok!", 17},
    };
    for (const Case& c : cases) {
        // The limit of 16 puts a terminator at index 16, so the buffer must be longer than the
        // limit. The zero fill ends the text that strncpy copies.
        char text[32] = {};
        std::strncpy(text, c.in, sizeof text - 1);
        EXPECT_EQ(CScsi::ShortStr(text, 16), c.result) << c.in;
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(Transport, RealNodesFromSysfsJoinTheVirtualDrives)
{
    // A CD-ROM drive at host 2, target 0, LUN 0 (sg0 / sr0), answered by a virtual drive.
    auto real = MakeDrive(StandardDisc());
    // The three numbers are host, target and LUN. They must agree with the sysfs name 2:0:0:0,
    // which has the channel as its second part.
    real->address = IOCTL_DRIVE{2, 0, 0};
    auto virt = MakeDrive(StandardDisc());
    for (int manager : {0, 1}) {
        auto platform = std::make_shared<CScsiPlatform>();
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        // Both nodes exist in both passes, so which one gets opened first depends on the manager
        // alone.
        AddSysfsNode(platform->sysfsRoot, "sg0", "2:0:0:0", 5);
        AddSysfsNode(platform->sysfsRoot, "sr0", "2:0:0:0", 5);
        std::vector<std::string> opened;
        // A null device with *err set is how the hook reports a failed open. Paths other than the
        // two nodes get ENOENT, so the real drive cannot answer under a wrong name.
        platform->openDevice = [&](const std::string& path, int* err) -> std::unique_ptr<IScsiDevice> {
            opened.push_back(path);
            if (path == "/dev/sg0" || path == "/dev/sr0") return OpenVirtualDevice(real);
            *err = ENOENT;
            return nullptr;
        };
        platform->SetVirtualDrives({virt});
        CScsi scsi(platform);
        ASSERT_EQ(scsi.DllInit(static_cast<std::uint8_t>(manager)), 1) << manager;
        // Adapters 0-2 for the real drive's host, 3 for the virtual drive.
        EXPECT_EQ(scsi.GetHaCount(), 4) << manager;
        ASSERT_EQ(scsi.GetCdromCount(), 2) << manager;
        EXPECT_EQ(scsi.Cdroms()[0].m_pDevice->byHaId, 2);
        EXPECT_EQ(scsi.Cdroms()[0].DriveLetter, 'D');
        EXPECT_EQ(scsi.Cdroms()[1].m_pDevice->byHaId, 3);
        EXPECT_EQ(scsi.Cdroms()[1].DriveLetter, 'Z');
        EXPECT_EQ(opened.front(), manager == 0 ? "/dev/sg0" : "/dev/sr0");
        TOC toc;
        EXPECT_EQ(scsi.ReadToc(scsi.Cdroms()[0], toc), 1);
        EXPECT_EQ(toc.byTracks, 3);
    }
}

TEST(Transport, SptiCountsAdaptersUpToTheHighestPort)
{
    auto real = MakeDrive(StandardDisc());
    real->address = IOCTL_DRIVE{2, 1, 0};
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    AddSysfsNode(platform->sysfsRoot, "sr0", "2:0:1:0", 5);
    platform->openDevice = [&](const std::string&, int*) { return OpenVirtualDevice(real); };
    platform->SetVirtualDrives({});
    CScsi scsi(platform);
    // The low byte is the adapter count: host 2 is the highest, so hosts 0 to 2 make 3. The high
    // byte 1 is SS_COMP. The count comes from the nodes found, without a DllInit before it.
    EXPECT_EQ(scsi.GetSupportInfoIoctl(), 0x103u);
}

TEST(Transport, CheckConditionIsAnErrorWithTheSenseBytes)
{
    for (int manager : {0, 1}) {
        DriveRig rig({MakeDrive(StandardDisc())}, manager);
        ASSERT_EQ(rig.initResult, 1);
        // Block 10 fails for one attempt. The read of 27 blocks covers it and, at 63,504 bytes,
        // stays under the 65,536-byte transfer limit.
        rig.Drive().FailMedium(10, 1);
        std::vector<std::uint8_t> buf(27 * 2352);
        EXPECT_EQ(rig.scsi->ReadCD_BE(rig.Cdrom(), 0, 27, buf.data(), 2352, 0), SS_ERR) << manager;
        EXPECT_EQ(rig.scsi->m_Srb.SRB_Status, SS_ERR);
        EXPECT_EQ(rig.scsi->m_Srb.SRB_TargStat, STATUS_CHKCOND);
        SCSI_ERROR e;
        rig.scsi->GetScsiError(&e);
        // Sense key 3 is a medium error, ASC 0x11 an unrecovered read error, and 0x70 marks
        // current sense in fixed format.
        EXPECT_EQ(e.bySenseKey, 3);
        EXPECT_EQ(e.byAsc, 0x11);
        EXPECT_EQ(e.byErrorCode, 0x70);
        // The next attempt succeeds: the fault was for one attempt.
        EXPECT_EQ(rig.scsi->ReadCD_BE(rig.Cdrom(), 0, 27, buf.data(), 2352, 0), SS_COMP);
    }
}

TEST(Transport, ShortReadFailsAndLeavesNoStaleBytes)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    // One answer arrives 100 bytes short.
    rig.Drive().ShortAnswers(1, 100);
    // The 0xAA fill makes untouched bytes visible. Of the 4,704 bytes asked for, the last 100 must
    // come back as zeros, so old buffer content can't pass for audio.
    std::vector<std::uint8_t> buf(2 * 2352, 0xAA);
    EXPECT_EQ(rig.scsi->ReadCD_BE(rig.Cdrom(), 0, 2, buf.data(), 2352, 0), SS_ERR);
    EXPECT_EQ(rig.scsi->m_Srb.SRB_HaStat, HASTAT_DO_DU);
    for (std::size_t i = buf.size() - 100; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0) << i;
    // A short answer to a non-read command (the drive says less than asked) is normal.
    rig.Drive().ShortAnswers(1, 10);
    CDevice device = *rig.Cdrom().m_pDevice;
    EXPECT_EQ(rig.scsi->Inquiry(device), SS_COMP);
}

TEST(Transport, RefusedCommandIsADecodedPermissionError)
{
    auto real = MakeDrive(StandardDisc());
    real->address = IOCTL_DRIVE{0, 0, 0};
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    AddSysfsNode(platform->sysfsRoot, "sg0", "0:0:0:0", 5);
    platform->openDevice = [&](const std::string&, int*) { return std::make_unique<RefusingDevice>(real); };
    platform->SetVirtualDrives({});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    CCdrom cdrom = scsi.Cdroms()[0];
    // The NEC type makes ReadCD choose a vendor read, which RefusingDevice turns down. Changing it
    // here touches this copy and not the library's table.
    cdrom.CdrType = CDR_NEC;
    std::vector<std::uint8_t> buf(2352);
    EXPECT_EQ(scsi.ReadCD(cdrom, 0, 1, buf.data(), 2352), SS_ERR);
    // EPERM from the device becomes a host status of its own, 0xE0, so the message can speak of
    // permissions instead of a drive error.
    EXPECT_EQ(scsi.m_Srb.SRB_HaStat, HASTAT_PERMISSION);
    const std::string text = scsi.FormatScsiError(SS_ERR, "");
    EXPECT_NE(text.find("Host Status:   \tE0\nThe system refused the command (permission denied)."), std::string::npos)
        << text;
    EXPECT_NE(text.find("\"cdrom\""), std::string::npos);
}

TEST(Transport, SptiDriveThatCannotBeOpenedGivesF1)
{
    auto real = MakeDrive(StandardDisc());
    real->address = IOCTL_DRIVE{0, 0, 0};
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    AddSysfsNode(platform->sysfsRoot, "sr0", "0:0:0:0", 5);
    bool refuse = false;
    // The lambda holds refuse by reference. Init can therefore open the drive, and setting the
    // flag later makes the next open fail.
    platform->openDevice = [&](const std::string&, int* err) -> std::unique_ptr<IScsiDevice> {
        if (refuse) {
            *err = EACCES;
            return nullptr;
        }
        return OpenVirtualDevice(real);
    };
    platform->SetVirtualDrives({});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(1), 1);
    refuse = true;
    // This works because the SPTI path opens the drive again for the command; a handle kept from
    // init would still answer. The open error lands in both status fields, and its errno text ends
    // up in the formatted message.
    EXPECT_EQ(scsi.TestUnitReady(scsi.Cdroms()[0]), SS_OPEN_FAILED);
    EXPECT_EQ(scsi.m_Srb.SRB_Status, SS_OPEN_FAILED);
    EXPECT_EQ(scsi.m_Srb.SRB_TargStat, SS_OPEN_FAILED);
    EXPECT_NE(scsi.FormatScsiError(SS_OPEN_FAILED, "").find("could not be opened: Permission denied"),
              std::string::npos);
    // A drive without a letter is not in the table: status 4, request unchanged.
    CCdrom nowhere = scsi.Cdroms()[0];
    CDevice other = *nowhere.m_pDevice;
    other.byTarget = 5;
    nowhere.m_pDevice = &other;
    // 0x77 is a marker that no status uses here. The copy in srb keeps it, which shows that
    // SendCmd returned before writing to the request.
    scsi.m_Srb.SRB_Status = 0x77;
    SRB_ExecSCSICmd srb = scsi.m_Srb;
    srb.SRB_Target = 5;
    EXPECT_EQ(scsi.SendCmd(&srb, 0), SS_ERR);
    EXPECT_EQ(srb.SRB_Status, 0x77);
}

TEST(Transport, HostAdapterInquiryOfBothManagers)
{
    DriveRig aspi({MakeDrive(StandardDisc())}, 0);
    ASSERT_EQ(aspi.scsi->GetHaCount(), 1);
    const CHostAdapter& a = aspi.scsi->HostAdapters()[0];
    EXPECT_STREQ(a.szManagerId, "Linux SG_IO");
    EXPECT_EQ(a.byMaxTargets, 8);
    EXPECT_EQ(a.dwMaxTransfer, 65536u);
    EXPECT_EQ(a.bResidual, 1);

    DriveRig spti({MakeDrive(StandardDisc())}, 1);
    const CHostAdapter& b = spti.scsi->HostAdapters()[0];
    EXPECT_STREQ(b.szManagerId, "SG_IO /dev/sr*");
    EXPECT_STREQ(b.szIdentifier, "BN interface 01");
    EXPECT_EQ(b.dwMaxTransfer, 65536u);
    EXPECT_EQ(b.byScsiId, 7);

    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    CHostAdapter none;
    // Adapter 5 does not exist. Error 129 is 0x81, the ASPI status for an invalid host adapter
    // number.
    EXPECT_EQ(spti.scsi->HaInqCmdIoctl(none, 5), -1);
    EXPECT_EQ(ui.Boxes().at(0).text, "An error occured during execution of the 'Host Adapter Inquiry' command.\nError# 129");
}
