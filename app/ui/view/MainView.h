#pragma once
// The main view as the main frame drives it: the view widget over the frame's
// drive library, CD information client and trace, with the record and CD
// information commands and the playback path behind its buttons.
#include "FrameView.h"
#include "TrovastView.h"
#include "ViewPlayback.h"

#include <appcore/CdInfoCommands.h>
#include <appcore/LanguageFile.h>

#include <memory>

struct ArDiscCheck;
struct RipRunFacts;
struct TOC;
class CRecordingRunner;
class CRecordRun;
class IRecordDrive;
class IAppFileOps;

/// Forwards to the selected drive once the frame has handed it over; before
/// that there is no drive.
class CDeferredViewDrive : public IViewDrive, public IPlayBackend {
public:
    void Set(IViewDrive* drive, IPlayBackend* player)
    {
        m_drive = drive;
        m_player = player;
    }
    bool HasDrive() const override { return m_drive && m_drive->HasDrive(); }
    int ReadToc(TOC& toc) override { return m_drive ? m_drive->ReadToc(toc) : 0; }
    int GetMediaId(TOC& toc) override { return m_drive ? m_drive->GetMediaId(toc) : -10; }
    void ReadIsrc(TOC& toc, int track) override
    {
        if (m_drive) m_drive->ReadIsrc(toc, track);
    }
    int ReadCdText(CdTextInfo& text) override { return m_drive ? m_drive->ReadCdText(text) : -1; }
    int FindHiddenAudio(const TOC& toc, int& blocks) override
    {
        blocks = 0;
        return m_drive ? m_drive->FindHiddenAudio(toc, blocks) : -1;
    }
    bool IsInitDone() const override { return m_drive && m_drive->IsInitDone(); }
    int SelectedDriveNumber() const override { return m_drive ? m_drive->SelectedDriveNumber() : -1; }
    int DeviceSettingsDialog() override { return m_drive ? m_drive->DeviceSettingsDialog() : 0; }
    void StopPauseDrive(int nr) override
    {
        if (m_drive) m_drive->StopPauseDrive(nr);
    }
    int TestUnitReady() override { return m_player ? m_player->TestUnitReady() : 0; }
    int PlayMsf(unsigned long start, unsigned long length) override
    {
        return m_player ? m_player->PlayMsf(start, length) : 0;
    }
    int StopPause(int resume) override { return m_player ? m_player->StopPause(resume) : -2; }
    int ReadCurPos(SCSI_SQC_CURRENT_POSITION& p) override { return m_player ? m_player->ReadCurPos(p) : 0; }
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override
    {
        if (m_player) m_player->ShowScsiError(status, module, function, command);
    }

private:
    IViewDrive* m_drive = nullptr;
    IPlayBackend* m_player = nullptr;
};

class CMainView : public IFrameView, private IViewCdInfo {
public:
    /// `language` (may be null) translates the view's texts.
    explicit CMainView(const CSettings& settings, const CLanguageFile* language = nullptr);
    ~CMainView() override;

    CTrovastView& View() { return *m_view; }

    QWidget* Widget() override;
    void Attach(const FrameServices& services) override;
    void SetDriveButtonsEnabled(bool enabled) override;
    void SetViewMode(int mode) override;
    void SetToolTipsEnabled(bool enabled) override;
    void ResetForDrive() override;
    void DrivesChanged() override;
    /// Chooses how Play plays (digital playback or the drive's PLAY AUDIO)
    /// for the selected drive and the stored settings; stops a play first.
    void ChoosePlayback();
    int ReadToc() override;
    void StopPlay() override;
    int RecordAll() override;
    int PlayFromCommandLine() override;
    void ExportPlaylist() override;
    int RowCount() const override;
    TOC* CurrentToc() override;
    void TocChanged() override;
    void StoreSettings() override;

    /// The edit dialog (the dialogs' part hooks it in); IDOK or IDCANCEL.
    void SetEditDialog(std::function<int(TOC&, int, int&)> dialog) { m_view->editDialog = std::move(dialog); }
    /// Runs before every command that records (the record tool bar writes
    /// its rules to the profile there, where the record command reads them).
    void SetBeforeRecord(std::function<void()> hook) { m_beforeRecord = std::move(hook); }

    // The record tool bar's buttons.
    /// "Load": the stored record selection, when the current maximum holds it.
    void LoadSelection();
    /// "Save": stores the record selection.
    void SaveSelection();
    /// "Batch": asks for a batch file and records what it names.
    int RunBatch();
    /// "DB": asks for a barcode and records the excerpts the database lists.
    int RunDatabase();

private:
    // IViewCdInfo: the store and the disc id through the frame's client.
    void ReadFromIni(TOC& toc) override;
    void ComputeDiscId(TOC& toc) override;

    void OnCommand(int id);
    int RunRecord();
    /// Runs `job` with an extraction run on the selected drive and one
    /// progress dialog whose Cancel buttons reach it (0 without a TOC).
    /// `besideFiles`: a Record ALL, which leaves the cue sheet and the rip log
    /// beside its files when the settings ask for them.
    int WithRecordRunner(const std::function<int(IRecordRunner&, IAppFileOps&)>& job, bool besideFiles = false);
    void WriteSidecars(RipRunFacts& facts, const TOC& toc, CRecordingRunner& recorder, const CRecordRun& run,
                       IRecordDrive& drive, IAppFileOps& files, int cueLayout, bool wantLog, const ArDiscCheck* ar);

    const CSettings& m_settings;
    const CLanguageFile* m_language;
    FrameServices m_services;
    CDeferredViewDrive m_deferred;
    std::unique_ptr<CViewPlayback> m_playback;
    QPointer<CTrovastView> m_view;
    std::unique_ptr<CCdInfoCommands> m_commands;
    std::function<void()> m_beforeRecord;
    bool m_recordAll = false;  // a Record ALL runs
};
