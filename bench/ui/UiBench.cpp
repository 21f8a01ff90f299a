// bench_ui [runs=7] [minutes=74]
//
// 1. Start-up: the main frame made, the drive library started on a virtual
//    drive, the start-up report written, the window shown, the disc's TOC
//    and CD information read and every pending event handled, with a CD
//    information store of 10,000 discs in the data folder. Median of `runs`,
//    and the ratio to a bare window (a main window with a text view) made and
//    shown the same way.
// 2. A rip of one `minutes`-long track from a generated disc image through the
//    extraction run, the Qt progress dialog and the Qt host's message pump:
//    the longest time between two pumps (the window's worst unresponsive
//    stretch), and the ratio of the run's time to the same run without
//    widgets (the headless host, as the command-line ripper runs it). The
//    aims: a ratio of at most 1.2 and no gap of 50 ms or more (the run pumps
//    at most every 30 ms; a pump after every read made the ratio 4.4).
//
// Runs on the offscreen platform in a throw-away home; prints its figures.
#include "MainFrame.h"
#include "QtUiHost.h"
#include "TrovastApp.h"
#include "RecordProgressWidget.h"

#include <bnacmd/Scsi.h>
#include <bncommon/Profile.h>
#include <trvextract/ScsiRecordDrive.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

namespace {

constexpr double kRatioAim = 1.2;  // the rip through the window against the headless rip
constexpr int kGapAimMs = 50;      // the longest time the window may go unserved

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Drain()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents);
}

// 10,000 discs of 12 tracks each, in the store's layout.
void MakeStore(const std::string& dir, int discs)
{
    std::ofstream player(dir + "/cdplayer.ini"), ext(dir + "/cdplayerextcddb.ini");
    for (int k = 0; k < discs; ++k) {
        char id[16];
        std::snprintf(id, sizeof id, "%08X", 0x10000000 + k);
        player << "[" << id << "]\nEntryType=1\nartist=Artist " << k << "\ntitle=Album " << k
               << "\nnumtracks=12\nnumplay=12\n";
        for (int t = 0; t < 12; ++t) player << t << "=Track " << t + 1 << " of disc " << k << "\n";
        ext << "[" << id << "]\nDiscId=" << std::hex << (0xA0000000u + k) << std::dec
            << "\nCategory=rock\nGenre=Rock\nYear=1999\n";
    }
}

double StartFrame(CLanguageFile& language)
{
    QElapsedTimer t;
    t.start();
    {
        CSettings settings;
        settings.RegisterAll();
        CMainFrame frame(language, ModuleVersions{"1.00", "1", "1", "1"});
        PlugIntoFrame(frame, settings);
        frame.ActivateFrame();
        frame.show();
        // The idle window shows the disc's TOC and its CD information.
        frame.View()->ReadToc();
        Drain();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        frame.close();
        return ms;
    }
}

double StartBareWindow()
{
    QElapsedTimer t;
    t.start();
    QMainWindow w;
    auto* text = new QPlainTextEdit(&w);
    w.setCentralWidget(text);
    text->setPlainText(QStringLiteral("ready"));
    w.show();
    Drain();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

struct RipFigures {
    double seconds = 0;
    qint64 longestGapMs = 0;
    bool ok = false;
};

RipFigures Rip(CScsi& scsi, const std::string& out, int blocks, CQtUiHost* qtHost, QWidget* main)
{
    RipFigures f;
    CScsiRecordDrive drive(scsi, scsi.GetSelectedCdrom());
    CRecordRun run(drive, nullptr);
    auto toc = std::make_unique<TOC>();
    scsi.ReadToc(scsi.GetSelectedCdrom(), *toc);
    RecordJob job;
    job.strFile = out;
    job.nStart = 0;
    job.nLength = blocks;
    job.byMode = 0;
    job.bStartDrive = 0;
    job.nTrackNo = 1;
    job.nTrackCount = 1;
    job.strRowName = "Track 01";
    job.dwRowStart = toc->track[0].msfStart.GetB();
    job.pToc = toc.get();
    job.nTrackIndex = 0;
    QElapsedTimer t;
    t.start();
    if (qtHost) {
        CQtRecordProgressView view(main, nullptr);
        CQtExtractRunner runner(run, [&](int, RecordJob& j) {
            j.strRowName = job.strRowName;
            j.dwRowStart = job.dwRowStart;
            j.pToc = job.pToc;
            j.nTrackIndex = 0;
        }, view);
        runner.CreateProgress();
        qtHost->ResetPumpGap();
        RecordJobRequest r;
        r.file = out;
        r.length = blocks;
        r.trackNo = 1;
        r.trackCount = 1;
        f.ok = runner.Record(r) >= 0;
        f.longestGapMs = qtHost->LongestPumpGapMs();
        runner.DestroyProgress();
    } else {
        CRecordProgressDlg progress;
        job.pProgress = &progress;
        f.ok = run.Record(job) >= 0;
    }
    f.seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
    QFile::remove(QString::fromStdString(out));
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int minutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 74;
    QTemporaryDir home;
    const std::string root = home.path().toStdString();
    for (const char* sub : {"/config", "/data/Trovast", "/run", "/out"}) QDir().mkpath(home.path() + sub);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(root + "/data"));
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(root + "/run"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string image = root + "/disc.txt";
    {
        std::ofstream disc(image);
        disc << "AUDIO " << minutes << ":00:00\n";
    }
    qputenv("TROVAST_VIRTUAL_DRIVES", QByteArray::fromStdString(image));
    MakeStore(root + "/data/Trovast", 10000);

    QApplication app(argc, argv);
    CQtUiHost host;
    BnSetUiHost(&host);
    CLanguageFile language;

    std::vector<double> frameMs, bareMs;
    StartFrame(language);  // warm caches and fonts once
    for (int i = 0; i < runs; ++i) {
        frameMs.push_back(StartFrame(language));
        bareMs.push_back(StartBareWindow());
    }
    const double frame = Median(frameMs), bare = Median(bareMs);
    std::printf("start-up to idle window (10,000-disc store, %d runs): median %.1f ms; bare window %.1f ms; "
                "ratio %.2f\n",
                runs, frame, bare, frame / bare);

    CScsi scsi;
    if (!scsi.DllInit(1) || scsi.GetCdromCount() == 0) {
        std::fprintf(stderr, "bench_ui: the virtual drive did not start\n");
        return 1;
    }
    QMainWindow main;
    main.show();
    const int blocks = minutes * 60 * 75;
    const RipFigures qt = Rip(scsi, root + "/out/qt.wav", blocks, &host, &main);
    BnSetUiHost(nullptr);
    const RipFigures headless = Rip(scsi, root + "/out/headless.wav", blocks, nullptr, nullptr);
    if (!qt.ok || !headless.ok) {
        std::fprintf(stderr, "bench_ui: a rip failed\n");
        return 1;
    }
    const double ratio = qt.seconds / headless.seconds;
    std::printf("rip of %d minutes (%d blocks): %.1f s with the Qt dialog, %.1f s headless, ratio %.2f (aim: at most "
                "%.1f, %s); longest event-loop gap %lld ms (aim: below %d ms, %s)\n",
                minutes, blocks, qt.seconds, headless.seconds, ratio, kRatioAim, ratio <= kRatioAim ? "met" : "MISSED",
                static_cast<long long>(qt.longestGapMs), kGapAimMs, qt.longestGapMs < kGapAimMs ? "met" : "MISSED");
    return 0;
}
