#pragma once
/// @file
/// Host adapters, SCSI devices and CD-ROM drives as the drive command
/// library lists them, the capabilities page, and the read modes.
#include <cstdint>
#include <string>

/// A host adapter (filled by the host adapter inquiry).
class CHostAdapter {
public:
    CHostAdapter() { Reset(); }
    void Reset();

    std::uint8_t byScsiId;
    char szManagerId[17];
    char szIdentifier[17];
    std::uint32_t dwMaxTransfer;
    std::uint8_t byMaxTargets;
    std::uint8_t bResidual;
    std::uint32_t dwAlignMask;
    std::uint8_t byUnique[16];
};

/// A SCSI device found on a host adapter.
class CDevice {
public:
    CDevice() { Reset(); }
    void Reset();
    /// Sets the peripheral device type and its text.
    void SetDeviceType(std::uint8_t type);
    /// Sets the ANSI version and its text.
    void SetScsiVersion(std::uint8_t version);

    std::uint8_t byHaId, byTarget, byLun;
    std::uint8_t byInquiry[8];
    char szVendorId[9];
    char szProductId[17];
    char szProductVer[5];
    char szVendorSpecific[21];
    std::uint8_t byAnsiVersion;
    std::string strAnsiVersion;
    std::uint8_t bRelAdr, bWBus32, bWBus16, bSync, bLinked, bCmdQue, bSftRe;
    std::uint8_t byDeviceType;
    std::string strDeviceType;
};

/// The drive's capabilities page (MODE SENSE page 2Ah).
struct SCSI_MP2A {
    std::int32_t bValid = 0;
    std::int32_t bAudioPlay = 0;
    std::int32_t bCdrRead = 0;
    std::int32_t bCddaSupported = 0;
    std::int32_t bCddaAccurate = 0;
    std::int32_t bIsrc = 0;
    std::int32_t bUpc = 0;
    std::int32_t bBarcode = 0;
    std::int32_t bC2Pointers = 0;
    std::uint16_t wMaxSpeed = 0;
    std::uint16_t wBufferSize = 0;
    std::uint16_t wCurSpeed = 0;
};

/// Read modes (CCdrom::CdrType).
enum : std::uint8_t {
    CDR_NEC = 1,
    CDR_SONY = 2,
    CDR_TOSHIBA = 3,
    CDR_PHILIPS = 4,
    CDR_YAMAHA = 5,
    CDR_PHILIPS2 = 6,
    CDR_ATAPI = 17,
    CDR_MMC = 18,
    CDR_MMC_CDDA = 19,  // READ CD restricted to CD-DA sectors; not offered
};

/// One row of the read-mode table, in the order the device settings list them.
struct CdrTypeRow {
    std::uint8_t cdrType;
    const char* text;
    std::uint8_t modeType;
    std::int32_t bChangeSS;
    std::int32_t atapi;
};
inline constexpr CdrTypeRow kCdrTypeRows[8] = {
    {CDR_NEC, "ReadMode NEC", 0, 0, 0},         {CDR_SONY, "ReadMode SONY", 0, 0, 0},
    {CDR_TOSHIBA, "ReadMode TOSHIBA", 0, 1, 0}, {CDR_PHILIPS, "ReadMode PHILIPS", 0, 1, 0},
    {CDR_PHILIPS2, "ReadMode PHILIPS2", 1, 1, 0}, {CDR_YAMAHA, "ReadMode YAMAHA", 0, 1, 0},
    {CDR_ATAPI, "ReadMode ATAPI", 1, 0, 1},     {CDR_MMC, "ReadMode MMC", 1, 0, 0},
};

/// A CD-ROM drive. Commands receive it by value; it points to its device in
/// the library's device list.
class CCdrom {
public:
    CCdrom() { Reset(); }
    void Reset();

    /// Reads the drive's stored data from its profile section; applies it and
    /// returns 1 when the stored identity belongs to this drive.
    int GetCdromRegData();
    /// Writes every per-drive key; returns 1.
    int SetCdromRegData();
    /// Types the drive from its capabilities page and identity; returns CdrType.
    std::uint8_t GetCdromType(SCSI_MP2A page);
    /// Sets the read-mode text from the type (empty when unknown).
    void SetCdromTypeStr(std::uint8_t type);
    /// 1 when the drive's vendor begins with `vendor` and, unless empty, its
    /// product and revision begin with `product` and `revision` (case-insensitive).
    int CmpModel(const std::string& vendor, const std::string& product, const std::string& revision) const;
    /// Applies one row of the read-mode table (type, mode type, block-size switch, ATAPI flag, text).
    void ApplyCdrTypeRow(const CdrTypeRow& row);

    CDevice* m_pDevice;
    char DriveLetter;
    std::string m_Section;
    std::string m_Description;
    std::int32_t Atapi;
    std::uint8_t CdrType;
    std::string m_ReadModeText;
    std::uint8_t ModeType;
    std::int32_t DriveletterAutoDetect;
    std::int32_t CdrTypeAutoDetect;
    std::int32_t bChangeSS;
    std::uint8_t OrgDensity;
    std::uint16_t orgSectorsize;
};

/// The address of a drive as the system reports it.
struct IOCTL_DRIVE {
    std::uint8_t PortNumber;  // used as the host adapter number
    std::uint8_t TargetId;
    std::uint8_t Lun;
};

/// One entry of the drive table of manager 1.
struct IOCTL_DRIVE_ENTRY {
    IOCTL_DRIVE Drive;
    std::uint8_t InquiryData[56];
    std::uint8_t DeviceType;  // 5 CD-ROM, 0 fixed disk, 10 other
    char DriveLetter;
    std::string DevicePath;   // the system's device node behind the letter
};
