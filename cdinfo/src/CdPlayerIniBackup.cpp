// Dated backup generations of the two store files.
#include <bncddb/CdPlayerIni.h>

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

bool ModTime(const std::string& path, timespec& when)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    when = st.st_mtim;
    return true;
}

// The local calendar day of a time as the number YYYYMMDD.
long Day(const timespec& when)
{
    std::tm local{};
    const std::time_t t = when.tv_sec;
    localtime_r(&t, &local);
    return (local.tm_year + 1900L) * 10000L + (local.tm_mon + 1) * 100L + local.tm_mday;
}

// Copies a file over the target and gives the copy the source's modification
// time, so that the age of a generation is the age of its content. A missing
// source is skipped.
void CopyKeepingTime(const std::string& from, const std::string& to)
{
    timespec when{};
    if (!ModTime(from, when)) return;
    std::ifstream in(from, std::ios::binary);
    if (!in) return;
    std::ostringstream data;
    data << in.rdbuf();
    if (!BnWriteFileAtomically(to, data.str())) return;
    const timespec times[2] = {{0, UTIME_OMIT}, when};
    ::utimensat(AT_FDCWD, to.c_str(), times, 0);
}

}  // namespace

void CCdPlayerIni::BackupCdPlayerIni(int generations, const std::string& folder)
{
    if (generations <= 0) return;
    std::string dataDir;
    BnGetWindowsDir(dataDir);
    std::string dir = folder;
    if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
    if (dir.empty()) dir = dataDir;

    const std::string files[2] = {kPlayerFile, kExtFile};
    auto live = [&](int f) { return dataDir + "/" + files[f]; };
    auto backup = [&](int f, int k) { return BnFormat("%s/%s.%03i", dir.c_str(), files[f].c_str(), k); };

    timespec liveTime{};
    if (!ModTime(live(0), liveTime)) return;
    timespec firstTime{};
    if (!ModTime(backup(0, 1), firstTime)) {
        for (int f = 0; f < 2; ++f) CopyKeepingTime(live(f), backup(f, 1));
        return;
    }
    if (Day(liveTime) - Day(firstTime) < 1) return;
    for (int f = 0; f < 2; ++f) std::remove(backup(f, generations).c_str());
    for (int k = generations; k >= 2; --k) {
        for (int f = 0; f < 2; ++f) CopyKeepingTime(backup(f, k - 1), backup(f, k));
    }
    for (int f = 0; f < 2; ++f) CopyKeepingTime(live(f), backup(f, 1));
}
