#pragma once
// The Device settings dialog over the drive library's CDeviceSettingsModel.
#include <bnacmd/DeviceSettings.h>

#include <QDialog>

#include <functional>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class CLanguageFile;

/// "Detect read offset" for a drive (the program installs it: it needs the
/// CD information library); `step` shows what is being done and may cancel.
using ReadOffsetDetector =
    std::function<void(const CCdrom& drive, const std::function<bool(const std::string& step)>& step)>;

class CDeviceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CDeviceSettingsDialog(CDeviceSettingsModel& model, const CLanguageFile* language = nullptr,
                          QWidget* parent = nullptr, ReadOffsetDetector detector = {});

private:
    void ShowDrive();
    CDeviceSettingsModel& m_model;
    QButtonGroup *m_manager, *m_readDetect, *m_letterDetect;
    QTreeWidget* m_tree;
    QListWidget* m_drives;
    QComboBox *m_readMode, *m_letter;
    QPushButton* m_test;
    QPushButton* m_offset;
    ReadOffsetDetector m_detector;
};

/// Makes CScsi::DlgDeviceSettings show this dialog (over the active window).
void InstallDeviceSettingsDialog(const CLanguageFile* language = nullptr, ReadOffsetDetector detector = {});
