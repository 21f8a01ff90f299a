// The search for pre-gaps, index 02+ and pre-emphasis over the Q sub-channel
// of the virtual drive serving a CUE sheet.
#include <trvextract/GapFinder.h>
#include <trvextract/ScsiRecordDrive.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Block addresses by hand from the sheet: track 1 hides 75 blocks before its
// INDEX 01; track 2 has a 105-block gap inside the file, INDEX 02/03 and
// pre-emphasis; track 3 a PREGAP of silence (150 blocks, not in the file).
const char* kSheet =
    "FILE \"disc.bin\" BINARY\n"
    "  TRACK 01 AUDIO\n"
    "    INDEX 00 00:00:00\n"
    "    INDEX 01 00:01:00\n"
    "  TRACK 02 AUDIO\n"
    "    FLAGS PRE\n"
    "    INDEX 00 00:10:00\n"
    "    INDEX 01 00:11:30\n"
    "    INDEX 02 00:15:00\n"
    "    INDEX 03 00:16:00\n"
    "  TRACK 03 AUDIO\n"
    "    PREGAP 00:02:00\n"
    "    INDEX 01 00:20:00\n"
    "  TRACK 04 AUDIO\n"
    "    INDEX 01 00:25:00\n";

// Fails every n-th Q read, or all of them (n = 1).
class FlakyQ : public CScsiRecordDrive {
public:
    using CScsiRecordDrive::CScsiRecordDrive;
    // Zero lets each read through; a positive n makes reads n, 2n, 3n and so on return 4. With 3,
    // calls 3, 6 and 9 fail.
    int every = 0;
    int ReadQ(std::int32_t lba, std::uint8_t* q) override
    {
        // The test for a positive value comes first because a remainder by zero is undefined; it
        // also means calls are not counted while failures are off. The count is not reset when
        // `every` changes, so a later round starts at whatever phase the earlier one left.
        if (every > 0 && ++m_calls % every == 0) return 4;
        return CScsiRecordDrive::ReadQ(lba, q);
    }

private:
    int m_calls = 0;
};

// Loads the sheet as a virtual disc, puts a drive on top of it and builds the matching TOC by
// hand, so the finder is given only the INDEX 01 positions and has to get the rest from Q.
class GapFinderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::remove(BnProfile().GetPath().c_str());
        const std::string dir = testfiles::MakeTempDir("gaps");
        // The sheet gives no end for its last track, so the file size has to: 2250 blocks in the
        // file plus the 150 of PREGAP put the lead-out at 2400.
        testfiles::WriteFile(dir + "/disc.bin", std::string(2250u * 2352u, '\0'));
        testfiles::WriteFile(dir + "/disc.cue", kSheet);
        std::string error;
        disc = CDiscImage::Load(dir + "/disc.cue", error);
        // A fatal failure here leaves SetUp and skips the test body, so the null disc is not used
        // further down.
        ASSERT_TRUE(disc) << error;
        // The platform is set up before `CScsi` is built on it: an empty sysfs folder and an
        // explicit list of one virtual drive, so that entry 0 of the list below is the drive with
        // this disc.
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->virtualDrivesFromSettings = false;
        platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
        scsi = std::make_unique<CScsi>(platform);
        ASSERT_EQ(scsi->DllInit(0), 1);
        drive = std::make_unique<FlakyQ>(*scsi, scsi->Cdroms()[0]);
        // The TOC as the drive reports it: INDEX 01 of each track.
        toc = std::make_unique<TOC>();
        const auto& tracks = disc->Tracks();
        toc->byTracks = static_cast<std::uint8_t>(tracks.size());
        // Runs one step past the last track: with four tracks, entry 4 takes the lead-out, and
        // that step also gives track 4 its length, 2400 - 2025 = 375.
        for (std::size_t i = 0; i <= tracks.size(); ++i) {
            const int start = i < tracks.size() ? tracks[i].start : disc->LeadOut();
            // TOC addresses count from 150 blocks before block 0, so track 2 at 855 is stored as
            // 1005. Lengths are differences and need no offset.
            toc->track[i].msfStart.SetB(static_cast<std::uint32_t>(start + 150));
            toc->track[i].bAudio = i < tracks.size();
            if (i > 0)
                toc->track[i - 1].msfLength.SetB(static_cast<std::uint32_t>(start - tracks[i - 1].start));
        }
    }

    ScriptedUiHost host;
    std::shared_ptr<CDiscImage> disc;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    // Declared before `drive`, which is built on `*scsi`: members are destroyed in reverse order,
    // so the drive goes first.
    std::unique_ptr<CScsi> scsi;
    std::unique_ptr<FlakyQ> drive;
    std::unique_ptr<TOC> toc;
};

}  // namespace

TEST_F(GapFinderTest, FindsPregapsIndexesAndEmphasisEvenWhenQReadsFail)
{
    struct Expect {
        // Block numbers without the 150 offset. Track 3 starts at 1500 in the file, and its PREGAP
        // moves it to 1650; track 4 moves from 1875 to 2025 likewise.
        int track, start, pregapStart;
        std::vector<int> indexes;
        bool emphasis;
    };
    const std::vector<Expect> expected = {
        {1, 75, 0, {}, false},
        {2, 855, 750, {1125, 1200}, true},
        {3, 1650, 1500, {}, false},
        {4, 2025, 2025, {}, false},
    };
    // No failures, then each third read, then each second one. The results must be the same in all
    // three rounds.
    for (int every : {0, 3, 2}) {
        SCOPED_TRACE(every);
        drive->every = every;
        CGapFinder finder(*drive);
        std::vector<TrackGaps> gaps;
        EXPECT_EQ(finder.Find(*toc, gaps), 1);
        ASSERT_EQ(gaps.size(), expected.size());
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(gaps[i].track, expected[i].track);
            EXPECT_EQ(gaps[i].start, expected[i].start);
            EXPECT_EQ(gaps[i].pregapStart, expected[i].pregapStart);
            EXPECT_EQ(gaps[i].indexes, expected[i].indexes);
            EXPECT_EQ(gaps[i].preEmphasis, expected[i].emphasis);
            EXPECT_TRUE(gaps[i].found);
        }
        // A binary search, not a scan of the disc's 2,400 blocks.
        EXPECT_LT(finder.Reads(), 200);
    }
}

TEST_F(GapFinderTest, ADriveWithoutQKeepsTheTocStarts)
{
    // Any count modulo 1 is zero, so no Q read succeeds.
    drive->every = 1;
    CGapFinder finder(*drive);
    std::vector<TrackGaps> gaps;
    // Zero reports that nothing was found, yet the list still gets one entry per track, with the
    // pre-gap start equal to the track start.
    EXPECT_EQ(finder.Find(*toc, gaps), 0);
    ASSERT_EQ(gaps.size(), 4u);
    for (const TrackGaps& g : gaps) {
        EXPECT_FALSE(g.found);
        EXPECT_EQ(g.pregapStart, g.start);
        EXPECT_TRUE(g.indexes.empty());
    }
}

TEST(QPosition, DecodesOnlyPositions)
{
    // Track 2, index 0, pre-emphasis; absolute 00:12:00 -> block 750.
    const std::uint8_t good[16] = {0x11, 0x02, 0x00, 0x00, 0x01, 0x30, 0, 0x00, 0x12, 0x00};
    // The first byte holds control in its high half and ADR in its low half, so 0x11 gives 1 for
    // both. The times are BCD: 12 seconds are 900 blocks, less 150 gives 750.
    QPosition q;
    ASSERT_TRUE(DecodeQPosition(good, q));
    EXPECT_EQ(q.track, 2);
    EXPECT_EQ(q.index, 0);
    EXPECT_EQ(q.control, 1);
    EXPECT_EQ(q.lba, 750);
    const std::uint8_t mcn[16] = {0x02, 0x12, 0x34};                           // ADR 2: the catalogue number
    const std::uint8_t badBcd[16] = {0x01, 0x0A, 0x01, 0, 0, 0, 0, 0, 0x02, 0};  // track 0Ah
    // Both digits are valid BCD here, so the range of the seconds has to be checked as well.
    const std::uint8_t badTime[16] = {0x01, 0x01, 0x01, 0, 0, 0, 0, 0, 0x60, 0};  // second 60
    EXPECT_FALSE(DecodeQPosition(mcn, q));
    EXPECT_FALSE(DecodeQPosition(badBcd, q));
    EXPECT_FALSE(DecodeQPosition(badTime, q));
}
