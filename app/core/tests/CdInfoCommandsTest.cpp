/*
 * Runs the CD information commands against fakes that log their calls, and compares whole logs, so
 * a missing, extra or reordered step fails a test. The fixture wires one set of settings, view,
 * client, dial-up, drive and trace into a command object; a test changes a setting or a fake's
 * scripted answer, calls a command, then checks the return value, logs and trace. View and client
 * keep separate logs, so order is pinned within each but not between them. The cover image test
 * uses no fakes: it writes to temporary folders and briefly lowers a process-wide limit.
 */
#include <appcore/CdInfoCommands.h>

#include "CommandFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

namespace {

// The command object is declared last because it is built from the members above it; C++
// constructs members in declaration order and destroys them in reverse.
class CdInfoCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        // EditCdInfo refuses a disc whose media ID is "unknown", so the tests start with a usable
        // one.
        TocSetText(view.toc->szMediaId, "4A3B2C1D");
        // The callback writes to the view's log, which puts the recording step in one sequence
        // with the view's own steps.
        cmds.SetRecordCommand([this] {
            view.log.push_back("record");
            return 1;
        });
    }
    CSettings settings;
    FakeView view{{300, 1000, 300}};
    FakeClient client;
    FakeDialup dialup;
    FakeDrive drive;
    TestTrace trace;
    CCdInfoCommands cmds{settings, view, client, dialup, drive, &trace};
};

TEST_F(CdInfoCommands, InquiryFetchesStoresAndRebuilds)
{
    EXPECT_EQ(cmds.GetCdInfo(), 1);
    // The address is checked before the server request, so a bad one costs no exchange. GetToc
    // comes before TocWriteToIni because it brings the fetched titles into the TOC that is then
    // stored.
    EXPECT_EQ(client.log, (std::vector<std::string>{"SetToc", "IsDataAvailable 2", "IsValidEmail", "GetCdInfo 1",
                                                    "GetToc", "TocWriteToIni"}));
    EXPECT_STREQ(view.toc->szTitle, "From server");
    EXPECT_EQ(view.log, (std::vector<std::string>{"build list", "read toc"}));
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"Trying to get CD information.", "Get CD information succesfully."}));
}

TEST_F(CdInfoCommands, LocalEntryMeansNoServerRequest)
{
    settings.SetInt(SET_MODE_ASK, 1);
    // A non-zero answer from IsDataAvailable ends the inquiry with success, before the address
    // check and the request.
    client.localEntry = 1;
    EXPECT_EQ(cmds.GetCdInfo(), 1);
    EXPECT_EQ(client.log, (std::vector<std::string>{"SetToc", "IsDataAvailable 1"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc"}));  // the TOC is read again
}

TEST_F(CdInfoCommands, BadEmailFailsButStillOffersToHangUp)
{
    settings.SetInt(SET_CLOSE_DIALUP, 1);
    client.emailOk = 0;
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.GetCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Can't get CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter a "
              "valid EMail.");
    // The hang-up step runs on the failure path too; the fake's result of 1 is what yields the
    // "Terminated" trace line below.
    EXPECT_EQ(dialup.asks, (std::vector<int>{1}));
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"Trying to get CD information.", "Get CD information failed.",
                                                       "Terminated Dial-Up connection successfully."}));
    EXPECT_TRUE(view.log.empty());  // the list stays as it was
}

TEST_F(CdInfoCommands, ShowEditAfterASuccessfulInquiry)
{
    settings.SetInt(SET_SHOW_EDIT, 1);
    EXPECT_EQ(cmds.QueryCdInfo(), 1);
    // The first "build list" belongs to the inquiry, the second to the accepted edit. The fake
    // dialog sets its row to 2, and that row comes back as "select 2".
    EXPECT_EQ(view.log, (std::vector<std::string>{"build list", "edit dialog", "build list", "select 2"}));
    EXPECT_STREQ(view.toc->szTitle, "Edited");
    EXPECT_TRUE(trace.Has("Edit CD info done"));
}

TEST_F(CdInfoCommands, EditAndSubmit)
{
    // The fake dialog changes the title only on IDOK, so the empty title below shows that a
    // cancelled edit leaves the record alone.
    view.editAnswer = IDCANCEL;
    EXPECT_EQ(cmds.EditCdInfo(), 0);
    EXPECT_TRUE(trace.Has("Edit CD info canceled"));
    EXPECT_STREQ(view.toc->szTitle, "");

    TocSetText(view.toc->szMediaId, "unknown");
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.EditCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "No Media ID found, can't edit CD info!");

    EXPECT_EQ(cmds.SubmitCdInfo(), 1);
    // The log was not cleared, so this full comparison also proves that both EditCdInfo calls
    // above made no client call. The media ID is still "unknown" here, which does not stop a
    // submission.
    EXPECT_EQ(client.log, (std::vector<std::string>{"IsValidEmail", "SetToc", "SubmitCdInfo 0", "GetToc"}));
    client.emailOk = 0;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.SubmitCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[1].text,
              "Can't submit CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter "
              "a valid EMail.");
}

TEST_F(CdInfoCommands, RecordAllSequence)
{
    settings.SetInt(SET_ASK_CDDB, 1);
    settings.SetInt(SET_AFTER_RECORD_ALL_OPEN_TRAY, 1);
    settings.SetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, 1);
    EXPECT_EQ(cmds.RecordAll(), 1);
    // The first "read toc" is RecordAll's own; "build list" and the second "read toc" are the
    // steps of a successful inquiry. Selecting comes after the reread, so it works on the
    // refreshed rows.
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc", "build list", "read toc", "select all", "record",
                                                  "close"}));
    EXPECT_EQ(drive.log, (std::vector<std::string>{"eject 0"}));
}

TEST_F(CdInfoCommands, RecordAllStopsOnDataDiscReadFailureAndServerError)
{
    view.toc->bAudio = 0;
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        EXPECT_EQ(cmds.RecordAll(), 0);
        EXPECT_EQ(ui.Boxes()[0].text, "Can't execute 'Record All', no AUDIO CD is inserted!");
    }
    // The disc counts as audio again, so the next call gets past the disc check and reaches the
    // failing read, whose -1 is handed back as the result.
    view.toc->bAudio = 1;
    view.readResult = -1;
    EXPECT_EQ(cmds.RecordAll(), -1);
    view.readResult = 1;
    settings.SetInt(SET_ASK_CDDB, 1);
    client.serverResult = 0;
    // The earlier calls left entries in this log; without the clear the comparison below would not
    // show this run alone.
    view.log.clear();
    EXPECT_EQ(cmds.RecordAll(), 0);
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc"}));  // nothing recorded
}

TEST_F(CdInfoCommands, RecordAllRecordsEveryTrackWithTheFetchedTitles)
{
    settings.SetInt(SET_ASK_CDDB, 1);
    settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
    // The store answers the reread with the titles the inquiry wrote.
    view.onRead = [this](TOC& toc) {
        // The first read happens before any client call, when the log is empty, so it leaves the
        // title unset. By the reread the inquiry has logged its calls, and track index 1, the
        // second track, gets its title.
        if (client.log.size() > 1) TocSetText(toc.track[1].szTitle, "Second");
    };
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    CRecordCommand record(settings, view, drive, encoder, runner, files, sound, &trace);
    // Replaces the fixture's logging callback with the real record command. It captures locals by
    // reference, so it may only be called while this test body runs.
    cmds.SetRecordCommand([&] { return record.Run(); });
    EXPECT_EQ(cmds.RecordAll(), 1);
    ASSERT_EQ(runner.jobs.size(), 3u);
    EXPECT_EQ(runner.jobs[0].file, "/out/Trovast01.wav");
    // The titled track is named by its title, while its neighbours fall back to a name with a
    // two-digit track number.
    EXPECT_EQ(runner.jobs[1].file, "/out/Second.wav");
    EXPECT_EQ(runner.jobs[2].file, "/out/Trovast03.wav");
    EXPECT_EQ(runner.jobs[2].length, 300);
    EXPECT_EQ(runner.jobs[2].trackCount, 3);
    EXPECT_TRUE(trace.Has("Get CD information succesfully."));
}

TEST_F(CdInfoCommands, PlayFromTheCommandLine)
{
    EXPECT_EQ(cmds.PlayFromCommandLine(), 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc", "select all", "play 1"}));
}

}  // namespace

#include <appcore/Adapters.h>

namespace {

TEST(Adapters, DialupWithoutAServiceHangsUpNothing)
{
    CBnRas ras;
    CRasDialup dialup(ras);
    ScriptedUiHost ui;  // no question may be asked
    // A result of 1 is what makes the commands trace a terminated connection, so it must not come
    // back when nothing was hung up.
    EXPECT_NE(dialup.HangUp(1), 1);
}

}  // namespace

namespace {

// MusicBrainz as the commands see it: a result to give, a title to set.
class FakeMb : public IMbSource {
public:
    // 1 means found, 0 not known and -1 failed; the title is set for 1 alone, so it tells which
    // source filled the record.
    int result = 1;
    int calls = 0;
    int GetCdInfo(TOC& toc) override
    {
        ++calls;
        if (result == 1) TocSetText(toc.szTitle, "From MusicBrainz");
        return result;
    }
};

}  // namespace

// The sources after the local store, in the order the settings give.
TEST_F(CdInfoCommands, SourcesAreAskedInTheSettingsOrder)
{
    // In the fifth row CDDB is asked first and gives 0, so MusicBrainz is called once and its
    // title stays. The two single-source rows fail even though the other source would have
    // answered.
    struct {
        int order;
        int mbResult;
        int cddbResult;
        int ok;
        const char* title;  // what the record holds afterwards
        int mbCalls;
        bool cddbAsked;
    } cases[] = {
        {CDINFO_MUSICBRAINZ_THEN_CDDB, 1, 1, 1, "From MusicBrainz", 1, false},
        {CDINFO_MUSICBRAINZ_THEN_CDDB, 0, 1, 1, "From server", 1, true},    // not known there: CDDB
        {CDINFO_MUSICBRAINZ_THEN_CDDB, -1, 1, 1, "From server", 1, true},   // failed there: CDDB
        {CDINFO_CDDB_THEN_MUSICBRAINZ, 1, 1, 1, "From server", 0, true},
        {CDINFO_CDDB_THEN_MUSICBRAINZ, 1, 0, 1, "From MusicBrainz", 1, true},
        {CDINFO_MUSICBRAINZ_ONLY, 0, 1, 0, "", 1, false},
        {CDINFO_CDDB_ONLY, 1, 0, 0, "", 0, true},
    };
    for (const auto& c : cases) {
        // Fresh fakes for every case keep call counts and logs from adding up. The source is
        // declared before the commands that hold its address, so it outlives them.
        FakeMb mb;
        mb.result = c.mbResult;
        FakeView v{{300, 1000, 300}};
        TocSetText(v.toc->szMediaId, "4A3B2C1D");
        FakeClient cl;
        cl.serverResult = c.cddbResult;
        TestTrace t;
        CCdInfoCommands commands{settings, v, cl, dialup, drive, &t};
        commands.SetMusicBrainz(&mb);
        // The settings object is shared by all cases, so the order must be set again in each one.
        settings.SetInt(SET_CDINFO_ORDER, c.order);
        EXPECT_EQ(commands.QueryCdInfo(), c.ok) << c.order << " " << c.mbResult << " " << c.cddbResult;
        EXPECT_STREQ(v.toc->szTitle, c.title) << c.order << " " << c.mbResult;
        EXPECT_EQ(mb.calls, c.mbCalls) << c.order << " " << c.mbResult;
        const bool asked = std::find(cl.log.begin(), cl.log.end(), "GetCdInfo 1") != cl.log.end();
        EXPECT_EQ(asked, c.cddbAsked) << c.order << " " << c.mbResult;
        // What MusicBrainz filled is stored through the client.
        if (std::string(c.title) == "From MusicBrainz") {
            EXPECT_EQ(std::vector<std::string>(cl.log.end() - 2, cl.log.end()),
                      (std::vector<std::string>{"SetToc", "TocWriteToIni"}));
        }
    }
}

// The release's front cover beside the files: written atomically under the
// audio files' overwrite rule, refused when it is no image or cannot be written.
TEST(SaveCoverImage, WritesKeepsOrRefuses)
{
    const std::string dir = testfiles::MakeTempDir("cover");
    const std::string jpeg = "\xFF\xD8\xFF\xE0 front";
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "image";
    std::string why, path;

    EXPECT_EQ(SaveCoverImage(dir, jpeg, false, &why, &path), 1) << why;
    EXPECT_EQ(path, dir + "/cover.jpg");
    EXPECT_EQ(testfiles::ReadFile(path), jpeg);
    // The added character makes the new content differ, so the read below can tell a kept file
    // from a rewritten one.
    EXPECT_EQ(SaveCoverImage(dir, jpeg + "2", false, &why), 0);  // an existing file is kept
    EXPECT_EQ(testfiles::ReadFile(path), jpeg);
    EXPECT_EQ(SaveCoverImage(dir, jpeg + "2", true, &why), 1);  // and replaced when asked
    EXPECT_EQ(testfiles::ReadFile(path), jpeg + "2");
    // Succeeds without permission to overwrite because the extension follows the image's leading
    // bytes: cover.png is a new name beside cover.jpg.
    EXPECT_EQ(SaveCoverImage(dir, png, false, &why, &path), 1);
    EXPECT_EQ(path, dir + "/cover.png");

    const std::string other = testfiles::MakeTempDir("cover-bad");
    struct {
        const char* what;
        std::string folder, image;
    } refused[] = {
        {"not an image", other, "<html>not found</html>"},
        {"cut before its signature", other, "\xFF\xD8"},
        {"no such folder", other + "/missing", jpeg},
    };
    // Overwriting is allowed in each call, so the -1 cannot come from the rule that keeps existing
    // files.
    for (const auto& r : refused) {
        why.clear();
        EXPECT_EQ(SaveCoverImage(r.folder, r.image, true, &why), -1) << r.what;
        EXPECT_FALSE(why.empty()) << r.what;
    }
    // A folder where the file would go is never replaced.
    std::filesystem::create_directory(other + "/cover.jpg");
    EXPECT_EQ(SaveCoverImage(other, jpeg, true, &why), -1);
    EXPECT_TRUE(std::filesystem::is_directory(other + "/cover.jpg"));

    // A full disk (the file-size limit stands in): the old file stays, no temporary file is left.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // function can report.
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // The image is 11 bytes, so a limit of 4 stops it partway. Only the soft limit is lowered,
    // since an unprivileged process could not raise the hard one again.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked after the limit is restored, because the limit would also
    // apply to a file that receives the test output.
    const int full = SaveCoverImage(dir, jpeg + "3", true, &why);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(full, -1);
    EXPECT_EQ(testfiles::ReadFile(dir + "/cover.jpg"), jpeg + "2");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 2);  // cover.jpg and cover.png
}
