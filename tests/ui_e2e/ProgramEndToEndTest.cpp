// The program as a process: started on the offscreen platform with a fresh
// home (the test main's), a virtual drive and, where it asks a server, the
// CDDB server stand-in on 127.0.0.1.
#include <appcore/Settings.h>
#include <bnacmd/DemoDisc.h>
#include <bnacmd/Scsi.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/WindowsDir.h>

#include "CddbTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// A running Trovast; killed when the object goes.
class Program {
public:
    explicit Program(std::vector<std::string> args = {})
    {
        const std::string exe = testfiles::BinDir() + "/Trovast";
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        m_args = std::move(args);
        for (std::string& a : m_args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // In sanitized builds a leak report of the program (for example of a
        // system library's cache) is printed but does not change its status:
        // these tests judge what the program does; leaks are the unit tests' business.
        ::setenv("LSAN_OPTIONS", "exitcode=0", 1);
        if (posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    }
    ~Program() { Kill(SIGKILL); }
    bool Started() const { return m_pid > 0; }
    /// The exit status when the program ended within `seconds`, else -1.
    int Wait(double seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (m_pid > 0) {
            int status = 0;
            const pid_t r = waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Kill(int sig)
    {
        if (m_pid <= 0) return;
        kill(m_pid, sig);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
};

std::string RuntimeDir() { return ::getenv("XDG_RUNTIME_DIR"); }

bool WaitForFile(const std::string& path, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!testfiles::Exists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST(ProgramEndToEnd, SingleInstanceWithTwoProcessesAndAStaleLock)
{
    std::remove(CBnProfile::DefaultPath().c_str());
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    const std::string socket = RuntimeDir() + "/TrovastClass.socket";
    {
        Program first;
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(WaitForFile(socket, 30)) << "the first instance did not start its socket";
        // A second start asks the first to raise its window and ends at once.
        Program second;
        EXPECT_EQ(second.Wait(30), 0);
        EXPECT_EQ(first.Wait(0.2), -1) << "the first instance must keep running";
        // The first one crashes: its lock stays behind.
        first.Kill(SIGKILL);
    }
    ASSERT_TRUE(testfiles::Exists(RuntimeDir() + "/TrovastClass.lock"));
    {
        Program third;
        ASSERT_TRUE(third.Started());
        EXPECT_EQ(third.Wait(2.0), -1) << "a stale lock must not block a start";
        third.Kill(SIGTERM);
    }
    // With "SingleInstance" 0 two programs run side by side.
    BnProfile().WriteProfileInt("Options\\Misc", "SingleInstance", 0);
    Program a, b;
    EXPECT_EQ(a.Wait(1.0), -1);
    EXPECT_EQ(b.Wait(0.5), -1);
}

TEST(ProgramEndToEnd, HelpAndUnknownArgumentsWithoutADisplay)
{
    int status = -1;
    const std::string out =
        testfiles::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM '" + testfiles::BinDir() + "/Trovast' --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("/startrecordall"), std::string::npos) << out;
}

// "Record ALL" from the command line: a CUE image the test makes, its CD
// information from the server stand-in, the files named by a template, the
// program ending by itself ("AfterRecordAllCloseProg").
class RecordAllFromTheCommandLine : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        std::string data;
        BnGetWindowsDir(data);
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(data, ec)) std::filesystem::remove_all(e, ec);
        std::remove(CBnProfile::DefaultPath().c_str());
        options.trackSeconds = {4, 5, 6};
        options.baseName = "band";
        ASSERT_TRUE(MakeDemoDisc(testfiles::MakeTempDir("disc"), options, &disc, &error)) << error;
        ::setenv("TROVAST_VIRTUAL_DRIVES", disc.cuePath.c_str(), 1);
        // The disc id the program will ask for, from the same image.
        CScsi scsi;
        ASSERT_EQ(scsi.DllInit(1), 1);
        auto toc = std::make_unique<TOC>();
        ASSERT_EQ(scsi.ReadToc(scsi.GetSelectedCdrom(), *toc), 1);
        CConnectCddb cddb;
        cddb.SetToc(*toc);
        cddb.ComputeDiscId();
        cddb.GetToc(*toc);
        discId = toc->szDiscId;
        ASSERT_EQ(discId.size(), 8u);
        scsi.DllExit();
        std::remove(CBnProfile::DefaultPath().c_str());  // DllInit stored its manager

        out = testfiles::MakeTempDir("music");
        CSettings settings;
        settings.RegisterAll();
        settings.SetString(SET_DEFAULT_SAVE_PATH, out);
        settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
        settings.SetInt(SET_FILENAME_MODE, 2);
        settings.SetString(SET_COMPILED_SAVE_NAME1, "%a%b%t");
        settings.SetInt(SET_ASK_CDDB, 1);
        settings.SetInt(SET_MODE_ASK, 0);
        settings.SetInt(SET_CONFIRM_ADD_NEW_ENTRY, 0);
        settings.SetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, 1);
        settings.SetInt(SET_SAVE_MODE, GetParam());  // 0 WAV, 1 MP3
        settings.SetInt(SET_MP3_MODE, 1);            // encode while reading
        settings.SetInt(SET_MP3_ENCODER, 2);         // LAME
        settings.SetInt(SET_ADD_MP3_V2_TAG, 1);
        settings.SetInt(SET_DELETE_NULL_SAMPLES_START, 0);  // the audio as read, to compare with the image
        settings.SetInt(SET_DELETE_NULL_SAMPLES_END, 0);
        BnProfile().WriteProfileString("Options\\Cddb", "Email", "user@example.org");
    }

    DemoDiscOptions options;
    DemoDiscResult disc;
    std::string error, discId, out;
};

TEST_P(RecordAllFromTheCommandLine, NamesFilesFromTheCdInformationAndEnds)
{
    cddbtest::Server server(R"({"entries": [{"category": "rock", "discid": ")" + discId +
                            R"(", "dtitle": "Band / Live", "xmcd": "DISCID=)" + discId +
                            R"(\nDTITLE=Band / Live\nDYEAR=2001\nTTITLE0=One\nTTITLE1=Two\nTTITLE2=Three"}]})");
    BnProfile().WriteProfileString("Options\\Cddb", "Host", server.Address());

    Program program({"/startrecordall"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Wait(120), 0) << "the program did not end by itself with status 0";
    EXPECT_EQ(server.RequestCount(), 2);  // query and read

    const bool mp3 = GetParam() == 1;
    const char* titles[] = {"One", "Two", "Three"};
    const std::string bin = testfiles::ReadFile(disc.binPath);
    for (int i = 0; i < 3; ++i) {
        const std::string path = out + "/Band/" + titles[i] + (mp3 ? ".mp3" : ".wav");
        ASSERT_TRUE(testfiles::Exists(path)) << path;
        if (!mp3) {
            // The WAV data equals the image's sectors of the track.
            const std::string wav = testfiles::ReadFile(path);
            const std::size_t data = wav.find("data");
            ASSERT_NE(data, std::string::npos);
            const std::size_t begin = static_cast<std::size_t>(disc.trackStarts[i]) * 2352;
            const std::size_t end =
                static_cast<std::size_t>(i + 1 < 3 ? disc.trackStarts[i + 1] : disc.leadOut) * 2352;
            const std::string pcm = wav.substr(data + 8, end - begin);
            EXPECT_EQ(pcm.size(), end - begin) << path;
            EXPECT_TRUE(pcm == bin.substr(begin, end - begin)) << path << ": audio differs from the image";
        } else {
            // The tags, read back by an outside reader.
            int status = -1;
            const std::string tags = testfiles::RunCommand(
                "/usr/bin/python3 -c \"import sys, mutagen.id3 as m; t = m.ID3(sys.argv[1]); "
                "print(t['TPE1'].text[0], '|', t['TALB'].text[0], '|', t['TIT2'].text[0])\" '" + path + "'",
                &status);
            EXPECT_EQ(status, 0) << tags;
            EXPECT_EQ(tags, std::string("Band | Live | ") + titles[i] + "\n");
        }
    }
    // The store holds the disc.
    std::string data;
    BnGetWindowsDir(data);
    const std::string store = testfiles::ReadFile(data + "/cdplayer.ini");
    EXPECT_NE(store.find("title=Live"), std::string::npos) << store;
}

// "/play": the program reads the TOC, selects every row and plays them with
// the drive's own PLAY AUDIO (digital playback off), which the virtual drive
// reports as playing.
TEST(ProgramEndToEnd, PlayFromTheCommandLinePlaysEveryTrackOnTheDrive)
{
    std::remove(CBnProfile::DefaultPath().c_str());
    DemoDiscOptions options;
    options.trackSeconds = {4, 5, 6};
    DemoDiscResult disc;
    std::string error;
    ASSERT_TRUE(MakeDemoDisc(testfiles::MakeTempDir("playdisc"), options, &disc, &error)) << error;
    ::setenv("TROVAST_VIRTUAL_DRIVES", disc.cuePath.c_str(), 1);
    const std::string trace = testfiles::MakeTempDir("playtrace") + "/trace.txt";
    BnProfile().WriteProfileInt("Register", "Trace.CreateFile", 1);
    BnProfile().WriteProfileString("Register", "Trace.FileName", trace);
    BnProfile().WriteProfileInt("Options\\Play", "DigitalPlayback", 0);
    BnProfile().WriteProfileInt("Options\\Misc", "SingleInstance", 0);

    Program program({"/play"});
    ASSERT_TRUE(program.Started());
    // Every row is selected; the first plays, and when the drive reports its
    // end, the next.
    std::string text;
    for (const std::string played : {"Row# 01: play from 00:00.00", "Row# 02: play from 00:00.00"}) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (text.find(played) == std::string::npos && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            text = testfiles::Exists(trace) ? testfiles::ReadFile(trace) : std::string();
        }
        ASSERT_NE(text.find(played), std::string::npos) << text;
    }
    EXPECT_NE(text.find("Selected row   1:"), std::string::npos) << text;
    EXPECT_EQ(program.Wait(0.5), -1) << "the program must keep running while it plays";
    program.Kill(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(WavAndMp3, RecordAllFromTheCommandLine, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("Mp3") : std::string("Wav"); });

}  // namespace
