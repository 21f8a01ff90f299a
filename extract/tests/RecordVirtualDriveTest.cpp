// The extraction run against the drive command library and its virtual drive.
#include "../../encode/tests/EncodeTestUtil.h"

#include <trvextract/RecordRun.h>
#include <trvextract/ScsiRecordDrive.h>
#include <trvencode/SaveMp3.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Clock.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstring>

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {


// The expected bytes come from the disc image's own generator, one 2352-byte block per address.
// The address is counted from the start of the disc, so callers add the start of the track.
std::string SyntheticAudio(int lba, int blocks)
{
    std::string s(static_cast<std::size_t>(blocks) * 2352, '\0');
    for (int b = 0; b < blocks; ++b)
        CDiscImage::SyntheticAudio(lba + b, reinterpret_cast<std::uint8_t*>(&s[static_cast<std::size_t>(b) * 2352]));
    return s;
}

std::uint32_t Le32(const std::string& s, std::size_t off)
{
    std::uint32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}

// A disc of two audio tracks and a data track on one virtual drive.
class VirtualRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing the stored settings gives each test the defaults, which include trimming silent
        // samples at both ends.
        std::remove(BnProfile().GetPath().c_str());
        BnSetClock(&clock);
        // The tracks start at blocks 0, 400 and 700, and the addresses expected in the tests build
        // on that.
        disc = CDiscImage::Synthetic({{400, false, 0, ""}, {300, false, 0, ""}, {300, true, 0, ""}});
        virt = std::make_shared<CVirtualDrive>(disc);
        // A fresh folder as device tree, no device opener and no drives from the settings keep
        // real hardware out, so the virtual drive is the only one found. All of this is set before
        // CScsi is initialised.
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->virtualDrivesFromSettings = false;
        platform->SetVirtualDrives({virt});
        scsi = std::make_unique<CScsi>(platform);
        // After a failed ASSERT in SetUp gtest skips the test body, so no test runs with a null
        // drive.
        ASSERT_EQ(scsi->DllInit(0), 1);
        ASSERT_EQ(scsi->GetCdromCount(), 1);
        drive = std::make_unique<CScsiRecordDrive>(*scsi, scsi->Cdroms()[0]);
        trace.Create(BnRect{}, &parent, 1, WND_TYPE_LIST, "Courier");
        // Drops what was logged during set-up, so the counts and checks see only the commands of
        // the test itself.
        virt->ClearLog();
    }
    void TearDown() override { BnSetClock(nullptr); }

    RecordJob Job(int track, std::int32_t start, std::int32_t length, std::uint8_t mode, const std::string& file)
    {
        RecordJob job;
        job.pProgress = &dlg;
        job.strFile = dir + "/" + file;
        job.nStart = start;
        job.nLength = length;
        job.byMode = mode;
        job.byEncoder = ENCODER_LAME;
        job.nBitrate = 160;
        job.strRowName = BnFormat("Track %02d", track + 1);
        // Track starts in the image are plain block addresses, and the job expects the 150-block
        // offset on top. For track index 1 that is 400 + 150 = 550.
        job.dwRowStart = static_cast<std::uint32_t>(disc->Tracks()[static_cast<std::size_t>(track)].start) + 150;
        job.nTrackIndex = track;
        return job;
    }
    int Record(const RecordJob& job)
    {
        CRecordRun run(*drive, &trace);
        return run.Record(job);
    }
    /// Block counts of the READ CD commands the drive received.
    std::vector<int> ReadCounts() const
    {
        std::vector<int> out;
        // 0xBE is READ CD, whose block count is a 24-bit big-endian number in bytes 6 to 8, so 0,
        // 0, 27 gives 27. Failed commands are logged as well, so a retry shows up as a repeated
        // count.
        for (const auto& e : virt->Log())
            if (!e.cdb.empty() && e.cdb[0] == 0xBE) out.push_back(e.cdb[6] << 16 | e.cdb[7] << 8 | e.cdb[8]);
        return out;
    }
    static void Set(const char* key, int value) { BnProfile().WriteProfileInt("Options\\Read", key, value); }

    CBnManualClock clock;
    ScriptedUiHost host;
    std::shared_ptr<CDiscImage> disc;
    std::shared_ptr<CVirtualDrive> virt;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    // Built from *scsi and declared after it, so it is destroyed first.
    std::unique_ptr<CScsiRecordDrive> drive;
    CRecordProgressDlg dlg;
    CBnNullTraceParent parent;
    COutput trace;
    std::string dir = testfiles::MakeTempDir("vrec");
};

}  // namespace

TEST_F(VirtualRecord, WavHoldsTheDiscsAudioReadInBursts)
{
    // Trimming would shorten the file wherever the synthetic audio begins or ends with zero
    // frames, and the comparison needs all 100 blocks.
    Set("DeleteNullSamplesStart", 0);
    Set("DeleteNullSamplesEnd", 0);
    EXPECT_EQ(Record(Job(1, 20, 100, 0, "t.wav")), 0);
    EXPECT_EQ(ReadCounts(), (std::vector<int>{1, 27, 27, 27, 19}));
    const std::string file = ReadFile(dir + "/t.wav");
    EXPECT_EQ(file.substr(46, Le32(file, 42)), SyntheticAudio(400 + 20, 100));
    EXPECT_EQ(trace.GetItems().front(), "Track 02: record from 00:00.20, length: 00:01.25 (100 blocks)");
    // The test does not advance the manual clock, so the elapsed time is 0 s. Only the start of
    // the line is compared, which leaves the speed figure open.
    EXPECT_EQ(trace.GetItems().back().rfind("Record successfully in 0 s, speed: ", 0), 0u) << trace.GetItems().back();
}

TEST_F(VirtualRecord, TrimmingAndFadesFollowTheArithmetic)
{
    // Trimming is on by default and stays on here, so the fades are measured from the first and
    // last frames that are kept.
    Set("FadeIn", 1);
    Set("FadeInBlocks", 2);
    Set("FadeOut", 1);
    Set("FadeOutBlocks", 1);
    ASSERT_EQ(Record(Job(0, 0, 10, 0, "f.wav")), 0);
    const std::string file = ReadFile(dir + "/f.wav");
    const std::string audio = file.substr(46, Le32(file, 42));
    std::string expected = SyntheticAudio(0, 10);
    // Leading and trailing silent frames go, as the writer's scan finds them.
    std::size_t first = 0;
    // A frame is silent when all four bytes, and so both channels, are zero. Scanning in steps of
    // 4 keeps the channels aligned.
    auto silent = [](const std::string& a, std::size_t at) {
        return a[at] == 0 && a[at + 1] == 0 && a[at + 2] == 0 && a[at + 3] == 0;
    };
    while (first < expected.size() && silent(expected, first)) first += 4;
    std::size_t end = expected.size();
    while (end > first && silent(expected, end - 4)) end -= 4;
    expected = expected.substr(first, end - first);
    ASSERT_EQ(audio.size(), expected.size());
    // Apply the fades the way they are defined, in single precision.
    const float inStep = 32768.0f / (2 * 588);
    const float outStep = 32768.0f / 588;
    const std::size_t frames = expected.size() / 4;
    for (std::size_t k = 0; k < frames; ++k) {
        int g = 32768;
        // The fade-in covers 1176 frames with a step of 27.86, so frame 0 gets gain 0, frame 1
        // gets 27 and frame 1176 is the first at full gain.
        if (k < 2 * 588) g = static_cast<int>(static_cast<float>(k) * inStep);
        // Counts back from the end: the last frame gets 0, and the first of the 588 gets 587 x
        // 32768 / 588 = 32712, just below full gain. If the fades overlapped, this one would win.
        if (k >= frames - 588) g = static_cast<int>(static_cast<float>(frames - 1 - k) * outStep);
        if (g == 32768) continue;
        for (int c = 0; c < 2; ++c) {
            std::int16_t s;
            std::memcpy(&s, &expected[k * 4 + static_cast<std::size_t>(c) * 2], 2);
            // The magnitude is scaled and the sign put back afterwards, so results are cut toward
            // zero on both sides. Held in an int, even the magnitude 32768 fits, and its product
            // with the gain does not overflow.
            const int mag = s < 0 ? -s : s;
            const auto scaled = static_cast<std::int16_t>(s == 0 ? 0 : (s < 0 ? -1 : 1) * (mag * g / 32768));
            std::memcpy(&expected[k * 4 + static_cast<std::size_t>(c) * 2], &scaled, 2);
        }
    }
    // Compared as a bool, so a mismatch does not print thousands of raw bytes.
    EXPECT_TRUE(audio == expected);
}

TEST_F(VirtualRecord, EveryModeWithEveryEncoder)
{
    enctest::ModuleFolder modules;
    modules.Add("lame_enc.so", "lame_enc.so");
    modules.Add("vorb_enc.so", "vorb_enc.so");
    modules.Add("flac_enc.so", "flac_enc.so");
    modules.Add("opus_enc.so", "opus_enc.so");
    modules.Add(testfiles::BinDir() + "/fakes/fake_blade.so", "bladeenc.so");
    modules.Add(testfiles::BinDir() + "/fakes/fake_gogo.so", "gogo.so");
    Set("DeleteNullSamplesStart", 0);
    Set("DeleteNullSamplesEnd", 0);
    // An ID3v2 tag sits in front of the audio and would shift the samples, which are compared from
    // byte 0.
    BnProfile().WriteProfileInt("Options\\File", "AddMp3V1Tag", 0);
    BnProfile().WriteProfileInt("Options\\File", "AddMp3V2Tag", 0);
    struct Case {
        std::uint8_t encoder;
        const char* ext;
    };
    // Lower-case extensions in every mode (modes 2 and 3 once gave ".MP3").
    const Case encoders[] = {{ENCODER_BLADE, "mp3"}, {ENCODER_LAME, "mp3"}, {ENCODER_GOGO, "mp3"},
                             {ENCODER_VORBIS, "ogg"}, {ENCODER_FLAC, "flac"}, {ENCODER_OPUS, "opus"}};
    // 150 blocks are 2 s, or 150 x 588 = 88200 frames; the length checks on the decoded files rely
    // on this.
    const std::string pcm = SyntheticAudio(400, 150);
    for (const Case& c : encoders) {
        for (std::uint8_t mode = 1; mode <= 3; ++mode) {
            SCOPED_TRACE(std::to_string(c.encoder) + " mode " + std::to_string(mode));
            const std::string base = BnFormat("e%u_m%u", c.encoder, mode);
            // Mode 1 encodes straight into the job's file, which therefore gets the encoder's
            // extension. Modes 2 and 3 take a WAV name, and the encoded file appears beside it
            // with the extension replaced.
            RecordJob job = Job(1, 0, 150, mode, base + (mode == 1 ? "." + std::string(c.ext) : ".wav"));
            job.byEncoder = c.encoder;
            ASSERT_EQ(Record(job), 0) << trace.GetItems().back();
            const std::string encoded = dir + "/" + base + "." + c.ext;
            ASSERT_TRUE(Exists(encoded));
            // Mode 2 keeps the WAV next to the encoded file; after modes 1 and 3 no WAV may
            // remain.
            EXPECT_EQ(Exists(dir + "/" + base + ".wav"), mode == 2);
            const std::string bytes = ReadFile(encoded);
            if (c.encoder == ENCODER_BLADE) {
                EXPECT_EQ(bytes.substr(0, pcm.size()), pcm);  // the stand-in copies the samples
            } else if (c.encoder == ENCODER_GOGO && mode == 1) {
                // For this encoder the contents are compared in mode 1 only; in modes 2 and 3 the
                // test stops at the file's existence.
                EXPECT_EQ(bytes.substr(0, pcm.size()), pcm);
            } else if (c.encoder == ENCODER_LAME) {
                int status = -1;
                const std::string probe = RunCommand(
                    "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 " +
                        encoded,
                    &status);
                // MP3 is lossy, so the properties of the stream are checked and not its samples.
                EXPECT_EQ(probe, "codec_name=mp3\nsample_rate=44100\nchannels=2\n");
            } else if (c.encoder == ENCODER_VORBIS) {
                int status = -1;
                RunCommand("oggdec -Q -o " + dir + "/d.wav " + encoded, &status);
                EXPECT_EQ(status, 0);
                // soxi -s prints the samples per channel, so this shows that no audio was lost or
                // added at either end.
                EXPECT_EQ(RunCommand("soxi -s " + dir + "/d.wav"), "88200\n");
            } else if (c.encoder == ENCODER_FLAC) {
                // The decoder's checks pass and its output is the disc's sectors.
                int status = -1;
                RunCommand("flac -t -s " + encoded, &status);
                EXPECT_EQ(status, 0);
                RunCommand("flac -d -s -f --force-raw-format --endian=little --sign=signed -o " + dir + "/d.raw " +
                               encoded,
                           &status);
                // An ASSERT, because the three modes share d.raw: after a failed decode the output
                // of an earlier mode could still be there and match.
                ASSERT_EQ(status, 0);
                EXPECT_TRUE(ReadFile(dir + "/d.raw") == pcm);
            } else if (c.encoder == ENCODER_OPUS) {
                int status = -1;
                const std::string info = RunCommand("opusinfo " + encoded, &status);
                EXPECT_EQ(status, 0) << info;
                EXPECT_NE(info.find("Playback length: 0m:02.000s"), std::string::npos) << info;
            }
        }
    }
}

TEST_F(VirtualRecord, MediumErrorsAreRetriedAndDataTracksAreNot)
{
    Set("DeleteNullSamplesStart", 0);
    Set("DeleteNullSamplesEnd", 0);
    // Block 430 lies in the second burst (427 to 453), which fails twice and succeeds at the third
    // attempt. The counts are therefore the test read, one good burst, three tries of the second
    // and the last 6 blocks.
    virt->FailMedium(430, 2);
    EXPECT_EQ(Record(Job(1, 0, 60, 0, "r.wav")), 2);
    const std::string file = ReadFile(dir + "/r.wav");
    EXPECT_EQ(file.substr(46, Le32(file, 42)), SyntheticAudio(400, 60));
    EXPECT_EQ(ReadCounts(), (std::vector<int>{1, 27, 27, 27, 27, 6}));
    EXPECT_EQ(clock.Slept(), 12000u);

    // A drive that reads CD-DA sectors only refuses the data track: no retry.
    drive->Cdrom().CdrType = 19;
    virt->ClearLog();
    host.AnswerBox(IDOK);
    // The job covers blocks 690 to 709 and the data track starts at 700. The test read at 690
    // succeeds, then the burst of 20 crosses the border and is refused.
    EXPECT_EQ(Record(Job(1, 290, 20, 0, "d.wav")), RECORD_ERROR);
    EXPECT_EQ(ReadCounts(), (std::vector<int>{1, 20}));
    EXPECT_FALSE(Exists(dir + "/d.wav"));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_NE(host.Boxes()[0].text.find("Read CD-ROM"), std::string::npos) << host.Boxes()[0].text;
}

TEST_F(VirtualRecord, DriveNotReady)
{
    virt->SetNoMedium(true);
    host.AnswerBox(IDOK);
    // The readiness test fails first, so the run ends before it creates a file or writes its
    // opening trace line.
    EXPECT_EQ(Record(Job(0, 0, 10, 0, "n.wav")), RECORD_ERROR);
    EXPECT_FALSE(Exists(dir + "/n.wav"));
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "No CD-ROM in drive");  // the drive library's hint for this sense
    EXPECT_TRUE(trace.GetItems().empty());
    // Audio mode was never switched on.
    for (const auto& e : virt->Log()) EXPECT_NE(e.cdb.at(0), 0x55) << "MODE SELECT sent";
}

// An image is always ready: the spin-up wait that a real drive gets is skipped.
TEST_F(VirtualRecord, NoSpinUpWaitForAVirtualDrive)
{
    // Together with bStartDrive this would make a real drive wait 5000 ms. The IsVirtual check
    // confirms that the job takes the path without the wait.
    Set("StartWaitTime", 5);
    RecordJob job = Job(0, 0, 10, 0, "s.wav");
    job.bStartDrive = 1;
    EXPECT_TRUE(drive->IsVirtual());
    EXPECT_EQ(Record(job), 0);
    EXPECT_EQ(clock.Slept(), 0u);
}
