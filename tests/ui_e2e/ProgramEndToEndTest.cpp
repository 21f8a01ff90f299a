// The program as a process: started on the offscreen platform with a fresh
// home (the test main's), a virtual drive and, where it asks a server, the
// CDDB server stand-in on 127.0.0.1.
#include <appcore/FrameRules.h>
#include <appcore/RipLog.h>
#include <appcore/Settings.h>
#include <bnacmd/DemoDisc.h>
#include <bnacmd/Scsi.h>
#include <bncddb/AccurateRip.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/ConnectCddb.h>
#include <bncddb/DiscIds.h>
#include <bncommon/WindowsDir.h>

#include "CddbTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <thread>

extern char** environ;

namespace {

// A running Trovast; killed when the object goes.
class Program {
public:
    /// `errorFile` (if given) receives the program's standard error.
    explicit Program(std::vector<std::string> args = {}, const std::string& errorFile = std::string())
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!errorFile.empty())
            posix_spawn_file_actions_addopen(&actions, 2, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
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

// A lock the program cannot take, with no running program behind it that
// answers, used to end the start silently with status 0. Now one box (and a
// line on standard error) says so and the program runs without the guard.
TEST(ProgramEndToEnd, SingleInstanceLockThatCannotBeTakenIsReportedAndTheProgramRuns)
{
    std::remove(CBnProfile::DefaultPath().c_str());
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    const std::string runtime = RuntimeDir();
    const std::string lock = runtime + "/TrovastClass.lock";
    const std::string tmp = testfiles::MakeTempDir("tmpdir");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    struct Case {
        const char* what;
        std::function<bool()> arrange;  // false: the case cannot be made here
    };
    const std::string fallback = tmp + "/trovast-" + std::to_string(::getuid());
    const Case cases[] = {
        {"empty lock file", [&] { return testfiles::WriteFile(lock, ""), true; }},
        {"garbage lock file", [&] { return testfiles::WriteFile(lock, "\x01\x02garbage\n"), true; }},
        {"lock of another host",
         [&] { return testfiles::WriteFile(lock, "4242\nTrovast\nelsewhere.example.org\n"), true; }},
        {"folder in the lock's place", [&] { return ::mkdir(lock.c_str(), 0700) == 0; }},
        {"no runtime folder, another user's fall-back folder",
         [&] {
             ::unsetenv("XDG_RUNTIME_DIR");
             return ::mkdir(fallback.c_str(), 0700) == 0 && ::chown(fallback.c_str(), 65534, 65534) == 0;
         }},
        {"no runtime folder, fall-back folder open to all",
         [&] {
             ::unsetenv("XDG_RUNTIME_DIR");
             return ::mkdir(fallback.c_str(), 0700) == 0 && ::chmod(fallback.c_str(), 0777) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(lock);
        std::filesystem::remove_all(fallback);
        if (!c.arrange()) {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
            std::printf("[ note ] case \"%s\" cannot be made here (not root?)\n", c.what);
            continue;
        }
        const std::string err = tmp + "/stderr.txt";
        Program program({}, err);
        ASSERT_TRUE(program.Started());
        // The start waits up to 3 s for an answer before it reports, and
        // then keeps running.
        std::string text;
        int ended = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ended == -1 && text.find("runs without single-instance mode") == std::string::npos &&
               std::chrono::steady_clock::now() < end) {
            ended = program.Wait(0.2);
            text = testfiles::ReadFile(err);
        }
        EXPECT_NE(text.find("runs without single-instance mode"), std::string::npos) << text;
        if (ended == -1) ended = program.Wait(0.5);
        EXPECT_EQ(ended, -1) << "the start must not end (it used to end silently with 0)";
        program.Kill(SIGKILL);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    std::filesystem::remove_all(lock);
    std::filesystem::remove_all(fallback);

    // A runtime folder of another user is not used: the private fall-back
    // folder is, and the guard works there.
    const std::string foreign = testfiles::MakeTempDir("foreignrun");
    if (::chown(foreign.c_str(), 65534, 65534) == 0) {
        ::setenv("XDG_RUNTIME_DIR", foreign.c_str(), 1);
        Program first;
        ASSERT_TRUE(WaitForFile(fallback + "/TrovastClass.socket", 30));
        Program second;
        EXPECT_EQ(second.Wait(30), 0);
        EXPECT_EQ(first.Wait(0.2), -1);
        EXPECT_FALSE(testfiles::Exists(foreign + "/TrovastClass.lock"));
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    ::unsetenv("TMPDIR");
}

// Idle connections to the running program's socket are capped and timed
// out: a flood of them used to make Qt close the server at EMFILE and delete
// the socket, after which a second start ended with 0 and raised nothing.
TEST(ProgramEndToEnd, SingleInstanceSurvivesAFloodOfIdleConnections)
{
    std::remove(CBnProfile::DefaultPath().c_str());
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    const std::string socketPath = RuntimeDir() + "/TrovastClass.socket";
    // The program gets few descriptors, the test enough for the flood.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    Program first;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit high = saved;
    high.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &high);
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(WaitForFile(socketPath, 30));

    std::vector<int> flood;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (flood.size() < 600 && std::chrono::steady_clock::now() < until) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            flood.push_back(fd);
        } else {
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_GT(flood.size(), 256u) << "the flood did not reach the program's limit";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(testfiles::Exists(socketPath)) << "the server went away";
    for (int fd : flood) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    // The running program still answers: the second start ends with 0 and
    // reports nothing.
    const std::string err = testfiles::MakeTempDir("flooderr") + "/stderr.txt";
    Program second({}, err);
    EXPECT_EQ(second.Wait(30), 0);
    EXPECT_EQ(testfiles::ReadFile(err).find("without single-instance"), std::string::npos);
    EXPECT_EQ(first.Wait(0.2), -1);
}

TEST(ProgramEndToEnd, HelpAndUnknownArgumentsWithoutADisplay)
{
    int status = -1;
    const std::string out =
        testfiles::RunCommand("env -u DISPLAY -u QT_QPA_PLATFORM '" + testfiles::BinDir() + "/Trovast' --help", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(out.find("/startrecordall"), std::string::npos) << out;
}

// Without a display the program says so in one line and ends with 1 (Qt
// alone aborts); also when DISPLAY names a display nobody serves.
TEST(ProgramEndToEnd, WithoutADisplayOneLineAndStatusOne)
{
    const std::string exe = "'" + testfiles::BinDir() + "/Trovast'";
    for (const std::string env : {"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ",
                                  "env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:97 ",
                                  "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "}) {
        int status = -1;
        const std::string out = testfiles::RunCommand(env + exe + " 2>&1", &status);
        EXPECT_EQ(status, 1) << env << out;
        EXPECT_EQ(out, NoDisplayText() + "\n") << env;
    }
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
        arId = bncddb::AccurateRipId(*toc);
        mbId = bncddb::MusicBrainzDiscId(*toc);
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
        if (GetParam() == 0) {  // a cue sheet of the WAV files and the rip log
            settings.SetInt(SET_CUE_LAYOUT, CUE_LAYOUT_TRACKS);
            settings.SetInt(SET_RIP_LOG, 1);
        }
        BnProfile().WriteProfileString("Options\\Cddb", "Email", "user@example.org");
    }

    DemoDiscOptions options;
    DemoDiscResult disc;
    std::string error, discId, arId, mbId, out;
};

TEST_P(RecordAllFromTheCommandLine, NamesFilesFromTheCdInformationAndEnds)
{
    cddbtest::Server server(R"({"entries": [{"category": "rock", "discid": ")" + discId +
                            R"(", "dtitle": "Band / Live", "xmcd": "DISCID=)" + discId +
                            R"(\nDTITLE=Band / Live\nDYEAR=2001\nTTITLE0=One\nTTITLE1=Two\nTTITLE2=Three"}]})");
    BnProfile().WriteProfileString("Options\\Cddb", "Host", server.Address());
    BnProfile().WriteProfileInt("Options\\MusicBrainz", "CdInfoOrder", 3);  // CDDB only: no MusicBrainz stand-in here

    // An AccurateRip stand-in whose answer holds the image's own checksums
    // (v1 of tracks 1 and 3, v2 of track 2); the check is asked for.
    const std::string bin = testfiles::ReadFile(disc.binPath);
    bncddb::ArDiscKey key;
    ASSERT_TRUE(key.Parse(arId)) << arId;
    std::string answer(13, '\0');
    answer[0] = static_cast<char>(key.tracks);
    auto le32 = [](std::string& to, std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) to[at + static_cast<std::size_t>(b)] = static_cast<char>(v >> (8 * b));
    };
    le32(answer, 1, key.id1);
    le32(answer, 5, key.id2);
    le32(answer, 9, key.cddb);
    for (int i = 0; i < 3; ++i) {
        const std::size_t begin = static_cast<std::size_t>(disc.trackStarts[i]) * 2352;
        const std::size_t end = static_cast<std::size_t>(i + 1 < 3 ? disc.trackStarts[i + 1] : disc.leadOut) * 2352;
        bncddb::ArTrackChecksum sum((end - begin) / 4, i == 0, i == 2);
        sum.Add(reinterpret_cast<const std::uint8_t*>(bin.data() + begin), end - begin);
        std::string entry(9, '\0');
        entry[0] = static_cast<char>(4 + i);
        le32(entry, 1, i == 1 ? sum.V2() : sum.V1());
        answer += entry;
    }
    const std::string root = testfiles::MakeTempDir("arroot");
    const std::string file = root + bncddb::ArAnswerUrl("", key);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    testfiles::WriteFile(file, answer);
    cddbtest::Server database(R"({"root": ")" + root + R"(", "lifetime": 120})", "file_server.py");
    BnProfile().WriteProfileString("Options\\AccurateRip", "Server", "http://" + database.Address());
    BnProfile().WriteProfileInt("Options\\AccurateRip", "Verify", 1);
    const std::string trace = testfiles::MakeTempDir("recordtrace") + "/trace.txt";
    BnProfile().WriteProfileInt("Register", "Trace.CreateFile", 1);
    BnProfile().WriteProfileString("Register", "Trace.FileName", trace);

    Program program({"/startrecordall"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Wait(120), 0) << "the program did not end by itself with status 0";
    EXPECT_EQ(server.RequestCount(), 2);  // query and read
    EXPECT_EQ(database.RequestCount(), 1);
    const std::string traced = testfiles::Exists(trace) ? testfiles::ReadFile(trace) : std::string();
    EXPECT_NE(traced.find("Track 02: AccurateRip accurate (v2, confidence 5 of 5)"), std::string::npos) << traced;
    EXPECT_NE(traced.find("AccurateRip: 3 of 3 tracks accurate (disc " + arId + ")"), std::string::npos) << traced;

    const bool mp3 = GetParam() == 1;
    const char* titles[] = {"One", "Two", "Three"};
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
    if (!mp3) {
        // The sheet beside the files reads back to the disc; the log is sealed.
        std::string why;
        auto sheet = CDiscImage::LoadCue(out + "/Band/Band-Live.cue", why);
        ASSERT_TRUE(sheet) << why;
        auto image = CDiscImage::LoadCue(disc.cuePath, why);
        ASSERT_TRUE(image) << why;
        ASSERT_EQ(sheet->Tracks().size(), image->Tracks().size());
        for (std::size_t i = 0; i < image->Tracks().size(); ++i) {
            EXPECT_EQ(sheet->Tracks()[i].start, image->Tracks()[i].start) << i;
            EXPECT_EQ(sheet->Tracks()[i].pregapStart, image->Tracks()[i].pregapStart) << i;
        }
        EXPECT_EQ(sheet->LeadOut(), image->LeadOut());
        const std::string log = testfiles::ReadFile(out + "/Band/Band-Live.log");
        EXPECT_EQ(VerifyRipLog(log, why), RipLogCheck::kIntact) << why;
        EXPECT_NE(log.find("\nProgram             Trovast "), std::string::npos) << log;
        EXPECT_NE(log.find("\nGap detection       Q sub-channel\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\nAccurateRip         3 of 3 tracks accurate (disc " + arId + ")\n"), std::string::npos)
            << log;
        EXPECT_NE(log.find("accurate, confidence 5 of 5\n"), std::string::npos) << log;
    }
    // The store holds the disc.
    std::string data;
    BnGetWindowsDir(data);
    const std::string store = testfiles::ReadFile(data + "/cdplayer.ini");
    EXPECT_NE(store.find("title=Live"), std::string::npos) << store;
}

// "Record ALL" with MusicBrainz (its stand-in serving one release of the
// disc and its front cover): names and tags from the release, the cover
// embedded into FLAC files and saved beside them, the ReplayGain tags, the
// store's entry (the second run encodes to FLAC); CDDB points where nothing
// listens and must not be needed.
TEST_P(RecordAllFromTheCommandLine, TakesTheReleaseAndItsCoverFromMusicBrainz)
{
    const std::string root = testfiles::MakeTempDir("mbroot");
    std::filesystem::create_directories(root + "/ws/2/discid");
    const std::string release = "cccccccc-0000-4000-8000-000000000003";
    std::filesystem::create_directories(root + "/release/" + release);
    int status = -1;
    testfiles::RunCommand("ffmpeg -loglevel error -y -f lavfi -i color=orange:size=50x40 -frames:v 1 " + root +
                              "/release/" + release + "/front-500.jpg",
                          &status);
    if (status != 0) GTEST_SKIP() << "ffmpeg can't make the cover";
    std::filesystem::rename(root + "/release/" + release + "/front-500.jpg", root + "/release/" + release + "/front-500");
    const std::string front = testfiles::ReadFile(root + "/release/" + release + "/front-500");
    std::string offsets;
    for (int i = 0; i < 3; ++i) offsets += (i ? "," : "") + std::to_string(disc.trackStarts[i] + 150);
    testfiles::WriteFile(root + "/ws/2/discid/" + mbId,
                         R"({"id":")" + mbId + R"(","sectors":)" + std::to_string(disc.leadOut + 150) +
                             R"(,"offset-count":3,"offsets":[)" + offsets + R"(],"releases":[
 {"id":")" + release + R"(","title":"Live","date":"2001","country":"DE",
  "artist-credit":[{"name":"Band"}],"cover-art-archive":{"front":true},
  "media":[{"position":1,"format":"CD","track-count":3,"discs":[{"id":")" + mbId + R"("}],
   "tracks":[{"position":1,"title":"One","recording":{}},{"position":2,"title":"Two","recording":{}},
             {"position":3,"title":"Three","recording":{}}]}]}]})");
    cddbtest::Server server(R"({"root": ")" + root + R"(", "lifetime": 120})", "file_server.py");
    const std::string address = "http://" + server.Address();
    BnProfile().WriteProfileString("Options\\Cddb", "Host", "127.0.0.1:1");
    BnProfile().WriteProfileInt("Options\\MusicBrainz", "CdInfoOrder", 0);
    BnProfile().WriteProfileString("Options\\MusicBrainz", "Server", address);
    BnProfile().WriteProfileString("Options\\MusicBrainz", "CoverServer", address);
    BnProfile().WriteProfileString("Options\\MusicBrainz", "Contact", "tester@example.org");
    const bool flac = GetParam() == 1;
    if (flac) BnProfile().WriteProfileInt("Options\\File", "MP3Encoder", 5);

    Program program({"/startrecordall"});
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Wait(120), 0) << "the program did not end by itself with status 0";

    const char* titles[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        const std::string path = out + "/Band/" + titles[i] + (flac ? ".flac" : ".wav");
        ASSERT_TRUE(testfiles::Exists(path)) << path;
        if (!flac) continue;
        const std::string tags = testfiles::RunCommand(
            "/usr/bin/python3 -c \"import sys, mutagen.flac as m; f = m.FLAC(sys.argv[1]); "
            "p = f.pictures[0]; print(f['artist'][0], f['album'][0], f['title'][0], p.type, p.mime, p.width, "
            "p.data == open(sys.argv[2], 'rb').read(), 'REPLAYGAIN_ALBUM_GAIN' in f)\" '" +
                path + "' '" + root + "/release/" + release + "/front-500'",
            &status);
        EXPECT_EQ(status, 0) << tags;
        EXPECT_EQ(tags, std::string("Band Live ") + titles[i] + " 3 image/jpeg 50 True True\n");
    }
    EXPECT_EQ(testfiles::ReadFile(out + "/Band/cover.jpg"), front);
    std::string data;
    BnGetWindowsDir(data);
    EXPECT_NE(testfiles::ReadFile(data + "/cdplayer.ini").find("title=Live"), std::string::npos);
    EXPECT_NE(testfiles::ReadFile(data + "/cdplayerextcddb.ini").find("MBRELEASE: " + release), std::string::npos);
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

// A sound server of the test's own: PulseAudio with a null sink at the
// disc's format (44.1 kHz, s16, stereo, so nothing is resampled), reached
// through a private socket. Stopped with the object.
class SoundServer {
public:
    SoundServer()
    {
        m_dir = testfiles::MakeTempDir("pulse");
        ::chmod(m_dir.c_str(), 0700);
        m_address = "unix:" + m_dir + "/native";
        const std::string runtime = "XDG_RUNTIME_DIR=" + m_dir, pulse = "PULSE_RUNTIME_PATH=" + m_dir + "/run",
                          home = "HOME=" + m_dir;
        m_pid = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                       "--disallow-exit", "--log-target=stderr",
                       "--load=module-null-sink sink_name=trovast_null rate=44100 format=s16le channels=2",
                       "--load=module-native-protocol-unix auth-anonymous=1 socket=" + m_dir + "/native"},
                      {runtime, pulse, home}, m_dir + "/server.log");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (m_pid > 0 && std::chrono::steady_clock::now() < end) {
            int status = -1;
            testfiles::RunCommand("PULSE_SERVER='" + m_address + "' pactl info >/dev/null 2>&1", &status);
            if (status == 0) {
                m_ready = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~SoundServer() { Stop(m_pid); }
    bool Ready() const { return m_ready; }
    const std::string& Address() const { return m_address; }
    std::string Log() const { return testfiles::Exists(m_dir + "/server.log") ? testfiles::ReadFile(m_dir + "/server.log") : ""; }
    /// Playback streams open on the server.
    int Streams() const
    {
        int status = -1;
        const std::string out =
            testfiles::RunCommand("PULSE_SERVER='" + m_address + "' pactl list short sink-inputs", &status);
        return status == 0 ? static_cast<int>(std::count(out.begin(), out.end(), '\n')) : -1;
    }

    static pid_t Spawn(std::vector<std::string> args, const std::vector<std::string>& env, const std::string& out)
    {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envStrings;
        for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
        for (const std::string& e : env) envStrings.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : envStrings) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    static void Stop(pid_t& pid)
    {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }

private:
    std::string m_dir, m_address;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// Digital playback, the default, after a normal start: the player is chosen
// once the drive library runs (it used to be chosen before, found no drive
// and left Play to the drive's PLAY AUDIO, which is silent where the drive's
// analogue output is not wired). One stream reaches the sound server, and the
// samples it receives are the image's.
TEST(ProgramEndToEnd, DigitalPlaybackAfterANormalStartPlaysTheDiscsSamples)
{
    SoundServer server;
    if (!server.Ready()) GTEST_SKIP() << "no sound server could be started here: " << server.Log();
    std::remove(CBnProfile::DefaultPath().c_str());
    DemoDiscOptions options;
    options.trackSeconds = {6, 4};
    DemoDiscResult disc;
    std::string error;
    ASSERT_TRUE(MakeDemoDisc(testfiles::MakeTempDir("sounddisc"), options, &disc, &error)) << error;
    ::setenv("TROVAST_VIRTUAL_DRIVES", disc.cuePath.c_str(), 1);
    const std::string trace = testfiles::MakeTempDir("soundtrace") + "/trace.txt";
    BnProfile().WriteProfileInt("Register", "Trace.CreateFile", 1);
    BnProfile().WriteProfileString("Register", "Trace.FileName", trace);
    BnProfile().WriteProfileInt("Options\\Misc", "SingleInstance", 0);
    ::setenv("PULSE_SERVER", server.Address().c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("PULSE_SERVER"); }
    } unset;

    // What the sink plays, from before the program starts.
    const std::string recording = testfiles::MakeTempDir("soundrec") + "/sink.raw";
    pid_t recorder = SoundServer::Spawn({"parec", "-d", "trovast_null.monitor", "--format=s16le", "--rate=44100",
                                         "--channels=2", "--raw", "--latency-msec=20"},
                                        {}, recording);
    ASSERT_GT(recorder, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    // "/play" reads the TOC (F2), selects every track and plays (F4).
    Program program({"/play"});
    ASSERT_TRUE(program.Started());
    const std::string bin = testfiles::ReadFile(disc.binPath);
    const std::size_t start = static_cast<std::size_t>(disc.trackStarts[0]) * 2352;
    const std::size_t second = 176400;
    // The audio one second into track 1 marks where the track lies in the recording.
    const std::string needle = bin.substr(start + second, 4096);
    std::size_t at = std::string::npos;
    int streams = -1;
    std::string rec;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (streams < 1) streams = server.Streams();
        rec = testfiles::Exists(recording) ? testfiles::ReadFile(recording) : std::string();
        at = rec.find(needle);
        if (at != std::string::npos && rec.size() >= at + 2 * second) break;
    }
    const std::string text = testfiles::Exists(trace) ? testfiles::ReadFile(trace) : std::string();
    EXPECT_EQ(streams, 1) << "one playback stream on the sound server\n" << text;
    const int streamsWhilePlaying = server.Streams();
    program.Kill(SIGTERM);
    SoundServer::Stop(recorder);
    EXPECT_EQ(text.find("No sound device found"), std::string::npos) << text;
    ASSERT_NE(at, std::string::npos) << "the disc's audio never reached the sink (" << rec.size()
                                     << " bytes recorded)\n" << text;
    EXPECT_LE(streamsWhilePlaying, 1);
    // Byte for byte from where the recording has the track (the server's
    // monitor may start a few milliseconds into it) to three seconds in.
    const std::size_t before = std::min(at, second);
    ASSERT_GE(rec.size(), at + 2 * second);
    EXPECT_TRUE(rec.compare(at - before, before + 2 * second, bin, start + second - before, before + 2 * second) == 0)
        << "the sink's samples differ from the image's";
}

INSTANTIATE_TEST_SUITE_P(WavAndMp3, RecordAllFromTheCommandLine, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? std::string("Mp3") : std::string("Wav"); });

}  // namespace
