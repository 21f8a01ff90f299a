#pragma once
// The main view for the command-line ripper: the disc's TOC and CD
// information, one row per track, and the rows the user chose. It carries no
// widgets: the disc is read by the main view's own sequence (TOC, media id,
// ISRCs when configured, the store's entry or the disc's CD-Text, the disc
// id, audio hidden before track 1), and the command sequences (Record ALL,
// Get CD Info, Record) run over it unchanged.
#include <appcore/CdInfoCommands.h>
#include <appcore/RecordCommand.h>
#include <bncommon/UiHost.h>
#include <trvextract/RecordRun.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

class CScsi;
class CConnectCddb;
class IViewDrive;
class IViewCdInfo;

class CConsoleMainView : public ICdInfoView, public IRecordView {
public:
    CConsoleMainView(const CSettings& settings, CScsi& scsi, CConnectCddb& cddb, COutput* trace);
    ~CConsoleMainView() override;

    /// Tracks (counted from 1) that "Select All" selects; empty: every audio
    /// track and the audio hidden before track 1.
    void SetTrackFilter(std::set<int> tracks) { m_filter = std::move(tracks); }

    // ICdInfoView
    TOC& Toc() override { return *m_toc; }
    int ReadTocAndCdInfo() override;
    void BuildTocList() override;
    void SelectAll() override;
    int SelectedRow() const override { return m_selectedRow; }
    int RunEditDialog(TOC&, int, int&) override { return IDCANCEL; }
    void SelectAfterEdit(int) override {}
    int Play(int) override { return 0; }
    void CloseMainWindow() override {}

    // IRecordView
    void StopPlayTimer() override {}
    std::vector<int> SelectedRows() const override { return m_selected; }
    bool IsMultipleSelection() const override { return m_selected.size() > 1; }
    /// Start and end 0: whole rows; a single row gets its whole length.
    int SelectionStart() const override { return 0; }
    int SelectionEnd() const override;
    TocRowInfo Row(int row) const override { return m_rows.at(static_cast<std::size_t>(row)); }
    const TOC& Toc() const override { return *m_toc; }
    void SetSelectedRow(int row) override { m_selectedRow = row; }

    /// What the extraction run needs of a row (name, start, TOC, track entry).
    void Describe(int row, RecordJob& job) const;
    /// "Track %02d" of a row ("Track 00" for audio hidden before track 1).
    std::string RowName(int row) const;
    const std::vector<TocRowInfo>& Rows() const { return m_rows; }
    /// Whether the media id could be formed in the last read.
    bool MediaIdValid() const { return m_mediaIdValid; }
    /// Blocks of audio before track 1 found by the last read (row 0 then holds them).
    int HiddenBlocks() const { return m_hiddenBlocks; }

private:
    const CSettings& m_settings;
    CScsi& m_scsi;
    COutput* m_trace;
    std::unique_ptr<IViewDrive> m_drive;
    std::unique_ptr<IViewCdInfo> m_cdInfo;
    std::unique_ptr<TOC> m_toc;
    int m_hiddenBlocks = 0;
    std::vector<TocRowInfo> m_rows;
    std::vector<int> m_selected;
    std::set<int> m_filter;
    int m_selectedRow = -1;
    bool m_mediaIdValid = false;
};

/// Parses a track list such as "1,3-5" (tracks 1 to 99); false on anything
/// else (empty items, reversed ranges, numbers out of range, other text).
bool ParseTrackList(const std::string& text, std::set<int>& tracks);
