/*
 * Builds the main window around an exchangeable view and a trace bar, and carries commands from
 * the menus to the view, the drive library and the plug-ins. Menu actions end in RunCommand, which
 * tries a handler set from outside before its own switch; the accelerators mostly click buttons
 * inside the view. The constructor sets up the widgets, while ActivateFrame later starts the drive
 * library and fills the device menu and trace. CRunGuard marks a running command: it greys out
 * actions, blocks the accelerators and makes closeEvent wait.
 */
#include "MainFrame.h"

#include "ControlId.h"
#include "LockIndicators.h"
#include "PlaceholderView.h"
#include "RunGuard.h"

#include <appcore/FrameRules.h>
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <appcore/MenuModels.h>
#include <bncddb/CdPlayerIni.h>
#include <bncommon/UiHost.h>
#include <trvencode/EncodeProgressDlg.h>

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

#include <ctime>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The menu bar as the language file walks it.
class CQtMenuAdapter : public ITranslatableMenu {
public:
    explicit CQtMenuAdapter(QList<QAction*> actions) : m_actions(std::move(actions)) {}
    int ItemCount() const override { return static_cast<int>(m_actions.size()); }
    Kind ItemKind(int i) const override
    {
        // A popup's action also carries a menu, so this is tested first; the language file then
        // descends through SubMenu.
        QAction* a = m_actions[i];
        if (a->menu()) return Kind::Popup;
        if (a->isSeparator()) return Kind::Separator;
        return Kind::Command;
    }
    int ItemId(int i) const override { return ControlId(m_actions[i]); }
    std::string ItemText(int i) const override { return m_actions[i]->text().toStdString(); }
    void SetItemText(int i, const std::string& text) override { m_actions[i]->setText(Q(text)); }
    ITranslatableMenu* SubMenu(int i) override
    {
        QMenu* m = m_actions[i]->menu();
        if (!m) return nullptr;
        // The parent adapter owns the adapters it hands out. They are held by unique_ptr, so a
        // returned pointer stays valid when the vector grows and dies with the parent.
        m_subs.push_back(std::make_unique<CQtMenuAdapter>(m->actions()));
        return m_subs.back().get();
    }

private:
    QList<QAction*> m_actions;
    std::vector<std::unique_ptr<CQtMenuAdapter>> m_subs;
};

// Accelerator table 100: key and the view button it presses.
struct Accelerator {
    QKeySequence key;
    int button;  // 0: help contents
};

const std::vector<Accelerator>& Accelerators()
{
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::Key_F1), 0},        {QKeySequence(Qt::Key_F2), 10100},
        {QKeySequence(Qt::Key_F3), 10110},    {QKeySequence(Qt::Key_F4), 10111},
        {QKeySequence(Qt::Key_F5), 10112},    {QKeySequence(Qt::Key_F6), 10113},
        {QKeySequence(Qt::Key_F7), 10140},    {QKeySequence(Qt::Key_F8), 10142},
        {QKeySequence(Qt::Key_F9), 10144},    {QKeySequence(Qt::Key_F10), 10145},
        {QKeySequence(Qt::Key_F12), 10109},   {QKeySequence(Qt::SHIFT | Qt::Key_F12), 10108},
    };
    return table;
}

// Commands that start a run, change the drive or move the tray: off during a run.
bool StartsRunOrTouchesDrive(int id)
{
    // The range tests depend on the numeric order of the ids: a new command numbered inside one of
    // the ranges is switched off during a run as well.
    return (id >= ID_CONVERT_GOGO && id <= ID_EXPORT_PLAYLIST) || (id >= ID_DEVICE_FIRST && id <= ID_DEVICE_SETTINGS) ||
           id == ID_OPTIONS || id == ID_PLUGIN_1;
}

}  // namespace

// Takes over the given drive library or creates one when scsi is null. It is not started here:
// ActivateFrame does that, so until then the device menu has no drive entries.
CMainFrame::CMainFrame(CLanguageFile& language, ModuleVersions versions, std::unique_ptr<CScsi> scsi)
    : m_language(language), m_versions(std::move(versions)), m_scsi(scsi ? std::move(scsi) : std::make_unique<CScsi>())
{
    SetControlId(this, 100);
    m_title = DefaultTitle();
    setWindowTitle(m_title);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(5);
    m_view = std::make_unique<CPlaceholderView>();
    // The view is splitter entry 0 and the trace bar entry 1. SetView and DragTraceBar rely on
    // these positions.
    m_splitter->addWidget(m_view->Widget());
    m_traceBar = new CTraceBar(m_splitter);
    m_splitter->addWidget(m_traceBar);
    // Extra height goes to the view when the window grows, and the trace bar keeps its own.
    m_splitter->setStretchFactor(0, 1);
    m_splitter->setStretchFactor(1, 0);
    setCentralWidget(m_splitter);
    m_traceBar->Create();
    m_traceHeight = ReadTraceHeight();
    connect(m_splitter, &QSplitter::splitterMoved, this, [this] {
        // A hidden trace bar has no useful height, so the last visible one is kept for
        // StorePlacement and for showing the bar again.
        if (m_traceBar->isVisible()) m_traceHeight = std::max(kMinTraceHeight, m_traceBar->height());
    });

    BuildMenus();
    BuildStatusBar();
    connect(&m_clock, &QTimer::timeout, this, &CMainFrame::OnClock);
    SetClock(BnProfile().GetProfileInt("View", "ShowClock", 1) != 0);
    statusBar()->setVisible(BnProfile().GetProfileInt("View", "ShowStatusWindow", 1) != 0);
    m_traceBar->setVisible(BnProfile().GetProfileInt("View", "ShowTraceWindow", 1) != 0);
    ApplyPlacement();
    // Needs both the menus and the status bar, as it also sets the text of the message pane.
    RetranslateMenus();

    m_cddb.Init(this, &Trace(), "Trovast", "Options\\Cddb");
    // The sink is global and captures this frame, so the destructor has to take it back.
    CEncodeProgressDlg::SetMainCaptionSink([this](const std::string& t) { SetTitle(t); });
    connect(&CRunGuard::Instance(), &CRunGuard::activeChanged, this, &CMainFrame::OnRunActiveChanged);
    // The first placeholder only filled the splitter. This one goes through SetView and so gets
    // its services, after the CDDB object has been initialised.
    SetView(std::make_unique<CPlaceholderView>());
    UpdateCommandStates();
}

CMainFrame::~CMainFrame()
{
    CEncodeProgressDlg::SetMainCaptionSink(nullptr);
    // The view goes before the drive library it uses; the drive library's
    // exit runs before the trace (and its protocol trailer) goes.
    if (m_view) {
        // The widget pointer is fetched while the view still exists. The view goes first, then its
        // widget, which the view does not own.
        QWidget* w = m_view->Widget();
        m_view.reset();
        delete w;
    }
    m_scsi->DllExit();
}

QString CMainFrame::DefaultTitle() const { return QStringLiteral("Trovast %1").arg(Q(m_versions.program)); }

// An empty title brings back the default one with the program version.
void CMainFrame::SetTitle(const std::string& title) { setWindowTitle(title.empty() ? m_title : Q(title)); }

// Replaces the current view and deletes the old widget; a null view is ignored and the current one
// stays. The new view first gets its services through Attach and then the stored tool tip setting,
// the view mode and the drive state, so a view plugged in at any time starts in step with the
// frame.
void CMainFrame::SetView(std::unique_ptr<IFrameView> view)
{
    if (!view) return;
    QWidget* old = m_view ? m_view->Widget() : nullptr;
    m_view = std::move(view);
    QWidget* w = m_view->Widget();
    if (old != w) {
        // Exchanging the widget can change the division of the splitter, so the sizes are read
        // before and put back after it.
        const QList<int> sizes = m_splitter->sizes();
        m_splitter->replaceWidget(0, w);
        m_splitter->setSizes(sizes);
        // replaceWidget takes the old widget out of the splitter but does not delete it.
        delete old;
    }
    FrameServices s;
    s.scsi = m_scsi.get();
    s.cddb = &m_cddb;
    s.trace = &Trace();
    s.mainWindow = this;
    // Inside a run the request is only noted, and OnRunActiveChanged closes the window once the
    // run ends. Otherwise the zero timer lets the caller return first, because the close may come
    // from the view's own code.
    s.requestClose = [this] {
        if (CRunGuard::Instance().IsActive()) m_closeAfterRun = true;
        else QTimer::singleShot(0, this, &QWidget::close);
    };
    s.setMainTitle = [this](const std::string& t) { SetTitle(t); };
    m_view->Attach(s);
    m_view->SetToolTipsEnabled(BnProfile().GetProfileInt("View", "EnableToolTip", 1) != 0);
    m_view->SetViewMode(ReadViewMode());
    // Before the startup report m_drivesFound has no result to give; WriteStartupReport passes the
    // value to the view again when it is known.
    m_view->SetDriveButtonsEnabled(m_drivesFound);
}

void CMainFrame::AddCloseHook(std::function<void()> hook) { m_closeHooks.push_back(std::move(hook)); }

// A later handler for the same command replaces the earlier one. Commands such as the options and
// the help pages are enabled by having a handler, hence the update.
void CMainFrame::SetCommandHandler(int command, std::function<void()> handler)
{
    m_handlers[command] = std::move(handler);
    UpdateCommandStates();
}

// Prefers the built-in text for the command and uses the text argument only when there is none.
// The action is entered in m_actions, through which its state, check mark and prompt are later
// reached.
QAction* CMainFrame::AddCommand(QMenu* menu, int command, const char* text)
{
    const char* builtIn = FindBuiltIn(BuiltInMenuTexts(), command);
    QAction* a = menu->addAction(QString::fromUtf8(builtIn ? builtIn : text));
    SetControlId(a, command);
    if (const char* prompt = FindBuiltIn(BuiltInMenuMessages(), command)) a->setStatusTip(QString::fromUtf8(prompt));
    connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
    m_actions[command] = a;
    return a;
}

void CMainFrame::BuildMenus()
{
    // The popup titles are taken by position, so the table must hold at least five in the order
    // file, view, device, options, help.
    const auto& popups = BuiltInMenuPopups();
    QMenu* file = menuBar()->addMenu(Q(popups[0]));
    AddCommand(file, ID_CONVERT_GOGO, "");
    AddCommand(file, ID_CONVERT_LAME, "");
    AddCommand(file, ID_CONVERT_BLADE, "");
    file->addSeparator();
    AddCommand(file, ID_CONVERT_VORBIS, "");
    AddCommand(file, ID_CONVERT_FLAC, "");
    AddCommand(file, ID_CONVERT_OPUS, "");
    file->addSeparator();
    AddCommand(file, ID_CLOSE_TRAY, "");
    AddCommand(file, ID_OPEN_TRAY, "");
    file->addSeparator();
    AddCommand(file, ID_EXPORT_PLAYLIST, "");
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, "");

    QMenu* view = menuBar()->addMenu(Q(popups[1]));
    for (int id : {ID_VIEW_DEVICE_AT_START, ID_VIEW_TOOLTIPS, ID_VIEW_STATUS_BAR, ID_VIEW_CLOCK, ID_VIEW_TRACE})
        AddCommand(view, id, "")->setCheckable(true);
    AddCommand(view, ID_VIEW_CLEAN_TRACE, "");
    view->addSeparator();
    // A QActionGroup is exclusive by default: checking one mode takes the mark from the other two.
    auto* modes = new QActionGroup(this);
    for (int id : {ID_VIEW_MINIMUM, ID_VIEW_STANDARD, ID_VIEW_EXPERT}) {
        QAction* a = AddCommand(view, id, "");
        a->setCheckable(true);
        modes->addAction(a);
    }
    // Check marks show the stored values each time the menu opens.
    connect(view, &QMenu::aboutToShow, this, [this] {
        for (int id : {ID_VIEW_DEVICE_AT_START, ID_VIEW_TOOLTIPS, ID_VIEW_STATUS_BAR, ID_VIEW_CLOCK, ID_VIEW_TRACE,
                       ID_VIEW_MINIMUM, ID_VIEW_STANDARD, ID_VIEW_EXPERT})
            m_actions[id]->setChecked(ViewMenuChecked(id));
    });

    m_deviceMenu = menuBar()->addMenu(Q(popups[2]));
    AddCommand(m_deviceMenu, ID_DEVICE_SETTINGS, "");
    m_deviceMenu->addSeparator();
    AddCommand(m_deviceMenu, ID_DEVICE_RESET, "");
    // RebuildDeviceMenu appends the drives to the end of this menu, so they land below this
    // separator.
    m_deviceMenu->addSeparator();
    m_driveGroup = new QActionGroup(this);
    m_driveGroup->setExclusive(true);

    QMenu* options = menuBar()->addMenu(Q(popups[3]));
    AddCommand(options, ID_OPTIONS, "");

    QMenu* help = menuBar()->addMenu(Q(popups[4]));
    AddCommand(help, ID_HELP_CONTENTS, "");
    AddCommand(help, ID_HELP_HOME_EN, "");
    AddCommand(help, ID_HELP_HOME_DE, "");
    help->addSeparator();
    AddCommand(help, ID_HELP_ABOUT, "");

    // States are worked out again just before a menu opens, since drives, rows or handlers may
    // have changed since the last update. The plug-in menu is made later and connects itself in
    // the same way.
    for (QMenu* m : {file, view, m_deviceMenu, options, help})
        connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);

    // Window-wide accelerators: each presses its view button, and only while
    // that button is enabled (its being hidden in Minimum mode does not matter).
    for (const Accelerator& acc : Accelerators()) {
        auto* a = new QAction(this);
        a->setShortcut(acc.key);
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
        const int button = acc.button;
        connect(a, &QAction::triggered, this, [this, button] {
            if (CRunGuard::Instance().IsActive()) return;  // no second command inside a running one
            if (button == 0) {
                if (m_contextHelp)
                    m_contextHelp();
                else
                    RunCommand(ID_HELP_CONTENTS);
                return;
            }
            if (!m_view || !m_view->Widget()) return;
            // A button that this view does not have is passed over, so a plainer view simply
            // leaves some keys without effect.
            if (auto* b = FindControl<QAbstractButton>(m_view->Widget(), button); b && b->isEnabled()) b->click();
        });
    }
}

void CMainFrame::RetranslateMenus()
{
    // The adapter lives only for this call, and the sub menu adapters made during the walk go with
    // it.
    CQtMenuAdapter menu(menuBar()->actions());
    m_language.TranslateMenu(menu);
    for (auto& [id, action] : m_actions) {
        // Prompts are looked up for ids 30000 to 39999 and for the exit command. The built-in
        // prompt is the default handed to the language file.
        if ((id > 29999 && id < 40000) || id == ID_APP_EXIT) {
            const char* builtIn = FindBuiltIn(BuiltInMenuMessages(), id);
            const std::string prompt = m_language.GetMenuMessage(id, builtIn ? builtIn : "");
            action->setStatusTip(Q(prompt));
        }
    }
    if (m_panes[0]) m_panes[0]->setText(Q(m_language.GetMenuMessage(ID_IDLE_MESSAGE, "Have a lot of fun")));
}

// Creates five panes: 0 the message, 1 the selected drive, 2 and 3 the lock states, 4 the clock.
// Other methods reach them by these indexes.
void CMainFrame::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    for (int i = 0; i < 5; ++i) {
        m_panes[i] = new QLabel(bar);
        m_panes[i]->setTextFormat(Qt::PlainText);
        // This gives pane 0 the number 59392 and pane 1 the number 59393; panes 2 to 4 are given
        // other numbers below.
        SetControlId(m_panes[i], 59392 + i);  // the status bar's panes
    }
    // The message pane gives way first: the drive pane keeps its text at the
    // window's default width.
    m_panes[0]->setMinimumWidth(60);
    // With the Ignored policy a long message does not force the window to grow; the pane takes
    // what room is left.
    m_panes[0]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panes[0]->setText(QStringLiteral("Have a lot of fun"));
    bar->addWidget(m_panes[0], 1);
    // At least 320 pixels; wider when the drive's text needs it.
    m_panes[1]->setMinimumWidth(320);
    bar->addPermanentWidget(m_panes[1]);
    m_panes[2]->setText(QStringLiteral("UF"));
    m_panes[3]->setText(QStringLiteral("NUM"));
    SetControlId(m_panes[2], 59137);
    SetControlId(m_panes[3], 59138);
    SetControlId(m_panes[4], 59412);
    // Active while the lock is on; where the window system does not tell the
    // state (Wayland, offscreen) both stay inactive.
    m_panes[2]->setEnabled(false);
    m_panes[3]->setEnabled(false);
    connect(&m_lockPoll, &QTimer::timeout, this, &CMainFrame::UpdateLockPanes);
    UpdateLockPanes();
    bool caps = false, num = false;
    // Polling four times a second starts only if a first read succeeds. Otherwise the timer stays
    // off and both panes remain disabled.
    if (ReadLockIndicators(caps, num)) m_lockPoll.start(250);
    bar->addPermanentWidget(m_panes[2]);
    bar->addPermanentWidget(m_panes[3]);
    // The width is measured from a sample text in the pane's font plus 8 pixels, so the bar does
    // not shift as the digits change or when the clock is switched off.
    m_panes[4]->setMinimumWidth(m_panes[4]->fontMetrics().horizontalAdvance(QStringLiteral("22:22.22")) + 8);
    bar->addPermanentWidget(m_panes[4]);
}

void CMainFrame::UpdateLockPanes()
{
    bool caps = false, num = false;
    // A failed read leaves the panes as they were.
    if (!ReadLockIndicators(caps, num)) return;
    m_panes[2]->setEnabled(caps);
    m_panes[3]->setEnabled(num);
}

QLabel* CMainFrame::StatusPane(int index) const { return index >= 0 && index < 5 ? m_panes[index] : nullptr; }

void CMainFrame::OnClock()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_panes[4]->setText(Q(ClockText(local)));
}

void CMainFrame::SetClock(bool on)
{
    if (on) {
        // The timer first fires after a full second, so the time is written at once.
        OnClock();
        m_clock.start(1000);
    } else {
        m_clock.stop();
        m_panes[4]->clear();
    }
}

// Sizes and places the window from the stored values, on the screen that holds the centre of the
// stored rectangle. If that screen is gone the primary one is used, and without any screen a 1024
// by 768 area is assumed.
void CMainFrame::ApplyPlacement()
{
    const StoredPlacement p = ReadPlacement();
    const bool wayland = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    const BnPoint centre = PlacementCentre(p);
    QScreen* screen = QGuiApplication::screenAt(QPoint(centre.x, centre.y));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect sg = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // Right and bottom are computed as left plus width and top plus height because QRect::right()
    // is one less: a screen 1920 wide starting at 0 gives 1920 here, not 1919.
    const BnRect r = PlaceOnScreen(p, BnRect{sg.left(), sg.top(), sg.left() + sg.width(), sg.top() + sg.height()});
    resize(r.right - r.left, r.bottom - r.top);
    // The compositor places windows itself on Wayland; only the size applies.
    if (!wayland) move(r.left, r.top);
}

void CMainFrame::StorePlacement()
{
    const bool wayland = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    // Starting from the stored values keeps the old position on Wayland, where left and top are
    // not filled in below.
    StoredPlacement p = ReadPlacement();
    // For a maximised or minimised window the normal geometry is stored, so that restoring it
    // later gives back the usual size.
    const QRect g = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (!wayland) {
        // geometry() leaves out the window frame, while move() in ApplyPlacement places the
        // frame's corner. With the frame at 100, the content at 104 and the normal content at 204,
        // this stores 100 + (204 - 104) = 200.
        p.left = frameGeometry().left() + (g.left() - geometry().left());
        p.top = frameGeometry().top() + (g.top() - geometry().top());
    }
    p.width = g.width();
    p.height = g.height();
    // 3 stands for maximised, 2 for minimised and 1 for normal; ShowWithStoredState reads the
    // value at the next start.
    p.showCmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
    WritePlacement(p);
    BnProfile().WriteProfileInt("Window", "TraceHeight", m_traceHeight);
}

// Changes the wanted trace height by dy and divides the splitter accordingly. Callers pass 0 to
// put the remembered height into effect, at first show and when the bar is switched on.
void CMainFrame::DragTraceBar(int dy)
{
    m_traceHeight = TraceHeightAfterDrag(m_traceHeight, dy);
    const QList<int> sizes = m_splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // With 600 pixels in total and a trace height of 100 the view gets 500. The view's share is
    // kept from going below 0, and a total of 0 means that there is no layout to divide yet.
    if (total > 0) m_splitter->setSizes({std::max(0, total - m_traceHeight), m_traceHeight});
}

bool CMainFrame::event(QEvent* e)
{
    // Give the trace bar its stored height once the window has its size.
    if (e->type() == QEvent::Show && !m_traceHeightApplied) {
        // Show events come again whenever the window is shown, so the flag limits this to the
        // first. The zero timer waits until the event has been handled.
        m_traceHeightApplied = true;
        QTimer::singleShot(0, this, [this] { DragTraceBar(0); });
    }
    return QMainWindow::event(e);
}

// Copies versions, adapters and drives into a plain structure, from which the startup report, the
// banner and the device menu are built. The drives keep the library's order, so an index into them
// is also an index into Cdroms().
StartupSnapshot CMainFrame::Snapshot() const
{
    StartupSnapshot s;
    s.programVersion = m_versions.program;
    s.acmdVersion = m_versions.acmd;
    s.commonVersion = m_versions.common;
    s.cddbVersion = m_versions.cddb;
    s.osText = m_scsi->GetOsVersionText();
    s.initDone = m_scsi->IsScsiInitialized() != 0;
    const int manager = m_scsi->GetScsiManager();
    // A manager number above 1 is replaced by the one that is not configured: a stored 0 gives 1,
    // and a different stored value gives 0.
    s.manager = manager <= 1 ? manager : BnProfile().GetProfileInt("SCSI", "ScsiManager", 0) == 0 ? 1 : 0;
    s.managerStatus = m_scsi->GetManagerStatus();
    for (const CHostAdapter& a : m_scsi->HostAdapters()) s.adapters.push_back({a.szIdentifier, a.szManagerId});
    for (const CCdrom& c : m_scsi->Cdroms()) {
        DriveMenuEntry e;
        // A drive without a device entry keeps the default address values of DriveMenuEntry.
        if (c.m_pDevice) {
            e.hostAdapter = c.m_pDevice->byHaId;
            e.target = c.m_pDevice->byTarget;
            e.lun = c.m_pDevice->byLun;
        }
        e.letter = c.DriveLetter;
        e.description = c.m_Description;
        s.drives.push_back(e);
    }
    s.virtualDrives = static_cast<int>(m_scsi->Platform().VirtualDrives().size());
    return s;
}

// Starts the drive library, trying the other SCSI manager if the configured one fails, then fills
// the device menu and writes the report. Returns false only when the device settings shown at
// startup end with something other than 1. The handler for device settings must be set before this
// call for that dialog to appear.
bool CMainFrame::ActivateFrame()
{
    m_title = DefaultTitle();
    setWindowTitle(m_title);
    const int configured = BnProfile().GetProfileInt("SCSI", "ScsiManager", 0);
    // A stored value other than 0 and 1 names no manager: it fails to start
    // (the box names it as the second one) and the first one is started.
    const std::uint8_t manager = configured == 0 || configured == 1 ? static_cast<std::uint8_t>(configured) : 255;
    if (!m_scsi->DllInit(manager)) {
        BnMessageBox(ScsiManagerFailText(configured), MB_OK, "Trovast: error using SCSI manager");
        // The result of this second attempt is not read here, as IsScsiInitialized below tells
        // whether either start worked.
        m_scsi->DllInit(static_cast<std::uint8_t>(OtherScsiManager(configured)));
    }
    if (m_scsi->IsScsiInitialized()) {
        m_scsi->m_HostVersionText = BnFormat("BnCddb:        %s\n", m_versions.cddb.c_str()) + "Trovast:    " +
                                    m_versions.program + "\n";
        if (BnProfile().GetProfileInt("View", "ShowSelectCDROMOnStartup", 0) && m_handlers.count(ID_DEVICE_SETTINGS)) {
            if (m_scsi->DlgDeviceSettings() != 1) return false;
        }
    }
    // Comes after the settings dialog, so that the menu and the drive pane show the drive chosen
    // there.
    RebuildDeviceMenu();
    WriteStartupReport();
    // The view chose how to play when it was attached, before the drive
    // library ran: it chooses again now that the drive is known (after the
    // report, which empties the trace, so that its notice stays).
    if (m_view) m_view->DrivesChanged();
    return true;
}

// Empties the trace, writes the report and passes its findings on: the view's drive buttons follow
// drivesFound, and plug-ins are loaded only when the report asks for it and has not failed.
void CMainFrame::WriteStartupReport()
{
    COutput& trace = Trace();
    trace.Empty();
    m_report = BuildStartupReport(Snapshot());
    for (const std::string& line : m_report.lines) trace.WriteLine(line);
    // Kept as a member because SetView hands it to views that are plugged in later.
    m_drivesFound = m_report.drivesFound;
    if (m_view) m_view->SetDriveButtonsEnabled(m_drivesFound);
    if (m_report.failed) {
        BnMessageBox(m_report.failureText, MB_OK | MB_ICONWARNING, kDetectedErrorTitle);
        UpdateCommandStates();
        return;
    }
    if (m_report.loadPlugins) {
        m_plugins.LoadPlugins(&trace);
        AddPluginMenu();
    }
    UpdateCommandStates();
}

void CMainFrame::AddPluginMenu()
{
    // The menu is added once at most, and only for an accepted plug-in.
    if (!m_plugins.IsAccepted() || m_pluginMenu) return;
    m_pluginMenu = new QMenu(QStringLiteral("&PlugIn"), this);
    QAction* item = m_pluginMenu->addAction(Q(m_plugins.MenuText()));
    SetControlId(item, ID_PLUGIN_1);
    item->setStatusTip(Q(m_language.GetMenuMessage(ID_PLUGIN_1, "Start PlugIn #1")));
    connect(item, &QAction::triggered, this, [this] { RunCommand(ID_PLUGIN_1); });
    m_actions[ID_PLUGIN_1] = item;
    connect(m_pluginMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    // Before the last menu ("Help").
    const QList<QAction*> top = menuBar()->actions();
    menuBar()->insertMenu(top.isEmpty() ? nullptr : top.back(), m_pluginMenu);
}

// Replaces the drive entries of the device menu and the text of the drive pane. Called at the
// start and after the selected drive or its settings have changed.
void CMainFrame::RebuildDeviceMenu()
{
    for (QAction* a : m_driveGroup->actions()) {
        m_driveGroup->removeAction(a);
        m_deviceMenu->removeAction(a);
        // UpdateCommandStates walks through m_actions, so the entry must go before the action is
        // deleted. The id is read from the action, which also has to happen first.
        m_actions.erase(ControlId(a));
        delete a;
    }
    std::vector<DriveMenuEntry> drives = Snapshot().drives;
    const std::vector<MenuItem> items = DeviceMenuItems(drives);
    const int selected = m_scsi->GetSelectedCdromNr();
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* a = m_deviceMenu->addAction(Q(items[i].text));
        SetControlId(a, items[i].command);
        a->setCheckable(true);
        a->setChecked(static_cast<int>(i) == selected);
        m_driveGroup->addAction(a);
        const int index = static_cast<int>(i);
        // The trigger counts from ID_DEVICE_FIRST and SelectDrive gets the difference back: the
        // third drive sends ID_DEVICE_FIRST + 2 and selects index 2. DeviceMenuItems must
        // therefore number its items in the same order, as m_actions uses their own command.
        connect(a, &QAction::triggered, this, [this, index] { RunCommand(ID_DEVICE_FIRST + index); });
        m_actions[items[i].command] = a;
    }
    // Without a valid selection the pane is emptied instead of keeping the text of a drive that is
    // gone.
    if (selected >= 0 && selected < static_cast<int>(drives.size())) {
        const CCdrom& c = m_scsi->Cdroms()[selected];
        m_panes[1]->setText(Q(DrivePaneText(drives[selected], c.m_ReadModeText)));
    } else {
        m_panes[1]->clear();
    }
    UpdateCommandStates();
}

QAction* CMainFrame::Action(int command) const
{
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

// Works out the enabled state of each registered action from the run guard, the drives, the
// handlers and the plug-in. A condition can only take the state away, so a command switched off by
// a run stays off whatever the switch finds.
void CMainFrame::UpdateCommandStates()
{
    const bool busy = CRunGuard::Instance().IsActive();
    const bool hasDrive = m_scsi->IsScsiInitialized() && m_scsi->GetCdromCount() > 0;
    for (auto& [id, action] : m_actions) {
        bool on = true;
        if (busy && StartsRunOrTouchesDrive(id)) on = false;
        switch (id) {
        case ID_CLOSE_TRAY:
        case ID_OPEN_TRAY: on = on && hasDrive; break;
        case ID_DEVICE_SETTINGS:
        case ID_OPTIONS:
        case ID_HELP_CONTENTS:
        case ID_HELP_ABOUT:
        case ID_HELP_HOME_EN:
        case ID_HELP_HOME_DE: on = on && m_handlers.count(id) > 0; break;
        // The plug-in decides from the number of rows; without a view it is asked with 0.
        case ID_PLUGIN_1: on = on && m_plugins.IsEnabled(m_view ? m_view->RowCount() : 0); break;
        default: break;
        }
        action->setEnabled(on);
    }
}

void CMainFrame::OnRunActiveChanged(bool active)
{
    UpdateCommandStates();
    // The signal can arrive while the finished command still has work to do: Tray goes on using
    // the view after its run scope ends. The zero timer puts the close behind that.
    if (!active && m_closeAfterRun) QTimer::singleShot(0, this, &QWidget::close);
}

// Central point for commands. A disabled action stops the command even when it was not started
// from the menu, while a command without an action passes. A handler from m_handlers takes the
// place of the built-in case, and a command with neither does nothing.
void CMainFrame::RunCommand(int command)
{
    if (QAction* a = Action(command); a && !a->isEnabled()) return;
    if (auto h = m_handlers.find(command); h != m_handlers.end() && h->second) {
        h->second();
        return;
    }
    switch (command) {
    case ID_CONVERT_GOGO: Convert(3); break;
    case ID_CONVERT_LAME: Convert(2); break;
    case ID_CONVERT_BLADE: Convert(1); break;
    case ID_CONVERT_VORBIS: Convert(4); break;
    case ID_CONVERT_FLAC: Convert(5); break;
    case ID_CONVERT_OPUS: Convert(6); break;
    case ID_CLOSE_TRAY: Tray(true); break;
    case ID_OPEN_TRAY: Tray(false); break;
    case ID_EXPORT_PLAYLIST:
        if (m_view) m_view->ExportPlaylist();
        break;
    case ID_APP_EXIT: close(); break;
    case ID_VIEW_DEVICE_AT_START:
    case ID_VIEW_TOOLTIPS:
    case ID_VIEW_STATUS_BAR:
    case ID_VIEW_CLOCK:
    case ID_VIEW_TRACE: ToggleView(command); break;
    case ID_VIEW_CLEAN_TRACE: CleanTrace(); break;
    case ID_VIEW_MINIMUM:
    case ID_VIEW_STANDARD:
    case ID_VIEW_EXPERT: SetViewMode(ViewModeOfCommand(command)); break;
    case ID_DEVICE_RESET: ResetCdrom(); break;
    case ID_PLUGIN_1: RunPlugin(); break;
    default:
        // Drive entries are open in number, so they are handled as a range instead of as cases.
        if (command >= ID_DEVICE_FIRST && command <= ID_DEVICE_LAST) SelectDrive(command - ID_DEVICE_FIRST);
        break;
    }
}

void CMainFrame::ToggleView(int command)
{
    // The stored value is flipped first and the check mark is then set from it, so the two agree
    // even though Qt has already toggled the action on the click.
    const bool on = FlipViewToggle(command) != 0;
    if (QAction* a = Action(command)) a->setChecked(on);
    switch (command) {
    case ID_VIEW_TOOLTIPS:
        if (m_view) m_view->SetToolTipsEnabled(on);
        break;
    case ID_VIEW_STATUS_BAR: statusBar()->setVisible(on); break;
    case ID_VIEW_CLOCK: SetClock(on); break;
    case ID_VIEW_TRACE:
        m_traceBar->setVisible(on);
        if (on) DragTraceBar(0);
        break;
    // The device settings at startup have no effect now: ActivateFrame reads the value at the next
    // start.
    default: break;
    }
}

void CMainFrame::CleanTrace()
{
    Trace().Empty();
    // The banner is written again, so that a cleaned trace still names the versions in use.
    for (const std::string& line : StartupBanner(Snapshot())) Trace().WriteLine(line);
}

void CMainFrame::SetViewMode(int mode)
{
    BnProfile().WriteProfileInt("View", "Mode", mode);
    if (QAction* a = Action(ViewModeCommand(mode))) a->setChecked(true);
    if (m_view) m_view->SetViewMode(mode);
}

// Playback is stopped while the old drive is still selected. Only then does the selection change,
// and the view is reset last, so that it starts afresh on the new drive. An index outside the
// drive list is ignored.
void CMainFrame::SelectDrive(int index)
{
    if (index < 0 || index >= m_scsi->GetCdromCount()) return;
    if (m_scsi->IsScsiInitialized() && m_view) m_view->StopPlay();
    m_scsi->SetSelectedCdromNr(static_cast<std::uint8_t>(index));
    RebuildDeviceMenu();
    if (m_view) m_view->ResetForDrive();
    Trace().WriteLine("CDROM changed");
}

void CMainFrame::ResetCdrom()
{
    if (!m_scsi->IsScsiInitialized() || m_scsi->GetCdromCount() == 0) return;
    if (m_view) m_view->StopPlay();  // the playback reader lets go of the drive first
    CRunScope run;
    // Only the result 1 brings up the message; other results show no box here.
    if (m_scsi->ResetDevice(m_scsi->GetSelectedCdrom()) == 1)
        BnMessageBox("Reset device successful.", MB_OK, "Reset device");
}

// Loads or ejects the disc of the selected drive. The view is reset in both cases because its
// tracks may no longer match the disc, and the new disc is read only after loading.
void CMainFrame::Tray(bool load)
{
    if (!m_scsi->IsScsiInitialized() || m_scsi->GetCdromCount() == 0) return;
    if (m_view) m_view->StopPlay();  // the playback reader lets go of the drive first
    {
        // The scope must end before ReadToc is called below: a view such as CDiscListView refuses
        // to read while a run is active and would return 0.
        CRunScope run;
        m_scsi->EjectLoad(m_scsi->GetSelectedCdrom(), load ? 1 : 0);
    }
    if (!m_view) return;
    m_view->ResetForDrive();
    if (load) m_view->ReadToc();
}

void CMainFrame::Convert(int encoder)
{
    CRunScope run;
    ConvertWavCommand(encoder, this);
    // The encoder progress writes its own text into the window title through the caption sink; the
    // empty string restores the default.
    SetTitle(std::string());
}

// Runs the plug-in on the view's TOC, which it gets directly and not as a copy made here. Without
// a TOC nothing happens.
void CMainFrame::RunPlugin()
{
    if (!m_view || !m_view->CurrentToc()) return;
    m_view->StopPlay();  // the plug-in gets the drive: the playback reader lets go first
    int changed = 0;
    {
        CRunScope run;
        changed = m_plugins.Run(m_scsi.get(), *m_view->CurrentToc(), &Trace());
    }
    // A result other than 0 means that the TOC was changed, so the view rebuilds its list; this
    // comes after the run scope has ended.
    if (changed) m_view->TocChanged();
}

void CMainFrame::ShowWithStoredState()
{
    if (ShowMaximized(ReadPlacement().showCmd)) showMaximized();
    else showNormal();
}

// Handles three cases: a running command, a window that was already closed, and the first real
// close. Only the last one stops playback, runs the hooks, makes the backup and stores placement
// and view settings.
void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (CRunGuard::Instance().IsActive()) {
        // Never close under a running command: ask, cancel it, and close once
        // it has returned.
        event->ignore();
        // The close is already pending, so further attempts are dropped without asking again.
        if (m_closeAfterRun) return;
        if (BnMessageBox("A command is still running.\nDo you want to cancel it and close Trovast?",
                         MB_YESNO | MB_ICONQUESTION) == IDYES) {
            m_closeAfterRun = true;
            CRunGuard::Instance().CancelAll();
        }
        return;
    }
    // A repeated close event is accepted without storing everything and emitting closed() a second
    // time.
    if (m_closed) {
        event->accept();
        return;
    }
    m_closed = true;
    if (m_scsi->IsScsiInitialized() && m_scsi->GetCdromCount() > 0 && m_view) m_view->StopPlay();
    m_clock.stop();
    for (const auto& hook : m_closeHooks) hook();  // the record tool bar stores its settings
    const int generations = BnProfile().GetProfileInt("Options\\Misc", "CdiniBackup.Count", 0);
    // A count of 0, which is also the default, switches the backup off.
    if (generations != 0)
        CCdPlayerIni::BackupCdPlayerIni(generations, BnProfile().GetProfileString("Options\\Misc", "CdiniBackup.Path", ""));
    StorePlacement();
    // The view is still alive here; the destructor removes it later.
    if (m_view) m_view->StoreSettings();
    event->accept();
    emit closed();
}
