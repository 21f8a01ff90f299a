// Secure reading against a virtual drive that misbehaves: every fault set in
// every mode, asserting the written audio against the image, the re-reads
// and exactly the ranges the reader could not be sure of.
#include <trvextract/RecordRun.h>
#include <trvextract/ScsiRecordDrive.h>
#include <trvextract/SecureRead.h>

#include <bnacmd/DriveFaults.h>
#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Clock.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kPregap = 150;
constexpr int kTrack = 1000;  // blocks per track (13.3 s), three tracks
constexpr int kTracks = 3;
constexpr int kLeadOut = kPregap + kTracks * kTrack;

// The disc's samples of [lba, lba + blocks); the first `zeroHead` samples of
// the disc and its last `zeroTail` read as silence (a drive that cannot overread).
std::string Expected(int lba, int blocks, int zeroHead = 0, int zeroTail = 0, int leadOut = kLeadOut)
{
    std::string s(static_cast<std::size_t>(blocks) * 2352, '\0');
    for (int b = 0; b < blocks; ++b)
        CDiscImage::SyntheticAudio(lba + b, reinterpret_cast<std::uint8_t*>(&s[static_cast<std::size_t>(b) * 2352]));
    for (long long i = 0; i < static_cast<long long>(blocks) * 588; ++i) {
        const long long sample = static_cast<long long>(lba) * 588 + i;
        if (sample < zeroHead || sample >= static_cast<long long>(leadOut) * 588 - zeroTail)
            std::memset(&s[static_cast<std::size_t>(i) * 4], 0, 4);
    }
    return s;
}

class SecureRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::remove(BnProfile().GetPath().c_str());
        BnProfile().WriteProfileInt("Options\\Read", "DeleteNullSamplesStart", 0);
        BnProfile().WriteProfileInt("Options\\Read", "DeleteNullSamplesEnd", 0);
        BnSetClock(&clock);
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->virtualDrivesFromSettings = false;
        Insert(kTracks, kTrack);
        trace.Create(BnRect{}, &parent, 1, WND_TYPE_LIST, "Courier");
    }
    // A disc of `tracks` tracks of `blocks` blocks in a drive of its own.
    void Insert(int tracks, int blocks)
    {
        std::vector<CDiscImage::SyntheticTrack> list(static_cast<std::size_t>(tracks),
                                                     CDiscImage::SyntheticTrack{blocks, false, 0, {}, 1});
        list[0].pregap = kPregap;
        disc = CDiscImage::Synthetic(list);
        virt = std::make_shared<CVirtualDrive>(disc);
        platform->SetVirtualDrives({virt});
        drive.reset();
        scsi = std::make_unique<CScsi>(platform);
        ASSERT_EQ(scsi->DllInit(0), 1);
        drive = std::make_unique<CScsiRecordDrive>(*scsi, scsi->Cdroms()[0]);
    }
    void TearDown() override { BnSetClock(nullptr); }

    void Faults(const std::string& text)
    {
        DriveFaults f;
        std::string error;
        ASSERT_TRUE(ParseDriveFaults(text, f, error)) << error;
        virt->SetFaults(f);
    }
    // Rips track `track` (0-based) to a WAV file; returns its audio.
    std::string Rip(int track, const SecureReadSettings& s, int* result = nullptr, int blocks = kTrack)
    {
        RecordJob job;
        job.pProgress = &dlg;
        job.strFile = dir + "/t.wav";
        job.nStart = 0;
        job.nLength = static_cast<std::uint32_t>(blocks);
        job.byMode = 0;
        job.strRowName = "Track";
        job.dwRowStart = static_cast<std::uint32_t>(disc->Tracks()[static_cast<std::size_t>(track)].start) + 150;
        CRecordRun run(*drive, &trace);
        run.SetSecureSettings(s);
        const int r = run.Record(job);
        if (result) *result = r;
        report = run.LastReport();
        const std::string file = testfiles::ReadFile(dir + "/t.wav");
        if (file.size() < 46) return std::string();
        std::uint32_t size = 0;
        std::memcpy(&size, file.data() + 42, 4);
        return file.substr(46, size);
    }
    static SecureReadSettings Mode(SecureReadMode mode, int offset = 0)
    {
        SecureReadSettings s;
        s.mode = mode;
        s.offset = offset;
        return s;
    }

    CBnManualClock clock;
    ScriptedUiHost host;
    std::shared_ptr<CDiscImage> disc;
    std::shared_ptr<CVirtualDrive> virt;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    std::unique_ptr<CScsiRecordDrive> drive;
    CRecordProgressDlg dlg;
    CBnNullTraceParent parent;
    COutput trace;
    TrackReadReport report;
    std::string dir = testfiles::MakeTempDir("secure");
};

}  // namespace

// Recoverable faults: the corrected modes give the image's audio, burst does not.
TEST_F(SecureRead, RecoverableFaultsGiveTheImageAndBurstShowsTheyAreReal)
{
    constexpr auto B = SecureReadMode::Burst, S = SecureReadMode::Secure, P = SecureReadMode::Paranoia;
    struct Case {
        const char* faults;
        SecureReadMode mode;
        int offset;       // correction given to the reader
        bool identical;   // the audio equals the image (with silence where the drive cannot reach)
        int zeroHead, zeroTail;
        int lastTrack;    // tracks 0..lastTrack are compared
        bool trustC2 = false;
    } cases[] = {
        {"OFFSET 6", B, 0, false, 0, 0, 2},
        {"OFFSET 6", S, 6, true, 0, 6, 2},
        {"OFFSET 6", B, 6, true, 0, 6, 2},
        {"OFFSET +667 OVERREAD", S, 667, true, 0, 0, 2},
        {"OFFSET +667", S, 667, true, 0, 667, 2},
        {"OFFSET -1164 OVERREAD", P, -1164, true, 0, 0, 2},
        {"OFFSET -1164", S, -1164, true, 1164, 0, 2},
        {"OFFSET 2000", S, 2000, true, 0, 2000, 2},
        {"OFFSET 2000 OVERREAD", S, 2000, true, 0, 0, 2},
        {"OFFSET 2000 OVERREAD", B, 0, false, 0, 0, 2},
        // Jitter: a read at the disc's end cannot deliver what lies past it, so the last track is left out.
        {"JITTER 300; SEED 11", B, 0, false, 0, 0, 1},
        {"JITTER 300; SEED 11", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 1", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 2", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 3", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 4", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 5", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 6", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 7", P, 0, true, 0, 0, 1},
        {"JITTER 300; SEED 8", P, 0, true, 0, 0, 1},
        {"SCATTER 0.1 FLAKY; SEED 5", B, 0, false, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; SEED 5", S, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; SEED 5", P, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; C2; SEED 5", S, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; C2 MISS 50; SEED 5", S, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; CACHE 2048; SEED 5", B, 0, false, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; CACHE 2048; SEED 5", S, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; CACHE 2048; SEED 5", P, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; CACHE 2048; C2 MISS 50; SEED 5", S, 0, true, 0, 0, 2},
        // A block read wrong nine times in ten needs many passes; each re-read
        // must reach the disc, also at its start and end where there is little
        // room before the window or nothing after it to read ahead.
        {"DAMAGE 300 1 FLAKY; DAMAGE 1300 1 FLAKY; DAMAGE 3140 1 FLAKY; FLAKYREADS 90; CACHE 2048; SEED 1", S, 0, true, 0, 0, 2},
        // With a read offset a window starts on the previous one's last block.
        {"SCATTER 0.1 FLAKY; CACHE 2048; C2; OFFSET 667; SEED 5", S, 667, true, 0, 667, 2},
        // Trusting C2 alone: right while the drive flags every wrong byte, and
        // wrong when it flags none (the confirming read is what finds those).
        {"SCATTER 0.1 FLAKY; C2; SEED 5", S, 0, true, 0, 0, 2, true},
        {"SCATTER 0.1 FLAKY; CACHE 2048; C2; OFFSET 667; SEED 5", S, 667, true, 0, 667, 2, true},
        {"SCATTER 0.1 FLAKY; C2 MISS 100; SEED 5", S, 0, true, 0, 0, 2},
        {"SCATTER 0.1 FLAKY; C2 MISS 100; SEED 5", S, 0, false, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.faults) + " in " + SecureReadModeName(c.mode) + " with offset " +
                     std::to_string(c.offset) + (c.trustC2 ? ", trusting C2" : ""));
        Faults(c.faults);
        bool all = true;
        long long reReads = 0;
        for (int t = 0; t <= c.lastTrack; ++t) {
            const int start = disc->Tracks()[static_cast<std::size_t>(t)].start;
            SecureReadSettings s = Mode(c.mode, c.offset);
            s.trustC2 = c.trustC2;
            const std::string audio = Rip(t, s);
            ASSERT_EQ(audio.size(), static_cast<std::size_t>(kTrack) * 2352);
            const bool same = audio == Expected(start, kTrack, c.zeroHead, c.zeroTail);
            all = all && same;
            if (c.identical) {
                EXPECT_TRUE(same) << "track " << t + 1;
                EXPECT_TRUE(report.suspicious.empty()) << report.suspicious.front().Text();
            }
            reReads += report.reReads;
        }
        if (!c.identical) {
            EXPECT_FALSE(all) << "the fault never showed";
        } else if (std::string(c.faults).find("FLAKY") != std::string::npos && c.mode != B &&
                   std::string(c.faults).find("C2") == std::string::npos) {
            EXPECT_GT(reReads, 0);  // with C2 pointers a flagged read can confirm a clean one without re-reads
        }
    }
}

// Without defeating the cache, re-reads come from it and agree on the wrong data.
TEST_F(SecureRead, SecureReadsAgreeOnWrongDataWhenTheCacheIsNotDefeated)
{
    Faults("SCATTER 0.1 FLAKY; CACHE 2048; SEED 5");
    SecureReadSettings s = Mode(SecureReadMode::Secure);
    s.defeatCache = false;
    bool all = true;
    for (int t = 0; t < kTracks; ++t)
        all = all && Rip(t, s) == Expected(disc->Tracks()[static_cast<std::size_t>(t)].start, kTrack);
    EXPECT_FALSE(all);
}

// Between two reads of a block the drive must read its cache's size of
// other blocks; the reader reads the blocks that come next for that, and
// uses those reads when it gets there. So a block is read about as often as
// the mode needs: twice with a confirming read, once when C2 is trusted.
TEST_F(SecureRead, ReadingPastTheCacheReadsTheNextBlocksAheadRatherThanBlocksThrownAway)
{
    constexpr int kLong = 24000;  // some 25 windows
    Insert(1, kLong);
    struct Row {
        bool trustC2;
        double readsPerBlock;  // at most, all commands counted
    } rows[] = {{false, 2.12}, {true, 1.3}};  // 2.05 and 1.06; reading elsewhere instead 2.23 and 1.69
    for (const Row& r : rows) {
        SCOPED_TRACE(r.trustC2 ? "trusting C2" : "confirming reads");
        Faults("SCATTER 0.1 FLAKY; CACHE 2048; C2; SEED 5");
        SecureReadSettings s = Mode(SecureReadMode::Secure);
        s.trustC2 = r.trustC2;
        const std::uint64_t before = virt->BlocksDelivered();
        EXPECT_TRUE(Rip(0, s, nullptr, kLong) == Expected(kPregap, kLong, 0, 0, kPregap + kLong));
        EXPECT_TRUE(report.Trustworthy());
        EXPECT_GT(report.reReads, 0);
        EXPECT_LE(static_cast<double>(virt->BlocksDelivered() - before), r.readsPerBlock * kLong);
    }
}

// What cannot be recovered is reported exactly: the damaged blocks, as
// MM:SS.FF from the track start; the rest of the track is the image's.
TEST_F(SecureRead, UnrecoverableDamageIsReportedExactly)
{
    struct Case {
        const char* faults;
        std::vector<std::string> ranges;  // of track 2, which starts at block 1150
        SecureReadMode mode;
    } cases[] = {
        {"DAMAGE 1200 3 WRONG; C2", {"00:00.50-00:00.52"}, SecureReadMode::Secure},
        {"DAMAGE 1200 3 WRONG; C2 MISS 50", {"00:00.50-00:00.52"}, SecureReadMode::Secure},
        {"DAMAGE 1200 2 UNREADABLE; DAMAGE 1500 1 WRONG; C2; ERRORDELAY 50", {"00:00.50-00:00.51", "00:04.50-00:04.50"},
         SecureReadMode::Secure},
        {"DAMAGE 2149 1 UNREADABLE", {"00:13.24-00:13.24"}, SecureReadMode::Secure},  // the track's last block
        // Paranoia reads a chunk with its neighbours' blocks: an unreadable
        // block costs itself only, on a steady drive and on a jittery one.
        {"DAMAGE 1200 2 UNREADABLE; ERRORDELAY 5", {"00:00.50-00:00.51"}, SecureReadMode::Paranoia},
        {"DAMAGE 1300 1 UNREADABLE; JITTER 300; ERRORDELAY 5; SEED 3", {"00:02.00-00:02.00"}, SecureReadMode::Paranoia},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        Faults(c.faults);
        SecureReadSettings s = Mode(c.mode);
        // Paranoia keeps the default: a jittery drive lands exactly on half
        // the reads, and two exact ones are needed to know where a chunk is.
        if (c.mode == SecureReadMode::Secure) s.maxRereads = 8;
        int result = 0;
        const std::string audio = Rip(1, s, &result);
        EXPECT_GE(result, 0);
        std::vector<std::string> ranges;
        for (const SuspiciousRange& r : report.suspicious) ranges.push_back(r.Text());
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_FALSE(report.Trustworthy());
        // Outside the damaged blocks every byte is the image's.
        const std::string image = Expected(1150, kTrack);
        ASSERT_EQ(audio.size(), image.size());
        std::string a = audio, b = image;
        for (const SuspiciousRange& r : report.suspicious) {
            a.replace(r.first * 4, (r.end - r.first) * 4, (r.end - r.first) * 4, '\0');
            b.replace(r.first * 4, (r.end - r.first) * 4, (r.end - r.first) * 4, '\0');
        }
        EXPECT_TRUE(a == b);
        const auto& items = trace.GetItems();
        EXPECT_NE(std::find(items.begin(), items.end(), "*** The track is not trustworthy"), items.end());
        // The progress dialog's line as the run ends.
        EXPECT_EQ(dlg.Text(IDC_RP_SECURE), std::string(SecureReadModeName(c.mode)) + ", " +
                                               std::to_string(report.reReads) + " re-reads, " +
                                               std::to_string(c.ranges.size()) + " suspicious");
    }
}

TEST_F(SecureRead, TestAndCopyReportsTheCrcMismatchOfAFlakyTrackInBurstMode)
{
    Faults("DAMAGE 1300 1 FLAKY; FLAKYREADS 100");
    SecureReadSettings s = Mode(SecureReadMode::Burst);
    s.testCopy = true;
    Rip(1, s);
    EXPECT_TRUE(report.tested);
    EXPECT_NE(report.testCrc, report.copyCrc);
    EXPECT_FALSE(report.Trustworthy());

    // Secure mode on an undamaged disc: test and copy agree with the image's CRC; the peak is the audio's.
    Faults("SEED 1");
    s.mode = SecureReadMode::Secure;
    const std::string audio = Rip(1, s);
    const std::string image = Expected(1150, kTrack);
    EXPECT_EQ(report.copyCrc, Crc32(0, reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    EXPECT_EQ(report.testCrc, report.copyCrc);
    EXPECT_TRUE(report.Trustworthy());
    int peak = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        const int v = static_cast<std::int16_t>(static_cast<std::uint8_t>(image[i]) | image[i + 1] << 8);
        peak = std::max(peak, std::abs(v));
    }
    EXPECT_EQ(report.peak, peak);
    EXPECT_EQ(Crc32(0, reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
}
