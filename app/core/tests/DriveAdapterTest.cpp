// The record command on the drive library's selected drive (a virtual one).
#include <appcore/Adapters.h>

#include "CommandFakes.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#if defined(TROVAST_CORE_HAS_DRIVE)
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>

namespace {

TEST(DriveAdapter, NotReadyDriveStopsTheRecordCommandWithTheLibrarysReport)
{
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
    auto drive = std::make_shared<CVirtualDrive>(CDiscImage::Synthetic({{300, false, 0, ""}}));
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({drive});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);

    CScsiCommandDrive commandDrive(scsi);
    EXPECT_EQ(commandDrive.TestUnitReady(), 1);

    FakeView view({300});
    view.selected = {0};
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    CRecordCommand record(settings, view, commandDrive, encoder, runner, files, sound, nullptr);
    drive->FailNotReady(5, 0x3A, 0x00);  // no medium
    ScriptedUiHost ui;
    ui.AllowUnexpectedBoxes(true);
    EXPECT_EQ(record.Run(), -1);
    EXPECT_TRUE(runner.events.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // The library's decoded report of the drive's sense data.
    EXPECT_EQ(ui.Boxes()[0].text, "No CD-ROM in drive");
}

}  // namespace
#endif
