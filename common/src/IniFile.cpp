#include <bncommon/IniFile.h>

#include <bncommon/WindowsDir.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Lines longer than this are cut; the rest of such a line is dropped.
constexpr std::size_t kMaxLine = 2047;

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

int BnAtoi(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

bool BnWriteAll(int fd, const void* data, std::size_t size)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string BnResolveLinks(const std::string& path)
{
    std::string current = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 2);
        const ssize_t n = ::readlink(current.c_str(), buf.data(), buf.size());
        if (n < 0) return std::string();
        if (n == 0 || static_cast<std::size_t>(n) >= buf.size()) {
            errno = ENOENT;  // an empty link, or one that changed while read
            return std::string();
        }
        std::string link(buf.data(), static_cast<std::size_t>(n));
        if (link[0] != '/') {
            // Relative to the folder that holds the link.
            const std::size_t slash = current.rfind('/');
            link = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + link;
        }
        current = link;
    }
    errno = ELOOP;
    return std::string();
}

bool BnWriteFileAtomically(const std::string& linkPath, const std::string& data, std::string* error, bool* started)
{
    if (started) *started = false;
    // The new contents replace the file a symbolic link points to, not the
    // link: the temporary file is made beside the target and renamed onto it.
    const std::string path = BnResolveLinks(linkPath);
    if (path.empty()) {
        const int err = errno;
        if (error) *error = "Unable to follow the link '" + linkPath + "': " + std::strerror(err);
        return false;
    }
    auto fail = [&](const char* what, int err) {
        if (error) *error = std::string(what) + " '" + path + "': " + std::strerror(err);
        return false;
    };
    std::string tmp = path + ".XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return fail("Unable to create a temporary file for", errno);
    tmp.assign(name.data());
    if (started) *started = true;

    // Keep the permissions of the file being replaced; a new file gets 0644
    // less the umask, as a plain create would.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0644 & ~mask);
    }

    if (!BnWriteAll(fd, data.data(), data.size())) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("Unable to write", err);
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("Unable to flush", err);
    }
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("Unable to close", err);
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        return fail("Unable to replace", err);
    }
    // Make the rename itself durable: flush the folder's entry too.
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

CIniFile::CIniFile() = default;

CIniFile::CIniFile(const std::string& fileName) { SetPath(fileName); }

CIniFile::~CIniFile() = default;

void CIniFile::SetPath(const std::string& fileName)
{
    std::string dir;
    BnGetWindowsDir(dir);
    m_path = dir + "/" + fileName;
}

void CIniFile::SetPathAbsolute(const std::string& path) { m_path = path; }

bool CIniFile::NamesEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

namespace {
std::string FoldName(const std::string& name)
{
    std::string folded = name;
    for (char& c : folded) c = FoldAscii(c);
    return folded;
}
}  // namespace

int CIniFile::FindKey(const std::string& key) const
{
    auto it = m_keyIndex.find(FoldName(key));
    return it == m_keyIndex.end() ? -1 : it->second;
}

void CIniFile::RebuildKeyIndex()
{
    m_keyIndex.clear();
    for (std::size_t i = 0; i < m_keyNames.size(); ++i) m_keyIndex.emplace(FoldName(m_keyNames[i]), static_cast<int>(i));
}

int CIniFile::FindValue(int keyIndex, const std::string& name) const
{
    if (keyIndex < 0) return -1;
    const Section& s = m_keys[static_cast<std::size_t>(keyIndex)];
    for (std::size_t i = 0; i < s.names.size(); ++i) {
        if (NamesEqual(s.names[i], name)) return static_cast<int>(i);
    }
    return -1;
}

void CIniFile::Parse(const std::string& text)
{
    Reset();
    // The section of the lines being read is looked up once per header, not
    // once per line, and lines are not copied before they are split: a store
    // of thousands of discs is read in a few tens of milliseconds.
    std::string current;
    int k = -1;
    bool resolved = false;
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : size;
        std::size_t len = end - pos;
        if (nl && len > 0 && data[end - 1] == '\r') --len;
        len = std::min(len, kMaxLine);
        const char* line = data + pos;
        // A line ends at a NUL byte, as every C string made of it would: no
        // caller sees more of a value than another, and what is written back
        // reads the same.
        if (const void* nul = std::memchr(line, '\0', len))
            len = static_cast<std::size_t>(static_cast<const char*>(nul) - line);
        pos = nl ? end + 1 : size;

        if (len == 0) continue;
        if (line[0] == '[' && line[len - 1] == ']') {
            std::size_t first = 0;
            while (first < len && line[first] == '[') ++first;
            std::size_t last = len;
            while (last > 0 && line[last - 1] == ']') --last;
            current = last > first ? std::string(line + first, last - first) : std::string();
            resolved = false;
            continue;
        }
        const char* eq = static_cast<const char*>(std::memchr(line, '=', len));
        std::string name = eq ? std::string(line, static_cast<std::size_t>(eq - line)) : std::string();
        std::string value = eq ? std::string(eq + 1, static_cast<std::size_t>(line + len - eq - 1))
                               : std::string(line + 1, len - 1);
        if (!resolved) {
            k = FindKey(current);
            resolved = true;
        }
        if (k < 0) {
            m_keyNames.push_back(current);
            m_keys.emplace_back();
            k = static_cast<int>(m_keys.size()) - 1;
            m_keyIndex.emplace(FoldName(current), k);
        }
        Section& s = m_keys[static_cast<std::size_t>(k)];
        const int v = FindValue(k, name);
        if (v < 0) {
            s.names.push_back(std::move(name));
            s.texts.push_back(std::move(value));
        } else {
            s.texts[static_cast<std::size_t>(v)] = std::move(value);
        }
    }
}

bool CIniFile::ReadFile()
{
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return false;
    Reset();
    // Only a regular file is read: a FIFO would block the open for ever, a
    // device or folder holds no INI text. O_NONBLOCK keeps the open itself
    // from waiting should the path change between the two looks.
    const int fd = S_ISREG(st.st_mode) ? ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK) : -1;
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) ::close(fd);
        m_error = "Unable to open ini file.";
        return false;
    }
    std::string text;
    char buf[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // A read that broke off must not pass for the whole file: a later
    // WriteFile would store the truncated contents.
    if (failed) {
        m_error = "Unable to open ini file.";
        return false;
    }
    Parse(text);
    return true;
}

bool CIniFile::ReadFileForUpdate()
{
    if (ReadFile()) return true;
    Reset();
    // Missing (also at the end of a chain of symbolic links): a new file.
    // Anything else that could not be read would lose its contents when
    // the change is written back.
    const std::string target = BnResolveLinks(m_path);
    struct stat st {};
    if (!target.empty() && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) return true;
    m_error = "Unable to open ini file.";
    return false;
}

std::string CIniFile::Serialize() const
{
    std::size_t total = 0;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        total += m_keyNames[i].size() + 6;
        for (std::size_t j = 0; j < m_keys[i].names.size(); ++j)
            total += m_keys[i].names[j].size() + m_keys[i].texts[j].size() + 3;
    }
    std::string out;
    out.reserve(total);
    // Appends a name or text with each LF written as a blank, so that it
    // cannot end its line. A CR stays: inside a line it is text, and the
    // reader takes only the CR right before the LF as part of the line end,
    // so what was read is written back exactly.
    auto put = [&out](const std::string& s) {
        const std::size_t at = out.size();
        out += s;
        std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '\n', ' ');
    };
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const Section& s = m_keys[i];
        if (s.names.empty()) continue;
        out += '[';
        put(m_keyNames[i]);
        out += "]\r\n";
        for (std::size_t j = 0; j < s.names.size(); ++j) {
            put(s.names[j]);
            out += '=';
            put(s.texts[j]);
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool CIniFile::WriteFile()
{
    std::string error;
    if (!BnWriteFileAtomically(m_path, Serialize(), &error)) {
        m_error = error;
        return false;
    }
    return true;
}

void CIniFile::Reset()
{
    m_keyNames.clear();
    m_keys.clear();
    m_keyIndex.clear();
}

int CIniFile::GetNumKeys() const { return static_cast<int>(m_keys.size()); }

std::string CIniFile::GetKeyName(int index) const
{
    if (index < 0 || index >= GetNumKeys()) return std::string();
    return m_keyNames[static_cast<std::size_t>(index)];
}

int CIniFile::GetNumValues(const std::string& key) const
{
    int k = FindKey(key);
    if (k < 0) return -1;
    return static_cast<int>(m_keys[static_cast<std::size_t>(k)].names.size());
}

std::string CIniFile::GetValueName(const std::string& key, int index) const
{
    int k = FindKey(key);
    if (k < 0 || index < 0) return std::string();
    const Section& s = m_keys[static_cast<std::size_t>(k)];
    if (static_cast<std::size_t>(index) >= s.names.size()) return std::string();
    return s.names[static_cast<std::size_t>(index)];
}

std::string CIniFile::GetValue(const std::string& key, const std::string& name, const std::string& def)
{
    int k = FindKey(key);
    if (k < 0) {
        m_error = "Unable to locate specified key, set to default value.";
        return def;
    }
    int v = FindValue(k, name);
    if (v < 0) {
        m_error = "Unable to locate specified value, set to default value.";
        return def;
    }
    return m_keys[static_cast<std::size_t>(k)].texts[static_cast<std::size_t>(v)];
}

int CIniFile::GetValueI(const std::string& key, const std::string& name, int def)
{
    return BnAtoi(GetValue(key, name, std::to_string(def)));
}

bool CIniFile::SetValue(const std::string& key, const std::string& name, const std::string& text, bool create)
{
    int k = FindKey(key);
    if (k < 0) {
        if (!create) return false;
        m_keyNames.push_back(key);
        m_keys.emplace_back();
        k = static_cast<int>(m_keys.size()) - 1;
        m_keyIndex.emplace(FoldName(key), k);
    }
    Section& s = m_keys[static_cast<std::size_t>(k)];
    int v = FindValue(k, name);
    if (v < 0) {
        if (!create) return false;
        s.names.push_back(name);
        s.texts.push_back(text);
        return true;
    }
    s.texts[static_cast<std::size_t>(v)] = text;
    return true;
}

bool CIniFile::SetValueI(const std::string& key, const std::string& name, int value, bool create)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    return SetValue(key, name, buf, create);
}

bool CIniFile::DeleteValue(const std::string& key, const std::string& name)
{
    int k = FindKey(key);
    int v = FindValue(k, name);
    if (v < 0) return false;
    Section& s = m_keys[static_cast<std::size_t>(k)];
    s.names.erase(s.names.begin() + v);
    s.texts.erase(s.texts.begin() + v);
    return true;
}

bool CIniFile::DeleteKey(const std::string& key)
{
    int k = FindKey(key);
    if (k < 0) return false;
    m_keyNames.erase(m_keyNames.begin() + k);
    m_keys.erase(m_keys.begin() + k);
    RebuildKeyIndex();
    return true;
}
