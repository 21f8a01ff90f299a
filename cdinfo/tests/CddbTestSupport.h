#pragma once
// Helpers of the CD information tests: a trace that keeps its lines, the
// CDDB server stand-in (cddb_server.py) as a child process, TOC builders.
#include <bncddb/ConnectCddb.h>
#include <bncommon/Output.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

// Reaches the client's private steps.
struct CddbClientAccess {
    static int HttpCmd(CConnectCddb& c, const std::string& server, const std::string& command)
    {
        return c.HttpCmd(server, command, 1, "", "");
    }
    static std::string Hello(CConnectCddb& c, const std::string& server) { return c.GetHello(server); }
    static std::string Provider(const std::string& server) { return CConnectCddb::GetCdInfoProvider(server); }
    static bool CheckOldIniFile(CConnectCddb& c) { return c.CheckOldIniFile(); }
};

namespace cddbtest {

/// Every test starts with an empty data folder (store, offline list) and an
/// empty settings profile; test programs share one temporary home.
class Fresh : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string dir;
        BnGetWindowsDir(dir);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) std::filesystem::remove_all(entry, ec);
        std::filesystem::remove(CBnProfile::DefaultPath(), ec);
    }
};

/// A trace output of the list kind whose lines the test reads in order.
class Trace {
public:
    Trace()
    {
        m_output.Create({0, 0, 0, 0}, &m_parent, 1, WND_TYPE_LIST, "Courier");
    }
    COutput* Output() { return &m_output; }
    const std::vector<std::string>& Lines() const { return m_output.GetItems(); }
    bool Has(const std::string& line) const
    {
        for (const std::string& l : Lines())
            if (l == line) return true;
        return false;
    }
    bool HasPrefix(const std::string& prefix) const
    {
        for (const std::string& l : Lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& l : Lines()) all += l + "\n";
        return all;
    }

private:
    CBnNullTraceParent m_parent;
    COutput m_output;
};

/// One recorded request: request line and header lines as received (CR LF
/// ended), and the body bytes.
struct Request {
    std::string head;
    std::string body;
    std::string Line() const { return head.substr(0, head.find("\r\n")); }
    bool HasHeader(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
    int CountHeader(const std::string& name) const
    {
        int n = 0;
        for (std::size_t p = 0; (p = head.find("\r\n" + name, p)) != std::string::npos; ++p) ++n;
        return n;
    }
};

/// The CDDB server stand-in, started with a JSON configuration and stopped
/// (if still running) when the object goes.
class Server {
public:
    /// `script`: a stand-in in this folder (the CDDB one, or file_server.py).
    explicit Server(const std::string& config, const std::string& script = "cddb_server.py")
    {
        m_dir = testfiles::MakeTempDir("cddb");
        testfiles::WriteFile(m_dir + "/config.json", config);
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string path = testfiles::SourceDir() + "/cdinfo/tests/" + script;
        const std::string cfg = m_dir + "/config.json";
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(path.c_str()),
                        const_cast<char*>(cfg.c_str()), const_cast<char*>(m_dir.c_str()), nullptr};
        const int rc = posix_spawn(&m_pid, "/usr/bin/python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            throw std::runtime_error("cannot start the server stand-in");
        }
        std::string out;
        pollfd p{fds[0], POLLIN, 0};
        while (out.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
            char buf[64];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (out.rfind("PORT ", 0) != 0) throw std::runtime_error("server stand-in did not start: " + out);
        m_port = std::stoi(out.substr(5));
    }
    ~Server()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    int Port() const { return m_port; }
    /// The folder of the request logs (and of the configuration).
    const std::string& Dir() const { return m_dir; }
    /// "127.0.0.1:<port>", a server text as the settings hold it.
    std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
    int RequestCount() const
    {
        int n = 0;
        while (testfiles::Exists(m_dir + "/req-" + std::to_string(n + 1) + ".head")) ++n;
        return n;
    }
    Request Get(int k) const
    {
        const std::string base = m_dir + "/req-" + std::to_string(k);
        return {testfiles::ReadFile(base + ".head"), testfiles::ReadFile(base + ".body")};
    }

private:
    std::string m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

/// A client bound to a trace and a scripted UI host, with an e-mail address
/// set; the server is the stand-in's address when one is given.
class ClientTest : public Fresh {
protected:
    void SetUp() override
    {
        Fresh::SetUp();
        client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
        client.SetEmail("user@example.org");
    }
    void Use(const Server& server) { client.SetServer(server.Address()); }

    ScriptedUiHost ui;
    Trace trace;
    CConnectCddb client;
};

/// A TOC of audio tracks starting at the given absolute frames, with the
/// lead-out at `leadOut`; tracks listed in `data` are data tracks.
inline std::unique_ptr<TOC> MakeToc(const std::vector<int>& starts, int leadOut, const std::vector<int>& data = {},
                                    const char* mediaId = "12AB34CD")
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    toc->byTracks = static_cast<std::uint8_t>(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        toc->track[i].msfStart.SetB(starts[i]);
        toc->track[i].bAudio = 1;
        for (int d : data)
            if (static_cast<std::size_t>(d) == i) toc->track[i].bAudio = 0;
        if (toc->track[i].bAudio) toc->bAudio = 1;
    }
    toc->track[starts.size()].msfStart.SetB(leadOut);
    TocSetText(toc->szMediaId, mediaId);
    return toc;
}

}  // namespace cddbtest
