#include <appcore/ConsoleViews.h>

#include <bncommon/Clock.h>
#include <bncommon/NewFile.h>
#include <bncommon/Output.h>

#include <csignal>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

// --- interrupts -------------------------------------------------------------

namespace {

volatile std::sig_atomic_t g_signal = 0;

// Paths removed when a second signal ends the process at once (the handler
// may only call unlink and rmdir, so they are kept in fixed arrays).
struct ForcedExitPath {
    volatile std::sig_atomic_t set = 0;
    char path[4096] = {};
};
ForcedExitPath g_forcedExit[kConsoleForcedExitSlots];

extern "C" void OnInterruptSignal(int sig)
{
    if (g_signal != 0) {
        // The second signal: the user insists. End now, as the signal would,
        // leaving neither a part file nor the private settings copy.
        for (ForcedExitPath& p : g_forcedExit) {
            if (!p.set) continue;
            if (::unlink(p.path) != 0) ::rmdir(p.path);
        }
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    g_signal = sig;
}

}  // namespace

void ConsoleInstallInterruptHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnInterruptSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // reads and writes go on; the work looks at the flag between units
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    // The terminal went away: as TERM, unless the run was started to outlive
    // it (nohup leaves SIGHUP ignored).
    struct sigaction hup {};
    if (::sigaction(SIGHUP, nullptr, &hup) == 0 && hup.sa_handler != SIG_IGN) ::sigaction(SIGHUP, &sa, nullptr);
    // A closed pipe and the file-size limit end writes with EPIPE and EFBIG
    // instead of the process, so that the run's failure path cleans up.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

void ConsoleSetForcedExitPath(int slot, const std::string& path)
{
    if (slot < 0 || slot >= kConsoleForcedExitSlots) return;
    ForcedExitPath& p = g_forcedExit[slot];
    p.set = 0;
    if (path.empty() || path.size() >= sizeof p.path) return;
    std::memcpy(p.path, path.c_str(), path.size() + 1);
    p.set = 1;
}

int ConsoleInterruptSignal() { return g_signal; }

void ConsoleSetInterrupt(int signal) { g_signal = signal; }

// --- the terminal -----------------------------------------------------------

void CConsole::ClearStatus()
{
    if (!m_statusOpen) return;
    std::fputs("\r\033[K", m_out);
    Flush(m_out);
    m_statusOpen = false;
}

void CConsole::Out(const std::string& line)
{
    ClearStatus();
    std::fprintf(m_out, "%s\n", line.c_str());
    Flush(m_out);
}

void CConsole::Err(const std::string& line)
{
    ClearStatus();
    Flush(m_out);
    std::fprintf(m_err, "%s\n", line.c_str());
    Flush(m_err);
}

void CConsole::Flush(std::FILE* f)
{
    if (std::fflush(f) != 0 || std::ferror(f)) m_writeFailed = true;
}

void CConsole::Status(const std::string& text)
{
    if (!m_terminal) {
        Out(text);
        return;
    }
    std::fprintf(m_out, "\r\033[K%s", text.c_str());
    Flush(m_out);
    m_statusOpen = true;
}

void CConsole::EndStatus()
{
    if (!m_statusOpen) return;
    std::fputs("\n", m_out);
    Flush(m_out);
    m_statusOpen = false;
}

// --- message boxes, questions, dialogs --------------------------------------

namespace {

// A box's text on standard error: the caption, then the text with every
// line indented, so that a multi-line box stays one block.
std::string BoxText(const std::string& caption, const std::string& text)
{
    std::string out = caption.empty() ? std::string("Trovast") : caption;
    out += ":";
    std::string line;
    bool first = true;
    auto flush = [&]() {
        std::string l = line;
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        std::replace(l.begin(), l.end(), '\t', ' ');
        out += first ? " " : "\n    ";
        out += l;
        first = false;
        line.clear();
    };
    for (char c : text) {
        if (c == '\n')
            flush();
        else
            line += c;
    }
    flush();
    return out;
}

const char* AnswerText(int answer)
{
    switch (answer) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "?";
    }
}

class CConsoleCancelBox : public IBnCancelBox {
public:
    void SetTexts(const std::string&, const std::string&) override {}
    void Show(bool) override {}
    bool IsCancelled() const override { return m_cancelled || ConsoleInterruptSignal() != 0; }
    void ResetCancelled() override { m_cancelled = false; }

private:
    bool m_cancelled = false;
};

}  // namespace

int CConsoleUiHost::Answer(unsigned type, bool yes)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_OKCANCEL: return yes ? IDOK : IDCANCEL;
    case MB_YESNO: return yes ? IDYES : IDNO;
    case MB_YESNOCANCEL: return yes ? IDYES : IDCANCEL;
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

int CConsoleUiHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    const int answer = Answer(type, m_answers.yes);
    std::string line = BoxText(caption, text);
    if ((type & MB_TYPEMASK) != MB_OK) line += BnFormat("\n    -> %s", AnswerText(answer));
    m_console.Err(line);
    return answer;
}

BnFileDialogResult CConsoleUiHost::FileDialog(const BnFileDialogRequest& request)
{
    BnFileDialogResult result;
    if (request.mode != BnFileDialogRequest::Mode::Save || request.fileName.empty()) return result;
    result.outcome = BnFileDialogResult::Outcome::Ok;
    std::string path = request.fileName;
    if (path.front() != '/' && !request.initialFolder.empty()) path = request.initialFolder + "/" + path;
    result.paths.push_back(path);
    result.filterIndex = request.filterIndex;
    return result;
}

bool CConsoleUiHost::BrowseForFolder(std::string&, const std::string&) { return false; }

BnInputBoxResult CConsoleUiHost::InputBox(const BnInputBoxRequest& request)
{
    BnInputBoxResult result;
    if (request.mode != 2 || request.choices.empty()) {
        m_console.Err(BoxText("Trovast", request.prompt) + "\n    -> Cancel");
        return result;
    }
    std::string text = BoxText("Trovast", request.prompt);
    for (std::size_t i = 0; i < request.choices.size(); ++i)
        text += BnFormat("\n  %2zu. ", i + 1) + BoxText("", request.choices[i]).substr(9);  // drop "Trovast: "
    const int pick = m_answers.choose;
    if (pick < 1 || static_cast<std::size_t>(pick) > request.choices.size()) {
        m_console.Err(text + BnFormat("\n    -> Cancel (there is no entry %d)", pick));
        return result;
    }
    m_console.Err(text + BnFormat("\n    -> %d", pick));
    result.ok = true;
    result.index = pick - 1;
    result.value = request.choices[static_cast<std::size_t>(pick - 1)];
    return result;
}

std::unique_ptr<IBnCancelBox> CConsoleUiHost::CreateCancelBox() { return std::make_unique<CConsoleCancelBox>(); }

void CConsoleUiHost::PumpMessages()
{
    if (ConsoleInterruptSignal() == 0 || !m_onInterrupt) return;
    m_onInterrupt();
}

// --- progress ---------------------------------------------------------------

std::string CConsoleProgressView::Line(const std::string& name, std::uint32_t done, std::uint32_t length,
                                       std::uint64_t elapsedMs)
{
    const double percent = length ? 100.0 * done / length : 100.0;
    std::string line = BnFormat("%s %6.2f%%", name.c_str(), percent);
    if (elapsedMs > 0 && done > 0) {
        const double seconds = static_cast<double>(elapsedMs) / 1000.0;
        const double factor = (static_cast<double>(done) / 75.0) / seconds;  // audio seconds per second
        line += BnFormat("  %6.1fx", factor);
        const double left = static_cast<double>(length - std::min(done, length)) / 75.0 / factor;
        const unsigned l = static_cast<unsigned>(left + 0.5);
        line += BnFormat("  %u:%02u left", l / 60, l % 60);
    }
    return line;
}

void CConsoleProgressView::SetWindowTitle(const std::string& title)
{
    // "Trovasting <row name>": a new job begins.
    Finish();
    m_name = title.rfind("Trovasting ", 0) == 0 ? title.substr(11) : title;
    m_done = 0;
    m_length = 0;
    m_lastTenth = -1;
    m_lastShownMs = 0;
    m_startMs = BnClock().TickMs();
    m_active = true;
    m_secure.clear();
}

void CConsoleProgressView::SetItemText(int id, const std::string& text)
{
    if (id == IDC_RP_SECURE) {
        m_secure = text;
        return;
    }
    // The spin-up wait and read errors are worth a line of their own.
    if (id == IDC_RP_STATUS && !text.empty() && !m_quiet) {
        std::string t = text;
        std::replace(t.begin(), t.end(), '\n', ' ');
        m_console.Err(m_name + ": " + t);
    }
}

void CConsoleProgressView::SetBar(int id, int range, int pos)
{
    if (id != IDC_RP_FILE_BAR || !m_active) return;
    const std::uint32_t done = pos > 0 ? static_cast<std::uint32_t>(pos) : 0;
    if (done == 0 && m_done > 0) {
        // The next job's Init resets the bar before it names the job.
        Finish();
        return;
    }
    m_length = range > 0 ? static_cast<std::uint32_t>(range) : 0;
    m_done = done;
    if (m_done == 0) m_startMs = BnClock().TickMs();  // Init and Start show position 0
    Show(false);
}

void CConsoleProgressView::Show(bool force)
{
    if (m_quiet || !m_active) return;
    const std::uint64_t now = BnClock().TickMs();
    const std::string line = Line(m_name, m_done, m_length, now - m_startMs) + (m_secure.empty() ? "" : "  " + m_secure);
    if (m_console.IsTerminal()) {
        if (!force && m_lastShownMs != 0 && now - m_lastShownMs < 100) return;
        m_lastShownMs = now;
        m_console.Status(line);
        return;
    }
    const int tenth = m_length ? static_cast<int>(10ull * m_done / m_length) : 10;
    if (!force && tenth == m_lastTenth) return;
    m_lastTenth = tenth;
    m_console.Status(line);
}

void CConsoleProgressView::Finish()
{
    if (!m_active) return;
    // The last update shows the blocks before the last read; the track is
    // complete only when the run says so, which the runner reports.
    if (m_console.IsTerminal() && !m_quiet) {
        Show(true);
        m_console.EndStatus();
    }
    m_active = false;
}

// --- files ------------------------------------------------------------------

namespace {

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string WithExtension(const std::string& path, const std::string& ext)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const std::string base =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path : path.substr(0, dot);
    return base + "." + ext;
}

// Names compare without regard to case, as the naming of a run does.
std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

int CConsoleFileOps::OverwriteExistingFile(const std::string& path)
{
    const int answer = m_inner.OverwriteExistingFile(path);
    if (!answer) {
        m_kept.push_back(path);
        m_console.Err("Kept the existing file " + path + " (--overwrite replaces it)");
    }
    return answer;
}

std::string CCompleteFilesRunner::PartName(const std::string& path)
{
    // A random part the other users of a shared folder cannot guess; the
    // writers create the file only where nothing stands yet.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return BnRandomFileName(folder, kPartPrefix, "-" + name);
}

void CCompleteFilesRunner::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

int CCompleteFilesRunner::Failures() const
{
    int n = 0;
    for (const ConsoleJobResult& r : m_results)
        if (r.result < 0 && !(ConsoleInterruptSignal() != 0 && (r.result == -1 || r.result == kRecordCancelAll)))
            ++n;  // a cancel caused by a signal is an interrupt, not a failure
    return n;
}

int CCompleteFilesRunner::Record(const RecordJobRequest& job)
{
    if (ConsoleInterruptSignal() != 0) return kRecordCancelAll;
    ConsoleJobResult entry;
    entry.job = job;

    // The file the run makes, and in modes 2 and 3 the encoded file made from
    // it. An encoded file that exists is only replaced when the user allows it.
    const bool encodedWhileReading = job.mode == 1;
    const bool encodedAfterwards = job.mode == 2 || job.mode == 3;
    const std::string encExt = EncodedExtension(job.encoder);
    // A name this run already wrote (two rows named alike) never replaces
    // that file, even with --overwrite, and is not a file "kept" either.
    const std::string encodedName = encodedAfterwards ? WithExtension(job.file, encExt) : std::string();
    if (WrittenThisRun(job.file) || (encodedAfterwards && WrittenThisRun(encodedName))) {
        Trace(BnFormat(" Can't record %s: a file of that name was written earlier in this run", job.file.c_str()));
        entry.result = -3;
        m_results.push_back(entry);
        return entry.result;
    }
    if (encodedWhileReading && m_askEncoded && Exists(job.file) && !m_files.OverwriteExistingFile(job.file)) {
        Trace(BnFormat("Cant't open destination. The file '%s' already exists.", job.file.c_str()));
        entry.result = 0;  // left alone at the user's word, like a refused WAV file
        m_results.push_back(entry);
        return 0;
    }
    std::string encodedFinal;
    bool keepEncoded = true;
    if (encodedAfterwards) {
        encodedFinal = WithExtension(job.file, encExt);
        if (m_askEncoded && Exists(encodedFinal) && !m_files.OverwriteExistingFile(encodedFinal)) keepEncoded = false;
    }

    RecordJobRequest part = job;
    part.file = PartName(job.file);
    part.newFile = true;
    const std::string encodedPart = WithExtension(part.file, encExt);
    ConsoleSetForcedExitPath(2, part.file);
    if (encodedAfterwards) ConsoleSetForcedExitPath(3, encodedPart);
    const int result = m_inner.Record(part);
    entry.result = result;
    ConsoleSetForcedExitPath(2, "");
    ConsoleSetForcedExitPath(3, "");

    auto discard = [](const std::string& path) {
        if (Exists(path)) ::unlink(path.c_str());
    };
    if (result < 0) {
        // The run removes what it began; anything left is incomplete.
        discard(part.file);
        if (encodedAfterwards) discard(encodedPart);
    } else {
        bool ok = true;
        if (Exists(part.file)) {
            if (::rename(part.file.c_str(), job.file.c_str()) != 0) {
                Trace(BnFormat(" Can't rename %s to %s", part.file.c_str(), job.file.c_str()));
                discard(part.file);
                ok = false;
            }
        } else if (job.mode != 3) {
            ok = false;  // the run reported success but made no file
        }
        if (encodedAfterwards && Exists(encodedPart)) {
            if (!keepEncoded) {
                discard(encodedPart);
                Trace(BnFormat("Cant't encode WAV file. The destination file already exists (%s).",
                               encodedFinal.c_str()));
            } else if (::rename(encodedPart.c_str(), encodedFinal.c_str()) != 0) {
                Trace(BnFormat(" Can't rename %s to %s", encodedPart.c_str(), encodedFinal.c_str()));
                discard(encodedPart);
                ok = false;
            } else {
                entry.encodedFile = encodedFinal;
            }
        } else if (encodedAfterwards && keepEncoded) {
            ok = false;  // the WAV file was to become an encoded file: the encoding failed
        }
        entry.written = ok;
        if (!ok) entry.result = -3;
    }
    if (entry.written) {
        m_written.push_back(Lower(job.file));
        if (!entry.encodedFile.empty()) m_written.push_back(Lower(entry.encodedFile));
    }
    m_results.push_back(entry);
    return entry.result;
}

bool CCompleteFilesRunner::WrittenThisRun(const std::string& path) const
{
    return std::find(m_written.begin(), m_written.end(), Lower(path)) != m_written.end();
}
