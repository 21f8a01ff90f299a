/*
 * Tests the file dialog class, the folder and path helpers, the error box and the free-space query
 * without a real user interface. Tests that would open a dialog queue their answers in a
 * ScriptedUiHost first, run the code, and then inspect the requests and message boxes the host
 * recorded. Answers are used in the order they were queued, so that order has to match the calls.
 * Other tests work on real temporary folders, and one takes HOME and XDG_CONFIG_HOME from the
 * environment.
 */
#include <bncommon/ErrorBox.h>
#include <bncommon/FileDialog.h>
#include <bncommon/Paths.h>
#include <bncommon/WindowsDir.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sstream>

namespace {

using Mode = BnFileDialogRequest::Mode;
using Outcome = BnFileDialogResult::Outcome;

// Builds the answer of a user who confirmed the dialog. The filter index counts from 1, so the
// default is the first filter.
BnFileDialogResult Chosen(std::vector<std::string> paths, int filterIndex = 1)
{
    BnFileDialogResult r;
    r.outcome = Outcome::Ok;
    r.paths = std::move(paths);
    r.filterIndex = filterIndex;
    return r;
}

TEST(FileDialog, SplitFilenameSplitsLikeTheRuntime)
{
    struct Case {
        const char* path;
        const char* folder;
        const char* fileName;
        const char* name;
        const char* ext;
    };
    // The folder keeps its closing slash and the extension loses its point. The last point of the
    // file name decides, which leaves ".hidden" with an empty name and "hidden" as its extension.
    const Case cases[] = {
        {"/music/Song.wav", "/music/", "Song.wav", "Song", "wav"},
        {"/music/Song", "/music/", "Song", "Song", ""},
        {"archive.tar.gz", "", "archive.tar.gz", "archive.tar", "gz"},
        {"/a.b/c", "/a.b/", "c", "c", ""},  // a point in a folder name is no extension
        {"/music/", "/music/", "", "", ""},
        {"/x/.hidden", "/x/", ".hidden", "", "hidden"},
        {"/x/name.", "/x/", "name.", "name", ""},
    };
    for (const Case& c : cases) {
        // Starting from "?" shows that each output is really set, also where the expected part is
        // empty.
        std::string folder = "?", fileName = "?", name = "?", ext = "?";
        EXPECT_EQ(CBnFileDialog::SplitFilename(c.path, folder, fileName, name, ext), 1);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(fileName, c.fileName) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(ext, c.ext) << c.path;
    }
}

TEST(FileDialog, TrailingSeparatorHelpers)
{
    const std::pair<const char*, const char*> add[] = {{"", ""}, {"/music", "/music/"}, {"/music/", "/music/"}};
    for (auto [in, out] : add) {
        std::string p = in;
        BnPathAddBackslash(p);
        EXPECT_EQ(p, out) << in;
    }
    // Just one separator is removed, so "a//" keeps a slash, and the root stays "/" instead of
    // becoming empty.
    const std::pair<const char*, const char*> del[] = {{"", ""}, {"/", "/"}, {"/music", "/music"}, {"a//", "a/"}};
    for (auto [in, out] : del) {
        std::string p = in;
        BnPathDelBackslash(p);
        EXPECT_EQ(p, out) << in;
    }
}

TEST(FileDialog, OpenPassesTheRequestAndKeepsTheChoiceInParts)
{
    ScriptedUiHost host;
    host.AnswerFileDialog(Chosen({"/music/cd1/Song.wav"}, 2));
    CBnFileDialog dlg;
    // Has to be set before Open, which passes it on as the preselected filter.
    dlg.SetFilterIndex(2);
    std::string path = "old";
    ASSERT_EQ(dlg.Open(path, "/music", "Song", "Pick", "wav", "WAVE file|*.wav|MP3 or OGG|*.mp3;*.ogg||"), 1);
    const BnFileDialogRequest& req = host.FileDialogs().at(0);
    EXPECT_EQ(req.mode, Mode::Open);
    EXPECT_EQ(req.initialFolder, "/music");
    EXPECT_EQ(req.fileName, "Song");
    EXPECT_EQ(req.title, "Pick");
    EXPECT_EQ(req.defaultExt, "wav");
    ASSERT_EQ(req.filters.size(), 2u);
    // The vector counts from 0 while the filter index counts from 1, so this is the filter that
    // index 2 selects.
    EXPECT_EQ(req.filters[1].pattern, "*.mp3;*.ogg");
    EXPECT_EQ(req.filterIndex, 2);
    EXPECT_FALSE(req.overwritePrompt);

    EXPECT_EQ(path, "/music/cd1/Song.wav");
    EXPECT_EQ(dlg.GetOpenFilterIndex(), 2);
    // The parts come from the path the dialog returned, not from the folder "/music" that was
    // passed in.
    EXPECT_EQ(dlg.m_strOpenFolder, "/music/cd1/");
    EXPECT_EQ(dlg.m_strOpenFileName, "Song.wav");
    EXPECT_EQ(dlg.m_strOpenName, "Song");
    EXPECT_EQ(dlg.m_strOpenExt, "wav");
    EXPECT_EQ(dlg.m_arrFiles, std::vector<std::string> {"/music/cd1/Song.wav"});
    EXPECT_EQ(dlg.m_arrNames, std::vector<std::string> {"Song"});

    // The preselected filter applies to one dialog only; Cancel keeps the path.
    host.AnswerFileDialog({});
    EXPECT_EQ(dlg.Open(path, "", "", "", "", "All|*.*||"), 0);
    EXPECT_EQ(host.FileDialogs().at(1).filterIndex, 1);
    EXPECT_EQ(path, "/music/cd1/Song.wav");
    // Cancel empties the file list although the caller's path is kept, so the list must not be
    // read as the last successful choice.
    EXPECT_TRUE(dlg.m_arrFiles.empty());
    // Neither a choice nor a cancel brings up a message box; only a failed dialog does, as the
    // save test shows.
    EXPECT_TRUE(host.Boxes().empty());
}

TEST(FileDialog, MultiselectKeepsEveryChosenFileInOrder)
{
    ScriptedUiHost host;
    // The empty entry has to be dropped, and the names are out of alphabetical order to show that
    // nothing sorts them.
    host.AnswerFileDialog(Chosen({"/b/2.mbf", "", "/a/1.mbf"}));
    CBnFileDialog dlg;
    std::string path;
    ASSERT_EQ(dlg.OpenMultiselect(path, "", "", "Batch", "mbf", "Batch file|*.mbf||"), 1);
    EXPECT_EQ(host.FileDialogs().at(0).mode, Mode::OpenMultiselect);
    // The single path receives the first chosen file; the rest are found in the arrays, where the
    // same index belongs to the same file.
    EXPECT_EQ(path, "/b/2.mbf");
    EXPECT_EQ(dlg.m_arrFiles, (std::vector<std::string> {"/b/2.mbf", "/a/1.mbf"}));
    EXPECT_EQ(dlg.m_arrFolders, (std::vector<std::string> {"/b/", "/a/"}));
    EXPECT_EQ(dlg.m_arrFileNames, (std::vector<std::string> {"2.mbf", "1.mbf"}));
    EXPECT_EQ(dlg.m_arrExtensions, (std::vector<std::string> {"mbf", "mbf"}));

    // A caller that fills the list itself refreshes the parts.
    dlg.m_arrFiles = {"/x/y.z"};
    dlg.SetFileArryInfo();
    EXPECT_EQ(dlg.m_arrFolders, std::vector<std::string> {"/x/"});
    EXPECT_EQ(dlg.m_arrNames, std::vector<std::string> {"y"});
}

TEST(FileDialog, SaveAsksTheDialogToPromptAndAFailedDialogIsReported)
{
    ScriptedUiHost host;
    host.AnswerFileDialog(Chosen({"/out/AudioCdList.txt"}, 2));
    CBnFileDialog dlg;
    std::string path;
    // The index passed in is 1 and the answer says 2, so the getter below must report what the
    // user picked.
    ASSERT_EQ(dlg.Save(path, "", "AudioCdList", "Save list", "*.xml", "XML|*.xml|Text|*.txt||", 1), 1);
    EXPECT_EQ(host.FileDialogs().at(0).mode, Mode::Save);
    EXPECT_TRUE(host.FileDialogs().at(0).overwritePrompt);
    EXPECT_EQ(dlg.GetSaveFilterIndex(), 2);
    EXPECT_EQ(dlg.m_strSaveName, "AudioCdList");
    // The extension is that of the chosen file, not the default one handed to Save.
    EXPECT_EQ(dlg.m_strSaveExt, "txt");
    EXPECT_EQ(dlg.m_SaveSettings.request.title, "Save list");

    // An error is told apart from a cancel: both return 0 and keep the path, but the error also
    // shows exactly one message box.
    BnFileDialogResult failed;
    failed.outcome = Outcome::Error;
    host.AnswerFileDialog(failed);
    host.AnswerBox(IDOK);
    path = "keep";
    EXPECT_EQ(dlg.Save(path, "", "", "", "", "", 0), 0);
    EXPECT_EQ(path, "keep");
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "An error occurred during opening the open file dialog.");
    // The paths of the first, successful save must not survive in the stored result.
    EXPECT_TRUE(dlg.m_SaveSettings.result.paths.empty());
}

TEST(FileDialog, BrowseForFolderPreselectsWithoutTrailingSeparator)
{
    ScriptedUiHost host;
    CBnFileDialog dlg;
    // One answer for each of the three calls below: two cancels, then a chosen folder with a
    // closing slash.
    host.AnswerFolder(false, "");
    host.AnswerFolder(false, "");
    host.AnswerFolder(true, "/data/Rips/");
    std::string root = "/";
    EXPECT_EQ(dlg.BrowseForFolder(root), 0);
    EXPECT_EQ(root, "/");
    std::string music = "/music/";
    EXPECT_EQ(dlg.BrowseForFolder(music, "Select folder of default save path."), 0);
    EXPECT_EQ(music, "/music");  // keeps the shortened value
    std::string chosen = "/music";
    EXPECT_EQ(dlg.BrowseForFolder(chosen), 1);
    // The slash at the end of the chosen folder is removed as well, so callers get the same form
    // whether the user chose or cancelled.
    EXPECT_EQ(chosen, "/data/Rips");
    // These are the folders the dialog was started with: "/music/" was already shortened by then,
    // and the root was left whole.
    EXPECT_EQ(host.FolderStarts(), (std::vector<std::string> {"/", "/music", "/music"}));
    EXPECT_EQ(host.FolderTitles(),
              (std::vector<std::string> {"Select folder", "Select folder of default save path.", "Select folder"}));
}

TEST(FileDialog, CreatePathMakesEveryFolderBeforeASeparator)
{
    ScriptedUiHost host;
    std::string base = testfiles::MakeTempDir();
    // With 0 as the second argument the folders are made without asking; with 1 a question comes
    // first if the path does not exist.
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/Out/CD1/", 0), 1);
    EXPECT_TRUE(CBnFileDialog::ExistPath(base + "/Out/CD1"));
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/Out/CD1/", 1), 1);  // exists: no question

    // Asked and refused: nothing is made.
    host.AnswerBox(IDNO);
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/New/", 1), 0);
    // A count of one also proves that the call for the existing folder above asked nothing.
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "The path do not exist:\n" + base + "/New/\nShould I create it?");
    EXPECT_EQ(host.Boxes()[0].type & MB_TYPEMASK, MB_YESNO);
    EXPECT_FALSE(CBnFileDialog::ExistPath(base + "/New"));

    host.AnswerBox(IDYES);
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/New/", 1), 1);

    // The last part of a path without a trailing separator is not a folder to make.
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/a/b", 0), 0);
    EXPECT_TRUE(CBnFileDialog::ExistPath(base + "/a"));
    EXPECT_FALSE(CBnFileDialog::ExistPath(base + "/a/b"));

    // A file in the way is reported as a failure.
    testfiles::WriteFile(base + "/file", "x");
    EXPECT_EQ(CBnFileDialog::CreatePath(base + "/file/sub/", 0), 0);
}

// Checks the permission bits of new folders under three umasks, for the last folder and for the
// parents made along with it.
TEST(FileDialog, OutputFoldersFollowTheUmaskAndOnlyPrivateFoldersAre0700)
{
    struct Case {
        mode_t umask;
        mode_t output;  // folders of CreatePath and BnMakeDirs(…, 0777), parents included
    };
    // Output folders get 0777 without the bits of the umask: 0777 with 027 taken off gives 0750.
    for (const Case& c : {Case{002, 0775}, Case{022, 0755}, Case{027, 0750}}) {
        // The trace prints the umask as a decimal number, so 027 appears as 23 in a failure.
        SCOPED_TRACE(c.umask);
        // The umask belongs to the whole process. It is put back before the first assertion, since
        // a failed ASSERT leaves the test at once and would pass the changed value on to later
        // tests.
        const mode_t saved = ::umask(c.umask);
        const std::string base = testfiles::MakeTempDir("modes");
        // The results are gathered in one flag and checked later, when the umask is restored; the
        // chain stops at the first failure.
        const bool made = CBnFileDialog::CreatePath(base + "/Out/CD1/", 0) == 1 &&
                          BnMakeDirs(base + "/rip/a/b", 0777) && BnMakeDirs(base + "/private/a/b", 0700);
        ::umask(saved);
        ASSERT_TRUE(made);
        auto modeOf = [](const std::string& p) {
            struct stat st {};
            // If stat fails, the result is a mode that none of the expected values equals, so a
            // folder that was not made shows up as a mismatch.
            return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : mode_t{07777};
        };
        for (const char* d : {"/Out", "/Out/CD1", "/rip", "/rip/a", "/rip/a/b"})
            EXPECT_EQ(modeOf(base + d), c.output) << d;
        // These umasks take away group and other bits only, which 0700 does not have, so the
        // expected mode is the same in each round.
        for (const char* d : {"/private", "/private/a", "/private/a/b"}) EXPECT_EQ(modeOf(base + d), 0700u) << d;
    }
}

TEST(FileDialog, OverwriteExistingFileAsksOnlyForExistingFiles)
{
    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir();
    std::string message = "untouched";
    // A file that does not exist needs no question: the result is 1 and the message stays as the
    // caller left it.
    EXPECT_EQ(CBnFileDialog::OverwriteExistingFile(dir + "/missing.wav", message), 1);
    EXPECT_EQ(message, "untouched");
    EXPECT_TRUE(host.Boxes().empty());

    std::string file = dir + "/t.wav";
    testfiles::WriteFile(file, "RIFF");
    host.AnswerBox(IDYES);
    EXPECT_EQ(CBnFileDialog::OverwriteExistingFile(file), 1);
    host.AnswerBox(IDNO);
    // Only the refusal fills in the message; 0 tells the caller not to write.
    EXPECT_EQ(CBnFileDialog::OverwriteExistingFile(file, message), 0);
    EXPECT_EQ(message, "Cant't open destination. The file '" + file + "' already exists.");
    // Two boxes for the two calls on the existing file; index 1 below is the refused one.
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[1].text, "The file '" + file + "' already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(host.Boxes()[1].caption, "Overwrite existing file?");
    EXPECT_EQ(host.Boxes()[1].type & MB_TYPEMASK, MB_YESNO);
}

TEST(SpecialDir, UserDirsFileIsParsedLikeTheDesktopTools)
{
    // The escapes are those of C++: the PUBLICSHARE line reads "/a \"b\"" in the file, and the
    // parser then removes the backslashes. The TEMPLATES line has blanks in front and around the
    // equals sign, which are allowed.
    const std::string file =
        "# comment\n"
        "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\n"
        "XDG_MUSIC_DIR=\"/srv/music\"\n"
        "XDG_VIDEOS_DIR=\"Videos\"\n"             // relative: ignored
        "XDG_PICTURES_DIR=\"$HOMEX/p\"\n"         // not the home variable
        "  XDG_TEMPLATES_DIR = \"$HOME\"\n"
        "XDG_PUBLICSHARE_DIR=\"/a \\\"b\\\"\"\n"  // quoted quotes
        "XDG_MUSIC_DIR=\"$HOME/Music2\"\n";       // a later line wins
    const std::pair<const char*, const char*> cases[] = {
        {"DESKTOP", "/h/Desktop"}, {"DOCUMENTS", "/h/My Docs"}, {"MUSIC", "/h/Music2"},     {"VIDEOS", ""},
        {"PICTURES", ""},          {"TEMPLATES", "/h"},         {"PUBLICSHARE", "/a \"b\""}, {"DOWNLOAD", ""},
    };
    // The home folder is passed in as "/h", so the result does not depend on the real environment.
    // Names that are absent or have a refused value give an empty string.
    for (auto [name, expected] : cases) EXPECT_EQ(BnParseUserDirs(file, name, "/h"), expected) << name;
}

// The steps build on each other: first neither setting nor folder, then a Documents folder, then a
// configured one. Each source takes precedence over the one before, so their order cannot be
// changed.
TEST(SpecialDir, DocumentsFolderComesFromUserDirsThenFallsBack)
{
    // Both variables have to be set, since a std::string cannot be made from a null pointer. HOME
    // must not yet contain a Documents folder.
    const std::string home = std::getenv("HOME");
    const std::string userDirs = std::string(std::getenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs";
    std::string path = "x";
    // Nothing configured and no Documents folder: the home folder.
    ASSERT_EQ(BnGetSpecialDir(BN_CSIDL_PERSONAL, path), 1);
    EXPECT_EQ(path, home);
    // Writing a file into it is what brings the Documents folder into being.
    testfiles::WriteFile(home + "/Documents/.keep", "");
    ASSERT_EQ(BnGetSpecialDir(BN_CSIDL_PERSONAL, path), 1);
    EXPECT_EQ(path, home + "/Documents");
    // The configured folder is never made here: a value from user-dirs.dirs is taken without
    // checking that it exists.
    testfiles::WriteFile(userDirs, "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente/\"\n");
    ASSERT_EQ(BnGetSpecialDir(BN_CSIDL_PERSONAL, path), 1);
    EXPECT_EQ(path, home + "/Dokumente");  // one trailing separator removed
    ASSERT_EQ(BnGetSpecialDir(BN_CSIDL_PROFILE, path), 1);
    EXPECT_EQ(path, home);
    // An unknown id returns 0 and clears the path, so the value of the call before cannot be
    // mistaken for an answer.
    EXPECT_EQ(BnGetSpecialDir(0x1234, path), 0);
    EXPECT_EQ(path, "");
    // Left in place, the file would decide the Documents lookup for later tests that use the same
    // config folder.
    std::remove(userDirs.c_str());
}

TEST(ErrorBox, ShowsTheFixedLayoutAndReturnsTheNumber)
{
    ScriptedUiHost host;
    host.AnswerBox(IDOK);
    // The error number comes back unchanged, so a caller can show the box and return the code in
    // one statement.
    EXPECT_EQ(ShowErrorBox("CWavFile", "Write", "mmioWrite", 28, "Disk full"), 28);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text,
              "Modul:\t\tCWavFile\nFunction:\t\tWrite\nAction:\t\tmmioWrite\nErrornumber:\t28\n\nDisk full");
    EXPECT_EQ(host.Boxes()[0].caption, "Trovast detected an error");
}

// Compares the query with the stat command on the same file system, once for a file in an existing
// folder and once below folders that do not exist yet.
TEST(ErrorBox, FreeDiskSpaceAgreesWithStatAndCoversMissingFolders)
{
    ScriptedUiHost host;  // no error box expected
    std::string dir = testfiles::MakeTempDir();
    // Oracle: coreutils' file-system status (available blocks, fundamental block size).
    int status = -1;
    std::istringstream fs(testfiles::RunCommand("stat -f -c '%a %S' '" + dir + "'", &status));
    ASSERT_EQ(status, 0);
    unsigned long long blocks = 0, blockSize = 0;
    fs >> blocks >> blockSize;
    const std::uint64_t expected = blocks * blockSize;
    const std::uint64_t slack = 64ull << 20;  // other processes write meanwhile
    // For the second path the query has to go up to the nearest folder that exists, which is dir,
    // so the same value is expected.
    for (const std::string& path : {dir + "/x.wav", dir + "/not/yet/made/x.wav"}) {
        std::uint64_t bytes = 0;
        ASSERT_EQ(GetFreeDiskSpace(path, bytes), 1) << path;
        // The values are unsigned, so the smaller is taken from the larger; the other way round
        // would wrap to a huge number. The slack is 64 MiB, or 67108864 bytes.
        EXPECT_LT(bytes > expected ? bytes - expected : expected - bytes, slack) << path;
    }
}

}  // namespace
