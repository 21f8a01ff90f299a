#pragma once
// The main window: menu 100, accelerators, status bar with clock, the view
// above the trace bar, the Device menu, the drive library's start and the
// start-up report, and the closing sequence.
#include "FrameView.h"
#include "TraceBar.h"

#include <appcore/LanguageFile.h>
#include <appcore/PluginHost.h>
#include <appcore/StartupReport.h>
#include <bnacmd/Scsi.h>
#include <bncddb/ConnectCddb.h>
#include <trvencode/SaveMp3.h>

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;

/// Versions of the program and its three libraries (short file versions).
struct ModuleVersions {
    std::string program;
    std::string acmd;
    std::string common;
    std::string cddb;
};

class CMainFrame : public QMainWindow, public IConvertDocument {
    Q_OBJECT
public:
    /// `scsi` may be given by tests (a library over a chosen device source).
    CMainFrame(CLanguageFile& language, ModuleVersions versions, std::unique_ptr<CScsi> scsi = nullptr);
    ~CMainFrame() override;

    /// Replaces the central view (the placeholder until then).
    void SetView(std::unique_ptr<IFrameView> view);
    IFrameView* View() const { return m_view.get(); }

    /// A dialog command (Options, Device settings, About, help ...) gets its
    /// handler; until then its menu item is disabled.
    void SetCommandHandler(int command, std::function<void()> handler);
    /// F1 in the main window (empty: Help Contents).
    void SetContextHelp(std::function<void()> help) { m_contextHelp = std::move(help); }
    /// Runs at the start of the closing sequence, after play and clock stopped
    /// (the record tool bar stores its settings there).
    void AddCloseHook(std::function<void()> hook);

    /// First activation: starts the drive library (falling back to the other
    /// manager), gives it the version text, shows the device dialog when
    /// "ShowSelectCDROMOnStartup" asks for it, rebuilds the Device menu and
    /// writes the start-up report. False when the device dialog at start was
    /// refused: the program ends.
    bool ActivateFrame();
    /// Shows the window with the stored show state.
    void ShowWithStoredState();

    /// Runs a menu command as if chosen (tests, accelerators).
    void RunCommand(int command);
    QAction* Action(int command) const;
    QMenu* DeviceMenu() const { return m_deviceMenu; }
    CTraceBar* TraceBar() const { return m_traceBar; }
    COutput& Trace() { return m_traceBar->Output(); }
    CScsi& Scsi() { return *m_scsi; }
    CConnectCddb& Cddb() { return m_cddb; }
    CPluginHost& Plugins() { return m_plugins; }
    CLanguageFile& Language() { return m_language; }
    const ModuleVersions& Versions() const { return m_versions; }
    QLabel* StatusPane(int index) const;
    int TraceHeight() const { return m_traceHeight; }
    /// Sets the trace bar's height as a drag of its top edge would.
    void DragTraceBar(int dy);
    /// The report of the last start (also for tests).
    const StartupReportResult& LastReport() const { return m_report; }
    StartupSnapshot Snapshot() const;
    /// Writes the start-up report into the trace (empties it first).
    void WriteStartupReport();
    /// Rebuilds the Device menu and the drive pane from the drive library.
    void RebuildDeviceMenu();
    /// Enables or disables the commands by the current state (drive, run, view).
    void UpdateCommandStates();
    /// The title the window shows while idle ("Trovast %s").
    QString DefaultTitle() const;

    // IConvertDocument: the conversion's progress in the window title.
    void SetTitle(const std::string& title) override;

signals:
    /// After the closing sequence ran (tests).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildMenus();
    void BuildStatusBar();
    void ApplyPlacement();
    void StorePlacement();
    void OnClock();
    void UpdateLockPanes();
    void SetClock(bool on);
    void OnRunActiveChanged(bool active);
    void ToggleView(int command);
    void SelectDrive(int index);
    void ResetCdrom();
    void Tray(bool load);
    void Convert(int encoder);
    void RunPlugin();
    void CleanTrace();
    void SetViewMode(int mode);
    void AddPluginMenu();
    void RetranslateMenus();
    QAction* AddCommand(QMenu* menu, int command, const char* text);

    CLanguageFile& m_language;
    ModuleVersions m_versions;
    std::unique_ptr<CScsi> m_scsi;
    CConnectCddb m_cddb;
    CPluginHost m_plugins;
    std::unique_ptr<IFrameView> m_view;
    QSplitter* m_splitter = nullptr;
    CTraceBar* m_traceBar = nullptr;
    QMenu* m_deviceMenu = nullptr;
    QMenu* m_pluginMenu = nullptr;
    QActionGroup* m_driveGroup = nullptr;
    std::map<int, QAction*> m_actions;
    std::map<int, std::function<void()>> m_handlers;
    std::vector<std::function<void()>> m_closeHooks;
    std::function<void()> m_contextHelp;
    QLabel* m_panes[5] = {};
    QTimer m_clock;
    QTimer m_lockPoll;
    int m_traceHeight = 60;
    bool m_drivesFound = false;
    bool m_closeAfterRun = false;
    bool m_closed = false;
    bool m_traceHeightApplied = false;
    QString m_title;
    StartupReportResult m_report;
};
