/*
 * Turns the answer of uname into a readable description and a version constant. BnGetOsVersion
 * makes the system call and hands the strings to BnOsVersionFromUname, which needs no system call
 * and so can be run on any text.
 */
#include <bncommon/OsVersion.h>

#include <bncommon/UiHost.h>

#include <sys/utsname.h>

int BnOsVersionFromUname(const std::string& sysname, const std::string& release, const std::string& machine,
                         std::string& description)
{
    int parts[3] = {0, 0, 0};
    std::size_t p = 0;
    for (int i = 0; i < 3; ++i) {
        if (p >= release.size() || release[p] < '0' || release[p] > '9') break;
        long value = 0;
        while (p < release.size() && release[p] >= '0' && release[p] <= '9') {
            // Further digits are skipped once the value has nine, so it stays at or below
            // 999999999 and fits an int.
            if (value < 100000000) value = value * 10 + (release[p] - '0');
            ++p;
        }
        parts[i] = static_cast<int>(value);
        // "6.8.0-45-generic" gives 6, 8, 0; "6.8-rc1" stops at the dash and leaves the third part
        // 0.
        if (p >= release.size() || release[p] != '.') break;
        ++p;
    }
    std::string version = BnFormat("version: %i.%i.%i %s", parts[0], parts[1], parts[2], machine.c_str());
    description = BnFormat("OS: %s, %s", sysname.empty() ? "Unknown" : sysname.c_str(), version.c_str());
    return BN_OS_WINXP;
}

int BnGetOsVersion(std::string& description)
{
    description = "OS: Unknown";
    struct utsname u {};
    if (::uname(&u) != 0) return BN_OS_UNKNOWN;
    return BnOsVersionFromUname(u.sysname, u.release, u.machine, description);
}
