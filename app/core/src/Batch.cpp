/*
 * Records the entries of a batch file one after another and keeps the related range settings in
 * the profile. For each entry the run settles a row, a range in blocks and a unique file name,
 * then hands a job to the record runner. Ranges can come from the file, the view's selection or
 * the special record rules, and are clamped to the row. The progress display is created once
 * before the loop and destroyed once after it, so leaving the loop must go through that end.
 */
#include <appcore/Batch.h>

#include <bncommon/UiHost.h>


namespace {

const char* const kSpecial = "SpecialBuild";

constexpr int kBlocksPerSecond = 75;

// Keeps a range inside a row of `rowLength` blocks: a start that is negative
// or beyond the row counts as 0, a length of 0 or less means "to the end of
// the row", and a length reaching beyond the row is cut.
void ClampToRow(int rowLength, int& start, int& length)
{
    // A start equal to the row length is kept and leaves a length of 0.
    if (start < 0 || start > rowLength) start = 0;
    // The sum is formed in 64 bits so that a huge length from the file cannot overflow. In a row
    // of 1000 blocks, start 900 with length 300 is cut to 100.
    if (length <= 0 || static_cast<long long>(start) + length > rowLength) length = rowLength - start;
}

}  // namespace

SpecialRecordSettings SpecialRecordSettings::Load(const CBnProfile& profile)
{
    SpecialRecordSettings s;
    s.rule1 = profile.GetProfileInt(kSpecial, "SpecialRecord", 0) != 0;
    s.rule2 = profile.GetProfileInt(kSpecial, "SpecialRecord2", 0) != 0;
    s.threshold = profile.GetProfileInt(kSpecial, "SpecialRecord2Threshold1", 60);
    s.lengthA = profile.GetProfileInt(kSpecial, "SpecialRecord2Length1", 20);
    s.lengthB = profile.GetProfileInt(kSpecial, "SpecialRecord2Length2", 0);
    // Here just the value 1 switches the option on, while the two rules accept any value other
    // than 0.
    s.enableBatch = profile.GetProfileInt(kSpecial, "EnableBatch", 0) == 1;
    return s;
}

// Batch enabling is not written back, so the stored value stays as it was.
void SpecialRecordSettings::Save(const CBnProfile& profile) const
{
    profile.WriteProfileInt(kSpecial, "SpecialRecord", rule1 ? 1 : 0);
    profile.WriteProfileInt(kSpecial, "SpecialRecord2", rule2 ? 1 : 0);
    profile.WriteProfileInt(kSpecial, "SpecialRecord2Threshold1", threshold);
    profile.WriteProfileInt(kSpecial, "SpecialRecord2Length1", lengthA);
    profile.WriteProfileInt(kSpecial, "SpecialRecord2Length2", lengthB);
}

// All lengths are in blocks, 75 to a second. Start and length are both input and output: where no
// rule applies, the caller's range survives, so it must be valid beforehand.
void ApplySpecialRecord(const SpecialRecordSettings& rules, int L, int& start, int& length)
{
    if (rules.rule1) {
        // Up to 1500 blocks (20 seconds) the whole row is taken.
        if (L <= 1500) {
            start = 0;
            length = L;
        } else if (L <= 6000) {
            // Takes 20 seconds from the middle: a row of 4500 blocks gives start 1500 and length
            // 1500.
            start = (L - 1500) / 2;
            length = 1500;
        } else if (L > 27000) {
            // Rows from 6001 to 27000 blocks match no branch and keep the range passed in. Longer
            // ones give 45 seconds from the middle: 30000 blocks lead to start 13312 and length
            // 3375.
            start = (L - 3375) / 2;
            length = 3375;
        }
    }
    // This rule sets both values in every branch, so it overrides the first one when both are on.
    if (rules.rule2) {
        // The products are 64-bit because the seconds come unchecked from the profile.
        const long long t = static_cast<long long>(kBlocksPerSecond) * rules.threshold;
        const long long a = static_cast<long long>(kBlocksPerSecond) * rules.lengthA;
        const long long b = static_cast<long long>(kBlocksPerSecond) * rules.lengthB;
        if (L >= t) {
            // A second length of 0, or one longer than the row, means the whole row. With the
            // defaults 60, 20 and 0, a row of 5000 blocks is recorded whole, while one of 3000
            // gives start 750 and length 1500.
            if (b != 0 && L >= b) {
                length = static_cast<int>(b);
                start = static_cast<int>((L - b) / 2);
            } else {
                start = 0;
                length = L;
            }
        } else if (L >= a) {
            length = static_cast<int>(a);
            start = static_cast<int>((L - a) / 2);
        } else {
            start = 0;
            length = L;
        }
    }
}

void SaveRecordSelection(int start, int end, const CBnProfile& profile)
{
    profile.WriteProfileInt(kSpecial, "SavedStart", start);
    profile.WriteProfileInt(kSpecial, "SavedEnd", end);
}

std::optional<std::pair<int, int>> LoadRecordSelection(int currentMax, const CBnProfile& profile)
{
    const int start = profile.GetProfileInt(kSpecial, "SavedStart", 0);
    const int end = profile.GetProfileInt(kSpecial, "SavedEnd", 0);
    // Missing keys read as 0. Both values must fit the current maximum, or neither is used.
    if (currentMax >= start && currentMax >= end) return std::make_pair(start, end);
    // If both are too big, just the START message appears.
    if (start > currentMax)
        BnMessageBox("Can't set stored values because START value is bigger than the longest song!");
    else
        BnMessageBox("Can't set stored values because END value is bigger than the longest song!");
    return std::nullopt;
}

// ---------------------------------------------------------------------------

CBatchRun::CBatchRun(const CSettings& settings, IRecordRunner& runner, IAppFileOps& files, COutput* trace)
    : m_settings(settings), m_runner(runner), m_files(files), m_trace(trace)
{
}

void CBatchRun::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

int CBatchRun::RunWithDialog(const BatchViewState& view)
{
    BnFileDialogRequest req;
    req.mode = BnFileDialogRequest::Mode::Open;
    req.initialFolder = m_settings.GetString(SET_DEFAULT_SAVE_PATH);
    req.title = "Select batchfile to process";
    req.filters = BnParseFileFilter("Batch file|*.mbf||");
    req.defaultExt = "mbf";
    const BnFileDialogResult res = BnUiHost().FileDialog(req);
    // A cancelled dialog returns 0, the same value as a failed run.
    if (res.outcome != BnFileDialogResult::Outcome::Ok || res.paths.empty()) return 0;
    return Run(view, res.paths.front());
}

// Returns 1 when the run went through, even if some entries failed. It returns 0 if the file or a
// folder is unusable, if the user cancels everything, or if entries failed and none was recorded.
int CBatchRun::Run(const BatchViewState& view, const std::string& path)
{
    CBatchFile batch;
    if (!batch.Load(path)) {
        BnMessageBox(BnFormat("Can't open batch file:\n%s", path.c_str()), MB_OK | MB_ICONWARNING);
        return 0;
    }
    const bool startDrive = m_settings.GetInt(SET_START_DRIVE) != 0;
    // The product is 0 as soon as either setting is 0; a mode of 1 selects the encoder's file
    // extension below.
    const int mode = m_settings.GetInt(SET_SAVE_MODE) * m_settings.GetInt(SET_MP3_MODE);
    const int encoder = m_settings.GetInt(SET_MP3_ENCODER);
    const int bitrate = m_settings.GetInt(SET_MP3_BITRATE);
    const SpecialRecordSettings rules = SpecialRecordSettings::Load(m_settings.Profile());

    std::string folder = batch.GetString("Common", "Path");
    if (folder.empty()) {
        // Without a home folder there is no default: never the root instead.
        folder = m_settings.GetString(SET_DEFAULT_SAVE_PATH);
        if (folder.empty()) {
            BnMessageBox("Can't create Path:\n/");
            return 0;
        }
    }
    // Subfolder and file name are appended directly, so the separator must be there.
    if (folder.back() != '/') folder += '/';
    if (!m_files.CreatePath(folder, 1)) {
        BnMessageBox(BnFormat("Can't create Path:\n%s", folder.c_str()));
        return 0;
    }

    const std::string base = NeutralizeSeparators(batch.GetString("Common", "File"));
    int count = batch.GetInt("Batch", "BatchCount", 0);
    // Without a positive count the disc's track count is used, or 0 if there is no TOC, which
    // leaves the loop empty.
    if (count <= 0) count = view.toc ? view.toc->byTracks : 0;
    if (count > kMaxBatchEntries) {
        Trace(BnFormat(" BatchCount %i: only the first %i entries are read", count, kMaxBatchEntries));
        count = kMaxBatchEntries;
    }

    m_runner.CreateProgress();
    int result = 1;
    int recorded = 0;  // entries recorded
    int failed = 0;    // entries that should have been recorded and were not
    CRunFileNames names;
    for (int i = 1; i <= count; ++i) {
        // Keys carry the entry number in at least two digits: entry 3 reads "03Track", "03Start",
        // "03Length" and "03File".
        const std::string trackKey = BnFormat("%02iTrack", i);
        int n = batch.GetInt("Batch", trackKey, 0);
        // An entry without a positive track number stands for the track with its own number.
        if (n <= 0) n = i;
        const int s = batch.GetInt("Batch", BnFormat("%02iStart", i), 0);
        // A start of -2 marks an entry to leave out on purpose, so it is not counted as failed.
        if (s == -2) {
            Trace(BnFormat("Skip Track %02i", i));
            continue;
        }
        if (n > static_cast<int>(view.rows.size())) {
            Trace(BnFormat("Skip Track %02i: the disc has no track %i", i, n));
            ++failed;
            continue;
        }
        const TocRowInfo& row = view.rows[n - 1];
        const int L = row.length;
        int length = batch.GetInt("Batch", BnFormat("%02iLength", i), L);
        const std::string file = NeutralizeSeparators(batch.GetString("Batch", BnFormat("%02iFile", i)));

        int start = 0;
        // A start of -1 means the common range of the file. The clamp comes before the special
        // rules because they may leave the range as it is.
        if (s == -1) {
            start = batch.GetInt("Common", "Start", -1);
            length = batch.GetInt("Common", "Length", length);
            ClampToRow(L, start, length);
            ApplySpecialRecord(rules, L, start, length);
        } else {
            start = s;
            // An explicit track key protects the entry from the view's selection. Without it a
            // selection from 1000 to 2500 replaces the range with start 1000 and length 1500.
            if (!batch.HasKey("Batch", trackKey)) {
                if (view.severalSelected) {
                    if (view.selStart != 0 && view.selEnd != 0) {
                        start = view.selStart;
                        length = view.selEnd - view.selStart;
                    }
                } else if (view.selStart != 0 && view.selEnd != L) {
                    start = view.selStart;
                    length = view.selEnd - view.selStart;
                }
            }
            // The range may come from the file or from a selection made on another row, so it is
            // fitted to this row last.
            ClampToRow(L, start, length);
        }

        std::string name;
        std::string sub;
        // Base "Live", track 3 and file "Intro" make "Live03Intro". With neither name given, the
        // name comes from the naming settings, which can also add a subfolder.
        if (!base.empty() && !file.empty()) name = BnFormat("%s%02i%s", base.c_str(), n, file.c_str());
        else if (!base.empty()) name = BnFormat("%s%02i", base.c_str(), n);
        else if (!file.empty()) name = file;
        else {
            SaveName made = view.toc ? MakeSaveName(m_settings, *view.toc, row.naming) : SaveName{};
            if (!made.ok) {
                Trace(BnFormat("Skip Track %02i: no usable file name", i));
                ++failed;
                continue;
            }
            name = made.name;
            sub = made.subFolder;
        }
        if (!SaveNameComponentsOk("", name)) {
            Trace(BnFormat("Skip Track %02i: no usable file name", i));
            ++failed;
            continue;
        }
        const std::string target = folder + sub;
        // A subfolder that cannot be created ends the whole run, whereas an unusable name costs
        // just its own entry.
        if (!sub.empty() && !m_files.CreatePath(target, 1)) {
            BnMessageBox(BnFormat("Can't create Path:\n%s", target.c_str()));
            result = 0;
            break;
        }
        bool renamed = false;
        const std::string given = name;
        // The claimed names last for the whole run, so two entries leading to the same name do not
        // write to one file.
        name = names.Claim(target, given, n, &renamed);
        if (renamed)
            Trace(BnFormat(" Track %02i: the name '%s' is taken by an earlier entry, using '%s'", i, given.c_str(),
                           name.c_str()));
        const std::string out = target + name + (mode == 1 ? "." + EncodedExtension(encoder) : std::string(".wav"));
        // An entry whose overwriting is refused counts neither as recorded nor as failed.
        if (mode != 1 && m_settings.GetInt(SET_SAFETY_REQUEST_WAV_EXIST) && !m_files.OverwriteExistingFile(out))
            continue;
        Trace(BnFormat("Process Batch: Track: %i, Start: %i, Length: %i, File: %s", n, start, length, out.c_str()));

        RecordJobRequest job;
        job.file = out;
        job.row = ListRowOf(view.rows, n - 1);
        job.start = start;
        job.length = length;
        job.mode = mode;
        job.encoder = encoder;
        job.bitrate = bitrate;
        job.startDrive = startDrive;
        const int r = m_runner.Record(job);
        // Cancelling everything makes the result 0 even if earlier entries were recorded.
        if (r == kRecordCancelAll) {
            result = 0;
            break;
        }
        // Any other negative result counts as a failure and the run goes on.
        if (r < 0)
            ++failed;
        else
            ++recorded;
    }
    m_runner.DestroyProgress();
    // Three failures with nothing recorded return 0, but three failures and one recording return
    // 1.
    if (result == 1 && failed > 0 && recorded == 0) {
        Trace(BnFormat(" Batch run failed: none of %i entries was recorded", failed));
        result = 0;
    }
    return result;
}
