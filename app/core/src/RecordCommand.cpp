/*
 * Carries out the record command for the selected rows: checks the selection and the drive,
 * settles format, folder and file name, and hands jobs to the runner. Run does the shared
 * preparation and records a single row itself; for a multiple selection it passes the folder, mode
 * and extension to RecordRows, which builds a name and a block range for each row. View, drive,
 * encoder, runner, file questions and sound are all reached through interfaces given to the
 * constructor. The progress display is created before the first job and destroyed after the last.
 */
#include <appcore/RecordCommand.h>

#include <bncommon/UiHost.h>

#include <algorithm>
#include <cctype>

namespace {

// The order matters: Run computes the mode from the filter index, where 1 is WAV and 2 is the
// encoded formats.
const char* const kAllFilter = "Audio file (WAV)|*.WAV|Encoded file (MP3/OGG/FLAC/OPUS)|*.MP3;*.OGG;*.FLAC;*.OPUS||";
const char* const kWavFilter = "WAVE file|*.wav||";

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Cuts the extension off a path; a point inside a folder name is no extension.
std::string WithoutExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // "/music.old/take" comes back whole, because its last point stands before the last slash.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
    return path.substr(0, dot);
}

}  // namespace

// `trace` may be null; each use tests it first.
CRecordCommand::CRecordCommand(const CSettings& settings, IRecordView& view, ICommandDrive& drive,
                               IEncoderCheck& encoder, IRecordRunner& runner, IAppFileOps& files,
                               ISoundPlayer& sound, COutput* trace)
    : m_settings(settings),
      m_view(view),
      m_drive(drive),
      m_encoder(encoder),
      m_runner(runner),
      m_files(files),
      m_sound(sound),
      m_trace(trace)
{
}

// Returns the result of the last job, -1 when the drive is not ready, or kRecordEmptySelection. A
// 0 also comes back when nothing is selected, the folder can't be made, or the user declines a
// dialog, so it does not prove that a file was written.
int CRecordCommand::Run()
{
    const std::vector<int> selected = m_view.SelectedRows();
    if (selected.empty()) return 0;  // nothing to record

    m_view.StopPlayTimer();
    m_drive.StopPause();
    // An empty range is refused for a single row only. With several rows, RecordRows takes equal
    // start and end to mean whole tracks.
    if (!m_view.IsMultipleSelection() && m_view.SelectionEnd() <= m_view.SelectionStart()) {
        // Nothing to read: no file is made, and the command does not pass for a success.
        const std::string text = "Can't record: the record selection holds no blocks.";
        if (m_trace) m_trace->WriteLine(text);
        BnMessageBox(text, MB_OK);
        return kRecordEmptySelection;
    }

    if (const int status = m_drive.TestUnitReady(); status != 1) {
        m_drive.ShowScsiError(status, "TrvView", "OnButtonRecord", "TestUnitReady");
        return -1;
    }

    const std::string savePath = m_settings.GetString(SET_DEFAULT_SAVE_PATH);
    const int saveMode = m_settings.GetInt(SET_SAVE_MODE);
    const int mp3Mode = m_settings.GetInt(SET_MP3_MODE);
    const int encoder = m_settings.GetInt(SET_MP3_ENCODER);
    std::string filter = kAllFilter;
    std::string defaultExt = "wav";
    int filterIndex = 1;
    std::string ext;  // E: the encoder's extension, empty while WAV is configured

    auto encoderMissing = [&](const std::string& e) {
        const std::string text =
            BnFormat("Can't save as %s because the encoder is missing. Setting file format to WAV.", e.c_str());
        // Which module is missing and what is installed instead (on this
        // system a stored BLADE or GOGO names a module nobody ships).
        const std::string which = m_encoder.MissingModuleText(encoder);
        if (m_trace) {
            m_trace->WriteLine(text);
            // Writes one trace line per line of `which`. The min turns a missing line break into
            // the end of the text: "a\nb" gives "a", then "b", and `pos` = 4 ends the loop.
            for (std::size_t pos = 0; pos < which.size();) {
                const std::size_t end = std::min(which.find('\n', pos), which.size());
                m_trace->WriteLine(which.substr(pos, end - pos));
                pos = end + 1;
            }
        }
        BnMessageBox(which.empty() ? text : text + "\n" + which, MB_OK);
    };
    if (saveMode == 1) {
        if (m_encoder.SetEncoder(encoder, true, ext)) {
            filterIndex = 2;
            defaultExt = Lower(ext);
        } else {
            encoderMissing(ext);
            // With only the WAV filter on offer and the index still at 1, the dialog can't lead
            // back to the missing encoder.
            filter = kWavFilter;
        }
    }

    const int first = selected.front();
    m_view.SetSelectedRow(first);
    const SaveName made = MakeSaveName(m_settings, m_view.Toc(), m_view.Row(first).naming);
    const std::string folder = savePath + "/" + made.subFolder;
    // The tests run left to right, so a folder that fails PathLiesUnder is never passed to
    // CreatePath.
    if (!made.ok || !PathLiesUnder(folder, savePath) || !m_files.CreatePath(folder, m_settings.GetInt(SET_CONFIRM_CREATE_PATH))) {
        BnMessageBox(BnFormat("Failed to create path:\n%s", folder.c_str()), MB_OK);
        return 0;
    }
    // No slash is added before the name: with an empty subFolder the folder already ends in one,
    // otherwise subFolder has to bring its own.
    std::string file = folder + made.name + (filterIndex == 1 ? std::string(".wav") : "." + Lower(ext));

    if (m_settings.GetInt(SET_SHOW_SAVE_AS_DLG)) {
        BnFileDialogRequest req;
        req.mode = BnFileDialogRequest::Mode::Save;
        req.title = "Trovast: Save file";
        req.filters = BnParseFileFilter(filter);
        req.initialFolder = folder;
        req.fileName = file;
        req.defaultExt = defaultExt;
        req.filterIndex = filterIndex;
        const BnFileDialogResult res = BnUiHost().FileDialog(req);
        if (res.outcome != BnFileDialogResult::Outcome::Ok || res.paths.empty()) return 0;
        file = res.paths.front();
        filterIndex = res.filterIndex;
    }

    // Filter 1 gives mode 0, plain WAV; filter 2 gives the configured mp3Mode. Only mode 1 gets
    // the encoder's extension below, every other mode a .wav name.
    int mode = (filterIndex - 1) * mp3Mode;
    if (mode != 0 && ext.empty()) {
        // Encoded output chosen in the dialog while WAV is configured: the
        // encoder is checked now; without it the file stays WAV.
        if (!m_encoder.SetEncoder(encoder, true, ext)) {
            encoderMissing(ext);
            mode = 0;
        }
    }
    // The extension follows the mode, whatever was typed: "take.one.mp3" becomes "take.one.wav" in
    // mode 0.
    file = WithoutExtension(file) + (mode == 1 ? "." + Lower(ext) : std::string(".wav"));
    const std::size_t slash = file.rfind('/');
    // For several rows only the folder of the chosen file counts; RecordRows makes the names
    // itself.
    const std::string outFolder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);

    m_runner.CreateProgress();
    int last = 0;
    if (!m_view.IsMultipleSelection()) {
        // The progress display already exists here, so it must be destroyed before returning. Mode
        // 1 skips this question.
        if (mode != 1 && m_settings.GetInt(SET_SAFETY_REQUEST_WAV_EXIST) && !m_files.OverwriteExistingFile(file)) {
            m_runner.DestroyProgress();
            return 0;
        }
        RecordJobRequest job;
        job.file = file;
        job.row = first;
        job.start = m_view.SelectionStart();
        job.length = m_view.SelectionEnd() - m_view.SelectionStart();
        job.mode = mode;
        job.encoder = encoder;
        job.bitrate = m_settings.GetInt(SET_MP3_BITRATE);
        job.startDrive = m_settings.GetInt(SET_START_DRIVE) != 0;
        last = m_runner.Record(job);
    } else {
        last = RecordRows(outFolder, mode, Lower(ext));
    }
    m_runner.DestroyProgress();

    const std::string sound = m_settings.GetString(SET_SOUND_FILENAME);
    if (last >= 0 && m_settings.GetInt(SET_SOUND_ENABLE) && !sound.empty()) m_sound.PlayAsync(sound);
    // Puts the selection back on the first row, since RecordRows clears it with -1.
    m_view.SetSelectedRow(first);
    return last;
}

// Records the rows in order and returns the last job's result, so a later row hides an earlier
// failure. Skipped rows leave the result unchanged; if all are skipped it is 0.
int CRecordCommand::RecordRows(const std::string& folder, int mode, const std::string& ext)
{
    const std::vector<int> selected = m_view.SelectedRows();
    const int trackCount = static_cast<int>(selected.size());
    const SpecialRecordSettings rules = SpecialRecordSettings::Load(m_settings.Profile());
    const int s = m_view.SelectionStart();
    const int e = m_view.SelectionEnd();
    const int d = e - s;
    bool startDrive = m_settings.GetInt(SET_START_DRIVE) != 0;
    const int encoder = m_settings.GetInt(SET_MP3_ENCODER);
    const int bitrate = m_settings.GetInt(SET_MP3_BITRATE);
    const bool askOverwrite = m_settings.GetInt(SET_SAFETY_REQUEST_WAV_EXIST) != 0;

    m_view.SetSelectedRow(-1);
    int last = 0;
    // Counts skipped rows too, so `trackNo` keeps the row's place within `trackCount`.
    int n = 0;
    CRunFileNames names;
    for (const int row : selected) {
        ++n;
        const TocRowInfo info = m_view.Row(row);
        const SaveName made = MakeSaveName(m_settings, m_view.Toc(), info.naming);
        if (!made.ok) {
            if (m_trace) m_trace->Write(" Skip row %i: no usable file name", row + 1);
            continue;
        }
        // Every row of the run goes into one folder: a name an earlier row
        // took gets the track number, so no row replaces another's file.
        bool renamed = false;
        const int number = info.naming.hidden ? 0 : info.naming.track + 1;
        const std::string name = names.Claim(folder, made.name, number, &renamed);
        if (renamed && m_trace)
            m_trace->Write(" Row %i: the name '%s' is taken by an earlier row of this run, using '%s'", row + 1,
                           made.name.c_str(), name.c_str());
        std::string path;
        if (mode == 1) {
            path = BnFormat("%s/%s.%s", folder.c_str(), name.c_str(), ext.c_str());
        } else {
            path = BnFormat("%s/%s.wav", folder.c_str(), name.c_str());
            if (askOverwrite && !m_files.OverwriteExistingFile(path)) continue;
        }
        // Asked again for each row, as the drive may stop being ready during a long run; that ends
        // the run and leaves finished files in place.
        if (const int status = m_drive.TestUnitReady(); status != 1) {
            m_drive.ShowScsiError(status, "TrvView", "OnButtonRecord", "TestUnitReady");
            return -1;
        }
        const int L = info.length;
        int start = 0;
        int length = 0;
        // Fits the selected range to each track. Blocks 1000 to 5000 give 4000 blocks in a track
        // of 10000 and the last 2000 in one of 3000. A track that ends before the range starts
        // gives its last `d` blocks, or all of it when shorter: 9000 to 10000 on a track of 5000
        // records 4000 to 5000.
        if (s == e) {
            start = 0;
            length = L;
        } else if (s < L) {
            start = s;
            length = (s + d > L) ? L - s : d;
        } else {
            start = d > L ? 0 : L - d;
            length = L - start;
        }
        ApplySpecialRecord(rules, L, start, length);

        RecordJobRequest job;
        job.file = path;
        job.row = row;
        job.start = start;
        job.length = length;
        job.mode = mode;
        job.encoder = encoder;
        job.bitrate = bitrate;
        job.startDrive = startDrive;
        job.trackNo = n;
        job.trackCount = trackCount;
        last = m_runner.Record(job);
        // After the first job the flag survives only in modes 2 and 3. A row skipped before its
        // job does not use it up.
        startDrive = startDrive && (mode == 2 || mode == 3);
        if (last == kRecordCancelAll) break;
    }
    return last;
}
