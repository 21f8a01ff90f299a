/*
 * Gives tests their files, commands and restricted process states. Paths from MakeTempDir lie
 * under the process's temporary root, while the read and write helpers take whatever path they are
 * given. The two guard classes change state of the running process in the constructor and put it
 * back in the destructor, so a test holds one for just the scope that needs it.
 */
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testfiles {

std::string MakeTempDir(const std::string& hint)
{
    // Shared by all hints, so names differ within the process even for the same hint: "t1", then
    // "t2".
    static std::atomic<int> counter {0};
    std::string dir = TempRoot() + "/" + hint + std::to_string(++counter);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // A missing file and an empty one both come back as an empty string.
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& data)
{
    std::filesystem::path p(path);
    if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    // A fatal assertion returns only from this function; the calling test runs on unless it checks
    // for the failure.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

std::string SourceDir()
{
    const char* v = std::getenv("TROVAST_SOURCE_DIR");
    return v ? v : TROVAST_SOURCE_DIR_DEFAULT;
}

std::string BinDir()
{
    const char* v = std::getenv("TROVAST_BIN_DIR");
    return v ? v : TROVAST_BIN_DIR_DEFAULT;
}

std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    // A command ended by a signal has no exit status and reports -1, the same value as a failed
    // popen.
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

PermissionsEnforced::PermissionsEnforced()
{
    if (::geteuid() != 0) {
        m_active = true;  // an ordinary user is bound by the bits anyway
        return;
    }
    // The 0 selects the calling thread; threads already running keep their own capabilities.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    m_effective[0] = data[0].effective;
    m_effective[1] = data[1].effective;
    // Version 3 splits the sets into two 32-bit words, and both of these capabilities lie in the
    // first. Only the effective set is changed: the permitted set still holds them, which lets the
    // destructor raise them again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    if (::syscall(SYS_capset, &header, data) != 0) return;
    m_changed = true;
    m_active = true;
}

PermissionsEnforced::~PermissionsEnforced()
{
    if (!m_changed) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return;
    data[0].effective = m_effective[0];
    data[1].effective = m_effective[1];
    ::syscall(SYS_capset, &header, data);
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    struct rlimit saved {};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    m_saved[0] = saved.rlim_cur;
    m_saved[1] = saved.rlim_max;
    // Ignored before the limit drops, since the default action of SIGXFSZ ends the process.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The hard limit stays as it was, so the soft one can be raised again without privileges.
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit saved {};
    saved.rlim_cur = m_saved[0];
    saved.rlim_max = m_saved[1];
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, m_handler);
}

}  // namespace testfiles
