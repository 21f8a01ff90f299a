// A preload library that makes chosen device paths behave like the nodes of
// an optical drive answered by a virtual drive, so that the library's own
// open()/ioctl(SG_IO) code, and outside programs that read CDs, run on a
// machine without drives.
//
//   TROVAST_SGSHIM_PATHS    ":"-separated device paths to answer; a name
//                           starting with "sg" is a SCSI generic node
//                           (character device 21:n), any other a CD-ROM
//                           block node (11:n)
//   TROVAST_SGSHIM_IMAGE    the disc image (CUE sheet or disc description);
//                           TROVAST_SGSHIM_CUE is read when it is unset
//   TROVAST_SGSHIM_READONLY "1": read-write opens are refused (EACCES) and, as
//                           on a read-only node, vendor reads and MODE SELECT
//                           are refused with EPERM
//
// Every path shares one drive at host 0, channel 0, target 0, LUN 0. The
// drive answers SG_IO and the housekeeping ioctls of the sg driver on every
// node, and the CDROM* ioctls on block nodes, translated into MMC commands
// the way the sr driver translates them. An image that cannot be loaded is
// reported on standard error and every open of a device path fails with
// ENXIO, as a drive without a usable medium node would.
//
// The state lives in objects that are never destroyed: clients close their
// devices from exit handlers that run after static destructors.
#include <bnacmd/VirtualDrive.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <map>
#include <mutex>
#include <scsi/scsi.h>
#include <scsi/scsi_ioctl.h>
#include <scsi/sg.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace {

enum class NodeKind { Block, Generic };

struct ShimFd {
    NodeKind kind = NodeKind::Block;
    unsigned minor = 0;
    bool readOnly = false;
    ino_t ino = 0;   // of the placeholder socket, to notice a number taken by another file
    ino_t peerIno = 0;
    int signal = -1; // the socket pair's other end: a byte for each answer waiting to be read
};

// A command written to a SCSI generic node, waiting to be read back.
struct Pending {
    bool v3 = false;
    sg_io_hdr_t header{};                // v3: the completed header
    std::vector<std::uint8_t> v2Reply;   // v2: sg_header followed by the data read
};

struct Shim {
    std::recursive_mutex mutex;  // loading the image runs stat() and fstat() through this library
    std::map<int, ShimFd> fds;
    std::map<int, std::vector<Pending>> pending;
    std::shared_ptr<CVirtualDrive> drive;
    bool loadTried = false;
    int reservedSize = 32768;  // the sg driver's default reserved buffer
    int timeoutJiffies = 60 * 100;
};

Shim& S()
{
    static Shim* shim = new Shim;  // never destroyed, see above
    return *shim;
}

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::vector<std::string> Paths()
{
    std::vector<std::string> out;
    const char* list = std::getenv("TROVAST_SGSHIM_PATHS");
    if (!list) return out;
    std::string all = list;
    std::size_t at = 0;
    while (at <= all.size()) {
        const std::size_t end = std::min(all.find(':', at), all.size());
        if (end > at) out.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

std::string BaseName(const std::string& p)
{
    const auto slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The listed path that `path` names (itself or through a link), or empty.
std::string Shimmed(const char* path)
{
    if (!path) return {};
    const std::string p = path;
    const auto list = Paths();
    for (const auto& q : list)
        if (q == p) return q;
    char a[PATH_MAX];
    if (list.empty() || !::realpath(p.c_str(), a)) return {};
    for (const auto& q : list) {
        char b[PATH_MAX];
        if (::realpath(q.c_str(), b) && std::strcmp(a, b) == 0) return q;
    }
    return {};
}

ShimFd KindOf(const std::string& listed)
{
    const std::string base = BaseName(listed);
    ShimFd f;
    f.kind = base.rfind("sg", 0) == 0 ? NodeKind::Generic : NodeKind::Block;
    std::size_t d = base.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(base[d - 1]))) --d;
    if (d < base.size() && base.size() - d < 6) f.minor = static_cast<unsigned>(std::atoi(base.c_str() + d));
    return f;
}

// The inode of a socket descriptor, asked of the C library directly (0 when
// closed or no socket).
ino_t RealFstatIno(int fd)
{
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    struct stat st{};
    if (fd < 0 || real(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return 0;
    return st.st_ino;
}

// The other end of a device's socket pair while it still is one (a number
// can be closed behind our back and taken again).
int SignalFd(const ShimFd& f) { return f.signal >= 0 && RealFstatIno(f.signal) == f.peerIno ? f.signal : -1; }

// Forgets a descriptor; closes its socket pair's other end when no duplicate uses it.
void Forget(Shim& s, std::map<int, ShimFd>::iterator it)
{
    const ShimFd f = it->second;
    s.pending.erase(it->first);
    s.fds.erase(it);
    for (const auto& [fd, other] : s.fds)
        if (other.signal == f.signal && other.ino == f.ino) return;
    const int w = SignalFd(f);
    static auto realClose = Real<int (*)(int)>("close");
    if (w >= 0) realClose(w);
}

// Loads the image once; false (after saying why on standard error) when it cannot.
bool EnsureDrive(Shim& s)
{
    if (s.drive) return true;
    if (s.loadTried) return false;
    s.loadTried = true;
    const char* image = std::getenv("TROVAST_SGSHIM_IMAGE");
    if (!image || !*image) image = std::getenv("TROVAST_SGSHIM_CUE");
    if (!image || !*image) {
        std::fprintf(stderr, "trovast_sgshim: no disc image (set TROVAST_SGSHIM_IMAGE)\n");
        return false;
    }
    std::string error;
    auto disc = CDiscImage::Load(image, error);
    if (!disc) {
        std::fprintf(stderr, "trovast_sgshim: %s\n", error.c_str());
        return false;
    }
    auto drive = std::make_shared<CVirtualDrive>(disc);
    // Faults on top of the image's own, so that outside tools meet a misbehaving drive.
    const char* faults = std::getenv("TROVAST_DRIVE_FAULTS");
    if (faults && *faults) {
        DriveFaults f = disc->Faults();
        if (!ParseDriveFaults(faults, f, error)) {
            std::fprintf(stderr, "trovast_sgshim: TROVAST_DRIVE_FAULTS: %s\n", error.c_str());
            return false;
        }
        drive->SetFaults(f);
    }
    s.drive = drive;
    return true;
}

int OpenShim(const std::string& listed, int flags)
{
    Shim& s = S();
    const char* ro = std::getenv("TROVAST_SGSHIM_READONLY");
    const bool readOnlyNode = ro && std::strcmp(ro, "1") == 0;
    if (readOnlyNode && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        if (!EnsureDrive(s)) {
            errno = ENXIO;
            return -1;
        }
    }
    // The placeholder is one end of a socket pair: select() and poll() find
    // it writable, and readable exactly while answers of the sg driver's
    // read() interface wait (the other end writes a byte for each).
    int p[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p) != 0) return -1;
    if (!(flags & O_CLOEXEC)) ::fcntl(p[0], F_SETFD, 0);
    if (flags & O_NONBLOCK) ::fcntl(p[0], F_SETFL, O_NONBLOCK);
    ShimFd f = KindOf(listed);
    f.readOnly = (flags & O_ACCMODE) == O_RDONLY;
    f.ino = RealFstatIno(p[0]);
    f.signal = p[1];
    f.peerIno = RealFstatIno(p[1]);
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto old = s.fds.find(p[0]);
    if (old != s.fds.end()) Forget(s, old);
    s.fds[p[0]] = f;
    return p[0];
}

// The device a descriptor stands for. A number that no longer holds our
// placeholder (closed by a path this library does not see, such as
// close_range() or the C library's own close inside fclose(), and taken by
// another file since) is forgotten rather than answered as the device.
bool FdOf(int fd, ShimFd& out)
{
    Shim& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.fds.find(fd);
    if (it == s.fds.end()) return false;
    if (RealFstatIno(fd) != it->second.ino) {
        Forget(s, it);
        return false;
    }
    out = it->second;
    return true;
}

// Runs one command on the drive.
ScsiReply Run(const std::uint8_t* cdb, std::uint8_t cdbLen, void* buffer, std::uint32_t length, ScsiDirection dir,
              std::uint32_t timeoutMs = 5000)
{
    Shim& s = S();
    ScsiRequest r;
    r.cdb = cdb;
    r.cdbLen = cdbLen;
    r.buffer = static_cast<std::uint8_t*>(buffer);
    r.length = length;
    r.direction = length ? dir : ScsiDirection::None;
    r.timeoutMs = timeoutMs;
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    return s.drive->Execute(r);
}

int Fail(int error)
{
    errno = error;
    return -1;
}

// The C library declares path arguments never null, so a plain test would
// be dropped by the compiler; the kernel answers a null path with EFAULT.
bool IsNull(const void* p)
{
    asm volatile("" : "+r"(p));
    return p == nullptr;
}

int SgIo(const ShimFd& f, sg_io_hdr_t* io)
{
    if (!io) return Fail(EFAULT);
    if (io->interface_id != 'S') return Fail(ENOSYS);  // as the sg driver answers, which callers probe for
    if (!io->cmdp || io->cmd_len == 0) return Fail(EINVAL);
    const std::uint8_t op = io->cmdp[0];
    if (f.readOnly && (op == 0xD4 || op == 0xD8 || op == 0x15 || op == 0x55)) return Fail(EPERM);
    const ScsiDirection dir = io->dxfer_direction == SG_DXFER_FROM_DEV   ? ScsiDirection::In
                              : io->dxfer_direction == SG_DXFER_TO_DEV   ? ScsiDirection::Out
                              : io->dxfer_direction == SG_DXFER_TO_FROM_DEV ? ScsiDirection::In
                                                                          : ScsiDirection::None;
    if (io->iovec_count) return Fail(EINVAL);  // scatter lists are not answered
    const ScsiReply reply = Run(io->cmdp, io->cmd_len, io->dxferp, io->dxfer_len, dir, io->timeout);
    io->status = reply.status;
    io->masked_status = static_cast<unsigned char>(reply.status >> 1);
    io->msg_status = 0;
    io->host_status = 0;
    io->driver_status = reply.senseLen ? 0x08 : 0;  // DRIVER_SENSE
    io->resid = static_cast<int>(reply.residual);
    io->sb_len_wr = std::min<unsigned char>(io->mx_sb_len, reply.senseLen);
    if (io->sbp && io->sb_len_wr) std::memcpy(io->sbp, reply.sense, io->sb_len_wr);
    io->duration = 0;
    io->info = reply.status ? SG_INFO_CHECK : 0;
    return 0;
}

// The sg driver's write()/read() interface: a command written is run at
// once and its answer queued for the next read(). Version 3 writes a whole
// sg_io_hdr_t (its second field, the direction, is negative); version 2
// writes an sg_header, the command and any data out, and reads the header
// back followed by the data in.
ssize_t SgWrite(int fd, const ShimFd& f, const void* buf, std::size_t count)
{
    Shim& s = S();
    if (count < sizeof(sg_header)) return Fail(EIO);
    if (!buf) return Fail(EFAULT);
    sg_header old{};
    std::memcpy(&old, buf, sizeof old);
    Pending p;
    if (old.reply_len < 0) {
        if (count < sizeof(sg_io_hdr_t)) return Fail(EINVAL);
        std::memcpy(&p.header, buf, sizeof p.header);
        if (p.header.flags & 0x20) return Fail(EINVAL);  // SG_FLAG_MMAP_IO: no mapped buffer here
        if (SgIo(f, &p.header) != 0) return -1;
        p.v3 = true;
    } else {
        const auto* bytes = static_cast<const std::uint8_t*>(buf);
        if (count < sizeof(sg_header) + 6) return Fail(EIO);
        const std::uint8_t op = bytes[sizeof(sg_header)];
        static const int kGroupSize[8] = {6, 10, 10, 12, 16, 12, 10, 10};
        int cmdSize = kGroupSize[op >> 5];
        if (old.twelve_byte && (op >> 5) >= 6) cmdSize = 12;
        if (count < sizeof(sg_header) + static_cast<std::size_t>(cmdSize)) return Fail(EIO);
        const std::size_t dataOut = count - sizeof(sg_header) - static_cast<std::size_t>(cmdSize);
        if (old.reply_len < static_cast<int>(sizeof(sg_header)) && dataOut == 0 && old.reply_len != 0)
            return Fail(EIO);
        if (f.readOnly && (op == 0xD4 || op == 0xD8 || op == 0x15 || op == 0x55)) return Fail(EPERM);
        const std::size_t dataIn = old.reply_len > static_cast<int>(sizeof(sg_header))
                                       ? static_cast<std::size_t>(old.reply_len) - sizeof(sg_header)
                                       : 0;
        // Bytes written after the command with an answer expected too are the
        // driver's "to and from the device": they fill the buffer the answer
        // then overwrites (callers fill it to see how much came back).
        const bool out = dataOut > 0 && dataIn == 0;
        std::vector<std::uint8_t> data(std::max(dataOut, dataIn));
        if (dataOut) std::memcpy(data.data(), bytes + sizeof(sg_header) + cmdSize, dataOut);
        const ScsiReply reply = Run(bytes + sizeof(sg_header), static_cast<std::uint8_t>(cmdSize), data.data(),
                                    static_cast<std::uint32_t>(data.size()),
                                    out ? ScsiDirection::Out : ScsiDirection::In);
        sg_header back = old;
        back.pack_len = old.reply_len;
        back.result = 0;
        back.target_status = static_cast<unsigned>(reply.status >> 1) & 0x1F;
        back.host_status = 0;
        back.driver_status = reply.senseLen ? 0x08 : 0;
        std::memset(back.sense_buffer, 0, sizeof back.sense_buffer);
        std::memcpy(back.sense_buffer, reply.sense, std::min<std::size_t>(sizeof back.sense_buffer, reply.senseLen));
        p.v2Reply.resize(sizeof back);
        std::memcpy(p.v2Reply.data(), &back, sizeof back);
        if (!out) p.v2Reply.insert(p.v2Reply.end(), data.begin(), data.end());
    }
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    s.pending[fd].push_back(std::move(p));
    static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
    const int w = SignalFd(f);
    if (w >= 0) realWrite(w, "a", 1);
    return static_cast<ssize_t>(count);
}

ssize_t SgRead(int fd, void* buf, std::size_t count)
{
    Shim& s = S();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    auto it = s.pending.find(fd);
    // Nothing written: the driver would wait for ever on a blocking node;
    // say "try again" instead of a silent end of file.
    if (it == s.pending.end() || it->second.empty()) return Fail(EAGAIN);
    if (!buf) return Fail(EFAULT);
    Pending& p = it->second.front();
    ssize_t n = 0;
    if (p.v3) {
        if (count < sizeof(sg_io_hdr_t)) return Fail(EINVAL);
        std::memcpy(buf, &p.header, sizeof p.header);
        n = static_cast<ssize_t>(sizeof p.header);
    } else {
        if (count < sizeof(sg_header)) return Fail(EIO);
        sg_header h{};
        std::memcpy(&h, p.v2Reply.data(), sizeof h);
        std::size_t take = std::min(count, p.v2Reply.size());
        if (h.pack_len > 0) take = std::min(take, static_cast<std::size_t>(h.pack_len));
        take = std::max(take, sizeof(sg_header));
        std::memcpy(buf, p.v2Reply.data(), take);
        n = static_cast<ssize_t>(take);
    }
    it->second.erase(it->second.begin());
    static auto realRead = Real<ssize_t (*)(int, void*, size_t)>("read");
    char byte;
    realRead(fd, &byte, 1);  // there is one for each answer
    return n;
}

// The housekeeping ioctls of the sg driver, answered as it answers them.
bool SgHousekeeping(unsigned long request, void* arg, int& result)
{
    Shim& s = S();
    int* value = static_cast<int*>(arg);
    result = 0;
    switch (request) {
    case SG_GET_VERSION_NUM:
        *value = 30536;
        return true;
    case SG_SET_TIMEOUT:
        if (*value < 0) result = Fail(EIO);
        else s.timeoutJiffies = *value;
        return true;
    case SG_GET_TIMEOUT:
        result = s.timeoutJiffies;  // the sg driver returns it as the call's result
        return true;
    case SG_GET_RESERVED_SIZE:
        *value = s.reservedSize;
        return true;
    case SG_SET_RESERVED_SIZE:
        if (*value < 0) result = Fail(EINVAL);
        else s.reservedSize = std::min(*value, 128 * 1024);  // capped at the queue's largest transfer
        return true;
    case SG_GET_SG_TABLESIZE:
        *value = 128;
        return true;
    case SG_EMULATED_HOST:
        *value = 0;
        return true;
    case SG_GET_SCSI_ID: {
        auto* id = static_cast<struct sg_scsi_id*>(arg);
        std::memset(id, 0, sizeof *id);
        id->scsi_type = 5;
        id->h_cmd_per_lun = 1;
        id->d_queue_depth = 1;
        return true;
    }
    case SG_GET_PACK_ID:
        *value = -1;
        return true;
    case SG_GET_NUM_WAITING:
    case SG_GET_COMMAND_Q:
    case SG_GET_LOW_DMA:
    case SG_GET_KEEP_ORPHAN:
        *value = 0;
        return true;
    case SG_SET_FORCE_PACK_ID:
    case SG_SET_COMMAND_Q:
    case SG_SET_KEEP_ORPHAN:
    case SG_SET_DEBUG:
    case SG_NEXT_CMD_LEN:
    case SG_SET_FORCE_LOW_DMA:
    case SG_SCSI_RESET:
        return true;
    case SCSI_IOCTL_GET_IDLUN:
        value[0] = 0;  // target 0, LUN 0, channel 0, host 0
        value[1] = 0;
        return true;
    case SCSI_IOCTL_GET_BUS_NUMBER:
        *value = 0;
        return true;
    default:
        return false;
    }
}

void ToMsf(int lba, std::uint8_t& m, std::uint8_t& sec, std::uint8_t& f)
{
    const int abs = lba + 150;
    m = static_cast<std::uint8_t>(abs / 4500);
    sec = static_cast<std::uint8_t>(abs / 75 % 60);
    f = static_cast<std::uint8_t>(abs % 75);
}

int FromMsf(std::uint8_t m, std::uint8_t sec, std::uint8_t f) { return (m * 60 + sec) * 75 + f - 150; }

bool Good(const ScsiReply& r) { return r.sysError == 0 && r.status == 0; }

int TocEntry(cdrom_tocentry* e)
{
    if (e->cdte_format != CDROM_MSF && e->cdte_format != CDROM_LBA) return Fail(EINVAL);
    std::uint8_t cdb[10] = {0x43, 0x02, 0, 0, 0, 0, e->cdte_track, 0, 12, 0};
    std::uint8_t b[12] = {};
    if (!Good(Run(cdb, 10, b, sizeof b, ScsiDirection::In))) return Fail(EIO);
    e->cdte_ctrl = b[5] & 0x0F;
    e->cdte_adr = b[5] >> 4;
    e->cdte_datamode = (e->cdte_ctrl & CDROM_DATA_TRACK) ? 1 : 0;
    if (e->cdte_format == CDROM_MSF) {
        e->cdte_addr.msf.minute = b[9];
        e->cdte_addr.msf.second = b[10];
        e->cdte_addr.msf.frame = b[11];
    } else {
        e->cdte_addr.lba = FromMsf(b[9], b[10], b[11]);
    }
    return 0;
}

int TocHeader(cdrom_tochdr* h)
{
    const std::uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0};
    std::uint8_t b[12] = {};
    if (!Good(Run(cdb, 10, b, sizeof b, ScsiDirection::In))) return Fail(EIO);
    h->cdth_trk0 = b[2];
    h->cdth_trk1 = b[3];
    return 0;
}

int DiscStatus()
{
    cdrom_tochdr h{};
    if (TocHeader(&h) != 0) return CDS_NO_INFO;
    int audio = 0, data = 0;
    for (int t = h.cdth_trk0; t <= h.cdth_trk1; ++t) {
        cdrom_tocentry e{};
        e.cdte_track = static_cast<std::uint8_t>(t);
        e.cdte_format = CDROM_MSF;
        if (TocEntry(&e) != 0) return CDS_NO_INFO;
        if (e.cdte_ctrl & CDROM_DATA_TRACK) ++data;
        else ++audio;
    }
    if (audio > 0) return data > 0 ? CDS_MIXED : CDS_AUDIO;
    return data > 0 ? CDS_DATA_1 : CDS_NO_INFO;
}

int DriveStatus()
{
    const std::uint8_t tur[6] = {};
    const ScsiReply r = Run(tur, 6, nullptr, 0, ScsiDirection::None);
    if (Good(r)) return CDS_DISC_OK;
    const int key = r.sense[2] & 0x0F, asc = r.sense[12], ascq = r.sense[13];
    if (key == 2 && asc == 0x3A) return ascq == 0x02 ? CDS_TRAY_OPEN : CDS_NO_DISC;
    return CDS_DRIVE_NOT_READY;
}

int SendPacket(cdrom_generic_command* cgc)
{
    const ScsiDirection dir = cgc->data_direction == CGC_DATA_READ    ? ScsiDirection::In
                              : cgc->data_direction == CGC_DATA_WRITE ? ScsiDirection::Out
                                                                      : ScsiDirection::None;
    const std::uint32_t length = dir == ScsiDirection::None ? 0 : cgc->buflen;
    const ScsiReply r = Run(cgc->cmd, CDROM_PACKET_SIZE, cgc->buffer, length, dir,
                            cgc->timeout ? static_cast<std::uint32_t>(cgc->timeout) : 5000);
    cgc->stat = r.status;
    if (Good(r)) return 0;
    if (cgc->sense) std::memcpy(cgc->sense, r.sense, std::min<std::size_t>(sizeof(request_sense), r.senseLen));
    return Fail(EIO);
}

int MultiSession(cdrom_multisession* ms)
{
    if (ms->addr_format != CDROM_MSF && ms->addr_format != CDROM_LBA) return Fail(EINVAL);
    const std::uint8_t cdb[10] = {0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0};
    std::uint8_t b[12] = {};
    int lba = 0;
    if (Good(Run(cdb, 10, b, sizeof b, ScsiDirection::In)) && (b[0] << 8 | b[1]) >= 0x0A && b[6] > 1)
        lba = static_cast<int>(static_cast<std::uint32_t>(b[8]) << 24 | b[9] << 16 | b[10] << 8 | b[11]);
    ms->xa_flag = 0;
    if (lba != 0)
        for (const DiscTrack& t : S().drive->Disc()->Tracks())
            if (t.number == b[6]) ms->xa_flag = t.mode == CueTrackMode::Mode2_2336 || t.mode == CueTrackMode::Mode2_2352;
    if (ms->addr_format == CDROM_MSF)
        ToMsf(lba, ms->addr.msf.minute, ms->addr.msf.second, ms->addr.msf.frame);
    else
        ms->addr.lba = lba;
    return 0;
}

int Mcn(cdrom_mcn* mcn)
{
    const std::uint8_t cdb[10] = {0x42, 0, 0x40, 0x02, 0, 0, 0, 0, 24, 0};
    std::uint8_t b[24] = {};
    if (!Good(Run(cdb, 10, b, sizeof b, ScsiDirection::In))) return Fail(EIO);
    std::memcpy(mcn->medium_catalog_number, b + 9, 13);
    mcn->medium_catalog_number[13] = 0;
    return 0;
}

int SubChannel(cdrom_subchnl* sc)
{
    const std::uint8_t cdb[10] = {0x42, 0x02, 0x40, 0x01, 0, 0, 0, 0, 16, 0};
    std::uint8_t b[16] = {};
    if (!Good(Run(cdb, 10, b, sizeof b, ScsiDirection::In))) return Fail(EIO);
    const std::uint8_t want = sc->cdsc_format;
    sc->cdsc_audiostatus = b[1];
    sc->cdsc_adr = b[5] >> 4;
    sc->cdsc_ctrl = b[5] & 0x0F;
    sc->cdsc_trk = b[6];
    sc->cdsc_ind = b[7];
    if (want == CDROM_LBA) {
        sc->cdsc_absaddr.lba = FromMsf(b[9], b[10], b[11]);
        sc->cdsc_reladdr.lba = FromMsf(b[13], b[14], b[15]);
    } else {
        sc->cdsc_absaddr.msf = {b[9], b[10], b[11]};
        sc->cdsc_reladdr.msf = {b[13], b[14], b[15]};
        sc->cdsc_format = CDROM_MSF;
    }
    return 0;
}

int ReadAudio(cdrom_read_audio* ra)
{
    int lba;
    if (ra->addr_format == CDROM_LBA)
        lba = ra->addr.lba;
    else if (ra->addr_format == CDROM_MSF)
        lba = FromMsf(ra->addr.msf.minute, ra->addr.msf.second, ra->addr.msf.frame);
    else
        return Fail(EINVAL);
    if (ra->nframes < 1 || ra->nframes > CD_FRAMES || lba < 0) return Fail(EINVAL);
    const std::uint32_t n = static_cast<std::uint32_t>(ra->nframes);
    const std::uint8_t cdb[12] = {0xBE, 0x04, static_cast<std::uint8_t>(lba >> 24), static_cast<std::uint8_t>(lba >> 16),
                                  static_cast<std::uint8_t>(lba >> 8), static_cast<std::uint8_t>(lba), 0, 0,
                                  static_cast<std::uint8_t>(n), 0x10, 0, 0};
    return Good(Run(cdb, 12, ra->buf, n * CD_FRAMESIZE_RAW, ScsiDirection::In)) ? 0 : Fail(EIO);
}

int Simple(std::initializer_list<std::uint8_t> bytes)
{
    std::uint8_t cdb[12] = {};
    std::size_t i = 0;
    for (std::uint8_t b : bytes) cdb[i++] = b;
    return Good(Run(cdb, static_cast<std::uint8_t>(i), nullptr, 0, ScsiDirection::None)) ? 0 : Fail(EIO);
}

// The CDROM* ioctls of a CD-ROM block node, as the sr driver translates them.
bool CdromIoctl(unsigned long request, void* arg, int& result)
{
    switch (request) {
    case CDROMREADTOCHDR:
        result = TocHeader(static_cast<cdrom_tochdr*>(arg));
        return true;
    case CDROMREADTOCENTRY:
        result = TocEntry(static_cast<cdrom_tocentry*>(arg));
        return true;
    case CDROM_DISC_STATUS:
        result = DiscStatus();
        return true;
    case CDROM_DRIVE_STATUS:
        result = DriveStatus();
        return true;
    case CDROM_SEND_PACKET:
        result = SendPacket(static_cast<cdrom_generic_command*>(arg));
        return true;
    case CDROMMULTISESSION:
        result = MultiSession(static_cast<cdrom_multisession*>(arg));
        return true;
    case CDROM_GET_MCN:
        result = Mcn(static_cast<cdrom_mcn*>(arg));
        return true;
    case CDROMSUBCHNL:
        result = SubChannel(static_cast<cdrom_subchnl*>(arg));
        return true;
    case CDROMREADAUDIO:
        result = ReadAudio(static_cast<cdrom_read_audio*>(arg));
        return true;
    case CDROM_GET_CAPABILITY:
        result = CDC_CLOSE_TRAY | CDC_OPEN_TRAY | CDC_LOCK | CDC_SELECT_SPEED | CDC_MCN | CDC_MEDIA_CHANGED |
                 CDC_PLAY_AUDIO | CDC_RESET | CDC_DRIVE_STATUS | CDC_GENERIC_PACKET;
        return true;
    case CDROM_MEDIA_CHANGED:
    case CDROM_SELECT_SPEED:
    case CDROMSTART:
    case CDROMSTOP:
    case CDROMRESET:
        result = 0;
        return true;
    case CDROM_LOCKDOOR:
        result = Simple({0x1E, 0, 0, 0, static_cast<std::uint8_t>(reinterpret_cast<std::uintptr_t>(arg) ? 1 : 0), 0});
        return true;
    case CDROMEJECT:
        result = Simple({0x1B, 0, 0, 0, 0x02, 0});
        return true;
    case CDROMCLOSETRAY:
        result = Simple({0x1B, 0, 0, 0, 0x03, 0});
        return true;
    case CDROMPAUSE:
        result = Simple({0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        return true;
    case CDROMRESUME:
        result = Simple({0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0});
        return true;
    case CDROMPLAYMSF: {
        const auto* m = static_cast<cdrom_msf*>(arg);
        result = Simple({0x47, 0, 0, m->cdmsf_min0, m->cdmsf_sec0, m->cdmsf_frame0, m->cdmsf_min1, m->cdmsf_sec1,
                         m->cdmsf_frame1, 0});
        return true;
    }
    default:
        return false;
    }
}

// Device nodes as the system shows them: the placeholder files the paths
// name become block or character devices with the sr or sg major number.
void FakeNode(const ShimFd& f, struct stat* st)
{
    st->st_mode = (f.kind == NodeKind::Generic ? S_IFCHR : S_IFBLK) | 0660;
    st->st_rdev = makedev(f.kind == NodeKind::Generic ? 21 : 11, f.minor);
    st->st_size = 0;
}

template <typename Stat>
int AfterStat(int rc, const char* path, Stat* st)
{
    if (rc != 0 || !st) return rc;
    const std::string listed = Shimmed(path);
    if (!listed.empty()) FakeNode(KindOf(listed), reinterpret_cast<struct stat*>(st));
    return rc;
}

template <typename Stat>
int AfterFstat(int rc, int fd, Stat* st)
{
    ShimFd f;
    if (rc == 0 && st && FdOf(fd, f)) FakeNode(f, reinterpret_cast<struct stat*>(st));
    return rc;
}

using OpenFn = int (*)(const char*, int, ...);

int OpenCommon(OpenFn real, const char* path, int flags, mode_t mode)
{
    if (IsNull(path)) return Fail(EFAULT);
    const std::string listed = Shimmed(path);
    if (!listed.empty()) return OpenShim(listed, flags);
    return real(path, flags, mode);
}

OpenFn RealOpen()
{
    static auto real = Real<OpenFn>("open");
    return real;
}
OpenFn RealOpen64()
{
    static auto real = Real<OpenFn>("open64");
    return real;
}

mode_t ModeArg(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
}

static_assert(sizeof(struct stat) == sizeof(struct stat64), "one stat layout on this system");

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    return OpenCommon(RealOpen(), path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    return OpenCommon(RealOpen64(), path, flags, mode);
}

int __open_2(const char* path, int flags) { return OpenCommon(RealOpen(), path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenCommon(RealOpen64(), path, flags, 0); }

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (IsNull(path)) return Fail(EFAULT);
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        const std::string listed = Shimmed(path);
        if (!listed.empty()) return OpenShim(listed, flags);
    }
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat");
    return real(dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = ModeArg(flags, ap);
    va_end(ap);
    if (IsNull(path)) return Fail(EFAULT);
    if (path[0] == '/' || dirfd == AT_FDCWD) {
        const std::string listed = Shimmed(path);
        if (!listed.empty()) return OpenShim(listed, flags);
    }
    static auto real = Real<int (*)(int, const char*, int, ...)>("openat64");
    return real(dirfd, path, flags, mode);
}

int close(int fd)
{
    {
        Shim& s = S();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        auto it = s.fds.find(fd);
        if (it != s.fds.end()) Forget(s, it);
    }
    static auto realClose = Real<int (*)(int)>("close");
    return realClose(fd);
}

int close_range(unsigned first, unsigned last, int flags) noexcept
{
    static auto real = Real<int (*)(unsigned, unsigned, int)>("close_range");
    if (!real) return Fail(ENOSYS);
    const int rc = real(first, last, flags);
    if (rc == 0 && !(flags & CLOSE_RANGE_CLOEXEC)) {
        Shim& s = S();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        std::vector<int> gone;
        for (const auto& [fd, f] : s.fds)
            if (static_cast<unsigned>(fd) >= first && static_cast<unsigned>(fd) <= last) gone.push_back(fd);
        for (int fd : gone) Forget(s, s.fds.find(fd));  // write ends closed with the range are no longer pipes
    }
    return rc;
}

ssize_t read(int fd, void* buf, size_t count)
{
    ShimFd f;
    if (FdOf(fd, f)) {
        if (f.kind == NodeKind::Generic) return SgRead(fd, buf, count);
        return Fail(EINVAL);  // a block node read as a file: no data sectors are served this way
    }
    static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, buf, count);
}

ssize_t __read_chk(int fd, void* buf, size_t count, size_t)
{
    return read(fd, buf, count);
}

ssize_t write(int fd, const void* buf, size_t count)
{
    ShimFd f;
    if (FdOf(fd, f)) {
        if (f.kind == NodeKind::Generic) return SgWrite(fd, f, buf, count);
        return Fail(EINVAL);
    }
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, buf, count);
}

// A duplicate of a device's descriptor is the same device.
static int Duplicated(int from, int to)
{
    ShimFd f;
    if (to >= 0 && from != to) {
        Shim& s = S();
        std::lock_guard<std::recursive_mutex> lock(s.mutex);
        auto old = s.fds.find(to);
        if (old != s.fds.end()) Forget(s, old);
        auto it = s.fds.find(from);
        if (it != s.fds.end()) s.fds[to] = it->second;
    }
    return to;
}

int dup(int fd) noexcept
{
    static auto real = Real<int (*)(int)>("dup");
    return Duplicated(fd, real(fd));
}

int dup2(int fd, int to) noexcept
{
    static auto real = Real<int (*)(int, int)>("dup2");
    return Duplicated(fd, real(fd, to));
}

int dup3(int fd, int to, int flags) noexcept
{
    static auto real = Real<int (*)(int, int, int)>("dup3");
    return Duplicated(fd, real(fd, to, flags));
}

int fcntl(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static auto real = Real<int (*)(int, int, ...)>("fcntl");
    const int rc = real(fd, cmd, arg);
    if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) return Duplicated(fd, rc);
    return rc;
}

int fcntl64(int fd, int cmd, ...)
{
    va_list ap;
    va_start(ap, cmd);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static auto real = Real<int (*)(int, int, ...)>("fcntl64");
    const int rc = real(fd, cmd, arg);
    if (cmd == F_DUPFD || cmd == F_DUPFD_CLOEXEC) return Duplicated(fd, rc);
    return rc;
}

int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    ShimFd f;
    if (FdOf(fd, f)) {
        if (request == SG_IO) return SgIo(f, static_cast<sg_io_hdr_t*>(arg));
        int result = 0;
        if (SgHousekeeping(request, arg, result)) return result;
        if (f.kind == NodeKind::Block && CdromIoctl(request, arg, result)) return result;
        return Fail(ENOTTY);
    }
    static auto realIoctl = Real<int (*)(int, unsigned long, ...)>("ioctl");
    return realIoctl(fd, request, arg);
}

int stat(const char* path, struct stat* st) noexcept
{
    static auto real = Real<int (*)(const char*, struct stat*)>("stat");
    return AfterStat(real(path, st), path, st);
}
int stat64(const char* path, struct stat64* st) noexcept
{
    static auto real = Real<int (*)(const char*, struct stat64*)>("stat64");
    return AfterStat(real(path, st), path, st);
}
int lstat(const char* path, struct stat* st) noexcept
{
    static auto real = Real<int (*)(const char*, struct stat*)>("lstat");
    return AfterStat(real(path, st), path, st);
}
int lstat64(const char* path, struct stat64* st) noexcept
{
    static auto real = Real<int (*)(const char*, struct stat64*)>("lstat64");
    return AfterStat(real(path, st), path, st);
}
int fstat(int fd, struct stat* st) noexcept
{
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    return AfterFstat(real(fd, st), fd, st);
}
int fstat64(int fd, struct stat64* st) noexcept
{
    static auto real = Real<int (*)(int, struct stat64*)>("fstat64");
    return AfterFstat(real(fd, st), fd, st);
}
int fstatat(int dirfd, const char* path, struct stat* st, int flags) noexcept
{
    static auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
    const int rc = real(dirfd, path, st, flags);
    if (rc != 0) return rc;  // a null path or buffer failed in the call itself
    if (!*path && (flags & AT_EMPTY_PATH)) return AfterFstat(rc, dirfd, st);
    return path[0] == '/' || dirfd == AT_FDCWD ? AfterStat(rc, path, st) : rc;
}
int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) noexcept
{
    static auto real = Real<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    const int rc = real(dirfd, path, st, flags);
    if (rc != 0) return rc;  // a null path or buffer failed in the call itself
    if (!*path && (flags & AT_EMPTY_PATH)) return AfterFstat(rc, dirfd, st);
    return path[0] == '/' || dirfd == AT_FDCWD ? AfterStat(rc, path, st) : rc;
}
int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* st) noexcept
{
    static auto real = Real<int (*)(int, const char*, int, unsigned, struct statx*)>("statx");
    const int rc = real(dirfd, path, flags, mask, st);
    if (rc != 0) return rc;
    ShimFd f;
    bool ours = false;
    if (!*path && (flags & AT_EMPTY_PATH)) {
        ours = FdOf(dirfd, f);
    } else if (path[0] == '/' || dirfd == AT_FDCWD) {
        const std::string listed = Shimmed(path);
        if (!listed.empty()) {
            f = KindOf(listed);
            ours = true;
        }
    }
    if (ours) {
        st->stx_mode = static_cast<std::uint16_t>((f.kind == NodeKind::Generic ? S_IFCHR : S_IFBLK) | 0660);
        st->stx_rdev_major = f.kind == NodeKind::Generic ? 21 : 11;
        st->stx_rdev_minor = f.minor;
        st->stx_size = 0;
    }
    return rc;
}
// The versioned entry points that programs built against older C libraries call.
int __xstat(int ver, const char* path, struct stat* st)
{
    static auto real = Real<int (*)(int, const char*, struct stat*)>("__xstat");
    return AfterStat(real(ver, path, st), path, st);
}
int __xstat64(int ver, const char* path, struct stat64* st)
{
    static auto real = Real<int (*)(int, const char*, struct stat64*)>("__xstat64");
    return AfterStat(real(ver, path, st), path, st);
}
int __lxstat(int ver, const char* path, struct stat* st)
{
    static auto real = Real<int (*)(int, const char*, struct stat*)>("__lxstat");
    return AfterStat(real(ver, path, st), path, st);
}
int __lxstat64(int ver, const char* path, struct stat64* st)
{
    static auto real = Real<int (*)(int, const char*, struct stat64*)>("__lxstat64");
    return AfterStat(real(ver, path, st), path, st);
}
int __fxstat(int ver, int fd, struct stat* st)
{
    static auto real = Real<int (*)(int, int, struct stat*)>("__fxstat");
    return AfterFstat(real(ver, fd, st), fd, st);
}
int __fxstat64(int ver, int fd, struct stat64* st)
{
    static auto real = Real<int (*)(int, int, struct stat64*)>("__fxstat64");
    return AfterFstat(real(ver, fd, st), fd, st);
}

}  // extern "C"
