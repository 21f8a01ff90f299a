#pragma once
// Folders of the platform layer.
#include <string>

/// The stand-in for the Windows directory, where the CD information store,
/// the offline list and the database settings live:
/// ${XDG_DATA_HOME:-~/.local/share}/Trovast, created with mode 0700 on first
/// use. Sets `path` and returns its length; 0 (and an empty path) when the
/// folder cannot be had.
unsigned BnGetWindowsDir(std::string& path);

/// ${XDG_CONFIG_HOME:-~/.config}; empty when neither it nor HOME is set.
std::string BnGetConfigHome();
/// ${XDG_DATA_HOME:-~/.local/share}; empty when neither it nor HOME is set.
std::string BnGetDataHome();

/// Creates `dir` and its missing parents with the given mode (less the
/// umask); true when the folder exists afterwards. 0700 is for private
/// folders (settings, data); output folders pass 0777 and so follow the
/// user's umask.
bool BnMakeDirs(const std::string& dir, unsigned mode = 0700);
