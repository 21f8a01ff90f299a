// The cue sheet and the log go beside the audio under its overwrite rule, and
// a failed write never leaves a broken or half-written file.
#include <appcore/RipSidecars.h>

#include <testsupport/TestFiles.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

struct Answer : IAppFileOps {
    int yes = 0;
    int asked = 0;
    int CreatePath(const std::string&, int) override { return 1; }
    int OverwriteExistingFile(const std::string&) override
    {
        ++asked;
        return yes;
    }
};

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(RipSidecars, WrittenKeptReplacedOrFailedWhole)
{
    const std::string dir = testfiles::MakeTempDir("sidecar");
    const std::string path = dir + "/disc.log";
    Answer files;
    std::string why;
    EXPECT_EQ(WriteSidecar(path, "one\n", files, why), 1);
    EXPECT_EQ(files.asked, 0);  // nothing stood there: no question
    EXPECT_EQ(WriteSidecar(path, "two\n", files, why), 0);
    EXPECT_EQ(testfiles::ReadFile(path), "one\n");
    files.yes = 1;
    EXPECT_EQ(WriteSidecar(path, "three\n", files, why), 1);
    EXPECT_EQ(testfiles::ReadFile(path), "three\n");

    // A full disk (the file-size limit): failed, the old file whole, no temporary file left.
    int full = 0;
    {
        testfiles::FileSizeLimit limit(1000);
        full = WriteSidecar(path, std::string(100000, 'x'), files, why);
    }
    EXPECT_EQ(full, -1);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(testfiles::ReadFile(path), "three\n");
    EXPECT_EQ(Names(dir), std::vector<std::string>{"disc.log"});

    // A folder in the way, and a folder that is gone.
    ::mkdir((dir + "/disc.cue").c_str(), 0700);
    EXPECT_EQ(WriteSidecar(dir + "/disc.cue", "x", files, why), -1);
    EXPECT_EQ(WriteSidecar(dir + "/gone/disc.cue", "x", files, why), -1);
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"disc.cue", "disc.log"}));
}

// The sheet of the tracks layout names the run's files; a track not ripped,
// or a file name a sheet cannot quote, gives no sheet and says why. The log
// lists every row with its report and gaps.
TEST(RipSidecars, TheRunsFilesMakeTheSheetAndTheLog)
{
    const std::string dir = testfiles::MakeTempDir("sheet");
    auto toc = MakeToc({300, 400});
    TocSetText(toc->szArtist, "A");
    TocSetText(toc->szTitle, "T");
    const std::vector<TocRowInfo> rows = TrackRows(*toc);
    std::vector<ConsoleJobResult> results(2);
    for (int i = 0; i < 2; ++i) {
        results[static_cast<std::size_t>(i)].job.row = i;
        results[static_cast<std::size_t>(i)].job.file = dir + "/" + std::to_string(i + 1) + ".wav";
        results[static_cast<std::size_t>(i)].written = true;
        testfiles::WriteFile(results[static_cast<std::size_t>(i)].job.file, "x");
    }
    TrackReadReport report;
    report.copyCrc = 0xABCDEF01;
    const std::vector<std::pair<int, TrackReadReport>> reports = {{0, report}, {1, report}};
    RipRunFacts run;
    run.toc = toc.get();
    run.rows = &rows;
    run.results = &results;
    run.reports = &reports;
    TrackGaps gap;
    gap.track = 2;
    gap.start = 300;
    gap.pregapStart = 250;
    gap.indexes = {350};
    gap.found = true;
    run.gaps = {TrackGaps{}, gap};
    run.gapResult = 1;

    CueDisc disc;
    std::string why;
    ASSERT_TRUE(TracksCueDisc(run, "c", disc, why)) << why;
    ASSERT_EQ(disc.tracks.size(), 2u);
    EXPECT_EQ(disc.tracks[0].file, "1.wav");
    EXPECT_EQ(disc.tracks[1].file, "2.wav");
    EXPECT_EQ(disc.tracks[1].pregapStart, 250);
    EXPECT_EQ(disc.tracks[1].indexes, std::vector<int>{350});
    EXPECT_EQ(DiscBaseName(*toc), "A-T");

    RipLogInput log;
    FillRipLog(run, nullptr, log);
    ASSERT_EQ(log.tracks.size(), 2u);
    EXPECT_EQ(log.format, "wav");
    EXPECT_EQ(log.tracks[1].pregapBlocks, 50);
    EXPECT_EQ(log.tracks[1].indexes, std::vector<int>{50});
    EXPECT_TRUE(log.tracks[1].read);
    EXPECT_EQ(log.tracks[1].report.copyCrc, 0xABCDEF01u);
    EXPECT_EQ(log.gapSearch, "Q sub-channel");
    EXPECT_EQ(log.leadOut, 700);

    std::remove(results[1].job.file.c_str());  // track 2 is not there
    EXPECT_FALSE(TracksCueDisc(run, "c", disc, why));
    EXPECT_EQ(why, "track 2 was not ripped");
    results[1].job.file = dir + "/a\"b.wav";
    testfiles::WriteFile(results[1].job.file, "x");
    EXPECT_FALSE(TracksCueDisc(run, "c", disc, why));
    EXPECT_NE(why.find("cannot be written into a cue sheet"), std::string::npos) << why;
}
