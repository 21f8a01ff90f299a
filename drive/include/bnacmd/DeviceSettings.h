#pragma once
/// @file
/// The model behind the device settings dialog: working copies of the drive
/// list, the two detection modes of the working drive, the manager switch
/// with fall-back, OK and Cancel, the test record and the hardware summary
/// export. The widget (in the program) only shows this model and forwards
/// the user's choices; nothing reaches the library before Ok().
#include <bnacmd/Scsi.h>

#include <functional>
#include <string>
#include <vector>

class CDeviceSettingsModel {
public:
    /// Opens the dialog's state over the library's current lists.
    explicit CDeviceSettingsModel(CScsi& scsi);

    struct TreeNode {
        std::string text;
        std::vector<TreeNode> children;
    };
    /// "Host-Adapter(s): n" and "Device(s): n" with their nodes.
    std::vector<TreeNode> Tree() const;
    /// One "CDR#.." line per drive copy.
    std::vector<std::string> DriveLines() const;
    /// The eight read modes in table order.
    static std::vector<std::string> ReadModeEntries();
    /// "C:" ... "Z:", then "?".
    static std::vector<std::string> LetterEntries();

    int Manager() const { return m_manager; }
    /// The SPTI radio is disabled on systems below code 10.
    bool SptiEnabled() const { return m_scsi.GetOsVersion() >= 10; }
    /// Drive list, detection groups, combos and "Test &Record" need a drive.
    bool DriveControlsEnabled() const { return !m_drives.empty(); }
    int WorkingDrive() const { return m_working; }
    const std::vector<CCdrom>& Drives() const { return m_drives; }
    bool ReadModeAuto() const;
    /// Row of the working drive's read mode (0 when none matches).
    int ReadModeRow() const;
    bool ReadModeComboEnabled() const { return DriveControlsEnabled() && !ReadModeAuto(); }
    bool LetterAuto() const;
    /// Row of the working drive's letter; the last row is "?".
    int LetterRow() const;
    bool LetterComboEnabled() const { return DriveControlsEnabled() && !LetterAuto(); }

    void SelectDrive(int index);
    void SetReadModeDetection(bool automatic);
    void ChooseReadMode(int row);
    void SetLetterDetection(bool automatic);
    void ChooseLetter(int row);
    /// The manager radio; tells the user what the change means.
    void SetManager(int manager);
    /// Applies the copies and the selection; switches the manager when it
    /// changed (falling back to the previous one when the new one fails).
    /// True when the dialog must open again with the new lists.
    bool Ok();
    /// Reads 27 blocks at block 300 with the working drive's settings; 1 when it worked.
    int TestRecord();
    /// Asks for a file and writes the hardware summary; 1 when written.
    int ExportSummary();

private:
    CScsi& m_scsi;
    std::vector<CCdrom> m_drives;
    int m_working = 0;
    int m_manager = 0;
};

/// Shows the dialog for a model and returns IDOK or IDCANCEL (the program installs a Qt one).
using DeviceSettingsRunner = std::function<int(CDeviceSettingsModel&)>;
void BnSetDeviceSettingsRunner(DeviceSettingsRunner runner);
