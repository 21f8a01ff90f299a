// Cue sheets of both layouts read back by the drive library's image reader
// and by cd-info to the disc they were written for.
#include <appcore/CueSheet.h>

#include <bnacmd/VirtualDrive.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// A WAV file of silence holding `blocks` CD blocks (sparse: only the header is written).
void MakeWav(const std::string& path, int blocks)
{
    // A CD block is 2352 bytes, or 588 stereo samples of 4 bytes, so 75 blocks make 176400 bytes,
    // one second of sound. The longest file used here, 2400 blocks, takes 5644800 bytes and fits
    // the 32-bit size fields.
    const std::uint32_t data = static_cast<std::uint32_t>(blocks) * 2352u;
    std::uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                          1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,
                          'd', 'a', 't', 'a', 0, 0, 0, 0};
    // The RIFF size leaves out the first 8 bytes of the file, hence 44 - 8 = 36 header bytes plus
    // the data. Both sizes are copied in the host's byte order, which must be little-endian to
    // give a valid WAV.
    const std::uint32_t riff = data + 36;
    std::memcpy(h + 4, &riff, 4);
    std::memcpy(h + 40, &data, 4);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failing ASSERT_ leaves only this helper; the calling test carries on.
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, h, sizeof h), 44);
    // Growing the file leaves a hole that reads as zeros, which is silence in 16-bit PCM.
    ASSERT_EQ(::ftruncate(fd, 44 + static_cast<off_t>(data)), 0);
    ::close(fd);
}

// The disc: 75 blocks hidden before track 1; track 2 with a gap, INDEX 02
// and 03, pre-emphasis and an ISRC; track 3 with a gap; track 4 without.
// Lead-out at block 2400.
CueDisc Disc()
{
    CueDisc d;
    d.catalog = "0724357148923";
    // A quoted cue string can hold neither a double quote nor a line break. The round trip expects
    // them back as a single quote and a blank.
    d.performer = "The \"Quoted\" Band";
    d.title = "Line\nBreak";
    d.genre = "Rock";
    d.year = "1999";
    d.discId = "2C09610A";
    // Positions are disc blocks counted from 0, including the further indexes of track 2, which
    // are not offsets into 02.wav. The gap of track 2 runs from 750 to 855; a start equal to
    // pregapStart, as in track 4, means no gap.
    d.tracks = {
        {1, 75, 0, {}, false, "", "One", "", "01.wav"},
        {2, 855, 750, {1125, 1200}, true, "USTRV9900002", "Two", "Guest", "02.wav"},
        {3, 1650, 1500, {}, false, "", "Three", "", "03.wav"},
        {4, 2025, 2025, {}, false, "", "Four", "", "04.wav"},
    };
    return d;
}
constexpr int kLeadOut = 2400;

// One row of the round trip. With hidden set, the Tracks layout gets an extra 00.wav, while the
// Single layout gets an image that begins at block 0 instead of 75.
struct Layout {
    const char* name;
    CueLayout layout;
    bool hidden;  // the audio before track 1 is in the files
};

class CueSheetRoundTrip : public ::testing::TestWithParam<Layout> {};

}  // namespace

TEST_P(CueSheetRoundTrip, ReadsBackToTheDisc)
{
    const Layout p = GetParam();
    const std::string dir = testfiles::MakeTempDir("cue");
    CueDisc disc = Disc();
    if (p.layout == CueLayout::Tracks) {
        if (p.hidden) {
            disc.hiddenFile = "00.wav";
            MakeWav(dir + "/00.wav", 75);
        }
        for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
            // A file runs to the start of the next track, so it ends with that track's gap: 01.wav
            // has 855 - 75 = 780 blocks, 105 of them the gap of track 2. The last track runs to
            // the lead-out.
            const int end = i + 1 < disc.tracks.size() ? disc.tracks[i + 1].start : kLeadOut;
            MakeWav(dir + "/" + disc.tracks[i].file, end - disc.tracks[i].start);
        }
    } else {
        disc.imageFile = "disc.wav";
        // The disc block that the first sector of the image stands for. Starting at 75 makes the
        // file 2325 blocks long, and the writer needs this value to turn disc positions into file
        // positions.
        disc.imageStart = p.hidden ? 0 : disc.tracks[0].start;
        MakeWav(dir + "/disc.wav", kLeadOut - disc.imageStart);
    }
    const std::string sheet = BuildCueSheet(disc, p.layout);
    testfiles::WriteFile(dir + "/disc.cue", sheet);
    std::string error;
    auto image = CDiscImage::LoadCue(dir + "/disc.cue", error);
    ASSERT_TRUE(image) << error << "\n" << sheet;
    EXPECT_TRUE(image->Warnings().empty());
    ASSERT_EQ(image->Tracks().size(), disc.tracks.size());
    // Without the hidden audio the files add up to 2325 blocks, so the 75 missing ones must be
    // recovered from the sheet for the lead-out to be 2400.
    EXPECT_EQ(image->LeadOut(), kLeadOut);
    EXPECT_EQ(image->Mcn(), disc.catalog);
    EXPECT_EQ(image->CdText().title, "Line Break");
    EXPECT_EQ(image->CdText().performer, "The 'Quoted' Band");
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        SCOPED_TRACE(i);
        const DiscTrack& got = image->Tracks()[i];
        const CueTrack& want = disc.tracks[i];
        EXPECT_EQ(got.number, want.number);
        EXPECT_EQ(got.start, want.start);
        EXPECT_EQ(got.pregapStart, want.pregapStart);
        // The reader's list has one leading entry that CueTrack::indexes lacks, so it must not be
        // empty here. For track 2 the rest is 1125 and 1200.
        std::vector<int> indexes(got.indexes.begin() + 1, got.indexes.end());
        EXPECT_EQ(indexes, want.indexes);
        // Bit 0 of a track's control field is the pre-emphasis flag.
        EXPECT_EQ((got.control & 1) != 0, want.preEmphasis);
        EXPECT_EQ(got.isrc, want.isrc);
        EXPECT_EQ(got.title, want.title);
    }
    // The hidden audio is read from its file, not made up as silence.
    if (p.hidden) {
        // PREGAP would make a reader generate the silence itself, and the lead-out check alone
        // would not notice the difference.
        EXPECT_EQ(sheet.find("PREGAP"), std::string::npos) << sheet;
    }

    // cd-info reads a single-file sheet whose file starts at block 0 to the
    // same track starts, lead-out and pre-emphasis. It takes the sectors
    // from the file named like the sheet with ".bin", whatever FILE says.
    if (p.layout != CueLayout::Single || !p.hidden) return;
    // The checks above have already run, so a missing tool costs only the comparison with cd-info.
    if (::access("/usr/bin/cd-info", X_OK) != 0) GTEST_SKIP() << "cd-info (libcdio-utils) is not installed";
    const int fd = ::open((dir + "/disc.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kLeadOut) * 2352), 0);
    ::close(fd);
    int status = 0;
    const std::string out = testfiles::RunCommand(
        "cd-info --no-device-info --no-cddb --no-analyze --cue-file '" + dir + "/disc.cue' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // "  2: 00:13:30  000855 audio  false  no    2        yes" (MSF, LSN, ..., pre-emphasis);
    // "170: 00:34:00  002400 leadout ..."
    std::vector<int> starts;
    std::string emphasis;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int track = 0, lsn = 0;
        char msf[16] = {}, type[16] = {};
        // Lines that do not give all four fields, such as headings, are passed over. The lead-out
        // line does match, so its block ends up last in starts; %d reads "000855" as decimal 855.
        if (std::sscanf(line.c_str(), " %d: %15s %d %15s", &track, msf, &lsn, type) != 4) continue;
        starts.push_back(lsn);
        line.erase(line.find_last_not_of(' ') + 1);
        // Trailing blanks are gone by now, so the last column can be compared at the end of the
        // line. The size test keeps the subtraction from wrapping, and the lead-out adds no
        // letter.
        if (std::string(type) == "audio") emphasis += line.size() >= 3 && line.substr(line.size() - 3) == "yes" ? 'y' : 'n';
    }
    std::vector<int> want;
    for (const CueTrack& t : disc.tracks) want.push_back(t.start);
    want.push_back(kLeadOut);
    EXPECT_EQ(starts, want) << out;
    EXPECT_EQ(emphasis, "nynn") << out;
    EXPECT_NE(out.find("Media Catalog Number (MCN): 0724357148923"), std::string::npos) << out;
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, CueSheetRoundTrip,
                         ::testing::Values(Layout{"TracksWithHiddenFile", CueLayout::Tracks, true},
                                           Layout{"TracksWithoutHiddenAudio", CueLayout::Tracks, false},
                                           Layout{"SingleFromBlock0", CueLayout::Single, true},
                                           Layout{"SingleFromTrack1", CueLayout::Single, false}),
                         [](const ::testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

TEST(CueSheet, TracksLayoutPutsEachGapAtTheEndOfTheFileBefore)
{
    CueDisc disc = Disc();
    disc.hiddenFile = "00.wav";
    disc.title.clear();
    disc.performer.clear();
    // Times are minutes:seconds:frames at 75 frames a second, relative to the FILE line above: 270
    // blocks are 3 * 75 + 45, so 00:03:45. A gap puts the FILE line between INDEX 00 and INDEX 01
    // of one track; track 4 has none, so its FILE line comes before TRACK.
    const std::string expected =
        "REM GENRE \"Rock\"\r\n"
        "REM DATE 1999\r\n"
        "REM DISCID 2C09610A\r\n"
        "CATALOG 0724357148923\r\n"
        "FILE \"00.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    TITLE \"One\"\r\n"
        "    INDEX 00 00:00:00\r\n"
        "FILE \"01.wav\" WAVE\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n"
        "    TITLE \"Two\"\r\n"
        "    PERFORMER \"Guest\"\r\n"
        "    ISRC USTRV9900002\r\n"
        "    FLAGS PRE\r\n"
        "    INDEX 00 00:09:00\r\n"  // 750 - 75 blocks into 01.wav
        "FILE \"02.wav\" WAVE\r\n"
        "    INDEX 01 00:00:00\r\n"
        "    INDEX 02 00:03:45\r\n"  // 1125 - 855 = 270 blocks
        "    INDEX 03 00:04:45\r\n"
        "  TRACK 03 AUDIO\r\n"
        "    TITLE \"Three\"\r\n"
        "    INDEX 00 00:08:45\r\n"  // 1500 - 855
        "FILE \"03.wav\" WAVE\r\n"
        "    INDEX 01 00:00:00\r\n"
        "FILE \"04.wav\" WAVE\r\n"
        "  TRACK 04 AUDIO\r\n"
        "    TITLE \"Four\"\r\n"
        "    INDEX 01 00:00:00\r\n";
    EXPECT_EQ(BuildCueSheet(disc, CueLayout::Tracks), expected);
}

TEST(CueSheet, NothingToWrite)
{
    EXPECT_EQ(BuildCueSheet(Disc(), CueLayout::None), "");
    EXPECT_EQ(BuildCueSheet(CueDisc{}, CueLayout::Tracks), "");
    // A catalogue number or ISRC that is not one is left out, not written broken.
    CueDisc disc = Disc();
    disc.catalog = "12345";
    // Written unchecked, the line break in this value would start a new sheet line with FILE.
    disc.tracks[1].isrc = "US\"X\r\nFILE";
    const std::string sheet = BuildCueSheet(disc, CueLayout::Tracks);
    EXPECT_EQ(sheet.find("CATALOG"), std::string::npos);
    EXPECT_EQ(sheet.find("ISRC"), std::string::npos);
}

TEST(CueSheet, LayoutWords)
{
    for (CueLayout l : {CueLayout::None, CueLayout::Tracks, CueLayout::Single}) {
        CueLayout back = CueLayout::None;
        EXPECT_TRUE(ParseCueLayout(CueLayoutName(l), back));
        EXPECT_EQ(back, l);
    }
    // Starting from a value other than None shows that a refused word leaves the output argument
    // alone.
    CueLayout l = CueLayout::Tracks;
    EXPECT_FALSE(ParseCueLayout("image", l));
    EXPECT_FALSE(ParseCueLayout("", l));
    EXPECT_EQ(l, CueLayout::Tracks);
}
