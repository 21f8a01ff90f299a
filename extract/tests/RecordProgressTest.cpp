/*
 * Drives the recording progress dialog by hand and compares the text, bars and visibility of its
 * controls with worked figures. A test calls Init with a selection, then Start and Update as a run
 * would, while a manual clock supplies the time, so speed and pump timing come out the same on
 * each run. Cancel requests go in through OnCancel and OnCancelAll and come back as the result of
 * CheckCancel, which also pumps messages through the scripted host.
 */
#include <trvextract/RecordProgressDlg.h>

#include <bncommon/Clock.h>
#include <testsupport/ScriptedUiHost.h>

#include <gtest/gtest.h>

namespace {

class Progress : public ::testing::Test {
protected:
    // The clock setting is global and points into this fixture, so TearDown must unset it before
    // the member is destroyed.
    void SetUp() override { BnSetClock(&clock); }
    void TearDown() override { BnSetClock(nullptr); }
    CBnManualClock clock;
    ScriptedUiHost host;
    CRecordProgressDlg dlg;
};

CMSF Msf(std::uint32_t blocks)
{
    CMSF m;
    // SetB takes a running block count and carries it at 75 blocks per second, so 75 reads back as
    // 00:01.00.
    m.SetB(blocks);
    return m;
}

}  // namespace

TEST_F(Progress, InitShowsTheSelectionAndThePositionOnTheDisc)
{
    dlg.Init(Msf(75), 750, 1000, "/music/t.wav", "Track 02", 0, 0);
    EXPECT_EQ(dlg.Text(IDC_RP_SEL_START), "00:01.00");
    EXPECT_EQ(dlg.Text(IDC_RP_SEL_END), "00:11.00");
    EXPECT_EQ(dlg.Text(IDC_RP_SEL_LENGTH), "00:10.00 (10s)");
    // Absolute start = 75 + 1000 + 150 = 1225 = 00:16.25.
    EXPECT_EQ(dlg.Text(IDC_RP_ABS_START), "00:16.25");
    EXPECT_EQ(dlg.Text(IDC_RP_ABS_END), "00:26.25");
    EXPECT_EQ(dlg.Text(IDC_RP_ABS_LENGTH), "00:10.00");
    // 750 blocks of 2352 bytes are 1764000 bytes, or 1722.6 units of 1024, and the fraction is
    // dropped.
    EXPECT_EQ(dlg.Text(IDC_RP_WAV_LENGTH), "1722 kB");
    EXPECT_EQ(dlg.Text(IDC_RP_READ_GROUP), "Trovasting Track 02 ...");
    EXPECT_EQ(dlg.WindowTitle(), "Trovasting Track 02");
    EXPECT_EQ(dlg.Text(IDC_RP_FILE), "/music/t.wav");
    EXPECT_EQ(dlg.BarRange(IDC_RP_FILE_BAR), 750);
    // A single job hides the batch group.
    EXPECT_FALSE(dlg.IsShown(IDC_RP_BATCH_GROUP));
    EXPECT_FALSE(dlg.IsShown(IDC_RP_BATCH_BAR));

    // Reusing the same dialog shows that Init brings the hidden batch group back. Job 2 of 4 means
    // one finished job, hence 25.0% and a bar position of 1.
    dlg.Init(Msf(0), 750, 0, "/music/t.wav", "Track 02", 2, 4);
    EXPECT_TRUE(dlg.IsShown(IDC_RP_BATCH_GROUP));
    EXPECT_EQ(dlg.Text(IDC_RP_BATCH_GROUP), "Overall done: 25.0% (1 of 4 tracks)");
    EXPECT_EQ(dlg.BarRange(IDC_RP_BATCH_BAR), 4);
    EXPECT_EQ(dlg.BarPos(IDC_RP_BATCH_BAR), 1);

    dlg.SetEncoderInfo("MP3", 192, "LAME (DLL: 1.00, Engine: 3.100)");
    // 750 blocks = 10 s; 10 x 192 / 8 = 240 kB.
    EXPECT_EQ(dlg.Text(IDC_RP_SAVE_GROUP),
              "Save as MP3, Bitrate: 192 kB/s, estimated filesize: 240 kB, encoder: LAME (DLL: 1.00, Engine: 3.100)");
}

TEST_F(Progress, FiguresAppearFromTheFirstWholeSecond)
{
    dlg.Init(Msf(0), 750, 0, "t.wav", "Track 01", 0, 0);
    dlg.Start();
    clock.Advance(900);
    dlg.Update(540);
    EXPECT_EQ(dlg.Text(IDC_RP_BLOCKS), "540");
    // Absolute figures add the 150-block offset, here to a row start of 0: 540 + 150 = 690, which
    // is 9 s and 15 blocks.
    EXPECT_EQ(dlg.Text(IDC_RP_ABS_BLOCKS), "690");
    EXPECT_EQ(dlg.Text(IDC_RP_TIME), "00:07.15");
    EXPECT_EQ(dlg.Text(IDC_RP_ABS_TIME), "00:09.15");
    EXPECT_EQ(dlg.Text(IDC_RP_SPEED), "");
    EXPECT_EQ(dlg.Text(IDC_RP_ELAPSED), "");
    EXPECT_EQ(dlg.Text(IDC_RP_REMAINING), "");
    EXPECT_EQ(dlg.Text(IDC_RP_PERCENT), "72.00%");
    EXPECT_EQ(dlg.MainWindowTitle(), "72.00% Trovasted (t.wav)");

    // 600 blocks in one second: 1200 KB/s, 8x ("%4.1f" pads the factor).
    clock.Advance(100);
    dlg.Update(600);
    // Speed counts 2 KB per block, 600 x 2 = 1200, and takes 150 KB/s as 1x. The amount of data
    // read counts the full 2352 bytes instead: 600 x 2352 / 1024 = 1378.
    EXPECT_EQ(dlg.Text(IDC_RP_SPEED), "1200.0 KB/sec ( 8.0x)");
    EXPECT_EQ(dlg.Text(IDC_RP_ELAPSED), "Elapsed time: 1 sec");
    EXPECT_EQ(dlg.Text(IDC_RP_DATA_READ), "1378 kB");
    EXPECT_EQ(dlg.Text(IDC_RP_REMAINING), "");  // not before more than 2 s
    EXPECT_EQ(dlg.BarPos(IDC_RP_FILE_BAR), 600);

    // Within the same second nothing of it changes.
    clock.Advance(500);
    dlg.Update(650);
    EXPECT_EQ(dlg.Text(IDC_RP_SPEED), "1200.0 KB/sec ( 8.0x)");

    clock.Advance(1500);
    dlg.Update(700);  // 3 s: 466.7 KB/s; 50 blocks left = 0.25 s
    EXPECT_EQ(dlg.Text(IDC_RP_SPEED), "466.7 KB/sec ( 3.1x)");
    EXPECT_EQ(dlg.Text(IDC_RP_REMAINING), "Estimated remaining time: 0.3 sec");
}

TEST_F(Progress, ReadErrorOrdinalsAndCancelFlags)
{
    dlg.Init(Msf(0), 100, 0, "t.wav", "Track 01", 0, 0);
    const RecordReadError e{0x70, 0x3, 0x11, 0x5};
    // The text names the coming try, one more than the failures so far, so a count of 1 gives
    // "second".
    const char* ordinals[] = {"second", "third", "4th", "5th"};
    for (int count = 1; count <= 4; ++count) {
        dlg.ShowReadError(e, count);
        EXPECT_EQ(dlg.Text(IDC_RP_STATUS), std::string("Read error, try ") + ordinals[count - 1] +
                                                " time\nPlease check the recorded file!\nErrorCode: 70, SenseKey: 3, "
                                                "ASC: 11, ASCQ: 5");
    }
    dlg.ShowReadError(e, 0);
    EXPECT_EQ(dlg.Text(IDC_RP_STATUS), "");

    // Translated texts come from the lookup.
    CRecordProgressDlg translated(nullptr, [](int id, const char* def) {
        return id == 40601 ? std::string("dritten") : std::string(def);
    });
    EXPECT_EQ(translated.ReadErrorText(e, 2).rfind("Read error, try dritten time", 0), 0u);

    const int pumps = host.Pumps();
    clock.Advance(CRecordProgressDlg::kPumpIntervalMs);
    EXPECT_EQ(dlg.CheckCancel(), 0);
    EXPECT_GT(host.Pumps(), pumps);
    // No time passes from here on, so both requests are seen without waiting for the next pump.
    // Cancel All replaces an earlier Cancel.
    dlg.OnCancel();
    EXPECT_EQ(dlg.CheckCancel(), -1);
    dlg.OnCancelAll();
    EXPECT_EQ(dlg.CheckCancel(), -2);
    dlg.Init(Msf(0), 100, 0, "t.wav", "Track 02", 2, 2);  // every job starts afresh
    EXPECT_EQ(dlg.CheckCancel(), 0);
}

// The pump runs at most every 30 ms of the injected clock, however often the
// run checks for Cancel: a pump per read made a rip through the window
// several times slower. A Cancel is still seen at the next check.
TEST_F(Progress, ThePumpRunsAtMostEveryThirtyMilliseconds)
{
    // The interval runs from the last actual pump, and missed pumps are not made up. At 29 ms per
    // check the first check is too early and the second, at 58 ms, pumps, which gives 5 pumps in
    // 10 checks. At 250 ms each check still gives just one.
    const struct {
        unsigned msPerCheck;
        int checks;
        int pumps;  // besides the one of Init
    } cases[] = {
        {0, 100, 0}, {1, 100, 3}, {10, 100, 33}, {29, 10, 5}, {30, 10, 10}, {250, 10, 10},
    };
    for (const auto& c : cases) {
        CRecordProgressDlg d;
        d.Init(Msf(0), 100, 0, "t.wav", "Track 01", 0, 0);
        // Read after Init, whose own pump starts the interval and must not be counted.
        const int before = host.Pumps();
        for (int i = 0; i < c.checks; ++i) {
            clock.Advance(c.msPerCheck);
            EXPECT_EQ(d.CheckCancel(), 0);
        }
        EXPECT_EQ(host.Pumps() - before, c.pumps) << c.msPerCheck;
        d.OnCancel();
        EXPECT_EQ(d.CheckCancel(), -1) << c.msPerCheck;
    }
}
