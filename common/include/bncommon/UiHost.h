#pragma once
// The user-interface host: everything a library shows to the user (message
// boxes, file and folder dialogs, the input box, the cancel box) and the
// message pump goes through this interface. The program installs a Qt host;
// tests install a scripted one; without either, a headless host answers every
// question with its safe default and writes the texts to standard error.
#include <cstdarg>
#include <memory>
#include <string>
#include <vector>

// Message box types and results, with the values callers have always used.
enum : unsigned {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_TYPEMASK = 0x0F,
    MB_ICONHAND = 0x10,
    MB_ICONSTOP = 0x10,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_ICONASTERISK = 0x40,
    MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000,
    MB_DEFBUTTON2 = 0x100,
    MB_DEFBUTTON3 = 0x200,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

/// One "description|pattern" pair of a file dialog's filter.
struct BnFileFilter {
    std::string description;
    std::string pattern;  // e.g. "*.wav" or "*.mp3;*.ogg"
};

/// Parses the "desc|pattern|desc|pattern||" form into pairs. A trailing
/// description without a pattern is dropped.
std::vector<BnFileFilter> BnParseFileFilter(const std::string& filter);

struct BnFileDialogRequest {
    enum class Mode { Open, OpenMultiselect, Save };
    Mode mode = Mode::Open;
    std::string initialFolder;  // empty: the platform's default
    std::string fileName;
    std::string title;          // empty: the platform's default title
    std::string defaultExt;
    std::vector<BnFileFilter> filters;
    bool overwritePrompt = false;  // Save: the dialog asks before replacing a file
    int filterIndex = 1;           // 1-based index of the filter to preselect
};

struct BnFileDialogResult {
    enum class Outcome { Ok, Cancel, Error };
    Outcome outcome = Outcome::Cancel;
    std::vector<std::string> paths;  // chosen paths, in the dialog's order
    int filterIndex = 1;             // 1-based index of the chosen filter
};

struct BnInputBoxRequest {
    std::string prompt;
    int mode = 1;  // 1 text, 2 list
    std::vector<std::string> choices;
    std::string value;  // preset value (text mode)
};

struct BnInputBoxResult {
    bool ok = false;
    std::string value;
    int index = -1;
};

/// A small modeless box with two lines of text and a Cancel button that only
/// sets a flag (it does not close the box).
class IBnCancelBox {
public:
    virtual ~IBnCancelBox() = default;
    virtual void SetTexts(const std::string& firstLine, const std::string& status) = 0;
    virtual void Show(bool show) = 0;
    virtual bool IsCancelled() const = 0;
    virtual void ResetCancelled() = 0;
};

class IBnUiHost {
public:
    virtual ~IBnUiHost() = default;

    /// Shows a modal message box; returns one of the ID* results.
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned type) = 0;
    virtual BnFileDialogResult FileDialog(const BnFileDialogRequest& request) = 0;
    /// Folder browser; `folder` is the preselection in and the choice out.
    virtual bool BrowseForFolder(std::string& folder, const std::string& title) = 0;
    virtual BnInputBoxResult InputBox(const BnInputBoxRequest& request) = 0;
    virtual std::unique_ptr<IBnCancelBox> CreateCancelBox() = 0;
    /// Processes pending window messages (long operations call it between units of work).
    virtual void PumpMessages() = 0;
    /// The system's sound for a message box type (MB_ICONEXCLAMATION, ...).
    virtual void Beep(unsigned type) = 0;
};

/// The host in use. Never null: the headless host when none is installed.
IBnUiHost& BnUiHost();
/// Installs a host (not owned); nullptr restores the headless host.
void BnSetUiHost(IBnUiHost* host);

/// Shorthand for BnUiHost().MessageBox; an empty caption means "Trovast".
int BnMessageBox(const std::string& text, unsigned type = MB_OK, const std::string& caption = std::string());

/// Printf-style formatting into a string of any length.
std::string BnFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string BnFormatV(const char* format, std::va_list args);

/// The host used when no other is installed: writes every text to standard
/// error and answers with the choice that changes nothing (No, Cancel, Abort).
class CBnHeadlessUiHost : public IBnUiHost {
public:
    int MessageBox(const std::string& text, const std::string& caption, unsigned type) override;
    BnFileDialogResult FileDialog(const BnFileDialogRequest& request) override;
    bool BrowseForFolder(std::string& folder, const std::string& title) override;
    BnInputBoxResult InputBox(const BnInputBoxRequest& request) override;
    std::unique_ptr<IBnCancelBox> CreateCancelBox() override;
    void PumpMessages() override {}
    void Beep(unsigned) override {}

    /// Whether texts go to standard error (on by default).
    void SetEcho(bool echo) { m_echo = echo; }

private:
    bool m_echo = true;
};
