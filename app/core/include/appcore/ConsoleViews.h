#pragma once
// The program's views on a terminal, for the command-line ripper: message
// boxes become lines on standard error, questions take the answer that
// changes nothing (unless the user said yes beforehand), the progress dialog
// becomes one line per track, and Ctrl-C or SIGTERM cancel the running work
// the way "Cancel All" does.
#include <appcore/RecordCommand.h>
#include <bncommon/UiHost.h>
#include <trvextract/RecordProgressDlg.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// --- interrupts -------------------------------------------------------------

/// Installs handlers for SIGINT, SIGTERM and SIGHUP. The first signal is
/// only recorded; long work sees it at its next message pump and ends like a
/// cancelled run. A second signal removes the forced-exit paths and ends the
/// process at once. SIGPIPE and SIGXFSZ are ignored: the write fails (EPIPE,
/// EFBIG) and takes its failure path.
void ConsoleInstallInterruptHandlers();
/// Number of paths a forced exit removes.
inline constexpr int kConsoleForcedExitSlots = 4;
/// Sets (or with an empty path clears) a file or empty folder that a second
/// signal removes before it ends the process.
void ConsoleSetForcedExitPath(int slot, const std::string& path);
/// The recorded signal (SIGINT, SIGTERM or SIGHUP), 0 when none arrived.
int ConsoleInterruptSignal();
/// Records a signal as the handler does (tests) or clears it (0).
void ConsoleSetInterrupt(int signal);
/// The exit status of a process ended by `signal`: 128 + its number.
inline int ConsoleInterruptExitStatus(int signal) { return 128 + signal; }

// --- the terminal -----------------------------------------------------------

/// Standard output and standard error, with the one progress line that may
/// be open on a terminal (it is cleared before any other text is written).
class CConsole {
public:
    CConsole(std::FILE* out, std::FILE* err, bool outIsTerminal)
        : m_out(out), m_err(err), m_terminal(outIsTerminal)
    {
    }
    bool IsTerminal() const { return m_terminal; }
    /// A line on standard output / standard error.
    void Out(const std::string& line);
    void Err(const std::string& line);
    /// Replaces the open progress line (terminal) with `text`.
    void Status(const std::string& text);
    /// Ends the open progress line so that it stays on the screen.
    void EndStatus();
    /// Whether a line could not be written (a closed pipe, a full disk).
    bool WriteFailed() const { return m_writeFailed; }

private:
    void ClearStatus();
    void Flush(std::FILE* f);
    bool m_writeFailed = false;
    std::FILE* m_out;
    std::FILE* m_err;
    bool m_terminal;
    bool m_statusOpen = false;
};

// --- message boxes, questions, dialogs --------------------------------------

struct ConsoleAnswers {
    /// Answer questions with Yes / OK (the destructive answer) instead of No / Cancel.
    bool yes = false;
    /// Entry of a selection list to take, counted from 1 (the first by default).
    int choose = 1;
};

class CConsoleUiHost : public IBnUiHost {
public:
    CConsoleUiHost(CConsole& console, ConsoleAnswers answers) : m_console(console), m_answers(answers) {}

    /// Called from the message pump when a signal has arrived.
    void SetInterruptHook(std::function<void()> hook) { m_onInterrupt = std::move(hook); }

    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    /// A save dialog is accepted as proposed (file, type); open dialogs are cancelled.
    BnFileDialogResult FileDialog(const BnFileDialogRequest& request) override;
    bool BrowseForFolder(std::string& folder, const std::string& title) override;
    /// A list is printed and entry `choose` taken; a text prompt is cancelled.
    BnInputBoxResult InputBox(const BnInputBoxRequest& request) override;
    /// A box whose Cancel is a signal.
    std::unique_ptr<IBnCancelBox> CreateCancelBox() override;
    void PumpMessages() override;
    void Beep(unsigned) override {}

    /// The answer given to a box of this type.
    static int Answer(unsigned type, bool yes);

private:
    CConsole& m_console;
    ConsoleAnswers m_answers;
    std::function<void()> m_onInterrupt;
    bool m_interruptSeen = false;
};

// --- progress ---------------------------------------------------------------

/// The progress dialog as one line per track: per cent, speed as a multiple
/// of real time, time left. On a terminal the line is updated in place (at
/// most ten times a second); otherwise a line is written at every tenth of
/// the track. `quiet` writes nothing.
class CConsoleProgressView : public IRecordProgressView {
public:
    CConsoleProgressView(CConsole& console, bool quiet) : m_console(console), m_quiet(quiet) {}

    void SetItemText(int id, const std::string& text) override;
    void ShowItem(int, bool) override {}
    void SetBar(int id, int range, int pos) override;
    void SetWindowTitle(const std::string& title) override;
    void SetMainWindowTitle(const std::string&) override {}
    void Destroy() override { Finish(); }

    /// Ends the current track's line (the final figures stay on the screen).
    void Finish();

    /// The line for `done` of `length` blocks after `elapsedMs` milliseconds.
    static std::string Line(const std::string& name, std::uint32_t done, std::uint32_t length,
                            std::uint64_t elapsedMs);

private:
    void Show(bool force);

    CConsole& m_console;
    bool m_quiet;
    std::string m_name;
    std::uint32_t m_length = 0;
    std::uint32_t m_done = 0;
    std::uint64_t m_startMs = 0;
    std::uint64_t m_lastShownMs = 0;
    int m_lastTenth = -1;
    bool m_active = false;
    std::string m_secure;  // the secure reading figures, shown at the end of the line
};

// --- files ------------------------------------------------------------------

/// The folder and overwrite questions of the record command, reporting a
/// file that was left alone.
class CConsoleFileOps : public IAppFileOps {
public:
    CConsoleFileOps(IAppFileOps& inner, CConsole& console) : m_inner(inner), m_console(console) {}
    int CreatePath(const std::string& folder, int ask) override { return m_inner.CreatePath(folder, ask); }
    int OverwriteExistingFile(const std::string& path) override;
    /// Files kept because the user did not allow overwriting them.
    const std::vector<std::string>& Kept() const { return m_kept; }

private:
    IAppFileOps& m_inner;
    CConsole& m_console;
    std::vector<std::string> m_kept;
};

/// One file of a run and how it ended.
struct ConsoleJobResult {
    RecordJobRequest job;
    int result = 0;             // the extraction run's result
    std::string encodedFile;    // modes 2 and 3: the encoded file made from the WAV file
    bool written = false;       // the output exists under its name
};

/// The extraction run as the command-line ripper uses it: every file is
/// written under a temporary name in its folder (".trovast-part-", a random
/// part and "-" in front of the name, created only where nothing stands yet)
/// and renamed to its own name only when it is complete,
/// so that an interrupted or killed run never leaves a file that looks
/// whole, and an existing file is only replaced by a complete one. It also
/// keeps the result of every file and stops at an interrupt.
class CCompleteFilesRunner : public IRecordRunner {
public:
    /// `askEncodedExists`: ask before replacing an existing encoded file
    /// (the profile's "SafetyRequestMP3Exist").
    CCompleteFilesRunner(IRecordRunner& inner, IAppFileOps& files, bool askEncodedExists, COutput* trace)
        : m_inner(inner), m_files(files), m_askEncoded(askEncodedExists), m_trace(trace)
    {
    }

    void CreateProgress() override { m_inner.CreateProgress(); }
    void DestroyProgress() override { m_inner.DestroyProgress(); }
    int Record(const RecordJobRequest& job) override;

    const std::vector<ConsoleJobResult>& Results() const { return m_results; }
    /// Number of files whose run failed (negative result other than an interrupt).
    int Failures() const;

    /// The temporary name of `path` (same folder, a new random part every call).
    static std::string PartName(const std::string& path);
    static constexpr const char* kPartPrefix = ".trovast-part-";

private:
    void Trace(const std::string& line);
    bool WrittenThisRun(const std::string& path) const;

    IRecordRunner& m_inner;
    IAppFileOps& m_files;
    bool m_askEncoded;
    COutput* m_trace;
    std::vector<ConsoleJobResult> m_results;
    std::vector<std::string> m_written;  // files this run wrote, lower case
};
