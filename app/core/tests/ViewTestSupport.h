/*
 * Lets tests drive CMainViewModel without a window, a drive or a network. The fakes answer from
 * public fields that a test sets beforehand, and record calls in counters and vectors that it
 * reads afterwards. MakeDisc builds the TOC that FakeViewDrive hands out, and ViewFixture ties the
 * fakes, the settings and the model together. A test usually sets the fakes, calls Load with a
 * list of tracks, and then acts on the model it returns.
 */
#pragma once
// Fakes for the main view model: the window side, the drive, the playback
// path and the CD information, and a small disc builder.
#include <appcore/MainViewModel.h>

#include "AppTestUtil.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

/// One track of a test disc: length in blocks, data or audio, indices
/// (lengths of index 1..n) and the length of the next track's pre-gap.
struct TestTrack {
    int length = 0;
    bool data = false;
    // With pregapAfter these should add up to length, as in 1000 + 1000 + 850 + 150 = 3000.
    // MakeDisc takes the numbers as given and does not compare them.
    std::vector<int> indices = {};
    // Part of this track's length, not added to it: the pre-gap is this track's last blocks.
    int pregapAfter = 0;
};

/// A disc whose first track starts at `firstStart` (block 150 unless audio is
/// hidden before it) with the given tracks (heap: TOC is large).
inline std::unique_ptr<TOC> MakeDisc(const std::vector<TestTrack>& tracks, int firstStart = 150)
{
    auto toc = std::make_unique<TOC>();
    // Fields not set below must read as zero, for example the ISRC flag and the unused index
    // entries. The cast to void* tells the compiler that clearing the raw bytes of this type is
    // intended.
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    toc->byTracks = static_cast<std::uint8_t>(tracks.size());
    int pos = firstStart;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        TOC_TRACK& t = toc->track[i];
        const TestTrack& d = tracks[i];
        t.byEntry = static_cast<std::uint8_t>(i);
        t.bAudio = d.data ? 0 : 1;
        t.bCopy = d.data ? 0 : 1;
        if (!d.data) toc->bAudio = 1;
        t.msfStart.SetB(pos);
        t.msfLength.SetB(d.length);
        // The end is the last block of the track, not the one after it: a start of 150 and a
        // length of 1000 end at 1149.
        t.msfEnd.SetB(pos + d.length - 1);
        // The temporary string lives until the whole call has returned, so the pointer from
        // c_str() is valid while TocSetText reads it.
        TocSetText(t.szTitle, d.data ? "DATA track" : ("Song " + std::to_string(i + 1)).c_str());
        int ipos = pos;
        t.byIndexCount = static_cast<std::uint8_t>(d.indices.size());
        for (std::size_t k = 0; k < d.indices.size(); ++k) {
            // Index 1 goes into slot 1, because slot 0 is kept for the pre-gap.
            t.index[k + 1].msfStart.SetB(ipos);
            t.index[k + 1].msfLength.SetB(d.indices[k]);
            ipos += d.indices[k];
        }
        if (d.pregapAfter) {
            // Stored in this track's record although it leads into the next track. With pos 150,
            // length 3000 and a pre-gap of 150 it starts at 3000.
            t.index[0].msfStart.SetB(pos + d.length - d.pregapAfter);
            t.index[0].msfLength.SetB(d.pregapAfter);
        }
        pos += d.length;
    }
    // The entry after the last track holds the first block behind it, so the track array needs
    // room for one more entry than there are tracks.
    toc->track[tracks.size()].msfStart.SetB(pos);
    return toc;
}

class FakeViewHost : public IMainViewHost {
public:
    void RowsChanged() override { ++rowsChanged; }
    void ListSelectionChanged() override { ++selectionPushed; }
    void ScrollToRow(int row) override { scrolled.push_back(row); }
    void StateChanged() override { ++stateChanged; }
    void SetPlayTimer(bool on) override { timerOn = on; }
    void FocusPositionSlider() override { ++sliderFocus; }
    void CommitEdits() override { ++commits; }
    // The artist is changed before the answer is returned, so toc is altered even when editAnswer
    // is not IDOK.
    int RunEditDialog(TOC& toc, int selectedTrack, int& row) override
    {
        editGiven = selectedTrack;
        TocSetText(toc.szArtist, "Edited Artist");
        row = editRow;
        return editAnswer;
    }
    void CloseMainWindow() override { closed = true; }
    void DevicesChanged() override { ++devicesChanged; }

    int rowsChanged = 0, selectionPushed = 0, stateChanged = 0, sliderFocus = 0, commits = 0, devicesChanged = 0;
    bool timerOn = false;
    bool closed = false;
    int editRow = 0;
    // Keeps -2 until the dialog is first run.
    int editGiven = -2;  // the track the dialog was opened on
    int editAnswer = IDOK;
    std::vector<int> scrolled;
};

// A drive whose disc and answers are plain fields. Success values differ by method: ReadToc
// returns 1, while GetMediaId returns 0.
class FakeViewDrive : public IViewDrive {
public:
    bool HasDrive() const override { return hasDrive; }
    int ReadToc(TOC& toc) override
    {
        ++reads;
        // The attempt is already counted, and toc is left untouched when there is no disc or
        // readOk is off.
        if (!disc || !readOk) return 0;
        // Hands out a byte copy, so what the caller later changes in its TOC does not reach disc,
        // and a second read gives the original contents again. TOC must therefore remain a type
        // that can be copied as raw bytes.
        std::memcpy(static_cast<void*>(&toc), disc.get(), sizeof(TOC));
        return 1;
    }
    int GetMediaId(TOC& toc) override
    {
        TocSetText(toc.szMediaId, mediaIdOk ? "1A2B3C4D" : "unknown");
        return mediaIdOk ? 0 : -10;
    }
    void ReadIsrc(TOC& toc, int track) override
    {
        // The track is used directly as an index into toc.track, so it counts from zero. The order
        // of the calls is kept.
        isrcTracks.push_back(track);
        toc.track[track].bIsrcValid = 1;
        TocSetText(toc.track[track].szIsrc, "USTRV0300001");
    }
    int ReadCdText(CdTextInfo&) override { return 1; }  // no CD-Text
    int FindHiddenAudio(const TOC&, int& blocks) override
    {
        blocks = hiddenBlocks;
        return 1;
    }
    bool IsInitDone() const override { return true; }
    int SelectedDriveNumber() const override { return driveNr; }
    int DeviceSettingsDialog() override
    {
        // The drive changes whatever dialogResult says. A test that starts with another driveNr
        // must set driveAfterDialog too, or the dialog switches to drive 0.
        driveNr = driveAfterDialog;
        return dialogResult;
    }
    void StopPauseDrive(int nr) override { stoppedDrives.push_back(nr); }

    std::unique_ptr<TOC> disc;
    bool hasDrive = true;
    bool readOk = true;
    bool mediaIdOk = true;
    int hiddenBlocks = 0;  // audio the disc hides before track 1
    int reads = 0;
    int driveNr = 0;
    int driveAfterDialog = 0;
    int dialogResult = 1;
    std::vector<int> isrcTracks;
    std::vector<int> stoppedDrives;
};

/// Records the play commands; answers positions from a queue.
class FakePlayer : public IPlayBackend {
public:
    struct PlayCall {
        unsigned long start;
        unsigned long length;
    };
    int TestUnitReady() override { return ready; }
    int PlayMsf(unsigned long start, unsigned long length) override
    {
        // Recorded even when playResult reports a failure.
        plays.push_back({start, length});
        return playResult;
    }
    int StopPause(int resume) override
    {
        pauses.push_back(resume);
        return pauseResult;
    }
    int ReadCurPos(SCSI_SQC_CURRENT_POSITION& p) override
    {
        // An empty queue is the failure case and leaves p as it was.
        if (positions.empty()) return 0;
        p = positions.front();
        // The last position is never removed, so it repeats: a queue of A, B answers A, B, B and
        // so on.
        if (positions.size() > 1) positions.pop_front();
        return 1;
    }
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override
    {
        errors.push_back(std::to_string(status) + " " + module + " " + function + " " + command);
    }
    // Replaces the whole queue with one position, which every later read then returns. To play a
    // sequence, push to positions directly.
    void At(std::uint8_t status, std::uint32_t absolute, std::uint8_t track = 1, std::uint8_t index = 1)
    {
        SCSI_SQC_CURRENT_POSITION p{};
        p.byAudioStatus = status;
        p.dwAbsolute = absolute;
        p.byTrack = track;
        p.byIndex = index;
        positions.clear();
        positions.push_back(p);
    }

    int ready = 1;
    int playResult = 1;
    int pauseResult = 1;
    std::vector<PlayCall> plays;
    std::vector<int> pauses;
    std::deque<SCSI_SQC_CURRENT_POSITION> positions;
    std::vector<std::string> errors;
};

class FakeViewCdInfo : public IViewCdInfo {
public:
    void ReadFromIni(TOC& toc) override
    {
        ++reads;
        TocSetText(toc.szArtist, "Artist");
        TocSetText(toc.szTitle, "Album");
    }
    // Gives the fixed text in discId and does not look at the tracks, so different discs get the
    // same identifier unless the test changes it.
    void ComputeDiscId(TOC& toc) override { TocSetText(toc.szDiscId, discId.c_str()); }
    int reads = 0;
    std::string discId = "0a0b0c0d";
};

/// A model over fakes with a fresh profile.
struct ViewFixture {
    ViewFixture()
    {
        // Runs in the constructor, so profile values a test needs must be written after the
        // fixture exists.
        ResetProfile();
        settings.RegisterAll();
    }
    CMainViewModel& Model()
    {
        // The model is created on first use, so what a test puts into the profile or the fakes
        // before that is already in place when its constructor runs. Later calls return the same
        // model.
        if (!model) model = std::make_unique<CMainViewModel>(settings, host, drive, player, cdInfo, &trace);
        return *model;
    }
    /// Loads a disc and reads it.
    CMainViewModel& Load(const std::vector<TestTrack>& tracks)
    {
        // Uses the default first start of 150. For a disc that starts elsewhere, set drive.disc by
        // hand and call ReadTocAndCdInfo on Model().
        drive.disc = MakeDisc(tracks);
        Model().ReadTocAndCdInfo();
        return *model;
    }

    CSettings settings;
    FakeViewHost host;
    FakeViewDrive drive;
    FakePlayer player;
    FakeViewCdInfo cdInfo;
    TestTrace trace;
    // Must stay the last member: members are destroyed in reverse order, so the model goes first,
    // while the settings and fakes it was given still exist.
    std::unique_ptr<CMainViewModel> model;
};
