#pragma once
// One INI file held in memory: an ordered list of sections ("keys"), each an
// ordered list of name/text entries ("values"). Names compare without regard
// to ASCII case; nothing is trimmed. The file is read and written whole.
#include <string>
#include <unordered_map>
#include <vector>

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
