/*
 * Replaces a file by writing its new content to a temporary file in the same folder and renaming
 * that over the old one. Until the rename the old file stays as it was, and a failed step removes
 * the temporary file.
 */
#include <trvencode/FileReplace.h>

#include <bncommon/NewFile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool ReplaceThroughCopy(const std::string& path, const std::function<bool(int fd, std::string* error)>& write,
                        std::string* error)
{
    // The old file must be one this user may write: the rename below would
    // otherwise replace a read-only file through its folder.
    const int check = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (check < 0 || ::fstat(check, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = BnFormat("can't open %s for writing: %s", path.c_str(), std::strerror(check < 0 ? errno : EINVAL));
        if (check >= 0) ::close(check);
        return false;
    }
    ::close(check);
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp;
    // Beside the target, because rename can't cross file systems. Mode 0600 keeps the unfinished
    // file private to its owner.
    const int fd = BnCreateTempFile(folder, "." + base + ".", ".tmp", O_WRONLY, 0600, temp);
    if (fd < 0) {
        *error = BnFormat("can't create a file beside %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // The callback only writes: it must leave fd open, since the steps below still use and close
    // it.
    bool ok = write(fd, error);
    // Takes over the old file's permission bits, and syncs first so that the rename doesn't put
    // unwritten data in place of the old content.
    if (ok && (::fchmod(fd, st.st_mode & 07777) != 0 || ::fsync(fd) != 0)) {
        *error = BnFormat("can't write %s: %s", temp.c_str(), std::strerror(errno));
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *error = BnFormat("can't write %s: %s", temp.c_str(), std::strerror(errno));
        ok = false;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = BnFormat("can't replace %s: %s", path.c_str(), std::strerror(errno));
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
