#pragma once
// The Device settings dialog over the drive library's CDeviceSettingsModel.
#include <bnacmd/DeviceSettings.h>

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QListWidget;
class QPushButton;
class QTreeWidget;
class CLanguageFile;

class CDeviceSettingsDialog : public QDialog {
    Q_OBJECT
public:
    CDeviceSettingsDialog(CDeviceSettingsModel& model, const CLanguageFile* language = nullptr,
                          QWidget* parent = nullptr);

private:
    void ShowDrive();
    CDeviceSettingsModel& m_model;
    QButtonGroup *m_manager, *m_readDetect, *m_letterDetect;
    QTreeWidget* m_tree;
    QListWidget* m_drives;
    QComboBox *m_readMode, *m_letter;
    QPushButton* m_test;
};

/// Makes CScsi::DlgDeviceSettings show this dialog (over the active window).
void InstallDeviceSettingsDialog(const CLanguageFile* language = nullptr);
