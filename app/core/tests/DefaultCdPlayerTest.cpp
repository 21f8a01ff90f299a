#include <appcore/DefaultCdPlayer.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

TEST(Mimeapps, SetKeepsEveryOtherLineByteForByte)
{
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
        EXPECT_EQ(MimeappsSetDefault(r.before, kAudioCdMimeType, kDesktopFileName), r.after) << r.name;
        bool found = false;
        EXPECT_EQ(MimeappsGetDefault(r.after, kAudioCdMimeType, &found), kDesktopFileName) << r.name;
        EXPECT_TRUE(found);
    }
    // The key outside [Default Applications] is not the default.
    bool found = true;
    EXPECT_EQ(MimeappsGetDefault(rows[2].before, kAudioCdMimeType, &found), "");
    EXPECT_FALSE(found);
    // Removing takes out exactly the one line.
    EXPECT_EQ(MimeappsSetDefault(rows[1].after, kAudioCdMimeType, "", true),
              "[Default Applications]\r\ntext/html=a.desktop\r\n# c\r\n");
}

TEST(DesktopEntry, ExecQuotesThePath)
{
    EXPECT_EQ(DesktopExecQuote("/opt/trovast/bin/Trovast"), "\"/opt/trovast/bin/Trovast\"");
    EXPECT_EQ(DesktopExecQuote("/a b/$x`\"%\\T"), "\"/a b/\\\\$x\\\\`\\\\\"%%\\\\\\\\T\"");
    DefaultPlayerPaths p;
    p.programPath = "/usr/bin/Trovast";
    const std::string text = DesktopEntryText(p);
    EXPECT_NE(text.find("\nExec=\"/usr/bin/Trovast\" /play %U\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=x-content/audio-cdda;\n"), std::string::npos);
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
}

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
    EXPECT_EQ(testfiles::ReadFile(paths.applicationsDir + "/trovast.desktop"), DesktopEntryText(paths));

    // A second registration must not forget the player from before the first.
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(player.Register(), 1);
    host.AnswerBox(IDOK);
    EXPECT_EQ(player.Restore(), 1);
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), before);
    EXPECT_EQ(host.Boxes().back().text, "The previous CD player \"oldplayer.desktop\" is your default CD player again");

    // Nothing remembered any more.
    host.AnswerBox(IDOK);
    EXPECT_EQ(player.Restore(), 0);
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), before);
}

TEST_F(DefaultPlayerTest, RestoreWithoutAPreviousPlayerRemovesTheEntry)
{
    ScriptedUiHost host;
    host.AllowUnexpectedBoxes(true);
    CDefaultCdPlayer player(settings, paths);
    EXPECT_EQ(player.Register(), 1);  // first button: Yes
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath),
              "[Default Applications]\nx-content/audio-cdda=trovast.desktop\n");
    EXPECT_EQ(player.Restore(), 1);
    EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), "[Default Applications]\n");
}

TEST_F(DefaultPlayerTest, NoWritesNothing)
{
    ScriptedUiHost host;
    host.AnswerBox(IDNO);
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
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text, "Failed to register Trovast as your default CD player:\nCan't set value of '" +
                                            paths.mimeappsPath + " [Default Applications] x-content/audio-cdda'");
    EXPECT_EQ(host.Boxes().back().caption, "Trovast");
    EXPECT_TRUE(testfiles::Exists(paths.applicationsDir + "/trovast.desktop"));  // written before: stays
    EXPECT_EQ(testfiles::ReadFile(root + "/config"), "not a folder");

    if (::geteuid() != 0) {
        std::filesystem::remove(root + "/config");
        std::filesystem::create_directories(root + "/config");
        testfiles::WriteFile(paths.mimeappsPath, "[Default Applications]\ntext/html=a.desktop\n");
        ::chmod((root + "/config").c_str(), 0500);
        host.AnswerBox(IDYES);
        host.AnswerBox(IDOK);
        EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
        ::chmod((root + "/config").c_str(), 0700);
        EXPECT_EQ(testfiles::ReadFile(paths.mimeappsPath), "[Default Applications]\ntext/html=a.desktop\n");
    }
}

TEST_F(DefaultPlayerTest, FailuresOnFilesThatAreNotRegular)
{
    ScriptedUiHost host;
    // The applications "folder" is a file: the first step fails, nothing else is written.
    testfiles::WriteFile(root + "/data/applications", "x");
    host.AnswerBox(IDYES);
    host.AnswerBox(IDOK);
    EXPECT_EQ(CDefaultCdPlayer(settings, paths).Register(), 0);
    EXPECT_EQ(host.Boxes().back().text, "Failed to register Trovast as your default CD player:\nCan't set value of '" +
                                            paths.applicationsDir + "/trovast.desktop'");
    EXPECT_EQ(host.Boxes().back().type & 0xF0u, unsigned(MB_ICONERROR));
    EXPECT_FALSE(testfiles::Exists(paths.mimeappsPath));

    // mimeapps.list is a folder: the desktop entry stays written, the list is not touched.
    std::filesystem::remove(root + "/data/applications");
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

}  // namespace
