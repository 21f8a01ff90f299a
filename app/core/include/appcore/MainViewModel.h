#pragma once
// The main view without its widgets: the disc's TOC, the TOC list, the
// selection of rows and the record selection, the play controls' state and
// every caption, text and enable state the form shows. The Qt view and the
// command-line ripper are two faces of it; both implement IMainViewHost.
#include <appcore/CdInfoCommands.h>
#include <appcore/RecordCommand.h>
#include <appcore/Settings.h>
#include <appcore/TocList.h>
#include <bncommon/Output.h>
#include <bncommon/UiHost.h>
#include <bnrecords/Toc.h>

struct CdTextInfo;

#include <map>
#include <memory>
#include <string>
#include <vector>

struct RecordJob;

/// Numbers of the main view's controls that LanguageIds.h does not list.
enum MainViewFieldControl : int {
    IDC_START_MIN = 10119,
    IDC_START_MIN_SPIN = 10120,
    IDC_END_MIN = 10121,
    IDC_END_MIN_SPIN = 10122,
    IDC_START_SEC = 10124,
    IDC_START_SEC_SPIN = 10125,
    IDC_END_SEC = 10126,
    IDC_END_SEC_SPIN = 10127,
    IDC_START_FRM = 10129,
    IDC_START_FRM_SPIN = 10130,
    IDC_END_FRM = 10131,
    IDC_END_FRM_SPIN = 10132,
    IDC_START_BLK = 10134,
    IDC_END_BLK_SPIN = 10135,
    IDC_END_BLK = 10136,
    IDC_START_BLK_SPIN = 10137,
    IDC_PLAY_START_SLIDER = 10139,
    IDC_PLAY_END_SLIDER = 10141,
    IDC_POSITION_SLIDER = 10147,
    IDC_POSITION_TEXT = 10148,
    IDC_SLIDER_TEXT = 10153,
    IDC_STATUS_TEXT = 10154,
};

/// The parts of the view that only a window (or a console) has.
class IMainViewHost {
public:
    virtual ~IMainViewHost() = default;
    /// The rows were rebuilt: re-read the row texts and the column titles.
    virtual void RowsChanged() {}
    /// The model changed which rows are selected or focused; apply it without
    /// reporting it back as a change.
    virtual void ListSelectionChanged() {}
    virtual void ScrollToRow(int /*row*/) {}
    /// Captions, texts, edit fields, enable states or the sliders changed.
    virtual void StateChanged() {}
    /// Starts (100 ms) or stops the play-position timer.
    virtual void SetPlayTimer(bool /*on*/) {}
    virtual void FocusPositionSlider() {}
    /// Writes what the user typed into the edit fields back to the model.
    virtual void CommitEdits() {}
    /// The Edit CD information dialog on a copy of the TOC; IDOK or IDCANCEL.
    virtual int RunEditDialog(TOC& /*toc*/, int /*selectedRow*/, int& /*row*/) { return IDCANCEL; }
    virtual void CloseMainWindow() {}
    /// After the device settings were confirmed: the frame rebuilds its Device menu.
    virtual void DevicesChanged() {}
};

/// The drive operations of reading a disc (the selected drive).
class IViewDrive {
public:
    virtual ~IViewDrive() = default;
    virtual bool HasDrive() const = 0;
    /// 1 when the TOC was read (the library has reported a failure).
    virtual int ReadToc(TOC& toc) = 0;
    /// Fills szMediaId; 0 when the id was formed.
    virtual int GetMediaId(TOC& toc) = 0;
    virtual void ReadIsrc(TOC& toc, int trackIndex) = 0;
    /// The disc's CD-Text: 1 when read (it may be empty), 0 when damaged,
    /// otherwise the drive's failing status. Shows no message.
    virtual int ReadCdText(CdTextInfo& text) = 0;
    /// Audio before track 1: `blocks` from the disc's first block up to
    /// track 1 when the area holds audible samples, else 0. 1 when looked at.
    virtual int FindHiddenAudio(const TOC& toc, int& blocks) = 0;
    virtual bool IsInitDone() const = 0;
    virtual int SelectedDriveNumber() const = 0;
    /// The device settings dialog; 1 for OK.
    virtual int DeviceSettingsDialog() = 0;
    /// Pauses playback on the drive with that number.
    virtual void StopPauseDrive(int driveNumber) = 0;
    /// What was read over or repaired when a disc image was loaded.
    virtual std::vector<std::string> ImageWarnings() const { return {}; }
};

/// Playing a range of the disc: the drive's own PLAY AUDIO, or digital
/// playback through the sound output. Statuses are the drive library's
/// (1 success).
class IPlayBackend {
public:
    virtual ~IPlayBackend() = default;
    virtual int TestUnitReady() = 0;
    /// Plays `length` blocks from the absolute block `start`.
    virtual int PlayMsf(unsigned long start, unsigned long length) = 0;
    /// 0 pauses, 1 resumes.
    virtual int StopPause(int resume) = 0;
    /// The current position (absolute and track-relative blocks) and audio status.
    virtual int ReadCurPos(SCSI_SQC_CURRENT_POSITION& position) = 0;
    virtual void ShowScsiError(int status, const std::string& module, const std::string& function,
                               const std::string& command) = 0;
};

/// The CD information of a disc just read: the local store and the disc id.
class IViewCdInfo {
public:
    virtual ~IViewCdInfo() = default;
    /// Sets the default information, then reads the store's entry.
    virtual void ReadFromIni(TOC& toc) = 0;
    /// Computes szDiscId (and the playing time) of the record.
    virtual void ComputeDiscId(TOC& toc) = 0;
};

/// The position slider as the view shows it (0 … 65535).
struct PositionSliderState {
    static constexpr int kRange = 65535;
    int length = 1;          // blocks the slider spans
    double scale = kRange;   // slider units per block
    int value = 0;
    bool showSelection = false;
    int selectionFrom = 0;   // slider units
    int selectionTo = 0;
    int tickInterval = 0;    // slider units; 0: none
};

class CMainViewModel : public IRecordView, public ICdInfoView {
public:
    CMainViewModel(const CSettings& settings, IMainViewHost& host, IViewDrive& drive, IPlayBackend& player,
                   IViewCdInfo& cdInfo, COutput* trace, TextLookup text = BuiltInString);
    ~CMainViewModel() override;

    /// Start-up and after the Options dialog: part lengths, loop box, captions.
    void LoadPlaySettings();
    /// Another playback path (digital or the drive's); stops a running play first.
    void SetPlayBackend(IPlayBackend& player);
    /// The trace output (the frame hands it over after the view is made).
    void SetTrace(COutput* trace) { m_trace = trace; }
    /// "Read CDInfo" and "Record ALL": usable once a drive was found.
    void SetDriveButtonsEnabled(bool enabled);

    // ---- TOC list and record selection --------------------------------------
    void ResetView();
    /// "Read CDInfo" (F2): 1 when a TOC was read, -1 otherwise.
    int ReadTocAndCdInfo() override;
    void BuildTocList() override;
    /// "Show Index" / "Show Track".
    void ToggleShowMode();
    int ShowMode() const { return m_TocShowMode; }
    const CTocList& List() const { return m_TocList; }
    bool IsTocLoaded() const { return m_bTocLoaded; }
    int SelectedRow() const override { return m_SelectedRow; }
    std::string ListCaption() const { return m_listCaption; }

    /// The list control's selection, in list order, and its focused row.
    const std::vector<int>& ListSelection() const { return m_selection; }
    int FocusedRow() const { return m_focus; }
    /// The user changed the list's selection (one call per gesture).
    void OnListSelectionChanged(const std::vector<int>& selected, int focused);
    /// Double-click on a row.
    void OnRowDoubleClicked(int row);

    void SetRecordSelection(int start, int end);
    /// Guarded setters; false when the value was refused.
    bool SetSelectionStart(int value);
    bool SetSelectionEnd(int value);
    int SelectionMaximum() const { return static_cast<int>(m_selMax.GetB()); }
    /// A spin button of an edit field (its control number) sent a step.
    void Spin(int spinControl, int step);
    /// An edit field lost the focus with `text` in it.
    void EditFieldChanged(int fieldControl, const std::string& text);
    /// The number an edit field shows.
    int FieldValue(int fieldControl) const;
    void ResetSelection();
    /// "Select All" without stopping play (used by SelectAll).
    void SelectAllRows();
    /// Device menu "Settings" (30211).
    void DeviceSettings();

    // ---- play control ---------------------------------------------------------
    /// The play buttons: 1 Play, 2 Play Start, 3 Play End (4: from the
    /// position slider). With several rows selected, Play and Play Start
    /// start with the first selected row.
    int Play(int mode) override;
    void OnPlayTimer();
    void StopPause();
    void Next();
    void Prev();
    void SetStartFromPosition();
    void SetEndFromPosition();
    void SetFirstPartLength(int blocks);
    void SetLastPartLength(int blocks);
    int FirstPartLength() const { return m_firstLen; }
    int LastPartLength() const { return m_lastLen; }
    int FirstPartMaximum() const { return m_firstMax; }
    int LastPartMaximum() const { return m_lastMax; }
    void SetLoop(bool on);
    bool Loop() const { return m_loop; }
    /// The user drags the position slider; released plays from there.
    void OnPositionSliderMoved(int value);
    void OnPositionSliderReleased(int value);
    void OnPositionSliderEndScroll();
    const PositionSliderState& PositionSlider() const { return m_slider; }
    bool IsPlaying() const { return m_bPlaying; }
    bool IsPaused() const { return m_bPaused; }
    int PlayMode() const { return m_playMode; }
    /// Stops a running play for good (recording, closing).
    void StopPlayback();

    // ---- what the form shows --------------------------------------------------
    /// The caption or text of a control (buttons, groups, the three texts).
    std::string Caption(int control) const;
    bool IsEnabled(int control) const;
    bool IsShowIndexVisible() const { return m_showIndexVisible; }
    bool IsSpecialBarVisible() const { return m_specialBarVisible; }
    const TextLookup& Text() const { return m_text; }

    // ---- IRecordView ----------------------------------------------------------
    void StopPlayTimer() override;
    std::vector<int> SelectedRows() const override { return m_selection; }
    bool IsMultipleSelection() const override { return m_bMultiple; }
    int SelectionStart() const override { return static_cast<int>(m_selStart.GetB()); }
    int SelectionEnd() const override { return static_cast<int>(m_selEnd.GetB()); }
    TocRowInfo Row(int row) const override { return m_TocList.Info(row); }
    const TOC& Toc() const override { return *m_toc; }
    void SetSelectedRow(int row) override { m_SelectedRow = row; }

    // ---- ICdInfoView ----------------------------------------------------------
    TOC& Toc() override { return *m_toc; }
    void SelectAll() override;
    int RunEditDialog(TOC& toc, int selectedRow, int& row) override;
    void SelectAfterEdit(int row) override;
    void CloseMainWindow() override { m_host.CloseMainWindow(); }
    /// Keeps the front cover of the disc now in the drive (empty: none).
    void SetDiscCover(const std::string& image) override;
    /// The image the view shows beside the disc's title: the cover of the
    /// disc in the drive, when a lookup or a run found one; empty otherwise.
    const std::string& DiscCover() const;

    /// What the extraction run needs of a row (name, absolute start, TOC, track).
    void DescribeRow(int row, RecordJob& job) const;
    /// "Media ID: …" of the disc.
    std::string MediaIdText() const;
    /// The rows' lengths in blocks, for the commands that take whole rows.
    std::vector<TocRowInfo> RowInfos() const;

private:
    void Trace(const std::string& line);
    void Changed() { m_host.StateChanged(); }
    void Enable(const std::vector<int>& controls, bool on);
    void EnableRecordControls(bool on);
    void EnablePlayControls(bool on);
    void SetSelection(std::vector<int> rows, int focus);  // programmatic, runs the reaction
    void ApplySelectionReaction(int n, int r);
    void RefreshSelectionText(int blocks);
    void SetupSlider(int length);
    void ShowSelectionOnSlider();
    void AdjustToLongestSelected();
    std::string PositionText(int position, int track, int index) const;
    std::string SelectionCaption(int blocks) const;
    void StopDrivePlay();
    int RowLength(int row) const;
    bool IsRowSelected(int row) const;
    void StartPlayTimer();
    int PlayCurrent(int mode);
    void StopPositionTimer();
    int Scaled(int blocks) const;

    const CSettings& m_settings;
    IMainViewHost& m_host;
    IViewDrive& m_drive;
    IPlayBackend* m_player;
    IViewCdInfo& m_cdInfo;
    COutput* m_trace;
    TextLookup m_text;

    std::unique_ptr<TOC> m_toc;
    int m_hiddenBlocks = 0;  // audio before track 1 found by the last read
    CTocList m_TocList;
    int m_TocShowMode = 0;
    bool m_bTocLoaded = false;
    int m_SelectedRow = -1;
    bool m_bMultiple = false;
    std::vector<int> m_selection;
    int m_focus = -1;

    CMSF m_selStart, m_selEnd, m_selMax, m_selLength;

    bool m_bPlaying = false;
    bool m_bPaused = false;
    int m_playMode = 0;
    int m_firstLen = 750, m_lastLen = 750, m_firstMax = 750, m_lastMax = 750;
    bool m_loop = false;
    CMSF m_PlayUserPos;
    int m_sliderTracking = -1;  // slider value while dragged, -1 otherwise
    bool m_timerOn = false;
    PositionSliderState m_slider;

    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_captions;
    std::string m_listCaption;
    bool m_showIndexVisible = false;
    bool m_specialBarVisible = false;
    std::string m_cover;
    std::string m_coverDisc;  // the disc the cover belongs to (its MusicBrainz id)
};
