#pragma once
// The per-user settings profile (company BRANNOCK, profile Trovast), kept as
// an INI file at ${XDG_CONFIG_HOME:-~/.config}/BRANNOCK/Trovast.ini. Section
// names keep their backslashes literally ("Options\Cddb", "SCSI\010300").
// There is no cache: every read reads the file, every write rewrites it
// atomically. A missing value gives the caller's default; nothing writes
// defaults back.
#include <string>

class CBnProfile {
public:
    /// The profile at the standard per-user location.
    CBnProfile();
    /// A profile kept in the given file (tests, tools).
    explicit CBnProfile(std::string path);

    /// The stored integer, or the default when the value is missing or does not
    /// begin with a decimal number.
    int GetProfileInt(const std::string& section, const std::string& key, int def) const;
    std::string GetProfileString(const std::string& section, const std::string& key, const std::string& def) const;
    /// Store a value, creating section and key as needed; false when the file
    /// could not be written.
    bool WriteProfileInt(const std::string& section, const std::string& key, int value) const;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) const;

    /// The file this profile lives in (resolved from the environment on every
    /// call for the default profile).
    std::string GetPath() const;

    /// The standard per-user profile file path.
    static std::string DefaultPath();

private:
    std::string m_path;  // empty: the standard location
};

/// The process's profile (the standard per-user location, unless another
/// was set).
const CBnProfile& BnProfile();
/// Makes `profile` the process's profile for every library (a tool that works
/// on a private copy of the user's settings); nullptr returns to the standard
/// one. The object must outlive its use; set it before other threads start.
void BnSetProfile(const CBnProfile* profile);

// Private-profile files: INI files named by a bare file name (kept in the
// folder BnGetWindowsDir gives) or by an absolute path. Names compare
// without regard to case; every write is atomic.
std::string BnPrivateProfilePath(const std::string& file);
int BnGetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file);
/// The stored text, or the default; at most `maxChars` bytes are returned
/// (cut at a UTF-8 character boundary).
std::string BnGetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                      const std::string& file, std::size_t maxChars = std::string::npos);
bool BnWritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                                 const std::string& file);
/// Removes one entry (false when it did not exist or the file could not be written).
bool BnDeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file);
/// Removes a whole section.
bool BnDeletePrivateProfileSection(const std::string& section, const std::string& file);

/// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 character.
std::string BnCutUtf8(const std::string& text, std::size_t maxBytes);
