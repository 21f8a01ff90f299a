// The main view and the dialogs in the main frame: the view in the central
// area, the dialog commands of the menus, the record tool bar and F1.
#include "TrovastApp.h"

#include "MainView.h"
#include "RunGuard.h"

#include <appcore/LanguageIds.h>
#include <appcore/MenuModels.h>
#include <appcore/OptionsModel.h>
#include <appcore/PluginHost.h>
#include <appcore/MusicBrainzSource.h>
#include <appcore/ReadOffsetDetection.h>
#include <uidialogs/AboutDialog.h>
#include <uidialogs/DeviceSettingsDialog.h>
#include <uidialogs/EditCdInfoDialog.h>
#include <uidialogs/OptionsDialog.h>
#include <uidialogs/RecordToolBar.h>

#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>

#include <cstring>

namespace {

std::vector<FramePlugin>& Plugins()
{
    static std::vector<FramePlugin> plugins;
    return plugins;
}

/// F1 while a dialog is open: that dialog's help page.
class CDialogHelpKey : public QObject {
public:
    CDialogHelpKey(CMainFrame& frame, std::string programDir)
        : QObject(&frame), m_frame(frame), m_programDir(std::move(programDir))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
            QApplication::activeModalWidget() && watched->isWidgetType()) {
            HelpContents(m_programDir, ActiveHelpWindowNumber(m_frame));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CMainFrame& m_frame;
    std::string m_programDir;
};

}  // namespace

void AddFramePlugin(FramePlugin plugin) { Plugins().push_back(std::move(plugin)); }

int ActiveHelpWindowNumber(const CMainFrame& frame)
{
    QWidget* w = QApplication::focusWidget();
    if (!w) w = QApplication::activeModalWidget();
    if (!w) w = QApplication::activeWindow();
    for (; w; w = w->parentWidget()) {
        const QVariant number = w->property("dialogNumber");
        if (number.isValid()) return number.toInt();
        if (w == &frame) return IDD_MAIN_VIEW;
    }
    return 0;
}

void PlugIntoFrame(CMainFrame& frame, const CSettings& settings)
{
    CLanguageFile& language = frame.Language();
    auto owned = std::make_unique<CMainView>(settings, &language);
    CMainView& view = *owned;

    // Edit CD information on a copy of the record; OK hands the copy back
    // and the row the dialog ended on, which the view selects.
    view.SetEditDialog([&frame, &language](TOC& toc, int, int& row) {
        return CEditCdInfoDialog::Run(toc, row, &language, &frame);
    });
    // Device settings OK: the menu shows the drives, and the player takes
    // the (maybe other) drive with its new settings.
    view.View().devicesChanged = [&frame, &view] {
        frame.RebuildDeviceMenu();
        view.ChoosePlayback();
    };
    frame.SetView(std::move(owned));

    // Device settings: the drive library shows the dialog; the view reacts.
    // Its "Detect read offset" reads the disc in the chosen drive and asks
    // the AccurateRip database; the result goes to the trace too.
    InstallDeviceSettingsDialog(&language, [&frame, &settings](const CCdrom& drive, const auto& step) {
        for (const std::string& line :
             DetectAndOfferReadOffset(settings, frame.Scsi(), drive,
                                      MbUserAgent(TROVAST_VERSION, settings.GetString(SET_MB_CONTACT)), step, nullptr))
            frame.Trace().WriteLine(line);
    });
    frame.SetCommandHandler(ID_DEVICE_SETTINGS, [&view] { view.View().Model().DeviceSettings(); });

    frame.SetCommandHandler(ID_OPTIONS, [&frame, &view, &settings, &language] {
        CConnectCddbOptionsClient client(frame.Cddb());
        OptionsDialogServices services;
        services.client = &client;
        services.language = &language;
        if (!frame.Scsi().Cdroms().empty()) services.driveSection = frame.Scsi().GetSelectedCdrom().m_Section;
        COptionsDialog dialog(settings, settings.GetInt(SET_RETRY_ON_ERROR), services, &frame);
        // The dialog writes the values back itself when it closes with OK;
        // the view then takes the play settings.
        if (dialog.exec() == QDialog::Accepted) {
            view.View().Model().LoadPlaySettings();
            view.ChoosePlayback();  // "DigitalPlayback" may have changed
        }
    });

    const std::string programDir = AppProgramDir();
    // "Contents" opens the guide's first page; F1 the page of the window.
    frame.SetCommandHandler(ID_HELP_CONTENTS, [programDir] { HelpContents(programDir); });
    frame.SetContextHelp([&frame, programDir] { HelpContents(programDir, ActiveHelpWindowNumber(frame)); });
    for (int command : {ID_HELP_HOME_EN, ID_HELP_HOME_DE})
        frame.SetCommandHandler(command, [command, &language] { HelpWebPage(command, &language); });
    frame.SetCommandHandler(ID_HELP_ABOUT, [&frame, &language] {
        HelpAbout(frame.Versions().program, &language, &frame);
    });
    // F1 in a dialog opens the guide at that dialog's page (the frame's own
    // F1 covers the main window).
    auto* help = new CDialogHelpKey(frame, programDir);
    qApp->installEventFilter(help);

    // The record tool bar under the menu: its buttons come with a TOC
    // with audio tracks; its rules reach the record command through the
    // profile.
    auto* bar = new CRecordToolBar(&language);
    bar->LoadSettings(settings.Profile());
    bar->ReserveButtons(SpecialBarVisibility(true, settings.Profile()));
    auto* toolBar = new QToolBar(QStringLiteral("Record tool bar"), &frame);
    toolBar->setObjectName(QStringLiteral("id10288"));
    toolBar->setProperty("trovastId", 10288);
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->addWidget(bar);
    frame.addToolBar(Qt::TopToolBarArea, toolBar);
    QObject::connect(bar, &CRecordToolBar::LoadSelection, &frame, [&view] { view.LoadSelection(); });
    QObject::connect(bar, &CRecordToolBar::SaveSelection, &frame, [&view] { view.SaveSelection(); });
    QObject::connect(bar, &CRecordToolBar::Batch, &frame, [&view] { view.RunBatch(); });
    QObject::connect(bar, &CRecordToolBar::Database, &frame, [&view] { view.RunDatabase(); });
    // No second command (or a changed selection) inside a running one.
    QObject::connect(&CRunGuard::Instance(), &CRunGuard::activeChanged, toolBar,
                     [toolBar](bool active) { toolBar->setEnabled(!active); });
    view.View().specialBarChanged = [bar, &settings](bool shown) {
        bar->ShowButtons(SpecialBarVisibility(shown, settings.Profile()));
    };
    view.SetBeforeRecord([bar, &settings] { bar->SaveSettings(settings.Profile()); });
    frame.AddCloseHook([bar, &settings] { bar->SaveSettings(settings.Profile()); });

    for (const FramePlugin& plugin : Plugins()) plugin(frame);
}
