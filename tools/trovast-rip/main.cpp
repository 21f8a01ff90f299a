// trovast-rip [--out DIR] [--format wav|mp3|ogg] [--bitrate N] [--image FILE] [--overwrite]
//
// Rips every audio track of the first CD-ROM drive. Without a drive (and
// without --image) it makes a demo disc and rips it from a virtual drive.
#include <bnacmd/DemoDisc.h>
#include <bnacmd/Scsi.h>
#include <bncommon/Output.h>
#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>
#include <trvextract/RecordRun.h>
#include <trvextract/ScsiRecordDrive.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The trace goes to standard output, one line per write.
class StdoutView : public CBnNullTraceView {
public:
    void AddString(const std::string& line) override
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
};

class StdoutParent : public IBnTraceParent {
public:
    std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE, const BnRect&, unsigned, const std::string&) override
    {
        return std::make_unique<StdoutView>();
    }
};

// Message boxes go to standard error. Questions are answered "No" (nothing
// is replaced) unless --overwrite was given, which answers "Yes".
class ConsoleHost : public CBnHeadlessUiHost {
public:
    explicit ConsoleHost(bool yes) : m_yes(yes) {}
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
        if (m_yes && (type & MB_TYPEMASK) == MB_YESNO) return IDYES;
        if (m_yes && (type & MB_TYPEMASK) == MB_YESNOCANCEL) return IDYES;
        return (type & MB_TYPEMASK) == MB_OK ? IDOK : NoAnswer(type);
    }

private:
    static int NoAnswer(unsigned type)
    {
        switch (type & MB_TYPEMASK) {
        case MB_YESNO: return IDNO;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDCANCEL;
        }
    }
    bool m_yes;
};

int Usage()
{
    std::fprintf(stderr,
                 "usage: trovast-rip [--out DIR] [--format wav|mp3|ogg] [--bitrate KBPS] [--image FILE.cue]"
                 " [--overwrite]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string out = "trovast-out";
    std::string format = "wav";
    std::string image;
    int bitrate = 192;
    bool overwrite = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--out" && (v = next())) out = v;
        else if (a == "--format" && (v = next())) format = v;
        else if (a == "--bitrate" && (v = next())) bitrate = std::atoi(v);
        else if (a == "--image" && (v = next())) image = v;
        else if (a == "--overwrite") overwrite = true;
        else return Usage();
    }
    std::uint8_t mode = 0, encoder = 2;
    std::string ext = ".wav";
    if (format == "mp3") mode = 1, encoder = 2, ext = ".mp3";
    else if (format == "ogg") mode = 1, encoder = 4, ext = ".ogg";
    else if (format != "wav") return Usage();
    if (!BnMakeDirs(out, 0777)) {  // an output folder: the user's umask decides
        std::fprintf(stderr, "Can't create the output folder %s\n", out.c_str());
        return 1;
    }

    ConsoleHost host(overwrite);
    BnSetUiHost(&host);
    StdoutParent parent;
    COutput trace;
    trace.Create({}, &parent, 1, WND_TYPE_LIST, "Monospace");

    if (!image.empty()) ::setenv("TROVAST_VIRTUAL_DRIVES", image.c_str(), 1);
    // The pass-through manager first, the generic-device manager as fall-back.
    auto start = [](std::unique_ptr<CScsi>& scsi) {
        scsi = std::make_unique<CScsi>();
        return scsi->DllInit(1) || scsi->DllInit(0);
    };
    std::unique_ptr<CScsi> scsi;
    bool started = start(scsi);
    if ((!started || scsi->Cdroms().empty()) && image.empty()) {
        std::string cache = BnGetDataHome() + "/Trovast/demo";
        DemoDiscResult demo;
        std::string error;
        trace.WriteLine("No CD-ROM drive found: making a demo disc in " + cache);
        if (!BnMakeDirs(cache, 0700) || !MakeDemoDisc(cache, DemoDiscOptions{}, &demo, &error)) {
            trace.WriteLine(" Can't make the demo disc: " + error);
            return 1;
        }
        ::setenv("TROVAST_VIRTUAL_DRIVES", demo.cuePath.c_str(), 1);
        started = start(scsi);
    }
    if (!started) {
        trace.WriteLine(" Can't load internal SCSI manager!");
        return 1;
    }
    if (scsi->Cdroms().empty()) {
        trace.WriteLine(" No CDROM devices found!");
        return 1;
    }
    CCdrom cdrom = scsi->Cdroms().front();
    trace.WriteLine("Drive: " + cdrom.m_Description);

    auto toc = std::make_unique<TOC>();
    if (!scsi->ReadToc(cdrom, *toc) || toc->byTracks == 0) {
        trace.WriteLine(" Can't read the TOC of the disc!");
        return 1;
    }
    CScsiRecordDrive drive(*scsi, cdrom);
    CRecordRun run(drive, &trace);
    CRecordProgressDlg progress;
    progress.ShowModeless();
    int failures = 0, audio = 0;
    for (int i = 0; i < toc->byTracks; ++i) {
        const TOC_TRACK& t = toc->track[i];
        if (!t.bAudio) continue;
        ++audio;
        char name[32];
        std::snprintf(name, sizeof name, "Track %02d", i + 1);
        RecordJob job;
        job.pProgress = &progress;
        job.strFile = out + "/" + name + ext;
        job.nStart = 0;
        job.nLength = static_cast<std::int32_t>(t.msfLength.GetB());
        job.nRow = i;
        job.byMode = mode;
        job.byEncoder = encoder;
        job.nBitrate = bitrate;
        job.bStartDrive = audio == 1;
        job.nTrackNo = audio;
        job.nTrackCount = toc->byTracks;
        job.strRowName = name;
        job.dwRowStart = t.msfStart.GetB();
        job.pToc = toc.get();
        job.nTrackIndex = i;
        const int rc = run.Record(job);
        if (rc == RECORD_CANCEL_ALL) break;
        if (rc < 0) ++failures;  // 0 or more: done, with that many corrected read errors
    }
    progress.DestroyDialog();
    BnSetUiHost(nullptr);
    if (audio == 0) {
        trace.WriteLine(" The disc has no audio tracks.");
        return 1;
    }
    std::printf("%d of %d audio tracks written to %s\n", audio - failures, audio, out.c_str());
    return failures ? 1 : 0;
}
