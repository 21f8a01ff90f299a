// The TOC list, the selection of rows and the record selection of the main
// view. The play controls are in MainViewPlay.cpp.
#include <appcore/DiscRead.h>
#include <appcore/LanguageIds.h>
#include <appcore/MainViewModel.h>

#include <bncommon/UiHost.h>
#include <trvencode/CoverArt.h>
#include <trvextract/RecordRun.h>
#include <bncddb/DiscIds.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// These switch together with the selected row. Get and Submit CD Info belong to the group, so they
// too are usable only while a recordable selection exists; Record ALL does not.
const std::vector<int>& RecordControls()
{
    static const std::vector<int> ids = {
        IDC_RECORD,     IDC_GET_CDINFO,     IDC_SUBMIT_CDINFO, IDC_RESET_SELECTION, IDC_START_MIN,
        IDC_START_SEC,  IDC_START_FRM,      IDC_START_BLK,     IDC_END_MIN,         IDC_END_SEC,
        IDC_END_FRM,    IDC_END_BLK,        IDC_START_MIN_SPIN, IDC_START_SEC_SPIN, IDC_START_FRM_SPIN,
        IDC_START_BLK_SPIN, IDC_END_MIN_SPIN, IDC_END_SEC_SPIN, IDC_END_FRM_SPIN,   IDC_END_BLK_SPIN,
    };
    return ids;
}

// The position slider is left out because it follows its own rule: it is off for a multiple
// selection even though playing is allowed.
const std::vector<int>& PlayControls()
{
    static const std::vector<int> ids = {
        IDC_PLAY, IDC_PLAY_START, IDC_PLAY_START_SLIDER, IDC_PLAY_END, IDC_PLAY_END_SLIDER,
        IDC_STOP_PAUSE, IDC_PREV, IDC_NEXT, IDC_LOOP,
    };
    return ids;
}

// Which part of start or end an edit field or its spin button changes.
struct FieldPart {
    bool end;
    char part;  // 'm', 's', 'f', 'b'
};

// An edit field and its spin button map to the same part, so Spin, EditFieldChanged and FieldValue
// share one table. For an unknown control the result is false and out stays untouched.
bool FieldOf(int control, FieldPart& out)
{
    switch (control) {
    case IDC_START_MIN: case IDC_START_MIN_SPIN: out = {false, 'm'}; return true;
    case IDC_START_SEC: case IDC_START_SEC_SPIN: out = {false, 's'}; return true;
    case IDC_START_FRM: case IDC_START_FRM_SPIN: out = {false, 'f'}; return true;
    case IDC_START_BLK: case IDC_START_BLK_SPIN: out = {false, 'b'}; return true;
    case IDC_END_MIN: case IDC_END_MIN_SPIN: out = {true, 'm'}; return true;
    case IDC_END_SEC: case IDC_END_SEC_SPIN: out = {true, 's'}; return true;
    case IDC_END_FRM: case IDC_END_FRM_SPIN: out = {true, 'f'}; return true;
    case IDC_END_BLK: case IDC_END_BLK_SPIN: out = {true, 'b'}; return true;
    default: return false;
    }
}

// A field's text as a non-negative number; false for anything else. Nine
// digits at most, so that minutes × 4500 cannot overflow.
bool ParseField(const std::string& text, long long& value)
{
    // a and b enclose the text without outer blanks. The casts to unsigned char matter because the
    // character functions are undefined for negative char values.
    std::size_t a = 0, b = text.size();
    while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
    if (a == b || b - a > 9) return false;
    value = 0;
    for (std::size_t i = a; i < b; ++i) {
        // Signs are refused here as well, so "-5" and "+5" both fail and the caller keeps the old
        // value.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

// Settings, host, drive, player and CD info are kept by reference or pointer, so they must outlive
// the model. The trace may be null, and an empty text lookup is replaced by the built-in English
// strings.
CMainViewModel::CMainViewModel(const CSettings& settings, IMainViewHost& host, IViewDrive& drive,
                               IPlayBackend& player, IViewCdInfo& cdInfo, COutput* trace, TextLookup text)
    : m_settings(settings),
      m_host(host),
      m_drive(drive),
      m_player(&player),
      m_cdInfo(cdInfo),
      m_trace(trace),
      m_text(text ? std::move(text) : TextLookup(BuiltInString)),
      m_toc(std::make_unique<TOC>())
{
    // A zeroed TOC stands for "no disc": no tracks, no audio flag and empty texts. ResetView
    // returns to the same state.
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
    m_selStart = 0;
    m_selEnd = 0;
    m_selMax = 0;
    m_selLength = 0;
    m_PlayUserPos = 0;
    m_captions[IDC_TOC_GROUP] = m_text(IDS_TABLE_OF_CONTENT);
    m_captions[IDC_SHOW_INDEX] = m_text(IDS_SHOW_INDEX);
    m_captions[IDC_STOP_PAUSE] = m_text(IDS_STOP_PAUSE) + " F6";
    m_captions[IDC_RECORD_SELECTION_GROUP] = SelectionCaption(0);
    m_listCaption = m_captions[IDC_TOC_GROUP];
    LoadPlaySettings();
    // Nothing is selected yet, so controls that act on a disc or a row begin disabled and are
    // switched on by the selection reaction.
    Enable(RecordControls(), false);
    Enable(PlayControls(), false);
    Enable({IDC_SELECT_ALL, IDC_EDIT_CDINFO, IDC_POSITION_SLIDER, IDC_SET_START, IDC_SET_END}, false);
}

CMainViewModel::~CMainViewModel() = default;

void CMainViewModel::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

void CMainViewModel::Enable(const std::vector<int>& controls, bool on)
{
    for (int id : controls) m_enabled[id] = on;
}

void CMainViewModel::EnableRecordControls(bool on) { Enable(RecordControls(), on); }
void CMainViewModel::EnablePlayControls(bool on) { Enable(PlayControls(), on); }

bool CMainViewModel::IsEnabled(int control) const
{
    const auto it = m_enabled.find(control);
    // A stored state wins over the default below. That is how SetDriveButtonsEnabled(false) can
    // switch off Read CDInfo, which is otherwise usable without an entry.
    if (it != m_enabled.end()) return it->second;
    // Read CDInfo, Record ALL and Show Index (while shown) are always usable.
    return control == IDC_READ_CDINFO || control == IDC_RECORD_ALL || control == IDC_SHOW_INDEX;
}

std::string CMainViewModel::Caption(int control) const
{
    // The group's caption changes with the selection and lives in m_listCaption; the map entry
    // just supplied its first value.
    if (control == IDC_TOC_GROUP) return m_listCaption;
    const auto it = m_captions.find(control);
    return it == m_captions.end() ? std::string() : it->second;
}

// A row that does not exist, such as -1 for no current row, counts as length 0, so callers need no
// check of their own.
int CMainViewModel::RowLength(int row) const
{
    const TocListRow* r = m_TocList.Row(row);
    return r ? r->LengthBlocks() : 0;
}

bool CMainViewModel::IsRowSelected(int row) const
{
    return std::find(m_selection.begin(), m_selection.end(), row) != m_selection.end();
}

std::vector<TocRowInfo> CMainViewModel::RowInfos() const
{
    // Batch files, the playlist and the database selection name track n as
    // row n - 1; the hidden track (number 0) is not one of them, and each row
    // keeps its list row for the extraction run.
    std::vector<TocRowInfo> rows;
    for (int i = m_TocList.HasHiddenRow() ? 1 : 0; i < m_TocList.RowCount(); ++i) rows.push_back(m_TocList.Info(i));
    return rows;
}

std::string CMainViewModel::MediaIdText() const
{
    const TOC& t = *m_toc;
    if (t.szDiscId[0])
        return BnFormat("Media ID: %s, CDDB ID: %s, %s, %s", t.szMediaId, t.szDiscId, t.szArtist, t.szTitle);
    // Without a disc id the number is the track count.
    return BnFormat("Media ID: %s, %s, %s; %d", t.szMediaId, t.szArtist, t.szTitle, t.byTracks);
}

// A block is counted as 2352 bytes: 4500 blocks, one minute, make 10,584,000 bytes and show as
// 10335 KB. The product is formed in long long because an int would overflow a little above
// 913,000 blocks.
std::string CMainViewModel::SelectionCaption(int blocks) const
{
    CMSF length;
    length = blocks;
    return BnFormat(m_text(IDS_RECORD_SELECTION).c_str(), length.GetTimeCStr().c_str(),
                    static_cast<int>(static_cast<long long>(blocks) * 2352 / 1024), blocks);
}

void CMainViewModel::RefreshSelectionText(int blocks)
{
    m_captions[IDC_RECORD_SELECTION_GROUP] = SelectionCaption(blocks);
}

// ---- 1. ResetView ------------------------------------------------------------

void CMainViewModel::ResetView()
{
    // Timer and playback stop before the TOC and rows are cleared, so that neither goes on working
    // with a disc that is gone.
    StopPositionTimer();
    Enable({IDC_SET_START, IDC_SET_END}, false);
    if (m_drive.HasDrive()) m_player->StopPause(0);
    m_bPlaying = m_bPaused = false;
    m_bTocLoaded = false;
    m_bMultiple = false;
    EnableRecordControls(false);
    EnablePlayControls(false);
    Enable({IDC_SELECT_ALL, IDC_EDIT_CDINFO, IDC_POSITION_SLIDER}, false);
    m_showIndexVisible = false;
    m_listCaption = m_text(IDS_TABLE_OF_CONTENT);
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
    m_hiddenBlocks = 0;
    m_TocList.Clear();
    m_selection.clear();
    m_focus = -1;
    m_SelectedRow = -1;
    m_TocShowMode = 0;
    // The host is told after rows and selection are empty, so a redraw from these calls finds a
    // consistent state.
    m_host.RowsChanged();
    m_host.ListSelectionChanged();
    SetRecordSelection(0, 0);
    m_specialBarVisible = false;
    Changed();
}

// ---- 2. ReadTocAndCdInfo -----------------------------------------------------

int CMainViewModel::ReadTocAndCdInfo()
{
    // The view is emptied before anything can fail, so a missing drive or a failed read returns -1
    // with an empty view instead of the previous disc's rows.
    ResetView();
    if (!m_drive.HasDrive()) return -1;
    DiscReadResult read;
    if (ReadDiscAndCdInfo(m_settings, m_drive, m_cdInfo, *m_toc, m_trace, read) != 1) return -1;
    // Must be set before BuildTocList, which passes it on to decide about the hidden track's row.
    m_hiddenBlocks = read.hiddenBlocks;
    Enable({IDC_SELECT_ALL}, m_toc->bAudio != 0);
    // Select All needs audio tracks. Editing also needs a media id that was read successfully.
    Enable({IDC_EDIT_CDINFO}, m_toc->bAudio != 0 && read.mediaIdOk);
    BuildTocList();
    if (m_toc->bAudio) m_specialBarVisible = true;
    Changed();
    return 1;
}

// ---- 3. BuildTocList ---------------------------------------------------------

void CMainViewModel::BuildTocList()
{
    // The button names the view it leads to: while indices are shown (mode 1) it offers the
    // tracks.
    m_captions[IDC_SHOW_INDEX] = m_text(m_TocShowMode == 1 ? IDS_SHOW_TRACK : IDS_SHOW_INDEX);
    TocListOptions options;
    options.showMode = m_TocShowMode;
    options.addWholeCd = m_settings.GetInt(SET_ADD_WHOLE_CD_AS_TRACK) == 1;
    options.hiddenBlocks = m_hiddenBlocks;
    m_TocList.Build(*m_toc, options, m_text);
    m_showIndexVisible = m_TocList.HasIndices();
    m_selection.clear();
    m_focus = -1;
    m_host.RowsChanged();
    // Forgetting the current row makes the selection below count as new. Otherwise the reaction
    // would see the same row number, return early and keep the old captions and lengths.
    m_SelectedRow = -1;
    // A negative result means there are just data rows, or none, and the selection stays empty.
    const int first = m_TocList.FirstNonDataRow();
    if (first >= 0)
        SetSelection({first}, first);
    else
        SetSelection({}, -1);
    m_bTocLoaded = true;
    Changed();
}

void CMainViewModel::ToggleShowMode()
{
    if (!m_bTocLoaded) return;
    // Rows have different numbers in the two modes, so the list is rebuilt and the selection
    // starts again at the first row that is not data.
    m_TocShowMode = m_TocShowMode == 0 ? 1 : 0;
    BuildTocList();
}

// ---- 6. Reaction to a change of the selected rows ----------------------------

void CMainViewModel::SetSelection(std::vector<int> rows, int focus)
{
    // m_selection is kept in ascending order without duplicates, so its size is the number of
    // selected rows and front() is the topmost one.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selection = std::move(rows);
    m_focus = focus;
    // The change comes from the model here, so the host's list has to be told to follow.
    m_host.ListSelectionChanged();
    ApplySelectionReaction(static_cast<int>(m_selection.size()), m_focus);
}

void CMainViewModel::OnListSelectionChanged(const std::vector<int>& selected, int focused)
{
    // This change comes from the host's list, so it is not reported back. Row numbers outside the
    // list are dropped, and an invalid focus becomes -1.
    std::vector<int> rows;
    for (int r : selected)
        if (r >= 0 && r < m_TocList.RowCount()) rows.push_back(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    m_selection = std::move(rows);
    m_focus = focused >= 0 && focused < m_TocList.RowCount() ? focused : -1;
    ApplySelectionReaction(static_cast<int>(m_selection.size()), m_focus);
}

void CMainViewModel::AdjustToLongestSelected()
{
    // The limits follow the longest selected row. With rows of 1000 and 3000 blocks the maximum is
    // 3000, an end of 4000 is cut to 3000, and a start of 3500 goes back to 0.
    int longest = 0;
    for (int row : m_selection) longest = std::max(longest, RowLength(row));
    m_selMax = longest;
    if (static_cast<int>(m_selEnd.GetB()) > longest) m_selEnd = longest;
    if (static_cast<int>(m_selStart.GetB()) > longest) m_selStart = 0;
    m_selLength.SetB(static_cast<long long>(m_selEnd.GetB()) - m_selStart.GetB());
    SetupSlider(longest);
    RefreshSelectionText(static_cast<int>(m_selEnd.GetB()) - static_cast<int>(m_selStart.GetB()));
    m_captions[IDC_STATUS_TEXT] = BnFormat("Max. songlength %s", m_selMax.GetTimeCStr().c_str());
}

// n is the number of selected rows and r the focused one. The function checks the selection,
// resets the record range, and then switches controls and captions for one row or several.
void CMainViewModel::ApplySelectionReaction(int n, int r)
{
    // Several rows have no single current row, so the comparison below cannot stop the work. With
    // fewer than two, clearing m_bMultiple lets the single-row part run again.
    if (n >= 2)
        m_SelectedRow = -1;
    else
        m_bMultiple = false;
    // Without a focus, or when the row is already current, the record range stays as the user has
    // set it.
    if (r == -1 || r == m_SelectedRow) {
        Changed();
        return;
    }

    if (n >= 2) {
        // Data rows and the whole-CD row cannot join a multiple selection.
        std::vector<int> refused;
        for (int row : m_selection) {
            const TocListRow* t = m_TocList.Row(row);
            if (t && (t->IsData() || t->IsWholeCd())) refused.push_back(row);
        }
        if (!refused.empty()) {
            std::vector<int> kept;
            for (int row : m_selection)
                if (std::find(refused.begin(), refused.end(), row) == refused.end()) kept.push_back(row);
            m_selection = std::move(kept);
            // The list applies the deselection without telling us, so the
            // rows left must become the current selection here, as if they
            // had been selected afresh; otherwise no row would be current.
            if (std::find(refused.begin(), refused.end(), r) != refused.end()) {
                // The focus was on a refused row, so it moves to the topmost row left, or to -1 if
                // none is.
                r = m_selection.empty() ? -1 : m_selection.front();
                m_focus = r;
            }
            m_host.ListSelectionChanged();
            n = static_cast<int>(m_selection.size());
            if (n < 2) {
                // What is left is handled as an ordinary single or empty selection. The nested
                // call has n below 2, so it does not come back to this part.
                ApplySelectionReaction(n, r);
                return;
            }
        }
        AdjustToLongestSelected();
        // The hidden track counts as a track of its own.
        const int total = m_TocList.HasIndices() ? m_TocList.RowCount()
                                                 : m_TocList.TrackCount() + (m_TocList.HasHiddenRow() ? 1 : 0);
        m_listCaption = MediaIdText() + BnFormat("; %s: ", m_text(IDS_SELECTED).c_str()) +
                        BnFormat(m_text(m_TocList.HasIndices() ? IDS_ROWS_OF : IDS_TRACKS_OF).c_str(), n, total);
    }

    SetRecordSelection(0, 0);

    if (n >= 2) {
        int sum = 0;
        for (int row : m_selection) sum += RowLength(row);
        RefreshSelectionText(sum);
    }

    // Runs for a single row and for the step from one row to several. Adding rows to an existing
    // multiple selection skips it, so playback is not stopped by each further row.
    if (!m_bMultiple) {
        m_playMode = 0;
        if (n >= 2) m_bMultiple = true;
        EnableRecordControls(false);
        EnablePlayControls(false);
        // m_selection has been reduced to the accepted rows by now, so this is a real row or -1.
        m_SelectedRow = m_selection.empty() ? -1 : m_selection.front();
        StopDrivePlay();
        if (m_bMultiple) {
            EnableRecordControls(true);
            EnablePlayControls(true);
            // Must follow the call that enables the whole play group, because it takes back Play
            // End and its slider for several rows.
            Enable({IDC_PLAY_END_SLIDER, IDC_PLAY_END}, false);
            AdjustToLongestSelected();
            Enable({IDC_POSITION_SLIDER}, false);
        } else if (m_SelectedRow >= 0) {
            m_host.ScrollToRow(r);
            const TocListRow& row = *m_TocList.Row(m_SelectedRow);
            // For a data row the record and play groups stay off, as set above, and the slider is
            // switched off too.
            if (row.IsData()) {
                Enable({IDC_POSITION_SLIDER, IDC_NEXT, IDC_PREV}, false);
                Trace("Selected track is a DATA track");
            } else {
                Enable({IDC_POSITION_SLIDER}, true);
                // The range counts from the start of the row, not of the disc: 0 to the row's
                // length selects all of it.
                SetRecordSelection(0, row.LengthBlocks());
                EnableRecordControls(true);
                EnablePlayControls(true);
                m_listCaption = MediaIdText() + BnFormat("; %s: ", m_text(IDS_SELECTED).c_str()) + row.Name(m_text);
                Trace(BnFormat("Selected row %3i: %s", m_SelectedRow + 1, m_listCaption.c_str()));
                Trace("-> Update Record Selection");
            }
        }
    }
    Changed();
}

void CMainViewModel::OnRowDoubleClicked(int row)
{
    // A double click plays one row, so it is ignored while several are selected or when the row
    // does not exist.
    if (m_selection.size() > 1 || !m_TocList.Row(row)) return;
    m_SelectedRow = row;
    Play(1);
}

// ---- 5. Record selection -----------------------------------------------------

void CMainViewModel::SetRecordSelection(int start, int end)
{
    // Negative values become 0, and an end before the start gives length 0. The maximum is set
    // along with the length, so this call defines the range in which SetSelectionEnd may later
    // move.
    m_selStart = std::max(start, 0);
    m_selEnd = std::max(end, 0);
    m_selMax.SetB(std::max(0, end - start));
    m_selLength.SetB(std::max(0, end - start));
    SetupSlider(static_cast<int>(m_selMax.GetB()));
    RefreshSelectionText(static_cast<int>(m_selLength.GetB()));
    Changed();
}

bool CMainViewModel::SetSelectionStart(int value)
{
    // The start must stay below the end, so at least one block remains; while the end is 0, no
    // start is accepted. A refused value leaves the range alone, but caption and slider are still
    // refreshed, so the view shows the value that holds.
    const bool ok = value >= 0 && value < static_cast<int>(m_selEnd.GetB());
    if (ok) {
        m_selStart = value;
        m_selLength.SetB(static_cast<long long>(m_selEnd.GetB()) - m_selStart.GetB());
    }
    RefreshSelectionText(static_cast<int>(m_selEnd.GetB()) - static_cast<int>(m_selStart.GetB()));
    ShowSelectionOnSlider();
    Changed();
    return ok;
}

bool CMainViewModel::SetSelectionEnd(int value)
{
    // The end may equal the maximum but not the start: with start 100 and maximum 4500, 101 to
    // 4500 are accepted.
    const bool ok = static_cast<int>(m_selStart.GetB()) < value && value <= static_cast<int>(m_selMax.GetB());
    if (ok) {
        m_selEnd = value;
        m_selLength.SetB(static_cast<long long>(m_selEnd.GetB()) - m_selStart.GetB());
    }
    RefreshSelectionText(static_cast<int>(m_selEnd.GetB()) - static_cast<int>(m_selStart.GetB()));
    ShowSelectionOnSlider();
    Changed();
    return ok;
}

void CMainViewModel::Spin(int spinControl, int step)
{
    FieldPart f{};
    if (!FieldOf(spinControl, f) || step == 0) return;
    // Works on a copy. The setters below decide whether the new value is taken, so a step out of
    // range changes nothing.
    CMSF v = f.end ? m_selEnd : m_selStart;
    // The size of the step does not matter, just its sign: one click moves by one unit.
    const auto s = static_cast<short>(step > 0 ? 1 : -1);
    switch (f.part) {
    case 'm': v.AddM(s); break;
    case 's': v.AddS(s); break;
    case 'f': v.AddF(s); break;
    default: v.AddB(s); break;
    }
    if (f.end)
        SetSelectionEnd(static_cast<int>(v.GetB()));
    else
        SetSelectionStart(static_cast<int>(v.GetB()));
}

void CMainViewModel::EditFieldChanged(int fieldControl, const std::string& text)
{
    FieldPart f{};
    long long value = 0;
    if (!FieldOf(fieldControl, f) || !ParseField(text, value)) {
        Changed();  // the fields show the values they had
        return;
    }
    // Both ends are split into minutes, seconds and frames, so that one typed part can be replaced
    // while the others keep their values.
    long long part[2][3] = {{m_selStart.GetM(), m_selStart.GetS(), m_selStart.GetF()},
                            {m_selEnd.GetM(), m_selEnd.GetS(), m_selEnd.GetF()}};
    long long blocks[2] = {0, 0};
    const int which = f.end ? 1 : 0;
    for (int i = 0; i < 2; ++i) blocks[i] = part[i][0] * 4500 + part[i][1] * 75 + part[i][2];
    switch (f.part) {
    case 'm': part[which][0] = value; break;
    case 's': part[which][1] = value; break;
    case 'f': part[which][2] = value; break;
    default: break;
    }
    // A start of 0:02.00 with 5 typed as seconds gives 5 * 75 = 375 blocks. Parts beyond their
    // usual range carry over: 90 seconds give 6750 blocks, which is 1:30.00.
    for (int i = 0; i < 2; ++i) blocks[i] = part[i][0] * 4500 + part[i][1] * 75 + part[i][2];
    // The block field holds the total and so replaces the sum of the parts.
    if (f.part == 'b') blocks[which] = value;
    // A nine-digit minute value gives far more blocks than an int holds. Cutting it just above
    // kMaxBlocks makes the conversion possible and leaves the decision to the setters' range
    // checks.
    auto clamp = [](long long b) { return static_cast<int>(std::min<long long>(b, CMSF::kMaxBlocks + 1)); };
    SetSelectionStart(clamp(blocks[0]));
    SetSelectionEnd(clamp(blocks[1]));
}

int CMainViewModel::FieldValue(int fieldControl) const
{
    FieldPart f{};
    if (!FieldOf(fieldControl, f)) return 0;
    const CMSF& v = f.end ? m_selEnd : m_selStart;
    switch (f.part) {
    case 'm': return v.GetM();
    case 's': return v.GetS();
    case 'f': return v.GetF();
    default: return static_cast<int>(v.GetB());
    }
}

void CMainViewModel::ResetSelection()
{
    // With one row the range becomes the whole row again; without a current row RowLength gives 0
    // and the range is empty.
    if (m_selection.size() < 2) {
        SetRecordSelection(0, RowLength(m_SelectedRow));
        return;
    }
    // With several rows m_selMax is kept, so a new end can still be set up to the former limit.
    m_selStart = 0;
    m_selEnd = 0;
    m_selLength = 0;
    RefreshSelectionText(0);
    ShowSelectionOnSlider();
    Changed();
}

// ---- Select All, edit, device settings ---------------------------------------

void CMainViewModel::SelectAllRows()
{
    std::vector<int> rows;
    for (int i = 0; i < m_TocList.RowCount(); ++i) {
        const auto type = m_TocList.Rows()[static_cast<std::size_t>(i)].type;
        // Other row types are left out from the start, because the reaction to a multiple
        // selection refuses data and whole-CD rows.
        if (type == TOC_ROW_AUDIO || type == TOC_ROW_INDEX) rows.push_back(i);
    }
    // The focus moves onto a selected row, so that a focused data row does not
    // refuse the whole selection.
    int focus = m_focus;
    if (!rows.empty() && std::find(rows.begin(), rows.end(), focus) == rows.end()) focus = rows.front();
    SetSelection(std::move(rows), focus);
}

void CMainViewModel::SelectAll()
{
    // Running playback is paused before the selection changes; if it is already paused, a second
    // call would not be wanted.
    if (m_bPlaying && !m_bPaused) StopPause();
    SelectAllRows();
}

int CMainViewModel::RunEditDialog(TOC& toc, int selectedRow, int& row)
{
    // The dialog counts tracks from entry 0; the hidden track's row comes
    // before track 1's, so rows and tracks are one apart.
    const int shift = m_TocList.HasHiddenRow() ? 1 : 0;
    // With a hidden row, list row 3 is passed as track 2, and an answer of 2 becomes row 3 again.
    // The hidden row itself gives -1, raised to 0, and a negative row for "none" passes unchanged.
    const int track = selectedRow < 0 ? selectedRow : std::max(selectedRow - shift, 0);
    // Set before the call, so the row is defined even if the dialog does not write to it.
    row = track;
    const int answer = m_host.RunEditDialog(toc, track, row);
    if (row >= 0) row += shift;
    return answer;
}

void CMainViewModel::SelectAfterEdit(int row)
{
    // The edited row is often the current one. Clearing it forces the full reaction, which builds
    // the caption from the edited texts.
    m_SelectedRow = -1;
    // If the row no longer exists, the first row that is not data is used, and an empty selection
    // if there is none.
    if (!m_TocList.Row(row)) row = m_TocList.FirstNonDataRow();
    if (row < 0)
        SetSelection({}, -1);
    else
        SetSelection({row}, row);
}

void CMainViewModel::SetDriveButtonsEnabled(bool enabled)
{
    Enable({IDC_READ_CDINFO, IDC_RECORD_ALL}, enabled);
    Changed();
}

void CMainViewModel::DeviceSettings()
{
    // The number is remembered before the dialog because the dialog can change it. It is needed
    // afterwards to stop the former drive and to tell whether the drive has changed.
    const int before = m_drive.SelectedDriveNumber();
    // The dialog's test record reads the drive: digital playback lets go of it first.
    if (m_bPlaying) StopDrivePlay();
    if (m_drive.DeviceSettingsDialog() != 1) return;
    if (m_drive.IsInitDone()) m_drive.StopPauseDrive(before);
    if (m_drive.SelectedDriveNumber() == before) {
        Trace("CDROM settings changed");
    } else {
        Trace("CDROM changed, please reread the TOC");
        // Rows and TOC belong to the former drive's disc, so they are dropped until the user reads
        // the new one.
        ResetView();
    }
    m_host.DevicesChanged();
}

void CMainViewModel::DescribeRow(int row, RecordJob& job) const
{
    const TocListRow* r = m_TocList.Row(row);
    // For a row that does not exist, the job keeps the values the caller gave it.
    if (!r) return;
    job.strRowName = r->Name(m_text);
    job.dwRowStart = r->start.GetB();
    // The job borrows the model's TOC and does not own it. It must not be used after the model is
    // gone, and ResetView clears the contents behind the pointer.
    job.pToc = m_toc.get();
    // -1 marks the hidden track, which has no entry of its own among the numbered tracks.
    job.nTrackIndex = r->hidden ? -1 : r->track;
}

void CMainViewModel::SetDiscCover(const std::string& image)
{
    // Only what the view can show: a JPEG or PNG image.
    CoverImage probe;
    const bool usable = !image.empty() && CoverFromBytes(image, image.size(), probe) == COVER_OK;
    m_cover = usable ? image : std::string();
    // The cover is tied to the disc loaded at this moment. A rejected image clears both values, so
    // the previous cover does not stay on.
    m_coverDisc = usable && m_bTocLoaded ? bncddb::MusicBrainzDiscId(*m_toc) : std::string();
    Changed();
}

const std::string& CMainViewModel::DiscCover() const
{
    // The function returns a reference, so the empty result needs a string that outlives the call.
    static const std::string none;
    // A cover stays with its disc: another disc in the drive shows none.
    if (m_cover.empty() || !m_bTocLoaded || bncddb::MusicBrainzDiscId(*m_toc) != m_coverDisc) return none;
    return m_cover;
}
