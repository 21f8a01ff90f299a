// trovast-screenshots DIR [SCALE]: starts the main window on the demo disc and
// writes PNGs of the three view modes (at the window's default size and
// larger) and of the extraction progress dialog; SCALE multiplies the font
// and is added to the names ("@1.5x"). Run it
// on a real display server (tools/screenshots.sh uses Xvfb and the X11
// platform), so that the pictures show what a user sees.
#include "MainView.h"
#include "QtUiHost.h"
#include "RecordProgressWidget.h"
#include "TrovastApp.h"

#include <appcore/LanguageIds.h>
#include <appcore/Settings.h>
#include <bnacmd/DemoDisc.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QDir>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

void Settle(int ms = 300)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

bool Shoot(QWidget* window, const QString& path)
{
    Settle();
    QScreen* screen = window->screen();
    // The screen's pixels where the window is: what the display server drew.
    const QRect r = window->frameGeometry();
    QPixmap shot = screen->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "trovast-screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: trovast-screenshots DIR [SCALE]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    QString suffix;
    if (argc == 3) {
        QFont f = QApplication::font();
        f.setPointSizeF(f.pointSizeF() * std::atof(argv[2]));
        QApplication::setFont(f);
        suffix = QStringLiteral("@%1x").arg(argv[2]);
    }
    auto name = [&suffix](const char* base) { return QString::fromUtf8(base) + suffix + ".png"; };
    QDir().mkpath(out);

    // The demo disc as a virtual drive, in a throw-away folder of its own
    // (a fixed name under the shared temporary folder could be planted).
    QTemporaryDir demoDir(QDir::tempPath() + "/trovast-screenshots-XXXXXX");
    if (!demoDir.isValid()) {
        std::fprintf(stderr, "trovast-screenshots: can't make a temporary folder\n");
        return 1;
    }
    const std::string demo = demoDir.path().toStdString();
    DemoDiscOptions options;
    options.trackSeconds = {31, 42, 25, 38, 29, 44, 36, 27, 33, 40, 35, 28, 41, 30, 37, 26};
    DemoDiscResult disc;
    std::string error;
    if (!MakeDemoDisc(demo, options, &disc, &error)) {
        std::fprintf(stderr, "trovast-screenshots: %s\n", error.c_str());
        return 1;
    }
    qputenv("TROVAST_VIRTUAL_DRIVES", QByteArray::fromStdString(disc.cuePath));

    CSettings settings;
    settings.RegisterAll();
    CLanguageFile language;
    CQtUiHost host;
    BnSetUiHost(&host);
    int rc = 0;
    {
        CMainFrame frame(language, ReadModuleVersions());
        host.SetMainWindow(&frame);
        PlugIntoFrame(frame, settings);
        frame.ActivateFrame();
        frame.move(0, 0);
        // First at the size a fresh profile opens with, before and after a
        // disc brings the record tool bar's buttons (the width must not change).
        frame.show();
        if (!Shoot(&frame, out + "/" + name("main-default-nodisc"))) rc = 1;
        if (frame.View()) frame.View()->ReadToc();
        if (!Shoot(&frame, out + "/" + name("main-default"))) rc = 1;
        frame.resize(900, 680);
        const struct {
            int command;
            const char* name;
        } modes[] = {{ID_VIEW_EXPERT, "main-expert"}, {ID_VIEW_STANDARD, "main-standard"},
                     {ID_VIEW_MINIMUM, "main-minimum"}};
        for (const auto& m : modes) {
            frame.RunCommand(m.command);
            if (!Shoot(&frame, out + "/" + name(m.name))) rc = 1;
        }
        frame.RunCommand(ID_VIEW_EXPERT);

        // The disc's front cover beside its table, as a lookup brings it (a
        // picture drawn here: the demo disc has none).
        if (auto* mainView = dynamic_cast<CMainView*>(frame.View())) {
            QImage art(300, 300, QImage::Format_RGB32);
            QPainter p(&art);
            QLinearGradient g(0, 0, 300, 300);
            g.setColorAt(0, QColor(30, 60, 120));
            g.setColorAt(1, QColor(220, 120, 40));
            p.fillRect(art.rect(), g);
            p.setPen(Qt::white);
            QFont f = p.font();
            f.setPixelSize(40);
            p.setFont(f);
            p.drawText(art.rect(), Qt::AlignCenter, QStringLiteral("Demo\nAlbum"));
            p.end();
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            art.save(&buffer, "JPEG", 85);
            mainView->View().Model().SetDiscCover(jpeg.toStdString());
            QApplication::processEvents();
            if (!Shoot(&frame, out + "/" + name("main-cover"))) rc = 1;
            mainView->View().Model().SetDiscCover("");
        }

        // The progress dialog in the middle of the second of four jobs, read securely.
        CQtRecordProgressView view(&frame, [&frame](const std::string& t) { frame.SetTitle(t); });
        CRecordProgressDlg model(&view);
        view.SetModel(&model);
        model.ShowModeless();
        CMSF start;
        start.SetB(0);
        model.Init(start, 42 * 75, static_cast<std::uint32_t>(disc.trackStarts[1]),
                   QDir::homePath().toStdString() + "/Music/Demo Artist/Demo Album/02 Track 02.wav", "Track 02", 2, 4);
        model.Start();
        model.Update(17 * 75);
        model.ShowReadError(RecordReadError{0x70, 0x03, 0x11, 0x05}, 2);
        model.SetSecureText("secure, 3 re-reads, 1 suspicious");
        view.Widget()->move(40, 40);
        if (!Shoot(view.Widget(), out + "/" + name("progress"))) rc = 1;
        model.DestroyDialog();
        frame.close();
        host.SetMainWindow(nullptr);
    }
    BnSetUiHost(nullptr);
    return rc;
}
