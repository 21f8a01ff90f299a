/*
 * Records 100 blocks of a generated disc through `CRecordRun` with different encoders and checks
 * the files, the progress dialog and the trace. Each test fills a job, runs it on the fake drive
 * and then inspects what is left on disk. Mode 1 encodes while reading; modes 2 and 3 write a WAV
 * first and encode it afterwards, keeping or deleting it. The finished files are judged by
 * command-line tools such as ffprobe, id3v2, ogginfo, oggdec and soxi, which must be installed.
 */
#include "FakeRecordDrive.h"
#include "../../encode/tests/EncodeTestUtil.h"

#include <trvextract/RecordRun.h>
#include <trvencode/SaveMp3.h>

#include <bncommon/Clock.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {


class RecordEncode : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is installed globally but lives in this fixture, so TearDown has to take it
        // out again before the pointer dangles. The tests don't advance it, which lets a trace
        // line be compared with "in 0 s".
        BnSetClock(&clock);
        trace.Create(BnRect{}, &parent, 1, WND_TYPE_LIST, "Courier");
        // Null samples at either end are to be kept, since the length checks count on all 100
        // blocks.
        BnProfile().WriteProfileInt("Options\\Read", "DeleteNullSamplesStart", 0);
        BnProfile().WriteProfileInt("Options\\Read", "DeleteNullSamplesEnd", 0);
        TocSetText(toc.szArtist, "Artist");
        TocSetText(toc.szTitle, "Album");
        TocSetText(toc.szGenre, "Rock");
        // Number 17 is Rock in the ID3v1 genre list, in line with the text above.
        toc.byId3Genre = 17;
        TocSetText(toc.track[0].szTitle, "Song");
    }
    void TearDown() override { BnSetClock(nullptr); }
    // The job points at the fixture's dialog and TOC instead of owning them. `name` is the file
    // written first: the compressed file in mode 1, the WAV in modes 2 and 3.
    RecordJob Job(std::uint8_t mode, std::uint8_t encoder, const std::string& name)
    {
        RecordJob job;
        job.pProgress = &dlg;
        job.strFile = dir + "/" + name;
        job.nStart = 0;
        job.nLength = 100;
        job.byMode = mode;
        job.byEncoder = encoder;
        job.nBitrate = 128;
        job.strRowName = "Track 01";
        // Block 0 in TOC addressing, which is 150 ahead of `nStart`.
        job.dwRowStart = 150;
        job.pToc = &toc;
        job.nTrackIndex = 0;
        return job;
    }
    // Each call uses a new run, but drive, dialog and trace carry over, so a test with several
    // recordings sees the lines of the earlier ones too.
    int Record(const RecordJob& job)
    {
        CRecordRun run(drive, &trace);
        return run.Record(job);
    }
    bool Traced(const std::string& prefix) const
    {
        // `rfind` from position 0 can match only at the start, so this is a prefix test. Callers
        // use it to cut a line off before the encoder's minor version.
        for (const auto& l : trace.GetItems())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

    CBnManualClock clock;
    ScriptedUiHost host;
    CRecordProgressDlg dlg;
    FakeRecordDrive drive;
    CBnNullTraceParent parent;
    COutput trace;
    TOC toc{};
    std::string dir = testfiles::MakeTempDir("enc");
};

}  // namespace

TEST_F(RecordEncode, LameWhileReadingGivesATaggedMp3)
{
    ASSERT_EQ(Record(Job(1, ENCODER_LAME, "t.mp3")), 0);
    const std::string path = dir + "/t.mp3";
    int status = -1;
    const std::string probe = RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,start_time:format=duration -of "
        "default=nw=1 " +
            path,
        &status);
    ASSERT_EQ(status, 0) << probe;
    EXPECT_NE(probe.find("codec_name=mp3\nsample_rate=44100\nchannels=2"), std::string::npos) << probe;
    const double duration = std::stod(probe.substr(probe.find("duration=") + 9));
    const double start = std::stod(probe.substr(probe.find("start_time=") + 11));
    // 100 blocks at 75 per second are 1.333 s. The start time is subtracted to leave out the
    // encoder's delay, and one MP3 frame of 1152 samples, about 26 ms, is allowed for padding.
    EXPECT_NEAR(duration - start, 100.0 / 75, 1152.0 / 44100) << probe;
    const std::string tags = RunCommand("id3v2 -l " + path, &status);
    EXPECT_NE(tags.find("TIT2 (Title/songname/content description): Song"), std::string::npos) << tags;
    EXPECT_NE(tags.find("TPE1 (Lead performer(s)/Soloist(s)): Artist"), std::string::npos) << tags;
    const std::string& save = dlg.Text(IDC_RP_SAVE_GROUP);
    EXPECT_EQ(save.rfind("Save as MP3, Bitrate: 128 kB/s, estimated filesize: 16 kB, encoder: LAME (DLL: 1.00, "
                         "Engine: 3.",
                         0),
              0u)
        << save;
    EXPECT_TRUE(Traced("Reading and MP3 encoding (LAME, 3.")) << trace.GetItems().back();
    EXPECT_FALSE(Exists(dir + "/t.wav"));
}

TEST_F(RecordEncode, VorbisWhileReadingIsSampleExact)
{
    ASSERT_EQ(Record(Job(1, ENCODER_VORBIS, "t.ogg")), 0);
    int status = -1;
    const std::string info = RunCommand("ogginfo " + dir + "/t.ogg 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("TITLE=Song"), std::string::npos) << info;
    EXPECT_EQ(ReadFile(dir + "/t.ogg").substr(0, 4), "OggS");  // no ID3 tags
    RunCommand("oggdec -Q -o " + dir + "/d.wav " + dir + "/t.ogg", &status);
    ASSERT_EQ(status, 0);
    // 100 blocks of 588 samples per channel give exactly 58,800, with no tolerance as for MP3.
    EXPECT_EQ(RunCommand("soxi -s " + dir + "/d.wav"), "58800\n");
}

TEST_F(RecordEncode, WavThenEncodeKeepsOrDeletesTheWav)
{
    ASSERT_EQ(Record(Job(2, ENCODER_LAME, "a.wav")), 0);
    EXPECT_TRUE(Exists(dir + "/a.wav"));
    // The encoded file takes the WAV's name with the extension changed.
    EXPECT_TRUE(Exists(dir + "/a.mp3"));
    EXPECT_TRUE(Traced("Track 01: encoding WAV to MP3"));
    EXPECT_TRUE(Traced("WAV to MP3 encoding (LAME, 3."));
    EXPECT_EQ(ReadFile(dir + "/a.mp3").substr(0, 3), "ID3");

    ASSERT_EQ(Record(Job(3, ENCODER_VORBIS, "b.wav")), 0);
    EXPECT_FALSE(Exists(dir + "/b.wav"));
    EXPECT_TRUE(Exists(dir + "/b.ogg"));
    // One trace item holds both lines, so the prefix has to include the line break.
    EXPECT_TRUE(Traced("Delete WAV-file\nWAV to OGG encoding (VORBIS, 1.03) successfully in 0 s"));
}

TEST_F(RecordEncode, EncoderFailures)
{
    enctest::ModuleFolder modules;
    // The only module in the folder is the fake Blade encoder, so loading LAME or Vorbis fails
    // below.
    modules.Add(testfiles::BinDir() + "/fakes/fake_blade.so", "bladeenc.so");
    // Not there at all.
    EXPECT_EQ(Record(Job(1, ENCODER_LAME, "x.mp3")), RECORD_ENCODER_OPEN);
    EXPECT_TRUE(Traced("Skipping record Track 01, can't load encoder: ERROR: Can't load LAME_ENC.DLL\n"));
    // Holds if the drive was never put into audio mode or was switched back; a skipped record must
    // not leave it there.
    EXPECT_FALSE(drive.audioMode);
    // Refused settings: no file.
    ::setenv("FAKE_INIT_FAIL", "1", 1);
    EXPECT_EQ(Record(Job(1, ENCODER_BLADE, "y.mp3")), RECORD_ENCODER_OPEN);
    ::unsetenv("FAKE_INIT_FAIL");
    EXPECT_TRUE(Traced("Skipping record Track 01, can't initialize append: Error opening encoding stream (2)"));
    EXPECT_FALSE(Exists(dir + "/y.mp3"));
    // An encoding error ends the run and removes the file.
    ::setenv("FAKE_ENCODE_FAIL_AT", "3", 1);
    EXPECT_EQ(Record(Job(1, ENCODER_BLADE, "z.mp3")), RECORD_ENCODER_ERROR);
    ::unsetenv("FAKE_ENCODE_FAIL_AT");
    EXPECT_FALSE(Exists(dir + "/z.mp3"));
    EXPECT_EQ(trace.GetItems().back(), "Record stopped because an MP3 encoding error occured");
    // Conversion after the WAV: the missing module is reported, the WAV stays.
    EXPECT_EQ(Record(Job(2, ENCODER_VORBIS, "w.wav")), 0);
    // The recording itself returned 0: a conversion that fails afterwards shows only in the trace.
    // The brackets in that line hold no version because no module was loaded.
    EXPECT_TRUE(Exists(dir + "/w.wav"));
    EXPECT_TRUE(Traced("WAV to OGG encoding (VORBIS, ) stopped because an error occured: ERROR: Can't load "
                       "VORBIS_ENC.DLL\n"));
}
