// Digital playback over a null sound output: the bytes handed to the output
// are the disc's sectors of the chosen range, pause stops the reads, and the
// reported position follows what the output has played.
#include <appcore/DigitalPlayer.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <trvextract/ScsiRecordDrive.h>

#include "ViewTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

/// A sound output that plays exactly what the test pulls from the player.
class NullOutput : public IAudioOutput {
public:
    bool Start() override
    {
        played = 0;
        state = "playing";
        return available;
    }
    void Suspend() override { state = "suspended"; }
    void Resume() override { state = "playing"; }
    void Stop() override { state = "stopped"; }
    long long PlayedUSecs() const override { return played * 1000000 / 176400; }

    /// Pulls until `bytes` arrived or two seconds passed.
    std::vector<std::uint8_t> Consume(CDigitalPlayer& player, std::size_t bytes)
    {
        std::vector<std::uint8_t> out(bytes);
        std::size_t got = 0;
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (got < bytes && std::chrono::steady_clock::now() < deadline) {
            const std::size_t n = player.Pull(out.data() + got, std::min<std::size_t>(bytes - got, 8192));
            if (n == 0 && player.Drained()) break;
            if (n == 0) std::this_thread::sleep_for(1ms);
            got += n;
            played += static_cast<long long>(n);
        }
        out.resize(got);
        return out;
    }

    bool available = true;
    long long played = 0;  // bytes
    std::string state;
};

/// A drive over a disc image whose reads the test can hold back.
class GatedDrive : public IRecordDrive {
public:
    explicit GatedDrive(std::shared_ptr<CDiscImage> disc) : m_disc(std::move(disc)) {}
    int TestUnitReady() override { return 1; }
    int SetCDSpeed(std::uint8_t) override { return 1; }
    int SetReadMode(std::uint8_t audio) override
    {
        modes.push_back(audio);
        return 1;
    }
    int ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t) override
    {
        inRead = true;
        while (hold) std::this_thread::sleep_for(1ms);
        ++reads;
        if (failAt >= 0 && static_cast<int>(lba) >= failAt) return 4;
        for (std::uint32_t i = 0; i < count; ++i) m_disc->ReadRaw(static_cast<int>(lba + i), buffer + i * 2352);
        return 1;
    }
    RecordReadError GetScsiError() override { return {}; }
    void ShowScsiError(int, const char*, const char*, const char*) override {}

    std::atomic<bool> hold{false};
    std::atomic<bool> inRead{false};
    std::atomic<int> reads{0};
    int failAt = -1;
    std::vector<int> modes;

private:
    std::shared_ptr<CDiscImage> m_disc;
};

std::vector<std::uint8_t> ImageBytes(const CDiscImage& disc, int lba, int blocks)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(blocks) * 2352);
    for (int i = 0; i < blocks; ++i) disc.ReadRaw(lba + i, bytes.data() + static_cast<std::size_t>(i) * 2352);
    return bytes;
}

TEST(DigitalPlayer, HandsTheImagesSectorsOfTheRangeToTheOutputThroughTheDrive)
{
    ResetProfile();
    auto disc = CDiscImage::Synthetic({{300, false, 0, ""}, {400, false, 0, ""}});
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);
    ASSERT_GE(scsi.GetCdromCount(), 1);
    CScsiRecordDrive drive(scsi, scsi.GetSelectedCdrom());
    auto toc = MakeDisc({{300}, {400}});
    NullOutput output;
    CDigitalPlayer player(drive, output, *toc);

    // Blocks 250 to 449 of the disc: the end of track 1 and the start of track 2.
    ASSERT_EQ(player.TestUnitReady(), 1);
    ASSERT_EQ(player.PlayMsf(150 + 250, 200), 1);
    const auto bytes = output.Consume(player, 200 * 2352);
    ASSERT_EQ(bytes.size(), 200u * 2352);
    EXPECT_TRUE(bytes == ImageBytes(*disc, 250, 200));
    EXPECT_EQ(player.Pull(nullptr, 0), 0u);

    SCSI_SQC_CURRENT_POSITION pos{};
    ASSERT_EQ(player.ReadCurPos(pos), 1);
    EXPECT_EQ(pos.byAudioStatus, 0x13);  // completed, reported once
    EXPECT_EQ(pos.dwAbsolute, 150u + 450);
    ASSERT_EQ(player.ReadCurPos(pos), 1);
    EXPECT_EQ(pos.byAudioStatus, 0x15);
    EXPECT_EQ(output.state, "stopped");
}

TEST(DigitalPlayer, PositionFollowsWhatTheOutputPlayed)
{
    auto disc = CDiscImage::Synthetic({{300, false, 0, ""}, {400, false, 0, ""}});
    GatedDrive drive(disc);
    auto toc = MakeDisc({{300, false, {}, 150}, {400}});
    NullOutput output;
    CDigitalPlayer player(drive, output, *toc);
    ASSERT_EQ(player.PlayMsf(150 + 100, 500), 1);

    struct Step {
        int blocks;  // played so far
        std::uint8_t track, index;
    } steps[] = {{0, 1, 1}, {40, 1, 1}, {75, 2, 0} /* the 2 s pre-gap of track 2 */, {200, 2, 1}};
    int played = 0;
    for (const Step& s : steps) {
        output.Consume(player, static_cast<std::size_t>(s.blocks - played) * 2352);
        played = s.blocks;
        SCSI_SQC_CURRENT_POSITION pos{};
        ASSERT_EQ(player.ReadCurPos(pos), 1);
        EXPECT_EQ(pos.byAudioStatus, 0x11) << s.blocks;
        EXPECT_EQ(pos.dwAbsolute, 250u + s.blocks) << s.blocks;
        EXPECT_EQ(pos.byTrack, s.track) << s.blocks;
        EXPECT_EQ(pos.byIndex, s.index) << s.blocks;
    }
    // A sink that reports more than it was given cannot move the position ahead.
    output.played += 176400 * 10;
    SCSI_SQC_CURRENT_POSITION pos{};
    player.ReadCurPos(pos);
    EXPECT_EQ(pos.dwAbsolute, 250u + 200);
    player.Stop();
    EXPECT_EQ(drive.modes, (std::vector<int>{1, 0}));  // audio read mode, then the drive's own again
}

TEST(DigitalPlayer, PauseStopsTheReadsAndResumeGoesOn)
{
    auto disc = CDiscImage::Synthetic({{3000, false, 0, ""}});
    GatedDrive drive(disc);
    auto toc = MakeDisc({{3000}});
    NullOutput output;
    CDigitalPlayer player(drive, output, *toc);
    // The first read is held back; the pause comes while it is in flight.
    drive.hold = true;
    ASSERT_EQ(player.PlayMsf(150, 3000), 1);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!drive.inRead && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(drive.inRead);
    std::thread pauser([&] { EXPECT_EQ(player.StopPause(0), 1); });
    // The pause is in force (status "paused") while the read is still held.
    SCSI_SQC_CURRENT_POSITION paused{};
    while (std::chrono::steady_clock::now() < deadline) {
        player.ReadCurPos(paused);
        if (paused.byAudioStatus == 0x12) break;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(paused.byAudioStatus, 0x12);
    drive.hold = false;
    pauser.join();  // returns once the read in flight has ended
    EXPECT_EQ(output.state, "suspended");
    const int reads = drive.reads;
    EXPECT_EQ(reads, 1);
    EXPECT_LT(player.Buffered(), static_cast<std::size_t>(CDigitalPlayer::kBufferBlocks - 13) * 2352);
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(drive.reads, reads);  // no read while paused, though the buffer has room
    EXPECT_EQ(player.Pull(nullptr, 0), 0u);
    SCSI_SQC_CURRENT_POSITION pos{};
    player.ReadCurPos(pos);
    EXPECT_EQ(pos.byAudioStatus, 0x12);
    EXPECT_EQ(player.StopPause(0), -4);  // already paused

    ASSERT_EQ(player.StopPause(1), 1);
    EXPECT_EQ(player.StopPause(1), -5);
    const auto more = output.Consume(player, 300 * 2352);
    EXPECT_EQ(more.size(), 300u * 2352);
    EXPECT_TRUE(more == ImageBytes(*disc, 0, 300));
    EXPECT_GT(drive.reads, reads);
    // The read-ahead stays bounded.
    EXPECT_LE(player.Buffered(), static_cast<std::size_t>(CDigitalPlayer::kBufferBlocks) * 2352);
}

TEST(DigitalPlayer, ReadErrorEndsPlayAndNoDeviceRefusesIt)
{
    auto disc = CDiscImage::Synthetic({{3000, false, 0, ""}});
    GatedDrive drive(disc);
    drive.failAt = 100;
    auto toc = MakeDisc({{3000}});
    NullOutput output;
    CDigitalPlayer player(drive, output, *toc);
    ASSERT_EQ(player.PlayMsf(150, 3000), 1);
    const auto bytes = output.Consume(player, 3000 * 2352);
    EXPECT_LT(bytes.size(), 3000u * 2352);
    EXPECT_GE(bytes.size(), 91u * 2352);  // what was read before the failure plays
    SCSI_SQC_CURRENT_POSITION pos{};
    player.ReadCurPos(pos);
    EXPECT_EQ(pos.byAudioStatus, 0x14);
    EXPECT_FALSE(player.IsActive());

    output.available = false;
    EXPECT_EQ(player.PlayMsf(150, 100), 0);
    EXPECT_FALSE(player.IsActive());
    EXPECT_EQ(player.PlayMsf(100, 100), 0);  // before the first block of the disc
}

}  // namespace
