/*
 * Converts small WAV fixtures with CSaveMp3::ConvertWav and judges each run by its return code,
 * ErrorText, LastMessage, the files left on disk and the dialogs that ScriptedUiHost recorded.
 * Source and destination come either as arguments or, when both are empty, from scripted dialogs.
 * Answers must be given to the host before the conversion that asks for them, and a ModuleFolder
 * must exist before SetEncoder, because it changes where modules are looked up. The fake modules
 * are steered through environment variables, which stay set for the whole process until they are
 * removed.
 */
#include "EncodeTestUtil.h"

#include <trvencode/SaveMp3.h>

#include <bncommon/Profile.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

using enctest::WavBytes;
using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::RunCommand;
using testfiles::WriteFile;

namespace {

// Keeps each title in order instead of only the last, so a test can check how often the title was
// set as well as its text.
class Doc : public IConvertDocument {
public:
    void SetTitle(const std::string& title) override { titles.push_back(title); }
    std::vector<std::string> titles;
};

// Returns ffprobe's bare key=value lines, or its output behind "failed: " when the exit status is
// not 0, so a failing expectation prints the reason. The path goes into the command unquoted and
// must hold no spaces.
std::string Probe(const std::string& path)
{
    int status = -1;
    const std::string out =
        RunCommand("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of default=nw=1 " + path,
                   &status);
    return status == 0 ? out : "failed: " + out;
}

// An accepted dialog. Its counterpart in these tests is a default-constructed BnFileDialogResult,
// which ConvertWav takes as a cancelled one.
BnFileDialogResult Chosen(std::vector<std::string> paths)
{
    BnFileDialogResult r;
    r.outcome = BnFileDialogResult::Outcome::Ok;
    r.paths = std::move(paths);
    return r;
}

// Starts with the full stop that ends the first sentence, because the tests append it directly to
// the path of the refused file.
const std::string kWrongFormat =
    ".\nWrong format! Only 16-bit, stereo, 44100Hz or 48000Hz sample-rate is a valid format.";

}  // namespace

// GoogleTest builds a new fixture object for each test, so recorded titles and scripted answers do
// not carry over from one test to the next.
class ConvertWav : public ::testing::Test {
protected:
    ScriptedUiHost host;
    std::string dir = testfiles::MakeTempDir("conv");
    Doc doc;
};

// An empty destination is derived from the source: the extension is replaced by the encoder's own
// in capitals, so a.wav becomes a.MP3 in the same folder.
TEST_F(ConvertWav, EncodesAtTheSourceRateAndRefusesOtherFormats)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false)) << w.ErrorText();
    WriteFile(dir + "/a.wav", WavBytes(enctest::Tone(44100)));
    WriteFile(dir + "/b.wav", WavBytes(enctest::Tone(48000, 48000), 48000));
    EXPECT_EQ(w.ConvertWav(&doc, dir + "/a.wav", "", false), 0) << w.ErrorText();
    // rfind with start position 0 can match only at the very beginning, which makes this a prefix
    // test; the rest of the message differs from run to run.
    EXPECT_EQ(w.LastMessage().rfind("Convert WAV -> MP3 successfully in ", 0), 0u);
    EXPECT_EQ(doc.titles, std::vector<std::string>{""});
    EXPECT_NE(Probe(dir + "/a.MP3").find("codec_name=mp3\nsample_rate=44100\nchannels=2"), std::string::npos)
        << Probe(dir + "/a.MP3");
    // A 48 kHz file is encoded at 48 kHz, never played back slow.
    EXPECT_EQ(w.ConvertWav(&doc, dir + "/b.wav", dir + "/b.mp3", false), 0) << w.ErrorText();
    EXPECT_NE(Probe(dir + "/b.mp3").find("sample_rate=48000"), std::string::npos) << Probe(dir + "/b.mp3");

    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each entry breaks one condition, and all must end in the same message. In wrap8 the size
    // 0xFFFFFFF8 plus the 8-byte chunk header is 2^32, which is 0 in 32 bits; in wrap7 the odd
    // size 0xFFFFFFF7 is first padded to 0xFFFFFFF8. The explicit length 20 keeps the zero bytes
    // inside the literals.
    const Case bad[] = {
        {"mono.wav", WavBytes(std::vector<std::int16_t>(1000, 1), 44100, 1)},
        {"eight.wav", WavBytes(std::vector<std::int16_t>(1000, 1), 44100, 2, 8)},
        {"rate.wav", WavBytes(std::vector<std::int16_t>(1000, 1), 22050)},
        {"text.wav", "not a RIFF file at all"},
        // Chunk sizes whose 32-bit step wraps to 0 (the walk must end).
        {"wrap8.wav", std::string("RIFF\x20\0\0\0WAVEJUNK\xF8\xFF\xFF\xFF", 20) + std::string(16, 'x')},
        {"wrap7.wav", std::string("RIFF\x20\0\0\0WAVEJUNK\xF7\xFF\xFF\xFF", 20) + std::string(16, 'x')},
    };
    // One CSaveMp3 serves all the cases, so an error text left over from the previous file would
    // show up as a mismatch in the name.
    for (const Case& c : bad) {
        WriteFile(dir + "/" + c.name, c.bytes);
        EXPECT_EQ(w.ConvertWav(nullptr, dir + "/" + c.name, "", false), -1) << c.name;
        EXPECT_EQ(w.ErrorText(), "Can't open wave-file " + dir + "/" + c.name + kWrongFormat);
        EXPECT_EQ(w.LastMessage(), "Convert WAV -> MP3 stopped because an error occured:\n" + w.ErrorText());
    }
    // A file that can't be opened gets its own message with the system's error number; 2 is ENOENT
    // on Linux.
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/none.wav", "", false), -1);
    EXPECT_EQ(w.ErrorText(), "Can't open wave-file " + dir + "/none.wav for reading! Error# 2");
    // With the last argument false even failures open no box; the caller has to read ErrorText or
    // LastMessage.
    EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(ConvertWav, ExistingDestinationKeptWhenTheUserSaysNo)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_VORBIS, false));
    WriteFile(dir + "/a.wav", WavBytes(enctest::Tone(4410)));
    // The destination is derived as a.OGG, so this file is in the way. Its short text shows
    // afterwards whether anything wrote to it.
    WriteFile(dir + "/a.OGG", "mine");
    host.AnswerBox(IDNO);
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/a.wav", "", false), -1);
    EXPECT_EQ(w.ErrorText(),
              "Cant't encode WAV file. The destination file already exists (" + dir + "/a.OGG).");
    EXPECT_EQ(host.Boxes().at(0).text, "The file '" + dir + "/a.OGG' already exists.\nDo you want to overwrite it?");
    EXPECT_EQ(ReadFile(dir + "/a.OGG"), "mine");
}

TEST_F(ConvertWav, CancelDeletesThePartialFile)
{
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false));
    // Two seconds, 88,200 sample pairs, keep the conversion busy long enough for the scripted
    // Cancel to arrive before the end.
    WriteFile(dir + "/long.wav", WavBytes(enctest::Tone(44100 * 2)));
    host.CancelAfter(3);
    // Cancel is reported as -3, unlike the -1 for a source or destination that is turned down
    // before encoding.
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/long.wav", "", false), -3);
    EXPECT_EQ(w.ErrorText(), "Cancel-Button pressed");
    EXPECT_FALSE(Exists(dir + "/long.MP3"));
    EXPECT_TRUE(Exists(dir + "/long.wav"));
}

TEST_F(ConvertWav, OneFileChosenInTheDialogs)
{
    // The open dialog takes its initial folder from this profile entry, as checked below.
    BnProfile().WriteProfileString("Options\\Filename", "DefaultSavePath", dir);
    WriteFile(dir + "/song.wav", WavBytes(enctest::Tone(4410)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false));
    // The answers are used in the order of the questions: first the open dialog, then the save
    // dialog, then the closing message box.
    host.AnswerFileDialog(Chosen({dir + "/song.wav"}));
    host.AnswerFileDialog(Chosen({dir + "/out.MP3"}));
    host.AnswerBox(IDOK);
    EXPECT_EQ(w.ConvertWav(&doc, "", "", true), 0) << w.ErrorText();
    // Must be an ASSERT, since the lines below index both requests.
    ASSERT_EQ(host.FileDialogs().size(), 2u);
    const BnFileDialogRequest& open = host.FileDialogs()[0];
    EXPECT_EQ(open.mode, BnFileDialogRequest::Mode::OpenMultiselect);
    EXPECT_EQ(open.initialFolder, dir);
    EXPECT_EQ(open.title, "Select file (16bit, stereo, 44.1 KHz) to encode");
    ASSERT_EQ(open.filters.size(), 1u);
    EXPECT_EQ(open.filters[0].pattern, "*.wav");
    const BnFileDialogRequest& save = host.FileDialogs()[1];
    EXPECT_EQ(save.mode, BnFileDialogRequest::Mode::Save);
    // The proposed name is the chosen file's name with the encoder's extension, here song.wav to
    // song.MP3.
    EXPECT_EQ(save.fileName, "song.MP3");
    EXPECT_EQ(save.title, "Set filename to save encoded file (MP3)");
    EXPECT_EQ(save.filters.at(0).description, "MP3 file");
    EXPECT_EQ(save.filters.at(0).pattern, "*.MP3");
    EXPECT_EQ(save.defaultExt, "MP3");
    EXPECT_TRUE(save.overwritePrompt);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text.rfind("Convert WAV -> MP3 successfully in ", 0), 0u);
    EXPECT_NE(Probe(dir + "/out.MP3").find("codec_name=mp3"), std::string::npos);
}

// Choosing more than one file replaces the save dialog by a folder dialog, and each output is
// named after its source inside that folder.
TEST_F(ConvertWav, SeveralFilesStopAtTheFirstFailure)
{
    const std::string out = testfiles::MakeTempDir("outdir");
    WriteFile(dir + "/one.wav", WavBytes(enctest::Tone(4410)));
    // The single channel makes the middle file the one that is refused, with a good file on either
    // side of it.
    WriteFile(dir + "/two.wav", WavBytes(std::vector<std::int16_t>(1000, 1), 44100, 1));
    WriteFile(dir + "/three.wav", WavBytes(enctest::Tone(4410)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_VORBIS, false));
    host.AnswerFileDialog(Chosen({dir + "/one.wav", dir + "/two.wav", dir + "/three.wav"}));
    host.AnswerFolder(true, out);
    host.AnswerBox(IDOK);
    EXPECT_EQ(w.ConvertWav(&doc, "", "", true), -1);
    EXPECT_EQ(host.FolderTitles(), std::vector<std::string>{"Select folder to save encoded files"});
    ASSERT_EQ(host.Boxes().size(), 1u);  // successes show nothing; the failure ends the run
    EXPECT_EQ(host.Boxes()[0].text, "Convert WAV -> OGG stopped because an error occured:\nCan't open wave-file " +
                                        dir + "/two.wav" + kWrongFormat);
    EXPECT_TRUE(Exists(out + "/one.OGG"));
    EXPECT_FALSE(Exists(out + "/two.OGG"));
    // three.wav is valid, so its missing output shows that the run ended at two.wav instead of
    // skipping it.
    EXPECT_FALSE(Exists(out + "/three.OGG"));
}

// Cancels the open, save and folder dialogs in turn. The code is -1 as for a refused file, so what
// sets these runs apart is that no box appears although messages are switched on.
TEST_F(ConvertWav, CancelInADialogEndsSilently)
{
    WriteFile(dir + "/song.wav", WavBytes(enctest::Tone(441)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false));
    host.AnswerFileDialog(BnFileDialogResult{});
    EXPECT_EQ(w.ConvertWav(&doc, "", "", true), -1);
    host.AnswerFileDialog(Chosen({dir + "/song.wav"}));
    host.AnswerFileDialog(BnFileDialogResult{});
    EXPECT_EQ(w.ConvertWav(&doc, "", "", true), -1);
    // Two entries are enough to reach the folder dialog, even when both name the same file.
    host.AnswerFileDialog(Chosen({dir + "/song.wav", dir + "/song.wav"}));
    host.AnswerFolder(false, "");
    EXPECT_EQ(w.ConvertWav(&doc, "", "", true), -1);
    EXPECT_TRUE(host.Boxes().empty());
}

TEST_F(ConvertWav, CommandStopsAtAMissingEncoder)
{
    // Points the module search at an empty folder with the library path off, so an installed
    // encoder can't be found; the destructor restores the default search.
    enctest::ModuleFolder empty;
    host.AnswerBox(IDOK);
    EXPECT_EQ(ConvertWavCommand(ENCODER_BLADE, &doc), -1);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text.rfind("ERROR: Can't load BLADEENC.DLL\n", 0), 0u);
    // The encoder is loaded before any file is asked for, so the user isn't led through dialogs in
    // vain.
    EXPECT_TRUE(host.FileDialogs().empty());
}

TEST_F(ConvertWav, GogoConvertsThroughTheModule)
{
    enctest::ModuleFolder modules;
    modules.Add(testfiles::BinDir() + "/fakes/fake_gogo.so", "gogo.so");
    enctest::CallLog log;
    const auto samples = enctest::Tone(1152 * 3);
    WriteFile(dir + "/g.wav", WavBytes(samples));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_GOGO, false)) << w.ErrorText();
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/g.wav", "", false), 0) << w.ErrorText();
    const std::string out = ReadFile(dir + "/g.MP3");
    // The fake copies its input sound unchanged, so the output must equal the WAV file without its
    // 44-byte header.
    EXPECT_EQ(out, WavBytes(samples).substr(44));
    const auto lines = log.Lines();
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[1], "initializeWork");
    // For a conversion the module is given the source's path and reads the file itself, unlike
    // streaming, where samples are handed over.
    EXPECT_EQ(lines[2], "setConfigure 1 0 " + dir + "/g.wav");
    EXPECT_EQ(lines[3], "setConfigure 2 0 " + dir + "/g.MP3");
    EXPECT_EQ(lines.back(), "endCoder");

    // With GOGO a missing source ends in -3 and a different text from the one the other encoders
    // give.
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/none.wav", "", false), -3);
    EXPECT_EQ(w.ErrorText(), "Can't open input file:\n" + dir + "/none.wav");
}

// The deciding question is whether the module had begun to write. If it had not, a file already at
// the destination belongs to the user and must survive; if it had, what is there is a partial
// output and must go.
TEST_F(ConvertWav, GogoFailureDeletesOnlyADestinationTheModuleBegan)
{
    enctest::ModuleFolder modules;
    modules.Add(testfiles::BinDir() + "/fakes/fake_gogo.so", "gogo.so");
    WriteFile(dir + "/g.wav", WavBytes(enctest::Tone(1152 * 3)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_GOGO, false)) << w.ErrorText();
    struct Case {
        const char* what;
        const char* source;
        bool destinationExists;
        const char* failAt;     // processFrame that fails, or null
        bool destinationKept;   // with the user's bytes
        bool destinationLeft;   // any file at all
    };
    const Case cases[] = {
        {"input missing, destination the user's", "none.wav", true, nullptr, true, true},
        {"input missing, no destination", "none.wav", false, nullptr, false, false},
        {"module fails after rewriting the destination", "g.wav", true, "2", false, false},
        {"module fails after creating the destination", "g.wav", false, "2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dst = dir + "/out.mp3";
        // Clears what the previous case left, so that destinationExists alone decides the starting
        // state.
        std::remove(dst.c_str());
        if (c.destinationExists) WriteFile(dst, "the user's own file");
        if (c.failAt) ::setenv("FAKE_GOGO_FAIL_AT", c.failAt, 1);
        EXPECT_EQ(w.ConvertWav(nullptr, dir + "/" + c.source, dst, false), -3);
        ::unsetenv("FAKE_GOGO_FAIL_AT");
        EXPECT_EQ(Exists(dst), c.destinationLeft);
        // Existence alone would not reveal a rewritten file, so the content is compared too.
        if (c.destinationKept) {
            EXPECT_EQ(ReadFile(dst), "the user's own file");
        }
    }
}

// A module that never reports the end of its input stops with an error once
// it has taken more frames than the file can hold (it once looped until Cancel).
TEST_F(ConvertWav, GogoThatNeverEndsItsInputStops)
{
    enctest::ModuleFolder modules;
    modules.Add(testfiles::BinDir() + "/fakes/fake_gogo.so", "gogo.so");
    enctest::CallLog log;
    // 1152 * 3 sample pairs of 4 bytes are 13,824 bytes, and the 44-byte header brings the file to
    // the 13,868 bytes used in the limit below.
    WriteFile(dir + "/g.wav", WavBytes(enctest::Tone(1152 * 3)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_GOGO, false)) << w.ErrorText();
    ::setenv("FAKE_GOGO_ENDLESS", "1", 1);
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/g.wav", dir + "/g.mp3", false), -3);
    ::unsetenv("FAKE_GOGO_ENDLESS");
    // 13,868 bytes hold at most 6 frames of 576 samples; 64 more are allowed.
    EXPECT_EQ(w.ErrorText(), "The GOGO module did not report the end of the input after 70 frames.");
    EXPECT_FALSE(Exists(dir + "/g.mp3"));
}

TEST_F(ConvertWav, EncoderTakingNoSamplesPerChunkIsRefused)
{
    enctest::ModuleFolder modules;
    // The fake is installed under the name that the LAME adapter looks for, so ENCODER_LAME drives
    // it.
    modules.Add(testfiles::BinDir() + "/fakes/fake_blade.so", "lame_enc.so");
    ::setenv("FAKE_CHUNK", "0", 1);
    WriteFile(dir + "/a.wav", WavBytes(enctest::Tone(4410)));
    CSaveMp3 w;
    ASSERT_TRUE(w.SetEncoder(ENCODER_LAME, false)) << w.ErrorText();
    const std::string refused = "Error opening encoding stream: the encoder takes 0 samples per chunk";
    // Converting a file would never advance; streaming would never encode.
    EXPECT_EQ(w.ConvertWav(nullptr, dir + "/a.wav", dir + "/a.mp3", false), -3);
    EXPECT_EQ(w.ErrorText(), refused);
    EXPECT_FALSE(Exists(dir + "/a.mp3"));
    // The stream path must refuse at opening, before the caller hands over samples.
    EXPECT_FALSE(w.OpenStream(dir + "/s.mp3", 27 * 2352, 128));
    EXPECT_EQ(w.ErrorText(), refused);
    ::unsetenv("FAKE_CHUNK");
}
