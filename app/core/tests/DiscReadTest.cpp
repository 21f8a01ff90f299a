// Reading a disc on the virtual drive: audio hidden before track 1 and the
// disc's CD-Text taken as its CD information, through the drive library's
// commands, the main view and the record command.
#include <appcore/Adapters.h>
#include <appcore/DiscRead.h>
#include <appcore/ViewAdapters.h>

#include "CommandFakes.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/CdPlayerIni.h>
#include <trvextract/ScsiRecordDrive.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kSector = 2352;

// `blocks` sectors of loud noise (a fixed pseudo-random sequence); the first
// `silent` of them are digital silence.
std::string NoiseBin(int blocks, int silent)
{
    std::string bin(static_cast<std::size_t>(blocks) * kSector, '\0');
    std::uint32_t x = 12345;
    for (std::size_t i = static_cast<std::size_t>(silent) * kSector; i < bin.size(); ++i) {
        x = x * 1103515245u + 12345u;
        bin[i] = static_cast<char>(x >> 16);
    }
    return bin;
}

// The store is a pair of files in the data folder; tests start without it.
void EmptyStore()
{
    const std::string folder = std::string(std::getenv("XDG_DATA_HOME")) + "/Trovast/";
    std::remove((folder + CCdPlayerIni::kPlayerFile).c_str());
    std::remove((folder + CCdPlayerIni::kExtFile).c_str());
}

// The main view over a virtual drive that serves a CUE sheet.
struct DiscRig {
    DiscRig(const std::string& dir, const std::string& sheet, const std::string& bin)
    {
        ResetProfile();
        EmptyStore();
        settings.RegisterAll();
        testfiles::WriteFile(dir + "/a.bin", bin);
        testfiles::WriteFile(dir + "/a.cue", sheet);
        std::string error;
        auto disc = CDiscImage::LoadCue(dir + "/a.cue", error);
        EXPECT_TRUE(disc) << error;
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
        scsi = std::make_unique<CScsi>(platform);
        EXPECT_EQ(scsi->DllInit(0), 1);
        drive = std::make_unique<CScsiViewDrive>(*scsi);
        cdInfo = std::make_unique<CCddbViewCdInfo>(cddb);
        model = std::make_unique<CMainViewModel>(settings, host, *drive, *drive, *cdInfo, &trace);
    }

    CSettings settings;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    std::unique_ptr<CScsiViewDrive> drive;
    CConnectCddb cddb;
    std::unique_ptr<CCddbViewCdInfo> cdInfo;
    FakeViewHost host;
    TestTrace trace;
    std::unique_ptr<CMainViewModel> model;
};

// Track 1 starts 10 s into the file (block 750); track 2 at 14 s (block 1050).
std::string HiddenSheet(const std::string& track1)
{
    return "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    " + track1 +
           "  TRACK 02 AUDIO\n    INDEX 01 00:14:00\n";
}

const char* const kHiddenTrace = "  Hidden audio before track 1: start 00:02.00 (000150), length 00:10.00 (000750)";

TEST(DiscRead, AudioBeforeTrackOneIsOfferedOnlyWhenAudible)
{
    const struct {
        const char* what;
        const char* track1;
        int silent;  // silent blocks at the start of the file
        int hidden;
    } cases[] = {
        {"noise before track 1", "INDEX 00 00:00:00\n    INDEX 01 00:10:00\n", 0, 750},
        {"silence in the file before track 1", "INDEX 00 00:00:00\n    INDEX 01 00:10:00\n", 750, 0},
        {"a pre-gap the file does not hold", "PREGAP 00:10:00\n    INDEX 01 00:00:00\n", 0, 0},
        {"track 1 right after the 2-second pre-gap", "INDEX 01 00:00:00\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DiscRig rig(testfiles::MakeTempDir("hid"), HiddenSheet(c.track1), NoiseBin(1350, c.silent));
        ASSERT_EQ(rig.model->ReadTocAndCdInfo(), 1);
        const CTocList& list = rig.model->List();
        EXPECT_EQ(list.HasHiddenRow(), c.hidden > 0);
        EXPECT_EQ(rig.trace.Has(kHiddenTrace), c.hidden > 0);
        EXPECT_EQ(list.RowCount(), c.hidden > 0 ? 3 : 2);
        if (c.hidden > 0) {
            EXPECT_EQ(list.Rows()[0].StartBlock(), 150);
            EXPECT_EQ(list.Rows()[0].LengthBlocks(), c.hidden);
            EXPECT_EQ(list.Rows()[1].StartBlock(), 900);  // track 1 unchanged
        }
    }
}

// The trace names the disc by its AccurateRip and MusicBrainz ids right
// after its CDDB id.
TEST(DiscRead, TraceShowsTheDiscIdsAfterTheCddbId)
{
    DiscRig rig(testfiles::MakeTempDir("ids"), HiddenSheet("INDEX 01 00:00:00\n"), NoiseBin(1350, 0));
    rig.cddb.Init(nullptr, &rig.trace, "Trovast", "Options\\Cddb");
    ASSERT_EQ(rig.model->ReadTocAndCdInfo(), 1);
    const std::vector<std::string>& lines = rig.trace.Lines();
    const auto cddb = std::find(lines.begin(), lines.end(), " CDDB ID: 09001202, Total length of CD: 20 sec");
    ASSERT_NE(cddb, lines.end());
    ASSERT_GE(lines.end() - cddb, 3);
    // Blocks 0 and 1050, lead-out 1350: 0 + 1050 + 1350 and 1 + 2*1050 + 3*1350.
    EXPECT_EQ(cddb[1], " AccurateRip id: 002-00000960-00001807-09001202");
    // libdiscid's id of the TOC "1 2 1500 150 1200".
    EXPECT_EQ(cddb[2], " MusicBrainz disc id: HWebEnUd7jbTyKXhN7go15yQcUo-");
}

// Record ALL's selection takes the hidden track; its file holds exactly the
// blocks before track 1, and track 1's file starts where it ends.
TEST(DiscRead, HiddenTrackIsRecordedLikeATrack)
{
    const std::string dir = testfiles::MakeTempDir("hidrec");
    const std::string bin = NoiseBin(1350, 0);
    DiscRig rig(dir, HiddenSheet("INDEX 00 00:00:00\n    INDEX 01 00:10:00\n"), bin);
    const std::string out = testfiles::MakeTempDir("hidout");
    rig.settings.SetString(SET_DEFAULT_SAVE_PATH, out);
    rig.settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
    rig.settings.SetInt(SET_FILENAME_MODE, 1);
    rig.settings.SetInt(SET_SAFETY_REQUEST_WAV_EXIST, 0);
    CMainViewModel& m = *rig.model;
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    m.SelectAll();
    ASSERT_EQ(m.SelectedRows(), (std::vector<int>{0, 1, 2}));

    CScsiRecordDrive recordDrive(*rig.scsi, rig.scsi->GetSelectedCdrom());
    CRecordRun run(recordDrive, nullptr);
    CExtractRunner runner(run, [&m](int row, RecordJob& job) { m.DescribeRow(row, job); });
    CScsiCommandDrive commandDrive(*rig.scsi);
    FakeEncoder encoder;
    CAppFileOps files;
    FakeSound sound;
    CRecordCommand record(rig.settings, m, commandDrive, encoder, runner, files, sound, &rig.trace);
    ScriptedUiHost ui;
    EXPECT_GE(record.Run(), 0);

    const struct {
        const char* file;
        int first, blocks;  // blocks of the image
    } expected[] = {{"Trovast00.wav", 0, 750}, {"Trovast01.wav", 750, 300}, {"Trovast02.wav", 1050, 300}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        // sox reads the WAV independently of our writer.
        int status = 0;
        testfiles::RunCommand("sox '" + out + "/" + e.file + "' -t raw '" + out + "/x.raw' 2>&1", &status);
        ASSERT_EQ(status, 0);
        const std::string raw = testfiles::ReadFile(out + "/x.raw");
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(e.blocks) * kSector);
        EXPECT_TRUE(raw == bin.substr(static_cast<std::size_t>(e.first) * kSector, raw.size()));
    }
}

// Sheet of a disc with CD-Text. The title is 120 bytes with a two-byte
// character across byte 100, so that the record's field cuts before it.
std::string CdTextSheet()
{
    const std::string title = std::string(99, 'T') + "\xC3\xB6" + std::string(19, 'x');
    return "PERFORMER \"Caf\xC3\xA9 Quartet\"\nTITLE \"" + title +
           "\"\nFILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"First\"\n    INDEX 01 00:00:00\n"
           "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n";
}

TEST(DiscRead, CdTextFillsTheInformationOfADiscTheStoreDoesNotKnow)
{
    DiscRig rig(testfiles::MakeTempDir("text"), CdTextSheet(), NoiseBin(600, 0));
    CMainViewModel& m = *rig.model;
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    const TOC& toc = m.Toc();
    EXPECT_STREQ(toc.szArtist, "Caf\xC3\xA9 Quartet");  // Latin-1 on the disc, UTF-8 in the record
    EXPECT_EQ(std::string(toc.szTitle), std::string(99, 'T'));
    EXPECT_STREQ(toc.track[0].szTitle, "First");
    EXPECT_STREQ(toc.track[1].szTitle, "Title 02");  // no CD-Text title: the default stays
    EXPECT_EQ(toc.bDataChanged, 1);                   // may be saved and submitted
    const std::string traced = "  CD information taken from the disc's CD-Text: Caf\xC3\xA9 Quartet / " +
                               std::string(99, 'T');
    EXPECT_TRUE(rig.trace.Has(traced));
    EXPECT_EQ(m.List().CellText(0, 0), "01: First");
    EXPECT_NE(m.ListCaption().find("Caf\xC3\xA9 Quartet"), std::string::npos);

    // Saved from the Edit dialog with another artist: the store now knows the
    // disc, and its entry wins over the CD-Text.
    TOC saved = toc;
    TocSetText(saved.szArtist, "Stored Artist");
    ASSERT_EQ(CCdPlayerIni().WriteToIni(saved), 1);
    const std::size_t lines = rig.trace.Lines().size();
    ASSERT_EQ(m.ReadTocAndCdInfo(), 1);
    EXPECT_STREQ(m.Toc().szArtist, "Stored Artist");
    EXPECT_STREQ(m.Toc().track[0].szTitle, "First");
    EXPECT_EQ(m.Toc().bDataChanged, 1);  // the store keeps the mark until a submission
    for (std::size_t i = lines; i < rig.trace.Lines().size(); ++i)
        EXPECT_EQ(rig.trace.Lines()[i].find("CD-Text"), std::string::npos) << rig.trace.Lines()[i];
}

TEST(DiscRead, DiscWithoutCdTextKeepsTheDefaults)
{
    DiscRig rig(testfiles::MakeTempDir("notext"), HiddenSheet("INDEX 01 00:00:00\n"), NoiseBin(1350, 0));
    ASSERT_EQ(rig.model->ReadTocAndCdInfo(), 1);
    const TOC& toc = rig.model->Toc();
    EXPECT_STREQ(toc.szArtist, "Unknown Artist");
    EXPECT_STREQ(toc.szTitle, "Unknown Title");
    EXPECT_STREQ(toc.track[1].szTitle, "Title 02");
    EXPECT_EQ(toc.bDataChanged, 0);
    EXPECT_TRUE(HoldsDefaultCdInfo(toc));
}

// CD-Text is outside input: texts that would break the store's lines or a
// submission are cleaned; texts that are empty once cleaned are not taken.
TEST(DiscRead, CdTextIsCleanedBeforeItIsTaken)
{
    auto toc = MakeDisc({{1000}, {1000}, {500, true}});
    CCdPlayerIni::SetDefaults(*toc);
    ASSERT_TRUE(HoldsDefaultCdInfo(*toc));
    CdTextInfo text;
    text.disc.performer = "Line\r\nBreak\x7F";
    text.disc.title = " \t ";
    text.tracks[2].title = "Two\tTabs\t";
    text.tracks[3].title = "data track title";
    ASSERT_TRUE(TakeCdTextAsCdInfo(*toc, text));
    EXPECT_STREQ(toc->szArtist, "Line  Break");
    EXPECT_STREQ(toc->szTitle, "Unknown Title");
    EXPECT_STREQ(toc->track[0].szTitle, "Title 01");
    EXPECT_STREQ(toc->track[1].szTitle, "Two Tabs");
    EXPECT_STREQ(toc->track[2].szTitle, "DATA track");  // data tracks keep theirs
    EXPECT_EQ(toc->bDataChanged, 1);
    EXPECT_FALSE(HoldsDefaultCdInfo(*toc));

    // Nothing usable: the record stays as it was.
    auto plain = MakeDisc({{1000}});
    CCdPlayerIni::SetDefaults(*plain);
    CdTextInfo empty;
    empty.disc.songwriter = "Only a songwriter";
    EXPECT_FALSE(TakeCdTextAsCdInfo(*plain, empty));
    EXPECT_EQ(plain->bDataChanged, 0);
}

}  // namespace

// A CP1252 sheet from another ripper: its texts become the CD information as
// UTF-8 (no letter lost), and an ISRC it gives with hyphens is taken while one
// that is no ISRC is dropped with a line in the trace.
TEST(DiscRead, SheetsFromOtherRippersNameAndTraceAsTheyShould)
{
    const std::string sheet = "PERFORMER \"\xC9" "dith Piaf\"\nTITLE \"Caf\xE9 \x96 Live\"\nFILE \"a.bin\" BINARY\n"
                              "  TRACK 01 AUDIO\n    TITLE \"L'Hymne \xE0 l'amour\"\n    ISRC FR-Z03-14-00123\n"
                              "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    ISRC 12345\n    INDEX 01 00:04:00\n";
    DiscRig rig(testfiles::MakeTempDir("cp1252"), sheet, NoiseBin(600, 0));
    ASSERT_EQ(rig.model->ReadTocAndCdInfo(), 1);
    const TOC& toc = rig.model->Toc();
    EXPECT_STREQ(toc.szArtist, "\xC3\x89" "dith Piaf");
    EXPECT_STREQ(toc.szTitle, "Caf\xC3\xA9 ? Live");  // CD-Text carries ISO-8859-1: the dash has no place there
    EXPECT_STREQ(toc.track[0].szTitle, "L'Hymne \xC3\xA0 l'amour");
    bool traced = false;
    for (const std::string& line : rig.trace.Lines())
        traced = traced || (line.find(":9: ISRC 12345 is not 12 letters or digits; the track has no ISRC") != std::string::npos);
    EXPECT_TRUE(traced);
}
