/*
 * Collects what a rip did and writes its companions, a cue sheet and a text log, next to the
 * ripped files. CRecordingRunner passes jobs on and keeps one result for each; SearchGaps adds
 * pre-gaps, indexes and missing disc codes; RunSidecarRequest prepares the log's head.
 * WriteRunSidecars then joins these facts, and for a single-file sheet it first rips the whole
 * disc once more through the runner. The sheet is dealt with before the log because the log names
 * it. Track numbers are zero-based in the rows and the TOC array, but one-based in TrackGaps,
 * CueTrack and the log.
 */
#include <appcore/RipSidecars.h>

#include <appcore/FileNaming.h>
#include <appcore/Settings.h>
#include <bnacmd/Scsi.h>
#include <bncddb/DiscIds.h>
#include <bncommon/Output.h>
#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>
#include <bnrecords/Toc.h>

#include <sys/stat.h>

#include <cstring>
#include <ctime>

namespace {

// The TOC's text fields are fixed arrays that may be full to the last byte with no terminator, so
// the length is bounded by the array size.
std::string Field(const char* text, std::size_t size) { return std::string(text, ::strnlen(text, size)); }

// Finds the result for a zero-based track, or for the hidden audio, in which case track is
// ignored. The pointer leads into *run.results and is lost when that vector grows.
const ConsoleJobResult* ResultOf(const RipRunFacts& run, bool hidden, int track)
{
    const ConsoleJobResult* found = nullptr;
    for (const ConsoleJobResult& r : *run.results) {
        // The row index is the only link from a job to its track, so a result whose row is outside
        // the list cannot be matched and is passed over.
        if (r.job.row < 0 || r.job.row >= static_cast<int>(run.rows->size())) continue;
        const SaveNameRow& n = (*run.rows)[static_cast<std::size_t>(r.job.row)].naming;
        if (n.hidden != hidden || (!hidden && n.track != track)) continue;
        // No break here: a later success replaces an earlier one, while a later failure does not.
        // A track that failed and was then ripped again yields the second result.
        if (r.written || r.result >= 0) found = &r;
    }
    return found;
}

// Present means the file lies under its name: written now, or kept at the user's word.
bool Present(const ConsoleJobResult* r)
{
    // A good result code is not enough; the file is looked up on disk as well, since it may have
    // gone since the job ended.
    if (!r || r->result < 0) return false;
    struct stat st {};
    return ::stat((r->encodedFile.empty() ? r->job.file : r->encodedFile).c_str(), &st) == 0;
}

// Takes a zero-based track, so track 0 matches the entry numbered 1. An entry that was not found
// counts as none, and callers then keep the values from the TOC.
const TrackGaps* GapsOf(const RipRunFacts& run, int track)
{
    for (const TrackGaps& g : run.gaps)
        if (g.track == track + 1 && g.found) return &g;
    return nullptr;
}

// A name a sheet can quote as it is: no double quote, no control character.
bool Quotable(const std::string& name, std::string& why)
{
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative and pass
    // for a control character.
    for (char c : name)
        if (c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            why = "the file name " + name + " cannot be written into a cue sheet";
            return false;
        }
    return true;
}

// The audio tracks a sheet can describe: the first run of audio tracks.
int AudioTracks(const TOC& toc)
{
    // Counting stops at the first data track: ten audio tracks followed by a data track give 10,
    // and a disc that starts with data gives 0.
    int n = 0;
    while (n < toc.byTracks && n < 99 && toc.track[n].bAudio) ++n;
    return n;
}

// Appends to disc.tracks without clearing it, so both callers reset the disc first.
void FillDisc(const RipRunFacts& run, const std::string& comment, CueDisc& disc)
{
    const TOC& toc = *run.toc;
    disc.catalog = toc.bMcnValid ? Field(toc.szMcn, sizeof toc.szMcn) : std::string();
    disc.title = Field(toc.szTitle, sizeof toc.szTitle);
    disc.performer = Field(toc.szArtist, sizeof toc.szArtist);
    disc.genre = Field(toc.szGenre, sizeof toc.szGenre);
    disc.year = Field(toc.szYear, sizeof toc.szYear);
    disc.discId = Field(toc.szDiscId, sizeof toc.szDiscId);
    disc.comment = comment;
    for (int i = 0; i < AudioTracks(toc); ++i) {
        const TOC_TRACK& t = toc.track[i];
        CueTrack c;
        c.number = i + 1;
        // TOC positions include the lead-in; taking it off gives the block count used throughout
        // the sheet and the log, in which the disc's programme starts at 0.
        c.start = static_cast<int>(t.msfStart.GetB()) - CMSF::kLeadIn;
        // Equal starts mean no pre-gap. This and the TOC's pre-emphasis bit hold only until the
        // gap search has an answer for the track.
        c.pregapStart = c.start;
        c.preEmphasis = (t.byAdrCtrl & 0x01) != 0;
        if (const TrackGaps* g = GapsOf(run, i)) {
            c.pregapStart = g->pregapStart;
            c.indexes = g->indexes;
            c.preEmphasis = g->preEmphasis;
        }
        if (t.bIsrcValid) c.isrc = Field(t.szIsrc, sizeof t.szIsrc);
        c.title = Field(t.szTitle, sizeof t.szTitle);
        disc.tracks.push_back(c);
    }
}

}  // namespace

// Gives the name, without folder or extension, that the sheet, the log and the disc image share.
std::string DiscBaseName(const TOC& toc)
{
    std::string base = NeutralizeSeparators(BnFormat("%s-%s", Field(toc.szArtist, sizeof toc.szArtist).c_str(),
                                                     Field(toc.szTitle, sizeof toc.szTitle).c_str()));
    ReplaceIllegalChars(base);
    // Two empty fields leave just "-", and "." or ".." would name a folder, so these fall back to
    // a fixed name.
    if (base.empty() || base == "." || base == ".." || base == "-") base = "disc";
    return base;
}

// The encoded file wins over the WAV name when both are known. "/m/a/01.flac" gives "01.flac".
std::string ResultFileName(const ConsoleJobResult& r)
{
    const std::string& path = r.encodedFile.empty() ? r.job.file : r.encodedFile;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the first result counts, as the loop returns in its first pass. A file directly under the
// root gives an empty string, which is still right once the caller adds "/".
std::string RunFolder(const std::vector<ConsoleJobResult>& results)
{
    for (const ConsoleJobResult& r : results) {
        const std::size_t slash = r.job.file.rfind('/');
        return slash == std::string::npos ? "." : r.job.file.substr(0, slash);
    }
    return {};
}

// Gives the block just after the leading audio tracks. A last track at block 200000 with 15000
// blocks gives 215000; data tracks behind it are left out.
int AudioEnd(const TOC& toc)
{
    const int n = AudioTracks(toc);
    if (n == 0) return 0;
    const TOC_TRACK& last = toc.track[n - 1];
    return static_cast<int>(last.msfStart.GetB() + last.msfLength.GetB()) - CMSF::kLeadIn;
}

// Needs a file on disk for each leading audio track; the first one missing ends the attempt with
// its number in why. On false the disc may be partly filled and must not be used.
bool TracksCueDisc(const RipRunFacts& run, const std::string& comment, CueDisc& disc, std::string& why)
{
    disc = CueDisc{};
    if (AudioTracks(*run.toc) == 0) {
        why = "the disc does not begin with an audio track";
        return false;
    }
    FillDisc(run, comment, disc);
    for (CueTrack& t : disc.tracks) {
        const ConsoleJobResult* r = ResultOf(run, false, t.number - 1);
        if (!Present(r)) {
            why = BnFormat("track %d was not ripped", t.number);
            return false;
        }
        t.file = ResultFileName(*r);
        if (!Quotable(t.file, why)) return false;
    }
    // The hidden audio is optional: without it hiddenFile stays empty, and an empty name passes
    // the check below.
    if (const ConsoleJobResult* hidden = ResultOf(run, true, 0); Present(hidden)) disc.hiddenFile = ResultFileName(*hidden);
    return Quotable(disc.hiddenFile, why);
}

// The tracks keep their positions on the disc; imageStart tells at which disc block the file
// begins, so that the two can be related. Whether the file exists is for the caller to settle.
bool SingleCueDisc(const RipRunFacts& run, const std::string& comment, const std::string& imageFile, int imageStart,
                   CueDisc& disc, std::string& why)
{
    disc = CueDisc{};
    if (AudioTracks(*run.toc) == 0) {
        why = "the disc does not begin with an audio track";
        return false;
    }
    FillDisc(run, comment, disc);
    disc.imageFile = imageFile;
    disc.imageStart = imageStart;
    return Quotable(imageFile, why);
}

// Appends to log.toc and log.tracks, so it needs a log that has not been through here before. A
// null ar leaves the AccurateRip parts unset.
void FillRipLog(const RipRunFacts& run, const ArDiscCheck* ar, RipLogInput& log)
{
    const TOC& toc = *run.toc;
    // A format set by the caller stays. Otherwise the first result's extension is taken, so
    // "01.flac" gives "flac" and a name without a dot gives "-".
    if (log.format.empty() && !run.results->empty()) {
        const std::string first = ResultFileName(run.results->front());
        const std::size_t dot = first.rfind('.');
        log.format = dot == std::string::npos ? std::string("-") : first.substr(dot + 1);
    }
    // Unlike the cue sheet, the log's table includes data tracks.
    for (int i = 0; i < toc.byTracks && i < 99; ++i) {
        const TOC_TRACK& t = toc.track[i];
        log.toc.push_back({i + 1, static_cast<int>(t.msfStart.GetB()) - CMSF::kLeadIn, static_cast<int>(t.msfLength.GetB()),
                           t.bAudio != 0});
    }
    // The entry behind the last track holds the lead-out: with 12 tracks it is toc.track[12]. The
    // cap keeps the index at 99 or below.
    log.leadOut = static_cast<int>(toc.track[std::min<int>(toc.byTracks, 99)].msfStart.GetB()) - CMSF::kLeadIn;
    switch (run.gapResult) {
    case -1: log.gapSearch = "not searched"; break;
    case 0: log.gapSearch = "the drive gave no Q sub-channel: no gaps"; break;
    case 1: log.gapSearch = "Q sub-channel"; break;
    default: log.gapSearch = "Q sub-channel, some tracks not answered"; break;
    }
    // Marks reports already handed out. If a track was ripped twice, its first successful result
    // takes the first report and the next one the second.
    std::vector<bool> used(run.reports->size(), false);
    for (const ConsoleJobResult& r : *run.results) {
        if (r.job.row < 0 || r.job.row >= static_cast<int>(run.rows->size())) continue;
        const SaveNameRow& n = (*run.rows)[static_cast<std::size_t>(r.job.row)].naming;
        RipLogTrack t;
        t.number = n.hidden ? 0 : n.track + 1;
        t.file = ResultFileName(r);
        if (r.written)
            t.outcome = "written";
        else if (r.result >= 0)
            t.outcome = "kept (the file existed)";
        else
            t.outcome = BnFormat("failed (%d)", r.result);
        // Hidden audio has no TOC entry of its own, so it gets no pre-emphasis, pre-gap or indexes
        // here.
        if (!n.hidden && n.track < toc.byTracks) {
            const int start = static_cast<int>(toc.track[n.track].msfStart.GetB()) - CMSF::kLeadIn;
            t.preEmphasis = (toc.track[n.track].byAdrCtrl & 0x01) != 0;
            if (const TrackGaps* g = GapsOf(run, n.track)) {
                t.pregapBlocks = g->PregapBlocks();
                t.preEmphasis = g->preEmphasis;
                // Indexes are logged relative to the track: one at block 30500 in a track that
                // starts at 30000 becomes 500.
                for (int at : g->indexes) t.indexes.push_back(at - start);
            }
        }
        // Reports and AccurateRip checks both use -1 for the hidden audio, where the log itself
        // uses 0.
        const int trackIndex = n.hidden ? -1 : n.track;
        // A failed result takes no report, so its track stays marked as not read and the report is
        // left for a later success.
        for (std::size_t k = 0; k < run.reports->size() && r.result >= 0; ++k)
            if (!used[k] && (*run.reports)[k].first == trackIndex) {
                used[k] = true;
                t.read = true;
                t.report = (*run.reports)[k].second;
                break;
            }
        if (ar && ar->outcome == ArDiscCheck::kChecked)
            for (const ArTrackCheck& c : ar->tracks)
                if (c.track == trackIndex) {
                    t.arChecked = true;
                    t.ar = c.result;
                }
        log.tracks.push_back(t);
    }
    if (ar) {
        const std::vector<std::string> lines = ArCheckLines(*ar);
        if (!lines.empty()) {
            // Only the closing line is kept. The rfind from position 0 tests whether it starts
            // with the prefix, which is then cut off.
            std::string last = lines.back();
            const std::string prefix = "AccurateRip: ";
            if (last.rfind(prefix, 0) == 0) last = last.substr(prefix.size());
            log.accurateRip = last;
        }
    }
}

// Returns 1 when written, 0 when the user keeps what is there, and -1 on failure with the reason
// in why.
int WriteSidecar(const std::string& path, const std::string& text, IAppFileOps& files, std::string& why)
{
    struct stat st {};
    // lstat also sees a symbolic link whose target is gone, so the user is asked about that name
    // too. With nothing under the name no question is put.
    if (::lstat(path.c_str(), &st) == 0 && !files.OverwriteExistingFile(path)) return 0;
    if (!BnWriteFileAtomically(path, text, &why)) return -1;
    return 1;
}

namespace {

// The file a job leaves under its name: the encoded one when the WAV file is encoded afterwards.
std::string FinalFile(const RecordJobRequest& job, std::string& encoded)
{
    // An empty string tells the caller that the job leaves its own file and no encoded one.
    encoded.clear();
    if (job.mode == 2 || job.mode == 3) {
        const std::size_t dot = job.file.rfind('.');
        encoded = (dot == std::string::npos ? job.file : job.file.substr(0, dot)) + "." + EncodedExtension(job.encoder);
    }
    return encoded.empty() ? job.file : encoded;
}

bool Exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Hands the job to the inner runner and returns its code unchanged, so callers notice no
// difference; the result is kept on failure too, for the log to report.
int CRecordingRunner::Record(const RecordJobRequest& job)
{
    ConsoleJobResult r;
    r.job = job;
    r.result = m_inner.Record(job);
    std::string encoded;
    const std::string final = FinalFile(job, encoded);
    // The encoded name is noted only if that file exists; otherwise ResultFileName and Present go
    // back to the job's own file.
    if (!encoded.empty() && Exists(encoded)) r.encodedFile = encoded;
    r.written = r.result >= 0 && Exists(final);
    m_results.push_back(r);
    return r.result;
}

// Does nothing when a fact is missing or no job ran. Problems are gathered in the outcome instead
// of stopping the work, so a failed cue sheet does not prevent the log.
SidecarOutcome WriteRunSidecars(RipRunFacts& run, const SidecarRequest& request, IRecordRunner& runner,
                                IAppFileOps& files)
{
    SidecarOutcome out;
    if (!run.toc || !run.rows || !run.results || !run.reports || run.results->empty()) return out;
    const TOC& toc = *run.toc;
    const std::string base = RunFolder(*run.results) + "/" + DiscBaseName(toc);
    auto fail = [&out](const std::string& line) {
        out.errors.push_back(line);
        out.ok = false;
    };
    std::string cueName;
    if (request.cueLayout != CUE_LAYOUT_NONE) {
        CueDisc disc;
        std::string why;
        bool made = false;
        if (request.cueLayout == CUE_LAYOUT_TRACKS) {
            made = TracksCueDisc(run, request.comment, disc, why);
        } else if (run.rows->empty() || AudioEnd(toc) <= 0) {
            why = "the disc has no audio track to rip";
        } else {
            // The whole disc into one file: from block 0 when the audio
            // hidden before track 1 is on the list, else from track 1.
            const bool hidden = run.rows->front().naming.hidden;
            // With track 1 at block 182, the image starts at 0 if the hidden audio is listed and
            // at 182 if not.
            const int imageStart = hidden ? 0 : static_cast<int>(toc.track[0].msfStart.GetB()) - CMSF::kLeadIn;
            // Copying the first job carries over its mode, encoder and other choices; the lines
            // below replace only what differs for the whole disc.
            RecordJobRequest image = run.results->front().job;
            const std::size_t dot = image.file.rfind('.');
            const std::size_t slash = image.file.rfind('/');
            // A dot counts as an extension only after the last slash: "/a.b/01.wav" gives ".wav",
            // while "/a.b/01" gives none.
            image.file = base + (dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                     ? std::string()
                                     : image.file.substr(dot));
            image.row = 0;
            image.start = 0;
            // From 182 up to an audio end of 215000 this makes 214818 blocks.
            image.length = AudioEnd(toc) - imageStart;
            image.trackNo = 1;
            image.trackCount = 1;
            std::string encoded;
            const std::string final = FinalFile(image, encoded);
            const std::string name = final.substr(final.rfind('/') + 1);
            if (Exists(image.file) && !files.OverwriteExistingFile(image.file)) {
                made = SingleCueDisc(run, request.comment, name, imageStart, disc, why);  // kept at the user's word
            } else {
                runner.CreateProgress();
                const int rc = runner.Record(image);
                // Closed before the code is looked at, so that a failed rip does not leave the
                // progress display open.
                runner.DestroyProgress();
                if (rc < 0 || !Exists(final)) {
                    why = BnFormat("the disc could not be ripped into %s (%d)", final.c_str(), rc);
                } else {
                    // Set before the sheet is built, so the caller learns of the new image even if
                    // its name cannot be quoted.
                    out.imagePath = final;
                    made = SingleCueDisc(run, request.comment, name, imageStart, disc, why);
                }
            }
        }
        if (!made) {
            fail("no cue sheet: " + why);
        } else {
            const std::string path = base + ".cue";
            std::string error;
            const int rc = WriteSidecar(
                path, BuildCueSheet(disc, request.cueLayout == CUE_LAYOUT_TRACKS ? CueLayout::Tracks : CueLayout::Single),
                files, error);
            if (rc < 0) fail("can't write the cue sheet " + path + ": " + error);
            if (rc > 0) out.cuePath = path;
            // A sheet kept by the user is still named in the log, though cuePath stays empty
            // because nothing was written.
            if (rc >= 0) cueName = path.substr(path.rfind('/') + 1);
        }
    }
    if (request.log) {
        // Works on a copy, as the request is const and FillRipLog appends to what it is given.
        RipLogInput log = request.logHead;
        log.cueSheet = cueName;
        FillRipLog(run, request.ar, log);
        const std::string path = base + ".log";
        std::string error;
        const int rc = WriteSidecar(path, BuildRipLog(log), files, error);
        if (rc < 0) fail("can't write the log " + path + ": " + error);
        if (rc > 0) out.logPath = path;
    }
    return out;
}

// Changes the TOC in place: the catalogue number and ISRCs are read only where they are not yet
// valid. To appear in the sheet and the log, they must be read before those are built.
void SearchGaps(CScsi& scsi, IRecordDrive& drive, TOC& toc, RipRunFacts& run, COutput* trace)
{
    const CCdrom cdrom = scsi.GetSelectedCdrom();
    if (!toc.bMcnValid) scsi.ReadSC_MCN(cdrom, toc);
    for (int i = 0; i < toc.byTracks && i < 99; ++i)
        if (toc.track[i].bAudio && !toc.track[i].bIsrcValid) scsi.ReadSC_ISRC(cdrom, toc, static_cast<std::uint8_t>(i));
    CGapFinder finder(drive);
    run.gapResult = finder.Find(toc, run.gaps);
    // The trace affects only the messages; gaps and gapResult are already stored in run.
    if (!trace) return;
    if (run.gapResult == 0) trace->WriteLine("The drive gave no Q sub-channel: the tracks' gaps are not known");
    for (const TrackGaps& g : run.gaps)
        if (g.found && (g.PregapBlocks() > 0 || !g.indexes.empty() || g.preEmphasis))
            trace->WriteLine(BnFormat("Track %02d: pre-gap %s, %zu more indexes%s", g.track, CueTime(g.PregapBlocks()).c_str(),
                                      g.indexes.size(), g.preEmphasis ? ", pre-emphasis" : ""));
}

// Fills the parts known without any results: drive, settings, disc ids and titles.
// RunSidecarRequest adds program, version and date, and FillRipLog the tracks.
RipLogInput RipLogHead(CScsi& scsi, IRecordDrive& drive, const TOC& toc, const SecureReadSettings& settings)
{
    RipLogInput log;
    const CCdrom cdrom = scsi.GetSelectedCdrom();
    if (const CDevice* d = cdrom.m_pDevice) {
        auto text = [](const char* field, std::size_t size) {
            std::string t = Field(field, size);
            // Cuts the trailing blanks. For an all-blank field the search gives npos, npos + 1
            // wraps to 0, and the whole text is erased.
            return t.erase(t.find_last_not_of(' ') + 1);
        };
        log.drive.vendor = text(d->szVendorId, sizeof d->szVendorId);
        log.drive.product = text(d->szProductId, sizeof d->szProductId);
        log.drive.revision = text(d->szProductVer, sizeof d->szProductVer);
    }
    SCSI_MP2A page;
    // The page is looked at only after the command succeeded; a drive that does not answer is
    // logged as having no accurate stream.
    log.drive.accurateStream = scsi.GetMP2A(cdrom, page) == SS_COMP && page.bValid && page.bCddaAccurate;
    log.drive.c2 = drive.ReportsC2();
    log.drive.cacheKiB = drive.CacheKiB();
    log.drive.readOffset = settings.offset;
    log.settings = settings;
    log.cddbId = Field(toc.szDiscId, sizeof toc.szDiscId);
    log.accurateRipId = bncddb::AccurateRipId(toc);
    log.musicBrainzId = bncddb::MusicBrainzDiscId(toc);
    log.artist = Field(toc.szArtist, sizeof toc.szArtist);
    log.title = Field(toc.szTitle, sizeof toc.szTitle);
    log.year = Field(toc.szYear, sizeof toc.szYear);
    log.genre = Field(toc.szGenre, sizeof toc.szGenre);
    log.catalog = toc.bMcnValid ? Field(toc.szMcn, sizeof toc.szMcn) : std::string();
    return log;
}

SidecarRequest RunSidecarRequest(CScsi& scsi, IRecordDrive& drive, const TOC& toc, const SecureReadSettings& secure,
                                 int cueLayout, bool log, const std::string& program, const std::string& version,
                                 const ArDiscCheck* ar)
{
    SidecarRequest request;
    request.cueLayout = cueLayout;
    request.log = log;
    request.comment = "Trovast " + version;
    request.logHead = RipLogHead(scsi, drive, toc, secure);
    request.logHead.program = program;
    request.logHead.version = version;
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    // The text takes 23 characters and a terminator for a four-digit year, well within the buffer.
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S UTC", &tm);
    request.logHead.date = date;
    // Only the pointer is stored, so the check must outlive the request until WriteRunSidecars has
    // used it.
    request.ar = ar;
    return request;
}
