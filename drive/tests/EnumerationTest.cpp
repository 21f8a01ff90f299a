// Enumeration, drive letters, persisted drive data and the selected drive.
#include "DriveRig.h"

#include <bnacmd/DemoDisc.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cstdlib>

namespace {

std::string Get(const std::string& section, const std::string& key)
{
    return BnProfile().GetProfileString(section, key, "<none>");
}

// Deletes the profile's file itself. The result of the removal is ignored, so a run that starts
// without a file is fine.
void ClearScsiProfile()
{
    // Every test of this file starts from an empty profile.
    std::remove(BnProfile().GetPath().c_str());
}

}  // namespace

TEST(Enumeration, DriveOnAdapterOneTargetThreeUsesItsOwnSectionAndStoresWhatWasFound)
{
    ClearScsiProfile();
    auto real = MakeDrive(StandardDisc());
    // Must agree with the sysfs folder "1:0:3:0" below: adapter 1, target 3, LUN 0.
    real->address = IOCTL_DRIVE{1, 3, 0};
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    // sg4 and sr1 link to the same device folder, so they are two nodes of one drive and it must
    // be counted once. Type 5 is a CD-ROM, type 0 a disk.
    AddSysfsNode(platform->sysfsRoot, "sg4", "1:0:3:0", 5);
    AddSysfsNode(platform->sysfsRoot, "sg5", "1:0:4:0", 0);  // a disk beside it
    AddSysfsNode(platform->sysfsRoot, "sr1", "1:0:3:0", 5);
    // Whichever path is asked for, the same virtual drive is opened. The lambda holds it by
    // reference, so it must outlive the scan.
    platform->openDevice = [&](const std::string&, int*) { return OpenVirtualDevice(real); };
    platform->SetVirtualDrives({});
    ScriptedUiHost ui;
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    // Two adapters (0 and 1), two devices (the disk answers INQUIRY too), one CD-ROM drive.
    EXPECT_EQ(scsi.EnumDevices(), 0x020201u);
    ASSERT_EQ(scsi.GetCdromCount(), 1);
    const CCdrom& c = scsi.Cdroms()[0];
    // The section name is built from the address, two digits each: adapter 01, target 03, LUN 00.
    EXPECT_EQ(c.m_Section, "SCSI\\010300");
    EXPECT_EQ(c.m_Description, "TROVAST VIRTUAL CD-ROM 1.00");
    EXPECT_EQ(c.DriveLetter, 'E');  // sr1
    EXPECT_EQ(c.CdrType, CDR_MMC);
    EXPECT_EQ(c.orgSectorsize, 2048);
    // Stored with the INQUIRY padding, 8 characters for the vendor and 16 for the product, while
    // the description above has a single blank before the revision.
    EXPECT_EQ(Get("SCSI\\010300", "VendorId"), "TROVAST ");
    EXPECT_EQ(Get("SCSI\\010300", "ProductId"), "VIRTUAL CD-ROM  ");
    EXPECT_EQ(Get("SCSI\\010300", "Driveletter"), "E");
    EXPECT_EQ(Get("SCSI\\010300", "CdrType"), "18");
    EXPECT_EQ(Get("SCSI\\010300", "ModeType"), "1");
    // Nothing was selected before, so the only drive found becomes the selected one and its
    // address is stored.
    EXPECT_EQ(Get("SCSI", "ScsiManager"), "0");
    EXPECT_EQ(Get("SCSI", "HAN"), "1");
    EXPECT_EQ(Get("SCSI", "TAN"), "3");
    EXPECT_EQ(scsi.Devices()[1].strDeviceType, "Disk Device");
    // The scan told the user where it was.
    const auto& texts = ui.CancelBoxTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Collecting hardware information\nOne moment please, scanning SCSI bus");
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Collecting hardware information\nOne moment please, checking device HAN 1, ID 3, LUN 0"),
              texts.end());
}

// The profile is filled before the rig is built, because the rig's constructor runs DllInit, which
// applies the stored data. The rig's two drives sit on adapters 0 and 1, hence the sections 000000
// and 010000.
TEST(Enumeration, StoredDataAppliesOnlyToTheSameModel)
{
    ClearScsiProfile();
    const CBnProfile& p = BnProfile();
    // Stored manual settings of this very model: kept.
    p.WriteProfileString("SCSI\\000000", "VendorId", "trovast");
    // With detection off the stored type wins: 3 gives CDR_TOSHIBA below, although the drive
    // itself would be detected as CDR_MMC, like its twin.
    p.WriteProfileInt("SCSI\\000000", "CdrTypeAutoDetect", 0);
    p.WriteProfileInt("SCSI\\000000", "CdrType", 3);
    p.WriteProfileInt("SCSI\\000000", "ChangeSS", 1);
    p.WriteProfileInt("SCSI\\000000", "DriveletterAutoDetect", 0);
    p.WriteProfileString("SCSI\\000000", "Driveletter", "Q");
    // Stored settings of another model on the second address: ignored, typed anew.
    p.WriteProfileString("SCSI\\010000", "VendorId", "NEC");
    // Detection is off here too, but the vendor differs, so the switch itself is discarded and
    // goes back to 1.
    p.WriteProfileInt("SCSI\\010000", "CdrTypeAutoDetect", 0);
    p.WriteProfileInt("SCSI\\010000", "CdrType", 1);
    DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
    const CCdrom& kept = rig.scsi->Cdroms()[0];
    // The stored "trovast" matched the drive's "TROVAST ", so neither case nor the padding counts
    // in the comparison.
    EXPECT_EQ(kept.CdrType, CDR_TOSHIBA);
    EXPECT_EQ(kept.m_ReadModeText, "ReadMode TOSHIBA");
    EXPECT_EQ(kept.bChangeSS, 1);
    EXPECT_EQ(kept.DriveLetter, 'Q');
    const CCdrom& fresh = rig.scsi->Cdroms()[1];
    EXPECT_EQ(fresh.CdrType, CDR_MMC);
    EXPECT_EQ(fresh.CdrTypeAutoDetect, 1);
    // The second virtual drive gets Y even though the first one uses Q and leaves Z free.
    EXPECT_EQ(fresh.DriveLetter, 'Y');
    EXPECT_EQ(Get("SCSI\\010000", "VendorId"), "TROVAST ");
    EXPECT_EQ(Get("SCSI\\010000", "CdrType"), "18");
    EXPECT_EQ(Get("SCSI\\010000", "CdrTypeAutoDetect"), "1");
}

TEST(Enumeration, IdenticalDrivesAreToldApartByAddress)
{
    ClearScsiProfile();
    {
        // This rig is gone before the next one is built, so the selection can reach the second
        // only through the profile.
        DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
        EXPECT_EQ(rig.scsi->GetSelectedCdromNr(), 0);  // nothing stored: the first drive, stored
        rig.scsi->SetSelectedCdromNr(1);
    }
    EXPECT_EQ(Get("SCSI", "HAN"), "1");
    DriveRig again({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
    EXPECT_EQ(again.scsi->GetSelectedCdromNr(), 1);
    // Both drives report the same model, so the adapter number is what identifies the selected
    // one.
    EXPECT_EQ(again.scsi->GetSelectedCdrom().m_pDevice->byHaId, 1);
}

TEST(Enumeration, VirtualDrivesComeFromTheProfileOrTheEnvironment)
{
    ClearScsiProfile();
    const std::string dir = testfiles::MakeTempDir("img");
    DemoDiscOptions a;
    // Image a has two tracks and image b four, so the track count in the TOC shows which image a
    // drive was given.
    a.trackSeconds = {5, 5};
    a.baseName = "a";
    DemoDiscOptions b = a;
    b.trackSeconds = {5, 5, 5, 5};
    b.baseName = "b";
    ASSERT_TRUE(MakeDemoDisc(dir, a, nullptr, nullptr));
    ASSERT_TRUE(MakeDemoDisc(dir, b, nullptr, nullptr));
    testfiles::WriteFile(dir + "/bad.cue", "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:99\n");

    // One good and one bad image, with a blank after the semicolon. The bad one has frame 99, but
    // a second has only 75 frames.
    BnProfile().WriteProfileString("SCSI", "VirtualDrives", dir + "/a.cue; " + dir + "/bad.cue");
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    {
        ScriptedUiHost ui;
        // The answer has to be queued before DllInit, which shows the box while it loads the
        // images.
        ui.AnswerBox(IDOK);
        CScsi scsi(platform);
        // A bad image costs one message and its own drive; DllInit still succeeds with the other.
        ASSERT_EQ(scsi.DllInit(1), 1);
        ASSERT_EQ(scsi.GetCdromCount(), 1);
        TOC toc;
        EXPECT_EQ(scsi.ReadToc(scsi.Cdroms()[0], toc), 1);
        EXPECT_EQ(toc.byTracks, 2);
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, "The virtual drive's disc image could not be loaded:\n" + dir +
                                          "/bad.cue:3: INDEX needs a number and mm:ss:ff");
    }
    ::setenv("TROVAST_VIRTUAL_DRIVES", (dir + "/b.cue;" + dir + "/a.cue").c_str(), 1);
    // The profile still lists a.cue first, so finding the four tracks of b.cue on the first drive
    // proves that the environment takes precedence.
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    ASSERT_EQ(scsi.GetCdromCount(), 2);
    TOC toc;
    EXPECT_EQ(scsi.ReadToc(scsi.Cdroms()[0], toc), 1);
    EXPECT_EQ(toc.byTracks, 4);
    // Letters are handed out downwards from Z in the order of the list.
    EXPECT_EQ(scsi.Cdroms()[0].DriveLetter, 'Z');
    EXPECT_EQ(scsi.Cdroms()[1].DriveLetter, 'Y');
}
