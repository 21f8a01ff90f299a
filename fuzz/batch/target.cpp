// Batch files (*.mbf, edited by hand): a run over any batch file records
// only rows the disc has, inside each row, into files under the run's folder.
#include "../FuzzSupport.h"

#include <appcore/Batch.h>
#include <appcore/Settings.h>

#include <memory>

namespace {

// Takes the place of a recorder: each job is checked against the view and the folder, and nothing
// is recorded. Both fields must be set before the run starts, as Record() dereferences view.
struct CheckingRunner : IRecordRunner {
    const BatchViewState* view = nullptr;
    std::string folder;
    int jobs = 0;
    void CreateProgress() override {}
    void DestroyProgress() override {}
    int Record(const RecordJobRequest& job) override
    {
        ++jobs;
        FUZZ_CHECK(job.row >= 0 && static_cast<std::size_t>(job.row) < view->rows.size(), "row %d of %zu", job.row,
                   view->rows.size());
        const int length = view->rows[static_cast<std::size_t>(job.row)].length;
        // A job may end exactly at the row's end: in row 1, 1037 blocks long, start 1000 with
        // length 37 passes and length 38 fails.
        FUZZ_CHECK(job.start >= 0 && job.length >= 0 && job.start + job.length <= length,
                   "start %d length %d outside a row of %d blocks", job.start, job.length, length);
        // The folder is the batch file's own choice (it may be relative, even
        // "..": the user's file says where to write); what the run adds to it
        // must stay below it.
        FUZZ_CHECK(job.file.compare(0, folder.size(), folder) == 0 && job.file.size() > folder.size() &&
                       job.file[folder.size()] != '/',
                   "file \"%s\" leaves \"%s\"", job.file.c_str(), folder.c_str());
        // With folder "/x/out/" and file "/x/out/a/b.wav", rest is "a/b.wav", which splits into
        // sub "a/" and name "b.wav".
        const std::string rest = job.file.substr(folder.size());
        FUZZ_CHECK(rest.find('\0') == std::string::npos, "file name holds a NUL byte");
        std::size_t slash = rest.rfind('/');
        const std::string name = slash == std::string::npos ? rest : rest.substr(slash + 1);
        const std::string sub = slash == std::string::npos ? std::string() : rest.substr(0, slash + 1);
        FUZZ_CHECK(SaveNameComponentsOk(sub, name), "file \"%s\" has an empty, \".\" or \"..\" component",
                   job.file.c_str());
        return 1;
    }
};

// Reports 1 without touching the disk, so a path taken from the input creates no folders here.
struct Files : IAppFileOps {
    int CreatePath(const std::string&, int) override { return 1; }
    int OverwriteExistingFile(const std::string&) override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string root = fuzzsupport::Environment();
    // The statics are built once per process, in this order, because each may use the ones above
    // it; settings keeps to a profile that lives as long as it does.
    static const std::string dir = fuzzsupport::CleanDir("batch");
    static const std::string out = dir + "/out";
    static CBnProfile profile(dir + "/Trovast.ini");
    static CSettings settings = [] {
        CSettings s(&profile);
        s.RegisterAll();
        s.SetString(SET_DEFAULT_SAVE_PATH, out);
        s.SetInt(SET_FILENAME_MODE, 2);
        s.SetString(SET_COMPILED_SAVE_NAME1, "%2%b%3%b%n%4");
        return s;
    }();
    // The titles are path fragments on purpose: pasted unchanged into a file name they would climb
    // out of the folder or add empty components, which Record() checks for.
    static std::unique_ptr<TOC> toc = [] {
        auto t = std::make_unique<TOC>();
        std::memset(static_cast<void*>(t.get()), 0, sizeof(TOC));
        t->byTracks = 12;
        TocSetText(t->szArtist, "..");
        TocSetText(t->szTitle, "../../etc");
        for (int i = 0; i < 12; ++i) TocSetText(t->track[i].szTitle, i % 2 ? "/" : "..");
        return t;
    }();

    const std::string path = dir + "/job.mbf";
    fuzzsupport::WriteFile(path, std::string_view(reinterpret_cast<const char*>(data), size));

    BatchViewState view;
    view.toc = toc.get();
    for (int i = 0; i < 12; ++i) {
        TocRowInfo row;
        row.naming.track = static_cast<std::uint8_t>(i);
        // Lengths run from 1000 to 1407 blocks, so the selection from 10 to 500 fits inside every
        // row.
        row.length = 1000 + 37 * i;
        view.rows.push_back(row);
    }
    view.selStart = 10;
    view.selEnd = 500;

    CheckingRunner runner;
    runner.view = &view;
    // The folder the run writes under: the file's "Path" or the default one.
    CBatchFile batch;
    batch.Load(path);
    std::string folder = batch.GetString("Common", "Path");
    if (folder.empty()) folder = out;
    // The closing slash makes the prefix test in Record() stop at a component boundary; without it
    // "/x/out" would also match "/x/outer/a". Calling back() is fine here because an empty path
    // was just replaced by out.
    if (folder.back() != '/') folder += '/';
    runner.folder = folder;
    Files files;
    CBatchRun run(settings, runner, files, nullptr);
    run.Run(view, path);
    // Caps how much work one input can ask for; exactly 10001 jobs still pass.
    FUZZ_CHECK(runner.jobs <= 10001, "%d jobs from one batch file", runner.jobs);
    return 0;
}
