#pragma once
// The Options dialog: eight pages over COptionsModel, OK and Cancel, no Apply.
#include <appcore/OptionsModel.h>

#include <QDialog>

#include <functional>

class QTabWidget;
class QDialogButtonBox;
class COptionsPage;

/// What the dialog needs from the program besides the settings table.
struct OptionsDialogServices {
    IOptionsCddbClient* client = nullptr;      // the view's CD information client
    const CLanguageFile* language = nullptr;   // retranslation and the language list
    /// Button 12006; empty: the built-in Compile filename dialog.
    std::function<void(QWidget* parent)> compileFilename;
    /// Buttons 12609 and 12612; empty: the built-in registration of the
    /// program found beside this one.
    std::function<void(QWidget* parent)> setDefaultPlayer;
    std::function<void(QWidget* parent)> restorePlayer;
    /// The selected drive's own profile section (its read offset); empty: no drive.
    std::string driveSection;
};

class COptionsDialog : public QDialog {
    Q_OBJECT
public:
    COptionsDialog(const CSettings& settings, int retryFromView, OptionsDialogServices services,
                   QWidget* parent = nullptr);
    ~COptionsDialog() override;

    COptionsModel& Model() { return m_model; }
    QTabWidget* Tabs() const { return m_tabs; }
    /// Valid after the dialog closed: what the view takes over.
    const OptionsCloseResult& CloseResult() const { return m_result; }

    void accept() override;
    void done(int result) override;

private:
    void TakeAll();
    void Reevaluate();
    void ChangeServer();
    void SetLocal();

    COptionsModel m_model;
    OptionsDialogServices m_services;
    QTabWidget* m_tabs = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
    std::vector<COptionsPage*> m_pages;
    OptionsCloseResult m_result;
    bool m_closed = false;
};
