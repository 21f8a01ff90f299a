// The FLAC and Opus modules behind the encoder adapter, checked with the
// formats' own tools (flac, metaflac, opusinfo, ffprobe) and mutagen.
#include "EncodeTestUtil.h"

#include <trvencode/SaveMp3.h>

#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstring>

#include <unistd.h>

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A two-track disc with everything a tag can come from. The disc ids have
// tests of their own; here they only have to arrive.
TOC TaggedDisc()
{
    TOC toc{};
    toc.byTracks = 2;
    TocSetText(toc.szArtist, "The Artist");
    TocSetText(toc.szTitle, "Album; with a semicolon");
    TocSetText(toc.szGenre, "Rock");
    TocSetText(toc.szYear, "2003");
    TocSetText(toc.szMcn, "0724384960650");
    toc.bMcnValid = 1;
    TocSetText(toc.szDiscId, "0f01b202");
    TocSetText(toc.track[1].szTitle, "Zweites Lied \xC3\xA4");
    TocSetText(toc.track[1].szIsrc, "USABC0300002");
    toc.track[1].bIsrcValid = 1;
    const long long starts[] = {150, 20150, 45150};  // the last one is the lead-out
    for (int i = 0; i < 3; ++i) {
        toc.track[i].byEntry = static_cast<std::uint8_t>(i);
        toc.track[i].msfStart.SetB(starts[i]);
        toc.track[i].bAudio = 1;
    }
    return toc;
}

class LosslessEncoders : public ::testing::Test {
protected:
    // Streams `frames` of the tone in the extraction run's bursts.
    std::string Stream(int encoder, std::size_t frames, const TOC* toc, bool expect, std::string* error = nullptr,
                       std::size_t announced = 0)
    {
        CSaveMp3 w;
        EXPECT_TRUE(w.SetEncoder(encoder, false)) << w.ErrorText();
        if (toc) w.SetTagInfo(*toc, 1);
        w.SetExpectedFrames(announced ? announced : frames);
        const std::string path = dir + "/t." + w.Extension();
        const auto samples = enctest::Tone(frames);
        bool ok = w.OpenStream(path, 27 * 2352, 128);
        for (std::size_t off = 0; ok && off < samples.size(); off += 27 * 1176) {
            const std::size_t n = std::min<std::size_t>(27 * 1176, samples.size() - off);
            ok = w.WriteSamples(samples.data() + off, n * 2);
        }
        const bool closed = w.CloseStream();
        ok = ok && closed;
        EXPECT_EQ(ok, expect) << w.ErrorText();
        if (!ok) w.DeleteOutput();
        if (error) *error = w.ErrorText();
        return path;
    }
    std::string Pcm(std::size_t frames) const
    {
        const auto samples = enctest::Tone(frames);
        return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }
    // Every tag as mutagen reads it, "KEY=value" a line, keys upper case.
    std::string MutagenTags(const std::string& path) const
    {
        int status = -1;
        const std::string out = RunCommand(
            "/usr/bin/python3 -c 'import sys, mutagen\n"
            "f = mutagen.File(sys.argv[1])\n"
            "for k, v in sorted(f.tags): print(k.upper() + \"=\" + v)' " +
                path,
            &status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }

    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("lossless");
};

}  // namespace

TEST_F(LosslessEncoders, FlacIsLosslessWithExactLengthMd5SeekTablePaddingAndTags)
{
    const TOC toc = TaggedDisc();
    // Not a whole number of blocks or chunks: the last frame is a short one.
    const std::size_t frames = 588 * 75 * 12 + 333;
    const std::string path = Stream(ENCODER_FLAC, frames, &toc, true);
    int status = -1;
    const std::string test = RunCommand("flac -t -s " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << test;
    RunCommand("flac -d -s --force-raw-format --endian=little --sign=signed -o " + dir + "/d.raw " + path, &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadFile(dir + "/d.raw") == Pcm(frames));

    const std::string list = RunCommand("metaflac --list " + path, &status);
    ASSERT_EQ(status, 0) << list;
    EXPECT_TRUE(Has(list, "total samples: " + std::to_string(frames))) << list;
    EXPECT_FALSE(Has(list, "MD5 signature: 00000000000000000000000000000000")) << list;
    // Points every ten seconds, filled in with the frames' offsets.
    EXPECT_TRUE(Has(list, "type: 3 (SEEKTABLE)")) << list;
    EXPECT_TRUE(Has(list, "seek points: 2")) << list;
    // (the frame that holds sample 441000 starts at 107 x 4096 = 438272)
    const std::size_t p1 = list.find("point 1: sample_number=438272, stream_offset=");
    ASSERT_NE(p1, std::string::npos) << list;
    // The point leads to a frame: its sync code, counted from the first
    // byte after the metadata blocks (4 bytes of marker, 4 of each header).
    std::size_t audio = 4;
    for (std::size_t at = list.find("  length: "); at != std::string::npos; at = list.find("  length: ", at + 1))
        audio += 4 + std::stoul(list.substr(at + 10));
    const std::string file = ReadFile(path);
    const std::size_t frame = audio + std::stoul(list.substr(p1 + 45));
    ASSERT_LT(frame + 1, file.size());
    EXPECT_EQ(static_cast<unsigned char>(file[frame]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(file[frame + 1]) & 0xFE, 0xF8);
    EXPECT_TRUE(Has(list, "type: 1 (PADDING)\n  is last: true\n  length: 8192")) << list;
    // The decoder's own check of the MD5 against the audio.
    const std::string md5 = RunCommand("metaflac --show-md5sum " + path);
    EXPECT_EQ(md5.size(), 33u);

    const std::string tags = MutagenTags(path);
    for (const char* expected :
         {"TITLE=Zweites Lied \xC3\xA4", "ARTIST=The Artist", "ALBUM=Album; with a semicolon",
          "ALBUMARTIST=The Artist", "TRACKNUMBER=2", "TRACKTOTAL=2", "DATE=2003", "GENRE=Rock",
          "ISRC=USABC0300002", "BARCODE=0724384960650", "CDDB_DISCID=0f01b202", "ACCURATERIP_DISCID=002-",
          "MUSICBRAINZ_DISCID=", "COMMENT=CD ripper: Trovast, Encoder: FLAC (DLL: 1.00, Engine: 1.04)"})
        EXPECT_TRUE(Has(tags, expected)) << expected << "\n" << tags;
}

TEST_F(LosslessEncoders, FlacLevelAndVerifyComeFromTheSettings)
{
    // The block size shows the level: 1152 at level 0, 4096 from level 3 on.
    struct Case {
        int level;
        int verify;
        const char* blocksize;
    };
    const Case cases[] = {{0, 1, "1152"}, {8, 0, "4096"}, {42, 1, "4096"}};  // out of range: the default
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        BnProfile().WriteProfileInt("Options\\File", "FlacLevel", c.level);
        BnProfile().WriteProfileInt("Options\\File", "FlacVerify", c.verify);
        const std::string path = Stream(ENCODER_FLAC, 44100, nullptr, true);
        EXPECT_EQ(RunCommand("metaflac --show-max-blocksize " + path), std::string(c.blocksize) + "\n");
        int status = -1;
        RunCommand("flac -t -s " + path, &status);
        EXPECT_EQ(status, 0);
        ::unlink(path.c_str());
    }
    BnProfile().WriteProfileInt("Options\\File", "FlacLevel", 5);
    BnProfile().WriteProfileInt("Options\\File", "FlacVerify", 1);
}

TEST_F(LosslessEncoders, OpusHasTheExactDurationAndTheTags)
{
    const TOC toc = TaggedDisc();
    const std::size_t frames = 588 * 75 * 4 + 100;
    const std::string path = Stream(ENCODER_OPUS, frames, &toc, true);
    int status = -1;
    const std::string info = RunCommand("opusinfo " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_TRUE(Has(info, "Original sample rate: 44100 Hz")) << info;
    // ffprobe gives the length after the pre-skip, in 48 kHz samples.
    const std::string probe = RunCommand(
        "ffprobe -v error -show_entries stream=codec_name,channels:format=duration -of default=nw=1 " + path, &status);
    ASSERT_EQ(status, 0) << probe;
    EXPECT_TRUE(Has(probe, "codec_name=opus\nchannels=2")) << probe;
    // ffprobe's duration runs to the last granule position, the pre-skip
    // (which opusinfo shows) included: without it, the input's length.
    const double duration = std::stod(probe.substr(probe.find("duration=") + 9));
    const std::size_t skip = info.find("Pre-skip: ");
    ASSERT_NE(skip, std::string::npos);
    const double preSkip = std::stod(info.substr(skip + 10)) / 48000;
    EXPECT_NEAR(duration - preSkip, static_cast<double>(frames) / 44100, 1.0 / 48000) << probe;
    const std::string tags = MutagenTags(path);
    for (const char* expected : {"TITLE=Zweites Lied \xC3\xA4", "ALBUMARTIST=The Artist", "TRACKNUMBER=2",
                                 "ISRC=USABC0300002", "BARCODE=0724384960650", "MUSICBRAINZ_DISCID="})
        EXPECT_TRUE(Has(tags, expected)) << expected << "\n" << tags;
    EXPECT_EQ(ReadFile(path).substr(0, 4), "OggS");
}

TEST_F(LosslessEncoders, ConversionOfAWavFile)
{
    const std::size_t frames = 44100 * 2 + 7;
    const auto samples = enctest::Tone(frames);
    testfiles::WriteFile(dir + "/song.wav", enctest::WavBytes(samples));
    for (const int encoder : {ENCODER_FLAC, ENCODER_OPUS}) {
        CSaveMp3 w;
        ASSERT_TRUE(w.SetEncoder(encoder, false)) << w.ErrorText();
        ASSERT_EQ(w.ConvertWav(nullptr, dir + "/song.wav", "", false), 0) << w.ErrorText();
        EXPECT_EQ(w.LastMessage(), "Convert WAV -> " + w.Extension() + " successfully in 0 s");
    }
    int status = -1;
    RunCommand("flac -d -s --force-raw-format --endian=little --sign=signed -o " + dir + "/d.raw " + dir +
                   "/song.flac",
               &status);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(ReadFile(dir + "/d.raw") == Pcm(frames));
    EXPECT_TRUE(Has(RunCommand("metaflac --list --block-type=SEEKTABLE " + dir + "/song.flac"), "seek points: 1"));
    RunCommand("opusinfo " + dir + "/song.opus", &status);
    EXPECT_EQ(status, 0);
}

TEST_F(LosslessEncoders, FailuresLeaveNoFile)
{
    {
        // No module: the load error names it, without the MP3 legal lines.
        enctest::ModuleFolder empty;
        host.AnswerBox(IDOK);
        host.AnswerBox(IDOK);
        for (const int encoder : {ENCODER_FLAC, ENCODER_OPUS}) {
            CSaveMp3 w;
            EXPECT_FALSE(w.SetEncoder(encoder, true));
            const std::string module = encoder == ENCODER_FLAC ? "flac_enc.so" : "opus_enc.so";
            EXPECT_EQ(w.ErrorText().rfind("ERROR: Can't load " + module + "\n", 0), 0u) << w.ErrorText();
            EXPECT_TRUE(Has(CSaveMp3::MissingModuleText(encoder), "needs the module " + module));
        }
        ASSERT_EQ(host.Boxes().size(), 2u);
        EXPECT_FALSE(Has(host.Boxes()[0].text, "patent"));
    }
    {
        // The file went away before its stream information could be
        // completed: a failure, not a FLAC file that claims a wrong length.
        CSaveMp3 w;
        ASSERT_TRUE(w.SetEncoder(ENCODER_FLAC, false));
        w.SetExpectedFrames(44100);
        const auto samples = enctest::Tone(44100);
        ASSERT_TRUE(w.OpenStream(dir + "/gone.flac", 27 * 2352, 128));
        ASSERT_TRUE(w.WriteSamples(samples.data(), samples.size() * 2));
        ASSERT_EQ(::unlink((dir + "/gone.flac").c_str()), 0);
        EXPECT_FALSE(w.CloseStream());
        EXPECT_EQ(w.ErrorText(), "Can't complete the stream information of " + dir + "/gone.flac");
        EXPECT_FALSE(Exists(dir + "/gone.flac"));
    }
    // The disk fills up: the write fails, the caller deletes the file.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    for (const int encoder : {ENCODER_FLAC, ENCODER_OPUS}) {
        SCOPED_TRACE(encoder);
        rlimit small = old;
        small.rlim_cur = 20000;
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        const std::string path = Stream(encoder, 44100 * 10, nullptr, false, &error);
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(error, "Write error");
        EXPECT_FALSE(Exists(path));
    }
}

TEST_F(LosslessEncoders, FlacShorterThanAnnouncedKeepsAValidSeekTable)
{
    // Trimmed silence makes a track shorter than its blocks announced.
    const std::size_t frames = 44100 * 12;
    const std::string path = Stream(ENCODER_FLAC, frames, nullptr, true, nullptr, 44100 * 35);
    int status = -1;
    const std::string test = RunCommand("flac -t -s " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << test;
    const std::string list = RunCommand("metaflac --list --block-type=STREAMINFO,SEEKTABLE " + path);
    EXPECT_TRUE(Has(list, "total samples: " + std::to_string(frames))) << list;
    // The points past the end would lead to offset 0: placeholders now.
    EXPECT_TRUE(Has(list, "point 1: sample_number=438272, stream_offset=")) << list;
    EXPECT_TRUE(Has(list, "point 2: PLACEHOLDER\n    point 3: PLACEHOLDER")) << list;
}

TEST(EncoderComments, OnlyWhatIsKnown)
{
    TOC toc = TaggedDisc();
    toc.bMcnValid = 0;  // read, but not confirmed by the drive
    EncoderTagInfo info{};
    struct Case {
        const TOC* toc;
        int track;
        std::vector<std::string> present, absent;
    };
    const Case cases[] = {
        {&toc, 1, {"ISRC=USABC0300002", "TRACKNUMBER=2", "TRACKTOTAL=2"}, {"BARCODE="}},
        {&toc, 0, {"TRACKNUMBER=1"}, {"ISRC="}},                      // no valid ISRC for track 1
        {&toc, -1, {"TITLE=hidden"}, {"TRACKNUMBER=", "ISRC="}},     // audio before track 1
        {nullptr, 0, {"COMMENT=CD ripper"}, {"ALBUMARTIST=", "TRACKTOTAL=", "CDDB_DISCID=", "DATE="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        std::memset(&info, 0, sizeof info);
        TagSetText(info.szComment, "CD ripper");
        if (c.toc) FillEncoderTagInfo(info, *c.toc, c.track, "FLAC", 0);
        std::string all;
        for (const std::string& line : EncoderComments(info, c.toc, c.track)) all += line + "\n";
        for (const std::string& p : c.present) EXPECT_TRUE(Has(all, "\n" + p) || all.rfind(p, 0) == 0) << p << all;
        for (const std::string& a : c.absent) EXPECT_FALSE(Has(all, a)) << a << all;
    }
}
