// The main view model: reading a disc, the reaction to a change of the
// selected rows, the record selection's setters, spins and edit fields.
#include <appcore/Batch.h>
#include <appcore/CdInfoCommands.h>
#include <appcore/LanguageIds.h>
#include <appcore/MainViewModel.h>

#include "CommandFakes.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>
#include <trvextract/RecordRun.h>

namespace {

using Rows = std::vector<int>;

TEST(MainViewRead, ReadsTheDiscAndSelectsTheFirstAudioRow)
{
    ViewFixture f;
    f.settings.SetInt(SET_READ_ISRC, 1);
    f.drive.disc = MakeDisc({{3000, true}, {20000}, {30000}});
    CMainViewModel& m = f.Model();
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    EXPECT_TRUE(m.IsTocLoaded());
    EXPECT_EQ(f.cdInfo.reads, 1);
    EXPECT_EQ(f.drive.isrcTracks, (Rows{1, 2}));  // audio tracks only
    EXPECT_EQ(m.SelectedRow(), 1);
    EXPECT_EQ(m.ListSelection(), (Rows{1}));
    EXPECT_EQ(m.SelectionStart(), 0);
    EXPECT_EQ(m.SelectionEnd(), 20000);
    EXPECT_EQ(m.SelectionMaximum(), 20000);
    EXPECT_EQ(m.Caption(IDC_RECORD_SELECTION_GROUP), "Record Selection: 04:26.50, 45937 KB, 20000 blocks");
    EXPECT_EQ(m.ListCaption(), "Media ID: 1A2B3C4D, CDDB ID: 0a0b0c0d, Artist, Album; selected: Track 02");
    for (int id : std::vector<int>{IDC_SELECT_ALL, IDC_EDIT_CDINFO, IDC_RECORD, IDC_PLAY, IDC_POSITION_SLIDER,
                                   IDC_START_MIN})
        EXPECT_TRUE(m.IsEnabled(id)) << id;
    EXPECT_FALSE(m.IsEnabled(IDC_SET_START));
    EXPECT_TRUE(m.IsSpecialBarVisible());
    EXPECT_TRUE(f.trace.Has("Read TOC and CD Info"));
    EXPECT_TRUE(f.trace.Has("Selected row   2: " + m.ListCaption()));
    EXPECT_TRUE(f.trace.Has("-> Update Record Selection"));
}

TEST(MainViewRead, FailuresLeaveTheViewResetOrEditDisabled)
{
    {
        ViewFixture f;
        f.drive.disc = MakeDisc({{1000}});
        f.drive.readOk = false;
        CMainViewModel& m = f.Model();
        EXPECT_EQ(m.ReadTocAndCdInfo(), -1);
        EXPECT_FALSE(m.IsTocLoaded());
        EXPECT_EQ(m.List().RowCount(), 0);
        EXPECT_EQ(m.ListCaption(), "Table Of Content");
        EXPECT_FALSE(m.IsEnabled(IDC_RECORD));
        EXPECT_TRUE(m.IsEnabled(IDC_READ_CDINFO));
    }
    {
        ViewFixture f;
        f.drive.hasDrive = false;
        f.drive.disc = MakeDisc({{1000}});
        EXPECT_EQ(f.Model().ReadTocAndCdInfo(), -1);
        EXPECT_EQ(f.drive.reads, 0);
    }
    {
        ViewFixture f;
        f.drive.mediaIdOk = false;
        f.cdInfo.discId = "";
        CMainViewModel& m = f.Load({{1000}, {2000}});
        EXPECT_TRUE(m.IsEnabled(IDC_SELECT_ALL));
        EXPECT_FALSE(m.IsEnabled(IDC_EDIT_CDINFO));
        // Without a disc id the caption ends with the track count.
        EXPECT_EQ(m.MediaIdText(), "Media ID: unknown, Artist, Album; 2");
    }
    {
        ViewFixture f;
        CMainViewModel& m = f.Load({{1000, true}});  // data only
        EXPECT_FALSE(m.IsEnabled(IDC_SELECT_ALL));
        EXPECT_FALSE(m.IsEnabled(IDC_EDIT_CDINFO));
        EXPECT_EQ(f.cdInfo.reads, 0);
        EXPECT_TRUE(m.ListSelection().empty());
        EXPECT_FALSE(m.IsSpecialBarVisible());
    }
}

// Audio hidden before track 1: a row of its own ahead of track 1, recorded
// and played like a track, and left out of what names tracks by number.
TEST(MainViewRead, AudioHiddenBeforeTrackOneIsARowOfItsOwn)
{
    ViewFixture f;
    f.drive.hiddenBlocks = 750;
    f.drive.disc = MakeDisc({{1000}, {2000}}, 900);
    CMainViewModel& m = f.Model();
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    EXPECT_TRUE(f.trace.Has("  Hidden audio before track 1: start 00:02.00 (000150), length 00:10.00 (000750)"));
    ASSERT_EQ(m.List().RowCount(), 3);
    EXPECT_EQ(m.List().CellText(0, 0), "Track 00: hidden");
    EXPECT_EQ(m.List().CellText(1, 0), "01: Song 1");
    EXPECT_EQ(m.SelectedRow(), 1);  // track 1, as on a disc without hidden audio

    RecordJob job;
    m.DescribeRow(0, job);
    EXPECT_EQ(job.strRowName, "Track 00: hidden");
    EXPECT_EQ(job.dwRowStart, 150u);
    EXPECT_EQ(job.nTrackIndex, -1);
    EXPECT_TRUE(m.Row(0).naming.hidden);
    EXPECT_EQ(m.Row(0).length, 750);
    // Batch files and playlists name track n as row n - 1.
    const std::vector<TocRowInfo> infos = m.RowInfos();
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_FALSE(infos[0].naming.hidden);
    EXPECT_EQ(infos[0].length, 1000);
    {
        // A batch file's tracks 1 and 2 record list rows 1 and 2.
        f.settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
        f.settings.SetInt(SET_FILENAME_MODE, 1);
        const std::string path = testfiles::MakeTempDir("hb") + "/job.mbf";
        testfiles::WriteFile(path, "[Batch]\nBatchCount=0\n");
        BatchViewState state;
        state.toc = &m.Toc();
        state.rows = infos;
        FakeRunner runner;
        FakeFiles files;
        EXPECT_EQ(CBatchRun(f.settings, runner, files, nullptr).Run(state, path), 1);
        ASSERT_EQ(runner.jobs.size(), 2u);
        EXPECT_EQ(runner.jobs[0].row, 1);
        EXPECT_EQ(runner.jobs[0].length, 1000);
        EXPECT_EQ(runner.jobs[0].file, "/out/Trovast01.wav");
        EXPECT_EQ(runner.jobs[1].row, 2);
    }

    // The Edit dialog counts tracks: track 1's row opens it on entry 0, and
    // the entry it returns selects that track's row.
    FakeClient client;
    FakeDialup dialup;
    FakeDrive commandDrive;
    CCdInfoCommands commands(f.settings, m, client, dialup, commandDrive, &f.trace);
    f.host.editRow = 1;
    EXPECT_EQ(commands.EditCdInfo(), 1);
    EXPECT_EQ(f.host.editGiven, 0);
    EXPECT_EQ(m.SelectedRow(), 2);
    EXPECT_TRUE(m.List().HasHiddenRow());

    // Select All takes the hidden track, which counts as a track.
    m.SelectAll();
    EXPECT_EQ(m.ListSelection(), (Rows{0, 1, 2}));
    EXPECT_EQ(m.ListCaption(), m.MediaIdText() + "; selected: 3 of 3 tracks");

    // Played alone, it ends where the drive enters track 1's index 1.
    m.OnListSelectionChanged({1}, 1);
    m.OnListSelectionChanged({0}, 0);
    EXPECT_EQ(m.SelectionEnd(), 750);
    m.Play(1);
    ASSERT_EQ(f.player.plays.size(), 1u);
    EXPECT_EQ(f.player.plays[0].start, 150u);
    EXPECT_EQ(f.player.plays[0].length, 750u);
    f.player.At(0x11, 600, 1, 0);  // the drive calls the area track 1, index 0
    m.OnPlayTimer();
    EXPECT_TRUE(m.IsPlaying());
    f.player.At(0x11, 905, 1, 1);
    m.OnPlayTimer();
    EXPECT_FALSE(m.IsPlaying());

    // A new read of a disc without hidden audio drops the row.
    f.drive.hiddenBlocks = 0;
    f.drive.disc = MakeDisc({{1000}, {2000}});
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    EXPECT_EQ(m.List().RowCount(), 2);
    EXPECT_EQ(m.SelectedRow(), 0);
}

TEST(MainViewSelection, MultipleSelectionSequenceAndRefusedRows)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{20000}, {25000}, {30000}, {1000, true}});
    ASSERT_EQ(m.SelectedRow(), 0);

    // Row 1 and row 3: start and end 0, maximum the longer row.
    m.OnListSelectionChanged({0, 2}, 2);
    EXPECT_TRUE(m.IsMultipleSelection());
    EXPECT_EQ(m.SelectedRow(), 0);
    EXPECT_EQ(m.SelectionStart(), 0);
    EXPECT_EQ(m.SelectionEnd(), 0);
    EXPECT_EQ(m.SelectionMaximum(), 30000);
    EXPECT_EQ(m.Caption(IDC_STATUS_TEXT), "Max. songlength 06:40.00");
    EXPECT_EQ(m.Caption(IDC_RECORD_SELECTION_GROUP), "Record Selection: 00:00.00, 0 KB, 0 blocks");
    EXPECT_EQ(m.ListCaption(), m.MediaIdText() + "; selected: 2 of 4 tracks");
    EXPECT_TRUE(m.IsEnabled(IDC_PLAY_START));
    EXPECT_FALSE(m.IsEnabled(IDC_PLAY_END));
    EXPECT_FALSE(m.IsEnabled(IDC_PLAY_END_SLIDER));
    EXPECT_FALSE(m.IsEnabled(IDC_POSITION_SLIDER));

    // A third audio row: the total of the three lengths, the maximum 0.
    m.OnListSelectionChanged({0, 1, 2}, 1);
    EXPECT_EQ(m.SelectionMaximum(), 0);
    EXPECT_EQ(m.SelectedRow(), -1);
    EXPECT_EQ(m.Caption(IDC_RECORD_SELECTION_GROUP), "Record Selection: 16:40.00, 172265 KB, 75000 blocks");
    EXPECT_EQ(m.Caption(IDC_STATUS_TEXT), "");

    // The data row cannot join; the selection stays as it was.
    const int pushed = f.host.selectionPushed;
    m.OnListSelectionChanged({0, 1, 2, 3}, 3);
    EXPECT_EQ(m.ListSelection(), (Rows{0, 1, 2}));
    EXPECT_GT(f.host.selectionPushed, pushed);
    EXPECT_TRUE(m.IsMultipleSelection());

    // Back to one row: a single selection of the remaining row.
    m.OnListSelectionChanged({1}, 0);
    EXPECT_FALSE(m.IsMultipleSelection());
    EXPECT_EQ(m.SelectedRow(), 1);
    EXPECT_EQ(m.SelectionEnd(), 25000);
}

TEST(MainViewSelection, DataRowAloneAndWholeCdRowInAMultipleSelection)
{
    ViewFixture f;
    f.settings.SetInt(SET_ADD_WHOLE_CD_AS_TRACK, 1);
    CMainViewModel& m = f.Load({{1000}, {2000}, {500, true}});
    ASSERT_EQ(m.List().RowCount(), 4);
    m.OnListSelectionChanged({2}, 2);
    EXPECT_EQ(m.SelectedRow(), 2);
    EXPECT_FALSE(m.IsEnabled(IDC_POSITION_SLIDER));
    EXPECT_FALSE(m.IsEnabled(IDC_NEXT));
    EXPECT_FALSE(m.IsEnabled(IDC_RECORD));
    EXPECT_TRUE(f.trace.Has("Selected track is a DATA track"));

    m.OnListSelectionChanged({0}, 0);
    m.OnListSelectionChanged({0, 3}, 3);  // the whole-CD row
    EXPECT_EQ(m.ListSelection(), (Rows{0}));
    // A range over the data row keeps the audio rows.
    m.OnListSelectionChanged({0, 1, 2}, 1);
    EXPECT_EQ(m.ListSelection(), (Rows{0, 1}));
    EXPECT_TRUE(m.IsMultipleSelection());
}

// A row that cannot join a selection is taken out of it; what is left must
// be the current selection, as if it had been selected afresh (before, a
// focused refused row left no current row and a record of 0 blocks).
TEST(MainViewSelection, RefusedRowLeavesTheRemainingSelectionCurrent)
{
    struct Case {
        const char* what;
        Rows listed;
        int focus;
        Rows kept;
        int selectedRow;
        bool multiple;
        int end;  // record selection end (0: whole rows of a multiple selection)
        const char* group;
    };
    const Case cases[] = {
        {"Ctrl+click on the data row", {0, 2}, 2, {0}, 0, false, 750,
         "Record Selection: 00:10.00, 1722 KB, 750 blocks"},
        {"Ctrl+click on the whole-CD row", {0, 3}, 3, {0}, 0, false, 750,
         "Record Selection: 00:10.00, 1722 KB, 750 blocks"},
        // As a fresh selection of rows 1 and 2: whole rows, the longer one the maximum.
        {"Shift+click up to the data row", {0, 1, 2}, 2, {0, 1}, 0, true, 0,
         "Record Selection: 00:00.00, 0 KB, 0 blocks"},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.settings.SetInt(SET_ADD_WHOLE_CD_AS_TRACK, 1);
        CMainViewModel& m = f.Load({{750}, {600}, {500, true}});
        m.OnListSelectionChanged({1}, 1);
        m.OnListSelectionChanged({0}, 0);
        m.OnListSelectionChanged(c.listed, c.focus);
        EXPECT_EQ(m.ListSelection(), c.kept) << c.what;
        EXPECT_EQ(m.SelectedRow(), c.selectedRow) << c.what;
        EXPECT_EQ(m.IsMultipleSelection(), c.multiple) << c.what;
        if (c.multiple) {
            EXPECT_EQ(m.SelectionMaximum(), 750) << c.what;
        }
        EXPECT_EQ(m.SelectionStart(), 0) << c.what;
        EXPECT_EQ(m.SelectionEnd(), c.end) << c.what;
        EXPECT_EQ(m.Caption(IDC_RECORD_SELECTION_GROUP), c.group) << c.what;
        EXPECT_TRUE(m.IsEnabled(IDC_RECORD)) << c.what;
        EXPECT_EQ(m.FocusedRow(), c.kept.front()) << c.what;
    }
}

struct SetterCase {
    const char* what;
    bool end;     // setter of the end (else of the start)
    int value;
    bool accepted;
    int start, finish;  // selection afterwards
};

class GuardedSetters : public ::testing::TestWithParam<SetterCase> {};

TEST_P(GuardedSetters, KeepStartBelowEndAndEndWithinTheMaximum)
{
    const SetterCase& c = GetParam();
    ViewFixture f;
    CMainViewModel& m = f.Load({{3000}});
    m.SetRecordSelection(0, 3000);
    ASSERT_TRUE(m.SetSelectionStart(100));
    ASSERT_TRUE(m.SetSelectionEnd(2000));
    const bool ok = c.end ? m.SetSelectionEnd(c.value) : m.SetSelectionStart(c.value);
    EXPECT_EQ(ok, c.accepted) << c.what;
    EXPECT_EQ(m.SelectionStart(), c.start) << c.what;
    EXPECT_EQ(m.SelectionEnd(), c.finish) << c.what;
    EXPECT_EQ(m.FieldValue(IDC_START_BLK), c.start);
    EXPECT_EQ(m.FieldValue(IDC_END_BLK), c.finish);
}

INSTANTIATE_TEST_SUITE_P(
    Table, GuardedSetters,
    ::testing::Values(SetterCase{"start below end", false, 1999, true, 1999, 2000},
                      SetterCase{"start equal to end", false, 2000, false, 100, 2000},
                      SetterCase{"start beyond end", false, 2500, false, 100, 2000},
                      SetterCase{"start negative", false, -1, false, 100, 2000},
                      SetterCase{"end at the maximum", true, 3000, true, 100, 3000},
                      SetterCase{"end above the row's length", true, 3001, false, 100, 2000},
                      SetterCase{"end equal to start", true, 100, false, 100, 2000},
                      SetterCase{"end below start", true, 50, false, 100, 2000}));

TEST(MainViewSelection, SpinsCarryThroughTheBlockCount)
{
    struct Case {
        int spin;
        int step;
        int start;  // expected start afterwards
    } cases[] = {
        {IDC_START_SEC_SPIN, +1, 4574},  // 0:59.74 -> 1:00.74
        {IDC_START_FRM_SPIN, +1, 4500},  // 0:59.74 -> 1:00.00
        {IDC_START_MIN_SPIN, +1, 8999},  // 1:59.74
        {IDC_START_BLK_SPIN, -1, 4498},
        {IDC_START_MIN_SPIN, -1, 4499},  // below 0: unchanged
    };
    for (const Case& c : cases) {
        ViewFixture f;
        CMainViewModel& m = f.Load({{20000}});
        ASSERT_TRUE(m.SetSelectionStart(4499));  // 0:59.74
        m.Spin(c.spin, c.step);
        EXPECT_EQ(m.SelectionStart(), c.start) << c.spin << " " << c.step;
    }
    ViewFixture f;
    CMainViewModel& m = f.Load({{20000}});
    m.Spin(IDC_END_MIN_SPIN, +1);  // beyond the row's length: refused
    EXPECT_EQ(m.SelectionEnd(), 20000);
    m.Spin(IDC_END_SEC_SPIN, -1);
    EXPECT_EQ(m.SelectionEnd(), 19925);
    EXPECT_EQ(m.FieldValue(IDC_END_MIN), 4);
    EXPECT_EQ(m.FieldValue(IDC_END_SEC), 25);
    EXPECT_EQ(m.FieldValue(IDC_END_FRM), 50);
}

TEST(MainViewSelection, EditFieldsReplaceOnePartOrTheWholeValue)
{
    struct Case {
        int field;
        const char* text;
        int start, end;
    } cases[] = {
        {IDC_START_SEC, "10", 750, 20000},
        {IDC_START_FRM, " 74 ", 74, 20000},
        {IDC_START_SEC, "75", 5625, 20000},      // carries: 0 min, 75 s
        {IDC_END_MIN, "1", 0, 4500 + 1950 + 50},  // 1:26.50 (20000 = 4:26.50)
        {IDC_END_BLK, "12345", 0, 12345},
        {IDC_START_BLK, "20000", 0, 20000},       // not below the end: refused
        {IDC_END_BLK, "20001", 0, 20000},         // above the maximum
        {IDC_START_SEC, "abc", 0, 20000},         // no number
        {IDC_START_SEC, "-5", 0, 20000},
        {IDC_END_MIN, "9999999999", 0, 20000},    // too long to be a number here
    };
    for (const Case& c : cases) {
        ViewFixture f;
        CMainViewModel& m = f.Load({{20000}});
        m.EditFieldChanged(c.field, c.text);
        EXPECT_EQ(m.SelectionStart(), c.start) << c.field << " " << c.text;
        EXPECT_EQ(m.SelectionEnd(), c.end) << c.field << " " << c.text;
    }
}

TEST(MainViewSelection, ResetSelectionForOneAndForSeveralRows)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{20000}, {30000}});
    m.SetSelectionStart(100);
    m.SetSelectionEnd(200);
    m.ResetSelection();
    EXPECT_EQ(m.SelectionStart(), 0);
    EXPECT_EQ(m.SelectionEnd(), 20000);

    m.OnListSelectionChanged({0, 1}, 1);
    ASSERT_EQ(m.SelectionMaximum(), 30000);
    m.SetSelectionEnd(500);
    ASSERT_EQ(m.SelectionEnd(), 500);
    m.ResetSelection();
    EXPECT_EQ(m.SelectionStart(), 0);
    EXPECT_EQ(m.SelectionEnd(), 0);  // whole rows for a multi-row recording
}

TEST(MainViewCommands, SelectAllEditAndIndexMode)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{1000, true}, {2000, false, {1000, 1000}}, {3000}});
    // Focus on the data row does not refuse the whole selection.
    m.OnListSelectionChanged({0}, 0);
    m.SelectAll();
    EXPECT_EQ(m.ListSelection(), (Rows{1, 2}));
    EXPECT_TRUE(m.IsMultipleSelection());

    ASSERT_TRUE(m.IsShowIndexVisible());
    m.ToggleShowMode();
    EXPECT_EQ(m.ShowMode(), 1);
    EXPECT_EQ(m.Caption(IDC_SHOW_INDEX), "Show Track");
    EXPECT_EQ(m.List().RowCount(), 3);  // two index rows and track 3
    EXPECT_EQ(m.ListSelection(), (Rows{0}));

    // Edit CD Info through the command: the record comes back, the list is
    // rebuilt and the row the dialog returned becomes the selection.
    FakeClient client;
    FakeDialup dialup;
    FakeDrive drive;
    CCdInfoCommands commands(f.settings, m, client, dialup, drive, &f.trace);
    f.host.editRow = 2;
    EXPECT_EQ(commands.EditCdInfo(), 1);
    EXPECT_STREQ(m.Toc().szArtist, "Edited Artist");
    EXPECT_EQ(m.ListSelection(), (Rows{2}));
    EXPECT_EQ(m.SelectedRow(), 2);
    EXPECT_TRUE(f.trace.Has("Edit CD info done"));
}

}  // namespace

namespace {

TEST(MainViewCover, TheCoverStaysWithItsDiscAndOnlyImagesAreKept)
{
    ViewFixture f;
    f.drive.disc = MakeDisc({{3000}, {20000}});
    CMainViewModel& m = f.Model();
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + "rest of a JPEG";
    m.SetDiscCover("<html>not found</html>");
    EXPECT_EQ(m.DiscCover(), "");
    m.SetDiscCover(jpeg);
    EXPECT_EQ(m.DiscCover(), jpeg);
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);  // read again after a lookup: the same disc
    EXPECT_EQ(m.DiscCover(), jpeg);
    f.drive.disc = MakeDisc({{4000}, {20000}});
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);  // another disc
    EXPECT_EQ(m.DiscCover(), "");
}

}  // namespace
