// The status bar's lock indicators on X11: a virtual X server of the test's
// own (Xvfb, kept from resetting when a client leaves), its keyboard locks
// set through XKB, and the indicators read as the frame reads them.
#include "LockIndicators.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <X11/XKBlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

extern char** environ;

namespace {

class VirtualXServer {
public:
    VirtualXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp", "-screen", "0",
                              "640x480x24", nullptr};
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The server writes its display number and then a line break, in two
        // writes, once it accepts clients; the pipe stays open until the
        // line break came (a closed pipe would end the server).
        std::string number;
        char c = 0;
        while (m_pid > 0 && number.size() < 16) {
            const ssize_t n = ::read(fds[0], &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            number += c;
        }
        ::close(fds[0]);
        if (c == '\n' && !number.empty()) m_display = ":" + number;
    }
    ~VirtualXServer()
    {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

TEST(LockIndicators, FollowTheKeyboardOnX11)
{
    VirtualXServer server;
    if (server.Display().empty()) GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::Display* keyboard = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(keyboard, nullptr);
    auto lock = [keyboard](unsigned caps, unsigned num) {
        XkbLockModifiers(keyboard, XkbUseCoreKbd, LockMask | Mod2Mask, (caps ? LockMask : 0) | (num ? Mod2Mask : 0));
        XSync(keyboard, False);
    };
    int argc = 1;
    char name[] = "ui_lock_tests";
    char* argv[] = {name, nullptr};
    {
        QApplication app(argc, argv);
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const struct {
            bool caps, num;
        } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
        for (const auto& c : cases) {
            lock(c.caps, c.num);
            bool caps = !c.caps, num = !c.num;
            ASSERT_TRUE(ReadLockIndicators(caps, num));
            EXPECT_EQ(caps, c.caps);
            EXPECT_EQ(num, c.num);
        }
    }
    XCloseDisplay(keyboard);
}

}  // namespace
