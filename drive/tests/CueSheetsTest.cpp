// CUE sheets as other CD tools write them: text that is not UTF-8, Windows
// folder separators and letter case, hyphenated ISRCs, gaps kept at the end
// of the previous file, FLAC behind FILE ... WAVE; and CD-Text that has to
// fit one block.
#include "DriveRig.h"

#include <bnacmd/CdText.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Audio whose every byte tells its position, so a sector read from the wrong
// place or the wrong file shows.
std::string Pcm(int blocks, int seed)
{
    std::string pcm(static_cast<std::size_t>(blocks) * 2352, '\0');
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<char>(i * 7 + i / 2352 + static_cast<std::size_t>(seed));
    return pcm;
}

std::string Wave(const std::string& pcm) { return WaveHeader(static_cast<std::uint32_t>(pcm.size())) + pcm; }

std::string Sector(const CDiscImage& disc, int lba)
{
    std::string s(2352, '\0');
    EXPECT_TRUE(disc.ReadRaw(lba, reinterpret_cast<std::uint8_t*>(s.data()))) << lba;
    return s;
}

CdTextInfo CdTextThroughTheDrive(const std::shared_ptr<CDiscImage>& disc)
{
    DriveRig rig({MakeDrive(disc)});
    CdTextInfo text;
    EXPECT_EQ(rig.scsi->ReadCdText(rig.Cdrom(), text), 1);
    return text;
}

}  // namespace

TEST(CueSheets, TextThatIsNotUtf8IsReadAsCp1252)
{
    const std::string dir = testfiles::MakeTempDir("enc");
    testfiles::WriteFile(dir + "/a.bin", Pcm(10, 0));
    struct Case {
        const char* name;
        const char* bom;
        std::string performer;  // bytes in the sheet
        std::string title;
        std::string wantPerformer;  // UTF-8
        std::string wantTitle;
        std::string cdTextTitle;  // what CD-Text (ISO-8859-1) carries back
    } cases[] = {
        // A lead byte before an ASCII letter: the letter stays.
        {"latin1", "", "\xC9" "dith Piaf", "La Vie en Rose", "\xC3\x89" "dith Piaf", "La Vie en Rose", "La Vie en Rose"},
        {"cp1252", "", "Bj\xF6rk", "\x93Joga\x94 \x96 Live", "Bj\xC3\xB6rk",
         "\xE2\x80\x9CJoga\xE2\x80\x9D \xE2\x80\x93 Live", "?Joga? ? Live"},
        {"utf8", "", "\xC3\x89" "dith Piaf", "Caf\xC3\xA9", "\xC3\x89" "dith Piaf", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"utf8 with BOM", "\xEF\xBB\xBF", "\xC3\x89" "dith", "Caf\xC3\xA9", "\xC3\x89" "dith", "Caf\xC3\xA9",
         "Caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.cue", c.bom + ("PERFORMER \"" + c.performer) +
                                                 "\"\nFILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nTITLE \"" + c.title +
                                                 "\"\nINDEX 01 00:00:00\n");
        std::string error;
        auto disc = CDiscImage::LoadCue(dir + "/x.cue", error);
        ASSERT_TRUE(disc) << c.name << ": " << error;
        EXPECT_EQ(disc->CdText().performer, c.wantPerformer) << c.name;
        EXPECT_EQ(disc->Tracks()[0].title, c.wantTitle) << c.name;
        const CdTextInfo text = CdTextThroughTheDrive(disc);
        EXPECT_EQ(text.disc.performer, c.wantPerformer) << c.name;  // all of these exist in ISO-8859-1
        EXPECT_EQ(text.tracks.at(1).title, c.cdTextTitle) << c.name;
    }
}

TEST(CueSheets, LayoutsOfOtherTools)
{
    const std::string dir = testfiles::MakeTempDir("layouts");
    const std::string one = Pcm(225, 1), two = Pcm(100, 2);
    ::mkdir((dir + "/Folder").c_str(), 0700);
    testfiles::WriteFile(dir + "/Folder/01 one.wav", Wave(one));
    testfiles::WriteFile(dir + "/Folder/02 two.wav", Wave(two));
    testfiles::WriteFile(dir + "/cdda.bin", one);
    testfiles::WriteFile(dir + "/twice.bin", one);
    testfiles::WriteFile(dir + "/TWICE.BIN", one);

    // Windows separators and another case, the gap of track 2 at the end of
    // the first file, a hyphenated ISRC and one that is no ISRC at all.
    testfiles::WriteFile(dir + "/gaps.cue",
                         "FILE \"folder\\01 One.wav\" WAVE\n  TRACK 01 AUDIO\n    ISRC AB-CD7-65-43210\n"
                         "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    ISRC NOT-AN-ISRC\n    INDEX 00 00:01:00\n"
                         "FILE \"Folder\\02 two.wav\" WAVE\n    INDEX 01 00:00:00\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/gaps.cue", error);
    ASSERT_TRUE(disc) << error;
    const auto& t = disc->Tracks();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].start, 0);
    EXPECT_EQ(t[0].isrc, "ABCD76543210");
    EXPECT_EQ(t[1].pregapStart, 75);
    EXPECT_EQ(t[1].start, 225);
    EXPECT_EQ(t[1].isrc, "");
    EXPECT_EQ(disc->LeadOut(), 325);
    ASSERT_EQ(disc->Warnings().size(), 1u);
    EXPECT_NE(disc->Warnings()[0].find(":6: ISRC NOT-AN-ISRC is not 12 letters or digits"), std::string::npos);
    EXPECT_EQ(Sector(*disc, 74), one.substr(74 * 2352, 2352));
    EXPECT_EQ(Sector(*disc, 75), one.substr(75 * 2352, 2352));  // the gap, from the first file
    EXPECT_EQ(Sector(*disc, 224), one.substr(224 * 2352, 2352));
    EXPECT_EQ(Sector(*disc, 225), two.substr(0, 2352));
    DriveRig rig({MakeDrive(disc)});
    TOC toc;
    ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
    EXPECT_EQ(toc.track[0].msfLength.GetB(), 225u);  // the gap is counted to the first track's file

    // Refusals still name the file and the reason.
    struct Case {
        std::string sheet;
        std::string error;  // after "<sheet>:"
    } cases[] = {
        {"FILE \"CDDA.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", ""},
        {"FILE \"Twice.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: cannot open DIR/Twice.bin"},
        {"FILE \"none\\x.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: cannot open DIR/none\\x.wav"},
        {"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:03:00\n"
         "FILE \"Folder/02 two.wav\" WAVE\nINDEX 01 00:00:00\n",
         "4: INDEX 00 of track 2 lies at or after the end of DIR/a.wav"},
        {"FILE \"a.wav\" WAVE\nFILE \"Folder/02 two.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "1: FILE without TRACK"},
    };
    testfiles::WriteFile(dir + "/a.wav", Wave(one));
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.cue", c.sheet);
        auto d = CDiscImage::LoadCue(dir + "/x.cue", error);
        if (c.error.empty()) {
            EXPECT_TRUE(d) << c.sheet << error;
            continue;
        }
        EXPECT_FALSE(d) << c.sheet;
        std::string want = dir + "/x.cue:" + c.error;
        for (std::size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
        EXPECT_EQ(error, want);
    }
}

// Audio hidden before track 1 in a file of its own: the whole file is
// track 1's INDEX 00, read from that file.
TEST(CueSheets, HiddenAudioInAFileOfItsOwn)
{
    const std::string dir = testfiles::MakeTempDir("hidden");
    const std::string hidden = Pcm(40, 3), one = Pcm(100, 4);
    testfiles::WriteFile(dir + "/00.wav", Wave(hidden));
    testfiles::WriteFile(dir + "/01.wav", Wave(one));
    testfiles::WriteFile(dir + "/h.cue", "FILE \"00.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
                                         "FILE \"01.wav\" WAVE\n    INDEX 01 00:00:00\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/h.cue", error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 1u);
    EXPECT_EQ(disc->Tracks()[0].pregapStart, 0);
    EXPECT_EQ(disc->Tracks()[0].start, 40);
    EXPECT_EQ(disc->LeadOut(), 140);
    EXPECT_EQ(Sector(*disc, 0), hidden.substr(0, 2352));
    EXPECT_EQ(Sector(*disc, 39), hidden.substr(39 * 2352, 2352));
    EXPECT_EQ(Sector(*disc, 40), one.substr(0, 2352));
}

// FLAC data behind FILE ... WAVE (and FILE ... FLAC) reads as the samples it
// encodes, forwards and backwards; other data names what it holds. The FLAC
// file is made by the flac tool, an outside encoder.
TEST(CueSheets, FlacBehindWaveAndOtherContent)
{
    const std::string dir = testfiles::MakeTempDir("flac");
    const std::string pcm = Pcm(2000, 3);
    testfiles::WriteFile(dir + "/src.wav", Wave(pcm));
    int status = 0;
    testfiles::RunCommand("flac --silent -5 -o '" + dir + "/a.flac' '" + dir + "/src.wav' 2>&1", &status);
    ASSERT_EQ(status, 0) << "the flac tool is needed (tools/install-deps.sh installs it)";
    for (const char* type : {"WAVE", "FLAC"}) {
        testfiles::WriteFile(dir + "/x.cue", std::string("FILE \"a.flac\" ") + type +
                                                 "\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:20:00\n");
        std::string error;
        auto disc = CDiscImage::LoadCue(dir + "/x.cue", error);
        ASSERT_TRUE(disc) << error;
        EXPECT_EQ(disc->LeadOut(), 2000);
        EXPECT_EQ(disc->Tracks()[1].start, 1500);
        for (int lba : {0, 1, 1999, 700, 12, 1500, 1501}) EXPECT_EQ(Sector(*disc, lba), pcm.substr(lba * 2352u, 2352)) << lba;
        std::string run(2352 * 40, '\0');
        int failed = -1;
        ASSERT_TRUE(disc->ReadRawRun(1960, 40, reinterpret_cast<std::uint8_t*>(run.data()), 2352, failed));
        EXPECT_EQ(run, pcm.substr(1960 * 2352u));
        std::uint8_t raw[2352];
        EXPECT_FALSE(disc->ReadRaw(2000, raw));
    }
    struct Case {
        std::string content;
        const char* holds;
    } cases[] = {
        {"ID3\x03" + std::string(60, '\0'), "MP3 data"},
        {"OggS" + std::string(60, '\0'), "Ogg data"},
        {std::string("FORM\0\0\0\x40" "AIFF", 12) + std::string(60, '\0'), "AIFF data"},
        {std::string(64, 'x'), "data of an unknown kind"},
        {"", "nothing"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/b.wav", c.content);
        testfiles::WriteFile(dir + "/x.cue", "FILE \"b.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
        std::string error;
        EXPECT_FALSE(CDiscImage::LoadCue(dir + "/x.cue", error));
        EXPECT_EQ(error, dir + "/x.cue:1: " + dir + "/b.wav is not a WAVE or FLAC file: it holds " + c.holds);
    }
    // FLAC of another shape, and a damaged stream, are refused or fail to read.
    testfiles::WriteFile(dir + "/mono.wav", WaveHeader(4000, 1) + std::string(4000, '\x11'));
    testfiles::RunCommand("flac --silent -o '" + dir + "/mono.flac' '" + dir + "/mono.wav' 2>&1", &status);
    ASSERT_EQ(status, 0);
    testfiles::WriteFile(dir + "/x.cue", "FILE \"mono.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::string error;
    EXPECT_FALSE(CDiscImage::LoadCue(dir + "/x.cue", error));
    EXPECT_EQ(error, dir + "/x.cue:1: " + dir + "/mono.flac is not 16-bit 44.1 kHz stereo FLAC");
    std::string flac = testfiles::ReadFile(dir + "/a.flac");
    for (std::size_t i = flac.size() / 2; i < flac.size() / 2 + 2000; ++i) flac[i] = static_cast<char>(flac[i] ^ 0x5A);
    testfiles::WriteFile(dir + "/a.flac", flac);
    testfiles::WriteFile(dir + "/x.cue", "FILE \"a.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    auto damaged = CDiscImage::LoadCue(dir + "/x.cue", error);
    ASSERT_TRUE(damaged) << error;
    std::string all(2000 * 2352, '\0');
    int failed = -1;
    EXPECT_FALSE(damaged->ReadRawRun(0, 2000, reinterpret_cast<std::uint8_t*>(all.data()), 2352, failed));
    EXPECT_EQ(Sector(*damaged, 3), pcm.substr(3 * 2352u, 2352));  // the stream before the damage still reads
}

// 99 tracks with 160-byte texts need far more than one block's 256 packs: the
// texts are cut so that every track keeps a text and the block stays whole.
TEST(CueSheets, CdTextOfNinetyNineLongTitlesFitsOneBlock)
{
    CdTextInfo text;
    text.disc = CdTextEntry{std::string(160, 'D'), std::string(160, 'P'), std::string(160, 'S')};
    for (int t = 1; t <= 99; ++t) {
        const std::string n = std::to_string(t);
        text.tracks[t] = CdTextEntry{n + std::string(160 - n.size(), 't'), n + std::string(160 - n.size(), 'p'),
                                     n + std::string(160 - n.size(), 's')};
    }
    const auto packs = EncodeCdTextPacks(text, 1, 99);
    ASSERT_EQ(packs.size() % 18, 0u);
    const std::size_t count = packs.size() / 18;
    EXPECT_LE(count, 256u);
    EXPECT_GT(count, 200u);  // cut no more than needed
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(packs[i * 18 + 2], i) << i;  // no sequence number wraps
    EXPECT_EQ(packs[(count - 1) * 18 + 0], 0x8F);
    EXPECT_EQ(packs[(count - 2) * 18 + 4 + 8], count - 1);  // size information: the block's last sequence number
    CdTextInfo back;
    std::string why;
    ASSERT_TRUE(DecodeCdTextPacks(packs.data(), packs.size(), back, &why)) << why;
    ASSERT_EQ(back.tracks.size(), 99u);
    for (int t = 1; t <= 99; ++t) {
        const CdTextEntry& e = back.tracks.at(t);
        EXPECT_GE(e.title.size(), std::to_string(t).size()) << t;
        EXPECT_EQ(text.tracks[t].title.compare(0, e.title.size(), e.title), 0) << t;
        EXPECT_EQ(text.tracks[t].songwriter.compare(0, e.songwriter.size(), e.songwriter), 0) << t;
    }
    // Through the drive as the program reads it: titles of the last tracks too.
    std::vector<CDiscImage::SyntheticTrack> tracks(99, {300, false, 0, ""});
    const std::string dir = testfiles::MakeTempDir("cdtext99");
    testfiles::WriteFile(dir + "/a.bin", std::string(99 * 300 * 2352u, '\0'));
    std::string sheet = "TITLE \"" + std::string(160, 'D') + "\"\nFILE \"a.bin\" BINARY\n";
    for (int t = 1; t <= 99; ++t) {
        char head[64];
        std::snprintf(head, sizeof head, "TRACK %02d AUDIO\n", t);
        const int at = (t - 1) * 300;
        char index[64];
        std::snprintf(index, sizeof index, "INDEX 01 %02d:%02d:%02d\n", at / 4500, at / 75 % 60, at % 75);
        sheet += head + ("TITLE \"" + text.tracks[t].title + "\"\n") + ("PERFORMER \"" + text.tracks[t].performer + "\"\n") + index;
    }
    testfiles::WriteFile(dir + "/x.cue", sheet);
    auto disc = CDiscImage::LoadCue(dir + "/x.cue", why);
    ASSERT_TRUE(disc) << why;
    const CdTextInfo read = CdTextThroughTheDrive(disc);
    ASSERT_EQ(read.tracks.size(), 99u);
    EXPECT_EQ(read.tracks.at(99).title.substr(0, 2), "99");
}
