/*
 * Checks the device settings dialog against simulated drives: what OK stores, what Cancel leaves
 * alone, which controls are off without a drive, and which drive the test and detection buttons
 * use. The first test opens the dialog through DlgDeviceSettings and works it from a timer. The
 * others build a CDeviceSettingsModel on the rig's drives and hand it to the dialog directly, so
 * the model must outlive the dialog.
 */
#include <uidialogs/DeviceSettingsDialog.h>

#include "DialogTestUtil.h"
#include "DriveRig.h"

#include <bncommon/Profile.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

std::string Get(const std::string& section, const std::string& key)
{
    // The fallback makes a missing key differ from one stored as an empty string.
    return BnProfile().GetProfileString(section, key, "<none>");
}

struct DeviceSettingsDialogTest : ::testing::Test {
    void SetUp() override
    {
        TestApp();
        ResetProfile();
    }
};

// Drive through the library's own entry point: the runner shows the dialog,
// OK applies the copies.
TEST_F(DeviceSettingsDialogTest, ManualReadModeIsStoredOnOk)
{
    DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
    // Has to come before DlgDeviceSettings, which gets its dialog through this installation.
    InstallDeviceSettingsDialog();
    bool checked = false;
    // DlgDeviceSettings doesn't return until the dialog closes, so the steps are queued first and
    // run inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(Ctrl<QTreeWidget>(dlg, 1010)->topLevelItem(0)->text(0), "Host-Adapters: 2");
        auto* drives = Ctrl<QListWidget>(dlg, 1011);
        ASSERT_EQ(drives->count(), 2);
        drives->setCurrentRow(1);
        auto* combo = Ctrl<QComboBox>(dlg, 1014);
        EXPECT_FALSE(combo->isEnabled());
        Click(Ctrl<QRadioButton>(dlg, 1013));
        ASSERT_TRUE(combo->isEnabled());
        combo->setFocus();
        // Home goes to the first entry whatever was selected before, and two Downs then reach the
        // third, which is stored as CdrType 3 below.
        QTest::keyClick(combo, Qt::Key_Home);
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), "ReadMode TOSHIBA");
        Click(Ctrl<QRadioButton>(dlg, 1022));
        EXPECT_TRUE(Ctrl(dlg, 1023)->isEnabled());
        // Set after the last check: a failed ASSERT leaves only this lambda, so the flag tells the
        // outer test whether all steps were reached.
        checked = true;
        Click(Ctrl<QPushButton>(dlg, 1015));
    });
    EXPECT_EQ(rig.scsi->DlgDeviceSettings(), 1);
    EXPECT_TRUE(checked);
    // The section of the second drive, chosen with row 1; the first drive's section is
    // SCSI\000000.
    EXPECT_EQ(Get("SCSI\\010000", "CdrType"), "3");
    EXPECT_EQ(Get("SCSI\\010000", "ModeType"), "0");
    EXPECT_EQ(Get("SCSI\\010000", "ChangeSS"), "1");
    EXPECT_EQ(rig.scsi->GetSelectedCdromNr(), 1);
}

TEST_F(DeviceSettingsDialogTest, CancelLeavesTheProfileAndNoDriveDisablesTheDriveControls)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    const std::string before = Get("SCSI\\000000", "CdrTypeAutoDetect");
    {
        CDeviceSettingsModel model(*rig.scsi);
        CDeviceSettingsDialog dlg(model);
        dlg.show();
        Click(Ctrl<QRadioButton>(&dlg, 1013));
        Click(Ctrl<QPushButton>(&dlg, 1016));
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
        // The model keeps the edit even after Cancel; the checks below show that it reached
        // neither the profile nor the drive itself.
        EXPECT_FALSE(model.ReadModeAuto());
    }
    EXPECT_EQ(Get("SCSI\\000000", "CdrTypeAutoDetect"), before);
    EXPECT_TRUE(rig.scsi->Cdroms()[0].CdrTypeAutoDetect);

    DriveRig none({});
    CDeviceSettingsModel empty(*none.scsi);
    CDeviceSettingsDialog dlg(empty);
    // The dialog isn't shown here: isEnabled doesn't depend on visibility.
    for (int id : {1011, 1012, 1014, 1021, 1023, 1020}) EXPECT_FALSE(Ctrl(&dlg, id)->isEnabled()) << id;
    EXPECT_TRUE(Ctrl(&dlg, 1017)->isEnabled());
    EXPECT_TRUE(Ctrl(&dlg, 1019)->isEnabled());
    // The two managers in the words of the start-up report.
    EXPECT_EQ(Ctrl<QRadioButton>(&dlg, 1017)->text(), "Generic SCSI manager\n(SG_IO on /dev/sg*)");
    EXPECT_EQ(Ctrl<QRadioButton>(&dlg, 1018)->text(), "Internal SCSI manager\n(SG_IO on /dev/sr*)");
}

TEST_F(DeviceSettingsDialogTest, TestRecordRunsOnTheWorkingDrive)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    CDeviceSettingsModel model(*rig.scsi);
    CDeviceSettingsDialog dlg(model);
    dlg.show();
    ScriptedUiHost ui;
    // Two answers, because the test run opens two message boxes, one after the other; only the
    // second caption is checked, as it reports the result.
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    Click(Ctrl<QPushButton>(&dlg, 1020));
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[1].caption, "Trovast: testing of ReadCD Mode successful");
}

}  // namespace

// "Detect read offset" (1024) hands the working drive to the program's
// detector, with a step that shows progress and says whether to go on; it
// is off without a detector.
TEST_F(DeviceSettingsDialogTest, DetectReadOffsetRunsTheDetectorOnTheWorkingDrive)
{
    DriveRig rig({MakeDrive(StandardDisc()), MakeDrive(StandardDisc())});
    {
        CDeviceSettingsModel model(*rig.scsi);
        CDeviceSettingsDialog dlg(model);
        // No detector was passed to the constructor, so the button stays off even though drives
        // are present.
        EXPECT_FALSE(Ctrl<QPushButton>(&dlg, 1024)->isEnabled());
    }
    CDeviceSettingsModel model(*rig.scsi);
    std::vector<std::string> sections;
    bool goOn = false;
    CDeviceSettingsDialog dlg(model, nullptr, nullptr, [&](const CCdrom& drive, const auto& step) {
        sections.push_back(drive.m_Section);
        goOn = step("Looking for the read offset in track 01");
    });
    dlg.show();
    auto* button = Ctrl<QPushButton>(&dlg, 1024);
    ASSERT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "Detect read &offset");
    // Selecting row 1 makes the second drive the working one; with row 0 a detector that always
    // got the first drive would go unnoticed.
    Ctrl<QListWidget>(&dlg, 1011)->setCurrentRow(1);
    Click(button);
    // Checked straight after the click, so the detector must run within it, and exactly once.
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0], model.Drives()[1].m_Section);
    EXPECT_TRUE(goOn);
}
