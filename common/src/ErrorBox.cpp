/*
 * Shows errors in one fixed layout and measures free disk space. GetFreeDiskSpace asks about the
 * folder of the given path, then about ever higher folders, and calls ShowErrorBox when no query
 * succeeds.
 */
#include <bncommon/ErrorBox.h>

#include <bncommon/UiHost.h>

#include <cerrno>
#include <sys/statvfs.h>

int ShowErrorBox(const std::string& module, const std::string& function, const std::string& action, int error,
                 const std::string& text)
{
    BnMessageBox(BnFormat("Modul:\t\t%s\nFunction:\t\t%s\nAction:\t\t%s\nErrornumber:\t%i\n\n%s", module.c_str(),
                          function.c_str(), action.c_str(), error, text.c_str()),
                 MB_OK | MB_ICONERROR, "Trovast detected an error");
    return error;
}

namespace {

// Writes `bytes` only on success and `error` only on failure, so the zero set by the caller
// survives failed attempts.
bool Available(const std::string& dir, std::uint64_t& bytes, int& error)
{
    struct statvfs st {};
    if (::statvfs(dir.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    // Counts the blocks open to ordinary users, in units of the fragment size: 1000 blocks of 4096
    // bytes give 4096000. Both are widened first so that the product is formed in 64 bits.
    bytes = static_cast<std::uint64_t>(st.f_bavail) * static_cast<std::uint64_t>(st.f_frsize);
    return true;
}

}  // namespace

int GetFreeDiskSpace(const std::string& path, std::uint64_t& bytesAvailable)
{
    bytesAvailable = 0;
    // The last component is taken as a file name: "/a/b/c.txt" asks about "/a/b", "/c.txt" about
    // "/", and "c.txt" about ".".
    std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0                ? std::string("/")
                                                           : path.substr(0, slash);
    int error = 0;
    if (Available(folder, bytesAvailable, error)) return 1;
    if (Available(folder + "/", bytesAvailable, error)) return 1;
    // The stand-in for the path's drive: the nearest folder above it that
    // exists lies on the file system where the missing folders would be made.
    std::string parent = folder;
    while (parent != "/" && parent != ".") {
        std::size_t cut = parent.rfind('/');
        parent = cut == std::string::npos ? std::string(".") : cut == 0 ? std::string("/") : parent.substr(0, cut);
        // The error of a parent is dropped, so the box reports the one from the folder asked for.
        int ignored = 0;
        if (Available(parent, bytesAvailable, ignored)) return 1;
    }
    ShowErrorBox("Public", "GetFreeDiskSpace", "GetDiskFreeSpaceEx", error,
                 BnFormat("Error get free disk space\nFile: %s\nPath: %s", path.c_str(), folder.c_str()));
    return 0;
}
