#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(Profile, LivesUnderTheConfigHome)
{
    EXPECT_EQ(CBnProfile::DefaultPath(), testfiles::TempRoot() + "/home/.config/BRANNOCK/Trovast.ini");
    EXPECT_EQ(BnProfile().GetPath(), CBnProfile::DefaultPath());
}

TEST(Profile, MissingValuesGiveTheDefaultAndAreNotWrittenBack)
{
    const CBnProfile& p = BnProfile();
    EXPECT_EQ(p.GetProfileInt("Options\\Read", "Speed", 4), 4);
    EXPECT_EQ(p.GetProfileString("Options", "Path", "def"), "def");
    EXPECT_FALSE(testfiles::Exists(p.GetPath()));
}

TEST(Profile, WritesGoStraightToDiskWithBackslashSections)
{
    const CBnProfile& p = BnProfile();
    ASSERT_TRUE(p.WriteProfileInt("SCSI\\010300", "Model", -12));
    ASSERT_TRUE(p.WriteProfileString("Options\\Cddb", "Server", "example.org"));
    EXPECT_EQ(testfiles::ReadFile(p.GetPath()),
              "[SCSI\\010300]\r\nModel=-12\r\n\r\n[Options\\Cddb]\r\nServer=example.org\r\n\r\n");
    // Another profile object on the same file sees the change at once: no cache.
    CBnProfile other(p.GetPath());
    EXPECT_EQ(other.GetProfileInt("scsi\\010300", "model", 0), -12);
    testfiles::WriteFile(p.GetPath(), "[S]\r\nn=12abc\r\nt=abc\r\ne=\r\n");
    EXPECT_EQ(p.GetProfileInt("S", "n", 5), 12);
    EXPECT_EQ(p.GetProfileInt("S", "t", 5), 5);  // not an integer: the default
    EXPECT_EQ(p.GetProfileInt("S", "e", 5), 5);
    EXPECT_EQ(p.GetProfileString("S", "e", "d"), "");  // an empty string is a value
}

TEST(PrivateProfile, BareNamesLiveInTheDataFolderAndCompareWithoutCase)
{
    ASSERT_TRUE(BnWritePrivateProfileString("ToDo", "CdCount", "2", "offline.ini"));
    ASSERT_TRUE(BnWritePrivateProfileString("ToDo", "CD01", "abcdef0123456789XYZ", "offline.ini"));
    ASSERT_TRUE(BnWritePrivateProfileString("todo", "Cd01", "0123456789abcdefXYZ", "offline.ini"));
    std::string path = BnPrivateProfilePath("offline.ini");
    EXPECT_EQ(path, testfiles::TempRoot() + "/home/.local/share/Trovast/offline.ini");
    EXPECT_EQ(testfiles::ReadFile(path), "[ToDo]\r\nCdCount=2\r\nCD01=0123456789abcdefXYZ\r\n\r\n");
    EXPECT_EQ(BnGetPrivateProfileInt("TODO", "cdcount", 0, "offline.ini"), 2);
    EXPECT_EQ(BnGetPrivateProfileString("ToDo", "CD01", "", "offline.ini", 16), "0123456789abcdef");
    EXPECT_TRUE(BnDeletePrivateProfileKey("ToDo", "cd01", "offline.ini"));
    EXPECT_FALSE(BnDeletePrivateProfileKey("ToDo", "cd01", "offline.ini"));
    EXPECT_TRUE(BnDeletePrivateProfileSection("TODO", "offline.ini"));
    EXPECT_EQ(testfiles::ReadFile(path), "");
}

TEST(PrivateProfile, CutsTextAtCharacterBoundaries)
{
    EXPECT_EQ(BnCutUtf8("ab\xc3\xa4", 3), "ab");  // never half a character
    EXPECT_EQ(BnCutUtf8("ab\xc3\xa4", 4), "ab\xc3\xa4");
    EXPECT_EQ(BnCutUtf8("abc", 0), "");
    // A run of bytes that only continue characters is no UTF-8: it is cut
    // where it stands instead of going back to the start.
    EXPECT_EQ(BnCutUtf8(" \x97\x97\x97\x97\x97\x97", 5), " \x97");
}

}  // namespace

namespace {

// Sets an environment variable for the life of the object.
class EnvOverride {
public:
    EnvOverride(const char* name, const char* value) : m_name(name)
    {
        const char* old = std::getenv(name);
        m_had = old != nullptr;
        if (old) m_old = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvOverride()
    {
        if (m_had) {
            ::setenv(m_name, m_old.c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had = false;
    std::string m_old;
};

TEST(PrivateProfile, WithoutADataFolderNothingIsWrittenAnywhere)
{
    const bool rootHadIt = testfiles::Exists("/trovast-offline-test.ini");
    {
        EnvOverride home("HOME", nullptr);
        EnvOverride data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(BnPrivateProfilePath("trovast-offline-test.ini"), "");
        EXPECT_FALSE(BnWritePrivateProfileString("ToDo", "CdCount", "1", "trovast-offline-test.ini"));
        EXPECT_EQ(BnGetPrivateProfileInt("ToDo", "CdCount", 9, "trovast-offline-test.ini"), 9);
        EXPECT_EQ(BnGetPrivateProfileString("ToDo", "CdCount", "d", "trovast-offline-test.ini"), "d");
        EXPECT_FALSE(BnDeletePrivateProfileSection("ToDo", "trovast-offline-test.ini"));
    }
    if (!rootHadIt) {
        EXPECT_FALSE(testfiles::Exists("/trovast-offline-test.ini"));
    }
    // Nor in the user's profile.
    EXPECT_EQ(testfiles::ReadFile(BnProfile().GetPath()).find("CdCount"), std::string::npos);
}

// Runs `body` in a child process as an ordinary user (the super-user is not
// bound by file permissions); its result is the child's exit status.
int RunAsOrdinaryUser(const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

TEST(Profile, AFileThatCannotBeReadIsNotReplacedByOneValue)
{
    // A folder of its own that the ordinary user may write in.
    std::string dir = std::filesystem::temp_directory_path() / "trovast-perm-XXXXXX";
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    ::chmod(dir.c_str(), 0777);
    std::string path = dir + "/Trovast.ini";
    testfiles::WriteFile(path, "[Options]\r\nKeep=1\r\n\r\n");
    ::chmod(path.c_str(), 0622);  // others may write it but not read it
    if (::geteuid() != 0) ::chmod(path.c_str(), 0200);
    int rc = RunAsOrdinaryUser([&] { return CBnProfile(path).WriteProfileInt("Options", "New", 2) ? 1 : 0; });
    EXPECT_EQ(rc, 0) << "1: the write claimed success; 90: could not drop privileges";
    EXPECT_EQ(testfiles::ReadFile(path), "[Options]\r\nKeep=1\r\n\r\n");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
