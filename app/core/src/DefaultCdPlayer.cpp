#include <appcore/DefaultCdPlayer.h>
#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
// A mimeapps.list is a few kilobytes; anything far larger is not read.
constexpr long long kMaxMimeappsSize = 4LL << 20;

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
    // The desktop reads the file as a key file: repeated groups are merged
    // and a repeated key takes its last value. So the value that counts is
    // the last one of all [Default Applications] groups.
    if (found) *found = false;
    std::string value;
    bool inGroup = false;
    for (const Line& l : SplitLines(text)) {
        if (IsGroupHeader(l.text)) {
            inGroup = Trim(l.text) == kGroup;
            continue;
        }
        if (inGroup && KeyIs(l.text, mime)) {
            if (found) *found = true;
            value = Trim(l.text.substr(l.text.find('=') + 1));
        }
    }
    return value;
}

std::string MimeappsFirstDesktopId(const std::string& value)
{
    // A list "a.desktop;b.desktop;": the desktop takes the first installed one.
    return Trim(value.substr(0, value.find(';')));
}

std::string MimeappsSetDefault(const std::string& text, const std::string& mime, const std::string& value,
                               bool remove)
{
    // Every entry of the key in every [Default Applications] group goes, so
    // that no later one outweighs the new value; the new entry takes the
    // place of the first one (else it ends the first group).
    const std::string entry = mime + "=" + value + "\n";
    std::string out;
    bool inGroup = false;
    bool seenGroup = false;
    std::size_t firstEntry = std::string::npos;
    std::size_t groupInsert = std::string::npos;  // after the first group's last non-empty line
    bool firstGroupOpen = false;
    for (const Line& l : SplitLines(text)) {
        if (IsGroupHeader(l.text)) {
            inGroup = Trim(l.text) == kGroup;
            firstGroupOpen = inGroup && !seenGroup;
            if (inGroup) seenGroup = true;
            out += text.substr(l.begin, l.end - l.begin);
            if (firstGroupOpen) groupInsert = out.size();
            continue;
        }
        if (inGroup && KeyIs(l.text, mime)) {
            if (firstEntry == std::string::npos) firstEntry = out.size();
            continue;
        }
        out += text.substr(l.begin, l.end - l.begin);
        if (firstGroupOpen && !Trim(l.text).empty()) groupInsert = out.size();
    }
    if (remove) return out;
    const std::size_t at = firstEntry != std::string::npos ? firstEntry : groupInsert;
    if (at != std::string::npos) {
        std::string head = out.substr(0, at);
        if (!head.empty() && head.back() != '\n') head += '\n';
        return head + entry + out.substr(at);
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    if (!out.empty()) out += '\n';
    return out + kGroup + "\n" + entry;
}

std::string DesktopExecProgram(const std::string& entry)
{
    // The Exec key of [Desktop Entry] as the desktop reads it: the key file's
    // escapes first, then the quoting rules of the desktop-entry standard,
    // which are the shell's. The first word is the program the desktop looks
    // for; field codes are not expanded in it, so a '%' there is never found.
    bool inGroup = false;
    std::string raw;
    bool found = false;
    for (const Line& l : SplitLines(entry)) {
        if (IsGroupHeader(l.text)) {
            inGroup = Trim(l.text) == "[Desktop Entry]";
            continue;
        }
        if (inGroup && KeyIs(l.text, "Exec")) {
            raw = l.text.substr(l.text.find('=') + 1);
            raw.erase(0, raw.find_first_not_of(" \t"));
            found = true;
        }
    }
    if (!found) return {};
    std::string value;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char c = raw[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    std::string word;
    std::size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos) return {};
    for (; i < value.size(); ++i) {
        const char c = value[i];
        if (c == ' ' || c == '\t') break;
        if (c == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size() &&
                    std::string("\"`$\\").find(value[i + 1]) != std::string::npos)
                    ++i;
                word += value[i];
            }
            if (i == value.size()) return {};  // unterminated quote: rejected
        } else if (c == '\'') {
            for (++i; i < value.size() && value[i] != '\''; ++i) word += value[i];
            if (i == value.size()) return {};
        } else if (c == '\\' && i + 1 < value.size()) {
            word += value[++i];
        } else {
            word += c;
        }
    }
    return word;
}

CDefaultCdPlayer::CDefaultCdPlayer(const CSettings& settings, DefaultPlayerPaths paths)
    : m_settings(settings), m_paths(std::move(paths))
{
}

int CDefaultCdPlayer::ReadMimeapps(std::string& text, bool& exists)
{
    text.clear();
    exists = false;
    // Opened without blocking and checked on the open descriptor: a FIFO or
    // device in the file's place is refused instead of waited on.
    const int fd = ::open(m_paths.mimeappsPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return 1;  // no list yet: it is made
        exists = true;
        m_reason = "Can't read '" + m_paths.mimeappsPath + "'";
        return 0;
    }
    exists = true;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxMimeappsSize;
    char buf[65536];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        if (text.size() > static_cast<std::size_t>(kMaxMimeappsSize)) ok = false;
    }
    ::close(fd);
    if (!ok) {
        text.clear();
        m_reason = "Can't read '" + m_paths.mimeappsPath + "'";
        return 0;
    }
    return 1;
}

bool CDefaultCdPlayer::ReadBack(const std::string& desktopPath)
{
    // What the desktop will resolve, read from the files as written: the
    // default's first entry is our desktop entry, and that entry starts
    // this program.
    std::ifstream in(desktopPath, std::ios::binary);
    std::ostringstream entry;
    entry << in.rdbuf();
    if (!in || DesktopExecProgram(entry.str()) != m_paths.programPath) {
        m_reason = "The desktop would not start '" + m_paths.programPath + "' from '" + desktopPath + "'";
        return false;
    }
    std::string text;
    bool exists = false;
    if (!ReadMimeapps(text, exists)) return false;
    const std::string now = MimeappsFirstDesktopId(MimeappsGetDefault(text, kAudioCdMimeType));
    if (now != kDesktopFileName) {
        m_reason = "'" + m_paths.mimeappsPath + "' still names '" + now + "' for " + kAudioCdMimeType;
        return false;
    }
    return true;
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
    } else if (DesktopExecProgram(DesktopEntryText(m_paths)) != m_paths.programPath) {
        // A '%' (or a line break) in the path: no desktop entry can name it.
        m_reason = "The program's path '" + m_paths.programPath + "' cannot be written into a desktop entry";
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
        if (MimeappsFirstDesktopId(previous) != kDesktopFileName) {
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
    if (ok) ok = ReadBack(desktopPath) ? 1 : 0;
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
        // Only while the default is still ours: a player the user chose
        // after registering is left alone.
        const std::string current = MimeappsFirstDesktopId(MimeappsGetDefault(text, kAudioCdMimeType));
        if (current != kDesktopFileName) {
            profile.WriteProfileInt(kSection, kRegisteredKey, 0);
            BnMessageBox(current.empty()
                             ? std::string("Trovast is no longer your default CD player; nothing was changed.")
                             : "Your default CD player is now \"" + current +
                                   "\", chosen after Trovast was registered; it was left as it is.",
                         MB_OK | MB_ICONINFORMATION, "Trovast");
            return 0;
        }
        const std::string updated = MimeappsSetDefault(text, kAudioCdMimeType, previous, previous.empty());
        if (updated != text && !BnWriteFileAtomically(m_paths.mimeappsPath, updated)) {
            m_reason = "Can't set value of '" + m_paths.mimeappsPath + " [Default Applications] " +
                       kAudioCdMimeType + "'";
            ok = 0;
        }
    }
    if (ok) ok = ReadMimeapps(text, exists);
    if (ok) {
        bool found = false;
        const std::string now = MimeappsGetDefault(text, kAudioCdMimeType, &found);
        if (found != !previous.empty() || now != previous) {
            m_reason = "'" + m_paths.mimeappsPath + "' does not name the previous player after writing";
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
