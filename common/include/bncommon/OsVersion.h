#pragma once
// Which operating system runs the program: a small code for the drive library
// and a one-line description for the start-up report.
#include <string>

/// Operating-system codes (the values the drive library chooses by).
enum : int {
    BN_OS_UNKNOWN = 0,
    BN_OS_WIN95 = 1,
    BN_OS_WIN98 = 2,
    BN_OS_WINME = 3,
    BN_OS_WINNT35 = 9,
    BN_OS_WINNT4 = 10,
    BN_OS_WIN2000 = 11,
    BN_OS_WINXP = 12,  // and every later system of that family; Linux maps here
};

/// Sets `description` (e.g. "OS: Linux, version: 6.1.0 x86_64") and returns
/// BN_OS_WINXP, so that the drive library takes its pass-through paths. When
/// the system does not tell its version: 0 and "OS: Unknown".
int BnGetOsVersion(std::string& description);

/// The description and code for a system's name, release and machine as
/// uname reports them ("Linux", "6.1.0-18-amd64", "x86_64"); the release is
/// read as major.minor.patch up to its first other character.
int BnOsVersionFromUname(const std::string& sysname, const std::string& release, const std::string& machine,
                         std::string& description);
