#pragma once
// One INI file held in memory: an ordered list of sections ("keys"), each an
// ordered list of name/text entries ("values"). Names compare without regard
// to ASCII case; nothing is trimmed. The file is read and written whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class CIniFileScan;

class CIniFile {
public:
    CIniFile();
    explicit CIniFile(const std::string& fileName);
    virtual ~CIniFile();

    /// Path becomes the shared data folder (the Windows-directory stand-in),
    /// a separator and the name. The name is not examined.
    void SetPath(const std::string& fileName);
    void SetPathAbsolute(const std::string& path);
    std::string GetPath() const { return m_path; }

    /// Replaces the contents with the file's. False when the file is missing
    /// (contents kept) or cannot be opened (contents emptied, error text set).
    bool ReadFile();
    /// ReadFile before a change is written back. True when the file was read
    /// or does not exist (the object is then empty); false (error text set)
    /// when it exists but could not be read: writing the object would
    /// replace what the file holds, so the caller must not write it.
    bool ReadFileForUpdate();
    /// Writes the contents to a temporary file beside the target, flushes it
    /// and renames it over the target, so the old file survives any failure.
    /// False (with the error text set) when the file could not be replaced.
    bool WriteFile();
    void Reset();

    /// The file's bytes, read as ReadFile reads them (a regular file only);
    /// false (text empty, error text set) when it is missing or unreadable.
    bool ReadText(std::string& text);

    /// Reads only the lines of one section (every block of it, as ReadFile
    /// merges them) and holds just that section, without parsing the rest of
    /// the file; the file's bytes are kept for WriteSection. Results as
    /// ReadFile's for that section.
    bool ReadSection(const std::string& key);
    /// ReadSection before the section is written back; true also when the
    /// file does not exist (see ReadFileForUpdate).
    bool ReadSectionForUpdate(const std::string& key);
    /// Writes the section read by ReadSection(ForUpdate) back with its
    /// changes: the bytes of its blocks are replaced by the section (in the
    /// place of its first block; a new section is appended), every other byte
    /// of the file stays as read. Atomic as WriteFile. Once per read: a second
    /// call fails until the section is read again.
    bool WriteSection();

    int GetNumKeys() const;
    std::string GetKeyName(int index) const;
    int GetNumValues(const std::string& key) const;
    /// Name of entry `index` of a section, or empty when either is missing.
    std::string GetValueName(const std::string& key, int index) const;

    std::string GetValue(const std::string& key, const std::string& name, const std::string& def);
    int GetValueI(const std::string& key, const std::string& name, int def);
    bool SetValue(const std::string& key, const std::string& name, const std::string& text, bool create = true);
    bool SetValueI(const std::string& key, const std::string& name, int value, bool create = true);
    bool DeleteValue(const std::string& key, const std::string& name);
    bool DeleteKey(const std::string& key);

    std::string GetError() const { return m_error; }

    /// Bytes that WriteFile puts on disk (CR LF line ends).
    std::string Serialize() const;
    /// Fills the contents from file text as ReadFile does (contents are reset first).
    void Parse(const std::string& text);

    /// Case-insensitive comparison of names by ASCII folding; other bytes must match.
    static bool NamesEqual(const std::string& a, const std::string& b);

private:
    struct Section {
        std::vector<std::string> names;
        std::vector<std::string> texts;
    };

    int FindKey(const std::string& key) const;
    int FindValue(int keyIndex, const std::string& name) const;

    std::string m_error;
    std::string m_path;
    std::vector<std::string> m_keyNames;
    std::vector<Section> m_keys;
    // Folded section name -> position, so that a store of thousands of
    // sections is read and looked up in linear rather than quadratic time.
    std::unordered_map<std::string, int> m_keyIndex;
    void RebuildKeyIndex();

    bool LoadText(std::string& text);
    void SerializeSection(std::size_t i, std::string& out) const;
    // What ReadSection read: the file (kept open, so the section is written
    // back into the bytes it was read from), the section's name and its blocks.
    std::shared_ptr<CIniFileScan> m_scan;
    std::string m_sectionKey;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> m_sectionBlocks;
    bool m_sectionRead = false;
};

/// A view of INI text in memory that finds sections by their header lines,
/// without copying or parsing the lines of the others. Lines are read by the
/// rules of CIniFile (CR LF or LF, lines cut at 2047 bytes and at a NUL,
/// headers "[name]"), so a section's values are the ones ReadFile gives.
class CIniText {
public:
    using Block = std::pair<std::size_t, std::size_t>;  // [begin, end) of a block's bytes
    using Values = std::vector<std::pair<std::string_view, std::string_view>>;

    /// Lines longer than this are cut; the rest of such a line is dropped.
    static constexpr std::size_t kMaxLine = 2047;

    explicit CIniText(std::string_view text) : m_text(text) {}

    /// The blocks of one section (names compare without regard to ASCII case):
    /// from its header line to the next header line. For the empty name, the
    /// lines before the first header come first.
    std::vector<Block> FindBlocks(std::string_view key) const;
    /// The values of the given blocks: name and text, a later line of the same
    /// name replacing the text in the place of the first.
    void GetValues(const std::vector<Block>& blocks, Values& out) const;

    /// Calls fn(name, text) for each value line of a block's bytes, in order:
    /// where a name comes twice, the later line is the one ReadFile keeps.
    template <class F>
    static void ForEachValueIn(std::string_view block, F fn)
    {
        std::size_t pos = 0;
        std::string_view line, name, text;
        const bool hasNul = HasNul(block);
        while (NextLine(block, pos, line, hasNul)) {
            if (line.empty() || HeaderName(line, name)) continue;
            SplitValue(line, name, text);
            fn(name, text);
        }
    }
    /// A value line's name (before the first '=') and text; a line without
    /// '=' has an empty name and its text from the second byte on.
    static void SplitValue(std::string_view line, std::string_view& name, std::string_view& text)
    {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            name = {};
            text = line.substr(1);
        } else {
            name = line.substr(0, eq);
            text = line.substr(eq + 1);
        }
    }
    /// Reads the next line at `pos` as CIniFile does; false at the end.
    /// `hasNul` false: the text is known to hold no NUL byte.
    static bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line, bool hasNul = true)
    {
        const char* data = text.data();
        const std::size_t size = text.size();
        if (pos >= size) return false;
        const char* nl = static_cast<const char*>(std::memchr(data + pos, '\n', size - pos));
        const std::size_t end = nl ? static_cast<std::size_t>(nl - data) : size;
        std::size_t len = end - pos;
        if (nl && len > 0 && data[end - 1] == '\r') --len;
        if (len > kMaxLine) len = kMaxLine;
        // A line ends at a NUL byte, as every C string made of it would: no
        // caller sees more of a value than another, and what is written back
        // reads the same.
        if (const void* nul = hasNul ? std::memchr(data + pos, '\0', len) : nullptr)
            len = static_cast<std::size_t>(static_cast<const char*>(nul) - (data + pos));
        line = std::string_view(data + pos, len);
        pos = nl ? end + 1 : size;
        return true;
    }
    static bool HasNul(std::string_view text) { return std::memchr(text.data(), '\0', text.size()) != nullptr; }
    /// Whether a line is a section header, and its name.
    static bool HeaderName(std::string_view line, std::string_view& name)
    {
        if (line.empty() || line.front() != '[' || line.back() != ']') return false;
        std::size_t first = 0;
        while (first < line.size() && line[first] == '[') ++first;
        std::size_t last = line.size();
        while (last > 0 && line[last - 1] == ']') --last;
        name = last > first ? line.substr(first, last - first) : std::string_view();
        return true;
    }
    /// Names compare by ASCII folding; other bytes must match.
    static bool NamesEqual(std::string_view a, std::string_view b);

private:
    std::string_view m_text;
};

/// Reads an INI file through one window of memory that moves along it, and
/// finds its section headers by the rules of CIniText: a store of any size is
/// searched without being held in memory.
class CIniFileScan {
public:
    using Block = std::pair<std::uint64_t, std::uint64_t>;  // [begin, end) in the file

    CIniFileScan() = default;
    ~CIniFileScan();
    CIniFileScan(const CIniFileScan&) = delete;
    CIniFileScan& operator=(const CIniFileScan&) = delete;

    /// Opens a regular file for reading (as CIniFile::ReadFile would); false
    /// (errno set) when it is missing, not a regular file or cannot be opened.
    bool Open(const std::string& path);
    std::uint64_t Size() const { return m_size; }
    int Fd() const { return m_fd; }
    /// Calls fn(offset, name, hasValues) for each header line, in order:
    /// `hasValues` says whether a value line follows before the next header.
    /// `name` is valid during the call. False when a read failed.
    bool ForEachHeader(const std::function<void(std::uint64_t, std::string_view, bool)>& fn);
    /// The blocks of one section, as CIniText::FindBlocks finds them.
    bool FindBlocks(std::string_view key, std::vector<Block>& blocks);
    /// Bytes [begin, end) of the file; valid until the next call. False when
    /// a read failed or the file ends before `end`.
    bool View(std::uint64_t begin, std::uint64_t end, std::string_view& out);

private:
    bool Fill(std::uint64_t from);
    bool Ensure(std::uint64_t at, std::size_t bytes);
    bool LineAt(std::uint64_t at, std::string_view& line, std::uint64_t& next);

    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::vector<char> m_window;
    std::uint64_t m_start = 0;  // file offset of the window's first byte
    std::size_t m_length = 0;   // bytes in the window
    std::string m_large;        // a view larger than the window
};

/// Converts text by the C library's decimal rules (leading blanks, sign,
/// digits up to the first other character); no digits give 0.
int BnAtoi(const std::string& text);

/// Writes all `size` bytes to the open descriptor, resuming after interrupted
/// and partial writes; false (errno set) on the first real failure.
bool BnWriteAll(int fd, const void* data, std::size_t size);

/// The file a path names after following symbolic links (at most 40); the
/// path itself when it is no link. The last target need not exist. Empty
/// (errno set) when a link cannot be read or the chain is too long.
std::string BnResolveLinks(const std::string& path);

/// Writes `data` to `path` (to the file it links to, when it is a symbolic
/// link) through a temporary file in the same folder that is
/// flushed to disk and renamed over the target. Returns false and leaves the
/// old file untouched on any failure; `error` then says why.
/// `started` (when given) says whether the temporary file could be made, so a
/// caller can tell "cannot create here" from "the write failed".
bool BnWriteFileAtomically(const std::string& path, const std::string& data, std::string* error = nullptr,
                           bool* started = nullptr);
/// The same, for data given in pieces written one after the other.
bool BnWriteFileAtomically(const std::string& path, const std::vector<std::string_view>& pieces,
                           std::string* error = nullptr, bool* started = nullptr);
/// The same, for contents that `fill` writes to the temporary file's
/// descriptor (false with errno set when it fails). With `durable` false the
/// flushes to disk are left out, for a file that can be made again (an
/// export): the old file is still replaced only by a complete new one.
bool BnWriteFileAtomicallyBy(const std::string& path, const std::function<bool(int fd)>& fill,
                             std::string* error = nullptr, bool* started = nullptr, bool durable = true);
