// Device enumeration, drive letters, persisted drive data.
#include <bnacmd/Scsi.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include "AspiLayer.h"

#include <cstring>
#include <strings.h>

namespace {

// Inquiry texts are padded with blanks; leading ones and other white space stay.
std::string TrimRight(const char* text)
{
    std::string s = text;
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// With byMaxTargets at 0 an adapter that was never filled in has no targets to scan.
void CHostAdapter::Reset()
{
    byScsiId = 255;
    std::memset(szManagerId, 0, sizeof szManagerId);
    std::memset(szIdentifier, 0, sizeof szIdentifier);
    dwMaxTransfer = 0;
    byMaxTargets = 0;
    bResidual = 0;
    dwAlignMask = 0;
    std::memset(byUnique, 0, sizeof byUnique);
}

// 255 marks the address, version and type as not yet known.
void CDevice::Reset()
{
    byHaId = byTarget = byLun = 255;
    std::memset(byInquiry, 0, sizeof byInquiry);
    std::memset(szVendorId, 0, sizeof szVendorId);
    std::memset(szProductId, 0, sizeof szProductId);
    std::memset(szProductVer, 0, sizeof szProductVer);
    std::memset(szVendorSpecific, 0, sizeof szVendorSpecific);
    byAnsiVersion = 255;
    strAnsiVersion.clear();
    bRelAdr = bWBus32 = bWBus16 = bSync = bLinked = bCmdQue = bSftRe = 0;
    byDeviceType = 255;
    strDeviceType.clear();
}

// The table covers types 0 to 9, and 5 is the one EnumDevices takes as a CD-ROM drive. Larger
// values, such as the 31 and 255 set on a failed query, read "Unknown Device".
void CDevice::SetDeviceType(std::uint8_t type)
{
    static const char* const kTypes[] = {"Disk Device",    "Tape Device",           "Printer Device",
                                         "Processor",      "WORM Device",           "CD-ROM Device",
                                         "Scanner Device", "Optical Memory Device", "Medium Changer Device",
                                         "Communication Device"};
    byDeviceType = type;
    strDeviceType = type < 10 ? kTypes[type] : "Unknown Device";
}

void CDevice::SetScsiVersion(std::uint8_t version)
{
    byAnsiVersion = version;
    strAnsiVersion = version == 0 ? "MMC/ ATAPI" : version == 1 ? "SCSI-1" : version == 2 ? "SCSI-2" : "SCSI-2 or higher";
}

// Both auto-detect flags start on, so a drive without stored data has its letter and type looked
// up.
void CCdrom::Reset()
{
    m_pDevice = nullptr;
    DriveLetter = '?';
    m_Section.clear();
    m_Description.clear();
    Atapi = 0;
    CdrType = 255;
    m_ReadModeText.clear();
    ModeType = 255;
    DriveletterAutoDetect = 1;
    CdrTypeAutoDetect = 1;
    bChangeSS = 0;
    OrgDensity = 0;
    orgSectorsize = 0;
}

// Takes over the stored settings if the section's model fits the device, else changes nothing and
// returns 0. m_Section and m_pDevice must be set before. A section that does not exist yields
// empty names, which CmpModel accepts, so a new drive gets the defaults given here, such as
// CdrType 2 and ModeType 0.
int CCdrom::GetCdromRegData()
{
    const CBnProfile& p = BnProfile();
    const std::string vendor = p.GetProfileString(m_Section, "VendorId", "");
    const std::string product = p.GetProfileString(m_Section, "ProductId", "");
    const std::string revision = p.GetProfileString(m_Section, "ProductVer", "");
    const int letterAuto = p.GetProfileInt(m_Section, "DriveletterAutoDetect", 1);
    const std::string letter = p.GetProfileString(m_Section, "Driveletter", "?");
    const int typeAuto = p.GetProfileInt(m_Section, "CdrTypeAutoDetect", 1);
    const int type = p.GetProfileInt(m_Section, "CdrType", 2);
    const int modeType = p.GetProfileInt(m_Section, "ModeType", 0);
    const int changeSS = p.GetProfileInt(m_Section, "ChangeSS", 0);
    const int atapi = p.GetProfileInt(m_Section, "Atapi", 0);
    if (!CmpModel(vendor, product, revision)) return 0;
    DriveletterAutoDetect = letterAuto;
    // Only the first character counts; an empty entry would have none, hence the '?'.
    DriveLetter = letter.empty() ? '?' : letter[0];
    CdrTypeAutoDetect = typeAuto;
    CdrType = static_cast<std::uint8_t>(type);
    SetCdromTypeStr(CdrType);
    ModeType = static_cast<std::uint8_t>(modeType);
    bChangeSS = changeSS;
    Atapi = atapi;
    return 1;
}

// Writes the keys that GetCdromRegData reads, so the two must change together. Without a device
// the model names are stored empty.
int CCdrom::SetCdromRegData()
{
    const CBnProfile& p = BnProfile();
    p.WriteProfileString(m_Section, "VendorId", m_pDevice ? m_pDevice->szVendorId : "");
    p.WriteProfileString(m_Section, "ProductId", m_pDevice ? m_pDevice->szProductId : "");
    p.WriteProfileString(m_Section, "ProductVer", m_pDevice ? m_pDevice->szProductVer : "");
    p.WriteProfileInt(m_Section, "DriveletterAutoDetect", DriveletterAutoDetect);
    p.WriteProfileString(m_Section, "Driveletter", std::string(1, DriveLetter));
    p.WriteProfileInt(m_Section, "CdrTypeAutoDetect", CdrTypeAutoDetect);
    p.WriteProfileInt(m_Section, "CdrType", CdrType);
    p.WriteProfileInt(m_Section, "ModeType", ModeType);
    p.WriteProfileInt(m_Section, "ChangeSS", bChangeSS);
    p.WriteProfileInt(m_Section, "Atapi", Atapi);
    return 1;
}

// The stored names need only be the start of the device's names, without regard to case: a stored
// "abc" fits "ABCDEF", while "abcdef" does not fit "ABC". An empty stored name fits whatever the
// device reports.
int CCdrom::CmpModel(const std::string& vendor, const std::string& product, const std::string& revision) const
{
    if (!m_pDevice) return 0;
    auto begins = [](const char* have, const std::string& want) {
        return strncasecmp(have, want.c_str(), want.size()) == 0 && std::strlen(have) >= want.size();
    };
    if (!begins(m_pDevice->szVendorId, vendor)) return 0;
    if (!product.empty() && !begins(m_pDevice->szProductId, product)) return 0;
    if (!revision.empty() && !begins(m_pDevice->szProductVer, revision)) return 0;
    return 1;
}

// Probes hosts, targets and LUNs through the method pointers DllInit has set, then builds a CCdrom
// for each device of type 5. The lists are emptied first, which invalidates m_pDevice in CCdrom
// copies taken before.
std::uint32_t CScsi::EnumDevices()
{
    m_HostAdapters.clear();
    m_Devices.clear();
    m_Cdroms.clear();
    if (!m_bInitDone || !m_pHaInqCmd) return 0;

    auto box = BnUiHost().CreateCancelBox();
    auto say = [&](const std::string& line) {
        if (box) box->SetTexts("Collecting hardware information", line);
        BnUiHost().PumpMessages();
    };
    if (box) box->Show(true);
    say("One moment please, scanning SCSI bus");

    for (int h = 0; h < m_HaCount; ++h) {
        say(BnFormat("One moment please, checking hostadapter # %i", h + 1));
        CHostAdapter adapter;
        const int inquiry = (this->*m_pHaInqCmd)(adapter, static_cast<std::uint8_t>(h));
        // Stored even if the inquiry failed, so that the index in the list stays equal to the host
        // number.
        m_HostAdapters.push_back(adapter);
        if (inquiry != 0) continue;
        // Eight LUNs per target: an adapter with 8 targets takes 64 probes.
        for (int t = 0; t < adapter.byMaxTargets; ++t)
            for (int l = 0; l < 8; ++l) {
                say(BnFormat("One moment please, checking device HAN %i, ID %i, LUN %i", h, t, l));
                CDevice device;
                device.byHaId = static_cast<std::uint8_t>(h);
                device.byTarget = static_cast<std::uint8_t>(t);
                device.byLun = static_cast<std::uint8_t>(l);
                // The type query comes first, so Inquiry is not sent to an address that did not
                // answer.
                if ((this->*m_pGetDeviceType)(device) == SS_COMP && Inquiry(device) == SS_COMP) m_Devices.push_back(device);
            }
    }

    // A second pass is needed because the drives keep pointers into m_Devices; a push_back after
    // this point could move the elements and leave those pointers dangling.
    for (CDevice& device : m_Devices) {
        if (device.byDeviceType != 5) continue;
        CCdrom cdrom;
        cdrom.m_pDevice = &device;
        cdrom.m_Description = TrimRight(device.szVendorId) + " " + TrimRight(device.szProductId) + " " +
                              TrimRight(device.szProductVer);
        // Two digits each for host, target and LUN: host 1, target 0, LUN 0 gives SCSI\010000. The
        // section must be known before the stored data is read.
        cdrom.m_Section = BnFormat("SCSI\\%02i%02i%02i", device.byHaId, device.byTarget, device.byLun);
        // Stored settings are loaded first because they hold the flags that decide whether letter
        // and type are detected anew. The outcome is written back last, so detected values are
        // kept as well.
        cdrom.GetCdromRegData();
        GetSectorsize(cdrom);
        if (cdrom.DriveletterAutoDetect) GetDriveLetter(cdrom, static_cast<std::uint8_t>(m_Cdroms.size()));
        if (cdrom.CdrTypeAutoDetect) GetCdromType(cdrom);
        cdrom.SetCdromRegData();
        m_Cdroms.push_back(cdrom);
    }
    if (box) box->Show(false);
    // Packs adapters, devices and drives into one byte each: 1 adapter, 3 devices and 2 drives
    // give 0x010302.
    return (static_cast<std::uint32_t>(m_HostAdapters.size() & 0xFF) << 16) |
           (static_cast<std::uint32_t>(m_Devices.size() & 0xFF) << 8) | (m_Cdroms.size() & 0xFF);
}

int CScsi::GetDriveLetter(CCdrom& cdrom, std::uint8_t cdromIndex)
{
    if (!m_pGetDriveLetter) return 0;
    return (this->*m_pGetDriveLetter)(cdrom, cdromIndex);
}

// Returns 1 if a letter was found. The drive's old letter is discarded first, and the layer's disk
// information is asked if no sr node fits.
int CScsi::GetDriveLetterAspi(CCdrom& cdrom, std::uint8_t)
{
    cdrom.DriveLetter = '?';
    if (!cdrom.m_pDevice) return 0;
    // The sr node of the same address gives the letter (D for sr0, ...).
    for (const auto& n : bnacmd::ScanSysfs(m_platform->sysfsRoot, true))
        if (n.host == cdrom.m_pDevice->byHaId && n.target == cdrom.m_pDevice->byTarget &&
            n.lun == cdrom.m_pDevice->byLun && n.channel == 0)
            cdrom.DriveLetter = bnacmd::LetterOfSr(std::atoi(n.name.c_str() + 2));
    if (cdrom.DriveLetter == '?') GetDiskInfoAspi(cdrom);
    return cdrom.DriveLetter != '?' ? 1 : 0;
}

int CScsi::GetDiskInfoAspi(CCdrom& cdrom)
{
    if (m_ScsiManager != 0 || !cdrom.m_pDevice) return 1;
    SRB_GetDiskInfo srb{};
    srb.SRB_Cmd = SC_GET_DISK_INFO;
    srb.SRB_HaId = cdrom.m_pDevice->byHaId;
    srb.SRB_Flags = 0x50;
    srb.SRB_Target = cdrom.m_pDevice->byTarget;
    srb.SRB_Lun = cdrom.m_pDevice->byLun;
    const std::uint32_t status = SendAspi(&srb);
    // Drive number 3 becomes 'D'; numbers from 26 up have no letter and leave the drive as it was.
    if (status == SS_COMP && (srb.SRB_DriveFlags & 3) != 3 && srb.SRB_Int13HDriveInfo < 26)
        cdrom.DriveLetter = static_cast<char>('A' + srb.SRB_Int13HDriveInfo);
    return static_cast<int>(status);
}

// Looks for the stored drive by address and by exact, case-sensitive model names, so another drive
// at the same address is not mistaken for it. If none fits, the first drive is selected and
// overwrites the stored choice; with no drives the result is 255.
std::uint8_t CScsi::GetSelectedCdromReg()
{
    const CBnProfile& p = BnProfile();
    const int han = p.GetProfileInt("SCSI", "HAN", 255);
    const int tan = p.GetProfileInt("SCSI", "TAN", 255);
    const int lun = p.GetProfileInt("SCSI", "LUN", 255);
    const std::string vendor = p.GetProfileString("SCSI", "VendorId", "");
    const std::string product = p.GetProfileString("SCSI", "ProductId", "");
    const std::string revision = p.GetProfileString("SCSI", "ProductVer", "");
    m_SelectedCdrom = 255;
    for (std::size_t i = 0; i < m_Cdroms.size(); ++i) {
        const CDevice* d = m_Cdroms[i].m_pDevice;
        if (d && d->byHaId == han && d->byTarget == tan && d->byLun == lun && vendor == d->szVendorId &&
            product == d->szProductId && revision == d->szProductVer) {
            m_SelectedCdrom = static_cast<std::uint8_t>(i);
            return m_SelectedCdrom;
        }
    }
    if (!m_Cdroms.empty()) SetSelectedCdromNr(0);
    return m_SelectedCdrom;
}

// The number is kept even if it is out of range, but then nothing is stored and GetSelectedCdrom
// returns an empty CCdrom.
void CScsi::SetSelectedCdromNr(std::uint8_t nr)
{
    m_SelectedCdrom = nr;
    SetSelectedCdromReg();
}

// Saves address and model names together, since GetSelectedCdromReg demands that both fit. Returns
// 255 without writing if no valid drive is selected.
std::uint8_t CScsi::SetSelectedCdromReg()
{
    if (m_SelectedCdrom >= m_Cdroms.size() || !m_Cdroms[m_SelectedCdrom].m_pDevice) return 255;
    const CDevice* d = m_Cdroms[m_SelectedCdrom].m_pDevice;
    const CBnProfile& p = BnProfile();
    p.WriteProfileInt("SCSI", "HAN", d->byHaId);
    p.WriteProfileInt("SCSI", "TAN", d->byTarget);
    p.WriteProfileInt("SCSI", "LUN", d->byLun);
    p.WriteProfileString("SCSI", "VendorId", d->szVendorId);
    p.WriteProfileString("SCSI", "ProductId", d->szProductId);
    p.WriteProfileString("SCSI", "ProductVer", d->szProductVer);
    return m_SelectedCdrom;
}

// The copy's m_pDevice still points into m_Devices, so it is good until the next EnumDevices or
// DllExit.
CCdrom CScsi::GetSelectedCdrom() const
{
    if (m_SelectedCdrom < m_Cdroms.size()) return m_Cdroms[m_SelectedCdrom];
    return CCdrom();
}
