#include "TrovastApp.h"

#include "AppIcon.h"
#include "QtUiHost.h"
#include "SingleInstance.h"

#include <appcore/FrameRules.h>
#include <appcore/PluginHost.h>
#include <appcore/Settings.h>
#include <bncommon/GetFileInfo.h>

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Language files: "lng" beside the program, else the installed share folder.
std::string LanguageFolder(const std::string& programDir)
{
    const QString beside = QString::fromStdString(programDir) + "/lng";
    if (QDir(beside).exists()) return programDir;
    const QString shared = QDir::cleanPath(QString::fromStdString(programDir) + "/../share/trovast");
    if (QDir(shared + "/lng").exists()) return shared.toStdString();
    return programDir;
}

}  // namespace

ModuleVersions ReadModuleVersions()
{
    ModuleVersions v;
    v.program = CGetFileInfo().GetFileInfoShort(1);
    if (v.program.find('.') == std::string::npos) v.program += ".00";
    v.acmd = CGetFileInfo("libbnacmd.so").GetFileInfoShort(1);
    v.common = CGetFileInfo("libbncommon.so").GetFileInfoShort(1);
    v.cddb = CGetFileInfo("libBnCddb.so").GetFileInfoShort(1);
    return v;
}

int TrovastMain(int argc, char** argv)
{
    // The switches are read before Qt starts, so that --help works without a display.
    const CommandLine commandLine = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.help) {
        std::fputs(CommandLineHelp().c_str(), stdout);
        return 0;
    }

    // Without a display Qt would abort the program; say why and end.
    std::string platform = qEnvironmentVariable("QT_QPA_PLATFORM").toStdString();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) platform = argv[i + 1];
    if (!DisplayReachable(platform, qEnvironmentVariable("DISPLAY").toStdString(),
                          qEnvironmentVariable("WAYLAND_DISPLAY").toStdString())) {
        std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
        return 1;
    }
    // A display that is named but cannot be reached ends the same way
    // instead of aborting inside Qt; Qt's own lines about it are held back
    // and shown only when the platform did start.
    static std::string held;
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& m) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
            std::_Exit(1);
        }
        held += m.toStdString() + "\n";
    });
    QApplication app(argc, argv);
    qInstallMessageHandler(previous);
    std::fputs(held.c_str(), stderr);
    QApplication::setApplicationName(QStringLiteral("Trovast"));
    QApplication::setOrganizationName(QStringLiteral("BRANNOCK"));
    QGuiApplication::setDesktopFileName(QStringLiteral("trovast"));
    QApplication::setWindowIcon(TrovastIcon());

    CSettings settings;
    settings.RegisterAll();

    // The Qt host first: the single-instance guard may have to show a box.
    CQtUiHost host;
    BnSetUiHost(&host);
    struct HostReset {
        ~HostReset() { BnSetUiHost(nullptr); }
    } hostReset;

    CSingleInstance single;
    if (!single.Start(settings.GetInt(SET_SINGLE_INSTANCE))) return 0;

    CLanguageFile language;
    language.Setup(LanguageFolder(AppProgramDir()), "trv");
    if (settings.GetInt(SET_LNG_ENABLE)) language.Load(settings.GetString(SET_LNG_LNG));
    settings.SetInt(SET_LNG_ENABLE, language.IsInUse() ? 1 : 0);
    if (language.IsInUse()) settings.SetString(SET_LNG_LNG, language.GetLanguage());

    const ModuleVersions versions = ReadModuleVersions();

    int rc = 0;
    {
        CMainFrame frame(language, versions);
        host.SetMainWindow(&frame);
        QObject::connect(&single, &CSingleInstance::raiseRequested, &frame, [&frame] {
            if (frame.isMinimized()) frame.showNormal();
            frame.raise();
            frame.activateWindow();
        });
        PlugIntoFrame(frame, settings);

        // A device dialog refused at start ends the program without a window.
        if (frame.ActivateFrame()) {
            frame.ShowWithStoredState();
            if (commandLine.recordAll) {
                QTimer::singleShot(0, &frame, [&frame] {
                    if (frame.View()) frame.View()->RecordAll();
                });
            } else if (commandLine.play) {
                QTimer::singleShot(0, &frame, [&frame] {
                    if (frame.View()) frame.View()->PlayFromCommandLine();
                });
            }
            rc = app.exec();
        }
        host.SetMainWindow(nullptr);
    }
    return rc;
}
