#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstdlib>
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

TEST(Profile, AFileThatCannotBeReadIsNotReplacedByOneValue)
{
    if (::geteuid() == 0) GTEST_SKIP() << "file permissions do not bind the super-user";
    std::string path = testfiles::MakeTempDir() + "/Trovast.ini";
    testfiles::WriteFile(path, "[Options]\r\nKeep=1\r\n\r\n");
    ::chmod(path.c_str(), 0200);
    CBnProfile p(path);
    EXPECT_FALSE(p.WriteProfileInt("Options", "New", 2));
    ::chmod(path.c_str(), 0600);
    EXPECT_EQ(testfiles::ReadFile(path), "[Options]\r\nKeep=1\r\n\r\n");
}

}  // namespace
