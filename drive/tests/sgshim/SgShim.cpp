// A preload library that makes chosen device paths behave like SCSI generic
// nodes answered by a virtual drive, so that the library's real open(),
// ioctl(SG_IO) and SCSI_IOCTL_GET_IDLUN code runs on a machine without drives.
//
//   TROVAST_SGSHIM_PATHS    ":"-separated device paths to answer
//   TROVAST_SGSHIM_CUE      the disc image (a synthetic disc when unset)
//   TROVAST_SGSHIM_READONLY "1": read-write opens are refused (EACCES) and, as
//                           on a read-only node, vendor reads and MODE SELECT
//                           are refused with EPERM
// Every path shares one drive at host 0, target 0, LUN 0.
#include <bnacmd/VirtualDrive.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <set>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::mutex g_mutex;
std::set<int>& ShimFds()
{
    static std::set<int> fds;
    return fds;
}
std::set<int>& ReadOnlyFds()
{
    static std::set<int> fds;
    return fds;
}

std::shared_ptr<CVirtualDrive> Drive()
{
    static std::shared_ptr<CVirtualDrive> drive;
    if (!drive) {
        std::shared_ptr<CDiscImage> disc;
        if (const char* cue = std::getenv("TROVAST_SGSHIM_CUE")) {
            std::string error;
            disc = CDiscImage::LoadCue(cue, error);
        }
        if (!disc) disc = CDiscImage::Synthetic({{3000, false, 0, "USTRV0300001"}, {2000, false, 150, ""}});
        drive = std::make_shared<CVirtualDrive>(disc);
    }
    return drive;
}

bool Shimmed(const char* path)
{
    const char* list = std::getenv("TROVAST_SGSHIM_PATHS");
    if (!list || !path) return false;
    const std::string all = std::string(":") + list + ":";
    return all.find(std::string(":") + path + ":") != std::string::npos;
}

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

int OpenShim(int flags)
{
    const bool readOnly = std::getenv("TROVAST_SGSHIM_READONLY") && std::strcmp(std::getenv("TROVAST_SGSHIM_READONLY"), "1") == 0;
    if (readOnly && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    const int fd = realOpen("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::lock_guard<std::mutex> lock(g_mutex);
        ShimFds().insert(fd);
        if ((flags & O_ACCMODE) == O_RDONLY) ReadOnlyFds().insert(fd);
    }
    return fd;
}

int SgIo(int fd, sg_io_hdr_t* io)
{
    if (!io || io->interface_id != 'S') {
        errno = EINVAL;
        return -1;
    }
    bool readOnly;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        readOnly = ReadOnlyFds().count(fd) != 0;
    }
    const std::uint8_t op = io->cmdp[0];
    if (readOnly && (op == 0xD4 || op == 0xD8 || op == 0x15 || op == 0x55)) {
        errno = EPERM;
        return -1;
    }
    ScsiRequest r;
    r.cdb = io->cmdp;
    r.cdbLen = io->cmd_len;
    r.buffer = static_cast<std::uint8_t*>(io->dxferp);
    r.length = io->dxfer_len;
    r.direction = io->dxfer_direction == SG_DXFER_FROM_DEV ? ScsiDirection::In
                  : io->dxfer_direction == SG_DXFER_TO_DEV ? ScsiDirection::Out
                                                           : ScsiDirection::None;
    r.timeoutMs = io->timeout;
    const ScsiReply reply = Drive()->Execute(r);
    io->status = reply.status;
    io->masked_status = static_cast<unsigned char>(reply.status >> 1);
    io->host_status = 0;
    io->driver_status = reply.senseLen ? 0x08 : 0;
    io->resid = static_cast<int>(reply.residual);
    io->sb_len_wr = std::min<unsigned char>(io->mx_sb_len, reply.senseLen);
    if (io->sbp && io->sb_len_wr) std::memcpy(io->sbp, reply.sense, io->sb_len_wr);
    io->info = reply.status ? SG_INFO_CHECK : 0;
    return 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    if (Shimmed(path)) return OpenShim(flags);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    return realOpen(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    if (Shimmed(path)) return OpenShim(flags);
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    va_end(ap);
    static auto realOpen64 = Real<int (*)(const char*, int, ...)>("open64");
    return realOpen64(path, flags, mode);
}

int close(int fd)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ShimFds().erase(fd);
        ReadOnlyFds().erase(fd);
    }
    static auto realClose = Real<int (*)(int)>("close");
    return realClose(fd);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    bool ours;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ours = ShimFds().count(fd) != 0;
    }
    if (ours) {
        if (request == SG_IO) return SgIo(fd, static_cast<sg_io_hdr_t*>(arg));
        if (request == SCSI_IOCTL_GET_IDLUN) {
            int* idlun = static_cast<int*>(arg);
            idlun[0] = 0;  // host 0, channel 0, LUN 0, target 0
            idlun[1] = 0;
            return 0;
        }
        if (request == SG_SCSI_RESET) return 0;
        errno = ENOTTY;
        return -1;
    }
    static auto realIoctl = Real<int (*)(int, unsigned long, ...)>("ioctl");
    return realIoctl(fd, request, arg);
}

}  // extern "C"
