#pragma once
// The files a rip leaves beside its audio besides the playlist: the cue
// sheet and the rip log, made from what the run read and wrote. The
// command-line ripper and the program's Record ALL both use them.
#include <appcore/AccurateRipCheck.h>
#include <appcore/ConsoleViews.h>
#include <appcore/CueSheet.h>
#include <appcore/RipLog.h>
#include <appcore/RecordSeams.h>
#include <trvextract/GapFinder.h>

#include <string>
#include <vector>

struct TOC;
class CScsi;
class COutput;

/// What the run knows when its files are written.
struct RipRunFacts {
    const TOC* toc = nullptr;
    const std::vector<TocRowInfo>* rows = nullptr;
    const std::vector<ConsoleJobResult>* results = nullptr;
    const std::vector<std::pair<int, TrackReadReport>>* reports = nullptr;
    std::vector<TrackGaps> gaps;
    int gapResult = -1;  // CGapFinder::Find's result; -1 not searched
};

/// "Artist-Title" as the playlist is named, fit for a file name.
std::string DiscBaseName(const TOC& toc);
/// The folder of the run's first file ("" when the run had none).
std::string RunFolder(const std::vector<ConsoleJobResult>& results);
/// The name of a result's file as it lies in its folder.
std::string ResultFileName(const ConsoleJobResult& r);

/// The disc of the tracks layout (files: the run's), or false with `why`
/// when the run's files cannot make one (a track not ripped, a data track
/// first).
bool TracksCueDisc(const RipRunFacts& run, const std::string& comment, CueDisc& disc, std::string& why);
/// The disc of the single-file layout for a file that begins with the
/// block `imageStart`.
bool SingleCueDisc(const RipRunFacts& run, const std::string& comment, const std::string& imageFile, int imageStart,
                   CueDisc& disc, std::string& why);
/// The block after the last audio track of the first run of audio tracks.
int AudioEnd(const TOC& toc);

/// The log's per-track part and TOC from the run; the caller fills drive,
/// settings and the disc's texts.
void FillRipLog(const RipRunFacts& run, const ArDiscCheck* ar, RipLogInput& log);

/// Writes a file beside the audio under the rule of the audio files: an
/// existing one is replaced only when `files` allows it. 1 written, 0 kept,
/// -1 failed (`why` says why).
int WriteSidecar(const std::string& path, const std::string& text, IAppFileOps& files, std::string& why);

/// Before the audio is read: the disc's catalogue number and the ISRCs into
/// `toc` (which the sheet and the log carry), then the gaps into `run`; a
/// line to the trace for each track with a gap, indexes or pre-emphasis.
void SearchGaps(CScsi& scsi, IRecordDrive& drive, TOC& toc, RipRunFacts& run, COutput* trace);

/// The log's head: the drive as the drive library and its capabilities page
/// describe it, the read settings, the disc's ids and CD information.
RipLogInput RipLogHead(CScsi& scsi, IRecordDrive& drive, const TOC& toc, const SecureReadSettings& settings);

/// What the run wants beside its files.
struct SidecarRequest {
    int cueLayout = 0;        // CUE_LAYOUT_*
    bool log = false;
    std::string comment;      // the sheet's REM COMMENT ("Trovast 1.0")
    RipLogInput logHead;      // program, version, date, drive, settings, ids and CD information
    const ArDiscCheck* ar = nullptr;
};
/// The request of a run of `program` ("Trovast", "trovast-rip") `version`:
/// the sheet's comment and the log's head (RipLogHead), dated now (UTC).
SidecarRequest RunSidecarRequest(CScsi& scsi, IRecordDrive& drive, const TOC& toc, const SecureReadSettings& secure,
                                 int cueLayout, bool log, const std::string& program, const std::string& version,
                                 const ArDiscCheck* ar);
struct SidecarOutcome {
    bool ok = true;
    std::vector<std::string> errors;  // one line each, for the trace or standard error
    std::string cuePath, logPath, imagePath;  // what was written ("" when not)
};
/// Writes the cue sheet and the log of a run whose files `run` describes
/// (its results are those of the track rows). For the single-file layout the
/// disc is first ripped into one file by `runner`, under the overwrite rule
/// of `files`.
SidecarOutcome WriteRunSidecars(RipRunFacts& run, const SidecarRequest& request, IRecordRunner& runner,
                                IAppFileOps& files);

/// Records what each job of a run gave, for a runner that keeps nothing
/// (the program's): the request, the result, and whether the file is there.
class CRecordingRunner : public IRecordRunner {
public:
    explicit CRecordingRunner(IRecordRunner& inner) : m_inner(inner) {}
    void CreateProgress() override { m_inner.CreateProgress(); }
    void DestroyProgress() override { m_inner.DestroyProgress(); }
    int Record(const RecordJobRequest& job) override;
    const std::vector<ConsoleJobResult>& Results() const { return m_results; }

private:
    IRecordRunner& m_inner;
    std::vector<ConsoleJobResult> m_results;
};
