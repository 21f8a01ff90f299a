#pragma once
// Registers the program as the desktop's handler for audio CDs: a desktop
// entry in the user's applications folder and the default for
// "x-content/audio-cdda" in the user's mimeapps.list. The previous default is
// remembered in the profile so that it can be put back.
#include <appcore/Settings.h>

#include <string>

inline constexpr const char* kAudioCdMimeType = "x-content/audio-cdda";
inline constexpr const char* kDesktopFileName = "trovast.desktop";

struct DefaultPlayerPaths {
    std::string programPath;      // absolute path of the program
    std::string icon = "trovast"; // icon name or absolute path
    std::string applicationsDir;  // ${XDG_DATA_HOME}/applications
    std::string mimeappsPath;     // ${XDG_CONFIG_HOME}/mimeapps.list
};

/// The folders of the environment (XDG_DATA_HOME, XDG_CONFIG_HOME, falling
/// back to ~/.local/share and ~/.config when unset or relative).
DefaultPlayerPaths DefaultPlayerPathsFromEnvironment(const std::string& programPath);

/// The program path as a quoted argument of a desktop entry's Exec key.
std::string DesktopExecQuote(const std::string& path);
/// The whole desktop entry.
std::string DesktopEntryText(const DefaultPlayerPaths& paths);
/// The program a desktop entry's Exec key starts, read as the desktop reads
/// it (key-file escapes, then quoting; field codes are not expanded in the
/// program's name). "" when the entry has no usable Exec key.
std::string DesktopExecProgram(const std::string& entry);

/// The value of `mime` that the desktop takes from [Default Applications]:
/// repeated groups and keys count, the last entry wins. `found` says whether
/// the key exists.
std::string MimeappsGetDefault(const std::string& text, const std::string& mime, bool* found = nullptr);
/// The first desktop id of such a value ("a.desktop;b.desktop;" gives
/// "a.desktop"), the one the desktop starts.
std::string MimeappsFirstDesktopId(const std::string& value);
/// The text with `mime` set to `value` in [Default Applications] (`remove`:
/// the key deleted): every entry of the key in every such group goes, the new
/// one takes the first one's place. Every other line is kept byte for byte.
std::string MimeappsSetDefault(const std::string& text, const std::string& mime, const std::string& value,
                               bool remove = false);

class CDefaultCdPlayer {
public:
    CDefaultCdPlayer(const CSettings& settings, DefaultPlayerPaths paths);

    /// Asks, writes the desktop entry and the default, reads back what the
    /// desktop will resolve, and reports. 1 when registered; 0 after No or a
    /// failure (what was written stays).
    int Register();
    /// Puts the remembered previous default back while the default is still
    /// ours (a player chosen since is left, and the box says so). 1 on success.
    int Restore();

    /// The reason of the last failure ("" after success).
    const std::string& Reason() const { return m_reason; }

private:
    int ReadMimeapps(std::string& text, bool& exists);
    bool ReadBack(const std::string& desktopPath);
    const CSettings& m_settings;
    DefaultPlayerPaths m_paths;
    std::string m_reason;
};
