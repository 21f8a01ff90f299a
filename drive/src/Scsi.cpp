// CScsi: back ends, the request block, command execution, host adapters.
#include <bnacmd/Scsi.h>

#include <bncommon/OsVersion.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include "AspiLayer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

class CScsi::CAspiLayer : public bnacmd::AspiLayer {
public:
    using bnacmd::AspiLayer::AspiLayer;
};

CScsi::CScsi() : CScsi(std::make_shared<CScsiPlatform>()) {}

// No manager runs after construction; DllInit has to pick one before commands can be sent.
CScsi::CScsi(std::shared_ptr<CScsiPlatform> platform) : m_platform(std::move(platform))
{
    std::memset(&m_Srb, 0, sizeof m_Srb);
    m_OsVersion = static_cast<std::uint32_t>(BnGetOsVersion(m_OsVersionText));
    m_AcmdVersion = bnacmd::FileVersionShortOf(reinterpret_cast<const void*>(&CScsi::ShortStr));
    m_CommonVersion = bnacmd::FileVersionShortOf(reinterpret_cast<const void*>(&BnFormatV));
}

CScsi::~CScsi()
{
    // A failed ASPI start leaves m_aspi set while m_bInitDone is still 0, so both are tested.
    if (m_bInitDone || m_aspi) DllExit();
}

// Manager 0 works through the ASPI layer, manager 1 through SG_IO on the sr nodes. The old state
// is dropped first, so a rejected number or a failed start leaves the object shut down, not on its
// former manager. Both support words carry a status in bits 8-15 and the adapter count in bits
// 0-7: 0x0102 means status 1, two adapters.
int CScsi::DllInit(std::uint8_t manager)
{
    DllExit();
    if (manager > 1) return 0;
    // Must come before the support query, which hands out the virtual drives' addresses.
    m_platform->LoadVirtualDrives();
    std::uint32_t support = 0;
    if (manager == 0) {
        m_aspi = std::make_unique<CAspiLayer>(*m_platform);
        support = m_aspi->GetSupportInfo();
        m_ManagerStatus = static_cast<std::uint8_t>((support >> 8) & 0xFF);
        if (m_ManagerStatus != SS_COMP) return 0;
        m_HaCount = static_cast<std::uint8_t>(support & 0xFF);
        m_pHaInqCmd = &CScsi::HaInqCmdAspi;
        m_pGetDeviceType = &CScsi::GetDeviceTypeAspi;
        m_pGetDriveLetter = &CScsi::GetDriveLetterAspi;
    } else {
        support = GetSupportInfoIoctl();
        m_ManagerStatus = static_cast<std::uint8_t>((support >> 8) & 0xFF);
        if (m_ManagerStatus != SS_COMP) return 0;
        m_HaCount = static_cast<std::uint8_t>(support & 0xFF);
        m_pHaInqCmd = &CScsi::HaInqCmdIoctl;
        m_pGetDeviceType = &CScsi::GetDeviceTypeIoctl;
        m_pGetDriveLetter = &CScsi::GetDriveLetterIoctl;
    }
    // Has to be set before EndDllInit, because EnumDevices returns 0 at once while it is clear.
    m_bInitDone = 1;
    m_ScsiManager = manager;
    BnProfile().WriteProfileInt("SCSI", "ScsiManager", manager);
    return static_cast<int>(EndDllInit());
}

// Scans the bus, then restores the stored drive selection. The result is 1 as soon as something
// was counted, even an adapter without devices.
std::uint32_t CScsi::EndDllInit()
{
    const std::uint32_t summary = EnumDevices();
    if (summary & 0x0F) GetSelectedCdromReg();
    return summary != 0 ? 1 : 0;
}

// Can be called repeatedly. CCdrom copies handed out earlier keep pointers into m_Devices, so they
// must not be used after this.
int CScsi::DllExit()
{
    m_aspi.reset();
    m_ScsiManager = 255;
    m_pHaInqCmd = nullptr;
    m_pGetDeviceType = nullptr;
    m_pGetDriveLetter = nullptr;
    m_bInitDone = 0;
    m_ManagerStatus = 0;
    m_IoctlDrives.clear();
    m_HaCount = 0;
    m_HostAdapters.clear();
    m_Devices.clear();
    m_Cdroms.clear();
    m_SelectedCdrom = 255;
    return 1;
}

// Not a silent test: each call without a running manager puts up a message box.
int CScsi::IsInitDone()
{
    if (!m_bInitDone)
        BnMessageBox(m_ScsiManager == 0 ? "SCSI-Manager (ASPI) is not initialized properly! Can't execute command."
                                        : "SCSI-Manager (SPTI) is not initialized properly! Can't execute command.",
                     MB_OK);
    return m_bInitDone;
}

// DllExit sets the manager to 255, which falls through to SS_NO_ASPI here.
std::uint32_t CScsi::SendCmd(SRB_ExecSCSICmd* srb, int)
{
    if (m_ScsiManager == 0) return SendCmdAspi(srb);
    if (m_ScsiManager == 1) return SendCmdIoctl(srb);
    return SS_NO_ASPI;
}

// Without a layer neither the request nor m_LastSysError is touched, so both still hold their
// former values.
std::uint32_t CScsi::SendAspi(void* srb)
{
    if (!m_aspi) return SS_NO_ASPI;
    const std::uint32_t status = m_aspi->SendCommand(srb);
    m_LastSysError = m_aspi->LastSysError();
    return status;
}

std::uint32_t CScsi::SendCmdAspi(SRB_ExecSCSICmd* srb)
{
    // The layer completes the request before it returns (see AspiLayer.h), so
    // there is no completion event to wait on and no request left pending.
    srb->SRB_PostProc = nullptr;
    const std::uint32_t status = SendAspi(srb);
    // The request was not run in this case, so its status byte would say nothing about it.
    if (status == SS_NO_ASPI) return status;
    return srb->SRB_Status;
}

// Turns the request's address into a drive letter, the letter into a device path, and opens that
// path for this one command. The handle closes on return, so a drive must be in m_IoctlDrives to
// be reachable.
std::uint32_t CScsi::SendCmdIoctl(SRB_ExecSCSICmd* srb)
{
    // Cleared so that an error text built later does not quote the error of an earlier command.
    m_LastSysError = 0;
    CDevice device;
    device.byHaId = srb->SRB_HaId;
    device.byTarget = srb->SRB_Target;
    device.byLun = srb->SRB_Lun;
    CCdrom cdrom;
    cdrom.m_pDevice = &device;
    if (!GetDriveLetterIoctl(cdrom, 0)) return SS_ERR;
    auto handle = GetFileHandleIoctl(cdrom.DriveLetter);
    if (!handle) {
        // Both status bytes are filled in, so a caller that looks at the request instead of the
        // return value sees the failure too.
        srb->SRB_Status = srb->SRB_TargStat = static_cast<std::uint8_t>(SS_OPEN_FAILED);
        return SS_OPEN_FAILED;
    }
    // The drive's own time-out for a pass-through command is 4 seconds.
    const ScsiReply reply = bnacmd::ExecuteSrb(*handle, *srb, 4000);
    m_LastSysError = reply.sysError;
    return bnacmd::ApplyReply(*srb, reply);
}

// Prepares m_Srb as a read with a 12-byte command block. Without a device the address stays 0/0/0
// from the memset. The block is shared by the object's commands, so sense data of the previous one
// is lost here.
void CScsi::Init_SRB_ESC(CCdrom cdrom)
{
    std::memset(&m_Srb, 0, sizeof m_Srb);
    m_Srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_IN;
    if (cdrom.m_pDevice) {
        m_Srb.SRB_HaId = cdrom.m_pDevice->byHaId;
        m_Srb.SRB_Target = cdrom.m_pDevice->byTarget;
        m_Srb.SRB_Lun = cdrom.m_pDevice->byLun;
    }
    m_Srb.SRB_CDBLen = 12;
    m_Srb.SRB_SenseLen = SENSE_LEN;
}

// Rebuilds m_IoctlDrives and derives the adapter count from it. The result 0xE800 stands for no
// usable drive; otherwise it is 0x100 plus the count, which DllInit reads as SS_COMP.
std::uint32_t CScsi::GetSupportInfoIoctl()
{
    m_HaCount = 0;
    m_IoctlDrives.clear();
    std::uint32_t result = 0xE800;
    int maxHost = -1;
    for (const auto& n : bnacmd::ScanSysfs(m_platform->sysfsRoot, false)) maxHost = std::max(maxHost, n.host);
    const auto srNodes = bnacmd::ScanSysfs(m_platform->sysfsRoot, true);
    for (const auto& n : srNodes) maxHost = std::max(maxHost, n.host);
    const auto& virt = m_platform->VirtualDrives();
    // Virtual drives get host numbers above the highest real one, so addresses cannot collide:
    // with real hosts up to 3 they become 4, 5 and so on, with none they start at 0. This must
    // precede addDrive, which reads the address back through the handle. The limit of 256 keeps
    // the number within a byte.
    for (std::size_t k = 0; k < virt.size() && maxHost + 1 + static_cast<int>(k) < 256; ++k)
        virt[k]->address = IOCTL_DRIVE{static_cast<std::uint8_t>(maxHost + 1 + static_cast<int>(k)), 0, 0};

    auto addDrive = [&](char letter, const std::string& path) {
        // One entry per letter at most 26 times; '?' means that the drive got no letter.
        if (m_IoctlDrives.size() >= 26 || letter == '?') return;
        IOCTL_DRIVE_ENTRY entry{};
        entry.DeviceType = 5;  // every sr node is a CD-ROM drive
        entry.DriveLetter = letter;
        entry.DevicePath = path;
        int err = 0;
        auto handle = m_platform->Open(path, &err);
        // A drive that cannot be opened is left out and the scan goes on; its error stays in
        // m_LastSysError.
        if (!handle) {
            m_LastSysError = err;
            return;
        }
        if (GetDriveInfoIoctl(*handle, entry)) m_IoctlDrives.push_back(entry);
    };
    // The offset 2 skips "sr", so "sr1" yields 1.
    for (const auto& n : srNodes) addDrive(bnacmd::LetterOfSr(std::atoi(n.name.c_str() + 2)), m_platform->devRoot + "/" + n.name);
    for (std::size_t k = 0; k < virt.size(); ++k) addDrive(bnacmd::LetterOfVirtual(k), "virtual:" + std::to_string(k));

    bool ports[256] = {};
    for (const auto& e : m_IoctlDrives) ports[e.Drive.PortNumber] = true;
    for (int p = 255; p >= 0; --p)
        if (ports[p]) {
            // Highest port plus one, not the number of drives, because EnumDevices counts hosts up
            // from 0. Drives on ports 2 and 5 give 6, so the result is 0x106. Port 255 is capped
            // to 255 to fit the byte.
            m_HaCount = static_cast<std::uint8_t>(std::min(p + 1, 255));
            break;
        }
    if (m_HaCount > 0) result = 0x100u + m_HaCount;
    return result;
}

// The letter is compared without regard to case and the caller owns the handle. On failure the
// result is null and m_LastSysError tells why, with ENOENT for an unknown letter.
std::unique_ptr<IScsiDevice> CScsi::GetFileHandleIoctl(char letter)
{
    for (const auto& e : m_IoctlDrives)
        if (std::toupper(static_cast<unsigned char>(e.DriveLetter)) == std::toupper(static_cast<unsigned char>(letter))) {
            int err = 0;
            auto handle = m_platform->Open(e.DevicePath, &err);
            if (!handle) m_LastSysError = err;
            return handle;
        }
    m_LastSysError = ENOENT;
    return nullptr;
}

// Sends a 6-byte INQUIRY whose length byte 0x38 equals the 56 bytes of data. The entry is written
// after both the command and the address query succeed, so a failure leaves it as it was.
int CScsi::GetDriveInfoIoctl(IScsiDevice& handle, IOCTL_DRIVE_ENTRY& entry)
{
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0x38, 0};
    std::uint8_t data[56] = {};
    ScsiRequest r;
    r.cdb = cdb;
    r.cdbLen = 6;
    r.direction = ScsiDirection::In;
    r.buffer = data;
    r.length = sizeof data;
    r.timeoutMs = 5000;
    const ScsiReply reply = handle.Execute(r);
    if (reply.sysError != 0) m_LastSysError = reply.sysError;
    if (reply.sysError != 0 || reply.hostStatus != 0 || reply.status != STATUS_GOOD) return 0;
    IOCTL_DRIVE address{};
    if (!handle.GetAddress(address)) return 0;
    entry.Drive = address;
    std::memcpy(entry.InquiryData, data, sizeof data);
    return 1;
}

// Returns 0 or -1; EnumDevices skips the targets of an adapter that gave -1.
int CScsi::HaInqCmdAspi(CHostAdapter& adapter, std::uint8_t ha)
{
    SRB_HAInquiry srb{};
    srb.SRB_Cmd = SC_HA_INQUIRY;
    srb.SRB_HaId = ha;
    const std::uint32_t status = SendAspi(&srb);
    if (status == SS_COMP) {
        adapter.byScsiId = srb.HA_SCSI_ID;
        std::memcpy(adapter.szManagerId, srb.HA_ManagerId, 16);
        // ShortStr writes a terminator at index 16, so the buffer needs 17 characters.
        ShortStr(adapter.szManagerId, 16);
        std::memcpy(adapter.szIdentifier, srb.HA_Identifier, 16);
        ShortStr(adapter.szIdentifier, 16);
        std::memcpy(adapter.byUnique, srb.HA_Unique, 16);
        // Bytes 0 and 1 form the mask, low byte first: 0x03, 0x00 gives 3.
        adapter.dwAlignMask = adapter.byUnique[0] | (adapter.byUnique[1] << 8);
        adapter.bResidual = (adapter.byUnique[2] & 0x02) ? 1 : 0;
        adapter.byMaxTargets = adapter.byUnique[3];
        // Accepts 2, 8 or 16 targets; another value, 0 included, would make the scan too short or
        // too long and becomes 8.
        if (adapter.byMaxTargets != 2 && adapter.byMaxTargets != 8 && adapter.byMaxTargets != 16) adapter.byMaxTargets = 8;
        std::memcpy(&adapter.dwMaxTransfer, adapter.byUnique + 4, 4);
        return 0;
    }
    BnMessageBox(BnFormat("An error occured during execution of the 'Host Adapter Inquiry' command.\nError# %i",
                          static_cast<int>(status)),
                 MB_OK | MB_ICONERROR, "BnAspiCmd detected an error");
    return -1;
}

// No command is sent: the adapter is made up from fixed values, laid out in byUnique as the ASPI
// inquiry delivers them.
int CScsi::HaInqCmdIoctl(CHostAdapter& adapter, std::uint8_t ha)
{
    if (ha < m_HaCount) {
        // Named as the start-up report names this manager (16 characters at most).
        std::snprintf(adapter.szManagerId, sizeof adapter.szManagerId, "%s", "SG_IO /dev/sr*");
        std::snprintf(adapter.szIdentifier, sizeof adapter.szIdentifier, "BN interface %02d", ha + 1);
        // Byte 6 is the third byte of the transfer size at offset 4, so with its neighbours zero
        // it reads as 0x00010000, or 65536, on a little-endian machine.
        adapter.byUnique[6] = 1;
        adapter.byUnique[3] = 8;
        std::memcpy(&adapter.dwMaxTransfer, adapter.byUnique + 4, 4);
        adapter.bResidual = (adapter.byUnique[2] & 0x02) ? 1 : 0;
        adapter.dwAlignMask = adapter.byUnique[0] | (adapter.byUnique[1] << 8);
        adapter.byScsiId = 7;
        adapter.byMaxTargets = 8;
        return 0;
    }
    BnMessageBox("An error occured during execution of the 'Host Adapter Inquiry' command.\nError# 129", MB_OK);
    return -1;
}

// The type is preset to 255, so a failed query leaves "Unknown Device" behind.
std::uint32_t CScsi::GetDeviceTypeAspi(CDevice& device)
{
    device.SetDeviceType(255);
    SRB_GDEVBlock srb{};
    srb.SRB_Cmd = SC_GET_DEV_TYPE;
    srb.SRB_HaId = device.byHaId;
    srb.SRB_Target = device.byTarget;
    srb.SRB_Lun = device.byLun;
    const std::uint32_t status = SendAspi(&srb);
    if (status == SS_COMP) device.SetDeviceType(srb.SRB_DeviceType);
    return status;
}

// Answers from the table built at start-up without touching the drive, which keeps the probing of
// empty addresses cheap.
std::uint32_t CScsi::GetDeviceTypeIoctl(CDevice& device)
{
    for (const auto& e : m_IoctlDrives)
        if (e.Drive.PortNumber == device.byHaId && e.Drive.TargetId == device.byTarget && e.Drive.Lun == device.byLun) {
            device.SetDeviceType(e.DeviceType);
            return SS_COMP;
        }
    device.SetDeviceType(31);
    return SS_ERR;
}

int CScsi::GetDriveLetterIoctl(CCdrom& cdrom, std::uint8_t)
{
    cdrom.DriveLetter = '?';
    if (!cdrom.m_pDevice) return 0;
    for (const auto& e : m_IoctlDrives)
        if (e.Drive.PortNumber == cdrom.m_pDevice->byHaId && e.Drive.TargetId == cdrom.m_pDevice->byTarget &&
            e.Drive.Lun == cdrom.m_pDevice->byLun) {
            cdrom.DriveLetter = e.DriveLetter;
            return 1;
        }
    return 0;
}

// Cuts the text at the first character that is neither alphanumeric nor in the list. The buffer
// must hold length + 1 bytes. A cut at index 2 returns 3; if nothing is cut, or a terminator comes
// first, the result is length + 1, so it is not the string's length.
int CScsi::ShortStr(char* text, int length)
{
    static const char kAllowed[] = " !\"#$%&()*+,-./:;<=>?[\\]^_{|}~\xA7";
    text[length] = '\0';
    for (int i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Must precede strchr, which would also find the list's own terminator.
        if (c == 0) return length + 1;
        if (std::isalnum(c) || std::strchr(kAllowed, static_cast<char>(c))) continue;
        text[i] = '\0';
        return i + 1;
    }
    return length + 1;
}

// Gives an empty list for a real drive, a missing device or a virtual drive without a disc.
std::vector<std::string> CScsi::ImageWarnings(const CCdrom& cdrom) const
{
    if (!cdrom.m_pDevice) return {};
    for (const auto& v : m_platform->VirtualDrives())
        if (v->address.PortNumber == cdrom.m_pDevice->byHaId && v->address.TargetId == cdrom.m_pDevice->byTarget &&
            v->address.Lun == cdrom.m_pDevice->byLun && v->Disc())
            return v->Disc()->Warnings();
    return {};
}

bool CScsi::IsVirtualDrive(const CCdrom& cdrom) const
{
    if (!cdrom.m_pDevice) return false;
    for (const auto& v : m_platform->VirtualDrives())
        if (v->address.PortNumber == cdrom.m_pDevice->byHaId && v->address.TargetId == cdrom.m_pDevice->byTarget &&
            v->address.Lun == cdrom.m_pDevice->byLun)
            return true;
    return false;
}
