/*
 * Checks how CSaveMp3 finds encoder modules and drives them through a stream: SetEncoder, then
 * optional settings such as SetTagInfo, then OpenStream, WriteSamples and CloseStream. Fake
 * modules log their calls and copy the samples to the output, which makes call order, buffering
 * and error handling exactly comparable. The real LAME and Vorbis modules are judged by outside
 * tools instead. The module search and the variables that steer the fakes belong to the whole
 * process, so the fixtures restore them for the tests that follow.
 */
#include "EncodeTestUtil.h"

#include <trvencode/SaveMp3.h>

#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstring>

#include <unistd.h>

using enctest::CallLog;
using enctest::ModuleFolder;
using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {

// The result contains a slash, so ModuleFolder::Add takes it as a path and does not look in the
// bin folder itself.
std::string Fake(const char* name) { return testfiles::BinDir() + "/fakes/" + name + ".so"; }

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Keeps the order of the log, so one kind of call can be checked without the others, such as the
// version queries, getting in the way.
std::vector<std::string> Matching(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (StartsWith(l, prefix)) out.push_back(l);
    return out;
}

}  // namespace

// Goes from an empty module folder to one with only the second names, then to a module that loads
// but is incomplete.
TEST(EncoderLoading, FallbackNamesAndLoadErrors)
{
    ScriptedUiHost host;
    ModuleFolder modules;
    {
        CSaveMp3 w;
        EXPECT_FALSE(w.SetEncoder(ENCODER_LAME, false));
        // Only the beginning is compared, because more text follows the blank line.
        EXPECT_TRUE(StartsWith(w.ErrorText(), "ERROR: Can't load LAME_ENC.DLL\n"
                                              "Make sure LAMEENC.DLL is placed in WINDOWS, WINDOWS/SYSTEM or "
                                              "Trovast.exe-directory.\n\n"));
        EXPECT_EQ(w.Extension(), "MP3");
        EXPECT_FALSE(w.SetEncoder(ENCODER_VORBIS, false));
        EXPECT_TRUE(StartsWith(w.ErrorText(), "ERROR: Can't load VORBIS_ENC.DLL\n"));
        EXPECT_EQ(w.Extension(), "OGG");  // valid whether loading worked or not

        // With the message flag the legal lines follow the load error.
        host.AnswerBox(IDOK);
        // With the flag set the failure is also shown in a box, so an answer has to be ready
        // before the call.
        EXPECT_FALSE(w.SetEncoder(ENCODER_BLADE, true));
        ASSERT_EQ(host.Boxes().size(), 1u);
        const std::string& text = host.Boxes()[0].text;
        EXPECT_TRUE(StartsWith(text, "ERROR: Can't load BLADEENC.DLL\n"));
        EXPECT_NE(text.find("Please use a search-machine to get an URL to download the file.\n"), std::string::npos);
        EXPECT_NE(text.find("Encoder modules can be downloaded from their authors' pages.\n"
                            "You may download and use the encoders only if you do NOT violate the patent law in "
                            "your country!.\n\n"),
                  std::string::npos);
        EXPECT_TRUE(text.ends_with("The author of Trovast claims no responsibility of copyright and patent law "
                                   "violations!"));
    }
    // Only the second name is there: it is loaded.
    modules.Add("lame_enc.so", "lameenc.so");
    modules.Add("vorb_enc.so", "vorbenc.so");
    CSaveMp3 w;
    EXPECT_TRUE(w.SetEncoder(ENCODER_LAME, false)) << w.ErrorText();
    EXPECT_EQ(w.EncoderName(), "LAME");
    // A prefix again, since the rest of the engine version depends on the LAME library that was
    // built in.
    EXPECT_TRUE(StartsWith(w.FullName(), "LAME (DLL: 1.00, Engine: 3.")) << w.FullName();
    EXPECT_TRUE(w.SetEncoder(ENCODER_VORBIS, false)) << w.ErrorText();
    EXPECT_EQ(w.Version(), "1.03");
    EXPECT_EQ(w.FullName(), "VORBIS (DLL: 1.00, Engine: 1.03)");

    // A module that lacks beVersion is refused although the other four exist.
    modules.Add(Fake("fake_blade_nover"), "bladeenc.so");
    // The missing function is noticed while loading, so SetEncoder itself fails instead of a later
    // call into the module.
    EXPECT_FALSE(w.SetEncoder(ENCODER_BLADE, false));
    EXPECT_EQ(w.ErrorText(), "Unable to get all necessary encoder functions.");
}

// The message of a missing encoder names its module and what is installed.
TEST(EncoderLoading, MissingModuleTextNamesTheModuleAndTheInstalledEncoders)
{
    ModuleFolder modules;
    // Called without an encoder object: the text is worked out from the module folder alone, so it
    // can be shown before anything is loaded.
    EXPECT_EQ(CSaveMp3::MissingModuleText(ENCODER_BLADE),
              "The BLADE encoder needs the module bladeenc.so, which is not installed.\nInstalled encoders: none.");
    modules.Add("lame_enc.so", "lame_enc.so");
    modules.Add("vorb_enc.so", "vorb_enc.so");
    // The list reflects the files present at the time of the call; the two modules added just
    // above appear without any reset.
    EXPECT_EQ(CSaveMp3::InstalledEncoders(), (std::vector<std::string>{"LAME", "VORBIS"}));
    EXPECT_EQ(CSaveMp3::MissingModuleText(ENCODER_GOGO),
              "The GOGO encoder needs the module gogo.so, which is not installed.\nInstalled encoders: LAME, VORBIS.");
}

// Uses no ModuleFolder and so sees the default search. That relies on the ModuleFolder destructor
// having reset the search after earlier tests.
TEST(EncoderLoading, ProgramFolderIsSearchedFirst)
{
    const EncoderModuleSearch s = BnEncoderModuleSearch();
    ASSERT_FALSE(s.folders.empty());
    EXPECT_EQ(s.folders[0], BnProgramFolder());
    EXPECT_TRUE(s.useLibraryPath);
    CSaveMp3 w;
    EXPECT_TRUE(w.SetEncoder(ENCODER_LAME, false)) << w.ErrorText();  // lame_enc.so beside the test program
}

// Installs the same fake under two names, so one module stands behind both the BLADE and the
// VORBIS adapter and logs what each of them sends.
class FakeBlade : public ::testing::Test {
protected:
    void SetUp() override
    {
        modules.Add(Fake("fake_blade"), "bladeenc.so");
        modules.Add(Fake("fake_blade"), "vorb_enc.so");
        dir = testfiles::MakeTempDir("out");
    }
    void TearDown() override
    {
        // Done here and not at the end of the tests, because a failed ASSERT leaves the test body
        // early and the variables would then steer later tests.
        for (const char* v : {"FAKE_ENGINE", "FAKE_CHUNK", "FAKE_INIT_FAIL", "FAKE_ENCODE_FAIL_AT"}) ::unsetenv(v);
    }
    ScriptedUiHost host;
    ModuleFolder modules;
    CallLog log;
    std::string dir;
};

TEST_F(FakeBlade, VorbisRecordVersionFollowsTheEngineVersion)
{
    static TOC toc{};
    TocSetText(toc.szArtist, "Artist");
    TocSetText(toc.szTitle, "Album");
    TocSetText(toc.szGenre, "Rock");
    // Track indexes start at 0, so index 6 appears as TRACKNUMBER=07 in the log.
    TocSetText(toc.track[6].szTitle, "Song");
    struct Case {
        const char* engine;
        const char* expect;
    };
    const Case cases[] = {
        {"0.19", "init vorbis version=1 channels=2 rate=44100 bitrate=0 quality=0"},
        {"0.20", "init vorbis version=2 channels=2 rate=44100 bitrate=160 quality=0"},
        {"1.00", "init vorbis version=2 channels=2 rate=44100 bitrate=160 quality=0"},
    };
    for (const Case& c : cases) {
        ::setenv("FAKE_ENGINE", c.engine, 1);
        // Without this the init lines of earlier engines would still be there and the count of one
        // below would fail.
        log.Clear();
        // A new object per engine, so that the module is asked for its version again after the
        // variable has changed.
        CSaveMp3 w;
        ASSERT_TRUE(w.SetEncoder(ENCODER_VORBIS, false)) << w.ErrorText();
        w.SetBitrate(160, 44100);
        w.SetTagInfo(toc, 6);
        ASSERT_TRUE(w.OpenStream(dir + "/" + c.engine + ".ogg", 4 * 2352, 160));
        ASSERT_TRUE(w.CloseStream());
        const auto init = Matching(log.Lines(), "init");
        ASSERT_EQ(init.size(), 1u);
        EXPECT_TRUE(StartsWith(init[0], c.expect)) << c.engine << ": " << init[0];
        EXPECT_NE(init[0].find("title=Song album=Album artist=Artist comment=CD ripper: Trovast, Encoder: VORBIS (DLL: "
                               "1.05, Engine: "),
                  std::string::npos)
            << init[0];
        // The track number has no field of its own in the log; it follows the comment after a
        // semicolon.
        EXPECT_NE(init[0].find(";TRACKNUMBER=07 genre=Rock date="), std::string::npos) << init[0];
        // glibc prints a null pointer as (nil), so both pointers must have been passed as null.
        EXPECT_NE(init[0].find("r1=(nil) r2=(nil)"), std::string::npos) << init[0];
    }
}

TEST_F(FakeBlade, VorbisDateIsTheDiscsYearWhenKnownElseTheRecordingDate)
{
    ::setenv("FAKE_ENGINE", "1.00", 1);
    const struct {
        const char* year;
        const char* expect;  // what follows "date="
    } cases[] = {{"2003", "2003 r1="}, {"", "-20"}};  // e.g. "Dec-14-2003, 10:33:08"
    for (const auto& c : cases) {
        // A static object is initialized only once, so it keeps its content between the rounds;
        // the year is therefore written each time, the empty one included.
        static TOC toc{};
        TocSetText(toc.szYear, c.year);
        log.Clear();
        CSaveMp3 w;
        ASSERT_TRUE(w.SetEncoder(ENCODER_VORBIS, false)) << w.ErrorText();
        w.SetTagInfo(toc, 0);
        ASSERT_TRUE(w.OpenStream(dir + "/date" + c.year + ".ogg", 4 * 2352, 160));
        ASSERT_TRUE(w.CloseStream());
        const auto init = Matching(log.Lines(), "init");
        ASSERT_EQ(init.size(), 1u);
        // The six characters of " date=" are skipped below. A known year is followed directly by
        // the next field. Otherwise, in a date such as Dec-14-2003, six more characters, "Dec-14",
        // are passed over and "-20" must come next.
        const std::size_t at = init[0].find(" date=");
        ASSERT_NE(at, std::string::npos) << init[0];
        if (*c.year)
            EXPECT_EQ(init[0].substr(at + 6, 8), c.expect) << init[0];
        else
            EXPECT_EQ(init[0].substr(at + 6 + 6, 3), c.expect) << init[0];  // "Mon-dd-yyyy"
    }
}

// A full chunk is held back until at least one more sample arrives, so CloseStream has something
// left to encode as the last chunk.
TEST_F(FakeBlade, StreamingKeepsUpToOneChunkAndCloseEncodesTheRest)
{
    ::setenv("FAKE_CHUNK", "1000", 1);
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_BLADE, false));
    ASSERT_TRUE(w.OpenStream(dir + "/a.mp3", 2352, 128));
    EXPECT_EQ(w.OutputPath(), dir + "/a.mp3");
    // Consecutive values make a lost, doubled or swapped sample visible in the final comparison.
    std::vector<std::int16_t> samples(3000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i);
    // 600 + 400 samples: exactly one chunk buffered, nothing encoded yet.
    ASSERT_TRUE(w.WriteSamples(samples.data(), 1200));
    ASSERT_TRUE(w.WriteSamples(samples.data() + 600, 800));
    // The limit is more than one chunk, not one chunk reached: 1000 buffered samples are still
    // waiting.
    EXPECT_TRUE(Matching(log.Lines(), "encode").empty());
    // 1001 buffered: one chunk goes.
    ASSERT_TRUE(w.WriteSamples(samples.data() + 1000, 2));
    EXPECT_EQ(Matching(log.Lines(), "encode"), std::vector<std::string>{"encode 1000"});
    // One sample is left from before, so 1999 more make 2000. One chunk goes out now, and the 1000
    // that remain are encoded by CloseStream, which gives the three encode lines expected below.
    ASSERT_TRUE(w.WriteSamples(samples.data() + 1001, (3000 - 1001) * 2));
    ASSERT_TRUE(w.CloseStream());
    // The order matters at the end: deinit lets the module deliver its last bytes, here the end
    // mark, before close gives up the stream.
    const std::vector<std::string> expected = {"init mp3 config=0 rate=44100 mode=0 bitrate=128",
                                               "encode 1000",
                                               "encode 1000",
                                               "encode 1000",
                                               "deinit",
                                               "close 42"};
    const auto lines = log.Lines();
    // Version queries are left out, so the test does not depend on how often the adapter asks.
    std::vector<std::string> calls;
    for (const auto& l : lines)
        if (l != "version") calls.push_back(l);
    EXPECT_EQ(calls, expected);
    // The fake copies the samples: the file holds them all, then its end mark.
    const std::string out = ReadFile(dir + "/a.mp3");
    // 3000 samples of 2 bytes, plus the 4 bytes of the end mark.
    ASSERT_EQ(out.size(), 6000u + 4u);
    EXPECT_EQ(std::memcmp(out.data(), samples.data(), 6000), 0);
    EXPECT_EQ(out.substr(6000), "END!");
}

// Takes one object through a refused configuration, a kept file, a planted link and a failing
// encoder. Each step must leave it fit for the next OpenStream.
TEST_F(FakeBlade, FailuresOfTheStream)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_BLADE, false));
    // A refused configuration leaves no file behind.
    ::setenv("FAKE_INIT_FAIL", "1", 1);
    EXPECT_FALSE(w.OpenStream(dir + "/x.mp3", 2352, 128));
    EXPECT_EQ(w.ErrorText(), "Error opening encoding stream (2)");
    EXPECT_FALSE(testfiles::Exists(dir + "/x.mp3"));
    // The module is told to close even though its init failed.
    EXPECT_EQ(Matching(log.Lines(), "close"), std::vector<std::string>{"close 0"});
    ::unsetenv("FAKE_INIT_FAIL");

    // An existing file the user keeps: nothing touched.
    testfiles::WriteFile(dir + "/keep.mp3", "mine");
    host.AnswerBox(IDNO);
    EXPECT_FALSE(w.OpenStream(dir + "/keep.mp3", 2352, 128));
    EXPECT_EQ(w.ErrorText(), "Cant't open destination. The file '" + dir + "/keep.mp3' already exists.");
    EXPECT_EQ(host.Boxes().at(0).caption, "Overwrite existing file?");
    EXPECT_EQ(ReadFile(dir + "/keep.mp3"), "mine");

    // A part file must be new: a link planted under its name is not followed.
    testfiles::WriteFile(dir + "/victim", "precious");
    ASSERT_EQ(::symlink((dir + "/victim").c_str(), (dir + "/part.mp3").c_str()), 0);
    w.SetCreateNew(true);
    // The Yes is there to show that consent to overwriting does not lift the demand for a new
    // file.
    host.AnswerBox(IDYES);  // even where replacing is allowed
    EXPECT_FALSE(w.OpenStream(dir + "/part.mp3", 2352, 128));
    // OpenStream created nothing, so there is no output of this object to delete; neither the link
    // nor its target may be touched.
    w.DeleteOutput();
    EXPECT_EQ(ReadFile(dir + "/victim"), "precious");
    EXPECT_EQ(ReadFile(dir + "/part.mp3"), "precious");  // the link itself stays
    // Back to normal opening, since the object is used again below.
    w.SetCreateNew(false);

    // An encoder error closes the stream, which is not used again.
    log.Clear();
    ::setenv("FAKE_ENCODE_FAIL_AT", "2", 1);
    ::setenv("FAKE_CHUNK", "100", 1);
    ASSERT_TRUE(w.OpenStream(dir + "/y.mp3", 2352, 128));
    std::vector<std::int16_t> samples(1176, 5);
    // 2352 bytes are 1176 samples, more than eleven chunks of 100, so the second chunk and its
    // failure fall within this single call.
    EXPECT_FALSE(w.WriteSamples(samples.data(), 2352));
    EXPECT_EQ(w.ErrorText(), "fnEncodeChunk() failed (7)");
    // After the error the stream counts as closed: further writes and CloseStream report failure
    // without reaching the module.
    EXPECT_FALSE(w.WriteSamples(samples.data(), 2352));
    EXPECT_FALSE(w.CloseStream());
    // The partial file stays until the caller asks for its removal; the failed write does not
    // delete it.
    w.DeleteOutput();
    EXPECT_FALSE(testfiles::Exists(dir + "/y.mp3"));
    // The error already closed the module's stream, so the later CloseStream must not close it a
    // second time.
    EXPECT_EQ(Matching(log.Lines(), "close").size(), 1u);
    // After a failed chunk the module isn't asked for its final bytes.
    EXPECT_TRUE(Matching(log.Lines(), "deinit").empty());
}

// Covers the second place where the GOGO module is looked for, the installed path in the profile,
// and then the exact sequence of calls for a stream.
TEST(GogoAdapter, LoadedFromTheInstalledPathAndDrivenInOrder)
{
    ScriptedUiHost host;
    ModuleFolder modules;  // no gogo.so there
    CallLog log;
    const std::string dir = testfiles::MakeTempDir("gogo");
    CSaveMp3 w;
    EXPECT_FALSE(w.SetEncoder(ENCODER_GOGO, false));
    EXPECT_TRUE(StartsWith(w.ErrorText(), "ERROR: Can't load GOGO.DLL\n"));
    // The profile entry names the module file itself. It is read at the next SetEncoder, so the
    // same object succeeds after its first failure.
    BnProfile().WriteProfileString("Software\\MarineCat\\GOGO_DLL", "INSTPATH", Fake("fake_gogo"));
    ASSERT_TRUE(w.SetEncoder(ENCODER_GOGO, false)) << w.ErrorText();
    EXPECT_EQ(w.FullName(), "GOGO (Engine: 3.12)");
    EXPECT_EQ(w.Extension(), "MP3");

    ::setenv("FAKE_GOGO_FRAME", "100", 1);  // 400 bytes per frame
    // Removes the calls made while loading, so that the list below begins with OpenStream.
    log.Clear();
    ASSERT_TRUE(w.OpenStream(dir + "/g.mp3", 1000, 160)) << w.ErrorText();
    std::string input(1000, '\0');
    // The changing byte pattern makes frames that are out of order or repeated show up in the
    // output.
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + 1);
    // 1000 bytes fill two frames of 400, which go to the module at once. CloseStream pads the
    // remaining 200 bytes with 200 zeros to a third frame, so the file holds 1200 bytes.
    ASSERT_TRUE(w.WriteSamples(input.data(), 1000));  // two frames, 200 bytes stay
    ASSERT_TRUE(w.CloseStream());                     // the rest in one zero-filled frame
    ::unsetenv("FAKE_GOGO_FRAME");
    // Input, output and settings are configured before detectConfigure, and the frame size is
    // queried only after it. The third processFrame comes from CloseStream, ahead of closeCoder
    // and endCoder.
    const std::vector<std::string> expected = {
        "initializeWork",
        "setConfigure 1 2 size=4294967295 bit=16 freq=44100 chn=2",
        "setConfigure 2 0 " + dir + "/g.mp3",
        "setConfigure 8 0 0",
        "setConfigure 3 1 0",
        "setConfigure 4 160 0",
        "detectConfigure",
        "getConfigure 16",
        "processFrame",
        "processFrame",
        "processFrame",
        "closeCoder",
        "endCoder",
    };
    EXPECT_EQ(log.Lines(), expected);
    EXPECT_EQ(ReadFile(dir + "/g.mp3"), input + std::string(200, '\0'));
}

// The real modules, checked with outside tools.
class RealEncoders : public ::testing::Test {
protected:
    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("real");
};

TEST_F(RealEncoders, LameStreamGivesAnMp3OfTheRightLength)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false)) << w.ErrorText();
    // A CD sector holds 588 sample pairs and 75 sectors make a second, so this is 132,300 pairs,
    // or 3 seconds at 44,100 Hz.
    const std::size_t frames = 588 * 75 * 3;  // three seconds
    const auto samples = enctest::Tone(frames);
    ASSERT_TRUE(w.OpenStream(dir + "/t.mp3", 27 * 2352, 192));
    // Offsets count single samples: 27 * 1176 samples are the 27 * 2352 bytes announced to
    // OpenStream. The 264,600 samples take nine writes, the last one with only 10,584.
    for (std::size_t off = 0; off < samples.size(); off += 27 * 1176) {
        const std::size_t n = std::min<std::size_t>(27 * 1176, samples.size() - off);
        ASSERT_TRUE(w.WriteSamples(samples.data() + off, n * 2));
    }
    ASSERT_TRUE(w.CloseStream()) << w.ErrorText();
    int status = -1;
    const std::string out = RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,bit_rate,start_time:"
                                       "format=format_name,duration -of default=nw=1 " +
                                           dir + "/t.mp3",
                                       &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("codec_name=mp3"), std::string::npos) << out;
    EXPECT_NE(out.find("sample_rate=44100"), std::string::npos) << out;
    EXPECT_NE(out.find("channels=2"), std::string::npos) << out;
    EXPECT_NE(out.find("bit_rate=192000"), std::string::npos) << out;
    const std::size_t d = out.find("duration=");
    ASSERT_NE(d, std::string::npos);
    // The information frame tells the decoder the encoder's delay and padding:
    // what plays from the start time on is the input's length, within a frame.
    const double duration = std::stod(out.substr(d + 9));
    const double start = std::stod(out.substr(out.find("start_time=") + 11));
    // The tolerance is one MP3 frame of 1152 sample pairs, about 0.026 seconds.
    EXPECT_NEAR(duration - start, 3.0, 1152.0 / 44100) << out;
}

// Unlike MP3, Ogg Vorbis records the exact end position, so the decoded length can be required to
// match to the sample.
TEST_F(RealEncoders, VorbisStreamDecodesSampleExactWithComments)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_VORBIS, false)) << w.ErrorText();
    static TOC toc{};
    TocSetText(toc.szArtist, "Artist");
    TocSetText(toc.szTitle, "Album");
    TocSetText(toc.szGenre, "Rock");
    TocSetText(toc.szYear, "2003");
    TocSetText(toc.track[2].szTitle, "Song");
    w.SetTagInfo(toc, 2);
    // The 4 extra pairs keep the length from being a whole number of sectors, so rounding to
    // sectors anywhere would change the count.
    const std::size_t frames = 588 * 100 + 4;
    const auto samples = enctest::Tone(frames);
    ASSERT_TRUE(w.OpenStream(dir + "/t.ogg", 27 * 2352, 160));
    for (std::size_t off = 0; off < samples.size(); off += 27 * 1176) {
        const std::size_t n = std::min<std::size_t>(27 * 1176, samples.size() - off);
        ASSERT_TRUE(w.WriteSamples(samples.data() + off, n * 2));
    }
    ASSERT_TRUE(w.CloseStream()) << w.ErrorText();
    int status = -1;
    const std::string info = RunCommand("ogginfo " + dir + "/t.ogg 2>&1", &status);
    ASSERT_EQ(status, 0) << info;
    EXPECT_NE(info.find("TITLE=Song"), std::string::npos) << info;
    EXPECT_NE(info.find("ARTIST=Artist"), std::string::npos) << info;
    // Index 2 becomes track 03, as the numbering starts at 1 and is filled to two digits.
    EXPECT_NE(info.find("TRACKNUMBER=03"), std::string::npos) << info;
    EXPECT_NE(info.find("COMMENT=CD ripper: Trovast, Encoder: VORBIS"), std::string::npos) << info;
    EXPECT_NE(info.find("Rate: 44100"), std::string::npos) << info;
    RunCommand("oggdec -Q -o " + dir + "/d.wav " + dir + "/t.ogg", &status);
    ASSERT_EQ(status, 0);
    // soxi -s prints the sample count per channel, which is why it is compared with the pairs and
    // not with samples.size().
    const std::string n = RunCommand("soxi -s " + dir + "/d.wav", &status);
    EXPECT_EQ(std::stoul(n), frames);
}
