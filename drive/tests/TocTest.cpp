// TOC, media id, catalogue number and ISRC; readiness retries; the TOC of
// CUE images checked against an independent CUE reader (cd-info).
#include "DriveRig.h"

#include <bnacmd/DemoDisc.h>
#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

struct ClockScope {
    CBnManualClock clock;
    ClockScope() { BnSetClock(&clock); }
    ~ClockScope() { BnSetClock(nullptr); }
};

std::vector<CDiscImage::SyntheticTrack> Audio(int n, int blocks)
{
    return std::vector<CDiscImage::SyntheticTrack>(static_cast<std::size_t>(n), {blocks, false, 0, ""});
}

}  // namespace

// On a single-session disc a data track after the audio keeps the audio
// track's real end; in a later session (an Enhanced CD) the audio ends
// 11,400 blocks before the data track, at the audio session's lead-out.
TEST(Toc, DataTrackAfterAudioEndsTheAudioOnlyInALaterSession)
{
    DriveRig rig({MakeDrive(CDiscImage::Synthetic({{20000, false, 0, ""}, {15000, false, 0, ""}, {30000, true, 0, ""}}))});
    TOC toc;
    ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
    EXPECT_EQ(toc.byTracks, 3);
    EXPECT_EQ(toc.bAudio, 1);
    EXPECT_EQ(toc.track[0].msfStart.GetB(), 150u);
    EXPECT_EQ(toc.track[1].msfStart.GetB(), 20150u);
    EXPECT_EQ(toc.track[1].msfEnd.GetB(), 35150u - 1);
    EXPECT_EQ(toc.track[1].msfLength.GetB(), 15000u);
    EXPECT_EQ(toc.track[2].bAudio, 0);
    EXPECT_EQ(toc.track[3].msfStart.GetB(), 65150u);  // lead-out
    EXPECT_EQ(toc.track[3].byEntry, 3);
    // Media id: tracks 1 and 2 only (the third is data): 00:02.00 + 04:28.50 packed.
    char id[17];
    EXPECT_EQ(CScsi::GetMediaIdToc(&toc, id), 0);
    EXPECT_STREQ(id, "41E32");  // 0x000200 + 0x041C32

    // An Enhanced CD: 12 audio tracks whose session ends at 195,856, the data
    // track at 207,256 in the second session.
    std::vector<CDiscImage::SyntheticTrack> cdx;
    for (int i = 0; i < 11; ++i) cdx.push_back({16000, false, 0, ""});
    cdx.push_back({195856 - 11 * 16000, false, 0, ""});
    cdx.push_back({30000, true, 0, "", 2});
    DriveRig enhanced({MakeDrive(CDiscImage::Synthetic(cdx))});
    ASSERT_EQ(enhanced.scsi->ReadToc(enhanced.Cdrom(), toc), 1);
    EXPECT_EQ(toc.byTracks, 13);
    EXPECT_EQ(toc.track[12].msfStart.GetB(), 207256u + 150);
    EXPECT_EQ(toc.track[11].msfEnd.GetB(), 195856u - 1 + 150);  // a rip stops at the audio session's lead-out
    EXPECT_EQ(toc.track[11].msfLength.GetB(), 195856u - 11 * 16000);

    // Audio in the second session: the first session's last track ends at its
    // lead-out all the same, and all of it can be read.
    DriveRig twoAudio({MakeDrive(CDiscImage::Synthetic({{900, false, 0, ""}, {600, false, 0, "", 2}}))});
    ASSERT_EQ(twoAudio.scsi->ReadToc(twoAudio.Cdrom(), toc), 1);
    EXPECT_EQ(toc.track[1].msfStart.GetB(), 900u + 11400 + 150);
    EXPECT_EQ(toc.track[0].msfLength.GetB(), 900u);
    EXPECT_TRUE(twoAudio.Drive().Disc()->Readable(0, 900));
}

TEST(Toc, FirstTrackOtherThanOneAndNinetyNineTracks)
{
    {
        DriveRig rig({MakeDrive(CDiscImage::Synthetic(Audio(3, 1000), 5))});
        TOC toc;
        ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
        EXPECT_EQ(toc.byTracks, 3);
        EXPECT_EQ(toc.track[2].msfStart.GetB(), 2150u);
        SCSI_SQC_CURRENT_POSITION pos;
        ASSERT_EQ(rig.scsi->ReadSC_CurPos(rig.Cdrom(), pos, 0), SS_COMP);
        EXPECT_EQ(pos.byTrack, 5);
    }
    DriveRig rig({MakeDrive(CDiscImage::Synthetic(Audio(99, 300)))});
    TOC toc;
    ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
    EXPECT_EQ(toc.byTracks, 99);
    EXPECT_EQ(toc.track[98].msfStart.GetB(), 98u * 300 + 150);
    EXPECT_EQ(toc.track[99].msfStart.GetB(), 99u * 300 + 150);
    EXPECT_EQ(toc.track[98].msfLength.GetB(), 300u);
    char id[17];
    EXPECT_EQ(rig.scsi->GetMediaId(&toc, 'Z', id), 0);
    // Sum of the 99 packed start times (computed independently below).
    std::uint32_t sum = 0;
    for (int i = 0; i < 99; ++i) {
        const int f = i * 300 + 150;
        sum += (f / 4500) * 65536u + (f / 75 % 60) * 256u + f % 75;
    }
    char want[17];
    std::snprintf(want, sizeof want, "%X", sum);
    EXPECT_STREQ(id, want);
}

TEST(Toc, SingleTrackMediaIdAddsTheCapacityAndAFailedIdIsReported)
{
    DriveRig rig({MakeDrive(CDiscImage::Synthetic(Audio(1, 9000)))});
    TOC toc;
    ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
    char id[17];
    EXPECT_EQ(CScsi::GetMediaIdToc(&toc, id), 0);
    EXPECT_STREQ(id, "200");  // 00:02.00 and no capacity yet
    ASSERT_EQ(rig.scsi->ReadCdromCapacity(rig.Cdrom(), toc), SS_COMP);
    EXPECT_EQ(toc.dwCapacity, 9149u);
    EXPECT_EQ(CScsi::GetMediaIdToc(&toc, id), 0);
    EXPECT_STREQ(id, "25BD");  // 0x200 + 9149

    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    TOC empty{};
    EXPECT_EQ(rig.scsi->GetMediaId(&empty, 'D', id), -10);
    EXPECT_STREQ(id, "unknown");
    EXPECT_EQ(ui.Boxes().at(0).text, "GetMediaId (drive D) failed.\nReturning error code: -12\n\nCan't read the "
                                     "Media-ID, Edit CD Info is not possible.");
    EXPECT_EQ(rig.scsi->GetMediaIdMci('?', id), -11);
    EXPECT_EQ(rig.scsi->GetMediaIdVolInfo('D', id), -1);
}

TEST(Toc, IsrcWithoutValidBitStaysEmpty)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    TOC toc;
    ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
    std::strcpy(toc.track[1].szIsrc, "stale");
    toc.track[1].bIsrcValid = 1;
    EXPECT_EQ(rig.scsi->ReadSC_ISRC(rig.Cdrom(), toc, 1), SS_COMP);
    EXPECT_EQ(toc.track[1].bIsrcValid, 0);
    EXPECT_STREQ(toc.track[1].szIsrc, "");
}

TEST(Toc, ReadinessRetriesCostNoWallTime)
{
    struct Case {
        int notReady;          // TEST UNIT READY answers that fail
        std::uint8_t asc, ascq;
        int result;
        std::uint64_t slept;
        const char* box;       // empty: none
    } cases[] = {
        {5, 0x04, 0x01, 1, 2500, ""},
        {10, 0x04, 0x03, 1, 5000, ""},
        {11, 0x04, 0x01, -2, 5000, "Logical unit is in process of becoming ready.\nTry again later!"},
        {3, 0x28, 0x00, -2, 0, "Not ready to ready transition (medium may have changed)\nTry again later!"},
    };
    for (const Case& c : cases) {
        ClockScope clock;
        ScriptedUiHost ui;
        if (*c.box) ui.AnswerBox(IDOK);
        DriveRig rig({MakeDrive(StandardDisc())});
        rig.Drive().FailNotReady(c.notReady, c.asc, c.ascq);
        TOC toc;
        EXPECT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), c.result) << c.notReady;
        EXPECT_EQ(clock.clock.Slept(), c.slept) << c.notReady;
        if (*c.box) {
            EXPECT_EQ(ui.Boxes().at(0).text, c.box);
        }
        if (c.result != 1) {
            EXPECT_EQ(toc.bAudio, 0);
        }
    }
}

TEST(Toc, NoDiscAndEmptyAnswerBothSayNoCdRom)
{
    ClockScope clock;
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    ui.AnswerBox(IDOK);
    DriveRig rig({MakeDrive(StandardDisc())});
    rig.Drive().SetNoMedium(true);
    TOC toc;
    EXPECT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), -2);
    EXPECT_EQ(clock.clock.Slept(), 0u);
    rig.Drive().SetNoMedium(false);
    rig.Drive().ShortAnswers(1, 804);  // the READ TOC answer arrives empty
    rig.scsi->TestUnitReady(rig.Cdrom());
    EXPECT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), SS_ERR);
    ASSERT_EQ(ui.Boxes().size(), 2u);
    EXPECT_EQ(ui.Boxes()[0].text, "No CD-ROM in drive");
    EXPECT_EQ(ui.Boxes()[1].text, "No CD-ROM in drive");
}

// The sheets: the demo disc, a disc starting at track 5, and a data track
// before two audio tracks with index 00 and 02. cd-info reads the same files.
TEST(Toc, AgreesWithAnIndependentCueReader)
{
    const std::string dir = testfiles::MakeTempDir("cue");
    DemoDiscOptions demo;
    demo.trackSeconds = {12, 7.5, 20, 4};
    DemoDiscResult made;
    ASSERT_TRUE(MakeDemoDisc(dir, demo, &made, nullptr));
    const std::string zeros(2352 * 1400, '\0');
    testfiles::WriteFile(dir + "/five.bin", zeros.substr(0, 2352 * 1000));
    testfiles::WriteFile(dir + "/five.cue",
                         "FILE \"five.bin\" BINARY\n  TRACK 05 AUDIO\n    INDEX 01 00:00:00\n  TRACK 06 AUDIO\n"
                         "    INDEX 01 00:03:00\n");
    testfiles::WriteFile(dir + "/mixed.bin", zeros);
    testfiles::WriteFile(dir + "/mixed.cue",
                         "CATALOG 4006381333931\nFILE \"mixed.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    INDEX 00 00:05:20\n    INDEX 01 00:07:20\n  TRACK 03 AUDIO\n"
                         "    INDEX 01 00:12:20\n    INDEX 02 00:13:20\n");
    for (const std::string name : {"demo", "five", "mixed"}) {
        SCOPED_TRACE(name);
        const std::string cue = dir + "/" + name + ".cue";
        int status = -1;
        const std::string out = testfiles::RunCommand("cd-info --no-device-info --cue-file '" + cue + "' 2>&1", &status);
        ASSERT_EQ(status, 0) << out;
        // Lines such as "  2: 00:34:00  002400 audio ..." and "170: 01:21:00  005925 leadout".
        std::map<int, std::pair<int, std::string>> theirs;
        std::regex line(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+) (\w+))");
        std::istringstream lines(out);
        std::string l;
        std::string mcn;
        while (std::getline(lines, l)) {
            std::smatch m;
            if (std::regex_search(l, m, line)) theirs[std::stoi(m[1])] = {std::stoi(m[2]), m[3]};
            if (l.rfind("Media Catalog Number (MCN): ", 0) == 0 && l.find("not available") == std::string::npos)
                mcn = l.substr(28);
        }
        ASSERT_FALSE(theirs.empty()) << out;

        std::string error;
        auto disc = CDiscImage::LoadCue(cue, error);
        ASSERT_TRUE(disc) << error;
        DriveRig rig({MakeDrive(disc)});
        std::uint8_t answer[804];
        ASSERT_EQ(rig.scsi->ReadTocRaw(rig.Cdrom(), answer, 0, 0, 0), 1);
        TOC_RAW raw;
        CScsi::FillTocRaw(raw, answer);
        std::map<int, std::pair<int, std::string>> ours;
        for (int i = 0; i <= raw.byLastTrack - raw.byFirstTrack + 1; ++i) {
            const TOC_RAW_ENTRY& e = raw.entry[i];
            const int number = e.byTrack == 0xAA ? 170 : e.byTrack;
            ours[number] = {static_cast<int>(e.dwAddress),
                            number == 170 ? "leadout" : (TocControlIsData(e.byAdrCtrl) ? "data" : "audio")};
        }
        EXPECT_EQ(ours, theirs);
        TOC toc{};
        ASSERT_EQ(rig.scsi->ReadSC_MCN(rig.Cdrom(), toc), SS_COMP);
        EXPECT_EQ(std::string(toc.bMcnValid ? toc.szMcn : ""), mcn);
    }
}

// CD-Text and audio hidden before track 1, through the library's commands.
TEST(Toc, CdTextAndHiddenAudioBeforeTheFirstTrack)
{
    const std::string dir = testfiles::MakeTempDir("hidden");
    std::string bin(2352 * 400, '\0');
    for (std::size_t i = 0; i < bin.size(); ++i) bin[i] = static_cast<char>(i % 251);
    testfiles::WriteFile(dir + "/a.bin", bin);
    struct Case {
        const char* index;  // the sheet's track 1 lines
        int hidden;
    } cases[] = {
        {"INDEX 01 00:00:00\n", 0},                          // track 1 right after the lead-in's 2 seconds
        {"INDEX 00 00:00:00\n    INDEX 01 00:02:00\n", 150},  // audio before track 1
        {"PREGAP 00:03:00\n    INDEX 01 00:00:00\n", 0},      // a longer pre-gap of silence
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.cue", std::string("TITLE \"Disc\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    ") +
                                                 c.index);
        std::string error;
        auto disc = CDiscImage::LoadCue(dir + "/x.cue", error);
        ASSERT_TRUE(disc) << error;
        DriveRig rig({MakeDrive(disc)});
        TOC toc;
        ASSERT_EQ(rig.scsi->ReadToc(rig.Cdrom(), toc), 1);
        int blocks = -1;
        EXPECT_EQ(rig.scsi->FindHiddenAudio(rig.Cdrom(), toc, blocks), 1);
        EXPECT_EQ(blocks, c.hidden) << c.index;
        CdTextInfo text;
        ASSERT_EQ(rig.scsi->ReadCdText(rig.Cdrom(), text), 1);
        EXPECT_EQ(text.disc.title, "Disc");
        EXPECT_EQ(text.tracks[1].title, "First");
    }
    // A disc without CD-Text: the command succeeds with nothing in it.
    DriveRig plain({MakeDrive(StandardDisc())});
    CdTextInfo text;
    EXPECT_EQ(plain.scsi->ReadCdText(plain.Cdrom(), text), 1);
    EXPECT_TRUE(text.Empty());
    // Dither at -72 dBFS is silence; one louder sample is not.
    std::uint8_t pcm[8] = {8, 0, 0xF8, 0xFF, 0, 0, 3, 0};
    EXPECT_FALSE(CScsi::HoldsAudibleSamples(pcm, sizeof pcm));
    pcm[6] = 9;
    EXPECT_TRUE(CScsi::HoldsAudibleSamples(pcm, sizeof pcm));
}

TEST(Toc, SessionGapBeforeTheFirstTrackOfALaterSession)
{
    struct Case {
        std::uint8_t secondControl;  // 0x10 audio, 0x14 data
        int lastSessionFirstTrack;
        std::uint32_t end;
    } cases[] = {
        {0x14, 0, 30150u - 1},          // one session: the real end
        {0x14, 2, 30150u - 1 - 11400},  // data track in the second session
        {0x14, 3, 30150u - 1},          // the later session starts after the data track
        {0x10, 0, 30150u - 1},          // two audio tracks in one session
        {0x10, 2, 30150u - 1 - 11400},  // audio in the second session: the gap all the same
    };
    auto toc = std::make_unique<TOC>();
    for (const Case& c : cases) {
        TOC_RAW raw{};
        raw.byFirstTrack = 1;
        raw.byLastTrack = 2;
        const std::uint8_t numbers[3] = {1, 2, 0xAA}, controls[3] = {0x10, c.secondControl, c.secondControl};
        const std::uint32_t lbas[3] = {0, 30000, 40000};
        for (int i = 0; i < 3; ++i) {
            raw.entry[i].byTrack = numbers[i];
            raw.entry[i].byAdrCtrl = controls[i];
            raw.entry[i].dwAddress = lbas[i];
        }
        raw.wDataLength = 2 + 8 * 3;
        TocFromRaw(raw, *toc);
        CScsi::ApplySessionGap(raw, *toc, c.lastSessionFirstTrack);
        EXPECT_EQ(toc->track[0].msfEnd.GetB(), c.end) << int(c.secondControl) << " " << c.lastSessionFirstTrack;
        EXPECT_EQ(toc->track[0].msfLength.GetB(), c.end - 150 + 1) << c.lastSessionFirstTrack;
        EXPECT_EQ(toc->track[1].msfEnd.GetB(), 40149u);
    }
}
