#include <bncommon/WindowsDir.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string XdgDir(const char* var, const char* fallback)
{
    const char* v = std::getenv(var);
    if (v && *v == '/') return v;
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return std::string(home) + fallback;
}

}  // namespace

std::string BnGetConfigHome() { return XdgDir("XDG_CONFIG_HOME", "/.config"); }

std::string BnGetDataHome() { return XdgDir("XDG_DATA_HOME", "/.local/share"); }

bool BnMakeDirs(const std::string& dir, unsigned mode)
{
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Missing parents take the folder's own mode (the umask applies to both):
    // a private folder gets private parents, an output folder ordinary ones.
    // The owner keeps the rights to make the next folder inside.
    const mode_t parentMode = static_cast<mode_t>(mode) | S_IRWXU;
    std::size_t pos = 0;
    while ((pos = dir.find('/', pos + 1)) != std::string::npos) {
        std::string part = dir.substr(0, pos);
        if (::mkdir(part.c_str(), parentMode) != 0 && errno != EEXIST) return false;
    }
    if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) return false;
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

unsigned BnGetWindowsDir(std::string& path)
{
    path.clear();
    std::string base = BnGetDataHome();
    if (base.empty()) return 0;
    std::string dir = base + "/Trovast";
    if (!BnMakeDirs(dir, 0700)) return 0;
    path = dir;
    return static_cast<unsigned>(path.size());
}
