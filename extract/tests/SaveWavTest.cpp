/*
 * Checks the wavdsp sample arithmetic on its own, then writes WAV files through CSaveWav and
 * compares the bytes on disk. The fixture sets a fixed time and zone before each test, because the
 * creation date is part of the file, and the scripted host answers the message boxes that failures
 * raise. The tests find the data length at byte 42 and the first sample at byte 46, so both depend
 * on the 18-byte fmt chunk the header test pins down. The clock and the free-space query are
 * shared hooks and are put back after each test.
 */
#include <trvextract/SaveWav.h>

#include <trvencode/FreeSpace.h>

#include <bncommon/Clock.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {

// A frame as bytes.
std::string Frame(std::int16_t l, std::int16_t r)
{
    // Low byte first, left channel before right: -1000 is 0xFC18 and becomes the bytes 18 FC.
    std::string f(4, '\0');
    f[0] = static_cast<char>(l & 0xFF);
    f[1] = static_cast<char>((l >> 8) & 0xFF);
    f[2] = static_cast<char>(r & 0xFF);
    f[3] = static_cast<char>((r >> 8) & 0xFF);
    return f;
}

// 588 frames, or 2352 bytes, make one block, the unit in which Open and the fade lengths count.
std::string Frames(std::size_t n, std::int16_t l, std::int16_t r)
{
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += Frame(l, r);
    return s;
}

std::int16_t SampleAt(const std::string& file, std::size_t frame, int channel)
{
    // 46 bytes precede the audio: 12 for RIFF/WAVE, 8 + 18 for fmt and 8 for the data chunk's
    // header. Frame 1, channel 1 is therefore at 52.
    const std::size_t off = 46 + frame * 4 + static_cast<std::size_t>(channel) * 2;
    // Without the unsigned casts a low byte of 0x80 or more would sign-extend and overwrite the
    // high byte.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(file[off]) |
                                                                (static_cast<unsigned char>(file[off + 1]) << 8)));
}

// Copies instead of casting the pointer because offsets such as 42 are not aligned. The result is
// in host byte order, so a little-endian machine is assumed.
std::uint32_t Le32(const std::string& s, std::size_t off)
{
    std::uint32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}

// The remaining settings keep their defaults; each test switches on just what it examines.
WavTrimSettings NoTrim()
{
    WavTrimSettings s;
    s.trimStart = false;
    s.trimEnd = false;
    return s;
}

class SaveWavFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        // The hook gets the address of a fixture member, so TearDown has to detach it before the
        // fixture is destroyed.
        BnSetClock(&clock);
    }
    void TearDown() override
    {
        BnSetClock(nullptr);
        BnSetFreeSpaceQuery(nullptr);
    }
    // Writes `audio` in the given pieces and closes; returns the file.
    std::string Make(const WavTrimSettings& s, const std::vector<std::string>& pieces, int blocks = 1)
    {
        // `blocks` is only the length announced to Open and may differ from what the pieces add up
        // to. The file is read after Close, and a second call in the same test reuses the path.
        CSaveWav wav(s);
        EXPECT_EQ(wav.Open(path, blocks), 0);
        for (const auto& p : pieces) EXPECT_EQ(wav.Write(p.data(), p.size()), 0);
        EXPECT_EQ(wav.Close(), 0);
        return ReadFile(path);
    }
    CBnManualClock clock{1050497674};  // 2003-04-16 12:54:34 UTC
    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("wav");
    // Built from `dir`, which must stay declared before it.
    std::string path = dir + "/t.wav";
};

}  // namespace

TEST(WavDsp, SilentFrames)
{
    struct Case {
        std::int16_t l, r;
        int threshold;
        bool silent;
    };
    // The threshold is inclusive and both channels must be within it. The -32768 row guards the
    // one value whose magnitude does not fit in 16 bits.
    const Case cases[] = {
        {0, 0, 0, true},      {0, 1, 0, false},      {-1, 0, 0, false},      {127, -127, 127, true},
        {128, 0, 127, false}, {240, 0, 127, false},  {0, -128, 127, false},  {-32768, 0, 127, false},
    };
    for (const Case& c : cases) {
        const std::string f = Frame(c.l, c.r);
        EXPECT_EQ(wavdsp::IsSilentFrame(reinterpret_cast<const std::uint8_t*>(f.data()), c.threshold), c.silent)
            << c.l << "," << c.r << " at " << c.threshold;
    }
}

TEST(WavDsp, ScalingAndGains)
{
    struct Case {
        std::int16_t s;
        int g;
        std::int16_t out;
    };
    // Products are divided by 32768 and cut toward zero: -3 * 16384 gives -1.5 and so -1, where a
    // plain right shift would give -2.
    const Case cases[] = {{-32768, 16384, -16384}, {1, 32767, 0},     {0, 32767, 0},      {32767, 32767, 32766},
                          {-3, 16384, -1},         {10000, 55, 16},   {10000, 0, 0},      {-32768, 32767, -32767}};
    for (const Case& c : cases) EXPECT_EQ(wavdsp::ScaleSample(c.s, c.g), c.out) << c.s << " * " << c.g;
    // One block: step = 32768 / 588 = 55.7279, in single precision.
    const float step = wavdsp::FadeStep(1);
    EXPECT_FLOAT_EQ(step, 55.727891f);
    EXPECT_EQ(wavdsp::FadeGain(0, step), 0);
    EXPECT_EQ(wavdsp::FadeGain(1, step), 55);
    EXPECT_EQ(wavdsp::FadeGain(587, step), 32712);
    // 750 blocks: the last frame's gain stays below 32768.
    EXPECT_EQ(wavdsp::FadeGain(750 * 588 - 1, wavdsp::FadeStep(750)), 32767);
}

TEST_F(SaveWavFiles, HeaderAndInfoListByteForByte)
{
    const std::string audio = Frames(588, 1000, -1000);
    const std::string file = Make(NoTrim(), {audio});
    std::string expected;
    auto le32 = [&](std::uint32_t v) { expected.append(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&](std::uint16_t v) { expected.append(reinterpret_cast<const char*>(&v), 2); };
    expected += "RIFF";
    // The RIFF size leaves out its own 8-byte header. The 86 is the LIST chunk: 8 for its header
    // and 78 of content.
    le32(46 + 2352 + 86 - 8);
    expected += "WAVEfmt ";
    le32(18);
    le16(1);
    le16(2);
    le32(44100);
    le32(176400);
    le16(4);
    le16(16);
    le16(0);
    expected += "data";
    le32(2352);
    expected += audio;
    expected += "LIST";
    // INFO takes 4 bytes, ISFT 8 + 20, ICRD 8 + 22 and ISRF 8 + 8, which makes 78 with the pad
    // bytes counted.
    le32(78);
    expected += "INFO";
    expected += "ISFT";
    // The chunk's size is the 19 characters of text; the pad byte is written but not counted.
    le32(19);
    expected += std::string("Trovast by Brannock\0", 20);  // odd: one pad byte
    expected += "ICRD";
    le32(21);
    expected += std::string("2003-Apr-16, 12:54:34\0", 22);
    expected += "ISRF";
    le32(8);
    expected += "AUDIO-CD";
    EXPECT_EQ(file, expected);

    int status = -1;
    // A second opinion from an independent reader; soxi has to be installed for this test to pass.
    const std::string info = RunCommand("soxi -r " + path + " && soxi -c " + path + " && soxi -b " + path +
                                            " && soxi -s " + path,
                                        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(info, "44100\n2\n16\n588\n");
    EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(SaveWavFiles, LeadingSilenceIsDroppedAcrossBuffers)
{
    WavTrimSettings s = NoTrim();
    s.trimStart = true;
    // A silent buffer, then ten silent frames and (0, 300): the audio starts there.
    const std::string second = Frames(10, 0, 0) + Frame(0, 300) + Frames(5, 0, 0) + Frame(7, 7);
    // The first buffer vanishes entirely, so the search for sound must carry over to the next
    // Write. Once sound is found, later silent frames stay.
    const std::string file = Make(s, {Frames(588, 0, 0), second, Frames(3, 0, 0)});
    EXPECT_EQ(file.substr(46, Le32(file, 42)), Frame(0, 300) + Frames(5, 0, 0) + Frame(7, 7) + Frames(3, 0, 0));

    // With threshold 127 near-silence goes too.
    s.threshold = 127;
    // The first two frames lie within 127 and go; 128 starts the audio, and (1, 1) stays although
    // it is below the threshold.
    const std::string file2 = Make(s, {Frame(127, -127) + Frame(-5, 100) + Frame(128, 0) + Frame(1, 1)});
    EXPECT_EQ(file2.substr(46, Le32(file2, 42)), Frame(128, 0) + Frame(1, 1));
}

TEST_F(SaveWavFiles, TrailingSilenceIsCutAndASilentTrackGivesAnEmptyDataChunk)
{
    WavTrimSettings s = NoTrim();
    s.trimEnd = true;
    // Sound, then more than two windows of silence.
    const std::string sound = Frames(100, 5, 5) + Frame(0, -1);
    std::string file = Make(s, {sound + Frames(1500, 0, 0)}, 3);
    // 101 frames, 404 bytes: a single -1 in the right channel is enough to keep the last frame.
    EXPECT_EQ(Le32(file, 42), sound.size());
    EXPECT_EQ(file.substr(46, sound.size()), sound);
    EXPECT_EQ(file.substr(46 + sound.size(), 4), "LIST");
    // The RIFF size must match the shortened file, with no leftover silence behind the LIST chunk.
    EXPECT_EQ(Le32(file, 4), file.size() - 8);

    // Silent from start to end: a valid file whose data chunk is empty.
    for (bool trimStart : {false, true}) {
        s.trimStart = trimStart;
        // With the start trim off, only the end trim can empty the track; with it on, no frame
        // ever starts the audio.
        file = Make(s, {Frames(588 * 3, 0, 0)}, 3);
        EXPECT_EQ(file.substr(0, 4), "RIFF");
        EXPECT_EQ(Le32(file, 42), 0u);
        EXPECT_EQ(file.substr(46, 4), "LIST");
        int status = -1;
        EXPECT_EQ(RunCommand("soxi -s " + path, &status), "0\n");
        EXPECT_EQ(status, 0);
    }
}

TEST_F(SaveWavFiles, FadesWithExactSampleValues)
{
    WavTrimSettings s = NoTrim();
    s.fadeIn = true;
    s.fadeInBlocks = 1;
    std::string file = Make(s, {Frames(588 * 2, 10000, -10000)}, 2);
    EXPECT_EQ(SampleAt(file, 0, 0), 0);
    EXPECT_EQ(SampleAt(file, 1, 0), 16);       // g = 55
    EXPECT_EQ(SampleAt(file, 1, 1), -16);
    // 10000 * 32712 / 32768 is 9982.9, cut to 9982.
    EXPECT_EQ(SampleAt(file, 587, 0), 9982);   // g = 32712
    EXPECT_EQ(SampleAt(file, 588, 0), 10000);  // after the fade

    s.fadeIn = false;
    s.fadeOut = true;
    s.fadeOutBlocks = 1;
    file = Make(s, {Frames(588 * 2, 10000, -10000)}, 2);
    EXPECT_EQ(SampleAt(file, 587, 0), 10000);
    // The fade-out mirrors the fade-in: it covers frames 588 to 1175, and its gain falls to 55 at
    // 1174 and 0 at 1175.
    EXPECT_EQ(SampleAt(file, 588, 0), 9982);  // first frame of the region: g = 32712
    EXPECT_EQ(SampleAt(file, 1174, 1), -16);
    EXPECT_EQ(SampleAt(file, 1175, 0), 0);    // last frame of the file
    EXPECT_EQ(SampleAt(file, 1175, 1), 0);
}

TEST_F(SaveWavFiles, FadeLongerThanTheFileIsReportedAndSkipped)
{
    WavTrimSettings s = NoTrim();
    s.fadeIn = true;
    s.fadeInBlocks = 75;
    s.fadeOut = true;
    s.fadeOutBlocks = 75;
    const std::string audio = Frames(588 * 70, 321, 123);
    // One answer for each of the two boxes, as both fades are refused.
    host.AnswerBox(IDOK);
    host.AnswerBox(IDOK);
    // Make also expects 0 from every call, so a refused fade must not fail the save.
    const std::string file = Make(s, {audio}, 70);
    EXPECT_EQ(file.substr(46, audio.size()), audio);
    ASSERT_EQ(host.Boxes().size(), 2u);
    EXPECT_EQ(host.Boxes()[0].caption, "Trovast detected an error");
    EXPECT_EQ(host.Boxes()[0].text,
              "Modul:\t\tSave\nFunction:\t\tFadeIn\nAction:\t\tCan't process function 'FadeIn'\n\t\tFile is shorter "
              "than 75 blocks.\nErrornumber:\t1\n\n");
    EXPECT_NE(host.Boxes()[1].text.find("Function:\t\tFadeOut\nAction:\t\tCan't process function 'FadeOut'"),
              std::string::npos);
}

namespace {
bool NoSpaceInfo(const std::string&, std::int64_t*) { return false; }
bool Full(const std::string&, std::int64_t* bytes)
{
    *bytes = 1000;
    return true;
}
}  // namespace

TEST_F(SaveWavFiles, OpenFailures)
{
    CSaveWav wav(NoTrim());
    // No free-space information at all: not created, the box shows -1.
    BnSetFreeSpaceQuery(&NoSpaceInfo);
    host.AnswerBox(IDOK);
    EXPECT_EQ(wav.Open(path, 10), 1);
    EXPECT_FALSE(testfiles::Exists(path));
    ASSERT_EQ(host.Boxes().size(), 1u);
    // The need is 46 + 10 * 2352 = 23566 bytes, header and audio without the LIST chunk.
    EXPECT_EQ(host.Boxes()[0].text,
              "Modul:\t\tSave\nFunction:\t\tOpen\nAction:\t\tIsEnoughSpaceOnDisk\nErrornumber:\t1\n\nNot enough free "
              "memory on hard disk to save WAV-file\nFile: " +
                  path + "\n\nNecessary memory:\t23566 bytes\nAvailable memory:\t-1 bytes");

    host.Clear();
    BnSetFreeSpaceQuery(&Full);
    host.AnswerBox(IDOK);
    EXPECT_EQ(wav.Open(path, 10), 1);
    EXPECT_NE(host.Boxes().at(0).text.find("Available memory:\t1000 bytes"), std::string::npos);
    // With the default query back, the next Open gets past the space check and fails on the
    // missing directory instead.
    BnSetFreeSpaceQuery(nullptr);

    host.Clear();
    host.AnswerBox(IDOK);
    EXPECT_EQ(wav.Open(dir + "/missing/t.wav", 10), 2);  // ENOENT
    EXPECT_EQ(host.Boxes().at(0).text,
              "Modul:\t\tSave\nFunction:\t\tOpen\nAction:\t\tmmioOpen\nErrornumber:\t2\n\nCan't open WAV-file for "
              "saving.");
}

// A part file is made new: a link (or any file) planted under its name makes
// Open fail, the link's target is never written and Remove leaves both alone.
TEST_F(SaveWavFiles, ANewFileIsNeverOpenedThroughAPlantedLinkOrAnExistingFile)
{
    const std::string victim = dir + "/victim";
    testfiles::WriteFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    for (const bool dangling : {false, true}) {
        // With the target gone, a create that followed the link would bring the victim file back,
        // which the check on its existence below would catch.
        if (dangling) ::unlink(victim.c_str());
        CSaveWav wav(NoTrim());
        wav.SetCreateNew(true);
        host.Clear();
        host.AnswerBox(IDOK);
        EXPECT_EQ(wav.Open(path, 10), EEXIST) << dangling;
        // Remove after a failed Open must not delete a name this writer did not create.
        wav.Remove();
        struct stat st {};
        // lstat examines the link itself; stat would follow it and fail in the dangling round.
        EXPECT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        EXPECT_EQ(testfiles::Exists(victim), !dangling);
        if (!dangling) {
            EXPECT_EQ(testfiles::ReadFile(victim), "precious");
        }
    }
    ::unlink(path.c_str());
    // With the name free the same mode succeeds, which shows that the planted link caused the
    // failures above.
    CSaveWav fresh(NoTrim());
    fresh.SetCreateNew(true);
    ASSERT_EQ(fresh.Open(path, 1), 0);
    EXPECT_EQ(fresh.Close(), 0);
}
