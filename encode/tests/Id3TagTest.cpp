/*
 * Checks ID3 tagging at two levels. The first tests call V1BuildTag and V2BuildTag on a filled
 * EncoderTagInfo and compare the bytes, with SynchSafe and Frames decoding the version 2 layout
 * independently of the builder. The fixture tests then tag a real file in a temporary folder
 * through AddTags or V2WriteTag and look at the bytes, links, modes and message boxes left behind.
 * An answer for an expected box has to be queued before the call that shows it. The last test
 * covers filling the record from a disc's TOC.
 */
#include <trvencode/FreeSpace.h>
#include <trvencode/Id3Tag.h>
#include <trvencode/SaveMp3.h>

#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>

using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// The expected bytes and lengths in several tests are counted from these texts, so a change here
// means recounting there. Track 7 and genre 17 are stored as numbers, not text.
EncoderTagInfo SongInfo()
{
    EncoderTagInfo info{};
    TagSetText(info.szArtist, "Artist");
    TagSetText(info.szAlbum, "Album");
    info.byId3Genre = 17;
    TagSetText(info.szGenre, "Rock");
    TagSetText(info.szYear, "2003");
    info.byTrack = 7;
    TagSetText(info.szTitle, "Song");
    TagSetText(info.szComment, "CD ripper: Trovast, Encoder: LAME (DLL: 1.00, Engine: 3.100)");
    TagSetText(info.szDate, "Dec-14-2003, 10:33:08");
    TagSetText(info.szEncoder, "LAME (DLL: 1.00, Engine: 3.100)");
    return info;
}

// Joins four bytes of seven bits each, highest first. Example: 00 00 10 00 gives 0x10 << 7 = 2048.
// Needs four readable bytes at p.
std::uint32_t SynchSafe(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 21) | (p[1] << 14) | (p[2] << 7) | p[3];
}

// The explicit length 4 keeps the header's last byte, a zero, which would otherwise end the
// string. The 5004 bytes neither start with "ID3" nor hold "TAG", so either mark found later comes
// from tagging.
std::string Mp3Body() { return std::string("\xFF\xFB\x90\x00", 4) + std::string(5000, 'x'); }

// Frames of a version 2 tag in order, as (id, body).
std::vector<std::pair<std::string, std::string>> Frames(const std::vector<std::uint8_t>& tag)
{
    std::vector<std::pair<std::string, std::string>> out;
    // Skips the ten-byte tag header; the frames start right after it.
    std::size_t pos = 10;
    // A zero byte where a frame id should start is padding and ends the walk, as does a rest too
    // short for a frame header.
    while (pos + 10 <= tag.size() && tag[pos] != 0) {
        // Frame sizes in version 2.3 are plain big-endian numbers, unlike the tag size: 128 is 00
        // 00 00 80 here but 00 00 01 00 in the tag header. The body must lie within the tag, since
        // the iterators below are built from this size.
        const std::uint32_t size = (tag[pos + 4] << 24) | (tag[pos + 5] << 16) | (tag[pos + 6] << 8) | tag[pos + 7];
        out.emplace_back(std::string(tag.begin() + static_cast<long>(pos), tag.begin() + static_cast<long>(pos) + 4),
                         std::string(tag.begin() + static_cast<long>(pos) + 10,
                                     tag.begin() + static_cast<long>(pos + 10 + size)));
        pos += 10 + size;
    }
    return out;
}

}  // namespace

TEST(Id3V1, RecordLayoutAndCutComment)
{
    const std::vector<std::uint8_t> rec = V1BuildTag(SongInfo());
    ASSERT_EQ(rec.size(), 128u);
    EXPECT_EQ(std::string(rec.begin(), rec.begin() + 3), "TAG");
    // Reading up to a zero works only because the text is shorter than its 30-byte field; a text
    // that fills the field has no terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 3)), "Song");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 33)), "Artist");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 63)), "Album");
    // The year fills its four bytes completely, so it is compared by range and not as a C string.
    EXPECT_EQ(std::string(rec.begin() + 93, rec.begin() + 97), "2003");
    // "CD ripper: Trovast, " + encoder, cut to 28 bytes without a terminator.
    EXPECT_EQ(std::string(rec.begin() + 97, rec.begin() + 125), "CD ripper: Trovast, LAME (DL");
    // A zero here, followed by a nonzero byte, is how version 1.1 marks byte 126 as a track number
    // instead of comment text.
    EXPECT_EQ(rec[125], 0);
    EXPECT_EQ(rec[126], 7);
    EXPECT_EQ(rec[127], 17);
}

TEST(Id3V2, FramesInOrderWithPaddingAndSynchSafeSize)
{
    const std::vector<std::uint8_t> tag = V2BuildTag(SongInfo());
    ASSERT_GE(tag.size(), 10u);
    EXPECT_EQ(std::string(tag.begin(), tag.begin() + 3), "ID3");
    EXPECT_EQ(tag[3], 3);
    EXPECT_EQ(tag[4], 0);
    EXPECT_EQ(tag[5], 0);
    for (int i = 6; i < 10; ++i) EXPECT_EQ(tag[static_cast<std::size_t>(i)] & 0x80, 0);
    // The size leaves out the ten header bytes. Here ten frame headers (100) and 214 bytes of
    // bodies make 314, padded to 1024, so the whole tag has 1034 bytes.
    const std::uint32_t size = SynchSafe(tag.data() + 6);
    EXPECT_EQ(size % 1024, 0u);
    EXPECT_EQ(size + 10, tag.size());

    const auto frames = Frames(tag);
    // The lengths are given because each body starts with a zero encoding byte. Where a digit
    // follows, the literal is split: "\02003" would be read as the octal escape \020 and then
    // "03". COMM has five bytes before its text: encoding, "eng" and an empty description's
    // terminator.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"TPE1", std::string("\0Artist", 7)},
        {"TALB", std::string("\0Album", 6)},
        {"TYER", std::string("\0" "2003", 5)},
        {"TCON", std::string("\0(17)Rock", 9)},
        {"TIT2", std::string("\0Song", 5)},
        {"TRCK", std::string("\0" "7", 2)},
        {"TRDA", std::string("\0Dec-14-2003, 10:33:08", 22)},
        {"TENC", std::string("\0LAME (DLL: 1.00, Engine: 3.100)", 32)},
        {"TSSE", std::string("\0CD ripper: Trovast, Encoder: LAME (DLL: 1.00, Engine: 3.100)", 61)},
        {"COMM", std::string("\0eng\0CD ripper: Trovast, Encoder: LAME (DLL: 1.00, Engine: 3.100)", 65)},
    };
    EXPECT_EQ(frames, expected);
}

TEST(Id3V2, FrameDataOfExactMultipleGetsAFullKilobyteOfPadding)
{
    // Frame data = 10 headers (100) + encoding bytes (9 + COMM's 5) + "(1)" + "1"
    // = 118 bytes, plus the texts (the comment counts twice). 906 bytes of text
    // make exactly 1024 bytes of frame data, which get a full 1024 of padding.
    EncoderTagInfo info{};
    // The year stays empty, yet its frame still counts with a header and an encoding byte. The
    // texts add up to 2 x 127 for the comment, 5 x 127 for the full ones and 17 for the genre:
    // 906.
    info.byId3Genre = 1;
    info.byTrack = 1;
    TagSetText(info.szComment, std::string(127, 'c'));
    const std::string full(127, 'x');
    TagSetText(info.szArtist, full);
    TagSetText(info.szAlbum, full);
    TagSetText(info.szTitle, full);
    TagSetText(info.szDate, full);
    TagSetText(info.szEncoder, full);
    TagSetText(info.szGenre, std::string(17, 'g'));
    const std::vector<std::uint8_t> tag = V2BuildTag(info);
    EXPECT_EQ(SynchSafe(tag.data() + 6), 2048u);
    EXPECT_EQ(tag.size(), 10u + 2048u);
    // COMM is the last frame, so the comment's last letter ends the frame data at index 1023.
    EXPECT_EQ(tag[10 + 1023], 'c');  // the last byte of the frames
    EXPECT_EQ(tag[10 + 1024], 0);

    TagSetText(info.szGenre, std::string(16, 'g'));  // 1023 bytes: padded to 1024
    // The temporary vector lives until the full expression ends, so the pointer is still valid
    // while SynchSafe reads it.
    EXPECT_EQ(SynchSafe(V2BuildTag(info).data() + 6), 1024u);
}

// The names in a folder, sorted (hidden ones too).
static std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    // directory_iterator promises no order; sorting lets the tests compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folder with an untagged song.mp3, and a scripted host that records
// message boxes.
class Id3Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testfiles::MakeTempDir("id3");
        mp3 = dir + "/song.mp3";
        WriteFile(mp3, Mp3Body());
    }
    // Removes a query set by a test even when an ASSERT ended it early, so that it can't reach the
    // next test.
    void TearDown() override { BnSetFreeSpaceQuery(nullptr); }
    std::string dir, mp3;
    ScriptedUiHost host;
};

TEST_F(Id3Files, TagsReadBackByMutagenAndTwiceGivesTwo)
{
    CSaveMp3 writer;
    // The cast gives the temporary record an address to copy from; it lives until the memcpy is
    // done.
    std::memcpy(&writer.TagInfo(), &static_cast<const EncoderTagInfo&>(SongInfo()), sizeof(EncoderTagInfo));
    writer.AddTags(mp3);
    // translate=False stops mutagen from turning 2.3 frames such as TYER into their 2.4 forms, and
    // load_v1=False stops it from reading the version 1 record into t. That record is parsed
    // separately from the last 128 bytes.
    const std::string script =
        "import sys\n"
        "from mutagen.id3 import ID3, ParseID3v1\n"
        "t = ID3(sys.argv[1], translate=False, load_v1=False)\n"
        "print(t.version, [f for f in t.keys()])\n"
        "for k in ('TPE1','TALB','TYER','TCON','TIT2','TRCK','TENC'):\n"
        "    print(k, t[k].text[0])\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "v1 = ParseID3v1(data[-128:])\n"
        "print('v1', v1['TIT2'].text[0], v1['TPE1'].text[0], v1['TALB'].text[0], v1['TRCK'].text[0])\n";
    WriteFile(dir + "/check.py", script);
    int status = -1;
    const std::string out = testfiles::RunCommand("/usr/bin/python3 " + dir + "/check.py " + mp3, &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("(2, 3, 0)"), std::string::npos) << out;
    EXPECT_NE(out.find("TPE1 Artist\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TCON (17)Rock\n"), std::string::npos) << out;
    EXPECT_NE(out.find("TRCK 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("v1 Song Artist Album 7"), std::string::npos) << out;

    // A second run doesn't replace the tags: it puts another version 2 tag in front and another
    // version 1 record at the end. The size becomes 2 x 1034 + 5004 + 2 x 128 = 7328 bytes.
    writer.AddTags(mp3);
    const std::string all = ReadFile(mp3);
    const std::size_t first = V2BuildTag(SongInfo()).size();
    EXPECT_EQ(all.compare(0, 3, "ID3"), 0);
    EXPECT_EQ(all.compare(first, 3, "ID3"), 0);
    EXPECT_EQ(all.compare(all.size() - 128, 3, "TAG"), 0);
    EXPECT_EQ(all.compare(all.size() - 256, 3, "TAG"), 0);
    EXPECT_EQ(all.size(), 2 * first + Mp3Body().size() + 256);
    EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(Id3Files, SettingsChooseTheTagsAndVorbisGetsNone)
{
    BnProfile().WriteProfileInt("Options\\File", "AddMp3V1Tag", 0);
    CSaveMp3 writer;
    writer.AddTags(mp3);
    std::string all = ReadFile(mp3);
    EXPECT_EQ(all.compare(0, 3, "ID3"), 0);
    EXPECT_NE(all.compare(all.size() - 128, 3, "TAG"), 0);

    // Starts again from an untagged body, with the version 1 tag switched back on, so that a
    // missing tag can only be due to the encoder number.
    WriteFile(mp3, Mp3Body());
    BnProfile().WriteProfileInt("Options\\File", "AddMp3V1Tag", 1);
    CSaveMp3 vorbis;
    vorbis.SetEncoder(ENCODER_VORBIS, false);  // may fail to load: tagging depends on the number only
    vorbis.AddTags(mp3);
    EXPECT_EQ(ReadFile(mp3), Mp3Body());
}

// The rewrite's temporary file once had a fixed name beside the MP3 file
// and was opened through whatever stood there; a rewrite through a link
// replaced the link by a copy.
TEST_F(Id3Files, RewriteNeverFollowsAPlantedLinkAndKeepsTheUsersLink)
{
    const std::string victim = dir + "/victim";
    WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), (mp3 + ".tmp").c_str()), 0);
    EXPECT_TRUE(V2WriteTag(mp3, SongInfo()));
    EXPECT_EQ(ReadFile(victim), "precious");
    EXPECT_EQ(ReadFile(mp3).compare(0, 3, "ID3"), 0);

    const std::string real = dir + "/real.mp3";
    const std::string link = dir + "/link.mp3";
    WriteFile(real, Mp3Body());
    // The relative target is resolved from the link's own folder, not from the working directory.
    ASSERT_EQ(::symlink("real.mp3", link.c_str()), 0);
    EXPECT_TRUE(V2WriteTag(link, SongInfo()));
    struct stat st {};
    // lstat describes the link itself; stat would follow it and show a regular file either way.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(real).compare(0, 3, "ID3"), 0);
    // song.mp3.tmp is the link planted above, still in place. Any further name would be a leftover
    // of a rewrite.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"link.mp3", "real.mp3", "song.mp3", "song.mp3.tmp", "victim"}));
}

TEST_F(Id3Files, RewriteKeepsTheFilesMode)
{
    // With a fixed mask of 022, a file newly created as 0664 would end up as 0644, so that mode
    // survives only if it is set explicitly. The mask belongs to the whole process and is put back
    // after the loop.
    const mode_t saved = ::umask(022);
    // 0444 comes last, so no later round has to write over a read-only file.
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0664}, mode_t{0444}}) {
        SCOPED_TRACE(mode);
        WriteFile(mp3, Mp3Body());
        ASSERT_EQ(::chmod(mp3.c_str(), mode), 0);
        EXPECT_TRUE(V2WriteTag(mp3, SongInfo()));
        struct stat st {};
        ASSERT_EQ(::stat(mp3.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(mp3).compare(0, 3, "ID3"), 0);
    }
    ::umask(saved);
}

namespace {
// Stands in for a query that succeeds but reports less than the 6038 bytes needed.
bool TooLittle(const std::string&, std::int64_t* bytes)
{
    *bytes = 1000;
    return true;
}
// Returning false means the free space could not be found out, which has a message of its own.
bool NoAnswer(const std::string&, std::int64_t*) { return false; }
}  // namespace

TEST_F(Id3Files, FailuresLeaveTheFileAndNoTemporaryFile)
{
    const EncoderTagInfo info = SongInfo();
    const std::size_t tagSize = V2BuildTag(info).size();

    BnSetFreeSpaceQuery(&TooLittle);
    host.AnswerBox(IDOK);
    EXPECT_FALSE(V2WriteTag(mp3, info));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].caption, "Trovast detected an error");
    // The necessary memory is the whole file plus the tag, 5004 + 1034 = 6038 bytes, because the
    // rewrite makes a complete copy before the original goes.
    EXPECT_EQ(host.Boxes()[0].text,
              "Modul:\t\tId3Tag\nFunction:\t\tV2WriteTag\nAction:\t\tGetFreeDiskSpace\nErrornumber:\t0\n\n"
              "Can't add MP3V2 tag: Not enough free memory on drive " + dir + ".\n\nNecessary memory: " +
                  std::to_string(Mp3Body().size() + tagSize) + " bytes\nAvailable memory: 1000 bytes");
    EXPECT_EQ(ReadFile(mp3), Mp3Body());

    // Drops the earlier box, so that index 0 is the one from the next call.
    host.Clear();
    BnSetFreeSpaceQuery(&NoAnswer);
    host.AnswerBox(IDOK);
    EXPECT_FALSE(V2WriteTag(mp3, info));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "Modul:\t\tId3Tag\nFunction:\t\tV2WriteTag\nAction:\t\tGetFreeDiskSpace\n"
                                    "Errornumber:\t0\n\nCan't add MP3V2 tag: Error detecting free disk space on drive " +
                                        dir + ".");
    BnSetFreeSpaceQuery(nullptr);

    // The temporary file cannot be made (beside a name this long its own is too long).
    host.Clear();
    // The name has 244 characters, still within the 255 that Linux file systems commonly allow.
    const std::string longName = dir + "/" + std::string(240, 'x') + ".mp3";
    WriteFile(longName, Mp3Body());
    host.AnswerBox(IDOK);
    EXPECT_FALSE(V2WriteTag(longName, info));
    EXPECT_NE(host.Boxes().at(0).text.find("Can't create temporary MP3 file for writing.\nFile: " + dir + "/."),
              std::string::npos);
    EXPECT_EQ(ReadFile(longName), Mp3Body());
    // Must go before the listing below, which expects song.mp3 alone.
    std::filesystem::remove(longName);

    // Writing stops half way (file size limit): the original stays, the temporary file goes.
    host.Clear();
    host.AnswerBox(IDOK);
    // By default this signal ends the process; when ignored, the write past the limit fails with
    // an error that V2WriteTag can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Room for the whole tag and 100 bytes of audio, so the write breaks off inside the body. Only
    // the soft limit is lowered, which allows raising it again.
    small.rlim_cur = tagSize + 100;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is kept and checked only after the limit is restored, since the limit applies to
    // every file the process writes, test output included.
    const bool ok = V2WriteTag(mp3, info);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadFile(mp3), Mp3Body());
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"song.mp3"});
    EXPECT_NE(host.Boxes().at(0).text.find("Can't write temporary MP3 file."), std::string::npos);

    // A missing file is reported, nothing is created.
    host.Clear();
    host.AnswerBox(IDOK);
    EXPECT_FALSE(V2WriteTag(dir + "/missing.mp3", info));
    EXPECT_NE(host.Boxes().at(0).text.find("Action:\t\tOpen source"), std::string::npos);
    EXPECT_FALSE(testfiles::Exists(dir + "/missing.mp3"));
}

TEST(Id3Text, TextsAreWrittenAsLatin1)
{
    EncoderTagInfo info = SongInfo();
    // The two UTF-8 bytes of the umlaut become the single byte F6. The euro sign has no Latin-1
    // code, so its three bytes become one "?".
    TagSetText(info.szArtist, "Bj\xC3\xB6rk \xE2\x82\xAC");  // o-umlaut, euro sign
    const auto frames = Frames(V2BuildTag(info));
    EXPECT_EQ(frames[0].second, std::string("\0Bj\xF6rk ?", 8));
    const auto rec = V1BuildTag(info);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(rec.data() + 33)), "Bj\xF6rk ?");
}

TEST(TagInfo, FilledFromTheDiscAndTerminated)
{
    static TOC toc{};
    TocSetText(toc.szArtist, "Artist");
    TocSetText(toc.szTitle, "Album");
    toc.byId3Genre = 17;
    TocSetText(toc.szGenre, "Rock");
    TocSetText(toc.szYear, "2003");
    // Entries count from 0, so index 6 is track 7.
    TocSetText(toc.track[6].szTitle, std::string(100, 's').c_str());
    EncoderTagInfo info;
    // Fills the record with nonzero bytes, so a missing terminator or an untouched field shows up.
    std::memset(&info, 0x7F, sizeof info);
    // The date text is in local time, so the zone has to be fixed before the record is filled.
    setenv("TZ", "UTC", 1);
    tzset();
    FillEncoderTagInfo(info, toc, 6, std::string(300, 'e'), 1071398000);  // 2003-12-14 10:33:20 UTC
    EXPECT_STREQ(info.szArtist, "Artist");
    EXPECT_STREQ(info.szAlbum, "Album");
    EXPECT_EQ(info.byTrack, 7);
    EXPECT_EQ(info.byId3Genre, 17);
    EXPECT_EQ(std::string(info.szTitle), std::string(100, 's'));
    EXPECT_STREQ(info.szDate, "Dec-14-2003, 10:33:20");
    // 300 letters are cut to 127, leaving room for the terminator. The comment is cut the same
    // way: 29 characters of lead-in and 98 of the encoder's name.
    EXPECT_EQ(std::strlen(info.szEncoder), 127u);
    EXPECT_EQ(std::strlen(info.szComment), 127u);
    EXPECT_EQ(std::string(info.szComment).rfind("CD ripper: Trovast, Encoder: eee", 0), 0u);

    // Entry -1, audio hidden before track 1: track 0 "hidden", never track 1's title.
    TocSetText(toc.track[0].szTitle, "First");
    // Track numbers are the entry plus one, so -1 gives 0. The title set on entry 0 would show up
    // here if -1 were treated as the first track.
    FillEncoderTagInfo(info, toc, -1, "e", 1071398000);
    EXPECT_EQ(info.byTrack, 0);
    EXPECT_STREQ(info.szTitle, "hidden");
    EXPECT_STREQ(info.szAlbum, "Album");
}
