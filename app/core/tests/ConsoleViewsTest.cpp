// The console views of the command-line ripper: answers to boxes, the
// progress line, the track list, and the runner that only ever shows a
// complete file under its own name.
#include <appcore/ConsoleMainView.h>
#include <appcore/ConsoleViews.h>

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/Profile.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>

namespace {

TEST(ConsoleUiHost, QuestionsTakeTheAnswerThatChangesNothingUnlessTheUserSaidYes)
{
    const struct {
        unsigned type;
        int no, yes;
    } cases[] = {
        {MB_OK | MB_ICONERROR, IDOK, IDOK},
        {MB_YESNO | MB_ICONQUESTION, IDNO, IDYES},
        {MB_OKCANCEL, IDCANCEL, IDOK},
        {MB_YESNOCANCEL, IDCANCEL, IDYES},
        {MB_RETRYCANCEL, IDCANCEL, IDCANCEL},
        {MB_ABORTRETRYIGNORE, IDABORT, IDABORT},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CConsoleUiHost::Answer(c.type, false), c.no) << c.type;
        EXPECT_EQ(CConsoleUiHost::Answer(c.type, true), c.yes) << c.type;
    }
}

struct Captured {
    Captured() : out(std::tmpfile()), err(std::tmpfile()) {}
    ~Captured()
    {
        std::fclose(out);
        std::fclose(err);
    }
    static std::string Read(std::FILE* f)
    {
        std::fflush(f);
        std::rewind(f);
        std::string s;
        char buf[512];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        return s;
    }
    std::FILE* out;
    std::FILE* err;
};

TEST(ConsoleUiHost, BoxesBecomeLinesOnStandardErrorAndAListTakesTheChosenEntry)
{
    Captured c;
    CConsole console(c.out, c.err, false);
    CConsoleUiHost host(console, ConsoleAnswers{false, 2});
    EXPECT_EQ(host.MessageBox("The path do not exist:\n/x\nShould I create it?", "", MB_YESNO), IDNO);

    BnInputBoxRequest list;
    list.mode = 2;
    list.prompt = "More than one possible entries are found.\nPlease select the proper one.";
    list.choices = {"A / One; rock", "B / Two; jazz"};
    BnInputBoxResult r = host.InputBox(list);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.index, 1);

    CConsoleUiHost beyond(console, ConsoleAnswers{false, 3});
    EXPECT_FALSE(beyond.InputBox(list).ok);  // no third entry: nothing is taken

    const std::string err = Captured::Read(c.err);
    EXPECT_NE(err.find("Trovast: The path do not exist:\n    /x\n    Should I create it?\n    -> No\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("   1. A / One; rock\n   2. B / Two; jazz\n    -> 2"), std::string::npos) << err;
    EXPECT_NE(err.find("there is no entry 3"), std::string::npos) << err;
    EXPECT_EQ(Captured::Read(c.out), "");
}

TEST(ConsoleUiHost, TheMessagePumpHandsAnInterruptToTheRunningWork)
{
    Captured c;
    CConsole console(c.out, c.err, false);
    CConsoleUiHost host(console, {});
    int calls = 0;
    host.SetInterruptHook([&] { ++calls; });
    host.PumpMessages();
    EXPECT_EQ(calls, 0);
    auto box = host.CreateCancelBox();
    EXPECT_FALSE(box->IsCancelled());
    ConsoleSetInterrupt(SIGTERM);
    host.PumpMessages();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(box->IsCancelled());  // a CD information exchange ends too
    ConsoleSetInterrupt(0);
}

// Which signals end a run cleanly, which are ignored so that the write fails
// instead of the process, and that a run under nohup keeps ignoring SIGHUP.
TEST(ConsoleInterrupts, HangUpEndsTheRunUnlessIgnoredPipeAndFileSizeAreIgnored)
{
    auto handler = [](int sig) {
        struct sigaction sa {};
        ::sigaction(sig, nullptr, &sa);
        return sa.sa_handler;
    };
    struct sigaction saved[3] {};
    const int sigs[] = {SIGHUP, SIGPIPE, SIGXFSZ};
    for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], nullptr, &saved[i]);
    for (const bool nohup : {false, true}) {
        ::signal(SIGHUP, nohup ? SIG_IGN : SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        ConsoleInstallInterruptHandlers();
        EXPECT_EQ(handler(SIGHUP) == SIG_IGN, nohup);
        if (!nohup) {
            EXPECT_EQ(handler(SIGHUP), handler(SIGINT));  // a hang-up ends the run as SIGTERM does
        }
        EXPECT_EQ(handler(SIGPIPE), SIG_IGN);
        EXPECT_EQ(handler(SIGXFSZ), SIG_IGN);
    }
    EXPECT_NE(handler(SIGINT), SIG_DFL);
    EXPECT_NE(handler(SIGINT), SIG_IGN);
    EXPECT_EQ(handler(SIGINT), handler(SIGTERM));
    for (int i = 0; i < 3; ++i) ::sigaction(sigs[i], &saved[i], nullptr);
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    EXPECT_EQ(ConsoleInterruptExitStatus(SIGHUP), 129);
}

TEST(ConsoleProgress, LineShowsPercentSpeedAsMultipleOfRealTimeAndTimeLeft)
{
    const struct {
        std::uint32_t done, length;
        std::uint64_t ms;
        const char* line;
    } cases[] = {
        {0, 750, 0, "Track 01   0.00%"},                             // no speed before anything was read
        {375, 750, 500, "Track 01  50.00%    10.0x  0:01 left"},  // 5 s of audio in 0.5 s
        {4500, 9000, 30000, "Track 01  50.00%     2.0x  0:30 left"},
        {75, 450000, 1000, "Track 01   0.02%     1.0x  99:59 left"},  // 100 minutes at real time
        {750, 750, 250, "Track 01 100.00%    40.0x  0:00 left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CConsoleProgressView::Line("Track 01", c.done, c.length, c.ms), c.line) << c.done;
}

TEST(ConsoleProgress, PlainOutputWritesATenthOfATrackPerLine)
{
    Captured c;
    CConsole console(c.out, c.err, false);
    CConsoleProgressView view(console, false);
    CRecordProgressDlg dlg(&view);
    dlg.Init(CMSF(), 1000, 0, "/out/One.wav", "Track 01", 1, 2);
    dlg.Start();
    for (std::uint32_t done = 0; done <= 1000; done += 25) dlg.Update(done);
    view.Finish();
    const std::string out = Captured::Read(c.out);
    int lines = 0;
    for (char ch : out) lines += ch == '\n';
    EXPECT_EQ(lines, 11) << out;  // 0 %, 10 %, ..., 100 %
    EXPECT_EQ(out.find('\r'), std::string::npos);
    EXPECT_NE(out.find("Track 01 100.00%"), std::string::npos) << out;

    Captured q;
    CConsole quietConsole(q.out, q.err, true);
    CConsoleProgressView quiet(quietConsole, true);
    CRecordProgressDlg qd(&quiet);
    qd.Init(CMSF(), 1000, 0, "/out/One.wav", "Track 01", 1, 2);
    qd.Update(500);
    quiet.Finish();
    EXPECT_EQ(Captured::Read(q.out), "");
}

TEST(ConsoleMainView, TrackListsParse)
{
    const struct {
        const char* text;
        bool ok;
        std::set<int> tracks;
    } cases[] = {
        {"1,3-5", true, {1, 3, 4, 5}},
        {"7", true, {7}},
        {"2-2,1", true, {1, 2}},
        {"99", true, {99}},
        {"", false, {}},
        {"0", false, {}},
        {"100", false, {}},
        {"5-3", false, {}},
        {"1,,2", false, {}},
        {"1,", false, {}},
        {"-3", false, {}},
        {"1-", false, {}},
        {"a", false, {}},
        {"1 2", false, {}},
        {"4294967297", false, {}},  // no wrap into a small number
    };
    for (const auto& c : cases) {
        std::set<int> tracks = {42};
        EXPECT_EQ(ParseTrackList(c.text, tracks), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(tracks, c.tracks) << c.text;
        else EXPECT_EQ(tracks, std::set<int>{42}) << c.text;  // unchanged on refusal
    }
}

// The ripper reads a disc with the main view's sequence: audio hidden before
// track 1 becomes row 0 (taken by a whole-disc rip, not by a list of tracks)
// and CD-Text fills a disc the store does not know.
TEST(ConsoleMainView, ReadsHiddenAudioAndCdTextLikeTheMainView)
{
    std::remove(CBnProfile::DefaultPath().c_str());
    const std::string dir = testfiles::MakeTempDir("cmv");
    std::string bin(1350 * 2352, '\0');
    for (std::size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>((i * 7919) >> 3);
    testfiles::WriteFile(dir + "/a.bin", bin);
    testfiles::WriteFile(dir + "/a.cue",
                         "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n"
                         "    TITLE \"First\"\n    INDEX 00 00:00:00\n    INDEX 01 00:10:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 01 00:14:00\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/a.cue", error);
    ASSERT_TRUE(disc) << error;
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    CConnectCddb cddb;
    CSettings settings;
    settings.RegisterAll();
    CConsoleMainView view(settings, scsi, cddb, nullptr);

    ASSERT_EQ(view.ReadTocAndCdInfo(), 1);
    EXPECT_EQ(view.HiddenBlocks(), 750);
    ASSERT_EQ(view.Rows().size(), 3u);
    EXPECT_TRUE(view.Rows()[0].naming.hidden);
    EXPECT_EQ(view.Rows()[0].length, 750);
    EXPECT_EQ(view.RowName(0), "Track 00");
    EXPECT_EQ(view.RowName(1), "Track 01");
    RecordJob job;
    view.Describe(0, job);
    EXPECT_EQ(job.dwRowStart, 150u);
    EXPECT_EQ(job.nTrackIndex, -1);
    view.Describe(1, job);
    EXPECT_EQ(job.dwRowStart, 900u);
    EXPECT_EQ(job.nTrackIndex, 0);
    EXPECT_STREQ(view.Toc().szArtist, "Band");
    EXPECT_STREQ(view.Toc().szTitle, "Album");
    EXPECT_STREQ(view.Toc().track[0].szTitle, "First");

    view.SelectAll();
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{0, 1, 2}));
    view.SetTrackFilter({1});
    view.SelectAll();
    EXPECT_EQ(view.SelectedRows(), (std::vector<int>{1}));
}

// --- the runner that renames complete files ---------------------------------

// An extraction run that writes the file it is given, checking what the
// final name shows meanwhile; its result and its behaviour on failure are
// scripted.
class FakeRunner : public IRecordRunner {
public:
    void CreateProgress() override {}
    void DestroyProgress() override {}
    int Record(const RecordJobRequest& job) override
    {
        ++calls;
        seenFile = job.file;
        if (during) during(job);
        if (result < 0) return result;  // the run removes what it began
        testfiles::WriteFile(job.file, content);
        if (job.mode == 2 || job.mode == 3) {
            testfiles::WriteFile(job.file.substr(0, job.file.size() - 3) + "mp3", "encoded");
            if (job.mode == 3) ::unlink(job.file.c_str());
        }
        return result;
    }
    int result = 0;
    int calls = 0;
    std::string content = "new audio";
    std::string seenFile;
    std::function<void(const RecordJobRequest&)> during;
};

class FakeFiles : public IAppFileOps {
public:
    int CreatePath(const std::string&, int) override { return 1; }
    int OverwriteExistingFile(const std::string& path) override
    {
        asked.push_back(path);
        return allow;
    }
    int allow = 0;
    std::vector<std::string> asked;
};

class CompleteFiles : public ::testing::Test {
protected:
    void SetUp() override { dir = testfiles::MakeTempDir("out"); }
    void TearDown() override { ConsoleSetInterrupt(0); }
    RecordJobRequest Job(const std::string& name, int mode = 0)
    {
        RecordJobRequest j;
        j.file = dir + "/" + name;
        j.mode = mode;
        j.encoder = 2;
        j.length = 750;
        return j;
    }
    std::vector<std::string> Listing() const
    {
        int status = 0;
        std::string out = testfiles::RunCommand("ls -A '" + dir + "'", &status);
        std::vector<std::string> names;
        std::size_t start = 0;
        while (start < out.size()) {
            std::size_t end = out.find('\n', start);
            if (end == std::string::npos) end = out.size();
            if (end > start) names.push_back(out.substr(start, end - start));
            start = end + 1;
        }
        return names;
    }
    std::string dir;
    FakeRunner inner;
    FakeFiles files;
};

TEST_F(CompleteFiles, TheRunWritesATemporaryNameAndTheFileAppearsWhole)
{
    CCompleteFilesRunner runner(inner, files, true, nullptr);
    testfiles::WriteFile(dir + "/One.wav", "old audio");
    inner.during = [&](const RecordJobRequest& job) {
        // While the run writes, the file's own name still holds the old file.
        EXPECT_EQ(testfiles::ReadFile(dir + "/One.wav"), "old audio");
        EXPECT_EQ(job.file.rfind(dir + "/.trovast-part-", 0), 0u) << job.file;
        EXPECT_EQ(job.file.substr(job.file.size() - 8), "-One.wav");
        EXPECT_TRUE(job.newFile);  // the writer creates it only where nothing stands
    };
    // The part name is not predictable (it once was the process id).
    EXPECT_NE(CCompleteFilesRunner::PartName(dir + "/One.wav"), CCompleteFilesRunner::PartName(dir + "/One.wav"));
    EXPECT_EQ(runner.Record(Job("One.wav")), 0);
    EXPECT_EQ(testfiles::ReadFile(dir + "/One.wav"), "new audio");
    EXPECT_EQ(Listing(), std::vector<std::string>{"One.wav"});
    ASSERT_EQ(runner.Results().size(), 1u);
    EXPECT_TRUE(runner.Results()[0].written);
    EXPECT_EQ(runner.Failures(), 0);
}

TEST_F(CompleteFiles, AFailedOrCancelledRunLeavesTheExistingFileAndNoPartFile)
{
    for (const int result : {-3, -4, -102, -103, -1, kRecordCancelAll}) {
        testfiles::WriteFile(dir + "/One.mp3", "old audio");
        FakeRunner failing;
        failing.result = result;
        // A run that had begun its file before failing (the run itself removes
        // what it began; the runner makes sure nothing is left).
        failing.during = [](const RecordJobRequest& job) { testfiles::WriteFile(job.file, "partial"); };
        files.allow = 1;
        CCompleteFilesRunner runner(failing, files, true, nullptr);
        EXPECT_EQ(runner.Record(Job("One.mp3", 1)), result);
        EXPECT_EQ(testfiles::ReadFile(dir + "/One.mp3"), "old audio") << result;
        EXPECT_EQ(Listing(), std::vector<std::string>{"One.mp3"}) << result;
        EXPECT_EQ(runner.Failures(), 1) << result;  // no signal: a cancel is a failure of the track
    }
}

TEST_F(CompleteFiles, AnExistingEncodedFileIsReplacedOnlyWhenTheUserAllows)
{
    testfiles::WriteFile(dir + "/One.mp3", "old audio");
    CCompleteFilesRunner refused(inner, files, true, nullptr);
    EXPECT_EQ(refused.Record(Job("One.mp3", 1)), 0);
    EXPECT_EQ(inner.calls, 0);  // nothing is read for a file that stays
    EXPECT_EQ(files.asked, std::vector<std::string>{dir + "/One.mp3"});
    EXPECT_FALSE(refused.Results()[0].written);
    EXPECT_EQ(refused.Failures(), 0);

    CCompleteFilesRunner noQuestion(inner, files, false, nullptr);  // "SafetyRequestMP3Exist" off
    EXPECT_EQ(noQuestion.Record(Job("One.mp3", 1)), 0);
    EXPECT_EQ(testfiles::ReadFile(dir + "/One.mp3"), "new audio");
    EXPECT_EQ(files.asked.size(), 1u);
}

TEST_F(CompleteFiles, WavThenEncodeRenamesBothFilesAndDeleteModeOnlyTheEncodedOne)
{
    CCompleteFilesRunner runner(inner, files, true, nullptr);
    EXPECT_EQ(runner.Record(Job("One.wav", 2)), 0);
    EXPECT_EQ(runner.Record(Job("Two.wav", 3)), 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"One.mp3", "One.wav", "Two.mp3"}));
    EXPECT_EQ(runner.Results()[1].encodedFile, dir + "/Two.mp3");

    // The encoded file exists and may not be replaced: the new one is dropped.
    CCompleteFilesRunner next(inner, files, true, nullptr);
    testfiles::WriteFile(dir + "/Two.mp3", "old encoded");
    EXPECT_EQ(next.Record(Job("Two.wav", 2)), 0);
    EXPECT_EQ(testfiles::ReadFile(dir + "/Two.mp3"), "old encoded");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"One.mp3", "One.wav", "Two.mp3", "Two.wav"}));
}

// A file this run wrote is never replaced by a later job of the same run,
// nor reported as kept: the later job fails and the first file stays.
TEST_F(CompleteFiles, AFileWrittenEarlierInTheRunIsNeverReplaced)
{
    files.allow = 1;  // even with --overwrite
    CCompleteFilesRunner runner(inner, files, true, nullptr);
    EXPECT_EQ(runner.Record(Job("One.wav")), 0);
    inner.during = [](const RecordJobRequest& job) { testfiles::WriteFile(job.file, "second audio"); };
    EXPECT_LT(runner.Record(Job("One.wav")), 0);
    EXPECT_LT(runner.Record(Job("ONE.wav")), 0);
    EXPECT_EQ(testfiles::ReadFile(dir + "/One.wav"), "new audio");
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(runner.Failures(), 2);
    EXPECT_TRUE(files.asked.empty());
    EXPECT_EQ(Listing(), std::vector<std::string>{"One.wav"});
}

TEST_F(CompleteFiles, AFileThatCannotTakeItsNameIsAFailureAndNothingIsLeft)
{
    ASSERT_EQ(::mkdir((dir + "/One.wav").c_str(), 0755), 0);  // a folder in the way
    testfiles::WriteFile(dir + "/One.wav/x", "keep");
    CCompleteFilesRunner runner(inner, files, true, nullptr);
    EXPECT_LT(runner.Record(Job("One.wav")), 0);
    EXPECT_EQ(runner.Failures(), 1);
    EXPECT_EQ(Listing(), std::vector<std::string>{"One.wav"});
    EXPECT_EQ(testfiles::ReadFile(dir + "/One.wav/x"), "keep");
}

TEST_F(CompleteFiles, AfterAnInterruptNoFurtherFileIsStarted)
{
    CCompleteFilesRunner runner(inner, files, true, nullptr);
    inner.result = kRecordCancelAll;
    inner.during = [](const RecordJobRequest&) { ConsoleSetInterrupt(SIGINT); };
    EXPECT_EQ(runner.Record(Job("One.wav")), kRecordCancelAll);
    EXPECT_EQ(runner.Record(Job("Two.wav")), kRecordCancelAll);
    EXPECT_EQ(inner.calls, 1);
    EXPECT_EQ(runner.Failures(), 0);  // an interrupt, not a failed track
    EXPECT_TRUE(Listing().empty());
}

}  // namespace
