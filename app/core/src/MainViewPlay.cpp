// The play controls of the main view: Play in its four modes, the position
// timer, Stop/ Pause, Next and Prev, Set Start/ Set End, the position slider
// and the part-length sliders.
#include <appcore/LanguageIds.h>
#include <appcore/MainViewModel.h>

#include <bncommon/UiHost.h>

#include <algorithm>

namespace {
// Set Start and Set End accept a drive position only with this exact status. It equals 17, so it
// also lies below the limit of 20 under which OnPlayTimer treats a play as still running.
constexpr int kAudioPlaying = 0x11;
}  // namespace

void CMainViewModel::LoadPlaySettings()
{
    // The stored value becomes both the length and its upper limit, so the sliders can later
    // shorten the part but never lengthen it past the setting. The limit has to be set before
    // SetFirstPartLength, which clamps to it.
    m_firstLen = m_firstMax = m_settings.GetInt(SET_FIRST_FRAME);
    m_settings.SetInt(SET_FIRST_FRAME, m_firstLen);
    m_lastLen = m_lastMax = m_settings.GetInt(SET_LAST_FRAME);
    m_settings.SetInt(SET_LAST_FRAME, m_lastLen);
    SetFirstPartLength(m_firstLen);
    SetLastPartLength(m_lastLen);
    m_loop = m_settings.GetInt(SET_LOOP) != 0;
    Changed();
}

void CMainViewModel::SetFirstPartLength(int blocks)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow; a
    // negative setting thus gives length 0. The caption factor is 1/75, so 150 blocks read as 2
    // seconds.
    m_firstLen = std::clamp(blocks, 0, std::max(m_firstMax, 0));
    m_captions[IDC_PLAY_START] =
        BnFormat(m_text(IDS_PLAY_FIRST).c_str(), m_firstLen * 0.013333334) + " F7";
    Changed();
}

void CMainViewModel::SetLastPartLength(int blocks)
{
    m_lastLen = std::clamp(blocks, 0, std::max(m_lastMax, 0));
    m_captions[IDC_PLAY_END] = BnFormat(m_text(IDS_PLAY_LAST).c_str(), m_lastLen * 0.013333334) + " F8";
    Changed();
}

void CMainViewModel::SetLoop(bool on)
{
    m_loop = on;
    // Unlike the part lengths, the loop choice is stored as soon as it changes.
    m_settings.SetInt(SET_LOOP, on ? 1 : 0);
    Changed();
}

void CMainViewModel::SetPlayBackend(IPlayBackend& player)
{
    // Choosing the same player again leaves a play running. Otherwise the play must end before the
    // pointer changes, because StopDrivePlay sends its stop through m_player. Only the address is
    // kept, so the player has to outlive its use here.
    if (&player == m_player) return;
    StopDrivePlay();
    m_player = &player;
    Changed();
}

// ---- the position timer and the slider -----------------------------------------

void CMainViewModel::StartPlayTimer()
{
    m_timerOn = true;
    m_host.SetPlayTimer(true);
}

void CMainViewModel::StopPositionTimer()
{
    // The flag mirrors the host's timer, so a second call does not reach the host. OnPlayTimer
    // tests it too and drops a tick that arrives late.
    if (m_timerOn) m_host.SetPlayTimer(false);
    m_timerOn = false;
}

void CMainViewModel::StopPlayTimer()
{
    StopPositionTimer();
    Enable({IDC_SET_START, IDC_SET_END}, false);
    m_host.CommitEdits();
    // The record command takes the drive next: a play in progress ends here,
    // so that digital playback's reads never run beside the recording's.
    if (m_bPlaying) StopDrivePlay();
    Changed();
}

void CMainViewModel::StopDrivePlay()
{
    StopPositionTimer();
    Enable({IDC_SET_START, IDC_SET_END}, false);
    // Read before the flags are cleared, since the stop command depends on it. A paused play still
    // has m_bPlaying set and is therefore stopped as well. The result of the stop is ignored: the
    // model counts as stopped either way.
    const bool wasPlaying = m_bPlaying;
    m_bPlaying = m_bPaused = false;
    if (wasPlaying && m_drive.HasDrive()) m_player->StopPause(0);
    m_captions[IDC_STOP_PAUSE] = m_text(IDS_STOP_PAUSE) + " F6";
}

void CMainViewModel::StopPlayback()
{
    StopDrivePlay();
    Changed();
}

int CMainViewModel::Scaled(int blocks) const
{
    // Maps blocks to slider units: half of the length gives half of kRange, and anything past the
    // length gives kRange. The limit is tested on the double, before the cast to int. Negative
    // input stays negative, so OnPlayTimer passes at least 0.
    const double v = static_cast<double>(blocks) * m_slider.scale;
    return v >= PositionSliderState::kRange ? PositionSliderState::kRange : static_cast<int>(v);
}

std::string CMainViewModel::PositionText(int position, int track, int index) const
{
    CMSF t;
    t = position;
    std::string text = BnFormat("%s: %s", m_text(IDS_TIME).c_str(), t.GetTimeCStr().c_str());
    text += BnFormat(", %s: %6i", m_text(IDS_BLOCKS).c_str(), position);
    // Track 0 stands for no known track, as when SetupSlider shows the selection start; the text
    // then ends after the blocks.
    if (track != 0)
        text += BnFormat(", %s: %02i, %s: %02i", m_text(IDS_TRACK).c_str(), track, m_text(IDS_INDEX).c_str(), index);
    return text;
}

void CMainViewModel::ShowSelectionOnSlider()
{
    const int s = static_cast<int>(m_selStart.GetB());
    const int e = static_cast<int>(m_selEnd.GetB());
    m_slider.showSelection = s != e;
    m_slider.selectionFrom = Scaled(s);
    m_slider.selectionTo = Scaled(e);
}

void CMainViewModel::SetupSlider(int length)
{
    StopPositionTimer();
    // At least 1, so that the division below is defined and the scale stays positive for an empty
    // row. The slider handlers divide by this scale to get back to blocks.
    m_slider.length = std::max(length, 1);
    m_slider.scale = static_cast<double>(PositionSliderState::kRange) / m_slider.length;
    // Tick marks every twentieth of the length.
    m_slider.tickInterval = PositionSliderState::kRange / 20;
    ShowSelectionOnSlider();
    const int s = static_cast<int>(m_selStart.GetB());
    m_slider.value = Scaled(s);
    if (s != static_cast<int>(m_selEnd.GetB())) {
        m_captions[IDC_POSITION_TEXT] = PositionText(s, 0, 0);
        // Seconds between two tick marks: 18000 blocks are 240 seconds, so each of the 20 steps is
        // 12 seconds.
        m_captions[IDC_STATUS_TEXT] = BnFormat(m_text(IDS_GRADUATION).c_str(), m_slider.length / 75.0 / 20.0);
    } else {
        m_captions[IDC_POSITION_TEXT].clear();
        m_captions[IDC_STATUS_TEXT].clear();
    }
}

void CMainViewModel::OnPositionSliderMoved(int value)
{
    // A value of 0 or more tells OnPlayTimer to leave the thumb alone during the drag; -1 hands it
    // back. Moving only shows the new time, and play jumps when the slider is released.
    m_sliderTracking = std::clamp(value, 0, PositionSliderState::kRange);
    m_slider.value = m_sliderTracking;
    CMSF t;
    t = static_cast<int>(m_sliderTracking / m_slider.scale);
    m_captions[IDC_SLIDER_TEXT] = BnFormat(m_text(IDS_NEW_POSITION).c_str(), t.GetTimeCStr().c_str());
    Changed();
}

void CMainViewModel::OnPositionSliderReleased(int value)
{
    value = std::clamp(value, 0, PositionSliderState::kRange);
    // The result counts from the start of the row, not of the disc; mode 4 of PlayCurrent adds the
    // row's start block.
    m_PlayUserPos = static_cast<int>(value / m_slider.scale);
    m_sliderTracking = -1;
    PlayCurrent(4);
}

void CMainViewModel::OnPositionSliderEndScroll() { m_sliderTracking = -1; }

// ---- 1. Play ------------------------------------------------------------------

int CMainViewModel::Play(int mode)
{
    // With several rows selected, modes 1 and 2 begin at the first of them, while modes 3 and 4
    // stay on the current row.
    if (m_selection.size() > 1 && (mode == 1 || mode == 2)) m_SelectedRow = m_selection.front();
    return PlayCurrent(mode);
}

// Works out the start block P and length L for the mode, then hands them to the player. Modes 1 to
// 3 play the selection, its first part or its last part, and mode 4 plays from the slider
// position. Returns 1 only once the player has accepted the play, otherwise 0; a missing or data
// row is refused before any state changes.
int CMainViewModel::PlayCurrent(int mode)
{
    const TocListRow* row = m_TocList.Row(m_SelectedRow);
    if (!m_bTocLoaded || !row || row->IsData() || mode < 1 || mode > 4) return 0;
    StopPositionTimer();
    m_sliderTracking = -1;
    const bool multiple = m_selection.size() > 1;
    const long long R = row->StartBlock();
    if (multiple) {
        m_host.ScrollToRow(m_SelectedRow);
        // Must come before m_selStart and m_selEnd are read below, as they supply the range to
        // play.
        SetRecordSelection(0, row->LengthBlocks());
    }
    const long long s = m_selStart.GetB();
    const long long e = m_selEnd.GetB();
    auto time = [](long long blocks) {
        CMSF t;
        t.SetB(blocks);
        return t.GetTimeCStr();
    };
    long long P = 0;
    long long L = 0;
    std::string text;
    const int number = m_SelectedRow + 1;
    switch (mode) {
    case 1:
        P = R + s;
        if (multiple && m_settings.GetInt(SET_PLAY_SELECTED_TRACKS_AS_ONE)) {
            // Extends the play over directly following rows that are selected and not data. It
            // runs up to the start of the row after the last one, or to the last row's end if none
            // follows. If the run starts at block 10000 and the following row at 40000, L is 30000
            // for s = 0.
            int last = m_SelectedRow;
            while (last + 1 < m_TocList.RowCount() && IsRowSelected(last + 1) &&
                   !m_TocList.Row(last + 1)->IsData())
                ++last;
            const TocListRow* after = m_TocList.Row(last + 1);
            const long long stop = after ? after->StartBlock() : m_TocList.Row(last)->EndBlock();
            L = stop - P;
            m_selMax.SetB(L);
            SetSelectionEnd(static_cast<int>(L));
            SetupSlider(static_cast<int>(L));
            text = BnFormat("Row# %02i-%02i: play from %s to %s (%u blocks)", number, last + 1, time(s).c_str(),
                            time(L).c_str(), static_cast<unsigned>(L));
        } else {
            L = e - s;
            text = BnFormat("Row# %02i: play from %s to %s (%u blocks)", number, time(s).c_str(), time(e).c_str(),
                            static_cast<unsigned>(L));
        }
        break;
    case 2:
        P = R + s;
        // Never longer than the selection: a part length of 150 blocks on a selection of 100 plays
        // 100.
        L = std::min<long long>(m_firstLen, e - s);
        text = BnFormat("Row# %02i: play first %0.2f s (%u blocks) from %s", number, L / 75.0,
                        static_cast<unsigned>(L), time(s).c_str());
        break;
    case 3:
        L = std::min<long long>(m_lastLen, e - s);
        // Counts back from the selection end: with e = 1000 and L = 150 play starts at block 850
        // of the row and stops at e.
        P = R + e - L;
        text = BnFormat("Row# %02i: play last %0.2f s (%u blocks) till %s", number, L / 75.0,
                        static_cast<unsigned>(L), time(e).c_str());
        break;
    default: {
        // Stored as mode 1, so a loop or a move to the next row plays the selection instead of
        // repeating the slider position.
        mode = 1;
        const long long u = m_PlayUserPos.GetB();
        P = R + u;
        // Plays to the selection end, or to the row end if the slider was released beyond it. With
        // e = 1000 and a row of 5000 blocks, u = 400 gives 600 and u = 2000 gives 3000.
        L = e >= u ? e - u : row->LengthBlocks() - u;
        text = BnFormat("Row# %02i: play from %s to %s", number, time(u).c_str(), time(u + L).c_str());
        break;
    }
    }
    m_playMode = mode;
    m_captions[IDC_STOP_PAUSE] = m_text(IDS_STOP_PAUSE) + " F6";
    // m_bPlaying is set again only after the player has taken the command, so every early return
    // below leaves the model not playing.
    m_bPlaying = m_bPaused = false;
    if (L <= 0) {  // nothing to play (an empty selection)
        Changed();
        return 0;
    }

    int status = m_player->TestUnitReady();
    if (status != 1) {
        m_player->ShowScsiError(status, "TrvView", "Play", "TestUnitReady");
        Changed();
        return 0;
    }
    // The second argument is a length, not an end address.
    status = m_player->PlayMsf(static_cast<unsigned long>(P), static_cast<unsigned long>(L));
    if (status != 1) {
        m_player->ShowScsiError(status, "TrvView", "Play", "ExecSCSICmd");
        Changed();
        return 0;
    }
    StartPlayTimer();
    if (!multiple) Enable({IDC_SET_START, IDC_SET_END}, true);
    m_bPlaying = true;
    m_host.FocusPositionSlider();
    Trace(text);
    Changed();
    return 1;
}

// ---- 2. Position timer ----------------------------------------------------------

void CMainViewModel::OnPlayTimer()
{
    if (!m_bPlaying || !m_timerOn) return;
    const TocListRow* row = m_TocList.Row(m_SelectedRow);
    if (!row) return;
    SCSI_SQC_CURRENT_POSITION pos{};
    // A failed read or status 0 leaves the timer running, so the next tick simply asks again.
    if (m_player->ReadCurPos(pos) != 1 || pos.byAudioStatus == 0) return;
    int status = pos.byAudioStatus;
    // The drive has moved on into the next track (the hidden track's row ends
    // where track 1's index 1 begins).
    if (!row->IsWholeCd() && pos.byTrack > row->TrackNumber() && pos.byIndex != 0) status = 21;

    if (status < 20) {
        // Signed arithmetic, so a position ahead of the row's start comes out negative instead of
        // wrapping. The text shows it as it is, while the slider stays at 0.
        const int position = static_cast<int>(static_cast<long long>(pos.dwAbsolute) - row->StartBlock());
        m_captions[IDC_POSITION_TEXT] = PositionText(position, pos.byTrack, pos.byIndex);
        if (m_sliderTracking < 0) m_slider.value = Scaled(std::max(position, 0));
        Changed();
        return;
    }

    StopPositionTimer();
    Enable({IDC_SET_START, IDC_SET_END}, false);
    m_bPlaying = false;
    // Only status 21, reported by the drive or set above on leaving the row, counts as a finished
    // play that may go on to another row or loop. Other values from 20 up end it here.
    if (status != 21) {
        Changed();
        return;
    }
    if (m_selection.size() > 1) {
        int next = -1;
        // Takes the first larger row number, which is the next row only as long as m_selection is
        // in ascending order. With rows 2, 5 and 9, row 5 leads to 9; after 9 only the loop goes
        // back to 2.
        for (int r : m_selection)
            if (r > m_SelectedRow) {
                next = r;
                break;
            }
        if (next < 0 && m_loop) next = m_selection.front();
        if (next < 0) {
            Changed();
            return;
        }
        m_SelectedRow = next;
    } else if (!m_loop) {
        Changed();
        return;
    }
    // Reuses the mode, so "play first" plays the first part of each selected row in turn.
    PlayCurrent(m_playMode);
}

// ---- 5. Stop/ Pause -------------------------------------------------------------

void CMainViewModel::StopPause()
{
    if (!m_bPlaying) return;
    if (!m_bPaused) {
        // The timer rests while the drive is paused. If the pause fails it is started again below,
        // because play may still be going on.
        StopPositionTimer();
        if (m_player->StopPause(0) == 1) {
            Trace("Stoped playing song");
            m_captions[IDC_STOP_PAUSE] = m_text(IDS_RESUME) + " F6";
            m_bPaused = true;
        } else {
            StartPlayTimer();  // the timer sees whether play has ended meanwhile
        }
    } else if (m_player->StopPause(1) == 1) {
        Trace("Resuming stoped song");
        m_captions[IDC_STOP_PAUSE] = m_text(IDS_STOP_PAUSE) + " F6";
        m_bPaused = false;
        StartPlayTimer();
        if (m_selection.size() < 2) Enable({IDC_SET_START, IDC_SET_END}, true);
    }
    Changed();
}

// ---- 6. Next and Prev -----------------------------------------------------------

void CMainViewModel::Next()
{
    const int count = m_TocList.RowCount();
    if (!m_bTocLoaded || count == 0) return;
    if (m_selection.size() < 2) {
        // A paused play does not count, so Next then only moves the selection and starts nothing.
        const bool wasPlaying = m_bPlaying && !m_bPaused;
        const int current = m_SelectedRow >= 0 ? m_SelectedRow : m_focus;
        // Wraps at the end: with 12 rows, row 11 is followed by row 0.
        const int next = current + 1 >= count ? 0 : current + 1;
        SetSelection({next}, next);
        if (wasPlaying) PlayCurrent(1);
        return;
    }
    if (!m_bPlaying) return;
    StopPause();
    // StopPause can leave the timer running, so it is stopped here before the row changes under
    // it.
    StopPositionTimer();
    int next = m_selection.front();
    for (int r : m_selection)
        if (r > m_SelectedRow) {
            next = r;
            break;
        }
    m_SelectedRow = next;
    PlayCurrent(m_playMode == 0 ? 1 : m_playMode);
}

void CMainViewModel::Prev()
{
    const int count = m_TocList.RowCount();
    if (!m_bTocLoaded || count == 0) return;
    if (m_selection.size() < 2) {
        const bool wasPlaying = m_bPlaying && !m_bPaused;
        const int current = m_SelectedRow >= 0 ? m_SelectedRow : m_focus;
        // Wraps the other way: row 0, or no row at all, leads to the last one.
        const int prev = current <= 0 ? count - 1 : current - 1;
        SetSelection({prev}, prev);
        if (wasPlaying) PlayCurrent(1);
        return;
    }
    if (!m_bPlaying) return;
    StopPause();
    StopPositionTimer();
    int prev = m_selection.back();
    // Walks from the back to find the nearest smaller row. With rows 2, 5 and 9, row 5 leads to 2,
    // and row 2 keeps the preset 9.
    for (auto it = m_selection.rbegin(); it != m_selection.rend(); ++it)
        if (*it < m_SelectedRow) {
            prev = *it;
            break;
        }
    m_SelectedRow = prev;
    PlayCurrent(1);
}

// ---- 7. Set Start / Set End -----------------------------------------------------

namespace {
const char* const kNoPosition =
    "Can't get the current audio position!\nYou can use this button only if the song is playing.";
}

void CMainViewModel::SetStartFromPosition()
{
    SCSI_SQC_CURRENT_POSITION pos{};
    const TocListRow* row = m_TocList.Row(m_SelectedRow);
    // The row is tested first, so the player is not asked without one. On any failure the message
    // appears and the selection stays unchanged.
    if (!row || m_player->ReadCurPos(pos) != 1 || pos.byAudioStatus != kAudioPlaying) {
        BnMessageBox(kNoPosition);
        return;
    }
    // Relative to the row's start, as the position text shows it (the drive's
    // track-relative address is off by the row's offset for index and
    // whole-CD rows).
    SetSelectionStart(static_cast<int>(static_cast<long long>(pos.dwAbsolute) - row->StartBlock()));
    Trace("Set start of Record Selection to the current value");
}

void CMainViewModel::SetEndFromPosition()
{
    SCSI_SQC_CURRENT_POSITION pos{};
    const TocListRow* row = m_TocList.Row(m_SelectedRow);
    if (!row || m_player->ReadCurPos(pos) != 1 || pos.byAudioStatus != kAudioPlaying) {
        BnMessageBox(kNoPosition);
        return;
    }
    // Disc address to row position: address 20000 in a row starting at 18000 gives 2000.
    SetSelectionEnd(static_cast<int>(static_cast<long long>(pos.dwAbsolute) - row->StartBlock()));
    Trace("Set end of Record Selection to the current value");
}
