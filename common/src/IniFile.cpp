#include <bncommon/IniFile.h>

#include <bncommon/WindowsDir.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMaxLine = CIniText::kMaxLine;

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
        if (n == 0) {  // nothing taken and no error: no room, rather than a loop without end
            errno = ENOSPC;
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

namespace {

// Writes a file atomically: `fill` writes the new contents to the open
// temporary file (false with errno set on failure).
bool WriteAtomically(const std::string& linkPath, const std::function<bool(int)>& fill, std::string* error,
                     bool* started, bool durable = true)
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

    if (!fill(fd)) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail("Unable to write", err);
    }
    if (durable && ::fsync(fd) != 0) {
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
    if (!durable) return true;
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

// Copies bytes [begin, end) of `from` to the current position of `to`, in the
// kernel where it can; false (errno set) on failure, EIO when `from` ends early.
bool CopyRange(int from, std::uint64_t begin, std::uint64_t end, int to)
{
    off_t at = static_cast<off_t>(begin);
    bool kernel = true;
    std::vector<char> buf;
    while (static_cast<std::uint64_t>(at) < end) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(end - static_cast<std::uint64_t>(at), 1u << 20));
        if (kernel) {
            const ssize_t n = ::copy_file_range(from, &at, to, nullptr, want, 0);
            if (n > 0) continue;
            if (n == 0) {
                errno = EIO;
                return false;
            }
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL && errno != EPERM)
                return false;
            kernel = false;  // not between these files: copy through memory
        }
        if (buf.empty()) buf.resize(1u << 20);
        const ssize_t n = ::pread(from, buf.data(), want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        if (!BnWriteAll(to, buf.data(), static_cast<std::size_t>(n))) return false;
        at += n;
    }
    return true;
}

}  // namespace

bool BnWriteFileAtomically(const std::string& linkPath, const std::string& data, std::string* error, bool* started)
{
    return BnWriteFileAtomically(linkPath, std::vector<std::string_view>{data}, error, started);
}

bool BnWriteFileAtomically(const std::string& linkPath, const std::vector<std::string_view>& pieces, std::string* error,
                           bool* started)
{
    return WriteAtomically(
        linkPath,
        [&pieces](int fd) {
            for (std::string_view piece : pieces) {
                if (!BnWriteAll(fd, piece.data(), piece.size())) return false;
            }
            return true;
        },
        error, started);
}

bool BnWriteFileAtomicallyBy(const std::string& linkPath, const std::function<bool(int fd)>& fill, std::string* error,
                             bool* started, bool durable)
{
    return WriteAtomically(linkPath, fill, error, started, durable);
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

bool CIniFile::NamesEqual(const std::string& a, const std::string& b) { return CIniText::NamesEqual(a, b); }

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

namespace {

bool EqualFolded(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

namespace {

// Calls `header(start, name)` for every header line of `text`, in order.
// Headers start with '[', so only the lines that do are read.
template <class F>
void ForEachHeader(std::string_view text, F header)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    std::size_t pos = 0;
    while (pos < size) {
        const char* bracket = static_cast<const char*>(std::memchr(data + pos, '[', size - pos));
        if (!bracket) break;
        const std::size_t at = static_cast<std::size_t>(bracket - data);
        if (at != 0 && data[at - 1] != '\n') {
            pos = at + 1;
            continue;
        }
        std::size_t next = at;
        std::string_view line, name;
        CIniText::NextLine(text, next, line);
        if (CIniText::HeaderName(line, name)) header(at, name);
        pos = next;
    }
}

}  // namespace

std::vector<CIniText::Block> CIniText::FindBlocks(std::string_view key) const
{
    std::vector<Block> blocks;
    bool open = false;
    bool any = false;
    ForEachHeader(m_text, [&](std::size_t at, std::string_view name) {
        if (!any && key.empty() && at > 0) blocks.emplace_back(0, at);
        any = true;
        if (open) blocks.back().second = at;
        open = EqualFolded(name, key);
        if (open) blocks.emplace_back(at, m_text.size());
    });
    if (!any && key.empty() && !m_text.empty()) blocks.emplace_back(0, m_text.size());
    return blocks;
}

void CIniText::GetValues(const std::vector<Block>& blocks, Values& out) const
{
    out.clear();
    for (const Block& block : blocks) {
        std::size_t pos = block.first;
        std::string_view line, name, text;
        while (pos < block.second && NextLine(m_text, pos, line)) {
            if (line.empty() || HeaderName(line, name)) continue;
            CIniText::SplitValue(line, name, text);
            bool replaced = false;
            for (auto& value : out) {
                if (EqualFolded(value.first, name)) {
                    value.second = text;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) out.emplace_back(name, text);
        }
    }
}

bool CIniText::NamesEqual(std::string_view a, std::string_view b) { return EqualFolded(a, b); }

CIniFileScan::~CIniFileScan()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool CIniFileScan::Open(const std::string& path)
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_length = 0;
    // Only a regular file is read: a FIFO would block the open for ever, a
    // device or folder holds no INI text. O_NONBLOCK keeps the open itself
    // from waiting should the path change between the two looks.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int err = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        errno = err;
        return false;
    }
    m_fd = fd;
    m_size = static_cast<std::uint64_t>(opened.st_size);
    return true;
}

namespace {
constexpr std::size_t kWindow = std::size_t{1} << 20;
}  // namespace

bool CIniFileScan::Fill(std::uint64_t from)
{
    if (m_window.empty()) m_window.resize(kWindow);
    m_start = from;
    m_length = 0;
    while (m_length < kWindow && m_start + m_length < m_size) {
        const ssize_t n = ::pread(m_fd, m_window.data() + m_length, kWindow - m_length,
                                  static_cast<off_t>(m_start + m_length));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            m_size = m_start + m_length;  // the file got shorter: it ends here
            break;
        }
        m_length += static_cast<std::size_t>(n);
    }
    return true;
}

// Makes the window hold [at, at + bytes), or up to the end of the file.
bool CIniFileScan::Ensure(std::uint64_t at, std::size_t bytes)
{
    const std::uint64_t want = std::min<std::uint64_t>(at + bytes, m_size);
    if (at >= m_start && want <= m_start + m_length) return true;
    return Fill(at);
}

// The line at `at` by the rules of CIniText::NextLine, and where the next line
// starts (found by reading on when the line is longer than the window).
bool CIniFileScan::LineAt(std::uint64_t at, std::string_view& line, std::uint64_t& next)
{
    if (!Ensure(at, kMaxLine + 2)) return false;
    const char* d = m_window.data() + (at - m_start);
    const std::size_t avail = static_cast<std::size_t>(m_start + m_length - at);
    const std::size_t look = std::min(avail, kMaxLine + 2);
    std::size_t len;
    const char* nl = static_cast<const char*>(std::memchr(d, '\n', look));
    if (nl) {
        len = static_cast<std::size_t>(nl - d);
        next = at + len + 1;
        if (len > 0 && d[len - 1] == '\r') --len;
    } else if (at + look >= m_size) {
        len = look;
        next = m_size;
    } else {
        // Longer than any line is read: find its end further on.
        len = kMaxLine;
        std::uint64_t pos = at + look;
        next = m_size;
        while (pos < m_size) {
            if ((pos < m_start || pos >= m_start + m_length) && !Fill(pos)) return false;
            const char* w = m_window.data() + (pos - m_start);
            const std::size_t n = static_cast<std::size_t>(m_start + m_length - pos);
            if (n == 0) break;
            if (const char* e = static_cast<const char*>(std::memchr(w, '\n', n))) {
                next = pos + static_cast<std::uint64_t>(e - w) + 1;
                break;
            }
            pos += n;
        }
        // The window may have moved: read the line's first bytes again.
        if (!Ensure(at, kMaxLine)) return false;
        d = m_window.data() + (at - m_start);
    }
    len = std::min(len, kMaxLine);
    if (const void* nul = std::memchr(d, '\0', len)) len = static_cast<std::size_t>(static_cast<const char*>(nul) - d);
    line = std::string_view(d, len);
    return true;
}

bool CIniFileScan::ForEachHeader(const std::function<void(std::uint64_t, std::string_view, bool)>& fn)
{
    if (m_fd < 0) return false;
    std::uint64_t pos = 0;
    while (pos < m_size) {
        // The window holds the byte before `pos` too, to tell a line start.
        const std::uint64_t from = pos > 0 ? pos - 1 : 0;
        if (!(from >= m_start && pos < m_start + m_length) && !Fill(from)) return false;
        if (pos >= m_start + m_length) break;
        const char* w = m_window.data();
        const std::size_t offset = static_cast<std::size_t>(pos - m_start);
        const char* bracket = static_cast<const char*>(std::memchr(w + offset, '[', m_length - offset));
        if (!bracket) {
            pos = m_start + m_length;
            continue;
        }
        const std::uint64_t at = m_start + static_cast<std::uint64_t>(bracket - w);
        bool lineStart = true;
        if (at > 0) {
            if (at - 1 < m_start && !Fill(at - 1)) return false;
            lineStart = m_window[static_cast<std::size_t>(at - 1 - m_start)] == '\n';
        }
        if (!lineStart) {
            pos = at + 1;
            continue;
        }
        std::string_view line, name;
        std::uint64_t next = 0;
        if (!LineAt(at, line, next)) return false;
        if (!CIniText::HeaderName(line, name)) {
            pos = next;
            continue;
        }
        const std::string copy(name);  // reading on may move the window
        bool values = false;
        for (std::uint64_t p = next; p < m_size;) {
            std::string_view following, ignored;
            std::uint64_t after = 0;
            if (!LineAt(p, following, after)) return false;
            if (following.empty()) {
                p = after;
                continue;
            }
            values = !CIniText::HeaderName(following, ignored);
            break;
        }
        fn(at, copy, values);
        pos = next;
    }
    return true;
}

bool CIniFileScan::FindBlocks(std::string_view key, std::vector<Block>& blocks)
{
    blocks.clear();
    bool open = false;
    bool any = false;
    const bool ok = ForEachHeader([&](std::uint64_t at, std::string_view name, bool) {
        if (!any && key.empty() && at > 0) blocks.emplace_back(0, at);
        any = true;
        if (open) blocks.back().second = at;
        open = EqualFolded(name, key);
        if (open) blocks.emplace_back(at, m_size);
    });
    if (!any && key.empty() && m_size > 0) blocks.emplace_back(0, m_size);
    if (open) blocks.back().second = m_size;
    return ok;
}

bool CIniFileScan::View(std::uint64_t begin, std::uint64_t end, std::string_view& out)
{
    if (end < begin || end > m_size) return false;
    const std::size_t bytes = static_cast<std::size_t>(end - begin);
    if (bytes <= kWindow) {
        if (!Ensure(begin, bytes)) return false;
        if (begin + bytes > m_start + m_length) return false;
        out = std::string_view(m_window.data() + (begin - m_start), bytes);
        return true;
    }
    m_large.resize(bytes);
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::pread(m_fd, m_large.data() + got, bytes - got, static_cast<off_t>(begin + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    out = m_large;
    return true;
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
    std::size_t pos = 0;
    std::string_view line, header, name, value;
    while (CIniText::NextLine(text, pos, line)) {
        if (line.empty()) continue;
        if (CIniText::HeaderName(line, header)) {
            current.assign(header);
            resolved = false;
            continue;
        }
        CIniText::SplitValue(line, name, value);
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
        const int v = FindValue(k, std::string(name));
        if (v < 0) {
            s.names.emplace_back(name);
            s.texts.emplace_back(value);
        } else {
            s.texts[static_cast<std::size_t>(v)].assign(value);
        }
    }
}

bool CIniFile::LoadText(std::string& text)
{
    // Only a regular file is read: a FIFO would block the open for ever, a
    // device or folder holds no INI text. O_NONBLOCK keeps the open itself
    // from waiting should the path change between the two looks.
    struct stat st {};
    const int fd = ::stat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                       ? ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)
                       : -1;
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        if (fd >= 0) ::close(fd);
        m_error = "Unable to open ini file.";
        return false;
    }
    // Read straight into the text, sized from the file (a file that grows
    // meanwhile is read to its end all the same).
    constexpr std::size_t kMaxReserve = std::size_t{256} << 20;
    std::size_t used = 0;
    text.resize(std::min(static_cast<std::size_t>(opened.st_size), kMaxReserve) + 1);
    bool failed = false;
    for (;;) {
        if (used == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + used, text.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(used);
    // A read that broke off must not pass for the whole file: a later
    // WriteFile would store the truncated contents.
    if (failed) {
        m_error = "Unable to open ini file.";
        return false;
    }
    return true;
}

bool CIniFile::ReadText(std::string& text)
{
    text.clear();
    if (LoadText(text)) return true;
    text.clear();
    return false;
}

bool CIniFile::ReadFile()
{
    m_sectionRead = false;
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return false;
    Reset();
    std::string text;
    if (!LoadText(text)) return false;
    Parse(text);
    return true;
}

bool CIniFile::ReadSection(const std::string& key)
{
    m_sectionRead = false;
    m_scan.reset();
    m_sectionBlocks.clear();
    struct stat st {};
    if (::stat(m_path.c_str(), &st) != 0) return false;
    Reset();
    auto scan = std::make_shared<CIniFileScan>();
    std::vector<CIniFileScan::Block> blocks;
    if (!scan->Open(m_path) || !scan->FindBlocks(key, blocks)) {
        m_error = "Unable to open ini file.";
        return false;
    }
    // The section's own bytes, block after block, read as ReadFile reads the
    // whole file; the first block that holds a value names the section.
    std::string text;
    std::vector<CIniText::Block> inText;
    for (const auto& [begin, end] : blocks) {
        std::string_view bytes;
        if (!scan->View(begin, end, bytes)) {
            m_error = "Unable to open ini file.";
            return false;
        }
        inText.emplace_back(text.size(), text.size() + bytes.size());
        text.append(bytes);
    }
    const CIniText view(text);
    CIniText::Values values;
    std::string spelling = key;
    bool named = false;
    for (const CIniText::Block& block : inText) {
        view.GetValues({block}, values);
        if (values.empty()) continue;
        std::size_t pos = block.first;
        std::string_view line, name;
        CIniText::NextLine(text, pos, line);
        spelling = CIniText::HeaderName(line, name) ? std::string(name) : std::string();
        named = true;
        break;
    }
    view.GetValues(inText, values);
    if (named && !values.empty()) {
        m_keyNames.push_back(spelling);
        m_keys.emplace_back();
        m_keyIndex.emplace(FoldName(spelling), 0);
        for (const auto& [name, value] : values) {
            m_keys.back().names.emplace_back(name);
            m_keys.back().texts.emplace_back(value);
        }
    }
    m_scan = std::move(scan);
    m_sectionBlocks = std::move(blocks);
    m_sectionKey = key;
    m_sectionRead = true;
    return true;
}

bool CIniFile::ReadSectionForUpdate(const std::string& key)
{
    if (ReadSection(key)) return true;
    Reset();
    m_scan.reset();
    m_sectionBlocks.clear();
    m_sectionKey = key;
    const std::string target = BnResolveLinks(m_path);
    struct stat st {};
    if (!target.empty() && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
        m_sectionRead = true;
        return true;
    }
    m_error = "Unable to open ini file.";
    return false;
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

namespace {

// Appends a name or text with each LF written as a blank, so that it cannot
// end its line. A CR stays: inside a line it is text, and the reader takes
// only the CR right before the LF as part of the line end, so what was read
// is written back exactly.
void PutText(std::string& out, const std::string& s)
{
    const std::size_t at = out.size();
    out += s;
    std::replace(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), '\n', ' ');
}

}  // namespace

void CIniFile::SerializeSection(std::size_t i, std::string& out) const
{
    const Section& s = m_keys[i];
    if (s.names.empty()) return;
    out += '[';
    PutText(out, m_keyNames[i]);
    out += "]\r\n";
    for (std::size_t j = 0; j < s.names.size(); ++j) {
        PutText(out, s.names[j]);
        out += '=';
        PutText(out, s.texts[j]);
        out += "\r\n";
    }
    out += "\r\n";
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
    for (std::size_t i = 0; i < m_keys.size(); ++i) SerializeSection(i, out);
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

bool CIniFile::WriteSection()
{
    if (!m_sectionRead) {
        m_error = "No section was read to be written.";
        return false;
    }
    const int k = FindKey(m_sectionKey);
    const std::string& spelling = k < 0 ? m_sectionKey : m_keyNames[static_cast<std::size_t>(k)];
    // A header is written as "[name]": a name that would not read back as
    // itself (empty, brackets at its ends, a line end or NUL in it, longer
    // than a line) goes through the whole file instead.
    const bool plain = !spelling.empty() && spelling.size() + 2 <= kMaxLine && spelling.front() != '[' &&
                       spelling.back() != ']' && spelling.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    if (!plain) {
        CIniFile whole;
        whole.SetPathAbsolute(m_path);
        std::string text;
        if (m_scan) {
            std::string_view bytes;
            if (!m_scan->View(0, m_scan->Size(), bytes)) {
                m_error = "Unable to open ini file.";
                return false;
            }
            text.assign(bytes);
        }
        whole.Parse(text);
        whole.DeleteKey(m_sectionKey);
        if (k >= 0) {
            const Section& s = m_keys[static_cast<std::size_t>(k)];
            for (std::size_t j = 0; j < s.names.size(); ++j) whole.SetValue(spelling, s.names[j], s.texts[j]);
        }
        if (!whole.WriteFile()) {
            m_error = whole.GetError();
            return false;
        }
        m_sectionRead = false;
        return true;
    }
    std::string section;
    if (k >= 0) SerializeSection(static_cast<std::size_t>(k), section);
    // One pass: the bytes before the section's first block, the section, the
    // bytes between its later blocks (which were merged into it when read),
    // and the rest; copied from the file that was read.
    CIniFileScan* scan = m_scan.get();
    const std::uint64_t size = scan ? scan->Size() : 0;
    std::string lineEnd;
    if (m_sectionBlocks.empty() && size > 0 && !section.empty()) {
        std::string_view last;
        if (!scan->View(size - 1, size, last)) {
            m_error = "Unable to open ini file.";
            return false;
        }
        if (last != "\n") lineEnd = "\r\n";  // the last line gets its end before the new section
    }
    const auto& blocks = m_sectionBlocks;
    const auto fill = [&](int fd) {
        if (blocks.empty()) {
            return (size == 0 || CopyRange(scan->Fd(), 0, size, fd)) && BnWriteAll(fd, lineEnd.data(), lineEnd.size()) &&
                   BnWriteAll(fd, section.data(), section.size());
        }
        std::uint64_t from = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            if (blocks[b].first > from && !CopyRange(scan->Fd(), from, blocks[b].first, fd)) return false;
            if (b == 0 && !BnWriteAll(fd, section.data(), section.size())) return false;
            from = blocks[b].second;
        }
        return from >= size || CopyRange(scan->Fd(), from, size, fd);
    };
    std::string error;
    if (!WriteAtomically(m_path, fill, &error, nullptr)) {
        m_error = error;
        return false;
    }
    // The bytes kept are those read: write once per read.
    m_sectionRead = false;
    m_scan.reset();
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
