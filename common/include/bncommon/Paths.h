#pragma once
// Small questions about folders: the user's special folders and the trailing
// separator of a folder path. The stand-in for the Windows directory is in
// WindowsDir.h.
#include <bncommon/WindowsDir.h>

#include <string>

/// Special folder ids understood by BnGetSpecialDir (the values callers have
/// always passed).
enum : int {
    BN_CSIDL_DESKTOP = 0x0000,
    BN_CSIDL_PERSONAL = 0x0005,  // the user's documents folder
    BN_CSIDL_MYMUSIC = 0x000d,
    BN_CSIDL_MYVIDEO = 0x000e,
    BN_CSIDL_APPDATA = 0x001a,   // ${XDG_CONFIG_HOME:-~/.config}
    BN_CSIDL_MYPICTURES = 0x0027,
    BN_CSIDL_PROFILE = 0x0028,   // the home folder
};

/// The user's special folder `id`, without a trailing "/". Desktop, documents,
/// music, videos and pictures come from ${XDG_CONFIG_HOME}/user-dirs.dirs;
/// without an entry there, ~/<Documents|Music|...> when that folder exists,
/// else the home folder. Returns 1, or 0 with an empty path for an unknown id
/// or when there is no home folder.
int BnGetSpecialDir(int id, std::string& path);

/// Appends "/" unless the path is empty or already ends with one.
void BnPathAddBackslash(std::string& path);
/// Removes one trailing "/" ("a//" becomes "a/"); the root "/" stays.
void BnPathDelBackslash(std::string& path);

/// The value of `XDG_<name>_DIR` in the text of a user-dirs.dirs file, with
/// "$HOME" expanded to `home`; empty when the file does not set it or sets it
/// to a relative path.
std::string BnParseUserDirs(const std::string& text, const std::string& name, const std::string& home);
