/*
 * Runs the record command against fakes for the view, drive, encoder, job runner, files and sound,
 * and reads the outcome from the lists they keep. A run stops playback, tests the drive, works out
 * file name, type and block range for the selected rows, and hands each row that is not refused to
 * the runner as a job. The fakes of the fixture last for the whole test and go on collecting, so a
 * second run in one test needs its lists cleared or its counts read as totals.
 */
#include <appcore/RecordCommand.h>

#include "CommandFakes.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

namespace {

// The defaults lead to plain names such as /out/Trovast02.wav without a Save As dialog, so a test
// changes only the settings it is about.
class RecordCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
        settings.SetInt(SET_FILENAME_MODE, 1);
        settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
        settings.SetString(SET_SOUND_FILENAME, "/sounds/done.wav");
    }
    // Each call builds a new command, so nothing but the settings and the fakes carries over from
    // one run to the next.
    int Run()
    {
        CRecordCommand cmd(settings, view, drive, encoder, runner, files, sound, &trace);
        return cmd.Run();
    }

    CSettings settings;
    FakeView view{{300, 1000, 300, 80}};
    FakeDrive drive;
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    TestTrace trace;
};

TEST_F(RecordCommand, SingleRowRecordsTheSelection)
{
    view.selected = {1};
    view.selStart = 100;
    view.selEnd = 400;
    settings.SetInt(SET_START_DRIVE, 1);
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(runner.jobs.size(), 1u);
    const RecordJobRequest& j = runner.jobs[0];
    EXPECT_EQ(j.file, "/out/Trovast02.wav");
    EXPECT_EQ(j.row, 1);
    EXPECT_EQ(j.start, 100);
    // The end of the selection is exclusive: 400 - 100 = 300 blocks.
    EXPECT_EQ(j.length, 300);
    EXPECT_EQ(j.mode, 0);
    EXPECT_TRUE(j.startDrive);
    // A run of one row passes 0 for both numbers; a run of several rows numbers them from 1.
    EXPECT_EQ(j.trackNo, 0);
    EXPECT_EQ(j.trackCount, 0);
    EXPECT_EQ(files.created, (std::vector<std::string>{"/out/"}));
    EXPECT_EQ(files.overwriteAsked, (std::vector<std::string>{"/out/Trovast02.wav"}));
    EXPECT_EQ(runner.events, (std::vector<std::string>{"create", "record /out/Trovast02.wav", "destroy"}));
    EXPECT_EQ(sound.played, (std::vector<std::string>{"/sounds/done.wav"}));
    EXPECT_EQ(view.log.front(), "stop timer");
    EXPECT_EQ(drive.log.front(), "stop pause");
}

TEST_F(RecordCommand, OutputTypeFromSaveModeAndEncoder)
{
    // In these cases only MP3 mode 1 gives the job an encoded file, .mp3 for encoder 2 and .ogg
    // for encoder 4; modes 2 and 3 keep .wav and are passed on in the job. Without its encoder a
    // run does not fail but goes on as WAV with mode 0.
    const struct {
        int mp3Mode, encoderNo;
        bool present;
        const char* file;
        int mode;
    } cases[] = {
        {1, 2, true, "/out/Trovast01.mp3", 1},
        {1, 4, true, "/out/Trovast01.ogg", 1},
        {2, 2, true, "/out/Trovast01.wav", 2},
        {3, 2, true, "/out/Trovast01.wav", 3},
        {1, 2, false, "/out/Trovast01.wav", 0},
        {1, 1, false, "/out/Trovast01.wav", 0},
    };
    for (const auto& c : cases) {
        settings.SetInt(SET_SAVE_MODE, 1);
        settings.SetInt(SET_MP3_MODE, c.mp3Mode);
        settings.SetInt(SET_MP3_ENCODER, c.encoderNo);
        encoder.present = c.present;
        view.selected = {0};
        view.selEnd = 300;  // a record selection of one row holds blocks
        runner.jobs.clear();
        ScriptedUiHost ui;
        // An answer is queued only where a box is due, which is when the encoder is missing.
        if (!c.present) ui.AnswerBox(IDOK);
        Run();
        ASSERT_EQ(runner.jobs.size(), 1u);
        EXPECT_EQ(runner.jobs[0].file, c.file);
        EXPECT_EQ(runner.jobs[0].mode, c.mode);
        if (!c.present) {
            // The missing module and the installed encoders are named.
            const std::string text = "Can't save as MP3 because the encoder is missing. Setting file format to WAV.";
            const std::string which =
                "The encoder " + std::to_string(c.encoderNo) + " needs a module. Installed encoders: LAME, VORBIS.";
            ASSERT_EQ(ui.Boxes().size(), 1u);
            EXPECT_EQ(ui.Boxes()[0].text, text + "\n" + which);
            EXPECT_TRUE(trace.Has(text));
            EXPECT_TRUE(trace.Has(which));
        }
    }
}

TEST_F(RecordCommand, MultiRowStartAndLengthFromTheSelection)
{
    // The selection s to e, with d = e - s, is fitted to each row of L blocks. For 100 to 400, L =
    // 300 gives start 100 and length 300 - 100 = 200, and L = 1000 has room for all 300. For 500
    // to 600, L = 300 ends before s, so its last 100 blocks are taken from 300 - 100 = 200. L = 80
    // is shorter than d in both cases and is recorded whole.
    const struct {
        int s, e;
        int starts[4], lengths[4];
    } cases[] = {
        {0, 0, {0, 0, 0, 0}, {300, 1000, 300, 80}},           // start = end: whole rows
        {100, 400, {100, 100, 100, 0}, {200, 300, 200, 80}},  // cut at the row's end; 80 < s: last 300 > L
        {500, 600, {200, 500, 200, 0}, {100, 100, 100, 80}},  // s beyond the row: its last d blocks
    };
    view.selected = {0, 1, 2, 3};
    for (const auto& c : cases) {
        view.selStart = c.s;
        view.selEnd = c.e;
        runner.jobs.clear();
        Run();
        ASSERT_EQ(runner.jobs.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(runner.jobs[i].start, c.starts[i]) << c.s << " row " << i;
            EXPECT_EQ(runner.jobs[i].length, c.lengths[i]) << c.s << " row " << i;
            EXPECT_EQ(runner.jobs[i].trackNo, i + 1);
            EXPECT_EQ(runner.jobs[i].trackCount, 4);
        }
    }
    // The rules of the special record bar apply to every row.
    SpecialRecordSettings rules;
    rules.rule2 = true;
    // Threshold and length count seconds of 75 blocks: 10 * 75 = 750 and 1 * 75 = 75. The first
    // row's 300 blocks lie below 750, and (300 - 75) / 2, rounded down, gives the start 112.
    rules.threshold = 10;
    rules.lengthA = 1;
    // The command is not handed these rules; it finds them where Save() stored them, so they must
    // be saved before Run().
    rules.Save();
    view.selStart = view.selEnd = 0;
    runner.jobs.clear();
    Run();
    EXPECT_EQ(runner.jobs[0].start, 112);  // 300 < 750: the middle 75 blocks
    EXPECT_EQ(runner.jobs[0].length, 75);
    // Each of the four runs adds 0, -1, 0, so every run ends with the first row selected again.
    EXPECT_EQ(view.selectedRowHistory, (std::vector<int>{0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0}));
}

TEST_F(RecordCommand, MultiRowFolderSkipsStartDriveAndCancel)
{
    settings.SetInt(SET_FILENAME_MODE, 2);
    settings.SetString(SET_COMPILED_SAVE_NAME1, "%n%b%n");  // another sub-folder per row
    settings.SetInt(SET_START_DRIVE, 1);
    view.selected = {0, 1, 2};
    files.refuseOverwrite.insert("/out/01/02.wav");
    // A row whose overwriting is declined is left out without spoiling the run: the result is
    // still 1, and the third row keeps its number 3 of 3.
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(runner.jobs.size(), 2u);
    EXPECT_EQ(runner.jobs[0].file, "/out/01/01.wav");
    EXPECT_EQ(runner.jobs[1].file, "/out/01/03.wav");  // the first row's folder for all
    EXPECT_EQ(runner.jobs[0].trackNo, 1);
    EXPECT_EQ(runner.jobs[1].trackNo, 3);
    EXPECT_EQ(runner.jobs[1].trackCount, 3);
    EXPECT_TRUE(runner.jobs[0].startDrive);  // M = 0: only the first row spins up
    EXPECT_FALSE(runner.jobs[1].startDrive);

    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_MODE, 2);
    runner.jobs.clear();
    // The results are handed out one per job, so the first job succeeds and the second cancels the
    // run.
    runner.results = {1, kRecordCancelAll};
    EXPECT_EQ(Run(), kRecordCancelAll);
    ASSERT_EQ(runner.jobs.size(), 2u);  // Cancel All ends the run
    EXPECT_TRUE(runner.jobs[1].startDrive);  // M = 2: every row spins up
    // The list still holds the sound of the first run, so a size of 1 means that this run added
    // none.
    EXPECT_EQ(sound.played.size(), 1u);      // no sound after a failed last row
}

TEST_F(RecordCommand, DriveNotReadyAndRefusals)
{
    view.selected = {0, 1};
    // This picks which drive test fails, counted from 1. When the first one fails, the run ends
    // before the runner is even created.
    drive.notReadyAt = 1;
    EXPECT_EQ(Run(), -1);
    EXPECT_TRUE(runner.events.empty());
    EXPECT_EQ(drive.log.back(), "error 5 TrvView OnButtonRecord TestUnitReady");

    // The count has to restart for the next number to fit. Two tests pass before the first row is
    // recorded, so a failure of the third falls between the rows: the runner is still destroyed,
    // but no sound is played.
    drive.tests = 0;
    drive.notReadyAt = 3;  // before the second row
    EXPECT_EQ(Run(), -1);
    EXPECT_EQ(runner.jobs.size(), 1u);
    EXPECT_EQ(runner.events.back(), "destroy");
    EXPECT_TRUE(sound.played.empty());

    drive.notReadyAt = 0;
    view.selected = {0};
    view.selEnd = 300;  // a record selection of one row holds blocks
    files.refuseFolders.insert("/out/");
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    // A refused folder or file gives 0, unlike the -1 for a drive that is not ready.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "Failed to create path:\n/out/");

    files.refuseFolders.clear();
    files.refuseOverwrite.insert("/out/Trovast01.wav");
    runner.events.clear();
    EXPECT_EQ(Run(), 0);
    // The runner was already created when the overwrite was declined, so it must be destroyed
    // although no job ran.
    EXPECT_EQ(runner.events, (std::vector<std::string>{"create", "destroy"}));

    view.selected.clear();
    EXPECT_EQ(Run(), 0);  // nothing selected: nothing happens
}

// Rows whose names compile to the same text: each later row gets its track
// number, so no row of the run replaces (or is "kept" instead of) another's file.
TEST_F(RecordCommand, RowsWithTheSameNameGetTheirTrackNumber)
{
    // Names are compared after cleaning and without regard to case, but a row keeps its own
    // spelling, as in "SONG (02)". Titles made only of points fall back to the default name, so
    // "." becomes Trovast01 and pushes the real title Trovast01 to "Trovast01 (02)". If the
    // numbered form is taken as well, a counter joins it: the third X finds X and "X (03)" in use
    // and becomes "X (03-2)".
    const struct {
        const char* what;
        std::vector<const char*> titles;
        std::vector<const char*> files;
    } cases[] = {
        {"equal titles", {"Untitled", "Untitled", "Untitled"},
         {"/out/Untitled.wav", "/out/Untitled (02).wav", "/out/Untitled (03).wav"}},
        {"equal after replacing illegal characters", {"A?B", "A:B", "A_B"},
         {"/out/A_B.wav", "/out/A_B (02).wav", "/out/A_B (03).wav"}},
        {"equal up to case", {"Song", "SONG", "song"}, {"/out/Song.wav", "/out/SONG (02).wav", "/out/song (03).wav"}},
        {"points only, and a title equal to a default name", {".", "Trovast01", ".."},
         {"/out/Trovast01.wav", "/out/Trovast01 (02).wav", "/out/Trovast03.wav"}},
        {"a title equal to the appended form", {"X (03)", "X", "X"},
         {"/out/X (03).wav", "/out/X.wav", "/out/X (03-2).wav"}},
    };
    settings.SetInt(SET_FILENAME_MODE, 0);
    for (const auto& c : cases) {
        FakeView v{{300, 300, 300}};
        for (std::size_t i = 0; i < c.titles.size(); ++i) TocSetText(v.toc->track[i].szTitle, c.titles[i]);
        v.selected = {0, 1, 2};
        // A runner of its own for each case keeps the list of written files free of earlier jobs.
        FakeRunner r;
        TestTrace t;
        CRecordCommand cmd(settings, v, drive, encoder, r, files, sound, &t);
        EXPECT_EQ(cmd.Run(), 1) << c.what;
        std::vector<std::string> written;
        for (const RecordJobRequest& j : r.jobs) written.push_back(j.file);
        EXPECT_EQ(written, std::vector<std::string>(c.files.begin(), c.files.end())) << c.what;
    }
    FakeView v{{300, 300}};
    TocSetText(v.toc->track[0].szTitle, "Untitled");
    TocSetText(v.toc->track[1].szTitle, "Untitled");
    v.selected = {0, 1};
    CRecordCommand cmd(settings, v, drive, encoder, runner, files, sound, &trace);
    cmd.Run();
    EXPECT_TRUE(trace.Has(" Row 2: the name 'Untitled' is taken by an earlier row of this run, using 'Untitled (02)'"));
}

TEST_F(RecordCommand, EmptySelectionOfOneRowMakesNoFileAndIsNoSuccess)
{
    view.selected = {1};
    // With a single row, equal start and end mean an empty selection and are refused. With several
    // rows the same values mean whole rows.
    view.selStart = 400;
    view.selEnd = 400;
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run(), kRecordEmptySelection);
    // The refusal comes before the runner or a folder is created, so nothing is left behind on
    // disk.
    EXPECT_TRUE(runner.events.empty());
    EXPECT_TRUE(files.created.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Can't record: the record selection holds no blocks.");
    EXPECT_TRUE(sound.played.empty());
}

TEST_F(RecordCommand, SaveAsDialogChoosesFolderNameAndType)
{
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 1);
    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_MODE, 1);
    view.selected = {0};
    view.selEnd = 300;  // a record selection of one row holds blocks
    ScriptedUiHost ui;
    // The last value is the chosen file type, counted from 1: 1 is WAV and 2 the encoded type.
    ui.AnswerFileDialog({BnFileDialogResult::Outcome::Cancel, {}, 1});
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(runner.jobs.empty());
    const BnFileDialogRequest& req = ui.FileDialogs()[0];
    EXPECT_EQ(req.title, "Trovast: Save file");
    EXPECT_EQ(req.fileName, "/out/Trovast01.mp3");
    EXPECT_EQ(req.defaultExt, "mp3");
    ASSERT_EQ(req.filters.size(), 2u);

    // WAV chosen in the dialog; a point in a folder name is no extension.
    ui.AnswerFileDialog({BnFileDialogResult::Outcome::Ok, {"/music/my.disc/song"}, 1});
    Run();
    ASSERT_EQ(runner.jobs.size(), 1u);
    // The type chosen in the dialog wins over the configured MP3 mode. The name has no extension
    // of its own, so .wav is appended.
    EXPECT_EQ(runner.jobs[0].file, "/music/my.disc/song.wav");
    EXPECT_EQ(runner.jobs[0].mode, 0);

    // WAV configured, the encoded type chosen: the encoder is checked then.
    settings.SetInt(SET_SAVE_MODE, 0);
    runner.jobs.clear();
    ui.AnswerFileDialog({BnFileDialogResult::Outcome::Ok, {"/music/x.wav"}, 2});
    Run();
    // Here the typed extension disagrees with the chosen type; the type decides, and .wav is
    // replaced by .mp3.
    EXPECT_EQ(runner.jobs[0].file, "/music/x.mp3");
    EXPECT_EQ(runner.jobs[0].mode, 1);
}

}  // namespace
