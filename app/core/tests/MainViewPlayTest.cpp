// The play controls of the main view model over a recording play path.
#include <appcore/LanguageIds.h>
#include <appcore/MainViewModel.h>

#include "ViewTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

namespace {

using Rows = std::vector<int>;

// One way to start playing and what must reach the play path. The start is a disc address, so it
// is 150 (where row 1 begins) plus an offset in the row, while the length is a plain block count:
// a selection from 75 to 1000 gives start 225 and length 925.
struct PlayCase {
    const char* what;
    int mode;
    int selStart, selEnd;  // record selection of row 1 (3000 blocks at block 150)
    int sliderValue;       // mode 4: where the slider is released
    unsigned long start, length;
    const char* trace;
};

class PlayModes : public ::testing::TestWithParam<PlayCase> {};

TEST_P(PlayModes, PlayTheRangeAndTraceIt)
{
    const PlayCase& c = GetParam();
    ViewFixture f;  // FirstFrame and LastFrame 750 by default
    CMainViewModel& m = f.Load({{3000}, {1000}});
    ASSERT_TRUE(m.SetSelectionEnd(c.selEnd));
    // The short circuit skips the call for a zero start, because a freshly loaded row already has
    // its selection start at 0.
    ASSERT_TRUE(c.selStart == 0 || m.SetSelectionStart(c.selStart));
    // Releasing the slider starts playing by itself, so mode 4 needs no Play call; the model then
    // reports play mode 1, as the last check expects.
    if (c.mode == 4)
        m.OnPositionSliderReleased(c.sliderValue);
    else
        m.Play(c.mode);
    ASSERT_EQ(f.player.plays.size(), 1u) << c.what;
    EXPECT_EQ(f.player.plays[0].start, c.start) << c.what;
    EXPECT_EQ(f.player.plays[0].length, c.length) << c.what;
    EXPECT_EQ(f.trace.Lines().back(), c.trace) << c.what;
    EXPECT_TRUE(m.IsPlaying());
    EXPECT_TRUE(f.host.timerOn);
    EXPECT_TRUE(m.IsEnabled(IDC_SET_START));
    EXPECT_EQ(m.PlayMode(), c.mode == 4 ? 1 : c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlayModes,
    ::testing::Values(
        PlayCase{"selection", 1, 75, 1000, 0, 225, 925, "Row# 01: play from 00:01.00 to 00:13.25 (925 blocks)"},
        PlayCase{"first part longer than the selection", 2, 0, 500, 0, 150, 500,
                 "Row# 01: play first 6.67 s (500 blocks) from 00:00.00"},
        PlayCase{"first part", 2, 0, 1000, 0, 150, 750, "Row# 01: play first 10.00 s (750 blocks) from 00:00.00"},
        PlayCase{"last part", 3, 0, 3000, 0, 150 + 2250, 750,
                 "Row# 01: play last 10.00 s (750 blocks) till 00:40.00"},
        // 43691 / (65535 / 3000) is block 2000: beyond the selection end, so to the row's end
        PlayCase{"slider released beyond the selection end", 4, 0, 1000, 43691, 2150, 1000,
                 "Row# 01: play from 00:26.50 to 00:40.00"},
        PlayCase{"slider released inside the selection", 4, 0, 2000, 21846, 1150, 1000,
                 "Row# 01: play from 00:13.25 to 00:26.50"}));

// Selection indexes count from 0, while the trace counts rows from 1. The run covers rows 2 to 4
// and ends before row 5, so row 6 stays out although it is selected.
TEST(Play, SelectedRowsPlayedAsOneRunToTheNextUnselectedRow)
{
    ViewFixture f;
    f.settings.SetInt(SET_PLAY_SELECTED_TRACKS_AS_ONE, 1);
    CMainViewModel& m = f.Load({{1000}, {2000}, {3000}, {4000}, {5000}, {6000}});
    m.OnListSelectionChanged({1, 2, 3, 5}, 1);  // rows 2, 3, 4 and 6
    ASSERT_TRUE(m.IsMultipleSelection());
    m.Play(1);
    ASSERT_EQ(f.player.plays.size(), 1u);
    // Row 2 starts at 1150; row 5 at 10150.
    EXPECT_EQ(f.player.plays[0].start, 1150u);
    // 2000 + 3000 + 4000 blocks. The selection limits take the same sum, as the run is handled
    // like one long record.
    EXPECT_EQ(f.player.plays[0].length, 9000u);
    EXPECT_EQ(m.SelectionEnd(), 9000);
    EXPECT_EQ(m.SelectionMaximum(), 9000);
    EXPECT_EQ(f.trace.Lines().back(), "Row# 02-04: play from 00:00.00 to 02:00.00 (9000 blocks)");
    EXPECT_FALSE(m.IsEnabled(IDC_SET_START));  // not with several rows

    // Without the setting only the first selected row plays.
    f.settings.SetInt(SET_PLAY_SELECTED_TRACKS_AS_ONE, 0);
    // The rows are not selected again, so Play itself has to look at the current setting.
    m.Play(1);
    EXPECT_EQ(f.player.plays.back().length, 2000u);
}

TEST(Play, NothingPlaysWithoutARowOrOnADataRowAndErrorsAreReported)
{
    ViewFixture f;
    CMainViewModel& m = f.Model();
    EXPECT_EQ(m.Play(1), 0);  // no TOC
    // The second member marks a data track. The test goes on using m, so Load has to fill the
    // model that f.Model() returned.
    f.Load({{1000, true}, {1000}});
    m.OnListSelectionChanged({0}, 0);
    EXPECT_EQ(m.Play(1), 0);
    EXPECT_TRUE(f.player.plays.empty());

    m.OnListSelectionChanged({1}, 1);
    // A ready value of 5 stops Play before the play command. A value of 1 lets it pass, and
    // playResult 4 then fails the command itself. Both are reported as the code and the step,
    // while the refusals above for a missing TOC and a data row report nothing.
    f.player.ready = 5;
    EXPECT_EQ(m.Play(1), 0);
    f.player.ready = 1;
    f.player.playResult = 4;
    EXPECT_EQ(m.Play(2), 0);
    EXPECT_EQ(f.player.errors, (std::vector<std::string>{"5 TrvView Play TestUnitReady", "4 TrvView Play ExecSCSICmd"}));
    EXPECT_FALSE(m.IsPlaying());
    EXPECT_FALSE(f.host.timerOn);
}

TEST(PlayTimer, ShowsThePositionWhilePlaying)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{3000}, {1000}});
    m.Play(1);
    // The arguments are audio status, disc address, track and index. Address 1650 less the row
    // start of 150 is block 1500, or 20 seconds.
    f.player.At(0x11, 150 + 1500, 1, 1);
    m.OnPlayTimer();
    EXPECT_EQ(m.Caption(IDC_POSITION_TEXT), "Time: 00:20.00, Blocks:   1500, Track: 01, Index: 01");
    // 1500 * 65535 / 3000 is 32767.5, cut to a whole number. The other way round, slider value 100
    // is 4.57 blocks, cut to block 4 in the text below.
    EXPECT_EQ(m.PositionSlider().value, 32767);
    // While the user drags, the slider stays where the user holds it.
    m.OnPositionSliderMoved(100);
    EXPECT_EQ(m.Caption(IDC_SLIDER_TEXT), "New position: 00:00.04");
    f.player.At(0x11, 150 + 1800, 0, 0);
    m.OnPlayTimer();
    EXPECT_EQ(m.PositionSlider().value, 100);
    // Track and index 0 are left out of the caption instead of being shown as 00.
    EXPECT_EQ(m.Caption(IDC_POSITION_TEXT), "Time: 00:24.00, Blocks:   1800");
    // A failed read or no audio status changes nothing.
    f.player.positions.clear();
    m.OnPlayTimer();
    EXPECT_TRUE(m.IsPlaying());
    // Status 19 (completed) only shows; 20 stops without going on.
    f.player.At(0x13, 150 + 3000, 1, 1);
    m.OnPlayTimer();
    EXPECT_TRUE(m.IsPlaying());
    f.player.At(0x14, 0);
    m.OnPlayTimer();
    EXPECT_FALSE(m.IsPlaying());
    EXPECT_FALSE(f.host.timerOn);
    EXPECT_FALSE(m.IsEnabled(IDC_SET_START));
    EXPECT_EQ(f.player.plays.size(), 1u);
}

TEST(PlayTimer, EndOfPlayMovesToTheNextSelectedRowAndLoops)
{
    struct Case {
        const char* what;
        bool loop;
        Rows selection;
        std::vector<unsigned long> starts;  // every PLAY AUDIO after three ends of play
    } cases[] = {
        {"several rows", false, {0, 2}, {150, 2150}},
        {"several rows, loop", true, {0, 2}, {150, 2150, 150, 2150}},
        {"one row", false, {0}, {150}},
        {"one row, loop", true, {0}, {150, 150, 150, 150}},
    };
    for (const Case& c : cases) {
        ViewFixture f;
        f.settings.SetInt(SET_LOOP, c.loop ? 1 : 0);
        CMainViewModel& m = f.Load({{1000}, {1000}, {1000}});
        // The last selected row is passed as the second argument, yet playing has to begin at the
        // first one, address 150.
        m.OnListSelectionChanged(c.selection, c.selection.back());
        m.Play(1);
        // For rows {0, 2} without loop the first tick moves on to 2150, the second stops, and the
        // third must not start anything. With loop each tick adds a start, so a single row gives 1
        // + 3 entries.
        for (int i = 0; i < 3; ++i) {
            f.player.At(0x15, 0, 0, 0);  // no current audio status: play has ended
            m.OnPlayTimer();
        }
        std::vector<unsigned long> starts;
        for (const auto& p : f.player.plays) starts.push_back(p.start);
        EXPECT_EQ(starts, c.starts) << c.what;
    }
    // The drive already in the next track (non-zero index) counts as the end.
    ViewFixture f;
    CMainViewModel& m = f.Load({{1000}, {1000}, {1000}});
    m.OnListSelectionChanged({0, 1}, 1);
    m.Play(1);
    // The status still says playing, so the tick has to see from the position that row 1 is over.
    // Row 2 then gets a play command of its own at 150 + 1000.
    f.player.At(0x11, 1150, 2, 1);
    m.OnPlayTimer();
    ASSERT_EQ(f.player.plays.size(), 2u);
    EXPECT_EQ(f.player.plays[1].start, 1150u);
}

TEST(StopPause, PausesResumesAndSetStartNeedsPlay)
{
    ViewFixture f;
    ScriptedUiHost ui;
    CMainViewModel& m = f.Load({{3000}});
    m.StopPause();  // not playing: nothing
    EXPECT_TRUE(f.player.pauses.empty() || f.player.pauses.back() == 0);
    // The comparison further down begins here, so it does not depend on what the idle StopPause
    // recorded. In that list 0 is the pause and 1 the resume.
    const std::size_t before = f.player.pauses.size();
    m.Play(1);
    m.StopPause();
    EXPECT_TRUE(m.IsPaused());
    EXPECT_EQ(m.Caption(IDC_STOP_PAUSE), "Resume F6");
    EXPECT_FALSE(f.host.timerOn);
    EXPECT_TRUE(f.trace.Has("Stoped playing song"));

    f.player.At(0x12, 500);  // paused
    // The answer is queued first because the message box opens inside the call below.
    ui.AnswerBox(IDOK);
    m.SetStartFromPosition();
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Can't get the current audio position!\nYou can use this button only if the song is playing.");

    m.StopPause();
    EXPECT_FALSE(m.IsPaused());
    EXPECT_EQ(m.Caption(IDC_STOP_PAUSE), "Stop/ Pause F6");
    EXPECT_TRUE(f.host.timerOn);
    EXPECT_TRUE(f.trace.Has("Resuming stoped song"));
    EXPECT_EQ(std::vector<int>(f.player.pauses.begin() + static_cast<long>(before), f.player.pauses.end()),
              (std::vector<int>{0, 1}));

    // Addresses become offsets in the row: 750 - 150 = 600 here, and 1050 - 150 = 900 for the end.
    f.player.At(0x11, 150 + 600);
    m.SetStartFromPosition();
    EXPECT_EQ(m.SelectionStart(), 600);
    f.player.At(0x11, 150 + 900);
    m.SetEndFromPosition();
    EXPECT_EQ(m.SelectionEnd(), 900);
    EXPECT_TRUE(f.trace.Has("Set end of Record Selection to the current value"));
}

TEST(NextPrev, OneRowWrapsAndKeepsPlaying)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{1000}, {1000}, {1000}});
    // Going back from the first row wraps to the last. While nothing plays, the steps move just
    // the selection; during play, Next also sends a new play command.
    m.Prev();
    EXPECT_EQ(m.ListSelection(), (Rows{2}));
    m.Next();
    EXPECT_EQ(m.ListSelection(), (Rows{0}));
    EXPECT_TRUE(f.player.plays.empty());
    m.Play(1);
    m.Next();
    EXPECT_EQ(m.SelectedRow(), 1);
    ASSERT_EQ(f.player.plays.size(), 2u);
    EXPECT_EQ(f.player.plays[1].start, 1150u);
}

TEST(NextPrev, SeveralRowsWhilePlaying)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{1000}, {1000}, {1000}, {1000}});
    m.OnListSelectionChanged({1, 3}, 3);
    m.Next();  // not playing: nothing
    EXPECT_TRUE(f.player.plays.empty());
    m.Play(2);
    // Play settles on the first selected row although 3 was passed as the current one. The steps
    // below go between rows 1 and 3 and skip row 2.
    ASSERT_EQ(m.SelectedRow(), 1);
    m.Next();
    EXPECT_EQ(m.SelectedRow(), 3);
    EXPECT_EQ(m.PlayMode(), 2);
    m.Next();
    EXPECT_EQ(m.SelectedRow(), 1);  // after the last: the first selected
    m.Prev();
    EXPECT_EQ(m.SelectedRow(), 3);  // before the first: the last selected
    // Prev plays in mode 1, while the first Next kept mode 2. The four commands are the Play and
    // the three steps after it.
    EXPECT_EQ(m.PlayMode(), 1);
    EXPECT_EQ(f.player.plays.size(), 4u);
}

TEST(PartLengths, CaptionsFollowTheSettingsAndTheSliders)
{
    ViewFixture f;
    // 300 blocks at 75 a second make the 4.00 s in the caption. LastFrame is left alone, so its
    // default of 750 has to show up both in the caption and in the profile, where -1 would mean a
    // missing key.
    f.settings.SetInt(SET_FIRST_FRAME, 300);
    CMainViewModel& m = f.Model();
    EXPECT_EQ(m.Caption(IDC_PLAY_START), "Play first 4.00 s F7");
    EXPECT_EQ(m.Caption(IDC_PLAY_END), "Play last 10.00 s F8");
    EXPECT_EQ(f.settings.Profile().GetProfileInt("Options\\Play", "LastFrame", -1), 750);  // written back
    m.SetFirstPartLength(150);
    EXPECT_EQ(m.Caption(IDC_PLAY_START), "Play first 2.00 s F7");
    m.SetFirstPartLength(9999);
    EXPECT_EQ(m.FirstPartLength(), 300);  // the slider's range ends at the setting
    m.SetLoop(true);
    EXPECT_EQ(f.settings.GetInt(SET_LOOP), 1);
}

TEST(PositionSlider, ScaleSelectionBandAndGraduation)
{
    ViewFixture f;
    CMainViewModel& m = f.Load({{3000}});
    // This is a reference to the model's own state, so the later checks through s see each change
    // without fetching it again.
    const PositionSliderState& s = m.PositionSlider();
    EXPECT_EQ(s.length, 3000);
    EXPECT_EQ(m.Caption(IDC_STATUS_TEXT), "Graduation 2.0 s");
    EXPECT_EQ(m.Caption(IDC_POSITION_TEXT), "Time: 00:00.00, Blocks:      0");
    m.SetSelectionStart(1500);
    EXPECT_TRUE(s.showSelection);
    // The scale ends at 65535 whatever the record's length: block 1500 of 3000 gives 32767.5, cut
    // down, and block 3000 gives the full 65535.
    EXPECT_EQ(s.selectionFrom, 32767);
    EXPECT_EQ(s.selectionTo, 65535);
    // An empty record gets length 1, not 0, which keeps a usable divisor for the scale.
    m.SetRecordSelection(0, 0);
    EXPECT_EQ(m.PositionSlider().length, 1);
    EXPECT_FALSE(s.showSelection);
    EXPECT_EQ(m.Caption(IDC_STATUS_TEXT), "");
}

}  // namespace
