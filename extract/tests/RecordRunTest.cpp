/*
 * Runs whole recording jobs against a fake drive and checks what is left behind: the return value,
 * the WAV file, the drive's command log, the dialog and the trace. A test stores settings in the
 * profile, builds a job with Job and passes it to Record, which creates a fresh run around the
 * shared drive and trace. Scripted drive failures, a message pump that presses Cancel, file size
 * limits and a replaced free-space query steer the run into its error paths. Time comes from a
 * manual clock, so no test has to sit through the 6 s retry pauses.
 */
#include "FakeRecordDrive.h"

#include <trvextract/RecordRun.h>

#include <bncommon/Clock.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <trvencode/FreeSpace.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

using testfiles::Exists;
using testfiles::ReadFile;
using testfiles::RunCommand;

namespace {

// The fields are error code, sense key, ASC and ASCQ, in the order the dialog prints them. With
// retries enabled a run repeats a read after this error, whereas kIllegalMode ends it at the first
// failure.
const RecordReadError kMediumError{0x70, 0x3, 0x11, 0x05};
const RecordReadError kIllegalMode{0x70, 0x5, 0x64, 0x00};

// A host whose message pump presses a dialog button at a chosen pump.
class ButtonHost : public ScriptedUiHost {
public:
    // The clock moves inside the pump because the dialog pumps again only after its interval has
    // passed. With a standing clock a short run would not reach the pump that presses the button.
    void PumpMessages() override
    {
        ScriptedUiHost::PumpMessages();
        if (clock) clock->Advance(msPerPump);
        if (dlg && ++m_count == pressAt) {
            if (all)
                dlg->OnCancelAll();
            else
                dlg->OnCancel();
        }
    }
    CRecordProgressDlg* dlg = nullptr;
    CBnManualClock* clock = nullptr;
    // Time that passes at every pump; the run pumps at most every 30 ms, so
    // with this it pumps at each check.
    unsigned msPerPump = CRecordProgressDlg::kPumpIntervalMs;
    // Number of the pump that presses the button, counted from 1 since dlg was set; -1 never
    // matches. The fixture sets dlg before the first job, so a test can derive the value from
    // Pumps().
    int pressAt = -1;
    bool all = false;

private:
    int m_count = 0;
};

std::uint32_t Le32(const std::string& s, std::size_t off)
{
    // Copied with memcpy because the offset, 42 for example, need not be aligned for a 32-bit
    // load. The bytes are taken in host order, so this expects a little-endian machine.
    std::uint32_t v;
    std::memcpy(&v, s.data() + off, 4);
    return v;
}


// The false result means that the query itself failed. DiskFull succeeds but reports 1000 bytes,
// too few for the 10 blocks (23520 bytes) of the job that uses it.
bool NoSpaceInfo(const std::string&, std::int64_t*) { return false; }
bool DiskFull(const std::string&, std::int64_t* bytes)
{
    *bytes = 1000;
    return true;
}

// The header is 46 bytes long and holds the data size in its last four, at offset 42. Cutting by
// that size leaves out the INFO list behind the audio.
std::string WavAudio(const std::string& file) { return file.substr(46, Le32(file, 42)); }

class RecordRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        BnSetClock(&clock);
        host.dlg = &dlg;
        host.clock = &clock;
        trace.Create(BnRect{}, &parent, 1, WND_TYPE_LIST, "Courier");
        std::remove(BnProfile().GetPath().c_str());  // every test starts from the defaults
        // Plain extraction unless a test asks for more.
        Set("DeleteNullSamplesStart", 0);
        Set("DeleteNullSamplesEnd", 0);
    }
    void TearDown() override { BnSetClock(nullptr); }
    // A setting stays in force for later jobs of the same test, so loops over settings write it
    // anew for each case.
    static void Set(const char* key, int value) { BnProfile().WriteProfileInt("Options\\Read", key, value); }

    RecordJob Job(std::int32_t start, std::int32_t length, const std::string& name = "t.wav")
    {
        RecordJob job;
        job.pProgress = &dlg;
        job.strFile = dir + "/" + name;
        job.nStart = start;
        job.nLength = length;
        job.strRowName = "Track 01";
        // The value carries the 150-block offset that drive addresses lack, so a selection
        // starting at 10 is read at 1150 + 10 - 150 = 1010.
        job.dwRowStart = 150 + 1000;  // the row starts at block address 1000
        return job;
    }
    int Record(const RecordJob& job)
    {
        // Each job gets a new run, so what carries over between jobs is the drive, the dialog, the
        // trace and the profile.
        CRecordRun run(drive, &trace);
        return run.Record(job);
    }
    std::vector<std::string> Trace() const { return trace.GetItems(); }
    bool Traced(const std::string& line) const
    {
        for (const auto& l : trace.GetItems())
            if (l == line) return true;
        return false;
    }

    CBnManualClock clock;
    ButtonHost host;
    CRecordProgressDlg dlg;
    FakeRecordDrive drive;
    CBnNullTraceParent parent;
    COutput trace;
    std::string dir = testfiles::MakeTempDir("rec");
};

}  // namespace

TEST_F(RecordRun, BurstsOfBlocksPerReadAndTheAudioUnchanged)
{
    const int result = Record(Job(10, 100));
    EXPECT_EQ(result, 0);
    // The test read, then 27, 27, 27 and 19 blocks.
    EXPECT_EQ(drive.reads, (std::vector<std::uint32_t>{1, 27, 27, 27, 19}));
    EXPECT_EQ(drive.log.front(), "tur");
    EXPECT_EQ(drive.log[1], "mode 1");
    // The test read fetches the first block on its own and the first burst starts at the same
    // address again, so the test read adds nothing to the file.
    EXPECT_EQ(drive.log[2], "read 1010 1");
    EXPECT_EQ(drive.log[3], "read 1010 27");
    EXPECT_EQ(drive.log.back(), "mode 0");
    EXPECT_FALSE(drive.audioMode);
    EXPECT_EQ(WavAudio(ReadFile(dir + "/t.wav")), DiscAudio(1010, 100));
    EXPECT_TRUE(drive.shown.empty());
    EXPECT_EQ(Trace().size(), 2u);
    EXPECT_EQ(Trace()[0], "Track 01: record from 00:00.10, length: 00:01.25 (100 blocks)");
    EXPECT_EQ(dlg.Text(IDC_RP_BLOCKS), "81");  // blocks done before the last read
}

TEST_F(RecordRun, SpeedInTheTraceIsMeasuredToTheMillisecond)
{
    // At 2 KB per block, 100 blocks are 200 KB. Four pumps of 300 ms make 1.2 s, so the speed is
    // 200 / 1.2 = 166.7 while the printed time is cut to 1 s.
    struct Case {
        unsigned msPerPump;  // one pump after each of the 4 reads (100 blocks)
        const char* line;
    };
    const Case cases[] = {
        {100, "Record successfully in 0 s, speed: 500.0 KBytes/s"},  // 0.4 s: no "0.0"
        {300, "Record successfully in 1 s, speed: 166.7 KBytes/s"},  // 1.2 s, not 1 s
        {2500, "Record successfully in 10 s, speed: 20.0 KBytes/s"},
    };
    for (const Case& c : cases) {
        host.msPerPump = c.msPerPump;
        trace.Empty();
        EXPECT_EQ(Record(Job(10, 100)), 0);
        EXPECT_EQ(Trace().back(), c.line);
    }
}

TEST_F(RecordRun, BlocksPerReadIsClampedToOneThroughTwentySeven)
{
    struct Case {
        int setting;
        std::uint32_t burst;
    };
    // The job has 30 blocks, more than the upper limit, so a full burst of 27 can show. Entry 0 of
    // reads is the test read, and the burst being checked is entry 1.
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{99, 27}, Case{5, 5}}) {
        Set("BlocksPerRead", c.setting);
        drive.reads.clear();
        EXPECT_EQ(Record(Job(0, 30)), 0);
        ASSERT_GE(drive.reads.size(), 2u);
        EXPECT_EQ(drive.reads[1], c.burst) << c.setting;
    }
}

TEST_F(RecordRun, FailedReadsAreRetriedAndCounted)
{
    // The drive uses up one entry per read: Ok for the test read, then two errors that both hit
    // the first burst.
    drive.failures = {FakeRecordDrive::Ok(), kMediumError, kMediumError};
    const int result = Record(Job(0, 40));
    // A completed run returns its number of failed reads, so 2 here still comes with a whole file.
    EXPECT_EQ(result, 2);
    EXPECT_EQ(WavAudio(ReadFile(dir + "/t.wav")), DiscAudio(1000, 40));
    EXPECT_EQ(clock.Slept(), 12000u);  // 6 s before each retry
    // Each retry switches the read mode off and on again.
    const std::vector<std::string> expected = {"tur",        "mode 1",     "read 1000 1", "read 1000 27",
                                               "mode 0",     "mode 1",     "read 1000 27", "mode 0",
                                               "mode 1",     "read 1000 27", "read 1027 13", "mode 0"};
    // The failed burst is repeated from 1000 with its full 27 blocks, and the address moves on to
    // 1027 only after a success. The file therefore has neither a gap nor a repeated block.
    EXPECT_EQ(drive.log, expected);
    EXPECT_TRUE(Traced("*** Please check the recorded WAVE file 'cause I detected 2 possible reading error(s) (which "
                       "may be corrected automatically)."));
    EXPECT_EQ(dlg.Text(IDC_RP_STATUS), "");  // cleared once a read succeeded
}

TEST_F(RecordRun, ReadsThatEndTheRun)
{
    struct Case {
        const char* what;
        int retry;
        std::deque<RecordReadError> failures;
        std::size_t reads;  // burst reads made
    };
    const Case cases[] = {
        {"retry off", 0, {FakeRecordDrive::Ok(), kMediumError}, 1},
        {"illegal mode for this track", 1, {FakeRecordDrive::Ok(), kIllegalMode}, 1},
        {"invalid command", 1, {FakeRecordDrive::Ok(), RecordReadError{0x70, 5, 0x20, 0}}, 1},
        {"no sense at all", 1, {FakeRecordDrive::Ok(), RecordReadError{}}, 1},
        {"fifth failure in a row", 1,
         {FakeRecordDrive::Ok(), kMediumError, kMediumError, kMediumError, kMediumError, kMediumError}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set("RetryOnError", c.retry);
        // Drive and trace outlive a case, so their records are emptied before the next one.
        drive.failures = c.failures;
        drive.reads.clear();
        drive.shown.clear();
        trace.Empty();
        EXPECT_EQ(Record(Job(0, 100)), RECORD_ERROR);
        // The extra 1 is the test read. In the last case four retries follow the first failure,
        // and the fifth failed read ends the run.
        EXPECT_EQ(drive.reads.size(), 1 + c.reads);
        EXPECT_EQ(drive.shown, std::vector<std::string>{"4 TrvView Record Read CD-ROM"});
        EXPECT_FALSE(Exists(dir + "/t.wav"));
        EXPECT_FALSE(drive.audioMode);
        EXPECT_EQ(Trace().back(), "Record stopped because an error occured");
    }
}

TEST_F(RecordRun, EarlyFailuresLeaveTheDriveOutOfAudioMode)
{
    drive.ready = false;
    EXPECT_EQ(Record(Job(0, 10)), RECORD_ERROR);
    EXPECT_EQ(drive.shown, std::vector<std::string>{"4 TrvView OnButtonRecord TestUnitReady"});
    // Readiness is tested first, so this failure comes before the mode switch, the file and the
    // first trace line.
    EXPECT_EQ(drive.log, std::vector<std::string>{"tur"});
    EXPECT_TRUE(Trace().empty());  // no closing message
    EXPECT_FALSE(Exists(dir + "/t.wav"));

    drive.ready = true;
    drive.log.clear();
    drive.shown.clear();
    // Without a leading Ok the error hits the test read, which has its own result code. The run
    // still has to switch audio mode off again before it returns.
    drive.failures = {kIllegalMode};
    EXPECT_EQ(Record(Job(0, 10)), RECORD_TEST_READ_FAILED);
    EXPECT_EQ(drive.log, (std::vector<std::string>{"tur", "mode 1", "read 1000 1", "mode 0"}));
    EXPECT_EQ(drive.shown, std::vector<std::string>{"4 TrvView Record ReadCD (check Read command)"});
    EXPECT_EQ(Trace().back(), "Track 01: Can't record, ReadCD command returns with error 4");

    drive.log.clear();
    // The folder "missing" does not exist, so the file cannot be created, and the answer is queued
    // for the message box. Audio mode must be left on this path too.
    host.AnswerBox(IDOK);
    EXPECT_EQ(Record(Job(0, 10, "missing/t.wav")), RECORD_CANT_CREATE_WAV);
    EXPECT_EQ(drive.log.back(), "mode 0");
    EXPECT_EQ(Trace().back(), "Skipping record Track 01, can't create WAV-file");
}

TEST_F(RecordRun, SpeedAndSpinUpWait)
{
    Set("EnableSpeed", 1);
    Set("ReadingSpeed", 8);
    // The wait is given in seconds and applies to a job with bStartDrive set, so 4 becomes 4000
    // ms. With EnableSpeed on, the speed command directly follows the readiness test.
    Set("StartWaitTime", 4);
    RecordJob job = Job(0, 5);
    job.bStartDrive = 1;
    EXPECT_EQ(Record(job), 0);
    EXPECT_EQ(drive.log[1], "speed 8");
    EXPECT_EQ(clock.Slept(), 4000u);
}

TEST_F(RecordRun, CancelDeletesTheFileAndCancelAllKeepsEarlierFiles)
{
    // Job 1 of 2 completes.
    RecordJob first = Job(0, 60, "one.wav");
    first.nTrackNo = 1;
    first.nTrackCount = 2;
    EXPECT_EQ(Record(first), 0);
    // Job 2: Cancel All at the second read.
    host.pressAt = host.Pumps() + 3;  // Init pumps once, then once per read
    // The job needs three reads (27 + 27 + 6), so the press comes while the file is only partly
    // written.
    host.all = true;
    RecordJob second = Job(100, 60, "two.wav");
    second.nTrackNo = 2;
    second.nTrackCount = 2;
    EXPECT_EQ(Record(second), RECORD_CANCEL_ALL);
    EXPECT_FALSE(Exists(dir + "/two.wav"));
    EXPECT_EQ(WavAudio(ReadFile(dir + "/one.wav")), DiscAudio(1000, 60));
    EXPECT_EQ(Trace().back(), "Record stopped because Cancel All-button pressed");
    EXPECT_FALSE(drive.audioMode);

    // Cancel on a fresh job.
    host.pressAt = host.Pumps() + 2;
    host.all = false;
    EXPECT_EQ(Record(Job(0, 60, "three.wav")), RECORD_CANCEL);
    EXPECT_FALSE(Exists(dir + "/three.wav"));
    EXPECT_EQ(Trace().back(), "Record stopped because Cancel-button pressed");
}

TEST_F(RecordRun, TrimmingAndFadesApplyToTheExtractedAudio)
{
    Set("DeleteNullSamplesStart", 1);
    Set("DeleteNullSamplesEnd", 1);
    Set("FadeIn", 1);
    Set("FadeInBlocks", 1);
    Set("FadeOut", 1);
    Set("FadeOutBlocks", 2);
    EXPECT_EQ(Record(Job(0, 10)), 0);
    const std::string audio = WavAudio(ReadFile(dir + "/t.wav"));
    std::string expected = DiscAudio(1000, 10);
    auto sample = [](const std::string& a, std::size_t frame, int ch) {
        std::int16_t v;
        // A frame is 4 bytes, one 16-bit sample for each of the two channels.
        std::memcpy(&v, a.data() + frame * 4 + static_cast<std::size_t>(ch) * 2, 2);
        return v;
    };
    ASSERT_EQ(audio.size(), expected.size());  // the disc has no silence
    // The gain climbs from 0 in steps of 32768 / 588 = 55.7 over the single fade-in block, so
    // frame 0 is silent and frame 1 gets 55 after truncation.
    EXPECT_EQ(sample(audio, 0, 0), 0);
    // Frame 1 has gain 55.
    EXPECT_EQ(sample(expected, 1, 0), 17037);
    EXPECT_EQ(sample(audio, 1, 0), 17037 * 55 / 32768);
    // Block 0 fades in and blocks 8 and 9 fade out, so the seven blocks between them keep the
    // disc's bytes.
    EXPECT_EQ(audio.substr(2352, 2352 * 7), expected.substr(2352, 2352 * 7));
    // Frame 5879 is the last one, 10 x 588 - 1, where the fade-out reaches 0.
    EXPECT_EQ(sample(audio, 5879, 0), 0);
    EXPECT_EQ(sample(audio, 5879, 1), 0);
}

TEST_F(RecordRun, AWavThatCannotBeFinishedIsAFailedRun)
{
    // The file system takes the audio but not the INFO list.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Only the soft limit is lowered, so the old value can be put back without privileges.
    rlimit small = old;
    // Header and 10 blocks come to exactly 23566 bytes, so the audio fits and a write beyond it
    // fails. With SIGXFSZ ignored that write returns an error; by default the signal would end the
    // process.
    small.rlim_cur = 46 + 10 * 2352;
    setrlimit(RLIMIT_FSIZE, &small);
    host.AnswerBox(IDOK);
    const int result = Record(Job(0, 10));
    // The limit holds for the whole process, including anything the test program writes later, so
    // it is restored before the checks.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, RECORD_ERROR);
    EXPECT_FALSE(Exists(dir + "/t.wav"));
    EXPECT_TRUE(Traced(" Can't finish the WAV-file " + dir + "/t.wav, the file was deleted"));
    EXPECT_EQ(Trace().back(), "Record stopped because an error occured");
    for (const auto& l : Trace()) EXPECT_EQ(l.find("Record successfully"), std::string::npos);
}

TEST_F(RecordRun, AWavFileTheRunNeverOpenedIsNotDeleted)
{
    // An existing file that the writer could not open is the user's: it stays
    // exactly as it was. Only a file the run created or truncated is removed.
    const std::string path = dir + "/t.wav";
    struct Case {
        const char* what;
        BnFreeSpaceQuery query;
        bool readOnly;  // the existing file's mode is 0444 (no effect for root)
        bool busy;      // the existing file is a running program
    };
    const Case cases[] = {
        {"free-space query fails", &NoSpaceInfo, false, false},
        {"not enough free space", &DiskFull, false, false},
        {"file is read-only", nullptr, true, false},
        {"file is busy in another program", nullptr, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.readOnly && ::geteuid() == 0) continue;  // root may write any file
        std::remove(path.c_str());
        // Compared byte for byte after the run, so a truncated file is noticed as well as a
        // deleted one.
        std::string before = "the user's own file";
        pid_t child = -1;
        if (c.busy) {
            // The file becomes a copy of a real program and is started, since Linux refuses to
            // open a running executable for writing. The program's bytes go into before, so the
            // comparison after the run works for this case too.
            before = ReadFile("/bin/sleep");
            testfiles::WriteFile(path, before);
            ::chmod(path.c_str(), 0755);
            char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
            ASSERT_EQ(::posix_spawn(&child, path.c_str(), nullptr, nullptr, argv, environ), 0);
            ::usleep(100 * 1000);  // until the program runs from the file
        } else {
            testfiles::WriteFile(path, before);
            if (c.readOnly) ::chmod(path.c_str(), 0444);
        }
        BnSetFreeSpaceQuery(c.query);
        // Clears the boxes of earlier cases, so entry 0 below is this case's message.
        host.Clear();
        host.AnswerBox(IDOK);
        EXPECT_EQ(Record(Job(0, 10)), RECORD_CANT_CREATE_WAV);
        BnSetFreeSpaceQuery(nullptr);
        // The guard is essential: child is -1 in the other cases, and kill with -1 signals every
        // process the user may reach.
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ASSERT_TRUE(Exists(path));
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(Trace().back(), "Skipping record Track 01, can't create WAV-file");
        if (c.busy) {
            EXPECT_NE(host.Boxes().at(0).text.find("File is being used by another application"), std::string::npos);
        }
        ::chmod(path.c_str(), 0644);
    }

    // A file the run created and could not write its header into is removed.
    std::remove(path.c_str());
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // Ten bytes are fewer than the 46-byte header, so the file can be created but the header write
    // fails.
    tiny.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &tiny);
    host.Clear();
    host.AnswerBox(IDOK);
    const int result = Record(Job(0, 10));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(result, RECORD_CANT_CREATE_WAV);
    EXPECT_FALSE(Exists(path));
}

// A selection of no blocks would give a header-only file that passes for a
// recording: no file, no drive command, an error result, for WAV and encoded output.
TEST_F(RecordRun, AnEmptySelectionMakesNoFileAndFails)
{
    // Mode 0 writes a WAV, mode 1 names the encoded file itself, and mode 3 names a WAV but leaves
    // an encoded file, which is why e.mp3 is looked for separately.
    for (const std::uint8_t mode : {0, 1, 3}) {
        for (const std::int32_t length : {0, -5}) {
            RecordJob job = Job(10, length, mode == 1 ? "e.mp3" : "e.wav");
            job.byMode = mode;
            EXPECT_EQ(Record(job), RECORD_ERROR) << int(mode) << " " << length;
            EXPECT_FALSE(Exists(job.strFile)) << int(mode);
            EXPECT_FALSE(Exists(dir + "/e.mp3")) << int(mode);
            // The log stays empty over all six passes, because the length is checked even before
            // the readiness test.
            EXPECT_TRUE(drive.log.empty()) << int(mode);
            EXPECT_EQ(Trace().back(), "Track 01: Can't record, the record selection holds no blocks");
            EXPECT_FALSE(Traced("Record successfully in 0 s, speed:    0.0 KBytes/s"));
        }
    }
}
