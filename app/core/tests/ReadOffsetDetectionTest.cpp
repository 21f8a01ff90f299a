// The read offset found with the database's frame-450 values and confirmed
// with whole-track checksums, on a drive that shifts its audio; the drive
// offset list read and searched.
#include "AppTestUtil.h"

#include <appcore/ReadOffsetDetection.h>

#include <gtest/gtest.h>

#include <set>

namespace {

std::uint32_t Sample(std::int64_t s) { return static_cast<std::uint32_t>((s * 2654435761u) ^ (s >> 7) ^ 0x5bd1e995u); }

// A drive that delivers the audio from `offset` samples earlier than asked,
// silence outside the disc, and fails the reads of `bad` blocks.
class ShiftingDrive : public IRecordDrive {
public:
    ShiftingDrive(int offset, std::int64_t leadOut) : m_offset(offset), m_leadOut(leadOut) {}
    int TestUnitReady() override { return 1; }
    int SetCDSpeed(std::uint8_t) override { return 1; }
    int SetReadMode(std::uint8_t) override { return 1; }
    int ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t) override
    {
        return ReadAudio(static_cast<std::int32_t>(lba), count, buffer, false);
    }
    int ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, bool) override
    {
        for (std::uint32_t b = 0; b < count; ++b)
            if (bad.count(lba + static_cast<std::int32_t>(b))) return 0;
        for (std::int64_t i = 0; i < static_cast<std::int64_t>(count) * 588; ++i) {
            const std::int64_t s = static_cast<std::int64_t>(lba) * 588 + i - m_offset;
            const std::uint32_t w = s >= 0 && s < m_leadOut * 588 ? Sample(s) : 0;
            for (int k = 0; k < 4; ++k) buffer[i * 4 + k] = static_cast<std::uint8_t>(w >> (8 * k));
        }
        return 1;
    }
    RecordReadError GetScsiError() override { return {}; }
    void ShowScsiError(int, const char*, const char*, const char*) override {}
    std::set<std::int32_t> bad;

private:
    int m_offset;
    std::int64_t m_leadOut;
};

// The database's block for the disc: each track's v1 (or a wrong one) and frame-450 value.
bncddb::ArBlock Block(const TOC& toc, bool wrongSums)
{
    bncddb::ArBlock block;
    block.disc.tracks = toc.byTracks;
    for (int t = 0; t < toc.byTracks; ++t) {
        const std::int64_t start = (static_cast<std::int64_t>(toc.track[t].msfStart.GetB()) - 150) * 588;
        const std::uint64_t samples = static_cast<std::uint64_t>(toc.track[t].msfLength.GetB()) * 588;
        bncddb::ArTrackChecksum sum(samples, t == 0, t + 1 == toc.byTracks);
        for (std::uint64_t i = 0; i < samples; ++i) {
            const std::uint32_t w = Sample(start + static_cast<std::int64_t>(i));
            const std::uint8_t b[4] = {static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8),
                                       static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 24)};
            sum.Add(b, 4);
        }
        block.entries.push_back({2, wrongSums ? ~sum.V1() : sum.V1(), sum.HasFrame450() ? sum.Frame450() : 0});
    }
    return block;
}

}  // namespace

TEST(ReadOffsetDetection, FindsAndConfirmsTheDrivesOffset)
{
    const auto toc = MakeToc({500, 480, 520});
    const std::int64_t leadOut = 1500;
    const std::vector<bncddb::ArBlock> blocks{Block(*toc, false)};
    // Within six sectors, and beyond them (found when the search widens).
    for (int offset : {6, -1164, 667, 3500, -5000}) {
        ShiftingDrive drive(offset, leadOut);
        const OffsetDetection r = DetectReadOffset(drive, *toc, blocks);
        EXPECT_EQ(r.outcome, OffsetDetection::kFound) << offset;
        EXPECT_EQ(r.offset, offset);
        EXPECT_EQ(r.voters, (std::vector<int>{0, 1, 2})) << offset;
        // The last track only when another fails: track 1 read 5000 samples
        // early would need the lead-in, which is not read (silence instead).
        const std::vector<int> confirmed = offset == -5000 ? std::vector<int>{1, 2} : std::vector<int>{0, 1};
        EXPECT_EQ(r.confirmed, confirmed) << offset;
    }
    ShiftingDrive drive(30, leadOut);
    // Frame-450 values that match but whole checksums that don't: not confirmed.
    EXPECT_EQ(DetectReadOffset(drive, *toc, {Block(*toc, true)}).outcome, OffsetDetection::kNotFound);
    // Cancelled at the first step; a block that can't be read.
    EXPECT_EQ(DetectReadOffset(drive, *toc, blocks, [](const std::string&) { return false; }).outcome,
              OffsetDetection::kCancelled);
    drive.bad = {450};
    const OffsetDetection failed = DetectReadOffset(drive, *toc, blocks);
    EXPECT_EQ(failed.outcome, OffsetDetection::kReadFailed);
    EXPECT_EQ(OffsetDetectionLines(failed), std::vector<std::string>{"Read offset: the drive could not read blocks 444 to 469"});
    // Tracks too short for sector 450 and the sectors around it.
    const auto shortToc = MakeToc({460, 300});
    EXPECT_EQ(DetectReadOffset(drive, *shortToc, {Block(*shortToc, false)}).outcome, OffsetDetection::kNoLongTracks);
}

TEST(ReadOffsetDetection, DriveOffsetList)
{
    auto record = [](int offset, const std::string& name) {
        std::string r(69, '\0');
        r[0] = static_cast<char>(offset & 0xFF);
        r[1] = static_cast<char>(offset >> 8 & 0xFF);
        r.replace(2, std::min<std::size_t>(name.size(), 32), name.substr(0, 32));
        return r;
    };
    const std::string list = record(6, "PLEXTOR - DVDR   PX-716A  ") + record(-1164, "- CD-ROM X") +
                             record(1776, "AVERYLONGVENDOR - A MODEL WHOSE NAME IS CUT");
    std::vector<DriveOffsetEntry> entries;
    std::string why;
    ASSERT_TRUE(ParseDriveOffsets(list, entries, &why));
    ASSERT_EQ(entries.size(), 3u);
    struct {
        const char *vendor, *product;
        int offset;  // 0: not listed
    } cases[] = {
        {"PLEXTOR ", "DVDR   PX-716A  ", 6},  // INQUIRY's blanks
        {"plextor", "dvdr   px-716a", 6},
        {"", "CD-ROM X", -1164},                // no vendor
        {"AVERYLONGVENDOR", "A MODEL WHOSE NAME IS CUT", 1776},  // 32 characters kept
        {"PLEXTOR", "DVDR PX-716A", 0},
        {"PLEXTOR", "", 0},
    };
    for (const auto& c : cases) {
        const DriveOffsetEntry* e = FindDriveOffset(entries, c.vendor, c.product);
        EXPECT_EQ(e ? e->offset : 0, c.offset) << c.vendor << " " << c.product;
    }
    for (const std::string& bad : {std::string(), list.substr(0, 100), list + "x"}) {
        EXPECT_FALSE(ParseDriveOffsets(bad, entries, &why)) << bad.size();
        EXPECT_TRUE(entries.empty());
    }
}
