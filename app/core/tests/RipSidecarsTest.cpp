// The cue sheet and the log go beside the audio under its overwrite rule, and
// a failed write never leaves a broken or half-written file.
#include <appcore/RipSidecars.h>

#include <testsupport/TestFiles.h>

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
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const int full = WriteSidecar(path, std::string(100000, 'x'), files, why);
    setrlimit(RLIMIT_FSIZE, &old);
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
