#pragma once
/// @file
/// The request blocks of the drive command library, in the layout of the
/// classic host-adapter command interface, laid out for LP64 (pointers are 8
/// bytes, so offsets differ from the 32-bit original but fields and meaning
/// are the same). Every drive command fills one SRB_ExecSCSICmd; the back
/// ends translate it into the system's pass-through request.
#include <cstddef>
#include <cstdint>
#include <string>

// Request codes (SRB_Cmd).
enum : std::uint8_t {
    SC_HA_INQUIRY = 0x00,
    SC_GET_DEV_TYPE = 0x01,
    SC_EXEC_SCSI_CMD = 0x02,
    SC_RESET_DEV = 0x04,
    SC_GET_DISK_INFO = 0x06,
};

// Request flags (SRB_Flags).
enum : std::uint8_t {
    SRB_DIR_IN = 0x08,
    SRB_DIR_OUT = 0x10,
    SRB_EVENT_NOTIFY = 0x40,
};

// Request status values (SRB_Status and the results of SendCmd).
enum : std::uint32_t {
    SS_PENDING = 0x00,
    SS_COMP = 0x01,
    SS_ABORTED = 0x02,
    SS_ERR = 0x04,
    SS_INVALID_HA = 0x81,
    SS_NO_DEVICE = 0x82,
    SS_INVALID_SRB = 0xE0,
    SS_NO_ASPI = 0xE3,       // no back end loaded
    SS_FAILED_INIT = 0xE4,   // event could not be created
    SS_NO_ADAPTERS = 0xE8,
    SS_OPEN_FAILED = 0xF1,   // the drive device could not be opened
};

// Host adapter status values (SRB_HaStat). The last two are this library's
// own: the system refused the pass-through call, or the device delivered
// fewer bytes than a read asked for.
enum : std::uint8_t {
    HASTAT_OK = 0x00,
    HASTAT_TIMEOUT = 0x09,
    HASTAT_SEL_TO = 0x11,
    HASTAT_DO_DU = 0x12,  // data over-run or under-run
    HASTAT_PERMISSION = 0xE0,
    HASTAT_SYSCALL = 0xE1,
};

// SCSI status bytes (SRB_TargStat).
enum : std::uint8_t {
    STATUS_GOOD = 0x00,
    STATUS_CHKCOND = 0x02,
    STATUS_BUSY = 0x08,
};

inline constexpr int SENSE_LEN = 14;

struct SRB_ExecSCSICmd {
    std::uint8_t SRB_Cmd;        // SC_EXEC_SCSI_CMD
    std::uint8_t SRB_Status;     // completion status
    std::uint8_t SRB_HaId;       // host adapter number
    std::uint8_t SRB_Flags;      // SRB_EVENT_NOTIFY | SRB_DIR_IN / SRB_DIR_OUT
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint16_t SRB_Rsvd1;
    std::uint32_t SRB_BufLen;
    std::uint8_t* SRB_BufPointer;
    std::uint8_t SRB_SenseLen;
    std::uint8_t SRB_CDBLen;
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    std::uint8_t SRB_Rsvd1b[4];
    void* SRB_PostProc;
    void* SRB_Rsvd2;
    std::uint8_t SRB_Rsvd3[16];
    std::uint8_t CDBByte[16];
    std::uint8_t SenseArea[SENSE_LEN + 2];  // 0 response code, 2 key, 12 ASC, 13 ASCQ
};
static_assert(sizeof(SRB_ExecSCSICmd) == 96);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufLen) == 12);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_BufPointer) == 16);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_SenseLen) == 24);
static_assert(offsetof(SRB_ExecSCSICmd, SRB_PostProc) == 32);
static_assert(offsetof(SRB_ExecSCSICmd, CDBByte) == 64);
static_assert(offsetof(SRB_ExecSCSICmd, SenseArea) == 80);

/// Host adapter inquiry (60 bytes, no pointers: the original layout).
struct SRB_HAInquiry {
    std::uint8_t SRB_Cmd;  // SC_HA_INQUIRY
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t HA_Count;
    std::uint8_t HA_SCSI_ID;
    std::uint8_t HA_ManagerId[16];
    std::uint8_t HA_Identifier[16];
    std::uint8_t HA_Unique[16];
    std::uint16_t HA_Rsvd1;
};
static_assert(sizeof(SRB_HAInquiry) == 60);
static_assert(offsetof(SRB_HAInquiry, HA_SCSI_ID) == 9);
static_assert(offsetof(SRB_HAInquiry, HA_ManagerId) == 10);
static_assert(offsetof(SRB_HAInquiry, HA_Identifier) == 26);
static_assert(offsetof(SRB_HAInquiry, HA_Unique) == 42);

/// Device-type request.
struct SRB_GDEVBlock {
    std::uint8_t SRB_Cmd;  // SC_GET_DEV_TYPE
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint8_t SRB_DeviceType;
    std::uint8_t SRB_Rsvd1;
};
static_assert(offsetof(SRB_GDEVBlock, SRB_DeviceType) == 10);

/// Bus device reset request.
struct SRB_BusDeviceReset {
    std::uint8_t SRB_Cmd;  // SC_RESET_DEV
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint8_t SRB_Rsvd1[12];
    std::uint8_t SRB_HaStat;
    std::uint8_t SRB_TargStat;
    void* SRB_PostProc;
    void* SRB_Rsvd2;
    std::uint8_t SRB_Rsvd3[16];
    std::uint8_t CDBByte[16];
};

/// Disk drive information request.
struct SRB_GetDiskInfo {
    std::uint8_t SRB_Cmd;  // SC_GET_DISK_INFO
    std::uint8_t SRB_Status;
    std::uint8_t SRB_HaId;
    std::uint8_t SRB_Flags;
    std::uint32_t SRB_Hdr_Rsvd;
    std::uint8_t SRB_Target;
    std::uint8_t SRB_Lun;
    std::uint8_t SRB_DriveFlags;
    std::uint8_t SRB_Int13HDriveInfo;  // the drive's letter number (0 = A)
    std::uint8_t SRB_Heads;
    std::uint8_t SRB_Sectors;
    std::uint8_t SRB_Rsvd1[10];
};
static_assert(offsetof(SRB_GetDiskInfo, SRB_DriveFlags) == 10);
static_assert(offsetof(SRB_GetDiskInfo, SRB_Int13HDriveInfo) == 11);

/// A decoded drive error.
struct SCSI_ERROR {
    std::uint8_t byErrorCode = 0;  // sense byte 0 & 7Fh
    std::uint8_t bySenseKey = 0;   // sense byte 2 & 0Fh
    std::uint8_t byAsc = 0;        // sense byte 12
    std::uint8_t byAscq = 0;       // sense byte 13
    std::uint8_t byTargetStatus = 0;
    std::string strSenseKey;
    std::string strDescription;
};

/// Sense data as a value: shared by the error decoder and the virtual drive.
struct ScsiSense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    bool operator==(const ScsiSense&) const = default;
};

/// The name of a sense key ("Medium Error"); empty for 15.
const char* ScsiSenseKeyName(std::uint8_t key);
/// The description of an ASC/ASCQ pair; empty when none is known.
std::string ScsiAscDescription(std::uint8_t asc, std::uint8_t ascq);
