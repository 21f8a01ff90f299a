#include <bncommon/IniFile.h>
#include <bncommon/WindowsDir.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

CIniFile Parsed(const std::string& text)
{
    CIniFile ini;
    ini.Parse(text);
    return ini;
}

// Each row: file text, section, name, expected text ("<missing>" when absent).
struct LineCase {
    const char* text;
    const char* section;
    const char* name;
    const char* expected;
};

TEST(IniFile, LinesAreSplitExactlyWithoutTrimming)
{
    const LineCase cases[] = {
        {"[S]\r\nkey = value\r\n", "S", "key ", " value"},
        {"[S]\r\nkey = value\r\n", "S", "key", "<missing>"},
        {"[S]\na=b=c\n", "S", "a", "b=c"},
        {"[S]\n=x\n", "S", "", "x"},
        {"[S]\n=\n", "S", "", ""},
        {"[S]\n;note\n", "S", "", "note"},
        {"[S]\n;one\n;two\n", "S", "", "two"},
        {"top=1\n[S]\nx=2\n", "", "top", "1"},
        {"[[x]]\nv=1\n", "x", "v", "1"},
        {" [x]\n", "", "", "[x]"},
        {"[]\nv=1\n", "", "v", "1"},
        {"[S]\n   \n", "S", "", "  "},
        {"[S]\nlast=no newline", "S", "last", "no newline"},
        {"[S]\r\nx=1\r\nX=2\r\n", "S", "x", "2"},
        {"[A]\nx=1\n[a]\ny=2\n", "A", "y", "2"},
        {"[a]b]\nv=1\n", "a]b", "v", "1"},     // only the outer brackets go
        {"[]]\nv=1\n", "", "v", "1"},
        {"[x\nv=1\n", "", "", "x"},            // no closing bracket: an entry
        {"[S]\na=1\r\r\n", "S", "a", "1\r"},  // only the CR before the LF ends the line
        {"[S]\na=1\r", "S", "a", "1\r"},       // no LF: the CR is text
    };
    for (const LineCase& c : cases) {
        CIniFile ini = Parsed(c.text);
        EXPECT_EQ(ini.GetValue(c.section, c.name, "<missing>"), c.expected) << c.text;
    }
}

TEST(IniFile, WrittenFormIsByteExact)
{
    EXPECT_EQ(Parsed("[S]\na=1\n").Serialize(), "[S]\r\na=1\r\n\r\n");
    // Case of first creation is kept; merged sections write once; empty sections vanish.
    EXPECT_EQ(Parsed("[A]\nx=1\n[a]\ny=2\n[Empty]\n").Serialize(), "[A]\r\nx=1\r\ny=2\r\n\r\n");
    EXPECT_EQ(Parsed("x=1\nX=2\n").Serialize(), "[]\r\nx=2\r\n\r\n");
    EXPECT_EQ(Parsed("[S]\n;note\n").Serialize(), "[S]\r\n=note\r\n\r\n");
    // An LF inside a name or text cannot survive a round trip: it is written as a blank.
    CIniFile ini;
    ini.SetValue("S", "na\nme", "li\r\nne");
    EXPECT_EQ(ini.Serialize(), "[S]\r\nna me=li\r ne\r\n\r\n");
    // A CR that was read is text, and is written back as read (a blank for it
    // would merge the name "\r" with the name " ").
    const std::string withCr = "[S]\r\na=1\r\r\n\r=x\r\n =y\r\n\r\n";
    EXPECT_EQ(Parsed(withCr).Serialize(), withCr);
    // A line ends at a NUL byte.
    EXPECT_EQ(Parsed(std::string("[S]\na=1\0b\n[T]\0]\nc=2\n", 20)).Serialize(),
              "[S]\r\na=1\r\n\r\n[T]\r\nc=2\r\n\r\n");
}

TEST(IniFile, ValueOperations)
{
    CIniFile ini;
    EXPECT_FALSE(ini.SetValue("S", "a", "1", false));
    EXPECT_EQ(ini.GetNumKeys(), 0);
    EXPECT_TRUE(ini.SetValueI("S", "n", -5));
    EXPECT_EQ(ini.GetValue("s", "N", ""), "-5");
    EXPECT_FALSE(ini.SetValue("S", "other", "x", false));
    EXPECT_TRUE(ini.SetValue("s", "N", "12abc", false));
    EXPECT_EQ(ini.GetValueI("S", "n", 7), 12);
    ini.SetValue("S", "t", "abc");
    EXPECT_EQ(ini.GetValueI("S", "t", 7), 0);
    EXPECT_EQ(ini.GetValueI("S", "missing", 7), 7);
    EXPECT_EQ(ini.GetError(), "Unable to locate specified value, set to default value.");
    EXPECT_EQ(ini.GetValue("Nope", "x", "d"), "d");
    EXPECT_EQ(ini.GetError(), "Unable to locate specified key, set to default value.");
    ini.GetValue("S", "t", "");  // a success does not clear the error text
    EXPECT_EQ(ini.GetError(), "Unable to locate specified key, set to default value.");

    EXPECT_EQ(ini.GetKeyName(0), "S");
    EXPECT_EQ(ini.GetKeyName(ini.GetNumKeys()), "");
    EXPECT_EQ(ini.GetNumValues("missing"), -1);
    EXPECT_TRUE(ini.DeleteValue("S", "n"));
    EXPECT_TRUE(ini.DeleteValue("S", "t"));
    EXPECT_FALSE(ini.DeleteValue("S", "t"));
    EXPECT_EQ(ini.GetNumValues("S"), 0);  // the emptied section stays in memory
    EXPECT_EQ(ini.GetNumKeys(), 1);
    EXPECT_EQ(ini.Serialize(), "");
    EXPECT_TRUE(ini.DeleteKey("s"));
    EXPECT_FALSE(ini.DeleteKey("s"));
    EXPECT_EQ(ini.GetNumKeys(), 0);
}

TEST(IniFile, NamesFoldOnlyAscii)
{
    EXPECT_TRUE(CIniFile::NamesEqual("Options\\Cddb", "OPTIONS\\cddb"));
    EXPECT_FALSE(CIniFile::NamesEqual("\xc3\xa4", "\xc3\x84"));  // a-umlaut vs A-umlaut: bytes differ
    EXPECT_FALSE(CIniFile::NamesEqual("key", "key "));
}

TEST(IniFile, ReadFileKeepsOrDiscardsContents)
{
    std::string dir = testfiles::MakeTempDir();
    CIniFile ini;
    ini.SetPathAbsolute(dir + "/missing.ini");
    ini.SetValue("Keep", "a", "1");
    EXPECT_FALSE(ini.ReadFile());
    EXPECT_EQ(ini.GetValue("Keep", "a", ""), "1");

    testfiles::WriteFile(dir + "/x.ini", "[New]\r\nb=2\r\n");
    ini.SetPathAbsolute(dir + "/x.ini");
    EXPECT_TRUE(ini.ReadFile());
    EXPECT_EQ(ini.GetNumValues("Keep"), -1);
    EXPECT_EQ(ini.GetValue("New", "b", ""), "2");

    // A folder of that name exists but cannot be read as a file.
    ini.SetPathAbsolute(dir);
    EXPECT_FALSE(ini.ReadFile());
    EXPECT_EQ(ini.GetNumKeys(), 0);
    EXPECT_EQ(ini.GetError(), "Unable to open ini file.");
}

TEST(IniFile, LongLinesAreCutAt2047Characters)
{
    std::string longText(3000, 'x');
    CIniFile ini = Parsed("[S]\na=" + longText + "\nb=2\n");
    EXPECT_EQ(ini.GetValue("S", "a", "").size(), 2045u);
    EXPECT_EQ(ini.GetValue("S", "b", ""), "2");
}

TEST(IniFile, SetPathPutsTheNameIntoTheDataFolder)
{
    std::string dir;
    ASSERT_GT(BnGetWindowsDir(dir), 0u);
    EXPECT_EQ(dir, testfiles::TempRoot() + "/home/.local/share/Trovast");
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    CIniFile ini("cdplayer.ini");
    EXPECT_EQ(ini.GetPath(), dir + "/cdplayer.ini");
    CIniFile odd("/abs/name.ini");  // not examined
    EXPECT_EQ(odd.GetPath(), dir + "//abs/name.ini");
}

TEST(IniFile, WriteFileReplacesAtomicallyAndReportsFailure)
{
    std::string dir = testfiles::MakeTempDir();
    std::string path = dir + "/store.ini";
    testfiles::WriteFile(path, "[Old]\r\nx=1\r\n\r\n");
    CIniFile ini;
    ini.SetPathAbsolute(path);
    ASSERT_TRUE(ini.ReadFile());
    ini.SetValue("Old", "y", "2");
    ASSERT_TRUE(ini.WriteFile());
    EXPECT_EQ(testfiles::ReadFile(path), "[Old]\r\nx=1\r\ny=2\r\n\r\n");

    // A write that fails half-way (the file-size limit stands in for a full
    // disk): the old file stays whole and the failure is reported.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ini.SetValue("Old", "z", "3");
    bool written = ini.WriteFile();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(ini.GetError().find("Unable to write"), std::string::npos) << ini.GetError();
    EXPECT_EQ(testfiles::ReadFile(path), "[Old]\r\nx=1\r\ny=2\r\n\r\n");
    // No temporary file is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(IniFile, WriteFileIntoMissingFolderFailsWithoutTouchingAnything)
{
    CIniFile ini;
    ini.SetPathAbsolute(testfiles::TempRoot() + "/no/such/dir/x.ini");
    ini.SetValue("S", "a", "1");
    EXPECT_FALSE(ini.WriteFile());
    EXPECT_FALSE(testfiles::Exists(testfiles::TempRoot() + "/no"));
}

// What a change may start from: the file read whole, or no file at all.
// Anything that exists but cannot be read must stop the change, since the
// write would replace it with the change alone.
TEST(IniFile, ReadFileForUpdateRefusesWhatItCannotRead)
{
    const std::string dir = testfiles::MakeTempDir();
    testfiles::PermissionsEnforced enforced;
    ASSERT_TRUE(enforced.Active());
    struct {
        const char* name;
        void (*make)(const std::string& path);
        bool usable;
        int keys;  // sections read
    } cases[] = {
        {"missing", [](const std::string&) {}, true, 0},
        {"regular", [](const std::string& p) { testfiles::WriteFile(p, "[A]\r\nx=1\r\n"); }, true, 1},
        {"dangling link", [](const std::string& p) { ::symlink("gone.ini", p.c_str()); }, true, 0},
        {"unreadable",
         [](const std::string& p) {
             testfiles::WriteFile(p, "[A]\r\nx=1\r\n");
             ::chmod(p.c_str(), 0);
         },
         false, 0},
        // A FIFO would block the open until a writer came: refused unopened.
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, false, 0},
        {"folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false, 0},
    };
    for (const auto& c : cases) {
        const std::string path = dir + "/" + c.name + ".ini";
        c.make(path);
        CIniFile ini;
        ini.SetPathAbsolute(path);
        ini.SetValue("Stale", "s", "1");
        EXPECT_EQ(ini.ReadFileForUpdate(), c.usable) << c.name;
        EXPECT_EQ(ini.GetNumKeys(), c.keys) << c.name;
        if (!c.usable) {
            EXPECT_EQ(ini.GetError(), "Unable to open ini file.") << c.name;
        }
        // Reading one section for a change follows the same rule, and a
        // refused read leaves nothing to write.
        CIniFile section;
        section.SetPathAbsolute(path);
        EXPECT_EQ(section.ReadSectionForUpdate("A"), c.usable) << c.name;
        EXPECT_EQ(section.GetNumKeys(), c.keys) << c.name;
        if (!c.usable) {
            section.SetValue("A", "y", "2");
            EXPECT_FALSE(section.WriteSection()) << c.name;
        }
    }
}

// A write through a symbolic link changes the file it points to; the link
// stays a link.
TEST(IniFile, WriteThroughALinkReplacesItsTarget)
{
    const std::string dir = testfiles::MakeTempDir();
    std::filesystem::create_directory(dir + "/real");
    struct {
        const char* link;
        const char* points;  // as stored in the link
        const char* target;  // the file that must receive the text
    } cases[] = {
        {"abs.ini", nullptr, "real/abs.ini"},  // absolute target, filled in below
        {"rel.ini", "real/rel.ini", "real/rel.ini"},
        {"chain.ini", "rel.ini", "real/rel.ini"},   // a link to a link
        {"new.ini", "real/new.ini", "real/new.ini"},  // target not there yet
    };
    for (const auto& c : cases) {
        const std::string link = dir + "/" + c.link;
        const std::string target = dir + "/" + c.target;
        if (std::string(c.target) != "real/new.ini" && !testfiles::Exists(target))
            testfiles::WriteFile(target, "[Old]\r\nx=1\r\n\r\n");
        const std::string points = c.points ? c.points : target;
        ASSERT_EQ(::symlink(points.c_str(), link.c_str()), 0) << c.link;

        CIniFile ini;
        ini.SetPathAbsolute(link);
        ASSERT_TRUE(ini.ReadFileForUpdate()) << c.link;
        ini.SetValue("New", c.link, "1");
        ASSERT_TRUE(ini.WriteFile()) << c.link << ": " << ini.GetError();
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.link;
        EXPECT_NE(testfiles::ReadFile(target).find(std::string(c.link) + "=1"), std::string::npos) << c.link;
    }
    // Both writes through rel.ini and chain.ini landed in the one target.
    EXPECT_EQ(testfiles::ReadFile(dir + "/real/rel.ini"), "[Old]\r\nx=1\r\n\r\n[New]\r\nrel.ini=1\r\nchain.ini=1\r\n\r\n");

    // A loop of links is a failure, not a file.
    ::symlink("loop-b.ini", (dir + "/loop-a.ini").c_str());
    ::symlink("loop-a.ini", (dir + "/loop-b.ini").c_str());
    CIniFile loop;
    loop.SetPathAbsolute(dir + "/loop-a.ini");
    loop.SetValue("S", "a", "1");
    EXPECT_FALSE(loop.WriteFile());
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/loop-a.ini"));
}

TEST(IniFile, BnAtoiFollowsTheCRules)
{
    const std::pair<const char*, int> cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"+3", 3}, {"", 0},
                                                 {"- 3", 0},    {"99999999999", 2147483647}};
    for (auto [text, value] : cases) EXPECT_EQ(BnAtoi(text), value) << text;
}

}  // namespace

namespace {

// Every section's values as the whole-file reader gives them.
std::vector<std::pair<std::string, std::string>> ValuesOf(CIniFile& ini, const std::string& key)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < std::max(ini.GetNumValues(key), 0); ++i) {
        const std::string name = ini.GetValueName(key, i);
        out.emplace_back(name, ini.GetValue(key, name, "<missing>"));
    }
    return out;
}

// Reads each section of the file on its own and compares it with the file
// read whole; also a name that is not there.
void ExpectSectionsReadAsWhole(const std::string& path, const std::string& what)
{
    CIniFile whole;
    whole.SetPathAbsolute(path);
    ASSERT_TRUE(whole.ReadFile()) << what;
    std::vector<std::string> keys{"not there"};
    for (int k = 0; k < whole.GetNumKeys(); ++k) {
        keys.push_back(whole.GetKeyName(k));
        std::string upper = whole.GetKeyName(k);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        keys.push_back(upper);
    }
    for (const std::string& key : keys) {
        CIniFile one;
        one.SetPathAbsolute(path);
        ASSERT_TRUE(one.ReadSection(key)) << what << " [" << key << "]";
        EXPECT_LE(one.GetNumKeys(), 1) << what;
        EXPECT_EQ(ValuesOf(one, key), ValuesOf(whole, key)) << what << " [" << key << "]";
    }
}

}  // namespace

// A store edited by hand reads the same section by section as whole.
TEST(IniFile, ReadSectionReadsEachSectionAsTheWholeFileDoes)
{
    const std::string dir = testfiles::MakeTempDir();
    const std::string long3000(3000, 'x');
    const std::string texts[] = {
        "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n",
        "[A]\nx=1\n[B]\ny=2",                                 // LF only, no last line end
        "  \r\n[A]\r\n\r\n\r\nx=1\r\n  \r\n[ B ]\r\n y = 2 \r\n",  // blanks kept as text
        "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nx=3\r\nz=4\r\n",      // a section twice (case apart)
        "[A]\r\nx=[B]\r\ny=a\n[B]\r\n[A]=2\r\n",                  // header text inside values
        "[A]\r\n[B]\r\nx=1\r\n[A]\r\ny=2\r\n",                   // a header alone makes no section
        "lost=1\r\n[]\r\nempty=2\r\n[[A]]\r\nx=3\r\n",           // values before any header
        "[A]\r\nx=1\r\n[B]" + std::string(1, '\0') + "tail\r\ny=2\r\n",  // a NUL ends the header line
        "[A]\r\n" + long3000 + "\r\n[" + long3000 + "]\r\nz=1\r\n[C]\r\nc=1\r\n",  // lines past the cut
        "[A]\r\nx=1\r\n\r[B]\r\ny=2\r\n[C]\r\r\nc=1\r\n",            // a lone CR is text
        "",
    };
    int n = 0;
    for (const std::string& text : texts) {
        const std::string path = dir + "/case" + std::to_string(n++) + ".ini";
        testfiles::WriteFile(path, text);
        ExpectSectionsReadAsWhole(path, "case " + std::to_string(n - 1));
    }

    // A store larger than the window the file is read through: sections and
    // lines cross its edges, and one line is longer than the window.
    std::string big;
    for (int i = 0; big.size() < (std::size_t{3} << 20); ++i) {
        big += "[S" + std::to_string(i % 500) + "]\r\n";
        big += "name" + std::to_string(i) + "=" + std::string(static_cast<std::size_t>(i * 37 % 3000), 'v') + "\r\n";
        if (i == 2000) big += "[huge" + std::string(std::size_t{2} << 20, 'h') + "]\r\nh=1\r\n";
    }
    const std::string path = dir + "/big.ini";
    testfiles::WriteFile(path, big);
    ExpectSectionsReadAsWhole(path, "big");
}

// Writing one section replaces the bytes of its blocks and nothing else.
TEST(IniFile, WriteSectionChangesOnlyTheSectionsBytes)
{
    const std::string dir = testfiles::MakeTempDir();
    struct {
        const char* what;
        std::string before;  // "<none>": no file
        std::string after;
    } cases[] = {
        {"between others", "[A]\na=1\n\n[S]\nold=1\ns=0\n[C]\r\nc=1", "[A]\na=1\n\n[S]\r\nold=1\r\ns=9\r\n\r\n[C]\r\nc=1"},
        {"twice: merged into the first",
         "[S]\r\ns=0\r\n[A]\r\na=1\r\n[s]\r\nt=2\r\n[B]\r\n",
         "[S]\r\ns=9\r\nt=2\r\n\r\n[A]\r\na=1\r\n[B]\r\n"},
        {"new, after a last line without its end", "[A]\na=1", "[A]\na=1\r\n[S]\r\ns=9\r\n\r\n"},
        {"new, after a whole last line", "[A]\na=1\n", "[A]\na=1\n[S]\r\ns=9\r\n\r\n"},
        {"header text in another section's value", "[A]\nx=[S]\n[S]\ns=1\n", "[A]\nx=[S]\n[S]\r\ns=9\r\n\r\n"},
        {"no file yet", "<none>", "[S]\r\ns=9\r\n\r\n"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir + "/w" + std::to_string(n++) + ".ini";
        if (c.before != "<none>") testfiles::WriteFile(path, c.before);
        CIniFile ini;
        ini.SetPathAbsolute(path);
        ASSERT_TRUE(ini.ReadSectionForUpdate("S")) << c.what;
        ini.SetValue("S", "s", "9");
        ASSERT_TRUE(ini.WriteSection()) << c.what << ": " << ini.GetError();
        EXPECT_EQ(testfiles::ReadFile(path), c.after) << c.what;
        // Written once per read.
        EXPECT_FALSE(ini.WriteSection()) << c.what;
    }

    // A large store: the other sections' bytes are copied as they stand.
    std::string big;
    for (int i = 0; i < 40000; ++i) big += "[D" + std::to_string(i) + "]\nartist=A " + std::to_string(i) + "\n\n";
    const std::string path = dir + "/big.ini";
    testfiles::WriteFile(path, big);
    CIniFile ini;
    ini.SetPathAbsolute(path);
    ASSERT_TRUE(ini.ReadSectionForUpdate("d20000"));
    EXPECT_EQ(ini.GetValue("D20000", "artist", ""), "A 20000");
    ini.SetValue("D20000", "artist", "B");
    ASSERT_TRUE(ini.WriteSection()) << ini.GetError();
    const std::string old = "[D20000]\nartist=A 20000\n\n";
    std::string expected = big;
    expected.replace(expected.find(old), old.size(), "[D20000]\r\nartist=B\r\n\r\n");
    EXPECT_TRUE(testfiles::ReadFile(path) == expected);
}

TEST(IniFile, WriteSectionThatFailsLeavesTheFileWhole)
{
    const std::string dir = testfiles::MakeTempDir();
    const std::string path = dir + "/store.ini";
    const std::string before = "[A]\r\na=1\r\n\r\n[S]\r\ns=1\r\n\r\n";
    testfiles::WriteFile(path, before);
    CIniFile ini;
    ini.SetPathAbsolute(path);
    ASSERT_TRUE(ini.ReadSectionForUpdate("S"));
    ini.SetValue("S", "s", "2");
    // The file-size limit stands in for a full disk.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = ini.WriteSection();
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written);
    EXPECT_NE(ini.GetError().find("Unable to write"), std::string::npos) << ini.GetError();
    EXPECT_EQ(testfiles::ReadFile(path), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files += e.is_regular_file();
    EXPECT_EQ(files, 1);

    // A file replaced after it was read (another program saved it): the
    // section goes into the bytes that were read, never a mix of both.
    CIniFile again;
    again.SetPathAbsolute(path);
    ASSERT_TRUE(again.ReadSectionForUpdate("S"));
    testfiles::WriteFile(path + ".new", "[Other]\r\no=1\r\n");
    ASSERT_EQ(::rename((path + ".new").c_str(), path.c_str()), 0);
    again.SetValue("S", "s", "3");
    ASSERT_TRUE(again.WriteSection());
    EXPECT_EQ(testfiles::ReadFile(path), "[A]\r\na=1\r\n\r\n[S]\r\ns=3\r\n\r\n");
}
