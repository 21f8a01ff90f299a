// Pictures of every dialog (each Options page) for docs/screenshots/:
// trovast-dialog-screenshots OUTDIR [FONT-SCALE]. Run it on a real display
// server (Xvfb with the X11 platform); the profile is the environment's.
#include <uidialogs/AboutDialog.h>
#include <uidialogs/CompileFilenameDialog.h>
#include <uidialogs/DeviceSettingsDialog.h>
#include <uidialogs/EditCdInfoDialog.h>
#include <uidialogs/OptionsDialog.h>
#include <uidialogs/RecordToolBar.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/UiHost.h>

#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstring>

namespace {

// Both are set in main before the first picture, and Shoot builds each file name from them. The
// suffix stays empty when no font scale is given.
QString g_out;
QString g_suffix;

// Takes one picture and leaves the widget hidden again, so that the next one can change its page
// or content. A file that cannot be written is reported and the run goes on.
void Shoot(QWidget* w, const QString& name)
{
    w->show();
    w->adjustSize();
    // Five rounds of events with 20 ms between them, about 100 ms in all, let the layout and
    // painting settle before the grab.
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    const QString path = g_out + "/" + name + g_suffix + ".png";
    if (!w->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::printf("%s %dx%d\n", qPrintable(path), w->width(), w->height());
    w->hide();
}

TOC DemoToc()
{
    TOC toc{};
    toc.byTracks = 6;
    std::strcpy(toc.szMediaId, "3A1F0C2B8E41D507");
    std::strcpy(toc.szDiscId, "5a0b1506");
    std::strcpy(toc.szArtist, "The Lighthouse Keepers");
    std::strcpy(toc.szTitle, "Songs from the North Shore");
    std::strcpy(toc.szYear, "2004");
    std::strcpy(toc.szCategory, "folk");
    std::strcpy(toc.szGenre, "Folk");
    toc.byId3Genre = 80;
    // The record keeps line breaks as a backslash and the letter n, which the dialog shows as real
    // breaks.
    std::strcpy(toc.szExtD, "Recorded live in one afternoon.\\nMixed at home.");
    const char* titles[] = {"Harbour Lights", "Salt and Rope", "The Long Watch", "Gulls at Dawn", "Northern Star",
                            "DATA track"};
    for (int i = 0; i < 6; ++i) {
        std::strcpy(toc.track[i].szTitle, titles[i]);
        toc.track[i].bAudio = i < 5;
    }
    std::strcpy(toc.track[2].szExtT, "Written on the night shift.\\nFirst take.");
    return toc;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QApplication has already taken Qt's own options, such as -platform, out of argc and argv, so
    // only this program's arguments are counted here.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTDIR [FONT-SCALE]\n", argv[0]);
        return 2;
    }
    g_out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_out);
    if (argc > 2) {
        const double scale = std::atof(argv[2]);
        QFont f = QApplication::font();
        // The font has to be scaled before the first dialog is built. A scale of 1.5 gives the
        // suffix @1.5x, which keeps these pictures apart from the unscaled ones.
        f.setPointSizeF(f.pointSizeF() * scale);
        QApplication::setFont(f);
        g_suffix = QStringLiteral("@%1x").arg(argv[2]);
    }

    CSettings settings;
    settings.RegisterAll();
    {
        OptionsDialogServices services;
        services.driveSection = "SCSI\\010300";  // a drive, so that its read offset shows
        COptionsDialog options(settings, 1, services);
        // The names must stay in the order of the tabs: page 0 becomes options-1-filename and page
        // 7 options-8-secure.
        const char* pages[] = {"filename", "savefile", "read", "play", "toc", "cdinfo", "misc", "secure"};
        for (int i = 0; i < 8; ++i) {
            options.Tabs()->setCurrentIndex(i);
            Shoot(&options, QStringLiteral("options-%1-%2").arg(i + 1).arg(pages[i]));
        }
        options.reject();
    }
    {
        CEditCdInfoDialog edit(DemoToc(), nullptr, nullptr, [](TOC&) { return 1; });
        Shoot(&edit, "edit-cd-information");
    }
    {
        CCompileFilenameDialog compile(settings);
        Shoot(&compile, "compile-filename");
    }
    {
        auto platform = std::make_shared<CScsiPlatform>();
        // An empty folder of its own as the system's device tree: no real drive
        // joins the pictures, and no fixed name under the shared temporary folder.
        QTemporaryDir noSysfs(QDir::tempPath() + "/trovast-no-sysfs-XXXXXX");
        platform->sysfsRoot = noSysfs.path().toStdString();
        platform->openDevice = nullptr;
        // A virtual drive with a made-up disc of three tracks gives the dialog something to show
        // on a machine without a drive.
        platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(
            CDiscImage::Synthetic({{15000, false, 0, ""}, {12000, false, 150, ""}, {9000, false, 0, ""}}, 1, ""),
            VirtualPersonality{})});
        CScsi scsi(platform);
        scsi.DllInit(0);
        CDeviceSettingsModel model(scsi);
        CDeviceSettingsDialog device(model, nullptr, nullptr, [](const CCdrom&, const auto&) {});
        Shoot(&device, "device-settings");
    }
    {
        CAboutDialog about("1.0.0");
        Shoot(&about, "about");
    }
    {
        CRecordToolBar bar;
        // The bar starts with these buttons hidden, so all four are switched on for the picture.
        bar.ShowButtons({true, true, true, true});
        Shoot(&bar, "record-tool-bar");
    }
    return 0;
}
