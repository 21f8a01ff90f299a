#include <bncommon/Paths.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

bool IsDir(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The user-dirs key and the folder name that xdg-user-dirs uses for an
// English locale when the file does not set it.
struct UserDir {
    int id;
    const char* key;
    const char* fallback;
};

constexpr UserDir kUserDirs[] = {
    {BN_CSIDL_DESKTOP, "DESKTOP", "Desktop"}, {BN_CSIDL_PERSONAL, "DOCUMENTS", "Documents"},
    {BN_CSIDL_MYMUSIC, "MUSIC", "Music"},     {BN_CSIDL_MYVIDEO, "VIDEOS", "Videos"},
    {BN_CSIDL_MYPICTURES, "PICTURES", "Pictures"},
};

}  // namespace

std::string BnParseUserDirs(const std::string& text, const std::string& name, const std::string& home)
{
    // Lines look like: XDG_DOCUMENTS_DIR="$HOME/Documents". The value is either
    // "$HOME" with an optional "/rest" or an absolute path; a backslash quotes
    // the next character. Later lines win, as in the user-dirs tools.
    const std::string key = "XDG_" + name + "_DIR";
    std::string result;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::size_t p = line.find_first_not_of(" \t");
        if (p == std::string::npos || line.compare(p, key.size(), key) != 0) continue;
        p += key.size();
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size() || line[p] != '=') continue;
        ++p;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
        if (p >= line.size() || line[p] != '"') continue;
        ++p;
        std::string value;
        bool relativeToHome = false;
        if (line.compare(p, 5, "$HOME") == 0) {
            p += 5;
            if (p < line.size() && line[p] == '/') {
                ++p;
            } else if (p < line.size() && line[p] != '"') {
                continue;  // "$HOMEX": not the home variable
            }
            relativeToHome = true;
        } else if (p >= line.size() || line[p] != '/') {
            continue;  // relative paths are not allowed
        }
        bool closed = false;
        for (; p < line.size(); ++p) {
            if (line[p] == '"') {
                closed = true;
                break;
            }
            if (line[p] == '\\' && p + 1 < line.size()) ++p;
            value += line[p];
        }
        if (!closed) continue;
        if (relativeToHome) {
            if (home.empty()) continue;
            value = value.empty() ? home : home + "/" + value;
        }
        result = value;
    }
    return result;
}

int BnGetSpecialDir(int id, std::string& path)
{
    path.clear();
    const char* homeEnv = std::getenv("HOME");
    std::string home = homeEnv ? homeEnv : "";
    if (home.empty() || home.front() != '/') return 0;
    std::string found;
    if (id == BN_CSIDL_PROFILE) {
        found = home;
    } else if (id == BN_CSIDL_APPDATA) {
        found = BnGetConfigHome();
    } else {
        const UserDir* dir = nullptr;
        for (const UserDir& d : kUserDirs) {
            if (d.id == id) dir = &d;
        }
        if (!dir) return 0;
        std::string config = BnGetConfigHome();
        if (!config.empty()) found = BnParseUserDirs(ReadText(config + "/user-dirs.dirs"), dir->key, home);
        if (found.empty()) {
            std::string guess = home + "/" + dir->fallback;
            found = IsDir(guess) ? guess : home;
        }
    }
    if (found.empty()) return 0;
    path = found;
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return 1;
}

void BnPathAddBackslash(std::string& path)
{
    if (!path.empty() && path.back() != '/') path += '/';
}

void BnPathDelBackslash(std::string& path)
{
    // The root keeps its separator: an empty path would mean the working folder.
    if (path.size() > 1 && path.back() == '/') path.pop_back();
}
