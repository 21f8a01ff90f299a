#pragma once
// The main view's CD information commands and "Record ALL": thin sequences
// over the CD information client, the dial-up layer, the TOC list, play and
// the record command.
#include <appcore/MusicBrainzSource.h>
#include <appcore/RecordCommand.h>
#include <appcore/Settings.h>
#include <bncommon/Output.h>

#include <functional>
#include <string>

/// The CD information client as these commands use it.
class ICdInfoClient {
public:
    virtual ~ICdInfoClient() = default;
    /// Hands over a TOC; 0 when the disc has no audio.
    virtual int SetToc(const TOC& toc) = 0;
    virtual void GetToc(TOC& toc) = 0;
    /// Non-zero when the local entry is to be used (decided by "ModeAsk").
    virtual int IsDataAvailable(int modeAsk) = 0;
    /// Checks an address (empty: the stored one); shows its own message.
    virtual int IsValidEmail(const std::string& email) = 0;
    /// Queries and reads the entry; more than 0 on success.
    virtual int GetCdInfo(int confirmAddNewEntry) = 0;
    virtual int SubmitCdInfo(int flags) = 0;
    /// Writes a TOC's CD information into the local store.
    virtual int TocWriteToIni(const TOC& toc) = 0;
};

/// The dial-up layer.
class IDialup {
public:
    virtual ~IDialup() = default;
    /// 1 when a connection was hung up.
    virtual int HangUp(int ask) = 0;
};

/// The main view as these commands use it.
class ICdInfoView {
public:
    virtual ~ICdInfoView() = default;
    virtual TOC& Toc() = 0;
    /// Reads the TOC and CD information; 1 when a TOC was read, -1 otherwise.
    virtual int ReadTocAndCdInfo() = 0;
    virtual void BuildTocList() = 0;
    /// Stops or pauses play, selects every audio and index row.
    virtual void SelectAll() = 0;
    virtual int SelectedRow() const = 0;
    /// Shows the Edit CD information dialog on a copy of the TOC; IDOK or
    /// IDCANCEL; `row` is the row it returns.
    virtual int RunEditDialog(TOC& toc, int selectedRow, int& row) = 0;
    /// After an edit: m_SelectedRow -1, deselect row 0, select and focus `row`.
    virtual void SelectAfterEdit(int row) = 0;
    /// Plays (mode 1: the first selected row).
    virtual int Play(int mode) = 0;
    virtual void CloseMainWindow() = 0;
    /// The front cover a lookup brought for the disc (a view that shows none ignores it).
    virtual void SetDiscCover(const std::string& image) { (void)image; }
};

class CCdInfoCommands {
public:
    CCdInfoCommands(const CSettings& settings, ICdInfoView& view, ICdInfoClient& client, IDialup& dialup,
                    ICommandDrive& drive, COutput* trace);

    /// MusicBrainz beside the CD information client (not owned; null: none).
    void SetMusicBrainz(IMbSource* source) { m_mb = source; }
    /// The record command that "Record ALL" runs after selecting all rows.
    void SetRecordCommand(std::function<int()> record) { m_record = std::move(record); }

    /// The inquiry: 1 for success or nothing to do, 0 for failure.
    int QueryCdInfo();
    /// "Get CD Info".
    int GetCdInfo();
    /// "Submit CD Info".
    int SubmitCdInfo();
    /// "Edit CD Info"; 1 when the edit was taken.
    int EditCdInfo();
    /// "Record ALL".
    int RecordAll();
    /// Command-line "/play".
    int PlayFromCommandLine();

private:
    void Trace(const std::string& line);

    const CSettings& m_settings;
    ICdInfoView& m_view;
    ICdInfoClient& m_client;
    IDialup& m_dialup;
    ICommandDrive& m_drive;
    COutput* m_trace;
    std::function<int()> m_record;
    IMbSource* m_mb = nullptr;
};
