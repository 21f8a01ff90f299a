#include "ControlId.h"
#include "LeakSuppressions.h"
#include "MainFrame.h"
#include "QtTestApp.h"
#include "RunGuard.h"
#include "TrovastApp.h"

#include <appcore/FrameRules.h>
#include <appcore/LanguageIds.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QTabWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Disc images described as text: one audio track each.
std::string Images(int count)
{
    const std::string dir = testfiles::MakeTempDir("img");
    std::string list;
    for (int i = 0; i < count; ++i) {
        const std::string path = dir + "/disc" + std::to_string(i) + ".txt";
        testfiles::WriteFile(path, "AUDIO 00:04:00\nAUDIO 00:05:00\n");
        list += (list.empty() ? "" : ";") + path;
    }
    return list;
}

class Frame : public ::testing::Test {
protected:
    void SetUp() override
    {
        QtTestApp();
        std::remove(CBnProfile::DefaultPath().c_str());
        ::setenv("TROVAST_VIRTUAL_DRIVES", Images(2).c_str(), 1);
    }
    void TearDown() override { ::unsetenv("TROVAST_VIRTUAL_DRIVES"); }

    std::unique_ptr<CMainFrame> Make()
    {
        return std::make_unique<CMainFrame>(m_language, ModuleVersions{"1.00", "1", "1", "1"});
    }
    static QStringList Texts(QMenu* menu)
    {
        QStringList out;
        for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return out;
    }

    CLanguageFile m_language;
};

TEST_F(Frame, MenusCarryTheirNumbersAndTexts)
{
    ScriptedUiHost host;
    auto frame = Make();
    const QList<QAction*> top = frame->menuBar()->actions();
    ASSERT_EQ(top.size(), 5);
    EXPECT_EQ(Texts(top[0]->menu()), (QStringList{"Convert WAV -> MP3 (&GOGO encoder)", "Convert WAV -> MP3 (&LAME encoder)",
                                                  "Convert WAV -> MP3 (&BLADE encoder)", "-",
                                                  "Convert WAV -> OGG (&VORBIS encoder)",
                                                  "Convert WAV -> FLAC (&FLAC encoder)",
                                                  "Convert WAV -> OPUS (&OPUS encoder)", "-",
                                                  "&Close tray (Load CDROM medium)", "&Open tray (Eject CDROM medium)", "-",
                                                  "Export &Winamp playlist", "-", "E&xit"}));
    for (int id : {30000, 30001, 30002, 30003, 30004, 30005, 30006, 57665, 30100, 30101, 30102, 30103, 30104, 30105,
                   30106, 30107, 30108, 30210, 30211, 30300, 30400, 30401, 30402, 30403}) {
        QAction* a = frame->Action(id);
        ASSERT_NE(a, nullptr) << id;
        EXPECT_EQ(ControlId(a), id);
    }
    EXPECT_EQ(frame->Action(30000)->statusTip(), QStringLiteral("Convert a WAV file to a MP3 file using GOGO encoder"));
    // Dialog commands stay disabled until their dialog is plugged in.
    EXPECT_FALSE(frame->Action(ID_OPTIONS)->isEnabled());
    bool ran = false;
    frame->SetCommandHandler(ID_OPTIONS, [&] { ran = true; });
    EXPECT_TRUE(frame->Action(ID_OPTIONS)->isEnabled());
    frame->Action(ID_OPTIONS)->trigger();
    EXPECT_TRUE(ran);
    EXPECT_EQ(frame->StatusPane(0)->text(), QStringLiteral("Have a lot of fun"));
    EXPECT_EQ(frame->StatusPane(2)->text(), QStringLiteral("UF"));
}

TEST_F(Frame, StartupReportAndDeviceMenuWithTwoThenThreeDrives)
{
    ScriptedUiHost host;
    auto frame = Make();
    ASSERT_TRUE(frame->ActivateFrame());
    EXPECT_TRUE(host.Boxes().empty());
    EXPECT_FALSE(frame->LastReport().failed);
    EXPECT_TRUE(frame->LastReport().drivesFound);
    QStringList device = Texts(frame->DeviceMenu());
    ASSERT_EQ(device.size(), 6);
    EXPECT_EQ(device.mid(0, 4), (QStringList{"&Settings", "-", "&Reset CDROM", "-"}));
    EXPECT_TRUE(device[4].startsWith(QStringLiteral("&1: (")));
    EXPECT_TRUE(frame->Action(30200)->isChecked());
    EXPECT_FALSE(frame->StatusPane(1)->text().isEmpty());
    const std::string trace = frame->Trace().GetText();
    EXPECT_NE(trace.find("  Found CDROM device #02"), std::string::npos) << trace;
    EXPECT_NE(trace.find("  Found module BNACMD.DLL,\tversion: 1"), std::string::npos);
    auto* edit = FindControl<QPlainTextEdit>(frame.get(), 10200);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->toPlainText().toStdString(), trace);

    // Choosing the second drive checks it and says so in the trace.
    frame->RunCommand(30201);
    EXPECT_TRUE(frame->Action(30201)->isChecked());
    EXPECT_EQ(frame->Scsi().GetSelectedCdromNr(), 1);
    EXPECT_EQ(frame->Trace().GetText().rfind("CDROM changed\n", 0), 0u);

    // A third image appears; the menu is rebuilt with three drive items.
    ::setenv("TROVAST_VIRTUAL_DRIVES", Images(3).c_str(), 1);
    ASSERT_TRUE(frame->Scsi().DllInit(1));
    frame->RebuildDeviceMenu();
    device = Texts(frame->DeviceMenu());
    ASSERT_EQ(device.size(), 7);
    EXPECT_TRUE(device[6].startsWith(QStringLiteral("&3: (")));

    // "Clean Trace Window" leaves the banner and module lines.
    frame->RunCommand(ID_VIEW_CLEAN_TRACE);
    const std::string cleaned = frame->Trace().GetText();
    EXPECT_EQ(cleaned.find("Trying to get information about CDROM"), std::string::npos);
    EXPECT_NE(cleaned.find("  Found module BNCDDB.DLL"), std::string::npos);
}

// A stored manager other than 0 and 1 names none: the failure box names
// the second manager first and the first one is started (it used to start
// the second one silently).
TEST_F(Frame, UnknownScsiManagerShowsTheBoxAndStartsTheFirst)
{
    BnProfile().WriteProfileInt("SCSI", "ScsiManager", 5);
    ScriptedUiHost host;
    host.AnswerBox(IDOK);
    auto frame = Make();
    ASSERT_TRUE(frame->ActivateFrame());
    ASSERT_GE(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, ScsiManagerFailText(5));
    EXPECT_EQ(host.Boxes()[0].caption, "Trovast: error using SCSI manager");
    EXPECT_EQ(frame->Scsi().GetScsiManager(), 0);
    EXPECT_TRUE(frame->LastReport().drivesFound);
}

TEST_F(Frame, NoDriveReportsTheFailureAndLeavesDriveCommandsOff)
{
    ::unsetenv("TROVAST_VIRTUAL_DRIVES");
    ScriptedUiHost host;
    host.AllowUnexpectedBoxes(true);
    auto frame = Make();
    ASSERT_TRUE(frame->ActivateFrame());
    EXPECT_FALSE(frame->LastReport().drivesFound);
    // Both managers were tried: the fall-back box, then the report's warning.
    ASSERT_GE(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes().back().caption, "Trovast detected an error");
    EXPECT_NE(frame->Trace().GetText().find("Previous Operation failed!!!"), std::string::npos);
    EXPECT_EQ(Texts(frame->DeviceMenu()).size(), 4);
    EXPECT_FALSE(frame->Action(ID_OPEN_TRAY)->isEnabled());
    EXPECT_FALSE(frame->Action(ID_CLOSE_TRAY)->isEnabled());
}

TEST_F(Frame, TogglesClockStatusBarAndTraceBar)
{
    ScriptedUiHost host;
    auto frame = Make();
    frame->show();
    QLabel* clock = frame->StatusPane(4);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d\\.\\d\\d$")).match(clock->text()).hasMatch())
        << clock->text().toStdString();
    frame->RunCommand(ID_VIEW_CLOCK);
    EXPECT_TRUE(clock->text().isEmpty());
    EXPECT_EQ(BnProfile().GetProfileInt("View", "ShowClock", 1), 0);
    frame->RunCommand(ID_VIEW_CLOCK);
    EXPECT_FALSE(clock->text().isEmpty());  // at once, not after a second

    frame->RunCommand(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->statusBar()->isVisible());
    frame->RunCommand(ID_VIEW_TRACE);
    EXPECT_FALSE(frame->TraceBar()->isVisible());
    EXPECT_EQ(BnProfile().GetProfileInt("View", "ShowTraceWindow", 1), 0);
    frame->RunCommand(ID_VIEW_TRACE);
    EXPECT_TRUE(frame->TraceBar()->isVisible());
    frame->RunCommand(ID_VIEW_STANDARD);
    EXPECT_EQ(BnProfile().GetProfileInt("View", "Mode", 0), 1);
    frame->close();
}

TEST_F(Frame, TraceBarDragAndPlacementAreStoredOnClose)
{
    ScriptedUiHost host;
    BnProfile().WriteProfileInt("Window", "width", 100);
    BnProfile().WriteProfileInt("Window", "left", -50);
    auto frame = Make();
    EXPECT_EQ(frame->width(), 639);
    frame->show();
    QApplication::processEvents();
    frame->DragTraceBar(0);
    EXPECT_EQ(frame->TraceBar()->height(), 60);
    frame->DragTraceBar(-40);  // 40 px up: 40 px taller
    EXPECT_EQ(frame->TraceHeight(), 100);
    EXPECT_EQ(frame->TraceBar()->height(), 100);
    frame->DragTraceBar(1000);
    EXPECT_EQ(frame->TraceHeight(), 30);
    EXPECT_EQ(frame->TraceBar()->height(), 30);
    frame->resize(800, 600);
    QSignalSpy closed(frame.get(), &CMainFrame::closed);
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(BnProfile().GetProfileInt("Window", "width", 0), 800);
    EXPECT_EQ(BnProfile().GetProfileInt("Window", "height", 0), 600);
    EXPECT_EQ(BnProfile().GetProfileInt("Window", "showCmd", 0), 1);
    EXPECT_EQ(BnProfile().GetProfileInt("Window", "TraceHeight", 0), 30);
}

TEST_F(Frame, CloseDuringARunWaitsForTheRunToEnd)
{
    ScriptedUiHost host;
    auto frame = Make();
    ASSERT_TRUE(frame->ActivateFrame());
    frame->show();
    QSignalSpy closed(frame.get(), &CMainFrame::closed);
    bool cancelled = false;
    {
        auto run = std::make_unique<CRunScope>([&] { cancelled = true; });
        EXPECT_FALSE(frame->Action(ID_OPEN_TRAY)->isEnabled());
        EXPECT_FALSE(frame->Action(30200)->isEnabled());
        EXPECT_FALSE(frame->Action(ID_CONVERT_LAME)->isEnabled());
        EXPECT_TRUE(frame->Action(ID_VIEW_CLOCK)->isEnabled());
        // Commands that are off do nothing even when called directly.
        frame->RunCommand(30201);
        EXPECT_EQ(frame->Scsi().GetSelectedCdromNr(), 0);

        host.AnswerBox(IDNO);
        EXPECT_FALSE(frame->close());
        EXPECT_FALSE(cancelled);
        host.AnswerBox(IDYES);
        EXPECT_FALSE(frame->close());
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(frame->isVisible());
        EXPECT_EQ(closed.count(), 0);
    }
    // The run has returned: the held close is carried out.
    EXPECT_TRUE(frame->Action(ID_OPEN_TRAY)->isEnabled());
    QTRY_COMPARE(closed.count(), 1);
    EXPECT_FALSE(frame->isVisible());
}

// A view with two buttons, to see the accelerators press only enabled ones.
class ButtonView : public IFrameView {
public:
    ButtonView()
    {
        m_widget = new QWidget;
        m_recordAll = new QPushButton(QStringLiteral("Record ALL"), m_widget);
        SetControlId(m_recordAll, 10108);
        m_record = new QPushButton(QStringLiteral("Record"), m_widget);
        SetControlId(m_record, 10109);
        m_record->setEnabled(false);
        QObject::connect(m_recordAll, &QPushButton::clicked, [this] { ++recordAllClicks; });
        QObject::connect(m_record, &QPushButton::clicked, [this] { ++recordClicks; });
    }
    QWidget* Widget() override { return m_widget; }
    void Attach(const FrameServices& s) override { services = s; }
    void SetDriveButtonsEnabled(bool on) override { driveButtons = on; }
    void SetViewMode(int mode) override { this->mode = mode; }
    void SetToolTipsEnabled(bool on) override { tooltips = on; }
    void ResetForDrive() override { ++resets; }
    void DrivesChanged() override { ++drivesChanged; }
    int ReadToc() override
    {
        ++tocReads;
        return 1;
    }
    void StopPlay() override { ++stops; }
    int RecordAll() override { return 1; }
    int PlayFromCommandLine() override { return 1; }
    void ExportPlaylist() override {}
    int RowCount() const override { return 0; }
    TOC* CurrentToc() override { return nullptr; }
    void TocChanged() override {}
    void StoreSettings() override { ++stored; }

    FrameServices services;
    QWidget* m_widget;
    QPushButton* m_recordAll;
    QPushButton* m_record;
    int recordAllClicks = 0, recordClicks = 0, resets = 0, stops = 0, stored = 0, tocReads = 0, mode = -1,
        drivesChanged = 0;
    bool driveButtons = false, tooltips = false;
};

TEST_F(Frame, ViewPlugsInAndAcceleratorsPressEnabledButtonsOnly)
{
    ScriptedUiHost host;
    BnProfile().WriteProfileInt("View", "Mode", 2);
    auto frame = Make();
    auto owned = std::make_unique<ButtonView>();
    ButtonView* view = owned.get();
    frame->SetView(std::move(owned));
    EXPECT_EQ(view->mode, 2);
    EXPECT_TRUE(view->tooltips);
    EXPECT_EQ(view->services.scsi, &frame->Scsi());
    ASSERT_TRUE(frame->ActivateFrame());
    EXPECT_TRUE(view->driveButtons);
    frame->show();
    frame->activateWindow();
    QApplication::setActiveWindow(frame.get());
    QTest::keyClick(frame.get(), Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_EQ(view->recordAllClicks, 1);
    QTest::keyClick(frame.get(), Qt::Key_F12);
    EXPECT_EQ(view->recordClicks, 0);
    frame->RunCommand(ID_VIEW_EXPERT);
    EXPECT_EQ(view->mode, 0);
    frame->RunCommand(ID_VIEW_TOOLTIPS);
    EXPECT_FALSE(view->tooltips);
    frame->RunCommand(30201);
    EXPECT_EQ(view->stops, 1);
    EXPECT_EQ(view->resets, 1);
    // The view asks for the close (after Record ALL): carried out once idle.
    QSignalSpy closed(frame.get(), &CMainFrame::closed);
    view->services.requestClose();
    QTRY_COMPARE(closed.count(), 1);
    EXPECT_EQ(view->stored, 1);
    EXPECT_EQ(view->stops, 2);
}

// The trays of the selected drive and its reset, as the File and Device menus
// run them.
TEST_F(Frame, TraysResetTheViewAndResetCdromAsksFirst)
{
    ScriptedUiHost host;
    auto frame = Make();
    auto owned = std::make_unique<ButtonView>();
    ButtonView* view = owned.get();
    frame->SetView(std::move(owned));
    ASSERT_TRUE(frame->ActivateFrame());
    // Once the drive library runs, the view chooses how to play for the drive.
    EXPECT_EQ(view->drivesChanged, 1);
    CScsi& scsi = frame->Scsi();

    // Every command that touches the drive stops playing first (the
    // playback reader owns the drive while it plays).
    frame->RunCommand(ID_OPEN_TRAY);
    EXPECT_EQ(view->stops, 1);
    EXPECT_EQ(view->resets, 1);
    EXPECT_EQ(view->tocReads, 0);
    EXPECT_NE(scsi.TestUnitReady(scsi.GetSelectedCdrom()), static_cast<std::uint32_t>(SS_COMP))
        << "the tray is open";
    frame->RunCommand(ID_CLOSE_TRAY);
    EXPECT_EQ(view->stops, 2);
    EXPECT_EQ(view->resets, 2);
    EXPECT_EQ(view->tocReads, 1) << "a closed tray reads the TOC";
    EXPECT_EQ(scsi.TestUnitReady(scsi.GetSelectedCdrom()), static_cast<std::uint32_t>(SS_COMP));

    // Reset CDROM asks first; "No" resets nothing and reports nothing.
    host.AnswerBox(IDNO);
    frame->RunCommand(ID_DEVICE_RESET);
    EXPECT_EQ(view->stops, 3);
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].caption, "Reset Device?");
}

// The program's own view and dialogs in the frame: the dialog commands are
// on, the record tool bar's buttons come with a disc and its rules are
// stored on close, the Options dialog's page is kept and F1 knows the page.
TEST_F(Frame, MainViewAndDialogsPlugIntoTheFrame)
{
    ScriptedUiHost host;
    CSettings settings;
    settings.RegisterAll();
    auto frame = Make();
    PlugIntoFrame(*frame, settings);
    ASSERT_TRUE(frame->ActivateFrame());
    // The view chose how to play once the drive library ran: with digital
    // playback (the default) and no sound server in the test's environment,
    // the start-up trace says that the drive's output plays.
    EXPECT_NE(frame->Trace().GetText().find("No sound device found: playing through the drive's audio output"),
              std::string::npos)
        << frame->Trace().GetText();
    frame->show();
    for (int id : {ID_OPTIONS, ID_DEVICE_SETTINGS, ID_HELP_CONTENTS, ID_HELP_ABOUT, ID_HELP_HOME_EN})
        EXPECT_TRUE(frame->Action(id)->isEnabled()) << id;

    auto* load = frame->findChild<QWidget*>(QStringLiteral("c%1").arg(IDC_SB_LOAD));
    ASSERT_NE(load, nullptr);
    EXPECT_FALSE(load->isVisible());
    QApplication::processEvents();
    const int width = frame->width();
    // The drive pane shows its whole text at the width the window opens with.
    QLabel* drivePane = frame->StatusPane(1);
    EXPECT_GE(drivePane->width(), drivePane->fontMetrics().horizontalAdvance(drivePane->text()));
    ASSERT_EQ(frame->View()->ReadToc(), 1);
    EXPECT_TRUE(load->isVisible()) << "the bar's buttons come with an audio disc";
    QApplication::processEvents();
    EXPECT_EQ(frame->width(), width) << "the window kept its width when the bar's buttons came";
    EXPECT_GT(frame->View()->RowCount(), 0);

    int pageNumber = 0;
    WhenModal([&pageNumber, &frame](QWidget* w) {
        auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("tabs"));
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(3);
        tabs->currentWidget()->setFocus();
        QApplication::processEvents();
        pageNumber = ActiveHelpWindowNumber(*frame);
        static_cast<QDialog*>(w)->accept();
    });
    frame->RunCommand(ID_OPTIONS);
    EXPECT_EQ(pageNumber, IDD_PAGE_PLAY);
    EXPECT_EQ(BnProfile().GetProfileInt("Options", "OptionsActiveIndex", -1), 3);

    // Device settings: the drive library shows the dialog over the window.
    int deviceDialog = 0;
    WhenModal([&deviceDialog](QWidget* w) {
        deviceDialog = w->property("dialogNumber").toInt();
        static_cast<QDialog*>(w)->reject();
    });
    frame->RunCommand(ID_DEVICE_SETTINGS);
    EXPECT_EQ(deviceDialog, 150);

    {
        CRunScope run;  // a running command holds the bar off
        EXPECT_FALSE(load->isEnabled());
    }
    EXPECT_TRUE(load->isEnabled());

    frame->findChild<QCheckBox*>(QStringLiteral("c%1").arg(IDC_SB_SPECIAL1))->setChecked(true);
    frame->close();
    EXPECT_EQ(BnProfile().GetProfileInt("SpecialBuild", "SpecialRecord", 0), 1);
}

}  // namespace
