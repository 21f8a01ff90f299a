/*
 * Connects the main window's view with the drive, the disc databases and the recording code.
 * Attach supplies these services after construction; until then the view works on a deferred drive
 * and playback object that is filled in later. Commands arrive through one handler, which ignores
 * them while a run is active, and build the helper objects they need on the stack. Recording,
 * batch and database jobs share one routine that sets up the run, executes the job and then
 * handles covers, gain tags, the AccurateRip check, cue sheets and logs.
 */
#include "MainView.h"

#include "ControlId.h"
#include "RecordProgressWidget.h"
#include "RunGuard.h"

#include <appcore/AccurateRipCheck.h>
#include <appcore/Adapters.h>
#include <appcore/Batch.h>
#include <appcore/DbSelection.h>
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <appcore/MusicBrainzSource.h>
#include <appcore/Playlist.h>
#include <appcore/RecordCommand.h>
#include <appcore/RipSidecars.h>
#include <bncddb/CdPlayerIni.h>
#include <bncddb/ConnectCddb.h>
#include <bnacmd/Scsi.h>
#include <trvextract/ScsiRecordDrive.h>

#include <QSoundEffect>
#include <QUrl>

namespace {

/// The completion sound.
class CQtSound : public ISoundPlayer {
public:
    // Returns while the sound is still starting, so the player must outlive the call; RunRecord
    // keeps it static for that reason.
    void PlayAsync(const std::string& path) override
    {
        m_effect.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
        m_effect.play();
    }

private:
    QSoundEffect m_effect;
};

}  // namespace

CMainView::CMainView(const CSettings& settings, const CLanguageFile* language)
    : m_settings(settings), m_language(language)
{
    ViewTexts texts;
    // Without a language the text functions stay empty. With one, they hold the bare pointer, so
    // the language object must outlive the view.
    if (language) {
        texts.text = [language](int id) { return language->GetText(id); };
        texts.dialogText = [language](int id) { return language->GetDialogText(id); };
        texts.toolTip = [language](int id) {
            // The built-in tool tip is the fallback handed to the language file; an id unknown to
            // both ends up with an empty text.
            const char* builtIn = FindBuiltIn(BuiltInToolTips(), id);
            return language->GetToolTip(id, builtIn ? builtIn : "");
        };
    }
    // The deferred object is passed as both drive and playback. It is empty at this point and gets
    // its targets in ChoosePlayback.
    m_view = new CTrovastView(settings, m_deferred, m_deferred, *this, nullptr, texts);
    // The frame's accelerators press the view's buttons.
    m_view->RemoveShortcuts();
    m_view->SetCommandHandler([this](int id) { OnCommand(id); });
}

CMainView::~CMainView()
{
    // The frame deletes the widget after this object: nothing of ours may be
    // playing by then.
    if (m_view) m_view->Model().StopPlayback();
    m_commands.reset();
    m_playback.reset();
    m_deferred.Set(nullptr, nullptr);
}

QWidget* CMainView::Widget() { return m_view; }

// Must run before a command can do anything: without a drive recording returns 0, and the CD
// information commands need the database connection too. ChoosePlayback comes last because it uses
// the playback object made just above it.
void CMainView::Attach(const FrameServices& services)
{
    m_services = services;
    m_view->Model().SetTrace(services.trace);
    m_view->closeWindow = services.requestClose;
    // While a run pumps messages, the view's buttons and its timer rest.
    m_view->isBusy = [] { return CRunGuard::Instance().IsActive(); };
    if (services.scsi)
        m_playback = std::make_unique<CViewPlayback>(*services.scsi, m_view->Model().Toc(), m_settings,
                                                     services.trace);
    ChoosePlayback();
}

void CMainView::ChoosePlayback()
{
    if (!m_playback) {
        m_deferred.Set(nullptr, nullptr);
        return;
    }
    // Playback is stopped before the targets change, so the stop still reaches the device that is
    // playing.
    m_view->Model().StopPlayback();
    m_deferred.Set(&m_playback->Drive(), &m_playback->Choose());
}

void CMainView::DrivesChanged() { ChoosePlayback(); }

void CMainView::ReadFromIni(TOC& toc) { CCdPlayerIni().ReadFromIni(toc); }

void CMainView::ComputeDiscId(TOC& toc)
{
    // The id is calculated on the connection's own TOC: the caller's goes in, and the one with the
    // id is copied back over it. Without a connection the caller's TOC stays as it was.
    if (!m_services.cddb) return;
    m_services.cddb->SetToc(toc);
    m_services.cddb->ComputeDiscId();
    m_services.cddb->GetToc(toc);
}

void CMainView::SetDriveButtonsEnabled(bool enabled) { m_view->Model().SetDriveButtonsEnabled(enabled); }

void CMainView::SetViewMode(int mode) { m_view->SetViewMode(mode); }

void CMainView::SetToolTipsEnabled(bool enabled) { m_view->SetToolTipsEnabled(enabled); }

void CMainView::ResetForDrive()
{
    ChoosePlayback();
    m_view->Model().ResetView();
}

int CMainView::ReadToc() { return m_view->Model().ReadTocAndCdInfo(); }

void CMainView::StopPlay() { m_view->Model().StopPlayback(); }

// Returns 0 if there is no drive or no loaded TOC, otherwise the job's own result. `besideFiles`
// marks Record ALL, whose runner also keeps a result for each file; the gap search, the cue sheet
// and the log depend on it. The steps after the job use the objects of the run, so they stay
// inside this function.
int CMainView::WithRecordRunner(const std::function<int(IRecordRunner&, IAppFileOps&)>& job, bool besideFiles)
{
    if (!m_services.scsi || !m_view->Model().IsTocLoaded()) return 0;
    m_view->Model().StopPlayback();
    if (m_beforeRecord) m_beforeRecord();
    CScsi& scsi = *m_services.scsi;
    CScsiRecordDrive drive(scsi, scsi.GetSelectedCdrom());
    CRecordRun run(drive, m_services.trace);
    CQtRecordProgressView progress(m_services.mainWindow, m_services.setMainTitle, m_language);
    const CLanguageFile* language = m_language;
    const CMainViewModel& model = m_view->Model();
    CExtractRunner runner(
        run, [&model](int row, RecordJob& job) { model.DescribeRow(row, job); }, &progress,
        [language](int id, const char* def) {
            return language ? language->GetText(id) : std::string(def ? def : "");
        });
    // The progress dialog shows the run's model; its Cancel buttons reach it.
    runner.SetProgressHook([&progress](CRecordProgressDlg* model) { progress.SetModel(model); });
    // Declared after the runner and so destroyed before it: the guard cannot call into a runner
    // that is gone. The progress pointer is tested because a cancel may come while no dialog
    // exists.
    CRunScope scope([&runner] {
        if (runner.Progress()) runner.Progress()->OnCancelAll();
    });
    CAlbumGain gain;
    if (m_settings.GetInt(SET_REPLAYGAIN) != 0) runner.SetAlbumGain(&gain);
    // A lookup run by Record ALL has stored its cover in the model before the first file.
    CMainViewModel& viewModel = m_view->Model();
    CRunCover cover(m_settings, m_services.trace, [&viewModel] { return viewModel.DiscCover(); });
    runner.SetCover(&cover);
    CAppFileOps files;
    // Record ALL with a cue sheet or a log: the gaps are searched on a copy of
    // the TOC (with the catalogue number and ISRCs) before the audio is read.
    const int cueLayout = m_settings.GetInt(SET_CUE_LAYOUT);
    const bool wantLog = m_settings.GetInt(SET_RIP_LOG) != 0;
    // The gap search takes time on the drive, so it is done only if a sheet or a log was asked for
    // and the disc holds audio.
    const bool side = besideFiles && (cueLayout != CUE_LAYOUT_NONE || wantLog) && model.Toc().bAudio;
    RipRunFacts facts;
    std::unique_ptr<TOC> toc;
    if (side) {
        // The gaps go into a copy; the TOC the view displays is not changed by the search. The
        // pointer stays null when `side` is false.
        toc = std::make_unique<TOC>(model.Toc());
        SearchGaps(scsi, drive, *toc, facts, m_services.trace);
    }
    CRecordingRunner recorder(runner);
    // The recording runner wraps the plain one and notes each result. The cast gives both branches
    // the same type.
    const int result = job(besideFiles ? static_cast<IRecordRunner&>(recorder) : runner, files);
    // The lookup's cover beside the files, under their overwrite rule.
    const std::string& lookupCover = viewModel.DiscCover();
    if (!lookupCover.empty() && !runner.GainFiles().empty() && result != kRecordCancelAll) {
        const std::string& file = runner.GainFiles().front().second;
        const std::size_t slash = file.rfind('/');
        // "/out/02 Song.wav" gives "/out". A name without a slash lies in the current folder,
        // written as ".".
        const std::string folder = slash == std::string::npos ? "." : file.substr(0, slash);
        // Decided by the first four bytes of the image; whatever is not PNG is named .jpg.
        const bool png = lookupCover.compare(0, 4, "\x89PNG") == 0;
        const std::string path = folder + (png ? "/cover.png" : "/cover.jpg");
        // The file question is reached only if the setting asks for it; with the setting at 0 an
        // existing cover is overwritten without asking.
        const bool overwrite =
            m_settings.GetInt(SET_SAFETY_REQUEST_MP3_EXIST) == 0 || files.OverwriteExistingFile(path) == 1;
        std::string why;
        const int saved = SaveCoverImage(folder, lookupCover, overwrite, &why);
        // Positive means written and negative means failed, with the reason in `why`. 0 leaves no
        // line in the trace.
        if (m_services.trace && saved != 0)
            m_services.trace->WriteLine(saved > 0 ? "Cover: " + path : "!ERROR: can't write the cover image: " + why);
    }
    // A cover the run found in the output folder is the disc's from now on.
    if (cover.Last() && viewModel.DiscCover().empty()) viewModel.SetDiscCover(cover.Last()->bytes);
    // The album's gain needs every track: the tags go in once the run is over.
    for (const GainTagResult& g : WriteRunGainTags(gain, runner.GainFiles()))
        if (m_services.trace) m_services.trace->WriteLine(GainTraceLine(g, g.file));
    // The rip against the AccurateRip database, as the settings ask with the
    // read mode used: one lookup, each whole track compared; the verdicts go
    // to the trace (and the log). A cancelled Record ALL checks nothing.
    bool written = !besideFiles;  // only Record ALL's runner keeps the results
    for (const ConsoleJobResult& r : recorder.Results()) {
        // This return skips the sidecar files as well as the check. The covers and gain tags above
        // have been dealt with by then.
        if (r.result == kRecordCancelAll) return result;
        written = written || r.written;
    }
    ArDiscCheck ar;
    bool arChecked = false;
    // Read settings are stored per drive, so the section comes from the drive that did the
    // reading.
    const SecureReadSettings secure = SecureReadSettings::FromProfile(m_settings.Profile(), drive.ProfileSection());
    if (written && ArCheckWanted(m_settings, secure.mode)) {
        ar = CheckAccurateRip(m_settings, model.Toc(), run.Reports(),
                              MbUserAgent(TROVAST_VERSION, m_settings.GetString(SET_MB_CONTACT)), run.ShiftedSums(),
                              run.ShiftedTracks());
        arChecked = true;
        if (m_services.trace)
            for (const std::string& line : ArCheckLines(ar)) m_services.trace->WriteLine(line);
    }
    // `side` also guarantees that the TOC copy exists. A null last argument says that no
    // AccurateRip check was made.
    if (side) WriteSidecars(facts, *toc, recorder, run, drive, files, cueLayout, wantLog, arChecked ? &ar : nullptr);
    return result;
}

// Writes the cue sheet and the log for a finished Record ALL and reports the paths in the trace.
// `cueLayout` is a copy, so dropping the sheet for trimmed or faded files changes neither the
// setting nor the log.
void CMainView::WriteSidecars(RipRunFacts& facts, const TOC& toc, CRecordingRunner& recorder, const CRecordRun& run,
                              IRecordDrive& drive, IAppFileOps& files, int cueLayout, bool wantLog,
                              const ArDiscCheck* ar)
{
    COutput* trace = m_services.trace;
    const std::vector<ConsoleJobResult> results = recorder.Results();
    if (results.empty()) return;
    // A sheet describes the disc's blocks: files that lost silence or were
    // faded do not hold them, so no sheet is written for them.
    if (cueLayout != CUE_LAYOUT_NONE &&
        (m_settings.GetInt(SET_DELETE_NULL_SAMPLES_START) || m_settings.GetInt(SET_DELETE_NULL_SAMPLES_END) ||
         m_settings.GetInt(SET_FADE_IN) || m_settings.GetInt(SET_FADE_OUT))) {
        if (trace)
            trace->WriteLine("No cue sheet: the files are trimmed or faded (Options, Read); a sheet needs every block");
        cueLayout = CUE_LAYOUT_NONE;
    }
    const std::vector<TocRowInfo> rows = m_view->Model().RowInfos();
    const std::vector<std::pair<int, TrackReadReport>> reports = run.Reports();
    // `facts` only borrows these locals, and it belongs to the caller. The pointers to them are
    // good until this function returns, so the files must be written before that.
    facts.toc = &toc;
    facts.rows = &rows;
    facts.results = &results;
    facts.reports = &reports;
    const SecureReadSettings secure = SecureReadSettings::FromProfile(m_settings.Profile(), drive.ProfileSection());
    const SidecarRequest request =
        RunSidecarRequest(*m_services.scsi, drive, toc, secure, cueLayout, wantLog, "Trovast", TROVAST_VERSION, ar);
    const SidecarOutcome out = WriteRunSidecars(facts, request, recorder, files);
    // Errors go nowhere but the trace; without one the function ends here quietly.
    if (!trace) return;
    for (const std::string& e : out.errors) trace->WriteLine("ERROR: " + e);
    if (!out.imagePath.empty()) trace->Write("Wrote the disc into '%s'", out.imagePath.c_str());
    if (!out.cuePath.empty()) trace->Write("Wrote the cue sheet '%s'", out.cuePath.c_str());
    if (!out.logPath.empty()) trace->Write("Wrote the rip log '%s'", out.logPath.c_str());
}

// Does not ask the guard whether a run is active, unlike RunBatch and RunDatabase: Record ALL
// calls it from inside its own scope, where the guard is already active and a test would refuse
// the recording.
int CMainView::RunRecord()
{
    return WithRecordRunner(
        [this](IRecordRunner& runner, IAppFileOps& files) {
            CScsiCommandDrive commandDrive(*m_services.scsi);
            CSaveMp3EncoderCheck encoder;
            // Static, so the completion sound can play on after the command and its objects are
            // gone.
            static CQtSound sound;
            CRecordCommand record(m_settings, m_view->Model(), commandDrive, encoder, runner, files, sound,
                                  m_services.trace);
            return record.Run();
        },
        m_recordAll);
}

void CMainView::LoadSelection()
{
    CMainViewModel& model = m_view->Model();
    // Without a stored selection the model keeps the one it has.
    if (const auto stored = LoadRecordSelection(model.SelectionMaximum(), m_settings.Profile())) {
        model.SetSelectionEnd(stored->second);
        model.SetSelectionStart(stored->first);
    }
}

void CMainView::SaveSelection()
{
    SaveRecordSelection(m_view->Model().SelectionStart(), m_view->Model().SelectionEnd(), m_settings.Profile());
}

int CMainView::RunBatch()
{
    // Tested before the shared routine, which would otherwise stop playback and open a second run
    // inside the first.
    if (CRunGuard::Instance().IsActive()) return 0;
    return WithRecordRunner([this](IRecordRunner& runner, IAppFileOps& files) {
        const CMainViewModel& model = m_view->Model();
        BatchViewState state;
        // Only the TOC is passed by pointer. It belongs to the model, which lives on while the
        // dialog runs.
        state.toc = &model.Toc();
        state.rows = model.RowInfos();
        state.severalSelected = model.IsMultipleSelection();
        state.selStart = model.SelectionStart();
        state.selEnd = model.SelectionEnd();
        return CBatchRun(m_settings, runner, files, m_services.trace).RunWithDialog(state);
    });
}

int CMainView::RunDatabase()
{
    if (CRunGuard::Instance().IsActive()) return 0;
    return WithRecordRunner([this](IRecordRunner& runner, IAppFileOps& files) {
        return CDbSelection(m_settings, runner, files, m_services.trace).Run(m_view->Model().RowInfos());
    });
}

// Plain recording branches off early because it needs no database connection and opens its own
// scope. The other commands share the client, dial-up and drive objects built here, which live
// until the command returns.
void CMainView::OnCommand(int id)
{
    if (CRunGuard::Instance().IsActive()) return;
    if (id == IDC_RECORD) {
        RunRecord();
        return;
    }
    if (!m_services.scsi || !m_services.cddb) return;
    CCddbClient client(*m_services.cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CScsiCommandDrive commandDrive(*m_services.scsi);
    CCdInfoCommands commands(m_settings, m_view->Model(), client, dialup, commandDrive, m_services.trace);
    CMbSource musicBrainz(m_settings, m_services.trace, TROVAST_VERSION);
    commands.SetMusicBrainz(&musicBrainz);
    // Lets the CD information code start the recording once its lookup is done, without knowing
    // this class.
    commands.SetRecordCommand([this] { return RunRecord(); });
    // Covers the lookups as well as the recording. The recording adds a nested scope, so the depth
    // goes from 1 to 2 and back, and the buttons stay disabled throughout. This scope has no
    // cancel callback; the inner one has.
    CRunScope scope;
    switch (id) {
    case IDC_RECORD_ALL:
        // RunRecord reads this flag to choose the Record ALL treatment. It is reset straight
        // after, so that the next single recording writes no sheet or log.
        m_recordAll = true;
        commands.RecordAll();
        m_recordAll = false;
        break;
    case IDC_GET_CDINFO: commands.GetCdInfo(); break;
    case IDC_SUBMIT_CDINFO: commands.SubmitCdInfo(); break;
    case IDC_EDIT_CDINFO: commands.EditCdInfo(); break;
    default: break;
    }
}

// The 1 says only that the command was passed on; OnCommand may have returned early without
// recording.
int CMainView::RecordAll()
{
    OnCommand(IDC_RECORD_ALL);
    return 1;
}

// Builds the same helpers as OnCommand but enters no scope here, so the guard does not count it as
// a run. 0 means that the drive or the connection is not attached.
int CMainView::PlayFromCommandLine()
{
    if (!m_services.scsi || !m_services.cddb) return 0;
    CCddbClient client(*m_services.cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CScsiCommandDrive commandDrive(*m_services.scsi);
    CCdInfoCommands commands(m_settings, m_view->Model(), client, dialup, commandDrive, m_services.trace);
    return commands.PlayFromCommandLine();
}

// The leading colons select the free function; without them the name would mean this method.
void CMainView::ExportPlaylist()
{
    ::ExportPlaylist(m_settings, m_view->Model().Toc(), m_view->Model().RowInfos(), m_services.trace);
}

int CMainView::RowCount() const { return m_view ? m_view->Model().List().RowCount() : 0; }

// Null stands for no loaded disc. Otherwise the caller gets the model's own TOC, not a copy, and
// after changing it has to call TocChanged to rebuild the list.
TOC* CMainView::CurrentToc() { return m_view->Model().IsTocLoaded() ? &m_view->Model().Toc() : nullptr; }

void CMainView::TocChanged() { m_view->Model().BuildTocList(); }

void CMainView::StoreSettings() { m_view->StoreColumnWidths(); }
