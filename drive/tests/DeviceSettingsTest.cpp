// The device settings dialog's model, the test record and the hardware summary.
#include "DriveRig.h"

#include <bnacmd/DeviceSettings.h>
#include <bncommon/Clock.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cstdlib>
#include <ctime>

namespace {

// The default text lets a missing key be told apart from one stored as an empty string.
std::string Get(const std::string& section, const std::string& key)
{
    return BnProfile().GetProfileString(section, key, "<none>");
}

}  // namespace

// Two drives of different make check what the model shows before anything is changed. The tree is
// checked by child position, so a new line in the middle of a branch shifts the indexes here.
TEST(DeviceSettings, ListsTreeAndCombos)
{
    VirtualPersonality nec = VirtualPersonality::OnlyReadCommand(0xD4);
    nec.vendor = "NEC";
    nec.product = "CD-ROM DRIVE:464";
    nec.revision = "1.05";
    nec.inquiryByte7 = 0x30;  // 16-bit wide bus and synchronous transfer
    // Each drive gets a host adapter of its own, and the letters run downwards from Z, so the NEC
    // drive is HAN 1 with letter Y.
    DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc(), nec)});
    CDeviceSettingsModel m(*rig.scsi);
    EXPECT_EQ(m.DriveLines(), (std::vector<std::string>{
                                  "CDR#01 (HAN 0, ID 0, LUN 0, Drive: Z): TROVAST  VIRTUAL CD-ROM   1.00",
                                  "CDR#02 (HAN 1, ID 0, LUN 0, Drive: Y): NEC      CD-ROM DRIVE:464 1.05"}));
    const auto tree = m.Tree();
    // The roots are indexed directly below, so a wrong count has to end the test here. Numbers in
    // the texts count from 1, the child indexes from 0.
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree[0].text, "Host-Adapters: 2");
    EXPECT_EQ(tree[0].children[1].text, "HA#02: Virtual drive");
    EXPECT_EQ(tree[0].children[1].children[0].text, "SCSI-Manager: Linux SG_IO");
    EXPECT_EQ(tree[0].children[1].children[3].text, "Maximum transfer length: 65536");
    EXPECT_EQ(tree[0].children[1].children[4].text, "Residual byte count supported: Yes");
    EXPECT_EQ(tree[0].children[1].children[5].text, "Allignment: 0-byte");
    EXPECT_EQ(tree[1].text, "Devices: 2");
    const auto& dev = tree[1].children[1];
    EXPECT_EQ(dev.text, "Device#02: CD-ROM Device->NEC      CD-ROM DRIVE:464 1.05");
    EXPECT_EQ(dev.children[3].text, "ANSI standard: 2");
    EXPECT_EQ(dev.children[4].text, "SCSI standard: SCSI-2");
    EXPECT_EQ(dev.children[7].text, "Supporting 16-bit data transfer: Yes");
    EXPECT_EQ(dev.children[8].text, "Supporting synchrounus data transfer: Yes");
    // Command queuing is bit 1 of Inquiry byte 7, which 0x30 leaves clear.
    EXPECT_EQ(dev.children[10].text, "Supporting command queuing: No");
    EXPECT_EQ(CDeviceSettingsModel::ReadModeEntries().at(2), "ReadMode TOSHIBA");
    // The letters C to Z make 24 entries, and the question mark for no known letter comes last as
    // the 25th.
    EXPECT_EQ(CDeviceSettingsModel::LetterEntries().size(), 25u);
    EXPECT_EQ(CDeviceSettingsModel::LetterEntries().back(), "?");
    EXPECT_TRUE(m.SptiEnabled());
    m.SelectDrive(1);
    EXPECT_TRUE(m.ReadModeAuto());
    // While the read mode is detected automatically, the combo shows the detected mode but can't
    // be changed.
    EXPECT_FALSE(m.ReadModeComboEnabled());
    EXPECT_EQ(m.ReadModeRow(), 0);  // NEC
    // The rows start at C, so Y is row 22.
    EXPECT_EQ(m.LetterRow(), 'Y' - 'C');
}

// The model edits its own copy of the drives; the profile and the CScsi object change on Ok.
TEST(DeviceSettings, ManualReadModeAndLetterReachTheProfileOnlyOnOk)
{
    DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
    {
        CDeviceSettingsModel cancelled(*rig.scsi);
        cancelled.SelectDrive(1);
        cancelled.SetReadModeDetection(false);
        cancelled.ChooseReadMode(2);
    }  // Cancel: the model goes away unapplied
    // The section name is made of host adapter 1, ID 0 and LUN 0 with two digits each. 18 is the
    // MMC type found at start-up, still there after the cancelled choice.
    EXPECT_EQ(Get("SCSI\\010000", "CdrType"), "18");
    EXPECT_EQ(rig.scsi->Cdroms()[1].CdrType, CDR_MMC);

    CDeviceSettingsModel m(*rig.scsi);
    m.SelectDrive(1);
    m.SetReadModeDetection(false);
    EXPECT_TRUE(m.ReadModeComboEnabled());
    m.ChooseReadMode(2);  // ReadMode TOSHIBA
    m.SetLetterDetection(false);
    // Row 24 is the last of the 25 letter entries.
    m.ChooseLetter(24);  // "?"
    // The list already shows the new letter before Ok, because it is drawn from the model's copy.
    EXPECT_EQ(m.DriveLines()[1].substr(0, 38), "CDR#02 (HAN 1, ID 0, LUN 0, Drive: ?):");
    // False means the dialog may close. Ok returns true when the SCSI manager was switched, as the
    // next test shows.
    EXPECT_FALSE(m.Ok());
    // Choosing a read mode sets more than the type: ModeType and ChangeSS become 0 and 1 here,
    // where an MMC drive has 1 and 0.
    EXPECT_EQ(Get("SCSI\\010000", "CdrType"), "3");
    EXPECT_EQ(Get("SCSI\\010000", "ModeType"), "0");
    EXPECT_EQ(Get("SCSI\\010000", "ChangeSS"), "1");
    EXPECT_EQ(Get("SCSI\\010000", "CdrTypeAutoDetect"), "0");
    EXPECT_EQ(Get("SCSI\\010000", "Driveletter"), "?");
    EXPECT_EQ(Get("SCSI", "HAN"), "1");
    EXPECT_EQ(rig.scsi->GetSelectedCdromNr(), 1);
    EXPECT_EQ(rig.scsi->Cdroms()[1].m_ReadModeText, "ReadMode TOSHIBA");

    // Back to automatic: the drive is typed again.
    CDeviceSettingsModel again(*rig.scsi);
    // A new model starts on the drive that the last Ok selected.
    EXPECT_EQ(again.WorkingDrive(), 1);
    again.SetReadModeDetection(true);
    again.SetLetterDetection(true);
    // Turning detection on takes effect in the model's copy at once, without Ok.
    EXPECT_EQ(again.Drives()[1].CdrType, CDR_MMC);
    EXPECT_EQ(again.Drives()[1].DriveLetter, 'Y');
}

TEST(DeviceSettings, ManagerSwitchAndFallBack)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        CDeviceSettingsModel m(*rig.scsi);
        // This announces the change and remembers it; the switch itself happens in Ok.
        m.SetManager(1);
        // The managers are named as the start-up report names them.
        EXPECT_EQ(ui.Boxes().at(0).text, "You selected to change the SCSI manager to the internal SCSI manager (SG_IO "
                                         "on /dev/sr*).\n\nTo use the new SCSI manager press the OK button of the "
                                         "Device settings dialog.");
        EXPECT_EQ(ui.Boxes().at(0).caption, "Trovast information");
        EXPECT_TRUE(m.Ok());
        EXPECT_EQ(rig.scsi->GetScsiManager(), 1);
        EXPECT_EQ(Get("SCSI", "ScsiManager"), "1");
    }
    // A disk on sg0 and no CD-ROM drive: manager 0 works, manager 1 finds nothing.
    auto disk = MakeDrive(StandardDisc());
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    AddSysfsNode(platform->sysfsRoot, "sg0", "0:0:0:0", 0);
    // The lambda holds disk by reference, so disk has to outlive the CScsi object that opens
    // devices through it. Declaring it first ensures that.
    platform->openDevice = [&](const std::string&, int*) { return OpenVirtualDevice(disk); };
    platform->SetVirtualDrives({});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    ScriptedUiHost ui;
    // Two boxes will come up: the announcement from SetManager and the report from Ok that the
    // switch failed.
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    CDeviceSettingsModel m(scsi);
    EXPECT_FALSE(m.DriveControlsEnabled());
    EXPECT_FALSE(m.ReadModeComboEnabled());
    m.SetManager(1);
    // Ok returns true even though the switch was undone, so the result alone does not tell whether
    // the new manager is in use.
    EXPECT_TRUE(m.Ok());
    EXPECT_EQ(ui.Boxes().at(1).text, "Can't change the SCSI manager to the internal SCSI manager (SG_IO on "
                                     "/dev/sr*).\n\nSwitching back to previous SCSI manager.");
    EXPECT_EQ(scsi.GetScsiManager(), 0);
    // The disk is listed again, so falling back also restored the device list.
    EXPECT_EQ(scsi.Devices().size(), 1u);

    // The dialog entry point reopens after a switch and reports OK.
    int shown = 0;
    // The first showing switches the manager and confirms, which makes the dialog open once more;
    // the second is cancelled. The call still returns 1 because the first was confirmed. The rig
    // is on manager 1 from the start of this test, so 0 is a real change.
    BnSetDeviceSettingsRunner([&](CDeviceSettingsModel& model) {
        ++shown;
        if (shown == 1) model.SetManager(0);
        return shown == 1 ? IDOK : IDCANCEL;
    });
    ui.AnswerBox(IDOK);
    EXPECT_EQ(rig.scsi->DlgDeviceSettings(), 1);
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(rig.scsi->GetScsiManager(), 0);
    // The runner refers to the local counter and must not stay installed after the test.
    BnSetDeviceSettingsRunner(nullptr);
}

// Reading audio from this drive needs its block size changed for the time of the test read, so
// both the good and the failed run must end at 2048 again.
TEST(DeviceSettings, TestRecordReportsAndAlwaysSwitchesBack)
{
    VirtualPersonality t = VirtualPersonality::OnlyReadCommand(0x28);
    t.vendor = "TOSHIBA";
    t.audioDensity = 0x82;
    DriveRig rig({MakeDrive(StandardDisc(), t)});
    // Vendor and accepted read command must give this type; the expected texts below name its read
    // mode.
    ASSERT_EQ(rig.Cdrom().CdrType, CDR_TOSHIBA);
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        ui.AnswerBox(IDOK);
        CDeviceSettingsModel m(*rig.scsi);
        EXPECT_EQ(m.TestRecord(), 1);
        EXPECT_EQ(ui.Boxes()[0].caption, "Trovast: Test ReadCD");
        EXPECT_EQ(ui.Boxes()[0].text, "Please insert a CD with an audio track as first track for device:\nTOSHIBA "
                                      "VIRTUAL CD-ROM 1.00 (0, 0, 0, ReadMode TOSHIBA)");
        EXPECT_EQ(ui.Boxes()[1].caption, "Trovast: testing of ReadCD Mode successful");
        EXPECT_EQ(rig.Drive().Personality().blockSize, 2048);
    }
    // The failing run shows three boxes: the request for a disc, the read error and the verdict.
    // The new host starts with an empty list, so the indexes count from 0 again.
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    // Block 310 lies within the range that TestRecord reads, which makes the read fail after the
    // drive was switched over.
    rig.Drive().FailMedium(310, 1);
    rig.Drive().ClearLog();
    CDeviceSettingsModel m(*rig.scsi);
    EXPECT_EQ(m.TestRecord(), 0);
    ASSERT_EQ(ui.Boxes().size(), 3u);
    EXPECT_NE(ui.Boxes()[1].text.find("Function: \tTestRecord (ReadMode TOSHIBA)\nAction: \t\tReadCD"),
              std::string::npos);
    EXPECT_NE(ui.Boxes()[1].text.find("UNRECOVERED READ ERROR"), std::string::npos);
    EXPECT_EQ(ui.Boxes()[2].caption, "Trovast: Test ReadCD NOT successful");
    EXPECT_EQ(ui.Boxes()[2].text, "Record not successful.\nPlease try another ReadMode.");
    // 0x15 is Mode Select(6), the command that sets the block size back.
    EXPECT_EQ(rig.Drive().Log().back().cdb[0], 0x15);  // switched back after the failed read
    EXPECT_EQ(rig.Drive().Personality().blockSize, 2048);
}

TEST(DeviceSettings, HardwareSummaryTextAndExport)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    CBnManualClock clock;  // 2003-04-16 12:54:34 UTC
    BnSetClock(&clock);
    DriveRig rig({MakeDrive(StandardDisc())});
    // This text goes into the version section as it stands, so it has to bring its own line end.
    rig.scsi->m_HostVersionText = "Trovast:       1.0\n";
    const std::string star = std::string(56, '*') + "\n";
    // The operating system line is asked from the object because it differs between machines;
    // everything else is fixed by the clock and the virtual drive.
    const std::string want =
        star + "Brannock SCSI hardware summary\nRun at Wednesday, April 16 2003, 12:54:34\n" + star + "\n" +
        "Version info\n" + star + rig.scsi->GetOsVersionText() + "\n" + "BnAcmd:        1\nBnCommon:      1\n" +
        "Trovast:       1.0\n\n" + "Host Adapters\n" + star +
        "HA# 00\nIdentifier:    Virtual drive\nManagerID:     Linux SG_IO\nSCSI ID:       7\nMaxTargets:    8\n\n" +
        "Detected Devices\n" + star +
        "Device# 00:    HAN: 0, TAN: 0, LUN: 0\nVendorID:      TROVAST \nProductID:     VIRTUAL CD-ROM  \n"
        "ProductVer:    1.00\nDevType:       5 (CD-ROM Device)\nAnsiVer:       0 (MMC/ ATAPI)\n\n" +
        "Detected CD-ROM Devices\n" + star +
        "CDROM# 00:     HAN: 0, TAN: 0, LUN: 0\nDriveLetter:   Z\nVendorID:      TROVAST \n"
        "ProductID:     VIRTUAL CD-ROM  \nProductVer:    1.00\nCdrType:       18 (ReadMode MMC)\nIsAtapi:       0\n"
        "bChangeSS:     0\nModeType:      1\norgSectorsize: 2048\n\n" +
        star + "End of summary\n" + star;
    EXPECT_EQ(rig.scsi->HardwareSummary(), want);

    const std::string dir = testfiles::MakeTempDir("log");
    ScriptedUiHost ui;
    BnFileDialogResult chosen;
    chosen.outcome = BnFileDialogResult::Outcome::Ok;
    chosen.paths = {dir + "/hw.log"};
    ui.AnswerFileDialog(chosen);
    ui.AnswerBox(IDOK);
    CDeviceSettingsModel m(*rig.scsi);
    EXPECT_EQ(m.ExportSummary(), 1);
    // The file must hold exactly the text of HardwareSummary, with nothing added or converted.
    EXPECT_EQ(testfiles::ReadFile(dir + "/hw.log"), want);
    EXPECT_EQ(ui.FileDialogs().at(0).title, "Select file to save hardware info");
    EXPECT_EQ(ui.FileDialogs().at(0).fileName, "Brannock SCSI hardware summary.log");
    EXPECT_EQ(ui.Boxes().at(0).text, "Exported SCSI info successfully");
    // The folder does not exist, so the file can't be created; the export then returns 0 and names
    // the path in a box.
    chosen.paths = {dir + "/missing/hw.log"};
    ui.AnswerFileDialog(chosen);
    ui.AnswerBox(IDOK);
    EXPECT_EQ(m.ExportSummary(), 0);
    EXPECT_EQ(ui.Boxes().at(1).text, "Failed to open logfile " + dir + "/missing/hw.log");
    // The clock is a local object, so the global pointer to it has to be cleared before the test
    // returns.
    BnSetClock(nullptr);
}
