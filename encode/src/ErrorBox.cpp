/*
 * Reports errors in a fixed box layout and finds the free space for a path. GetFreeDiskSpace asks
 * about the path's folder, then the same folder with a slash added, then each parent in turn, and
 * shows the error box only when all of them fail. A query set from outside takes the place of
 * statvfs.
 */
#include <trvencode/ErrorBox.h>

#include <bncommon/UiHost.h>

#include <sys/statvfs.h>

#include <cerrno>

int ShowErrorBox(const std::string& module, const std::string& function, const std::string& action, int number,
                 const std::string& text)
{
    const std::string box = BnFormat("Modul:\t\t%s\nFunction:\t\t%s\nAction:\t\t%s\nErrornumber:\t%i\n\n%s",
                                     module.c_str(), function.c_str(), action.c_str(), number, text.c_str());
    BnMessageBox(box, MB_OK | MB_ICONERROR, "Trovast detected an error");
    // Hands the number back so that a caller can report and return in one statement.
    return number;
}

namespace {

bool StatFreeBytes(const std::string& dir, std::int64_t* out, int* error)
{
    struct statvfs st;
    if (statvfs(dir.c_str(), &st) != 0) {
        *error = errno;
        return false;
    }
    *out = static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
    return true;
}

BnFreeSpaceQuery g_query = nullptr;

bool FreeBytes(const std::string& dir, std::int64_t* out, int* error)
{
    if (dir.empty()) {
        *error = ENOENT;
        return false;
    }
    return g_query ? g_query(dir, out, error) : StatFreeBytes(dir, out, error);
}

}  // namespace

bool GetFreeDiskSpace(const std::string& path, std::int64_t* available)
{
    std::int64_t dummy;
    if (!available) available = &dummy;
    *available = -1;
    const std::size_t slash = path.rfind('/');
    std::string dir(".");
    // "/a/b/c.mp3" gives "/a/b", "/c.mp3" gives "/", and a bare name stays with the current
    // folder.
    if (slash != std::string::npos) dir.assign(path, 0, slash == 0 ? 1 : slash);
    std::int64_t bytes = -1;
    int err = 0;
    bool ok = FreeBytes(dir, &bytes, &err);
    if (!ok && dir.back() != '/') {
        std::string withSlash = dir;
        withSlash.push_back('/');
        ok = FreeBytes(withSlash, &bytes, &err);
    }
    // Last, what a drive letter stood for: the file system that holds the
    // path, found at its nearest existing folder.
    for (std::string up = dir; !ok && up.size() > 1;) {
        const std::size_t cut = up.find_last_of('/');
        if (cut == std::string::npos) break;
        up.resize(cut == 0 ? 1 : cut);
        // Kept apart from err, so that the box reports why the file's own folder failed and not a
        // parent.
        int upErr = 0;
        ok = FreeBytes(up, &bytes, &upErr);
    }
    if (!ok) {
        ShowErrorBox("Public", "GetFreeDiskSpace", "GetDiskFreeSpaceEx", err,
                     BnFormat("Error get free disk space\nFile: %s\nPath: %s", path.c_str(), dir.c_str()));
        return false;
    }
    *available = bytes;
    return true;
}

void BnSetFreeSpaceQuery(BnFreeSpaceQuery query) { g_query = query; }

const char* BnMonthAbbrev(int month0)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month0 >= 0 && month0 < 12 ? kMonths[month0] : "???";
}
