// The SG_IO back end of the device seam, and the platform that finds devices.
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Owns the descriptor and closes it on destruction. Keep it behind its unique_ptr: a copy would
// close the same descriptor twice.
class CSgIoDevice : public IScsiDevice {
public:
    explicit CSgIoDevice(int fd) : m_fd(fd) {}
    ~CSgIoDevice() override { ::close(m_fd); }

    // The call blocks until the command ends or times out, so the request's buffers need to live
    // just that long. A failed ioctl is reported in sysError; a command that ran reports through
    // status, hostStatus and sense.
    ScsiReply Execute(const ScsiRequest& request) override
    {
        ScsiReply reply;
        sg_io_hdr_t io{};
        io.interface_id = 'S';
        io.cmdp = const_cast<unsigned char*>(request.cdb);
        io.cmd_len = request.cdbLen;
        io.dxferp = request.buffer;
        io.dxfer_len = request.length;
        io.dxfer_direction = request.direction == ScsiDirection::In    ? SG_DXFER_FROM_DEV
                             : request.direction == ScsiDirection::Out ? SG_DXFER_TO_DEV
                                                                       : SG_DXFER_NONE;
        // A request without data must not announce a direction, whatever the caller has set.
        if (request.length == 0) io.dxfer_direction = SG_DXFER_NONE;
        io.sbp = reply.sense;
        io.mx_sb_len = sizeof reply.sense;
        io.timeout = request.timeoutMs;
        if (::ioctl(m_fd, SG_IO, &io) < 0) {
            // Callers take 0 as success, so EIO stands in if errno is not set. The result fields
            // of io are not filled in after a failed call and are not read.
            reply.sysError = errno ? errno : EIO;
            return reply;
        }
        reply.status = io.status;
        reply.senseLen = io.sb_len_wr;
        // The count of bytes not transferred: 2048 requested and 2000 delivered leaves 48. A
        // negative value means an overrun and counts as 0.
        reply.residual = io.resid > 0 ? static_cast<std::uint32_t>(io.resid) : 0;
        // Host codes of the kernel: 1 no connect, 3 time-out; anything else is a transport fault.
        if (io.host_status == 3)
            reply.hostStatus = 0x09;
        else if (io.host_status == 1)
            reply.hostStatus = 0x11;
        else if (io.host_status != 0)
            reply.hostStatus = 0xE1;
        // Driver bit 0x08 says that sense data is present. Status 0 would hide it from callers, so
        // it is turned into 0x02, check condition.
        if (reply.status == 0 && reply.senseLen > 0 && (io.driver_status & 0x08)) reply.status = 0x02;
        return reply;
    }

    bool GetAddress(IOCTL_DRIVE& address) override
    {
        // dev_id: target in bits 0-7, LUN 8-15, channel 16-23, host 24-31.
        struct {
            int dev_id;
            // Not used here, but the ioctl writes two ints and needs the room.
            int host_unique_id;
        } idlun{};
        if (::ioctl(m_fd, SCSI_IOCTL_GET_IDLUN, &idlun) < 0) return false;
        // A dev_id of 0x02000100 gives target 0, LUN 1 and host 2. The channel has no place in
        // IOCTL_DRIVE and is dropped.
        address.TargetId = static_cast<std::uint8_t>(idlun.dev_id & 0xFF);
        address.Lun = static_cast<std::uint8_t>((idlun.dev_id >> 8) & 0xFF);
        address.PortNumber = static_cast<std::uint8_t>((idlun.dev_id >> 24) & 0xFF);
        return true;
    }

    // Returns 0 or the errno value. The request asks for a reset of this device, not of the whole
    // bus.
    int Reset() override
    {
        int what = SG_SCSI_RESET_DEVICE;
        return ::ioctl(m_fd, SG_SCSI_RESET, &what) < 0 ? errno : 0;
    }

private:
    int m_fd;
};

// Shares ownership of the drive, so an open handle stays usable even after LoadVirtualDrives has
// dropped the drive from its list.
class CVirtualHandle : public IScsiDevice {
public:
    explicit CVirtualHandle(std::shared_ptr<CVirtualDrive> drive) : m_drive(std::move(drive)) {}
    ScsiReply Execute(const ScsiRequest& request) override { return m_drive->Execute(request); }
    bool GetAddress(IOCTL_DRIVE& address) override
    {
        address = m_drive->address;
        return true;
    }
    int Reset() override
    {
        // A reset stops playback like a real drive's.
        static const std::uint8_t stop[6] = {0x1B, 0, 0, 0, 0, 0};
        // Command 0x1B with a clear start bit stops the unit. Its reply is ignored and the reset
        // reports success.
        ScsiRequest r;
        r.cdb = stop;
        r.cdbLen = 6;
        m_drive->Execute(r);
        return 0;
    }

private:
    std::shared_ptr<CVirtualDrive> m_drive;
};

}  // namespace

// Falls back to read-only if read-write is refused; the system may then reject commands that need
// write access. The error stored is that of the second attempt, and the pointer may be null.
std::unique_ptr<IScsiDevice> OpenSgIoDevice(const std::string& path, int* error)
{
    // Non-blocking so that a drive without a disc still opens.
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = errno;
        return nullptr;
    }
    return std::make_unique<CSgIoDevice>(fd);
}

std::unique_ptr<IScsiDevice> OpenVirtualDevice(std::shared_ptr<CVirtualDrive> drive)
{
    return std::make_unique<CVirtualHandle>(std::move(drive));
}

// openDevice can be replaced; Open uses it for paths that do not start with "virtual:".
CScsiPlatform::CScsiPlatform() : openDevice(&OpenSgIoDevice) {}
CScsiPlatform::~CScsiPlatform() = default;

// The paths get one empty entry per drive to keep both lists parallel. Clearing the flag stops
// LoadVirtualDrives from replacing these drives with those in the settings.
void CScsiPlatform::SetVirtualDrives(std::vector<std::shared_ptr<CVirtualDrive>> drives)
{
    m_virtual = std::move(drives);
    m_virtualPaths.assign(m_virtual.size(), std::string());
    virtualDrivesFromSettings = false;
}

// The environment variable wins over the profile even if it is empty, which then means no virtual
// drives. Entries are split at semicolons and trimmed, and empty ones vanish: "a; b;;" gives "a"
// and "b".
std::vector<std::string> CScsiPlatform::VirtualDrivePathsFromSettings()
{
    const char* env = std::getenv("TROVAST_VIRTUAL_DRIVES");
    const std::string list = env ? std::string(env) : BnProfile().GetProfileString("SCSI", "VirtualDrives", "");
    std::vector<std::string> paths;
    std::size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop; for "a;b" the starts are 0, 2
    // and 4.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string p = list.substr(start, end - start);
        while (!p.empty() && (p.front() == ' ' || p.front() == '\t')) p.erase(p.begin());
        while (!p.empty() && (p.back() == ' ' || p.back() == '\t')) p.pop_back();
        if (!p.empty()) paths.push_back(p);
        start = end + 1;
    }
    return paths;
}

// Runs at each DllInit. A path that was loaded before keeps its drive object, and with it the
// drive's state; new paths load their image.
void CScsiPlatform::LoadVirtualDrives()
{
    if (!virtualDrivesFromSettings) return;
    std::vector<std::shared_ptr<CVirtualDrive>> drives;
    std::vector<std::string> kept;
    for (const std::string& path : VirtualDrivePathsFromSettings()) {
        std::shared_ptr<CVirtualDrive> drive;
        for (std::size_t i = 0; i < m_virtualPaths.size(); ++i)
            if (m_virtualPaths[i] == path) drive = m_virtual[i];
        if (!drive) {
            std::string error;
            auto disc = CDiscImage::Load(path, error);
            if (!disc) {
                BnMessageBox("The virtual drive's disc image could not be loaded:\n" + error, MB_OK | MB_ICONERROR,
                             "BnAspiCmd detected an error");
                // A bad image costs just its own drive; those after it move up one index and so
                // change their "virtual:" number.
                continue;
            }
            drive = std::make_shared<CVirtualDrive>(disc);
        }
        drives.push_back(drive);
        kept.push_back(path);
    }
    // Replaced after the loop, since the search for known paths still reads the old lists.
    m_virtual = std::move(drives);
    m_virtualPaths = std::move(kept);
}

// The number after "virtual:" is an index into the current list: "virtual:1" opens the second
// drive. An index past the end gives ENOENT, and an empty openDevice gives ENODEV.
std::unique_ptr<IScsiDevice> CScsiPlatform::Open(const std::string& path, int* error) const
{
    if (path.rfind("virtual:", 0) == 0) {
        const std::size_t k = std::strtoul(path.c_str() + 8, nullptr, 10);
        if (k < m_virtual.size()) return OpenVirtualDevice(m_virtual[k]);
        if (error) *error = ENOENT;
        return nullptr;
    }
    if (!openDevice) {
        if (error) *error = ENODEV;
        return nullptr;
    }
    return openDevice(path, error);
}
