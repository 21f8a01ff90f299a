#pragma once
// The Qt face of the libraries' UI host: message boxes, file and folder
// dialogs, the input box, the cancel box, the message pump and the beep.
#include <bncommon/UiHost.h>

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QWidget;

/// Qt name filters for a file dialog: "desc (pattern...)", every pattern in
/// lower and upper case ("*.wav *.WAV"), so that a file's case never hides it.
QStringList QtNameFilters(const std::vector<BnFileFilter>& filters);

/// The input box (dialog 1010): prompt 1011, edit field 1012, list 1013,
/// OK 1, Cancel 2.
class CInputBoxDialog : public QDialog {
    Q_OBJECT
public:
    CInputBoxDialog(const BnInputBoxRequest& request, QWidget* parent);
    BnInputBoxResult Result() const;

private:
    BnInputBoxRequest m_request;
    QLabel* m_prompt = nullptr;
    QLineEdit* m_edit = nullptr;
    QListWidget* m_list = nullptr;
};

class CQtUiHost : public IBnUiHost {
public:
    /// `mainWindow` owns boxes when no modal or active window exists.
    explicit CQtUiHost(QWidget* mainWindow = nullptr);
    void SetMainWindow(QWidget* mainWindow) { m_main = mainWindow; }

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    BnFileDialogResult FileDialog(const BnFileDialogRequest& request) override;
    bool BrowseForFolder(std::string& folder, const std::string& title) override;
    BnInputBoxResult InputBox(const BnInputBoxRequest& request) override;
    std::unique_ptr<IBnCancelBox> CreateCancelBox() override;
    void PumpMessages() override;
    void Beep(unsigned type) override;

    /// The parent of a box: the active modal widget, else the active window,
    /// else the main window.
    QWidget* BoxParent() const;

    /// The longest time between two pumps while the host was installed
    /// (milliseconds), for measurements; reset by ResetPumpGap.
    qint64 LongestPumpGapMs() const { return m_longestGap; }
    void ResetPumpGap();

private:
    QPointer<QWidget> m_main;
    qint64 m_lastPump = 0;
    qint64 m_longestGap = 0;
};
