/*
 * Checks the text of an M3U playlist and the command that saves it to disk. Every test starts from
 * the fixture's two-track TOC, its rows and reset settings, and compares the returned text or what
 * an export left behind. A ScriptedUiHost with its answer queued must be alive before an export
 * runs, since the command asks for a filename or shows its message through it.
 */
#include <appcore/Playlist.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

namespace {

class Playlist : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        settings.SetInt(SET_FILENAME_MODE, 1);
        // 3:20.50 and 0:59.74
        toc = MakeToc({3 * 4500 + 20 * 75 + 50, 59 * 75 + 74});
        TocSetText(toc->szArtist, "A");
        TocSetText(toc->szTitle, "T");
        rows = TrackRows(*toc);
    }
    CSettings settings;
    std::unique_ptr<TOC> toc;
    std::vector<TocRowInfo> rows;
};

TEST_F(Playlist, SevenLineExample)
{
    // The length is cut to whole seconds, not rounded: 3 * 60 + 20 = 200 with 50 blocks dropped,
    // and 59 although 74 more blocks follow.
    EXPECT_EQ(PlaylistText(settings, *toc, rows),
              "#EXTM3U\r\n#EXTART:A\r\n#EXTALB:T\r\n#EXTINF:200,Trovast01\r\nTrovast01.mp3\r\n"
              "#EXTINF:59,Trovast02\r\nTrovast02.mp3\r\n");
}

TEST_F(Playlist, SubFolderFromTheTemplate)
{
    settings.SetInt(SET_FILENAME_MODE, 2);
    settings.SetString(SET_COMPILED_SAVE_NAME1, "%c%b%n%t");
    TocSetText(toc->track[0].szTitle, "One");
    const std::string text = PlaylistText(settings, *toc, rows);
    // With this template the title T becomes the folder, so track 1 gives T/01One.mp3, while its
    // #EXTINF text keeps only the part after the slash. Track 2 has no title and is left with its
    // number.
    EXPECT_NE(text.find("#EXTINF:200,01One\r\nT/01One.mp3\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\nT/02.mp3\r\n"), std::string::npos);
}

TEST_F(Playlist, CommandWritesTheFileAndReportsFailures)
{
    TestTrace trace;
    const std::string dir = testfiles::MakeTempDir("m3u");
    {
        ScriptedUiHost ui;
        BnFileDialogResult ok;
        ok.outcome = BnFileDialogResult::Outcome::Ok;
        ok.paths = {dir + "/list.m3u"};
        ui.AnswerFileDialog(ok);
        EXPECT_EQ(ExportPlaylist(settings, *toc, rows, &trace), 1);
        ASSERT_EQ(ui.FileDialogs().size(), 1u);
        EXPECT_EQ(ui.FileDialogs()[0].fileName, "A-T");
        EXPECT_EQ(ui.FileDialogs()[0].title, "Enter filename to save playlist");
        EXPECT_TRUE(ui.FileDialogs()[0].overwritePrompt);
    }
    EXPECT_EQ(testfiles::ReadFile(dir + "/list.m3u"), PlaylistText(settings, *toc, rows));
    EXPECT_TRUE(trace.Has("Wrote playlist '" + dir + "/list.m3u' successfully."));
    {
        ScriptedUiHost ui;
        BnFileDialogResult ok;
        ok.outcome = BnFileDialogResult::Outcome::Ok;
        ok.paths = {dir + "/missing/list.m3u"};
        ui.AnswerFileDialog(ok);
        EXPECT_EQ(ExportPlaylist(settings, *toc, rows, &trace), 0);
        EXPECT_TRUE(trace.Has("ERROR open file. Can't create playlist for WINAMP"));
    }
    // A write that fails half way (file-size limit): never a success, the old
    // playlist stays whole and no temporary file is left beside it.
    testfiles::WriteFile(dir + "/list.m3u", "old list");
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored, the write fails with an error that the function can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit drops, so the old value can be put back without privileges. 100000 bytes
    // against 1000 make the write break off.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WritePlaylistFile(dir + "/list.m3u", std::string(100000, 'x'));
    // Restored before the checks, because the limit holds for every file the process writes.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(written);
    EXPECT_EQ(testfiles::ReadFile(dir + "/list.m3u"), "old list");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"list.m3u"});

    toc->byTracks = 0;
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(ExportPlaylist(settings, *toc, rows, &trace), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "First read TOC, then export playlist.");
}

}  // namespace
