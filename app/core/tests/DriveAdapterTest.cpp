// The record command on the drive library's selected drive (a virtual one).
#include <appcore/Adapters.h>

#include "CommandFakes.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <trvencode/ReplayGain.h>
#include <trvextract/ScsiRecordDrive.h>

#include <cmath>
#include <filesystem>

namespace {

// The same drive answers both checks: it is ready at first, then a failure is injected, so the -1
// from Run can only come from the changed drive state. An empty runner log shows that the command
// gave up before any extraction began.
TEST(DriveAdapter, NotReadyDriveStopsTheRecordCommandWithTheLibrarysReport)
{
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
    auto drive = std::make_shared<CVirtualDrive>(CDiscImage::Synthetic({{300, false, 0, ""}}));
    auto platform = std::make_shared<CScsiPlatform>();
    // An empty sysfs tree and no device opener keep the machine's real drives out, so the selected
    // drive is the virtual one. The platform must be set up before DllInit, which looks for the
    // drives.
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({drive});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);

    CScsiCommandDrive commandDrive(scsi);
    EXPECT_EQ(commandDrive.TestUnitReady(), 1);

    FakeView view({300});
    view.selected = {0};
    view.selEnd = 300;
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    CRecordCommand record(settings, view, commandDrive, encoder, runner, files, sound, nullptr);
    // Set only after the adapter has reported the drive as ready, and before Run, which has to
    // meet the failure itself.
    drive->FailNotReady(5, 0x3A, 0x00);  // no medium
    ScriptedUiHost ui;
    // Boxes are let through unscripted and checked afterwards, so their number and text are still
    // verified.
    ui.AllowUnexpectedBoxes(true);
    EXPECT_EQ(record.Run(), -1);
    EXPECT_TRUE(runner.events.empty());
    ASSERT_EQ(ui.Boxes().size(), 1u);
    // The library's decoded report of the drive's sense data.
    EXPECT_EQ(ui.Boxes()[0].text, "No CD-ROM in drive");
}

// The configured encoder cannot be loaded, yet the run must not fail: the command reports the
// missing module, falls back to WAV and records both rows. The WAV names and lengths on disk prove
// the fallback.
TEST(DriveAdapter, TwoRowsThroughTheExtractionRunWithAMissingEncoder)
{
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    const std::string out = testfiles::MakeTempDir("rec");
    settings.SetString(SET_DEFAULT_SAVE_PATH, out);
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
    settings.SetInt(SET_FILENAME_MODE, 1);
    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_ENCODER, 3);  // GOGO: no such module here
    // 75 blocks make one second, so the tracks last 2 s and 1 s. The view below must describe the
    // same lengths, because the rows to record come from it and the audio from the drive.
    auto drive = std::make_shared<CVirtualDrive>(CDiscImage::Synthetic({{150, false, 0, ""}, {75, false, 0, ""}}));
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({drive});
    CScsi scsi(platform);
    ASSERT_EQ(scsi.DllInit(0), 1);

    FakeView view({150, 75});
    view.selected = {0, 1};
    CScsiRecordDrive recordDrive(scsi, scsi.GetSelectedCdrom());
    CRecordRun run(recordDrive, nullptr);
    // Rows count from 0 but names from 1, so row 0 becomes "Track 01". The lambda holds the view
    // by reference and the job receives a raw pointer to its TOC, so the view has to outlive the
    // run.
    CExtractRunner runner(run, [&view](int row, RecordJob& job) {
        job.strRowName = BnFormat("Track %02d", row + 1);
        job.dwRowStart = view.toc->track[row].msfStart.GetB();
        job.pToc = view.toc.get();
        job.nTrackIndex = row;
    });
    CScsiCommandDrive commandDrive(scsi);
    CSaveMp3EncoderCheck encoder;
    CAppFileOps files;
    FakeSound sound;
    TestTrace trace;
    CRecordCommand record(settings, view, commandDrive, encoder, runner, files, sound, &trace);
    ScriptedUiHost ui;
    ui.AllowUnexpectedBoxes(true);  // the encoder's own message comes first
    EXPECT_GE(record.Run(), 0);

    // The box and the trace name the missing module and what is installed.
    const std::string missing = "Can't save as MP3 because the encoder is missing. Setting file format to WAV.";
    const std::string module = "The GOGO encoder needs the module gogo.so, which is not installed.";
    int shown = 0;
    // rfind with position 0 is a prefix test. The list of installed encoders differs between
    // machines, so the comparison ends just before it. Other boxes may appear too, but exactly one
    // must match.
    for (const ShownBox& b : ui.Boxes()) shown += b.text.rfind(missing + "\n" + module + "\nInstalled encoders: ", 0) == 0;
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(trace.Has(missing));
    EXPECT_TRUE(trace.Has(module));
    const struct {
        const char* name;
        int blocks;
    } expected[] = {{"/Trovast01.wav", 150}, {"/Trovast02.wav", 75}};
    for (const auto& e : expected) {
        int status = 0;
        // soxi counts the samples independently of our WAV writer.
        const std::string samples = testfiles::RunCommand("soxi -s '" + out + e.name + "' 2>/dev/null", &status);
        ASSERT_EQ(status, 0) << e.name;
        // A block of 2352 bytes holds 588 stereo samples of 4 bytes, so the files must have 88200
        // and 44100 samples. A lost or repeated block would change the count.
        EXPECT_EQ(std::stoi(samples), e.blocks * 588) << e.name;
    }
    EXPECT_EQ(sound.played.size(), 0u);  // no sound file configured
}


// One run of two rows (150 and 75 blocks) into `out`: the gain results.
std::vector<GainTagResult> GainRun(const std::string& out, int mp3Mode, int encoderNumber)
{
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    settings.SetString(SET_DEFAULT_SAVE_PATH, out);
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
    settings.SetInt(SET_FILENAME_MODE, 1);
    settings.SetInt(SET_SAVE_MODE, 1);
    settings.SetInt(SET_MP3_MODE, mp3Mode);
    settings.SetInt(SET_MP3_ENCODER, encoderNumber);
    auto drive = std::make_shared<CVirtualDrive>(CDiscImage::Synthetic({{150, false, 0, ""}, {75, false, 0, ""}}));
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = testfiles::MakeTempDir("sys");
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({drive});
    CScsi scsi(platform);
    // The ASSERT macros return without a value and so cannot be used in a function that returns a
    // vector. A failure here is recorded and the run continues.
    EXPECT_EQ(scsi.DllInit(0), 1);
    FakeView view({150, 75});
    view.selected = {0, 1};
    CScsiRecordDrive recordDrive(scsi, scsi.GetSelectedCdrom());
    CRecordRun run(recordDrive, nullptr);
    CExtractRunner runner(run, [&view](int row, RecordJob& job) {
        job.strRowName = BnFormat("Track %02d", row + 1);
        job.dwRowStart = view.toc->track[row].msfStart.GetB();
        job.pToc = view.toc.get();
        job.nTrackIndex = row;
    });
    CAlbumGain gain;
    // Attached before Run so that both rows are measured while they are extracted.
    runner.SetAlbumGain(&gain);
    CScsiCommandDrive commandDrive(scsi);
    CSaveMp3EncoderCheck encoder;
    CAppFileOps files;
    FakeSound sound;
    CRecordCommand record(settings, view, commandDrive, encoder, runner, files, sound, nullptr);
    ScriptedUiHost ui;
    EXPECT_GE(record.Run(), 0);
    // Tagging waits until Run is over because the album value depends on both rows.
    return WriteRunGainTags(gain, runner.GainFiles());
}

TEST(DriveAdapter, EncodedFilesOfARunGetTheirTrackAndTheAlbumsGainAtTheEnd)
{
    // The same blocks measured on their own: each file's track values, both
    // files the album's.
    CReplayGainMeter tracks[2];
    std::uint8_t block[2352];
    // 225 is 150 + 75: blocks 0 to 149 go to the first meter and 150 to 224 to the second,
    // matching the track boundary of the disc in GainRun.
    for (int lba = 0; lba < 225; ++lba) {
        CDiscImage::SyntheticAudio(lba, block);
        tracks[lba < 150 ? 0 : 1].Add(block, sizeof block);
    }
    const std::string out = testfiles::MakeTempDir("gainrun");
    for (const int mp3Mode : {1, 2}) {  // encoded while reading; WAV first, then encoded
        SCOPED_TRACE(mp3Mode);
        const std::string folder = out + "/" + std::to_string(mp3Mode);
        // Each mode gets its own folder, so a file left by the first pass cannot satisfy the
        // checks of the second.
        std::filesystem::create_directories(folder);
        const auto results = GainRun(folder, mp3Mode, 5);  // FLAC
        ASSERT_EQ(results.size(), 2u);
        for (int t = 0; t < 2; ++t) {
            SCOPED_TRACE(t);
            EXPECT_TRUE(results[t].ok) << results[t].error;
            const std::string file = folder + (t == 0 ? "/Trovast01.flac" : "/Trovast02.flac");
            EXPECT_EQ(results[t].file, file);
            // Starts as a failure, so the assertion holds only if the command really reported
            // success.
            int status = -1;
            const std::string tags = testfiles::RunCommand("metaflac --export-tags-to=- " + file, &status);
            ASSERT_EQ(status, 0);
            // The tag is compared as text with two decimals, and the closing line break stops a
            // longer value from matching.
            EXPECT_NE(tags.find(BnFormat("REPLAYGAIN_TRACK_GAIN=%.2f dB\n", ReplayGainFor(tracks[t].Loudness()))),
                      std::string::npos)
                << tags;
            // Both files are held against the album gain of the first result, so they must carry
            // the same value.
            EXPECT_NE(tags.find(BnFormat("REPLAYGAIN_ALBUM_GAIN=%.2f dB\n", results[0].values.albumGain)),
                      std::string::npos)
                << tags;
        }
        EXPECT_TRUE(results[0].values.hasAlbum);
        // An album's peak is the larger of its track peaks, not an average.
        EXPECT_DOUBLE_EQ(results[0].values.albumPeak, std::max(tracks[0].Peak(), tracks[1].Peak()));
    }
    // A later MP3 run (WAV first) into the same folder tags its MP3 files and
    // leaves the FLAC files of that name alone: this run did not make them.
    const std::string folder = out + "/1";
    // Taken before the MP3 run; comparing the whole content afterwards would reveal even a
    // rewritten tag.
    const std::string before = testfiles::ReadFile(folder + "/Trovast01.flac");
    const auto mp3 = GainRun(folder, 2, 2);
    ASSERT_EQ(mp3.size(), 2u);
    for (const GainTagResult& g : mp3) {
        EXPECT_TRUE(g.ok) << g.error;
        EXPECT_EQ(g.file.substr(g.file.size() - 4), ".mp3");
    }
    EXPECT_TRUE(testfiles::Exists(folder + "/Trovast01.mp3"));
    EXPECT_EQ(testfiles::ReadFile(folder + "/Trovast01.flac"), before);
}

}  // namespace
