/*
 * Checks how the program makes itself the desktop's default player for audio CDs and how it gives
 * that place back. The lower half is text handling: editing mimeapps.list, and quoting a program
 * path for a desktop entry and reading it back. On top of that, Register writes the desktop entry
 * first and then the list, remembering the player it replaces, and Restore uses that memory. The
 * fixture keeps all paths in a temporary folder, and message boxes take answers that must be
 * queued before the call. Where gio is installed, its own answer is compared with the program's.
 */
#include <appcore/DefaultCdPlayer.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>

namespace {

TEST(Mimeapps, SetKeepsEveryOtherLineByteForByte)
{
    // Both texts are whole files, so a changed blank or line end anywhere fails the row.
    struct Row {
        const char *name, *before, *after;
    } rows[] = {
        {"empty file", "", "[Default Applications]\nx-content/audio-cdda=trovast.desktop\n"},
        {"replace", "[Default Applications]\r\ntext/html=a.desktop\r\nx-content/audio-cdda = old.desktop;\r\n# c\r\n",
         "[Default Applications]\r\ntext/html=a.desktop\r\nx-content/audio-cdda=trovast.desktop\n# c\r\n"},
        {"append to the group before the next one",
         "[Added Associations]\nx-content/audio-cdda=x.desktop;\n\n[Default Applications]\ntext/html=a.desktop\n\n"
         "[Removed Associations]\nimage/png=b.desktop\n",
         "[Added Associations]\nx-content/audio-cdda=x.desktop;\n\n[Default Applications]\ntext/html=a.desktop\n"
         "x-content/audio-cdda=trovast.desktop\n\n[Removed Associations]\nimage/png=b.desktop\n"},
        {"no group, no final line break", "[Added Associations]\ntext/plain=e.desktop",
         "[Added Associations]\ntext/plain=e.desktop\n\n[Default Applications]\nx-content/audio-cdda=trovast.desktop\n"},
    };
    for (const Row& r : rows) {
        // A replaced line ends in a bare line feed even in a CRLF file, while its neighbours keep
        // theirs. A missing group is added after a blank line, and an unfinished last line is
        // ended first; an empty file gets no blank line.
        EXPECT_EQ(MimeappsSetDefault(r.before, kAudioCdMimeType, kDesktopFileName), r.after) << r.name;
        bool found = false;
        EXPECT_EQ(MimeappsGetDefault(r.after, kAudioCdMimeType, &found), kDesktopFileName) << r.name;
        EXPECT_TRUE(found);
    }
    // The key outside [Default Applications] is not the default.
    bool found = true;
    // This text has the key only under [Added Associations]. Starting found at true proves that
    // the call itself sets it to false.
    EXPECT_EQ(MimeappsGetDefault(rows[2].before, kAudioCdMimeType, &found), "");
    EXPECT_FALSE(found);
    // Removing takes out exactly the one line.
    EXPECT_EQ(MimeappsSetDefault(rows[1].after, kAudioCdMimeType, "", true),
              "[Default Applications]\r\ntext/html=a.desktop\r\n# c\r\n");
}

TEST(DesktopEntry, ExecQuotesThePath)
{
    EXPECT_EQ(DesktopExecQuote("/opt/trovast/bin/Trovast"), "\"/opt/trovast/bin/Trovast\"");
    // Two layers of escaping add up. Quoting puts a backslash before $, the backquote, the double
    // quote and the backslash; the key file then doubles each backslash. So $ becomes \\$ and one
    // backslash becomes four, while % is doubled because a single one starts a field code.
    EXPECT_EQ(DesktopExecQuote("/a b/$x`\"%\\T"), "\"/a b/\\\\$x\\\\`\\\\\"%%\\\\\\\\T\"");
    DefaultPlayerPaths p;
    p.programPath = "/usr/bin/Trovast";
    const std::string text = DesktopEntryText(p);
    EXPECT_NE(text.find("\nExec=\"/usr/bin/Trovast\" /play %U\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=x-content/audio-cdda;\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this tests that the text
    // begins with the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
}

// Repeated groups and keys: the desktop takes the last entry (checked with
// gio below), so that is what counts as the default and what a new default
// must not leave behind.
TEST(Mimeapps, LastEntryWinsAndSettingRemovesEveryEntry)
{
    // The effective column is what the reader must report for the text as it stands; afterSet is
    // the whole file once the new default is in.
    struct Row {
        const char *name, *text, *effective, *afterSet;
    } rows[] = {
        {"two groups", "[Default Applications]\nx-content/audio-cdda=a.desktop\n[Added Associations]\nt/x=b.desktop;\n"
                       "[Default Applications]\nx-content/audio-cdda=c.desktop\n",
         "c.desktop",
         "[Default Applications]\nx-content/audio-cdda=trovast.desktop\n[Added Associations]\nt/x=b.desktop;\n"
         "[Default Applications]\n"},
        {"key twice", "[Default Applications]\nx-content/audio-cdda=a.desktop\ntext/html=w.desktop\n"
                      "x-content/audio-cdda = b.desktop;c.desktop;\n",
         "b.desktop;c.desktop;",
         "[Default Applications]\nx-content/audio-cdda=trovast.desktop\ntext/html=w.desktop\n"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(MimeappsGetDefault(r.text, kAudioCdMimeType), r.effective) << r.name;
        // The new line takes the place of the first entry and later entries go. Left behind,
        // c.desktop in the second group would still win. The emptied group keeps its header.
        const std::string set = MimeappsSetDefault(r.text, kAudioCdMimeType, kDesktopFileName);
        EXPECT_EQ(set, r.afterSet) << r.name;
        EXPECT_EQ(MimeappsGetDefault(set, kAudioCdMimeType), kDesktopFileName) << r.name;
    }
    // The reader returns the raw value, which may be a list, so this helper cuts out the first id
    // and drops blanks before it.
    EXPECT_EQ(MimeappsFirstDesktopId(" b.desktop;c.desktop;"), "b.desktop");
    EXPECT_EQ(MimeappsFirstDesktopId(""), "");
}

// The program a desktop entry starts, read back as the desktop reads it: our
// quoting round-trips every path but one with '%', which no entry can name.
TEST(DesktopEntry, ExecReadsBackThePathOrRefusesIt)
{
    // These cover a blank, the characters that need escaping, an apostrophe and UTF-8 bytes
    // outside ASCII. Writing and reading must cancel out exactly.
    for (const std::string path : {"/usr/bin/Trovast", "/opt/My Apps/Trovast", "/a\"b/$HOME/`x`/Tro\\vast",
                                   "/t/it's/Trovast", "/t/caf\xc3\xa9/Trovast"}) {
        DefaultPlayerPaths p;
        p.programPath = path;
        EXPECT_EQ(DesktopExecProgram(DesktopEntryText(p)), path);
    }
    DefaultPlayerPaths p;
    p.programPath = "/t/100%/Trovast";
    EXPECT_NE(DesktopExecProgram(DesktopEntryText(p)), p.programPath);
    // A quote that is never closed gives no program at all, not the part read so far.
    EXPECT_EQ(DesktopExecProgram("[Desktop Entry]\nExec=\"/unterminated /play\n"), "");
    EXPECT_EQ(DesktopExecProgram("[Other]\nExec=/x\n"), "");
    // "\s" is a blank of the key file, which then splits the words.
    EXPECT_EQ(DesktopExecProgram("[Desktop Entry]\nExec=/a\\sb %U\n"), "/a");
    // The escape is resolved before the line is split into words, so inside quotes the blank stays
    // part of the path.
    EXPECT_EQ(DesktopExecProgram("[Desktop Entry]\nExec='/a\\sb' %U\n"), "/a b");
}

// Keeps the settings and both desktop paths away from the user's own. Only the root folder exists
// after SetUp; the folders below it are left for the code under test or the single test to create.
struct DefaultPlayerTest : ::testing::Test {
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        root = testfiles::MakeTempDir("xdg");
        paths.programPath = "/usr/bin/Trovast";
        paths.applicationsDir = root + "/data/applications";
        paths.mimeappsPath = root + "/config/mimeapps.list";
    }
    CSettings settings;
    std::string root;
    DefaultPlayerPaths paths;
};

TEST_F(DefaultPlayerTest, RegisterThenRestoreKeepsOtherEntries)
{
    const std::string before = "[Default Applications]\ntext/html=firefox.desktop\n"
                               "x-content/audio-cdda=oldplayer.desktop\n\n[Added Associations]\nimage/png=eog.desktop;\n";
    testfiles::WriteFile(paths.mimeappsPath, before);
    ScriptedUiHost host;
    // The first answer is for the question, the second for the message that reports the result.
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    CDefaultCdPlayer player(settings, paths);
    EXPECT_EQ(player.Register(), 1);
    EXPECT_EQ(host.Boxes()[0].text,
              "Do you really want to set Trovast as your default CD player?\nOld values will be overwritten.");
    EXPECT_EQ(host.Boxes()[0].caption, "Set as default CD player");
    EXPECT_EQ(host.Boxes()[1].text, "Trovast is now your default CD player");
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath),
              "[Default Applications]\ntext/html=firefox.desktop\nx-content/audio-cdda=trovast.desktop\n\n"
              "[Added Associations]\nimage/png=eog.desktop;\n");
    // The entry must be exactly what DesktopEntryText gives for the same paths.
    EXPECT_EQ(testfiles::ReadFile(paths.applicationsDir + "/trovast.desktop"), DesktopEntryText(paths));

    // A second registration must not forget the player from before the first.
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    // By now the current default is trovast.desktop itself. Remembering that would make Restore
    // bring back this program instead of oldplayer.desktop.
    EXPECT_EQ(player.Register(), 1);
    host.AnswerBox(IDOK);
    EXPECT_EQ(player.Restore(), 1);
    // Compares the whole file, so the other group and the blank line between the groups must have
    // survived both registrations.
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), before);
    EXPECT_EQ(host.Boxes().back().text, "The previous CD player \"oldplayer.desktop\" is your default CD player again");

    // Nothing remembered any more.
    host.AnswerBox(IDOK);
    // A successful Restore uses up the remembered player. A further one reports with a single box,
    // returns 0 and leaves the file alone.
    EXPECT_EQ(player.Restore(), 0);
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), before);
}

TEST_F(DefaultPlayerTest, RestoreWithoutAPreviousPlayerRemovesTheEntry)
{
    ScriptedUiHost host;
    // Boxes without a queued answer are allowed here and take their first button.
    host.AllowUnexpectedBoxes(true);
    CDefaultCdPlayer player(settings, paths);
    EXPECT_EQ(player.Register(), 1);  // first button: Yes
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath),
              "[Default Applications]\nx-content/audio-cdda=trovast.desktop\n");
    EXPECT_EQ(player.Restore(), 1);
    // With no earlier player to name, the key is removed, but the group that Register added stays.
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), "[Default Applications]\n");
}

TEST_F(DefaultPlayerTest, NoWritesNothing)
{
    ScriptedUiHost host;
    host.AnswerBox(IDNO);
    // The question comes before any write, so No leaves not even the folders behind, and no second
    // box reports a result.
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_FALSE(testfiles::Exists(paths.applicationsDir));
    EXPECT_FALSE(testfiles::Exists(paths.mimeappsPath));
    EXPECT_EQ(host.Boxes().size(), 1u);
}

TEST_F(DefaultPlayerTest, UnwritableConfigFolderNamesTheEntryAndKeepsTheDesktopFile)
{
    // A folder nobody can write into: a regular file where the folder should
    // be (a read-only folder does not stop root, who runs these tests in CI).
    testfiles::WriteFile(root + "/config", "not a folder");
    ScriptedUiHost host;
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    // The desktop entry goes to the data folder and succeeds; the list comes second and fails. The
    // entry is not rolled back, and the message names the file, group and key that could not be
    // set.
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text, "Failed to register Trovast as your default CD player:\nCan't set value of '" +
                                            paths.mimeappsPath + " [Default Applications] x-content/audio-cdda'");
    EXPECT_EQ(host.Boxes().back().caption, "Trovast");
    EXPECT_TRUE(testfiles::Exists(paths.applicationsDir + "/trovast.desktop"));  // written before: stays
    EXPECT_EQ(testfiles::ReadFile(root + "/config"), "not a folder");

    // Root ignores permission bits, so the case of a read-only folder can be tried only as another
    // user.
    if (::geteuid() != 0) {
        std::filesystem::remove(root + "/config");
        std::filesystem::create_directories(root + "/config");
        // The list is written while the folder still allows it. Mode 0500 then lets the file be
        // read, but nothing can be created or renamed beside it.
        testfiles::WriteFile(paths.mimeappsPath, "[Default Applications]\ntext/html=a.desktop\n");
        ::chmod((root + "/config").c_str(), 0500);
        host.AnswerBox(IDYES);
        host.AnswerBox(IDOK);
        EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
        ::chmod((root + "/config").c_str(), 0700);
        // A failed registration must leave the old list whole, neither emptied nor half written.
        EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), "[Default Applications]\ntext/html=a.desktop\n");
    }
}

TEST_F(DefaultPlayerTest, FailuresOnFilesThatAreNotRegular)
{
    // Three failures in the order the steps run into them. A new player object is made for each,
    // so changes to paths take effect.
    ScriptedUiHost host;
    // The applications "folder" is a file: the first step fails, nothing else is written.
    testfiles::WriteFile(root + "/data/applications", "x");
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text, "Failed to register Trovast as your default CD player:\nCan't set value of '" +
                                            paths.applicationsDir + "/trovast.desktop'");
    // The mask keeps the icon bits and drops the button bits, which share the same value.
    EXPECT_EQ(host.Boxes().back().type & 0xF0u, unsigned(MB_ICONERROR));
    EXPECT_FALSE(testfiles::Exists(paths.mimeappsPath));

    // mimeapps.list is a folder: the desktop entry stays written, the list is not touched.
    std::filesystem::remove(root + "/data/applications");
    // This creates a folder that is itself named mimeapps.list, so the failure comes from reading
    // the list and the message says so, unlike the write failure in the test above.
    std::filesystem::create_directories(paths.mimeappsPath);
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text, "Failed to register Trovast as your default CD player:\nCan't read '" +
                                            paths.mimeappsPath + "'");
    EXPECT_TRUE(testfiles::Exists(paths.applicationsDir + "/trovast.desktop"));
    EXPECT_TRUE(std::filesystem::is_directory(paths.mimeappsPath));

    // Empty program path.
    std::filesystem::remove(paths.mimeappsPath);
    paths.programPath.clear();
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text,
              "Failed to register Trovast as your default CD player:\nCan't execute GetModuleFileName'");
}

// The desktop's own answer: gio with only the test's folders. "" when no
// default; "?" when gio cannot be run.
std::string GioDefault(const std::string& root)
{
    // Stays nonzero unless the command reports its own status.
    int status = -1;
    // An empty environment keeps out the user's folders and language, and the parsing below relies
    // on the English text. The two DIRS variables point to a folder that does not exist, so
    // system-wide defaults cannot answer instead.
    const std::string out = testfiles::RunCommand(
        "env -i HOME='" + root + "' XDG_DATA_HOME='" + root + "/data' XDG_CONFIG_HOME='" + root +
            "/config' XDG_DATA_DIRS='" + root + "/none' XDG_CONFIG_DIRS='" + root +
            "/none' PATH=/usr/bin:/bin gio mime x-content/audio-cdda 2>&1",
        &status);
    if (status != 0) return "?";
    const std::string head = "Default application for ";
    const std::size_t at = out.find(head);
    if (at == std::string::npos) return "";
    // The id is what follows the colon and blank, up to the end of the line. The search starts at
    // the heading so that earlier output cannot match.
    const std::size_t colon = out.find(": ", at);
    const std::size_t end = out.find('\n', colon);
    return out.substr(colon + 2, end - colon - 2);
}

// Register and Restore against the desktop's reader: what our reader
// resolves after each step is what gio resolves. Repeated entries that used
// to outweigh the new default, and a player chosen after registering, which
// Restore now leaves alone.
TEST_F(DefaultPlayerTest, TheDesktopResolvesWhatRegisterAndRestoreReport)
{
    // This first call only finds out whether gio runs; with no list written yet, an empty answer
    // is fine.
    if (GioDefault(root) == "?") GTEST_SKIP() << "gio is not installed";
    // Installed players and a program that exists (gio checks both).
    paths.programPath = root + "/bin/Trovast";
    testfiles::WriteFile(paths.programPath, "#!/bin/sh\n");
    ASSERT_EQ(::chmod(paths.programPath.c_str(), 0755), 0);
    // gio resolves only ids that have an entry, so the players named in the lists below need one
    // each.
    for (const char* other : {"a.desktop", "b.desktop", "vlc.desktop"})
        testfiles::WriteFile(paths.applicationsDir + "/" + other,
                             "[Desktop Entry]\nType=Application\nName=P\nExec=/bin/true %U\n"
                             "MimeType=x-content/audio-cdda;\n");
    const std::string before = "[Default Applications]\nx-content/audio-cdda=a.desktop\n[Added Associations]\n"
                               "image/png=a.desktop;\n[Default Applications]\nx-content/audio-cdda=b.desktop\n";
    testfiles::WriteFile(paths.mimeappsPath, before);
    // Confirms the rule with gio itself before anything of ours has changed the file.
    ASSERT_EQ(GioDefault(root), "b.desktop") << "the last entry wins";
    EXPECT_EQ(MimeappsGetDefault(before, kAudioCdMimeType), "b.desktop");

    ScriptedUiHost host;
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    CDefaultCdPlayer player(settings, paths);
    // Later steps build on this one, so a failure stops the test and shows the reason.
    ASSERT_EQ(player.Register(), 1) << player.Reason();
    EXPECT_EQ(GioDefault(root), kDesktopFileName);
    // The remembered player is the one that was in effect, b.desktop, not a.desktop, which comes
    // first in the file.
    EXPECT_EQ(settings.Profile().GetProfileString("Options\\Misc", "CdPlayer.Previous", ""), "b.desktop");

    host.AnswerBox(IDOK);
    ASSERT_EQ(player.Restore(), 1);
    EXPECT_EQ(GioDefault(root), "b.desktop");

    // Registered again, then the user picks another player: Restore leaves it.
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    ASSERT_EQ(player.Register(), 1);
    // Stands for another program's change: the list is rewritten without the player object
    // knowing.
    const std::string chosen =
        MimeappsSetDefault(testfiles::ReadFile(paths.mimeappsPath), kAudioCdMimeType, "vlc.desktop");
    testfiles::WriteFile(paths.mimeappsPath, chosen);
    host.AnswerBox(IDOK);
    // The current default is no longer trovast.desktop, so putting b.desktop back would undo the
    // user's choice. Restore returns 0 and names the player it found.
    EXPECT_EQ(player.Restore(), 0);
    EXPECT_NE(host.Boxes().back().text.find("\"vlc.desktop\""), std::string::npos) << host.Boxes().back().text;
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), chosen);
    EXPECT_EQ(GioDefault(root), "vlc.desktop");

    // A '%' in the program's path: no entry can start it, so nothing is
    // written and the failure is reported.
    paths.programPath = root + "/bin/100%/Trovast";
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_NE(host.Boxes().back().text.find("cannot be written into a desktop entry"), std::string::npos);
    // The list still holds the user's choice, so the refusal came before it was touched.
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), chosen);
}

// A FIFO in the place of mimeapps.list used to hang Register in its open.
TEST_F(DefaultPlayerTest, FifoInsteadOfTheListIsRefusedWithoutWaiting)
{
    std::filesystem::create_directories(root + "/config");
    // Opening a FIFO for reading normally waits until a writer turns up, and none does here.
    ASSERT_EQ(::mkfifo(paths.mimeappsPath.c_str(), 0600), 0);
    ScriptedUiHost host;
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    // Runs in a thread of its own so that a blocked call can be noticed. The answers are queued
    // before it starts, and the boxes are read only after it has ended.
    auto run = std::async(std::launch::async, [&] { return CDefaultCdPlayer(settings, paths).Register(); });
    if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Opening and closing the write end releases a reader stuck in its open. Without that the
        // wait below, or the future's destructor, would hang as well. O_NONBLOCK makes this open
        // fail at once if nobody is reading, hence the check of fd.
        const int fd = ::open(paths.mimeappsPath.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        run.wait();
        FAIL() << "Register blocked on the FIFO";
    }
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(host.Boxes().back().text,
              "Failed to register Trovast as your default CD player:\nCan't read '" + paths.mimeappsPath + "'");
}

}  // namespace
