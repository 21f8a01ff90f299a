#include <appcore/DefaultCdPlayer.h>
#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <filesystem>

extern char** environ;

namespace {
const char* const kSection = "Options\\Misc";
const char* const kPreviousKey = "CdPlayer.Previous";
const char* const kRegisteredKey = "CdPlayer.Registered";
const char* const kGroup = "[Default Applications]";

std::string XdgDir(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/" + fallback;
}

std::string Trim(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

struct Line {
    size_t begin;  // offset of the first character
    size_t end;    // offset after the line break (or the text's end)
    std::string text;  // without the line break
};

std::vector<Line> SplitLines(const std::string& text)
{
    std::vector<Line> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string::npos ? text.size() : nl + 1;
        std::string t = text.substr(pos, (nl == std::string::npos ? text.size() : nl) - pos);
        if (!t.empty() && t.back() == '\r') t.pop_back();
        lines.push_back({pos, end, t});
        pos = end;
    }
    return lines;
}

bool IsGroupHeader(const std::string& line) { return !line.empty() && line[0] == '['; }

bool KeyIs(const std::string& line, const std::string& key)
{
    const size_t eq = line.find('=');
    return eq != std::string::npos && Trim(line.substr(0, eq)) == key;
}

void RefreshDesktopDatabase(const std::string& folder)
{
    // Optional: without the tool the desktop still finds the entry, only later.
    pid_t pid = 0;
    const char* argv[] = {"update-desktop-database", "-q", folder.c_str(), nullptr};
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) return;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}
}  // namespace

DefaultPlayerPaths DefaultPlayerPathsFromEnvironment(const std::string& programPath)
{
    DefaultPlayerPaths p;
    p.programPath = programPath;
    p.applicationsDir = XdgDir("XDG_DATA_HOME", ".local/share") + "/applications";
    p.mimeappsPath = XdgDir("XDG_CONFIG_HOME", ".config") + "/mimeapps.list";
    return p;
}

std::string DesktopExecQuote(const std::string& path)
{
    // Inside a quoted argument '"', '`', '$' and '\' take a backslash; the
    // string value of the key then doubles every backslash, and '%' is '%%'.
    std::string quoted = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$') {
            quoted += "\\\\";
            quoted += c;
        } else if (c == '\\') {
            quoted += "\\\\\\\\";
        } else if (c == '%') {
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

std::string DesktopEntryText(const DefaultPlayerPaths& paths)
{
    std::string icon = paths.icon;
    for (char& c : icon)
        if (c == '\n' || c == '\r') c = ' ';
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Trovast\n"
           "GenericName=CD Ripper\n"
           "Comment=Copy audio CDs into WAV, MP3 and Ogg Vorbis files\n"
           "Exec=" + DesktopExecQuote(paths.programPath) + " /play %U\n"
           "Icon=" + icon + "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;\n"
           "MimeType=x-content/audio-cdda;\n";
}

std::string MimeappsGetDefault(const std::string& text, const std::string& mime, bool* found)
{
    if (found) *found = false;
    bool inGroup = false;
    for (const Line& l : SplitLines(text)) {
        if (IsGroupHeader(l.text)) {
            inGroup = Trim(l.text) == kGroup;
            continue;
        }
        if (inGroup && KeyIs(l.text, mime)) {
            if (found) *found = true;
            return Trim(l.text.substr(l.text.find('=') + 1));
        }
    }
    return {};
}

std::string MimeappsSetDefault(const std::string& text, const std::string& mime, const std::string& value,
                               bool remove)
{
    const std::string entry = mime + "=" + value + "\n";
    const std::vector<Line> lines = SplitLines(text);
    bool inGroup = false;
    size_t groupInsert = std::string::npos;  // after the group's last non-empty line
    for (const Line& l : lines) {
        if (IsGroupHeader(l.text)) {
            if (inGroup) break;
            inGroup = Trim(l.text) == kGroup;
            if (inGroup) groupInsert = l.end;
            continue;
        }
        if (!inGroup) continue;
        if (KeyIs(l.text, mime)) {
            std::string out = text.substr(0, l.begin);
            if (!remove) out += entry;
            return out + text.substr(l.end);
        }
        if (!Trim(l.text).empty()) groupInsert = l.end;
    }
    if (remove) return text;
    if (groupInsert != std::string::npos) {
        std::string out = text.substr(0, groupInsert);
        if (!out.empty() && out.back() != '\n') out += '\n';
        return out + entry + text.substr(groupInsert);
    }
    std::string out = text;
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    return out + kGroup + "\n" + entry;
}

CDefaultCdPlayer::CDefaultCdPlayer(const CSettings& settings, DefaultPlayerPaths paths)
    : m_settings(settings), m_paths(std::move(paths))
{
}

int CDefaultCdPlayer::ReadMimeapps(std::string& text, bool& exists)
{
    text.clear();
    struct stat st {};
    exists = ::stat(m_paths.mimeappsPath.c_str(), &st) == 0;
    if (!exists) return 1;
    std::ifstream in(m_paths.mimeappsPath, std::ios::binary);
    if (!S_ISREG(st.st_mode) || !in) {
        m_reason = "Can't read '" + m_paths.mimeappsPath + "'";
        return 0;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) {
        m_reason = "Can't read '" + m_paths.mimeappsPath + "'";
        return 0;
    }
    text = buf.str();
    return 1;
}

int CDefaultCdPlayer::Register()
{
    m_reason.clear();
    if (BnMessageBox("Do you really want to set Trovast as your default CD player?\nOld values will be overwritten.",
                     MB_YESNO | MB_ICONQUESTION, "Set as default CD player") != IDYES)
        return 0;
    const std::string desktopPath = m_paths.applicationsDir + "/" + kDesktopFileName;
    const std::string entryName = m_paths.mimeappsPath + " [Default Applications] " + kAudioCdMimeType;
    int ok = 1;
    if (m_paths.programPath.empty() || m_paths.programPath.size() > 4096) {
        m_reason = "Can't execute GetModuleFileName'";
        ok = 0;
    }
    if (ok) {
        std::error_code ec;
        std::filesystem::create_directories(m_paths.applicationsDir, ec);
        if (!BnWriteFileAtomically(desktopPath, DesktopEntryText(m_paths))) {
            m_reason = "Can't set value of '" + desktopPath + "'";
            ok = 0;
        }
    }
    std::string text;
    bool exists = false;
    if (ok) ok = ReadMimeapps(text, exists);
    if (ok) {
        bool found = false;
        const std::string previous = MimeappsGetDefault(text, kAudioCdMimeType, &found);
        // Registering twice must not forget what was there before the first time.
        if (previous != kDesktopFileName) {
            const CBnProfile& profile = m_settings.Profile();
            profile.WriteProfileString(kSection, kPreviousKey, found ? previous : std::string());
            profile.WriteProfileInt(kSection, kRegisteredKey, 1);
        }
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(m_paths.mimeappsPath).parent_path(), ec);
        if (!BnWriteFileAtomically(m_paths.mimeappsPath,
                                   MimeappsSetDefault(text, kAudioCdMimeType, kDesktopFileName))) {
            m_reason = "Can't set value of '" + entryName + "'";
            ok = 0;
        }
    }
    if (!ok) {
        BnMessageBox("Failed to register Trovast as your default CD player:\n" + m_reason, MB_OK | MB_ICONERROR,
                     "Trovast");
        return 0;
    }
    RefreshDesktopDatabase(m_paths.applicationsDir);
    BnMessageBox("Trovast is now your default CD player", MB_OK | MB_ICONINFORMATION, "Trovast");
    return 1;
}

int CDefaultCdPlayer::Restore()
{
    m_reason.clear();
    const CBnProfile& profile = m_settings.Profile();
    if (!profile.GetProfileInt(kSection, kRegisteredKey, 0)) {
        BnMessageBox("Trovast was not set as default CD player; there is nothing to restore.",
                     MB_OK | MB_ICONINFORMATION, "Trovast");
        return 0;
    }
    const std::string previous = profile.GetProfileString(kSection, kPreviousKey, "");
    std::string text;
    bool exists = false;
    int ok = ReadMimeapps(text, exists);
    if (ok) {
        const std::string updated = MimeappsSetDefault(text, kAudioCdMimeType, previous, previous.empty());
        if (updated != text && !BnWriteFileAtomically(m_paths.mimeappsPath, updated)) {
            m_reason = "Can't set value of '" + m_paths.mimeappsPath + " [Default Applications] " +
                       kAudioCdMimeType + "'";
            ok = 0;
        }
    }
    if (!ok) {
        BnMessageBox("Failed to restore the previous CD player:\n" + m_reason, MB_OK | MB_ICONERROR, "Trovast");
        return 0;
    }
    profile.WriteProfileInt(kSection, kRegisteredKey, 0);
    BnMessageBox(previous.empty() ? std::string("Trovast is no longer your default CD player")
                                  : "The previous CD player \"" + previous + "\" is your default CD player again",
                 MB_OK | MB_ICONINFORMATION, "Trovast");
    return 1;
}
