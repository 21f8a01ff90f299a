#pragma once
/// @file
/// The device seam: "execute this CDB, this direction, this buffer; give me
/// status and sense". The SG_IO back end and the virtual drive implement it,
/// so every command builder and answer parser runs unchanged against both.
/// CScsiPlatform says where devices come from: the sysfs tree that lists
/// them, the /dev folder they are opened from, and the virtual drives.
#include <bnacmd/Devices.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class ScsiDirection { None, In, Out };

struct ScsiRequest {
    const std::uint8_t* cdb = nullptr;
    std::uint8_t cdbLen = 0;
    ScsiDirection direction = ScsiDirection::None;
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t timeoutMs = 5000;
};

struct ScsiReply {
    int sysError = 0;            // errno of a failed system call; 0 when the device answered
    std::uint8_t status = 0;     // SCSI status byte
    std::uint8_t hostStatus = 0; // transport's own status (0 ok)
    std::uint32_t residual = 0;  // bytes asked for but not transferred
    std::uint8_t sense[32] = {};
    std::uint8_t senseLen = 0;
};

/// One open SCSI device.
class IScsiDevice {
public:
    virtual ~IScsiDevice() = default;
    virtual ScsiReply Execute(const ScsiRequest& request) = 0;
    /// The device's host adapter (port), target and LUN; false when the system does not tell.
    virtual bool GetAddress(IOCTL_DRIVE& address) = 0;
    /// Resets the device; 0 or an errno.
    virtual int Reset() = 0;
};

/// Opens a device node with SG_IO: read-write first, read-only when that is
/// refused (some commands then fail with a permission error). Null with
/// `error` set to errno on failure.
std::unique_ptr<IScsiDevice> OpenSgIoDevice(const std::string& path, int* error);

class CVirtualDrive;

/// Where the back ends find devices.
class CScsiPlatform {
public:
    /// The system's own tree: /sys, /dev, virtual drives from the settings.
    CScsiPlatform();
    virtual ~CScsiPlatform();

    std::string sysfsRoot = "/sys";
    std::string devRoot = "/dev";
    /// Whether LoadVirtualDrives reads the profile and environment (off when
    /// a test sets the drives itself).
    bool virtualDrivesFromSettings = true;
    /// Opens a device node; tests may replace it.
    std::function<std::unique_ptr<IScsiDevice>(const std::string& path, int* error)> openDevice;

    /// The virtual drives, each on a host adapter of its own after the real ones.
    const std::vector<std::shared_ptr<CVirtualDrive>>& VirtualDrives() const { return m_virtual; }
    void SetVirtualDrives(std::vector<std::shared_ptr<CVirtualDrive>> drives);
    /// Re-reads the image list (env TROVAST_VIRTUAL_DRIVES wins over the
    /// profile's [SCSI] VirtualDrives, ";"-separated) when taken from the
    /// settings; keeps the drive object of an image that stays listed. An
    /// image that cannot be loaded is reported through the UI host and left out.
    void LoadVirtualDrives();
    /// The image paths that the settings name.
    static std::vector<std::string> VirtualDrivePathsFromSettings();

    /// Opens a node: "virtual:<n>" gives virtual drive n, anything else `openDevice`.
    std::unique_ptr<IScsiDevice> Open(const std::string& path, int* error) const;

private:
    std::vector<std::shared_ptr<CVirtualDrive>> m_virtual;
    std::vector<std::string> m_virtualPaths;
};
