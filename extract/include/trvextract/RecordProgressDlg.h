#pragma once
// The model of the extraction progress dialog: every text, figure and
// progress bar it shows, and its Cancel / Cancel All state. A widget shows it
// through IRecordProgressView; without one the model still keeps everything.
#include <bncommon/Clock.h>
#include <bnrecords/Msf.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

/// Control numbers of the dialog.
enum RecordProgressControl : int {
    IDC_RP_SEL_START = 10603,
    IDC_RP_SEL_END = 10605,
    IDC_RP_SEL_LENGTH = 10607,
    IDC_RP_ABS_START = 10610,
    IDC_RP_ABS_END = 10612,
    IDC_RP_ABS_LENGTH = 10614,
    IDC_RP_WAV_LENGTH = 10616,
    IDC_RP_CANCEL_ALL = 10617,
    IDC_RP_SAVE_GROUP = 10618,
    IDC_RP_FILE = 10619,
    IDC_RP_READ_GROUP = 10620,
    IDC_RP_TIME = 10622,
    IDC_RP_ABS_TIME = 10624,
    IDC_RP_BLOCKS = 10626,
    IDC_RP_ABS_BLOCKS = 10628,
    IDC_RP_DATA_READ = 10630,
    IDC_RP_SPEED = 10632,
    IDC_RP_FILE_BAR = 10633,
    IDC_RP_PERCENT = 10634,
    IDC_RP_BATCH_GROUP = 10635,
    IDC_RP_BATCH_BAR = 10636,
    IDC_RP_ELAPSED = 10637,
    IDC_RP_REMAINING = 10638,
    IDC_RP_STATUS = 10639,
    IDC_RP_SECURE = 10640,  // read mode, re-reads and suspicious ranges of secure reading
};

/// The sense data of a failed read, as the status line shows it.
struct RecordReadError {
    std::uint8_t responseCode = 0;
    std::uint8_t senseKey = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
};

class IRecordProgressView {
public:
    virtual ~IRecordProgressView() = default;
    virtual void SetItemText(int id, const std::string& text) = 0;
    virtual void ShowItem(int id, bool show) = 0;
    virtual void SetBar(int id, int range, int pos) = 0;
    virtual void SetWindowTitle(const std::string& title) = 0;
    virtual void SetMainWindowTitle(const std::string& title) = 0;
    /// Shows the dialog modeless over the main window (which it disables);
    /// false when it cannot be created.
    virtual bool Create() { return true; }
    /// Re-enables the main window and destroys the dialog.
    virtual void Destroy() {}
};

class CRecordProgressDlg {
public:
    /// `text` looks a string up in the language tables (id, English default);
    /// null means the English defaults.
    using TextLookup = std::function<std::string(int id, const char* def)>;

    explicit CRecordProgressDlg(IRecordProgressView* view = nullptr, TextLookup text = nullptr);

    /// 1 shown; 0 when the view could not create it.
    int ShowModeless() { return !m_view || m_view->Create() ? 1 : 0; }
    void DestroyDialog()
    {
        if (m_view) m_view->Destroy();
    }

    void Init(const CMSF& start, std::uint32_t length, std::uint32_t rowStart, const std::string& file,
              const std::string& name, int trackNo, int trackCount);
    void SetEncoderInfo(const std::string& type, int bitrate, const std::string& encoder);
    void Start();
    void Update(std::uint32_t done);
    void ShowReadError(const RecordReadError& error, int count);
    void SetStatusText(const std::string& text);
    /// The secure reading line: mode, re-reads, suspicious ranges so far.
    void SetSecureText(const std::string& text);
    /// Pumps pending messages when kPumpIntervalMs have passed since the last
    /// pump (the injected clock), then -2 (Cancel All), -1 (Cancel) or 0.
    int CheckCancel();
    static constexpr std::uint64_t kPumpIntervalMs = kBnPumpIntervalMs;

    /// The buttons.
    void OnCancel() { m_cancel = true; }
    void OnCancelAll()
    {
        m_cancel = true;
        m_cancelAll = true;
    }

    // What the dialog shows.
    std::string Text(int id) const;
    bool IsShown(int id) const;
    int BarRange(int id) const;
    int BarPos(int id) const;
    const std::string& WindowTitle() const { return m_title; }
    const std::string& MainWindowTitle() const { return m_mainTitle; }
    double Speed() const { return m_speed; }
    /// Seconds since Start().
    double ElapsedSeconds() const;
    /// KB/s (the dialog's blocks x 2 per second) over `blocks` read since
    /// Start(), measured to the millisecond, so that a run shorter than a
    /// second has a speed too. A run shorter than the clock's resolution
    /// counts as one millisecond.
    double AverageSpeed(std::uint32_t blocks) const;

    /// The status-line text for a read error (40603 with the ordinal).
    std::string ReadErrorText(const RecordReadError& error, int count) const;

private:
    std::string Str(int id, const char* def) const;
    void Set(int id, const std::string& text);
    void Bar(int id, int range, int pos);
    void Show(int id, bool show);

    IRecordProgressView* m_view;
    TextLookup m_lookup;
    std::map<int, std::string> m_texts;
    std::map<int, bool> m_shown;
    std::map<int, std::pair<int, int>> m_bars;
    std::string m_title;
    std::string m_mainTitle;
    std::string m_file;
    std::uint32_t m_length = 0;
    std::uint32_t m_absStart = 0;
    std::uint64_t m_startTick = 0;
    std::uint64_t m_lastElapsed = 0;
    double m_speed = 0;
    bool m_cancel = false;
    bool m_cancelAll = false;
    std::uint64_t m_lastPumpMs = 0;
    bool m_pumped = false;
};
