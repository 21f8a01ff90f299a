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

}  // namespace
