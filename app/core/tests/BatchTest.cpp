/*
 * Tests batch recording from the rule that picks a part of a track, through the reading of batch
 * files, to whole runs. A run gets a batch file written to a temporary folder, a view of a made-up
 * disc and fakes that note jobs and folders instead of recording or creating anything. The tests
 * then compare those notes, the trace lines and the message boxes with what the file asked for.
 * Settings and stored selections live in the profile, which has to be emptied before a test relies
 * on its defaults.
 */
#include <appcore/Batch.h>
#include <appcore/DbSelection.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <cstdlib>

namespace {

TEST(SpecialRecord, RulesAtTheirThresholds)
{
    // T, A and B are seconds, L and the results are blocks, 75 to a second. A part is taken from
    // the middle and the halved rest is rounded down: 20 s are 1500 blocks, and of 4000 blocks
    // they start at (4000 - 1500) / 2 = 1250. With B = 30, 2250 of 6001 blocks start at 1875.
    const struct {
        bool rule1, rule2;
        int T, A, B;
        int L;
        int start, length;  // expected; input start 7, length 9
    } cases[] = {
        {false, false, 60, 20, 0, 4000, 7, 9},           // no rule: unchanged
        {true, false, 60, 20, 0, 1500, 0, 1500},
        {true, false, 60, 20, 0, 1501, 0, 1500},
        {true, false, 60, 20, 0, 4000, 1250, 1500},
        {true, false, 60, 20, 0, 6000, 2250, 1500},
        {true, false, 60, 20, 0, 6001, 7, 9},            // 6000 < L <= 27000: unchanged
        {true, false, 60, 20, 0, 27000, 7, 9},
        {true, false, 60, 20, 0, 30000, 13312, 3375},    // (30000 - 3375) / 2 cut
        {false, true, 60, 20, 0, 3000, 750, 1500},       // 40 s < T: A = 20 s from the middle
        {false, true, 60, 20, 0, 6000, 0, 6000},         // 80 s >= T and B = 0: whole
        {false, true, 60, 20, 0, 4500, 0, 4500},         // exactly T
        {false, true, 60, 20, 0, 1499, 0, 1499},         // shorter than A: whole
        {false, true, 60, 20, 30, 6001, 1875, 2250},     // B = 30 s from the middle
        {false, true, 60, 20, 90, 6000, 0, 6000},        // L < 75 B: whole
        {true, true, 60, 20, 0, 4000, 1250, 1500},       // rule 2 after rule 1
    };
    for (const auto& c : cases) {
        SpecialRecordSettings r;
        r.rule1 = c.rule1;
        r.rule2 = c.rule2;
        r.threshold = c.T;
        r.lengthA = c.A;
        r.lengthB = c.B;
        // Values that no rule yields here, so an untouched pair can be told from a computed one.
        int start = 7, length = 9;
        ApplySpecialRecord(r, c.L, start, length);
        EXPECT_EQ(start, c.start) << c.L;
        EXPECT_EQ(length, c.length) << c.L;
    }
}

TEST(SpecialRecord, StoredSelection)
{
    ResetProfile();
    SaveRecordSelection(100, 900);
    // An end equal to the longest song still fits; only a larger one is refused, as 899 shows
    // below.
    auto loaded = LoadRecordSelection(900);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, std::make_pair(100, 900));
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        EXPECT_FALSE(LoadRecordSelection(899));
        EXPECT_EQ(ui.Boxes()[0].text, "Can't set stored values because END value is bigger than the longest song!");
    }
    // The start is above the limit of 950 but the end of 900 is below it, so the message about the
    // end can't come first.
    SaveRecordSelection(1000, 900);
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_FALSE(LoadRecordSelection(950));
    EXPECT_EQ(ui.Boxes()[0].text, "Can't set stored values because START value is bigger than the longest song!");
}

TEST(BatchFile, CaseInsensitiveNamesAndMissingKeys)
{
    CBatchFile f;
    f.Parse("[common]\r\nFILE=Disc\r\n[BATCH]\r\n01track=0\r\n02Start=-1\r\n");
    EXPECT_EQ(f.GetString("Common", "File"), "Disc");
    EXPECT_TRUE(f.HasKey("Batch", "01Track"));
    // Entry 02 has a Start but no Track: a key is looked up on its own, not by its entry number.
    EXPECT_FALSE(f.HasKey("Batch", "02Track"));
    EXPECT_EQ(f.GetInt("Batch", "01Track", 5), 0);   // present and 0
    EXPECT_EQ(f.GetInt("Batch", "02Track", 5), 5);   // missing: the default
    EXPECT_EQ(f.GetInt("Batch", "02START", 0), -1);
}

TEST(BatchFile, BlanksAroundNamesAndValuesDoNotCount)
{
    // As people type them: blanks around "=", indented lines, a padded header.
    CBatchFile f;
    // Mixes both line endings, and tabs with blanks, in names, values and one section header.
    f.Parse(" [ Common ] \r\n\tFile = Disc One \r\n  Path=\t/music/x \n"
            "[Batch]\nBatchCount = 1\n 01Start =-1\n02File = \n");
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // null: missing
    };
    const Case cases[] = {
        {"Common", "File", "Disc One"},  // inner blanks stay
        {"Common", "Path", "/music/x"},
        {"Batch", "BatchCount", "1"},
        {"Batch", "01Start", "-1"},
        {"Batch", "02File", ""},  // present, empty
        {"Batch", "02Start", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A key with nothing after "=" is present and empty; GetString alone can't tell it from a
        // missing one, so both calls are checked.
        EXPECT_EQ(f.HasKey(c.section, c.key), c.text != nullptr);
        EXPECT_EQ(f.GetString(c.section, c.key), c.text ? c.text : "");
    }
    EXPECT_EQ(f.GetInt("Batch", "BatchCount", 0), 1);
    EXPECT_EQ(f.GetInt("Batch", "01START", 0), -1);
    // The INI class underneath is still byte-exact.
    CIniFile raw;
    // Here the blank before "=" makes a different key, so the lookup falls back to its default.
    // The tolerance belongs to CBatchFile alone.
    raw.Parse("[Batch]\nBatchCount = 1\n");
    EXPECT_EQ(raw.GetValue("Batch", "BatchCount", "missing"), "missing");
}

// Gives each test a disc of four audio tracks and runs batch files against it with the fakes. The
// view holds a plain pointer to the TOC, which the fixture owns and must keep alive through every
// Run.
class BatchRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
        // File name mode 1 gives names with the track number, such as Trovast01, which the
        // expected paths below depend on.
        settings.SetInt(SET_FILENAME_MODE, 1);
        // Lengths in blocks. They fall into different ranges of the special rules: 600 is recorded
        // whole, 4000 is cut to its middle.
        toc = MakeToc({600, 4000, 30000, 1000});
        view.toc = toc.get();
        view.rows = TrackRows(*toc);
        dir = testfiles::MakeTempDir("batch");
    }
    // Each call makes a new CBatchRun, but the jobs, files and trace lines of earlier calls stay
    // in the fakes. A test that runs twice must clear what it counts.
    int Run(const std::string& text)
    {
        const std::string path = dir + "/job.mbf";
        testfiles::WriteFile(path, text);
        CBatchRun run(settings, runner, files, &trace);
        return run.Run(view, path);
    }

    CSettings settings;
    std::unique_ptr<TOC> toc;
    BatchViewState view;
    FakeRunner runner;
    FakeFiles files;
    TestTrace trace;
    std::string dir;
};

// A count of 0 stands for all rows of the view, each from its start to its end.
TEST_F(BatchRun, CountZeroRecordsEveryTrackWhole)
{
    EXPECT_EQ(Run("[Batch]\nBatchCount=0\n"), 1);
    ASSERT_EQ(runner.jobs.size(), 4u);
    const int lengths[] = {600, 4000, 30000, 1000};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(runner.jobs[i].file, BnFormat("/out/Trovast%02d.wav", i + 1));
        EXPECT_EQ(runner.jobs[i].row, i);
        EXPECT_EQ(runner.jobs[i].start, 0);
        EXPECT_EQ(runner.jobs[i].length, lengths[i]);
        EXPECT_EQ(runner.jobs[i].trackNo, 0);
        EXPECT_EQ(runner.jobs[i].trackCount, 0);
    }
    // The progress display has to enclose all jobs: created before the first one and destroyed
    // after the last.
    EXPECT_EQ(runner.events.front(), "create");
    EXPECT_EQ(runner.events.back(), "destroy");
    EXPECT_TRUE(trace.Has("Process Batch: Track: 1, Start: 0, Length: 600, File: /out/Trovast01.wav"));
}

TEST_F(BatchRun, NamesStartsSkipsAndCancel)
{
    // These three settings together lead to the .mp3 names and to mode 1 in the jobs below.
    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_MODE, 1);
    settings.SetInt(SET_MP3_ENCODER, 2);
    // Six entries for four tracks. An entry without a Track key means the track of its own number,
    // so 06 asks for track 6. File names carry the track's number and not the entry's: entry 03
    // with track 2 becomes Disc02x.
    const int r = Run(
        "[Common]\nPath=" + dir + "/o\nFile=Disc\nStart=100\nLength=1000\n"
        "[Batch]\nBatchCount=6\n"
        "01Start=-1\n"
        "02Start=-2\n"
        "03Track=2\n03File=x\n03Start=5000\n03Length=0\n"
        "04Track=9\n"
        "05Track=4\n05Start=-7\n05Length=50\n");
    EXPECT_EQ(r, 1);
    // The closing slash is added to Path before the folder is created.
    EXPECT_EQ(files.created.front(), dir + "/o/");
    EXPECT_EQ(files.asks.front(), 1);
    ASSERT_EQ(runner.jobs.size(), 3u);
    // 01: start -1 takes Common Start/Length, cut to the 600-block track.
    EXPECT_EQ(runner.jobs[0].file, dir + "/o/Disc01.mp3");
    EXPECT_EQ(runner.jobs[0].start, 100);
    EXPECT_EQ(runner.jobs[0].length, 500);
    EXPECT_EQ(runner.jobs[0].mode, 1);
    // 03: track 2 with a file name; a start beyond the row counts as 0, a length of 0 runs to the end.
    EXPECT_EQ(runner.jobs[1].file, dir + "/o/Disc02x.mp3");
    EXPECT_EQ(runner.jobs[1].row, 1);
    EXPECT_EQ(runner.jobs[1].start, 0);
    EXPECT_EQ(runner.jobs[1].length, 4000);
    // 05: a negative start counts as 0.
    EXPECT_EQ(runner.jobs[2].file, dir + "/o/Disc04.mp3");
    EXPECT_EQ(runner.jobs[2].start, 0);
    EXPECT_EQ(runner.jobs[2].length, 50);
    // 02 skipped; 04 and 06 name tracks the disc does not have.
    EXPECT_TRUE(trace.Has("Skip Track 02"));
    EXPECT_TRUE(trace.Has("Skip Track 04: the disc has no track 9"));
    EXPECT_TRUE(trace.Has("Skip Track 06: the disc has no track 6"));
}

TEST_F(BatchRun, SpecialRuleForStartMinusOneAndCancelAll)
{
    // The rules go through the profile, where the run picks them up, so they must be saved before
    // Run.
    SpecialRecordSettings rules;
    rules.rule1 = true;
    rules.Save();
    // Answers are used from the front: track 1 succeeds and the job for track 2 reports Cancel
    // All.
    runner.results = {1, kRecordCancelAll};
    // With -1 in Common as well there is no common part to take, so the special rules choose it
    // for each track.
    const int r = Run("[Common]\nStart=-1\n[Batch]\nBatchCount=3\n01Start=-1\n02Start=-1\n03Start=-1\n");
    // Cancel All makes the whole run fail, even though the first track was recorded.
    EXPECT_EQ(r, 0);
    ASSERT_EQ(runner.jobs.size(), 2u);  // Cancel All ends the run
    EXPECT_EQ(runner.jobs[0].start, 0);  // 600 blocks: rule 1 records it whole
    EXPECT_EQ(runner.jobs[0].length, 600);
    // Track 2 has 4000 blocks, so rule 1 takes 1500 from (4000 - 1500) / 2 = 1250.
    EXPECT_EQ(runner.jobs[1].start, 1250);
    EXPECT_EQ(runner.jobs[1].length, 1500);
    EXPECT_EQ(runner.events.back(), "destroy");
}

TEST_F(BatchRun, ViewSelectionOverwriteAndFolderFailure)
{
    // Entries without a track key take the view's record selection.
    view.selStart = 100;
    view.selEnd = 400;
    // A refused overwrite drops only that entry; the run goes on to entry 3 and still returns 1.
    files.refuseOverwrite.insert("/out/Trovast02.wav");
    EXPECT_EQ(Run("[Batch]\nBatchCount=3\n03Track=3\n"), 1);
    ASSERT_EQ(runner.jobs.size(), 2u);
    EXPECT_EQ(runner.jobs[0].start, 100);
    // The end of the selection is not included: 400 - 100 = 300 blocks.
    EXPECT_EQ(runner.jobs[0].length, 300);
    EXPECT_EQ(runner.jobs[1].file, "/out/Trovast03.wav");
    EXPECT_EQ(runner.jobs[1].start, 0);  // has a track key: its own start
    EXPECT_EQ(runner.jobs[1].length, 30000);

    runner.jobs.clear();
    // The fake compares whole strings, so the name needs the slash that the run adds to Path.
    files.refuseFolders.insert("/nowhere/");
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run("[Common]\nPath=/nowhere\n"), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "Can't create Path:\n/nowhere/");
    EXPECT_TRUE(runner.jobs.empty());
}

TEST_F(BatchRun, HandWrittenCountLimitsTheEntries)
{
    // The blanks around "=" must not hide the count, or the limit to one entry would be lost.
    EXPECT_EQ(Run("[Batch]\nBatchCount = 1\n"), 1);
    ASSERT_EQ(runner.jobs.size(), 1u);  // not the whole disc
    EXPECT_EQ(runner.jobs[0].file, "/out/Trovast01.wav");
}

TEST_F(BatchRun, CountIsCappedAtTheListsRows)
{
    // A huge count must not keep the run busy or flood the trace: reading stops after entry 10001,
    // and the four real tracks are still recorded.
    EXPECT_EQ(Run("[Batch]\nBatchCount=2000000\n"), 1);
    EXPECT_EQ(runner.jobs.size(), 4u);
    EXPECT_TRUE(trace.Has(" BatchCount 2000000: only the first 10001 entries are read"));
    EXPECT_TRUE(trace.Has("Skip Track 10001: the disc has no track 10001"));
    EXPECT_FALSE(trace.Has("Skip Track 10002: the disc has no track 10002"));
    // 4 recorded and 9997 skipped entries plus the note on the count make 10002 lines; the limit
    // leaves room for a few more.
    EXPECT_LE(trace.Lines().size(), 10010u);
}

TEST_F(BatchRun, DefaultFolderIsCreatedAndARunWithoutAnyRecordingFails)
{
    // Without "Path" the default save folder is made (asking first) like any other.
    ScriptedUiHost ui;
    EXPECT_EQ(Run("[Batch]\nBatchCount=1\n"), 1);
    EXPECT_EQ(files.created, std::vector<std::string>{"/out/"});
    EXPECT_EQ(files.asks, std::vector<int>{1});
    // From here the same batch is refused its folder: the run must fail with a message and without
    // any job.
    files.refuseFolders.insert("/out/");
    runner.jobs.clear();
    ui.AnswerBox(IDOK);
    EXPECT_EQ(Run("[Batch]\nBatchCount=1\n"), 0);
    EXPECT_EQ(ui.Boxes().back().text, "Can't create Path:\n/out/");
    EXPECT_TRUE(runner.jobs.empty());
    // The cases below have to reach the runner again, so the refusal is lifted.
    files.refuseFolders.clear();

    struct Case {
        const char* what;
        std::vector<int> results;  // of the extraction runs
        const char* batch;
        int expected;
    };
    // Negative results are failures, and 0 is not. One success is enough for the run to return 1,
    // and so is a run whose entries were all skipped by Start=-2. Tracks missing from the disc
    // don't count as skipped on purpose: with 7 and 8 missing and the third entry failing, the run
    // returns 0.
    const Case cases[] = {
        {"every recording failed", {-3, -4, -1}, "[Batch]\nBatchCount=3\n", 0},
        {"tracks the disc lacks, and a failure", {-3}, "[Batch]\nBatchCount=3\n01Track=7\n02Track=8\n", 0},
        {"one recording of three", {-3, 0, -5}, "[Batch]\nBatchCount=3\n", 1},
        {"everything skipped on purpose", {}, "[Batch]\nBatchCount=2\n01Start=-2\n02Start=-2\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runner.results = c.results;
        // A failure line left by an earlier case would otherwise be found again in the next one.
        trace.Empty();
        EXPECT_EQ(Run(c.batch), c.expected);
        // Both failing cases have three entries, so one text fits them.
        EXPECT_EQ(trace.Has(" Batch run failed: none of 3 entries was recorded"), c.expected == 0);
    }
}

TEST_F(BatchRun, WithoutAHomeFolderNeitherBatchNorDatabaseRunWritesToTheRoot)
{
    // No home folder: the default save folder is empty, and "" + "/" would be
    // the file system's root. Both runs refuse, as the Record command does.
    settings.SetString(SET_DEFAULT_SAVE_PATH, "");
    // Copied into a string, since the pointer from getenv may no longer be valid once the variable
    // is removed.
    const std::string home = std::getenv("HOME");
    ::unsetenv("HOME");
    // The test rests on an empty folder: if the setting still gave a path, both runs would have a
    // place to write to.
    ASSERT_EQ(settings.GetString(SET_DEFAULT_SAVE_PATH), "");
    ScriptedUiHost ui;
    // One answer for each of the two runs, as each shows its own message box.
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    // The results are kept and compared only after HOME is back, so that a failed check on them
    // doesn't leave later tests without it.
    const int batch = Run("[Batch]\nBatchCount=0\n");
    CDbSelection db(settings, runner, files, &trace);
    const int database = db.RunForBarcode(view.rows, DbConfig(), "4711");
    ::setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(batch, 0);
    EXPECT_EQ(database, 0);
    EXPECT_TRUE(runner.jobs.empty());
    EXPECT_TRUE(files.created.empty());
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "Can't create Path:\n/");
    EXPECT_EQ(ui.Boxes()[1].text, "Can't create Path:\n/Db/");
}

// Entries whose names come out alike (the same titles, or one file named
// twice) never share a file: the later ones get their track number.
TEST_F(BatchRun, EntriesOfTheSameNameGetTheirTrackNumber)
{
    // File name mode 0 builds the names from the track titles, which is what lets them collide.
    settings.SetInt(SET_FILENAME_MODE, 0);
    // The titles differ only in case for track 2 and must still count as the same name. Track 4
    // gets its name from 04File instead.
    for (int i = 0; i < 3; ++i) TocSetText(toc->track[i].szTitle, i == 1 ? "UNTITLED" : "Untitled");
    EXPECT_EQ(Run("[Batch]\nBatchCount=4\n04File=untitled\n"), 1);
    // The underscore keeps the name apart from the fixture's own files member.
    std::vector<std::string> files_;
    for (const RecordJobRequest& j : runner.jobs) files_.push_back(j.file);
    EXPECT_EQ(files_, (std::vector<std::string>{"/out/Untitled.wav", "/out/UNTITLED (02).wav", "/out/Untitled (03).wav",
                                                "/out/untitled (04).wav"}));
    EXPECT_TRUE(trace.Has(" Track 02: the name 'UNTITLED' is taken by an earlier entry, using 'UNTITLED (02)'"));
}

TEST_F(BatchRun, FileNamesFromTheBatchFileStayInTheFolder)
{
    // Slashes in a File value become underscores, so "../../etc/x" ends up as one name in /out. A
    // bare ".." leaves no usable name and the entry is skipped, while the run still returns 1 for
    // the first one.
    EXPECT_EQ(Run("[Batch]\nBatchCount=2\n01File=../../etc/x\n02File=..\n"), 1);
    ASSERT_EQ(runner.jobs.size(), 1u);
    EXPECT_EQ(runner.jobs[0].file, "/out/.._.._etc_x.wav");
    EXPECT_TRUE(trace.Has("Skip Track 02: no usable file name"));
}

}  // namespace
