#pragma once
// File helpers for tests. Every test process runs with HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME and XDG_RUNTIME_DIR pointing into a fresh temporary folder
// (see TestMain.cpp), so nothing touches the real home.
#include <string>

namespace testfiles {

/// The temporary folder of this test process.
std::string TempRoot();
/// A new empty folder under TempRoot().
std::string MakeTempDir(const std::string& hint = "t");
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);
/// The source tree (TROVAST_SOURCE_DIR) and the folder of the built deliverables.
std::string SourceDir();
std::string BinDir();
/// Runs a command through /bin/sh and returns its standard output; `status`
/// receives the exit status. For calling outside checker tools only.
std::string RunCommand(const std::string& command, int* status = nullptr);

/// While an object lives, file permission bits bind this process even when
/// it runs as the super-user: the capabilities that bypass them are taken
/// out of the effective set and put back by the destructor. Lets a test
/// make a file unreadable with mode 000 in CI, which runs as root.
class PermissionsEnforced {
public:
    PermissionsEnforced();
    ~PermissionsEnforced();
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;
    /// False when the capabilities could not be set aside (the test should
    /// then skip what depends on it).
    bool Active() const { return m_active; }

private:
    bool m_active = false;
    bool m_changed = false;
    unsigned m_effective[2] = {0, 0};
};

/// While an object lives, files this process writes may not grow past
/// `bytes` (the file-size limit), and the signal that limit raises is
/// ignored, so a write fails with EFBIG as on a full disk. Both are put back
/// by the destructor.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long m_saved[2] = {0, 0};  // soft and hard limit before
    void (*m_handler)(int) = nullptr;
};

}  // namespace testfiles
