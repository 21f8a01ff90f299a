// The device settings dialog's model, the test record and the hardware summary.
#include <bnacmd/DeviceSettings.h>
#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

// Holds the logic behind a device settings dialog whose window is supplied from outside.
// CScsi::DlgDeviceSettings builds a CDeviceSettingsModel, which copies the drive list, and hands
// it to the runner registered beforehand. The model offers rows for display and setters that work
// on the copies; Ok writes them back to the CScsi object and switches the SCSI manager when
// another one was chosen. TestRecord tries the working drive's settings before they are stored,
// and ExportSummary saves the text that CScsi::HardwareSummary puts together.
DeviceSettingsRunner& Runner()
{
    // A function-local static is built on first use, so a runner can be registered even while
    // other static objects are still being initialised.
    static DeviceSettingsRunner runner;
    return runner;
}

const char* YesNo(int v) { return v ? "Yes" : "No"; }

}  // namespace

void BnSetDeviceSettingsRunner(DeviceSettingsRunner runner) { Runner() = std::move(runner); }

// Returns 1 once the runner has answered IDOK, even if a later round is cancelled, and 0
// otherwise. Another round follows when Ok reports that it tried to change the manager, so the
// user sees the drives listed afterwards.
int CScsi::DlgDeviceSettings()
{
    if (!Runner()) return 0;
    int result = 0;
    while (true) {
        // Built anew in each round: the copies in the old model predate DllExit and DllInit and
        // may no longer match the library's list.
        CDeviceSettingsModel model(*this);
        if (Runner()(model) != IDOK) break;
        result = 1;
        if (!model.Ok()) break;
    }
    return result;
}

CDeviceSettingsModel::CDeviceSettingsModel(CScsi& scsi) : m_scsi(scsi)
{
    // A working copy, so that leaving the dialog without Ok drops the changes made to the drives.
    m_drives = scsi.Cdroms();
    const int selected = scsi.GetSelectedCdromNr();
    // A selected number past the end falls back to drive 0. With no drives m_working is 0 as well
    // but points at nothing, which is why the methods below test m_drives.empty() before they
    // index.
    m_working = selected < static_cast<int>(m_drives.size()) ? selected : 0;
    m_manager = scsi.GetScsiManager() == 1 ? 1 : 0;
}

// Builds two roots, host adapters and devices, straight from m_scsi and not from the copied
// drives, so it describes the hardware as the library last listed it.
std::vector<CDeviceSettingsModel::TreeNode> CDeviceSettingsModel::Tree() const
{
    std::vector<TreeNode> roots;
    const auto& adapters = m_scsi.HostAdapters();
    TreeNode ha{BnFormat(adapters.size() == 1 ? "Host-Adapter: %i" : "Host-Adapters: %i", static_cast<int>(adapters.size())),
                {}};
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const CHostAdapter& a = adapters[i];
        // Numbers count from 1 here but from 0 in HardwareSummary: the adapter shown as HA#01
        // appears there as HA# 00.
        TreeNode n{BnFormat("HA#%02i: %s", static_cast<int>(i + 1), a.szIdentifier), {}};
        n.children.push_back({BnFormat("SCSI-Manager: %s", a.szManagerId), {}});
        n.children.push_back({BnFormat("SCSI-ID: %i", a.byScsiId), {}});
        n.children.push_back({BnFormat("Maximum Targets: %i", a.byMaxTargets), {}});
        n.children.push_back({BnFormat("Maximum transfer length: %i", static_cast<int>(a.dwMaxTransfer)), {}});
        n.children.push_back({BnFormat("Residual byte count supported: %s", YesNo(a.bResidual)), {}});
        n.children.push_back({BnFormat("Allignment: %i-byte", static_cast<int>(a.dwAlignMask)), {}});
        ha.children.push_back(n);
    }
    roots.push_back(ha);
    const auto& devices = m_scsi.Devices();
    TreeNode dev{BnFormat(devices.size() == 1 ? "Device: %i" : "Devices: %i", static_cast<int>(devices.size())), {}};
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const CDevice& d = devices[i];
        TreeNode n{BnFormat("Device#%02i: %s->%s %s %s", static_cast<int>(i + 1), d.strDeviceType.c_str(), d.szVendorId,
                            d.szProductId, d.szProductVer),
                   {}};
        n.children.push_back({BnFormat("HAN: %i", d.byHaId), {}});
        n.children.push_back({BnFormat("ID: %i", d.byTarget), {}});
        n.children.push_back({BnFormat("LUN: %i", d.byLun), {}});
        n.children.push_back({BnFormat("ANSI standard: %i", d.byAnsiVersion), {}});
        n.children.push_back({BnFormat("SCSI standard: %s", d.strAnsiVersion.c_str()), {}});
        n.children.push_back({BnFormat("Supporting relative address mode: %s", YesNo(d.bRelAdr)), {}});
        n.children.push_back({BnFormat("Supporting 32-bit data transfer: %s", YesNo(d.bWBus32)), {}});
        n.children.push_back({BnFormat("Supporting 16-bit data transfer: %s", YesNo(d.bWBus16)), {}});
        n.children.push_back({BnFormat("Supporting synchrounus data transfer: %s", YesNo(d.bSync)), {}});
        n.children.push_back({BnFormat("Supporting linked commands: %s", YesNo(d.bLinked)), {}});
        n.children.push_back({BnFormat("Supporting command queuing: %s", YesNo(d.bCmdQue)), {}});
        n.children.push_back({BnFormat("Supporting software reset: %s", YesNo(d.bSftRe)), {}});
        dev.children.push_back(n);
    }
    roots.push_back(dev);
    return roots;
}

std::vector<std::string> CDeviceSettingsModel::DriveLines() const
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < m_drives.size(); ++i) {
        const CCdrom& c = m_drives[i];
        // A drive without a device record still gets its line, with 255 for adapter, target and
        // LUN and empty texts, so that line numbers stay in step with SelectDrive's index.
        const CDevice* d = c.m_pDevice;
        lines.push_back(BnFormat("CDR#%02i (HAN %i, ID %i, LUN %i, Drive: %c): %s %s %s", static_cast<int>(i + 1),
                                 d ? d->byHaId : 255, d ? d->byTarget : 255, d ? d->byLun : 255, c.DriveLetter,
                                 d ? d->szVendorId : "", d ? d->szProductId : "", d ? d->szProductVer : ""));
    }
    return lines;
}

// The order is that of kCdrTypeRows, since ReadModeRow returns and ChooseReadMode takes an index
// into the same table.
std::vector<std::string> CDeviceSettingsModel::ReadModeEntries()
{
    std::vector<std::string> rows;
    for (const CdrTypeRow& r : kCdrTypeRows) rows.push_back(r.text);
    return rows;
}

// Gives 25 rows: 0 to 23 are C: to Z:, and row 24 is "?" for a drive without a letter. LetterRow
// and ChooseLetter depend on this numbering.
std::vector<std::string> CDeviceSettingsModel::LetterEntries()
{
    std::vector<std::string> rows;
    for (char c = 'C'; c <= 'Z'; ++c) rows.push_back(std::string(1, c) + ":");
    rows.push_back("?");
    return rows;
}

bool CDeviceSettingsModel::ReadModeAuto() const
{
    return m_drives.empty() ? false : m_drives[static_cast<std::size_t>(m_working)].CdrTypeAutoDetect != 0;
}

int CDeviceSettingsModel::ReadModeRow() const
{
    if (m_drives.empty()) return 0;
    for (int i = 0; i < 8; ++i)
        if (kCdrTypeRows[i].cdrType == m_drives[static_cast<std::size_t>(m_working)].CdrType) return i;
    // A type that none of the eight rows carries is shown as row 0.
    return 0;
}

bool CDeviceSettingsModel::LetterAuto() const
{
    return m_drives.empty() ? false : m_drives[static_cast<std::size_t>(m_working)].DriveletterAutoDetect != 0;
}

int CDeviceSettingsModel::LetterRow() const
{
    if (m_drives.empty()) return 24;
    // Lower-case letters are folded first, so 'e' and 'E' both give row 2 ('E' - 'C'). What lies
    // outside C to Z, '?' included, gives row 24.
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(m_drives[static_cast<std::size_t>(m_working)].DriveLetter)));
    return c >= 'C' && c <= 'Z' ? c - 'C' : 24;
}

void CDeviceSettingsModel::SelectDrive(int index)
{
    // An index out of range is ignored and the former drive stays selected, which keeps m_working
    // usable as an index as long as there are drives.
    if (index >= 0 && index < static_cast<int>(m_drives.size())) m_working = index;
}

void CDeviceSettingsModel::SetReadModeDetection(bool automatic)
{
    if (m_drives.empty()) return;
    CCdrom& c = m_drives[static_cast<std::size_t>(m_working)];
    c.CdrTypeAutoDetect = automatic ? 1 : 0;
    // Switching detection on calls GetCdromType at once on the copy; switching it off leaves the
    // read mode as it stands.
    if (automatic) m_scsi.GetCdromType(c);
}

void CDeviceSettingsModel::ChooseReadMode(int row)
{
    if (m_drives.empty() || row < 0 || row >= 8) return;
    m_drives[static_cast<std::size_t>(m_working)].ApplyCdrTypeRow(kCdrTypeRows[row]);
}

void CDeviceSettingsModel::SetLetterDetection(bool automatic)
{
    if (m_drives.empty()) return;
    CCdrom& c = m_drives[static_cast<std::size_t>(m_working)];
    c.DriveletterAutoDetect = automatic ? 1 : 0;
    if (automatic) m_scsi.GetDriveLetter(c, static_cast<std::uint8_t>(m_working));
}

void CDeviceSettingsModel::ChooseLetter(int row)
{
    if (m_drives.empty() || row < 0 || row > 24) return;
    // The reverse of LetterRow: row 2 gives 'C' + 2, which is 'E', and row 24 gives '?'.
    m_drives[static_cast<std::size_t>(m_working)].DriveLetter = row == 24 ? '?' : static_cast<char>('C' + row);
}

namespace {
// The managers as the start-up report names them (manager 0 and 1).
constexpr const char* kGenericManager = "generic SCSI manager (SG_IO on /dev/sg*)";
constexpr const char* kInternalManager = "internal SCSI manager (SG_IO on /dev/sr*)";
// Starts with a line break because SetManager and Ok append it straight to a finished sentence.
constexpr const char* kGenericNeeds = "\nMake sure that the generic SCSI driver (sg) is loaded and that you may open "
                                      "the drive's /dev/sg* device.";
}  // namespace

// Notes the choice and tells the user about it. The change itself takes place in Ok, so a
// cancelled dialog leaves the running manager alone.
void CDeviceSettingsModel::SetManager(int manager)
{
    m_manager = manager == 1 ? 1 : 0;
    std::string text;
    if (m_manager == 1) {
        text = BnFormat("You selected to change the SCSI manager to the %s.", kInternalManager);
        // The warning does not undo the choice: m_manager stays 1 and Ok will try the switch.
        if (m_scsi.GetOsVersion() < 10)
            text += BnFormat("\n\nYour current system cannot use it.\nPlease switch back to the %s.", kGenericManager);
    } else {
        text = BnFormat("You selected to change the SCSI manager to the %s.", kGenericManager) + kGenericNeeds;
    }
    text += "\n\nTo use the new SCSI manager press the OK button of the Device settings dialog.";
    BnMessageBox(text, MB_OK | MB_ICONINFORMATION, "Trovast information");
}

// Stores the settings and, if need be, changes the manager. False ends the loop in
// DlgDeviceSettings; true, returned also after a failed switch, makes it start again with a fresh
// model.
bool CDeviceSettingsModel::Ok()
{
    auto& library = m_scsi.Cdroms();
    // This and the loop below come before DllExit, while the library's list is still the one the
    // copies were taken from.
    if (!m_drives.empty()) m_scsi.SetSelectedCdromNr(static_cast<std::uint8_t>(m_working));
    for (std::size_t i = 0; i < m_drives.size() && i < library.size(); ++i) {
        library[i] = m_drives[i];
        library[i].SetCdromRegData();
    }
    const int previous = m_scsi.GetScsiManager();
    // If the running manager is neither 0 nor 1, say 2, the constructor has set m_manager to 0, so
    // the two differ and pressing OK alone leads to a switch to manager 0.
    if (m_manager == previous) return false;
    m_scsi.DllExit();
    if (!m_scsi.DllInit(static_cast<std::uint8_t>(m_manager))) {
        std::string text = m_manager == 1
                               ? BnFormat("Can't change the SCSI manager to the %s.", kInternalManager)
                               : BnFormat("Can't change the SCSI manager to the %s.", kGenericManager) + kGenericNeeds;
        text += "\n\nSwitching back to previous SCSI manager.";
        BnMessageBox(text, MB_OK | MB_ICONERROR);
        // The old manager was shut down above, so it has to be started again; a number other than
        // 0 and 1 is not tried.
        if (previous == 0 || previous == 1) m_scsi.DllInit(static_cast<std::uint8_t>(previous));
    }
    return true;
}

// Tries the working drive with the settings as they now stand in the dialog, stored or not.
// Returns 1 when the trial read succeeded and 0 on the earlier exits and after a failed read.
int CDeviceSettingsModel::TestRecord()
{
    if (m_drives.empty()) return 0;
    const CCdrom drive = m_drives[static_cast<std::size_t>(m_working)];
    const std::string modeText = kCdrTypeRows[ReadModeRow()].text;
    const std::string step = BnFormat("TestRecord (%s)", modeText.c_str());
    const CDevice* d = drive.m_pDevice;
    BnMessageBox(BnFormat("Please insert a CD with an audio track as first track for device:\n%s (%i, %i, %i, %s)",
                          drive.m_Description.c_str(), d ? d->byHaId : 255, d ? d->byTarget : 255, d ? d->byLun : 255,
                          modeText.c_str()),
                 MB_OK | MB_ICONINFORMATION, "Trovast: Test ReadCD");
    m_scsi.StopPause(drive, 0);
    std::uint32_t status = m_scsi.TestUnitReady(drive);
    if (status != SS_COMP) {
        m_scsi.ShowScsiError(status, "Device", "OnButtonTestRecord", "TestUnitReady");
        return 0;
    }
    status = m_scsi.SetReadMode(drive, 1);
    if (status != SS_COMP) {
        m_scsi.ShowScsiError(status, "Device setting", step.c_str(), "Set Sector Size");
        BnMessageBox("Test not successful.\nPlease try another ReadMode.", MB_OK | MB_ICONERROR,
                     "Trovast: Test SetSectorsize NOT successful");
        return 0;
    }
    // 27 sectors of 2352 bytes make 63504 bytes, which stays under 64 KiB; one more would pass it
    // with 65856.
    std::vector<std::uint8_t> buffer(27 * 2352);
    status = m_scsi.ReadCD(drive, 300, 27, buffer.data(), 2352);
    // Keep the read's request for the report: the switch back would overwrite it.
    const SRB_ExecSCSICmd readRequest = m_scsi.m_Srb;
    // Called before the read's status is looked at, so the switch back is sent after a failed read
    // as well as after a good one.
    m_scsi.SetReadMode(drive, 0);
    if (status == SS_COMP) {
        BnMessageBox("Record successful.\nYou can use the CDROM device with choosen settings.",
                     MB_OK | MB_ICONINFORMATION, "Trovast: testing of ReadCD Mode successful");
        return 1;
    }
    m_scsi.m_Srb = readRequest;
    m_scsi.ShowScsiError(status, "Device setting", step.c_str(), "ReadCD");
    BnMessageBox("Record not successful.\nPlease try another ReadMode.", MB_OK | MB_ICONERROR,
                 "Trovast: Test ReadCD NOT successful");
    return 0;
}

// Returns 1 after the file was written in full and 0 otherwise; closing the file dialog without a
// choice gives no message.
int CDeviceSettingsModel::ExportSummary()
{
    BnFileDialogRequest request;
    request.mode = BnFileDialogRequest::Mode::Save;
    request.title = "Select file to save hardware info";
    request.filters = BnParseFileFilter("Logfile|*.log||");
    request.defaultExt = "*.log";
    request.fileName = "Brannock SCSI hardware summary.log";
    const BnFileDialogResult chosen = BnUiHost().FileDialog(request);
    if (chosen.outcome != BnFileDialogResult::Outcome::Ok || chosen.paths.empty()) return 0;
    const std::string& path = chosen.paths.front();
    const std::string text = m_scsi.HardwareSummary();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    // The flush forces buffered bytes out here, so that a full disk is noticed before success is
    // reported.
    if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size() || std::fflush(f.get()) != 0) {
        BnMessageBox(BnFormat("Failed to open logfile %s", path.c_str()), MB_OK | MB_ICONERROR);
        return 0;
    }
    BnMessageBox("Exported SCSI info successfully", MB_OK | MB_ICONINFORMATION);
    return 1;
}

// Gathers the report from the library's stored lists and sends no command to a drive. It shows the
// library's own entries, so drive settings still waiting for Ok are absent.
std::string CScsi::HardwareSummary() const
{
    const std::string star = std::string(56, '*') + "\n";
    std::string s;
    const std::time_t now = BnClock().Now();
    std::tm tm{};
    localtime_r(&now, &tm);
    char when[128];
    std::strftime(when, sizeof when, "%A, %B %d %Y, %H:%M:%S", &tm);
    s += star + "Brannock SCSI hardware summary\n" + BnFormat("Run at %s\n", when) + star + "\n";
    s += "Version info\n" + star + BnFormat("%s\n", m_OsVersionText.c_str());
    s += BnFormat("BnAcmd:        %s\n", m_AcmdVersion.c_str());
    s += BnFormat("BnCommon:      %s\n", m_CommonVersion.c_str());
    s += m_HostVersionText + "\n";
    s += "Host Adapters\n" + star;
    for (std::size_t i = 0; i < m_HostAdapters.size(); ++i) {
        const CHostAdapter& a = m_HostAdapters[i];
        s += BnFormat("HA# %02i\n", static_cast<int>(i));
        s += BnFormat("Identifier:    %s\n", a.szIdentifier);
        s += BnFormat("ManagerID:     %s\n", a.szManagerId);
        s += BnFormat("SCSI ID:       %i\n", a.byScsiId);
        s += BnFormat("MaxTargets:    %i\n", a.byMaxTargets);
        s += "\n";
    }
    s += "Detected Devices\n" + star;
    for (std::size_t i = 0; i < m_Devices.size(); ++i) {
        const CDevice& d = m_Devices[i];
        s += BnFormat("Device# %02i:    HAN: %i, TAN: %i, LUN: %i\n", static_cast<int>(i), d.byHaId, d.byTarget, d.byLun);
        s += BnFormat("VendorID:      %s\n", d.szVendorId);
        s += BnFormat("ProductID:     %s\n", d.szProductId);
        s += BnFormat("ProductVer:    %s\n", d.szProductVer);
        s += BnFormat("DevType:       %i (%s)\n", d.byDeviceType, d.strDeviceType.c_str());
        s += BnFormat("AnsiVer:       %i (%s)\n", d.byAnsiVersion, d.strAnsiVersion.c_str());
        s += "\n";
    }
    s += "Detected CD-ROM Devices\n" + star;
    for (std::size_t i = 0; i < m_Cdroms.size(); ++i) {
        const CCdrom& c = m_Cdroms[i];
        const CDevice* d = c.m_pDevice;
        s += BnFormat("CDROM# %02i:     HAN: %i, TAN: %i, LUN: %i\n", static_cast<int>(i), d ? d->byHaId : 255,
                      d ? d->byTarget : 255, d ? d->byLun : 255);
        s += BnFormat("DriveLetter:   %c\n", c.DriveLetter);
        s += BnFormat("VendorID:      %s\n", d ? d->szVendorId : "");
        s += BnFormat("ProductID:     %s\n", d ? d->szProductId : "");
        s += BnFormat("ProductVer:    %s\n", d ? d->szProductVer : "");
        s += BnFormat("CdrType:       %i (%s)\n", c.CdrType, c.m_ReadModeText.c_str());
        s += BnFormat("IsAtapi:       %i\n", static_cast<int>(c.Atapi));
        s += BnFormat("bChangeSS:     %i\n", static_cast<int>(c.bChangeSS));
        s += BnFormat("ModeType:      %i\n", c.ModeType);
        s += BnFormat("orgSectorsize: %i\n", c.orgSectorsize);
        s += "\n";
    }
    s += star + "End of summary\n" + star;
    return s;
}
