#pragma once
/// @file
/// CScsi: the one object through which the system talks to CD-ROM drives.
/// Manager 0 sends through SG_IO on /dev/sg* (devices addressed by host
/// adapter, target and LUN from sysfs); manager 1 through SG_IO on /dev/sr*
/// (drive letters D, E, ... for sr0, sr1, ...). Virtual drives join both.
/// Every operation returns the library's integer status (Srb.h).
#include <bnacmd/CdText.h>
#include <bnacmd/Devices.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/Srb.h>
#include <bnrecords/Toc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CScsi {
public:
    /// The request block shared by all commands.
    SRB_ExecSCSICmd m_Srb;
    /// Version lines the program writes in after DllInit (hardware summary).
    std::string m_HostVersionText;

    CScsi();
    /// A library object over another device source (tests, tools).
    explicit CScsi(std::shared_ptr<CScsiPlatform> platform);
    ~CScsi();
    CScsi(const CScsi&) = delete;
    CScsi& operator=(const CScsi&) = delete;

    // ---- Transport -------------------------------------------------------
    /// Loads back end 0 or 1 and enumerates the drives; 1 ok, 0 failed.
    int DllInit(std::uint8_t manager);
    /// Unloads and clears everything; returns 1.
    int DllExit();
    /// m_bInitDone; shows a message first when it is 0.
    int IsInitDone();
    int IsScsiInitialized() const { return m_bInitDone; }
    /// Runs one request on the active back end (the integer is not used).
    std::uint32_t SendCmd(SRB_ExecSCSICmd* srb, int unused = 0);
    std::uint32_t SendCmdAspi(SRB_ExecSCSICmd* srb);
    std::uint32_t SendCmdIoctl(SRB_ExecSCSICmd* srb);
    /// Prepares m_Srb for a command to the drive.
    void Init_SRB_ESC(CCdrom cdrom);
    /// Builds the drive table of manager 1; status in bits 8-15, adapters in 0-7.
    std::uint32_t GetSupportInfoIoctl();
    /// Opens the drive behind a letter of the drive table; null when it cannot.
    std::unique_ptr<IScsiDevice> GetFileHandleIoctl(char letter);
    /// Address and INQUIRY data of one drive; 1 ok.
    int GetDriveInfoIoctl(IScsiDevice& handle, IOCTL_DRIVE_ENTRY& entry);
    /// Host adapter inquiry; 0 ok, -1 failed.
    int HaInqCmdAspi(CHostAdapter& adapter, std::uint8_t ha);
    int HaInqCmdIoctl(CHostAdapter& adapter, std::uint8_t ha);
    std::uint32_t GetDeviceTypeAspi(CDevice& device);
    std::uint32_t GetDeviceTypeIoctl(CDevice& device);
    int GetDriveLetterIoctl(CCdrom& cdrom, std::uint8_t index);
    /// Trims a fixed-width text from a drive or adapter.
    static int ShortStr(char* text, int length);

    std::uint8_t GetScsiManager() const { return m_ScsiManager; }
    std::uint8_t GetManagerStatus() const { return m_ManagerStatus; }
    std::uint32_t GetOsVersion() const { return m_OsVersion; }
    const std::string& GetOsVersionText() const { return m_OsVersionText; }
    const std::string& GetAcmdVersion() const { return m_AcmdVersion; }
    const std::string& GetCommonVersion() const { return m_CommonVersion; }
    std::uint16_t GetTimeoutMs() const { return m_TimeoutMs; }
    const std::vector<IOCTL_DRIVE_ENTRY>& GetIoctlDrives() const { return m_IoctlDrives; }
    CScsiPlatform& Platform() { return *m_platform; }
    /// The errno of the last failed system call of a command (0 when none).
    int GetLastSysError() const { return m_LastSysError; }

    // ---- Error decoding -------------------------------------------------
    void GetScsiError(SCSI_ERROR* error, SRB_ExecSCSICmd srb);
    void GetScsiError(SCSI_ERROR* error);
    /// The text ShowScsiError shows for m_Srb (hint or full report).
    std::string FormatScsiError(unsigned long status, const std::string& heading);
    void ShowScsiError(unsigned long status, const char* module, const char* function, const char* action);
    void ShowScsiError(unsigned long status, const std::string& heading);

    // ---- Enumeration and persisted drive data ---------------------------
    /// Bits 16-23 host adapters, 8-15 devices, 0-7 CD-ROM drives; 0 without back end.
    std::uint32_t EnumDevices();
    int GetDriveLetter(CCdrom& cdrom, std::uint8_t cdromIndex);
    /// Manager 0: the sr node of the same address in sysfs, else the disk information request.
    int GetDriveLetterAspi(CCdrom& cdrom, std::uint8_t cdromIndex);
    int GetDiskInfoAspi(CCdrom& cdrom);
    std::uint8_t GetSelectedCdromReg();
    void SetSelectedCdromNr(std::uint8_t nr);
    std::uint8_t SetSelectedCdromReg();
    CCdrom GetSelectedCdrom() const;
    std::uint8_t GetSelectedCdromNr() const { return m_SelectedCdrom; }
    std::uint8_t GetCdromCount() const { return static_cast<std::uint8_t>(m_Cdroms.size()); }
    std::uint8_t GetHaCount() const { return static_cast<std::uint8_t>(m_HostAdapters.size()); }
    int IsCdromAvailable() const { return m_Cdroms.empty() ? 0 : 1; }
    std::vector<CHostAdapter>& HostAdapters() { return m_HostAdapters; }
    std::vector<CDevice>& Devices() { return m_Devices; }
    std::vector<CCdrom>& Cdroms() { return m_Cdroms; }

    // ---- Drive typing, read modes, audio reading ------------------------
    void GetCdromType(CCdrom& cdrom);
    std::uint32_t GetMP2A(CCdrom cdrom, SCSI_MP2A& page);
    std::uint32_t ModeSense(CCdrom cdrom, std::uint8_t page, std::uint8_t* buffer, std::uint16_t length);
    std::uint32_t ModeSelect(CCdrom cdrom, std::uint8_t pageFormat, std::uint8_t* parameters, std::uint16_t length);
    std::uint32_t GetSectorsize(CCdrom& cdrom);
    std::uint32_t SetReadMode(CCdrom cdrom, std::uint8_t audio);
    int SetCDSpeed(CCdrom cdrom, std::uint8_t speed);
    int SetCDSpeedMMC(CCdrom cdrom, std::uint8_t speed);
    int SetCDSpeedSony(CCdrom cdrom, std::uint8_t speed);
    std::uint32_t ReadCD(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                         std::uint16_t blockSize);
    std::uint32_t ReadCD_08(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize);
    std::uint32_t ReadCD_28(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize);
    std::uint32_t ReadCD_D4(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize);
    std::uint32_t ReadCD_D8(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize);
    std::uint32_t ReadCD_BE(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize, std::uint8_t sectorType);

    // ---- TOC, sub-channel, media id -------------------------------------
    int ReadToc(CCdrom cdrom, TOC& toc);
    int LastSessionFirstTrack(CCdrom cdrom, const TOC_RAW& raw);
    /// Ends an audio track before a data track: 11,400 blocks before it when
    /// the data track lies in a later session (first track of the last session
    /// `lastSessionFirstTrack`, 0 for one session), right before it otherwise.
    static void ApplySessionGap(const TOC_RAW& raw, TOC& toc, int lastSessionFirstTrack);
    /// The disc's CD-Text (READ TOC format 5). 1 when the drive answered and
    /// its packs were sound (`text` may be empty: the disc has none); 0 when a
    /// pack was damaged; otherwise the failing status. Shows no message.
    int ReadCdText(CCdrom cdrom, CdTextInfo& text);
    /// Audio hidden before track 1: when the first track starts after the
    /// 2-second pre-gap and the blocks before it hold audible samples,
    /// `blocks` is their number (the first track's block address), else 0.
    /// 1 when the area was read (or there is none), else the failing status.
    int FindHiddenAudio(CCdrom cdrom, const TOC& toc, int& blocks);
    /// True when any 16-bit sample's magnitude is above `threshold`
    /// (8: -72 dBFS, so that dither or a noisy pressing's floor counts as silence).
    static bool HoldsAudibleSamples(const std::uint8_t* pcm, std::size_t bytes, int threshold = 8);
    /// True when the drive is one of the virtual drives (always ready, no spin-up).
    bool IsVirtualDrive(const CCdrom& cdrom) const;
    /// What the loader of a virtual drive's image read over or repaired
    /// (empty for real drives).
    std::vector<std::string> ImageWarnings(const CCdrom& cdrom) const;
    int ReadTocRaw(CCdrom cdrom, std::uint8_t* buffer, int msf, std::uint8_t format, std::uint8_t trackOrSession);
    static void FillTocRaw(TOC_RAW& raw, const std::uint8_t* answer);
    int ReadTrackInfo(CCdrom cdrom, std::uint8_t* buffer, unsigned long value, int isTrackNumber);
    std::uint32_t ReadSC(CCdrom cdrom, std::uint8_t* buffer, std::uint8_t format, std::uint8_t track, int msf);
    std::uint32_t ReadSC_MCN(CCdrom cdrom, TOC& toc);
    std::uint32_t ReadSC_ISRC(CCdrom cdrom, TOC& toc, std::uint8_t trackIndex);
    std::uint32_t ReadSC_CurPos(CCdrom cdrom, SCSI_SQC_CURRENT_POSITION& position, int msf);
    std::uint32_t ReadCdromCapacity(CCdrom cdrom, TOC& toc);
    int GetMediaId(TOC* toc, char driveLetter, char* mediaId);
    static int GetMediaIdToc(TOC* toc, char* mediaId);
    /// Volume serial, MCI identity and the DOS request do not exist here:
    /// -11 for letter "?", otherwise -1, -13 and -1 (mediaId "unknown").
    int GetMediaIdVolInfo(char driveLetter, char* mediaId);
    int GetMediaIdMci(char driveLetter, char* mediaId);
    int GetMediaId21h(char driveLetter, char* mediaId);

    // ---- Transport control ---------------------------------------------
    std::uint32_t TestUnitReady(CCdrom cdrom);
    std::uint32_t Inquiry(CDevice& device);
    std::uint32_t PlayMsf(CCdrom cdrom, unsigned long start, unsigned long length);
    int StopPause(CCdrom cdrom, std::uint8_t resume);
    std::uint32_t AllowPrevent(CCdrom cdrom, std::uint8_t prevent);
    std::uint32_t StopStartUnit(CCdrom cdrom, std::uint8_t start);
    std::uint32_t EjectLoad(CCdrom cdrom, std::uint8_t load);
    int ResetDevice(CCdrom cdrom);

    // ---- Device settings ------------------------------------------------
    /// Opens the device settings dialog through the installed runner
    /// (BnSetDeviceSettingsRunner, DeviceSettings.h); 1 when closed with OK.
    int DlgDeviceSettings();
    /// The hardware summary text (written by the export of the device settings).
    std::string HardwareSummary() const;

private:
    class CAspiLayer;
    std::uint32_t SendAspi(void* srb);
    std::uint32_t EndDllInit();

    std::shared_ptr<CScsiPlatform> m_platform;
    std::unique_ptr<CAspiLayer> m_aspi;  // manager 0's layer while "loaded"
    std::uint8_t m_ScsiManager = 255;
    std::uint8_t m_ManagerStatus = 0;
    std::uint32_t m_OsVersion = 0;
    std::string m_OsVersionText;
    std::string m_AcmdVersion, m_CommonVersion;
    std::uint16_t m_TimeoutMs = 5000;
    int (CScsi::*m_pHaInqCmd)(CHostAdapter&, std::uint8_t) = nullptr;
    std::uint32_t (CScsi::*m_pGetDeviceType)(CDevice&) = nullptr;
    int (CScsi::*m_pGetDriveLetter)(CCdrom&, std::uint8_t) = nullptr;
    std::vector<IOCTL_DRIVE_ENTRY> m_IoctlDrives;  // at most 26
    int m_bInitDone = 0;
    std::uint8_t m_HaCount = 0;
    std::uint8_t m_SelectedCdrom = 255;
    int m_LastSysError = 0;
    std::vector<CHostAdapter> m_HostAdapters;
    std::vector<CDevice> m_Devices;
    std::vector<CCdrom> m_Cdroms;
};
