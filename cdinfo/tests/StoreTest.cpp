// The CD information store: exact file bytes, defaults and repairs on
// reading, and the category and genre tables.
#include "CddbTestSupport.h"

#include <bncddb/CdPlayerIni.h>
#include <bncommon/Profile.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <ctime>
#include <set>

using cddbtest::MakeToc;
using CdPlayerIni = cddbtest::Fresh;

namespace {

std::string StoreFile(const char* name) { return BnPrivateProfilePath(name); }

// Tracks 1-3 audio, track 4 data; starts 00:02.00, 03:29.41, 06:40.00, 10:00.00; lead-out 13:20.00.
std::unique_ptr<TOC> ExampleDisc()
{
    auto toc = MakeToc({150, 15716, 30000, 45000}, 60000, {3});
    TocSetText(toc->szArtist, "The Artist");
    TocSetText(toc->szTitle, "The Title");
    TocSetText(toc->track[0].szTitle, "One");
    TocSetText(toc->track[1].szTitle, "Two");
    TocSetText(toc->track[2].szTitle, "Three");
    TocSetText(toc->track[3].szTitle, "DATA track");
    TocSetText(toc->szDiscId, "2f0d2804");
    TocSetText(toc->szCategory, "rock");
    TocSetText(toc->szGenre, "Rock");
    toc->byId3Genre = 17;
    TocSetText(toc->szYear, "1999");
    return toc;
}

}  // namespace

TEST_F(CdPlayerIni, WritesBothFilesByteForByte)
{
    auto toc = ExampleDisc();
    EXPECT_EQ(CCdPlayerIni().WriteToIni(*toc), 1);
    // The markers were added to the caller's record, which now counts as changed.
    EXPECT_STREQ(toc->szExtD, " ID3G:  17 YEAR: 1999");
    EXPECT_EQ(toc->bDataChanged, 1);

    EXPECT_EQ(testfiles::ReadFile(StoreFile("cdplayer.ini")),
              "[12AB34CD]\r\nartist=The Artist\r\ntitle=The Title\r\nnumtracks=4\r\nnumplay=4\r\n"
              "0=One\r\n1=Two\r\n2=Three\r\n\r\n");
    EXPECT_EQ(testfiles::ReadFile(StoreFile("cdplayerextcddb.ini")),
              "[12AB34CD]\r\nDiscId=2f0d2804\r\nRevision=0\r\nDataChanged=1\r\nCategory=rock\r\nGenre=Rock\r\n"
              "Year=1999\r\nExtD= ID3G:  17 YEAR: 1999\r\nEXTT0=\r\nEXTT1=\r\nEXTT2=\r\nEXTT3=\r\n"
              "00Offset=00:02.00\r\n00Length=03:27.41\r\n01Offset=03:29.41\r\n01Length=03:10.34\r\n"
              "02Offset=06:40.00\r\n02Length=03:20.00\r\n\r\n");

    // Reading back: the data track keeps its default title, nothing else is lost.
    auto back = MakeToc({150, 15716, 30000, 45000}, 60000, {3});
    EXPECT_TRUE(CCdPlayerIni().ReadFromIni(*back));
    EXPECT_STREQ(back->szArtist, "The Artist");
    EXPECT_STREQ(back->track[2].szTitle, "Three");
    EXPECT_STREQ(back->track[3].szTitle, "DATA track");
    EXPECT_STREQ(back->szExtD, " ID3G:  17 YEAR: 1999");
    EXPECT_STREQ(back->szYear, "1999");
    EXPECT_EQ(back->bDataChanged, 1);
    EXPECT_EQ(back->szDiscId[0], '\0');  // the disc id is never read back
}

// A store that cannot be replaced (the file-size limit stands in for a full
// disk) keeps its old contents and the write is a failure, not a success.
TEST_F(CdPlayerIni, AFailedWriteIsReportedAndKeepsTheOldStore)
{
    const std::string old = "[OTHER]\r\nartist=Someone\r\n\r\n";
    testfiles::WriteFile(StoreFile("cdplayer.ini"), old);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto toc = ExampleDisc();
    const int result = CCdPlayerIni().WriteToIni(*toc);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(testfiles::ReadFile(StoreFile("cdplayer.ini")), old);
}

// A store file that exists but cannot be read is never replaced by the one
// disc being written: nothing is written, the record keeps its text, and the
// write is a failure.
TEST_F(CdPlayerIni, AStoreThatCannotBeReadIsNotReplaced)
{
    const std::string player = "[OTHER]\r\nartist=Someone\r\n\r\n";
    const std::string ext = "[OTHER]\r\nDiscId=00000000\r\n\r\n";
    struct {
        const char* file;  // the one that cannot be read
        bool fifo;         // a FIFO instead of a file of mode 000
    } cases[] = {{"cdplayer.ini", false}, {"cdplayerextcddb.ini", false}, {"cdplayer.ini", true}};
    testfiles::PermissionsEnforced enforced;
    ASSERT_TRUE(enforced.Active());
    for (const auto& c : cases) {
        for (const char* name : {"cdplayer.ini", "cdplayerextcddb.ini"}) std::remove(StoreFile(name).c_str());
        testfiles::WriteFile(StoreFile("cdplayer.ini"), player);
        testfiles::WriteFile(StoreFile("cdplayerextcddb.ini"), ext);
        const std::string broken = StoreFile(c.file);
        if (c.fifo) {
            std::remove(broken.c_str());
            ASSERT_EQ(::mkfifo(broken.c_str(), 0600), 0);
        } else {
            ::chmod(broken.c_str(), 0);
        }
        auto toc = ExampleDisc();
        EXPECT_EQ(CCdPlayerIni().WriteToIni(*toc), 0) << c.file;
        EXPECT_STREQ(toc->szExtD, "") << c.file;
        EXPECT_EQ(toc->bDataChanged, 0) << c.file;
        ::chmod(broken.c_str(), 0600);
        struct stat st {};
        ASSERT_EQ(::stat(broken.c_str(), &st), 0);
        EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo) << c.file;
        if (!c.fifo) {
            EXPECT_EQ(testfiles::ReadFile(StoreFile("cdplayer.ini")), player) << c.file;
        }
        EXPECT_EQ(testfiles::ReadFile(StoreFile("cdplayerextcddb.ini")), ext) << c.file;
    }
}

TEST_F(CdPlayerIni, RewriteKeepsForeignEntriesAndAddsNoSecondMarker)
{
    testfiles::WriteFile(StoreFile("cdplayer.ini"),
                         "[OTHER]\r\nartist=Someone\r\n\r\n[12AB34CD]\r\n3=Old title\r\nplayer=keep\r\n\r\n");
    auto toc = ExampleDisc();
    TocSetText(toc->szExtD, "Live id3g: 17");  // lower-case marker counts
    TocSetText(toc->szYear, "199");            // three characters: no year marker
    CCdPlayerIni().WriteToIni(*toc);
    EXPECT_STREQ(toc->szExtD, "Live id3g: 17");
    EXPECT_EQ(toc->bDataChanged, 0);
    const std::string player = testfiles::ReadFile(StoreFile("cdplayer.ini"));
    EXPECT_EQ(player.rfind("[OTHER]\r\nartist=Someone\r\n\r\n[12AB34CD]\r\n3=Old title\r\nplayer=keep\r\nartist=", 0),
              0u)
        << player;
}

TEST_F(CdPlayerIni, ReadingSetsDefaultsAndRepairsValues)
{
    struct Case {
        const char* ext;  // section body in cdplayerextcddb.ini
        const char* category;
        int index;
        const char* genre;
        int code;
    } cases[] = {
        {"Category=Jazz\r\nGenre=Jazz\r\n", "Jazz", 5, "Jazz", 8},
        {"Category=pop\r\n", "rock", 9, "Rock", 17},                  // not a category
        {"Category=newage\r\nGenre=newage\r\n", "newage", 7, "New Age", 10},  // not a genre
        {"Category=misc\r\n", "misc", 6, "Rock", 17},
        {"Category=soundtrack\r\nGenre=soundtrack\r\n", "soundtrack", 10, "soundtrack", 24},
        {"", "rock", 9, "Rock", 17},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(StoreFile("cdplayerextcddb.ini"), std::string("[12AB34CD]\r\n") + c.ext);
        auto toc = MakeToc({150, 20000}, 40000);
        EXPECT_TRUE(CCdPlayerIni().ReadFromIni(*toc));
        EXPECT_STREQ(toc->szCategory, c.category) << c.ext;
        EXPECT_EQ(toc->byCategory, c.index) << c.ext;
        EXPECT_STREQ(toc->szGenre, c.genre) << c.ext;
        EXPECT_EQ(toc->byId3Genre, c.code) << c.ext;
        EXPECT_STREQ(toc->track[1].szTitle, "Title 02");
    }

    // Without a media id the defaults stay and the answer is false.
    auto toc = MakeToc({150, 20000}, 40000, {1}, "");
    TocSetText(toc->szArtist, "stale");
    EXPECT_FALSE(CCdPlayerIni().ReadFromIni(*toc));
    EXPECT_STREQ(toc->szArtist, "Unknown Artist");
    EXPECT_STREQ(toc->szTitle, "Unknown Title");
    EXPECT_STREQ(toc->track[0].szTitle, "Title 01");
    EXPECT_STREQ(toc->track[1].szTitle, "DATA track");
}

TEST_F(CdPlayerIni, LongValuesAreCutAtCharacterBoundaries)
{
    // 60 two-byte characters (120 bytes) in a 100-byte field.
    std::string artist;
    for (int i = 0; i < 60; ++i) artist += "\xC3\xA9";
    testfiles::WriteFile(StoreFile("cdplayer.ini"), "[12AB34CD]\r\nartist=" + artist + "\r\n");
    auto toc = MakeToc({150}, 20000);
    CCdPlayerIni().ReadFromIni(*toc);
    EXPECT_EQ(std::string(toc->szArtist), artist.substr(0, 100));
}

// A store copied from an older system holds 8-bit text: the record gets it
// as UTF-8 (CP1252 where it is not UTF-8 already), and writing the record
// back unchanged keeps the text, now in UTF-8.
TEST_F(CdPlayerIni, TextThatIsNotUtf8IsReadAsCp1252)
{
    testfiles::WriteFile(StoreFile("cdplayer.ini"),
                         "[12AB34CD]\r\nartist=Bj\xF6rk\r\ntitle=D\xE9\x62ut \x96 Live\r\n0=J\xF3ga\r\n"
                         "1=Caf\xC3\xA9\r\n");
    testfiles::WriteFile(StoreFile("cdplayerextcddb.ini"), "[12AB34CD]\r\nExtD=\x93quoted\x94\r\nEXTT0=na\xEFve\r\n");
    auto toc = MakeToc({150, 20000}, 40000);
    ASSERT_TRUE(CCdPlayerIni().ReadFromIni(*toc));
    EXPECT_STREQ(toc->szArtist, "Bj\xC3\xB6rk");
    EXPECT_STREQ(toc->szTitle, "D\xC3\xA9" "but \xE2\x80\x93 Live");
    EXPECT_STREQ(toc->track[0].szTitle, "J\xC3\xB3ga");
    EXPECT_STREQ(toc->track[1].szTitle, "Caf\xC3\xA9");  // UTF-8 stays as it is
    EXPECT_STREQ(toc->szExtD, "\xE2\x80\x9Cquoted\xE2\x80\x9D");
    EXPECT_STREQ(toc->track[0].szExtT, "na\xC3\xAFve");
    EXPECT_EQ(CCdPlayerIni().WriteToIni(*toc), 1);
    auto again = MakeToc({150, 20000}, 40000);
    ASSERT_TRUE(CCdPlayerIni().ReadFromIni(*again));
    EXPECT_STREQ(again->szArtist, "Bj\xC3\xB6rk");
    EXPECT_STREQ(again->track[0].szExtT, "na\xC3\xAFve");
}

TEST(CddbTables, RowsCodesAndLookups)
{
    // Every code 0-125 exactly once, sorted by name ignoring case, except
    // that "Pop/Funk" stands before "Pop-Folk".
    std::set<int> codes;
    for (const BnCddbTableRow& row : kBnCddbGenres) codes.insert(row.byCode);
    EXPECT_EQ(codes.size(), 126u);
    EXPECT_EQ(*codes.rbegin(), 125);
    EXPECT_STREQ(kBnCddbGenres[0].szName, "Acapella");
    EXPECT_STREQ(kBnCddbGenres[6].szName, "AlternRock");
    EXPECT_STREQ(kBnCddbGenres[125].szName, "Vocal");
    for (std::size_t i = 1; i < 126; ++i) {
        std::string a = kBnCddbGenres[i - 1].szName, b = kBnCddbGenres[i].szName;
        if (a == "Pop/Funk" && b == "Pop-Folk") continue;
        EXPECT_LT(strcasecmp(a.c_str(), b.c_str()), 0) << a << " / " << b;
    }

    struct Genre {
        const char* name;
        int code;
    } genres[] = {{"Blues", 0},        {"Hard Rock", 79}, {"Folk", 80},       {"AlternRock", 40}, {"pop/funk", 62},
                  {"PSYCHADELIC", 67}, {"Bebob", 85},     {"Acapella", 123}, {"Dance Hall", 125}, {"Rock", 17}};
    for (const Genre& g : genres) {
        EXPECT_EQ(CCdPlayerIni::GetGenreCode(g.name), g.code) << g.name;
        EXPECT_TRUE(strcasecmp(CCdPlayerIni::GetGenreName(static_cast<unsigned char>(g.code)).c_str(), g.name) == 0);
    }
    EXPECT_EQ(CCdPlayerIni::GetGenreCode("newage"), 255);
    EXPECT_EQ(CCdPlayerIni::GetGenreName(126), "");
    EXPECT_EQ(CCdPlayerIni::IsValidGenre("Psychedelic"), 0);  // the list's spelling is "Psychadelic"

    const char* categories[] = {"blues", "classical", "country", "data",   "folk",      "jazz",
                                "misc",  "newage",    "reggae",  "rock", "soundtrack"};
    const int defaults[] = {0, 32, 2, 17, 80, 8, 17, 10, 16, 17, 24};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(CCdPlayerIni::GetCategoryIndex(categories[i]), i);
        EXPECT_EQ(CCdPlayerIni::GetCategoryName(static_cast<unsigned char>(i)), categories[i]);
        EXPECT_EQ(kBnCddbCategories[i].byCode, defaults[i]);
    }
    EXPECT_EQ(CCdPlayerIni::GetCategoryIndex("SoundTrack"), 10);
    EXPECT_EQ(CCdPlayerIni::GetCategoryIndex("pop"), 255);
    EXPECT_EQ(CCdPlayerIni::IsValidCategory("Jazz"), 1);
    EXPECT_EQ(CCdPlayerIni::GetCategoryName(11), "");
}

namespace {

void Touch(const std::string& path, const std::string& content, std::time_t when)
{
    testfiles::WriteFile(path, content);
    const timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::time_t MTime(const std::string& path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mtime;
}

}  // namespace

TEST_F(CdPlayerIni, BackupGenerationsRotateOncePerDay)
{
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const std::string dir = testfiles::MakeTempDir("backup");
    const std::time_t day = 1050497674;  // 2003-04-16 12:54:34 UTC
    Touch(StoreFile("cdplayer.ini"), "live", day);
    Touch(StoreFile("cdplayerextcddb.ini"), "live ext", day);

    CCdPlayerIni::BackupCdPlayerIni(0, dir);  // off
    EXPECT_FALSE(testfiles::Exists(dir + "/cdplayer.ini.001"));

    CCdPlayerIni::BackupCdPlayerIni(3, dir + "/");  // first generation
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.001"), "live");
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayerextcddb.ini.001"), "live ext");
    EXPECT_EQ(MTime(dir + "/cdplayer.ini.001"), day);  // the copy keeps the source's time

    // Generations 1-3 exist; the store changed again a day later.
    Touch(dir + "/cdplayer.ini.002", "g2", day - 86400);
    Touch(dir + "/cdplayer.ini.003", "g3", day - 2 * 86400);
    Touch(StoreFile("cdplayer.ini"), "newer", day + 86400);
    CCdPlayerIni::BackupCdPlayerIni(3, dir);
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.001"), "newer");
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.002"), "live");
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.003"), "g2");
    EXPECT_EQ(MTime(dir + "/cdplayer.ini.002"), day);
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayerextcddb.ini.002"), "live ext");

    // The same day again: nothing changes.
    Touch(StoreFile("cdplayer.ini"), "same day", day + 86400 + 3600);
    CCdPlayerIni::BackupCdPlayerIni(3, dir);
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.001"), "newer");
    EXPECT_EQ(testfiles::ReadFile(dir + "/cdplayer.ini.003"), "g2");
}
