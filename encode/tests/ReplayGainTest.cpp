// Loudness and gain tags: the measure against ffmpeg's loudness filter on the
// same samples (track and album), and the tag rewrite of a finished FLAC
// file, in place and through a copy, with its failures leaving the file as
// it was.
#include "EncodeTestUtil.h"

#include <trvencode/CoverArt.h>
#include <trvencode/Id3Tag.h>
#include <trvencode/OggComments.h>
#include <trvencode/ReplayGain.h>
#include <trvencode/SaveMp3.h>

#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>

using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {

// Stereo noise over a tone at `level` (full scale 1.0), different in each channel.
std::vector<std::int16_t> Music(std::size_t frames, double level, double freq, unsigned seed)
{
    std::vector<std::int16_t> s(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        // Unsigned arithmetic wraps, so a given seed yields the same noise in each run. Bits 16 to
        // 30 give 0 to 32767, which the next line maps to -1.0 up to just under 1.0.
        seed = seed * 1103515245u + 12345u;
        const double noise = (static_cast<int>((seed >> 16) & 0x7FFF) - 16384) / 16384.0;
        const double t = static_cast<double>(i) / 44100;
        // The tone swells between 0.2 and 1.0 of its height over two seconds, so the loudness
        // varies within a track.
        const double a = std::sin(2 * M_PI * freq * t) * (0.6 + 0.4 * std::sin(2 * M_PI * 0.5 * t));
        // The weights of each channel add up to 1.0 (0.8 + 0.2, 0.7 + 0.3), so a sample stays
        // within 32767 * level and the cast cannot overflow for a level up to 1.0.
        s[2 * i] = static_cast<std::int16_t>(32767 * level * (0.8 * a + 0.2 * noise));
        s[2 * i + 1] = static_cast<std::int16_t>(32767 * level * (0.7 * a - 0.3 * noise));
    }
    return s;
}

// ffmpeg's integrated loudness (LUFS) and sample peak (dBFS) of a WAV file.
bool FfmpegLoudness(const std::string& wav, double& lufs, double& peakDb)
{
    int status = -1;
    const std::string out =
        RunCommand("ffmpeg -nostats -hide_banner -i " + wav + " -af ebur128=peak=sample -f null - 2>&1", &status);
    // The filter also prints running values with an "I:" in them while it works, so the search
    // begins at the last "Summary:".
    const std::size_t summary = out.rfind("Summary:");
    if (status != 0 || summary == std::string::npos) return false;
    const std::size_t i = out.find("I:", summary);
    // "Peak:" with a capital does not match "Sample peak:" itself, only the value after it. If the
    // inner find fails, its npos makes the outer one fail too.
    const std::size_t p = out.find("Peak:", out.find("Sample peak:", summary));
    if (i == std::string::npos || p == std::string::npos) return false;
    // The offsets skip "I:" and "Peak:"; strtod passes over the blanks and stops at the unit.
    lufs = std::strtod(out.c_str() + i + 2, nullptr);
    peakDb = std::strtod(out.c_str() + p + 5, nullptr);
    return true;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool HaveTool(const std::string& name) { return std::system(("command -v " + name + " >/dev/null").c_str()) == 0; }

// GoogleTest builds a new fixture for each test, so a test may change `values` and does not see
// what another one did to them. The helpers use EXPECT because ASSERT needs a function that
// returns void.
class ReplayGain : public ::testing::Test {
protected:
    // A FLAC file of `samples` made by the FLAC module (8 KiB padding).
    std::string Flac(const std::string& name, const std::vector<std::int16_t>& samples)
    {
        CSaveMp3 w;
        EXPECT_TRUE(w.SetEncoder(ENCODER_FLAC, false)) << w.ErrorText();
        // Lengths come in three units here: the vector counts single samples, this call takes
        // stereo frames (half as many), and WriteSamples takes bytes (twice as many).
        w.SetExpectedFrames(samples.size() / 2);
        const std::string path = dir + "/" + name;
        EXPECT_TRUE(w.OpenStream(path, 27 * 2352, 128)) << w.ErrorText();
        EXPECT_TRUE(w.WriteSamples(samples.data(), samples.size() * 2));
        EXPECT_TRUE(w.CloseStream()) << w.ErrorText();
        return w.OutputPath();
    }
    std::string Tags(const std::string& path) { return RunCommand("metaflac --export-tags-to=- " + path); }
    // The audio frames: everything after the metadata blocks.
    std::string Audio(const std::string& path)
    {
        const std::string bytes = ReadFile(path);
        // Skips the four-byte "fLaC" marker; the metadata blocks follow directly.
        std::size_t at = 4;
        for (bool last = false; !last && at + 4 <= bytes.size();) {
            // The cast to unsigned char keeps bytes from 0x80 up from turning negative in the
            // shifts below.
            const auto b = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
            last = (b(0) & 0x80) != 0;
            // The 24-bit big-endian length leaves out the block's own four-byte header. Header
            // bytes 84 00 00 28 mean the last block, with 40 bytes of content, so `at` moves on by
            // 44.
            at += 4 + ((static_cast<std::size_t>(b(1)) << 16) | (b(2) << 8) | b(3));
        }
        // substr throws if a block length has led past the end of the file, so a broken header
        // fails the test and is not taken for empty audio.
        return bytes.substr(at);
    }

    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("gain");
    // In order: track gain, track peak, album gain, album peak, and the flag that there is an
    // album. Gains are in dB, peaks are linear with full scale at 1.0.
    ReplayGainValues values{-3.25, 0.5, -4.5, 0.75, true};
};

TEST_F(ReplayGain, TrackAndAlbumAgreeWithFfmpegWithinATenthOfADecibel)
{
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    // A loud and a quieter track, long enough that the blocks across the
    // joint, which ffmpeg hears in the joined file, weigh less than 0.1 dB:
    // the album sits between them.
    const std::vector<std::vector<std::int16_t>> tracks = {Music(44100 * 20, 0.9, 440, 1),
                                                           Music(44100 * 12, 0.35, 220, 2)};
    CAlbumGain album;
    std::vector<std::int16_t> all;
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        CReplayGainMeter& m = album.Track(static_cast<int>(t));
        // In the reading run's bursts of 27 blocks, an odd tail last.
        const std::size_t burst = 27 * 1176;
        // 27 * 1176 samples are 31752. The first track has 1764000, so it goes in as 55 full
        // bursts and a tail of 17640; std::min cuts the last burst to what is left.
        for (std::size_t off = 0; off < tracks[t].size(); off += burst)
            m.Add(tracks[t].data() + off, std::min(burst, tracks[t].size() - off) * 2);
        testfiles::WriteFile(dir + "/t" + std::to_string(t) + ".wav", enctest::WavBytes(tracks[t]));
        // The joined samples become ffmpeg's reference for the album, which the meters never see
        // in one piece.
        all.insert(all.end(), tracks[t].begin(), tracks[t].end());
    }
    testfiles::WriteFile(dir + "/all.wav", enctest::WavBytes(all));
    double albumLufs = 0, albumPeakDb = 0;
    ASSERT_TRUE(FfmpegLoudness(dir + "/all.wav", albumLufs, albumPeakDb));
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        double lufs = 0, peakDb = 0;
        ASSERT_TRUE(FfmpegLoudness(dir + "/t" + std::to_string(t) + ".wav", lufs, peakDb));
        ReplayGainValues v;
        ASSERT_TRUE(album.Values(t, v));
        // The gain is the distance to -18 LUFS: a track measured at -10 LUFS gets -8 dB.
        EXPECT_NEAR(v.trackGain, -18 - lufs, 0.1);
        // The peak is kept linear and ffmpeg reports dBFS, so it is converted first: 0.5 becomes
        // about -6.02 dB.
        EXPECT_NEAR(20 * std::log10(v.trackPeak), peakDb, 0.1);
        ASSERT_TRUE(v.hasAlbum);
        EXPECT_NEAR(v.albumGain, -18 - albumLufs, 0.1);
        EXPECT_NEAR(20 * std::log10(v.albumPeak), albumPeakDb, 0.1);
    }
    ReplayGainValues loud, quiet;
    album.Values(0, loud);
    album.Values(1, quiet);
    // 20 * log10(0.35 / 0.9) is about -8.2 dB. The bound of 7 leaves room for the different tones
    // and for gating.
    EXPECT_GT(quiet.trackGain, loud.trackGain + 7);  // 0.35 of the level is 8 dB less
    // Over 32 seconds the quieter 12 pull the mean energy down by about 1.7 dB, gating aside, so
    // the album needs that much more gain than its loud track.
    EXPECT_GT(loud.albumGain, loud.trackGain + 1);
    EXPECT_LT(loud.albumGain, quiet.trackGain);
}

TEST_F(ReplayGain, SilenceAndATrackReadAgainCountOnlyWhatIsHeard)
{
    CAlbumGain album;
    const std::vector<std::int16_t> silence(44100 * 2 * 2, 0);
    album.Track(0).Add(silence.data(), silence.size() * 2);
    ReplayGainValues v;
    EXPECT_FALSE(album.Values(0, v));  // no loudness: no tags
    EXPECT_FALSE(album.Values(7, v));  // never read
    // Track 1 is read twice: the first, louder attempt is forgotten.
    const auto loud = Music(44100 * 3, 0.9, 440, 3);
    const auto soft = Music(44100 * 3, 0.3, 440, 3);
    // Each call of Track() for the same number has to begin a new measurement. Were the loud
    // samples kept, the gain would come out lower than that of `once` below.
    album.Track(1).Add(loud.data(), loud.size() * 2);
    // A stereo frame is four bytes, so the three surplus bytes cannot complete one.
    album.Track(1).Add(soft.data(), soft.size() * 2 + 3);  // a partial frame at the end is left out
    // The reference: the soft samples alone, measured by a meter outside the album.
    CReplayGainMeter once;
    once.Add(soft.data(), soft.size() * 2);
    ASSERT_TRUE(album.Values(1, v));
    EXPECT_DOUBLE_EQ(v.trackGain, ReplayGainFor(once.Loudness()));
    // The silent track does not pull the album down, nor does a track whose
    // reading failed once it is dropped.
    album.Track(2).Add(loud.data(), loud.size() * 2);
    album.Drop(2);
    ASSERT_TRUE(album.Values(1, v));
    // With track 0 silent and track 2 dropped, track 1 is all the album has, so album and track
    // values must agree exactly and not just closely.
    EXPECT_DOUBLE_EQ(v.albumGain, v.trackGain);
    EXPECT_DOUBLE_EQ(v.albumPeak, v.trackPeak);
}

TEST_F(ReplayGain, FlacTagsAreRewrittenInThePaddingAndThroughACopy)
{
    const std::string path = Flac("a.flac", Music(44100 * 2, 0.5, 440, 4));
    const std::string audio = Audio(path);
    // Taken before the first tags go in, so the size check below covers both rewrites.
    const auto size = std::filesystem::file_size(path);
    std::string error;
    ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;
    // A changed value lets the checks tell a replaced tag from a second one added beside the
    // first.
    values.trackGain = 1.5;
    ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;  // replaces, does not add
    EXPECT_EQ(std::filesystem::file_size(path), size);                // the padding took it
    EXPECT_EQ(Audio(path), audio);
    const std::string tags = Tags(path);
    // One string over four lines, so it also fixes the order of the tags and their digits: two
    // decimals for a gain, six for a peak.
    EXPECT_NE(tags.find("REPLAYGAIN_TRACK_GAIN=1.50 dB\nREPLAYGAIN_TRACK_PEAK=0.500000\n"
                        "REPLAYGAIN_ALBUM_GAIN=-4.50 dB\nREPLAYGAIN_ALBUM_PEAK=0.750000\n"),
              std::string::npos)
        << tags;
    EXPECT_EQ(tags.find("REPLAYGAIN_TRACK_GAIN=-3.25"), std::string::npos) << tags;

    // No padding left: the file is written again beside itself and replaces
    // the old one, with its permissions.
    RunCommand("metaflac --remove --block-type=PADDING --dont-use-padding " + path);
    // 0640 is neither the usual 0644 of a new file nor the 0600 of a typical temporary one, so a
    // copy that kept its own mode would show.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;
    int status = -1;
    // flac -t decodes the whole file and compares it with the MD5 sum in its header, which catches
    // damage the comparison of raw frames could not explain.
    RunCommand("flac -t -s " + path, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Audio(path), audio);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no copy left
    EXPECT_NE(Tags(path).find("REPLAYGAIN_ALBUM_PEAK=0.750000"), std::string::npos);
}

TEST_F(ReplayGain, AFailedRewriteLeavesTheFileAsItWas)
{
    const auto samples = Music(44100, 0.5, 440, 5);
    struct Case {
        const char* what;
        // Runs inside the loop, not when the table is built, so each file is made just before its
        // own round.
        std::function<std::string()> make;    // the path handed in
        std::function<void()> during;                 // set up just before, undone after
        std::function<void()> after;
    };
    // Declared ahead of the table because two of its lambdas capture it by reference.
    std::optional<testfiles::FileSizeLimit> limit;  // a full disk, for the case that asks
    const Case cases[] = {
        {"read-only file",
         [&]() {
             const std::string p = Flac("ro.flac", samples);
             ::chmod(p.c_str(), 0444);
             return p;
         },
         nullptr, nullptr},
        {"file removed", [&]() { return dir + "/gone.flac"; }, nullptr, nullptr},
        {"no room for a copy (file-size limit)",
         [&]() {
             const std::string p = Flac("big.flac", samples);
             // With the padding gone the tags no longer fit in place, so the rewrite needs a copy,
             // and that is what the limit of 4096 bytes stops.
             RunCommand("metaflac --remove --block-type=PADDING --dont-use-padding " + p);
             return p;
         },
         [&] { limit.emplace(4096); },
         [&] { limit.reset(); }},
        {"not a FLAC file",
         [&]() {
             testfiles::WriteFile(dir + "/w.wav", enctest::WavBytes(samples));
             return dir + "/w.wav";
         },
         nullptr, nullptr},
        {"a link to a FLAC file",
         [&]() {
             const std::string p = Flac("target.flac", samples);
             // Renaming a copy over a link would replace the link and leave its target without the
             // tags; the call has to refuse instead.
             std::filesystem::create_symlink(p, dir + "/link.flac");
             return dir + "/link.flac";
         },
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Permission bits do not hold root back, so the write would succeed and the case would
        // prove nothing.
        if (std::string(c.what) == "read-only file" && ::geteuid() == 0) continue;  // root writes anyway
        const std::string path = c.make();
        // A missing file counts as empty here and in the check below.
        const std::string before = testfiles::Exists(path) ? ReadFile(path) : "";
        // Files of earlier rounds stay in the directory, so the count is compared with the one
        // before the call and not with 1.
        const auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
        std::string error;
        if (c.during) c.during();
        const bool ok = WriteReplayGainTags(path, values, &error);
        // The limit must be lifted before the checks, which may have to write their own output.
        if (c.after) c.after();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testfiles::Exists(path) ? ReadFile(path) : "", before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), entries);  // nothing left beside it
    }
}

// A lossy file made by an encoder module, with a front cover big enough that
// an Ogg stream's comments span several pages (so a rewrite moves the
// sequence numbers of every audio page).
std::string Encoded(const std::string& dir, int encoder, const std::vector<std::int16_t>& samples, bool cover)
{
    // SetCover() is handed a pointer, so the image is declared before the encoder and outlives it.
    CoverImage image;
    if (cover) {
        // Noise does not compress: well over one page of comments.
        RunCommand("ffmpeg -loglevel error -y -f lavfi -i 'nullsrc=s=400x400,geq=random(1)*255:128:128' "
                   "-frames:v 1 -q:v 2 " + dir + "/noise.jpg");
        EXPECT_EQ(LoadCoverFile(dir + "/noise.jpg", 1 << 20, image), COVER_OK);
        // An Ogg page holds at most 65307 bytes. As base64 in a comment, 70000 bytes grow to
        // 93336, so the comments need at least two pages.
        EXPECT_GT(image.bytes.size(), 70000u);
        ::unlink((dir + "/noise.jpg").c_str());
    }
    CSaveMp3 w;
    EXPECT_TRUE(w.SetEncoder(encoder, false)) << w.ErrorText();
    if (cover) w.SetCover(&image);
    // The name has no extension, so callers go by the returned OutputPath() and do not build the
    // path themselves.
    EXPECT_TRUE(w.OpenStream(dir + "/lossy" + std::to_string(encoder), 27 * 2352, 128)) << w.ErrorText();
    EXPECT_TRUE(w.WriteSamples(samples.data(), samples.size() * 2));
    EXPECT_TRUE(w.CloseStream()) << w.ErrorText();
    w.AddTags(w.OutputPath());
    return w.OutputPath();
}

// What a decoder makes of the file: the same digest means the audio is untouched.
std::string Decoded(const std::string& path)
{
    // ffmpeg presents a cover as a video stream; -map 0:a keeps it out, so the digest covers the
    // decoded samples only.
    return RunCommand("ffmpeg -v quiet -i " + path + " -map 0:a -f md5 - 2>/dev/null");
}

std::string MutagenTags(const std::string& path)
{
    // The script sits in single quotes for the shell, so its own strings use double quotes and the
    // path comes in as an argument. Pictures are left out of the listing, and a Python error lands
    // in the returned text, where the caller's checks print it.
    return RunCommand("/usr/bin/python3 -c 'import sys, mutagen\n"
                      "f = mutagen.File(sys.argv[1])\n"
                      "for k, v in sorted(f.tags.items()):\n"
                      "  if \"PICTURE\" not in k.upper() and \"APIC\" not in k: print(k.upper(), str(v))' " +
                      path + " 2>&1");
}

TEST_F(ReplayGain, OggVorbisOpusAndMp3TakeTheirGainTagsWithTheAudioUntouched)
{
    if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const auto samples = Music(44100 * 2, 0.5, 440, 6);
    struct Case {
        int encoder;
        bool cover;
        // The start of a command line, to which the path is added, so it may carry options.
        const char* checker;
        std::vector<std::string> tags;  // as mutagen shows them
    };
    // Opus: -3.25 dB towards -18 LUFS is -8.25 dB towards -23 LUFS, -2112/256; -4.5 gives -9.5, -2432/256.
    const Case cases[] = {
        {ENCODER_VORBIS, true, "ogginfo", {"REPLAYGAIN_TRACK_GAIN ['1.50 dB']", "REPLAYGAIN_TRACK_PEAK ['0.500000']",
                                           "REPLAYGAIN_ALBUM_GAIN ['-4.50 dB']", "REPLAYGAIN_ALBUM_PEAK ['0.750000']"}},
        {ENCODER_VORBIS, false, "ogginfo", {"REPLAYGAIN_TRACK_GAIN ['1.50 dB']"}},
        {ENCODER_OPUS, true, "opusinfo", {"R128_TRACK_GAIN ['-896']", "R128_ALBUM_GAIN ['-2432']"}},
        {ENCODER_LAME, true, "ffprobe -v error", {"TXXX:REPLAYGAIN_TRACK_GAIN 1.50 dB",
                                                  "TXXX:REPLAYGAIN_ALBUM_PEAK 0.750000"}},
        {ENCODER_LAME, false, "ffprobe -v error", {"TXXX:REPLAYGAIN_TRACK_GAIN 1.50 dB"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.encoder) + (c.cover ? " with a cover" : ""));
        const std::string path = Encoded(dir, c.encoder, samples, c.cover);
        const std::string audio = Decoded(path);
        ASSERT_TRUE(TakesReplayGainTags(path));
        std::string error;
        ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;
        // A copy, so that `values` still holds -3.25 for the first write of the next round.
        ReplayGainValues second = values;
        second.trackGain = 1.5;
        ASSERT_TRUE(WriteReplayGainTags(path, second, &error)) << error;  // replaces, does not add
        int status = -1;
        const std::string check = RunCommand(std::string(c.checker) + " " + path + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        // "rror" matches both "Error" and "error". The text is searched as well because a checker
        // can warn and still exit with 0.
        EXPECT_FALSE(Has(check, "WARNING") || Has(check, "rror")) << check;
        EXPECT_EQ(Decoded(path), audio);
        const std::string tags = MutagenTags(path);
        // The line end is part of the match, so a longer value that merely starts the same way
        // does not pass.
        for (const std::string& t : c.tags) EXPECT_TRUE(Has(tags, t + "\n")) << tags;
        EXPECT_FALSE(Has(tags, "-3.25")) << tags;
        if (c.encoder == ENCODER_OPUS) {
            EXPECT_FALSE(Has(tags, "REPLAYGAIN")) << tags;
        }
        if (c.cover) {
            // ID3 tags offer getall(), Ogg comments do not, hence the two ways to count. Exactly
            // one picture means the rewrite neither lost the cover nor doubled it.
            const std::string pictures = RunCommand(
                "/usr/bin/python3 -c 'import sys, mutagen\nf = mutagen.File(sys.argv[1])\n"
                "print(len(f.tags.getall(\"APIC\")) if hasattr(f.tags, \"getall\") else "
                "len(f[\"metadata_block_picture\"]))' " + path + " 2>&1");
            EXPECT_EQ(pictures, "1\n");
        }
        // Holds because Encoded() removes its noise picture and each round deletes its own file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no copy left
        ::unlink(path.c_str());
    }
}

TEST_F(ReplayGain, Mp3GainTagsGoIntoThePaddingWhenTheyFit)
{
    const std::string path = Encoded(dir, ENCODER_LAME, Music(44100, 0.5, 440, 7), false);
    std::string error;
    ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;
    // Taken after the first write, which may still enlarge the file; only the second one has to
    // fit into the existing tag.
    const auto size = std::filesystem::file_size(path);
    const std::string before = ReadFile(path);
    values.trackGain = 2;
    ASSERT_TRUE(WriteReplayGainTags(path, values, &error)) << error;
    EXPECT_EQ(std::filesystem::file_size(path), size);
    const std::string after = ReadFile(path);
    // Only the tag's bytes changed.
    const std::size_t tagEnd = 10 + (static_cast<std::size_t>(before[6]) << 21 | static_cast<std::size_t>(before[7]) << 14 |
                                     static_cast<std::size_t>(before[8]) << 7 | static_cast<std::size_t>(before[9]));
    EXPECT_EQ(after.substr(tagEnd), before.substr(tagEnd));
    // Guards against a write that reports success but changes nothing.
    EXPECT_NE(after.substr(0, tagEnd), before.substr(0, tagEnd));
    EXPECT_TRUE(Has(MutagenTags(path), "TXXX:REPLAYGAIN_TRACK_GAIN 2.00 dB\n"));
}

TEST_F(ReplayGain, AFailedOggOrMp3RewriteLeavesTheFileAsItWas)
{
    const auto samples = Music(44100, 0.5, 440, 8);
    struct Case {
        const char* what;
        std::function<std::string()> make;
        bool limitSize;
    };
    const Case cases[] = {
        {"Ogg file cut off in its last page",
         [&] {
             const std::string p = Encoded(dir, ENCODER_VORBIS, samples, false);
             // The page header still promises the full length, so the damage shows only at the end
             // of the file, when a copy may already be under way.
             std::filesystem::resize_file(p, std::filesystem::file_size(p) - 100);
             return p;
         },
         false},
        {"Ogg page with a bad checksum",
         [&] {
             const std::string p = Encoded(dir, ENCODER_OPUS, samples, false);
             std::string bytes = ReadFile(p);
             // An XOR with a nonzero value is sure to change the byte, so the page no longer
             // matches its stored checksum.
             bytes[bytes.size() - 10] ^= 0x55;
             testfiles::WriteFile(p, bytes);
             return p;
         },
         false},
        {"no room for the Ogg copy (file-size limit)", [&] { return Encoded(dir, ENCODER_VORBIS, samples, true); },
         true},
        {"no room for the MP3 copy (file-size limit)",
         [&] {
             const std::string p = Encoded(dir, ENCODER_LAME, samples, false);
             // Without its ID3v2 tag: a tag can only come through a copy.
             const std::string bytes = ReadFile(p);
             const auto b = [&bytes](int k) { return static_cast<std::size_t>(bytes[static_cast<std::size_t>(k)]); };
             // Cuts off the ten-byte header and the length it states, leaving the file to begin
             // with what followed the tag.
             testfiles::WriteFile(p, bytes.substr(10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9))));
             return p;
         },
         true},
        {"MP3 with an ID3v2.4 tag",
         [&] {
             const std::string p = Encoded(dir, ENCODER_LAME, samples, false);
             std::string bytes = ReadFile(p);
             // Byte 3 of the header is the major version; the rest of the tag stays as the encoder
             // wrote it.
             bytes[3] = 4;
             testfiles::WriteFile(p, bytes);
             return p;
         },
         false},
        {"MP3 tag longer than the file",
         [&] {
             const std::string p = Encoded(dir, ENCODER_LAME, samples, false);
             std::string bytes = ReadFile(p);
             // Four bytes of 0x7F are the largest length the field can state, 268435455, far
             // beyond one second of MP3.
             bytes.replace(6, 4, "\x7F\x7F\x7F\x7F");
             testfiles::WriteFile(p, bytes);
             return p;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        const std::string before = ReadFile(path);
        const auto entries = std::distance(std::filesystem::directory_iterator(dir), {});
        std::string error;
        std::optional<testfiles::FileSizeLimit> limit;
        if (c.limitSize) limit.emplace(4096);
        const bool ok = WriteReplayGainTags(path, values, &error);
        // Lifted before the file is read back and before any failure is reported; for cases
        // without a limit this does nothing.
        limit.reset();
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), entries);
        ::unlink(path.c_str());
    }
    // A FIFO under an audio file's name is no audio file, and asking does not wait for a writer.
    ASSERT_EQ(::mkfifo((dir + "/pipe.ogg").c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until someone writes, so a regression here would
    // show as a hanging test.
    EXPECT_FALSE(TakesReplayGainTags(dir + "/pipe.ogg"));
}

}  // namespace
