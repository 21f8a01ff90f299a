// Whole small files read from where a user puts them: only regular files,
// never waited on, never more than asked for.
#include <bncommon/ReadFile.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

TEST(ReadFile, OnlyWholeRegularFilesUpToTheLimit)
{
    char dir[] = "/tmp/readfile-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string d = dir;
    std::ofstream(d + "/ten") << "0123456789";
    ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((d + "/ten").c_str(), (d + "/link").c_str()), 0);
    struct {
        const char* name;
        std::size_t max;
        bool ok;
        const char* why;
    } cases[] = {
        {"ten", 10, true, ""},       // exactly at the limit
        {"link", 10, true, ""},      // a link to a regular file
        {"ten", 9, false, "larger than 9 bytes"},
        {"fifo", 10, false, "not a regular file"},  // refused at once: nobody writes to it
        {"", 10, false, "not a regular file"},      // the folder itself
        {"missing", 10, false, "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string bytes = "old", why;
        const std::string path = *c.name ? d + "/" + c.name : d;
        EXPECT_EQ(BnReadRegularFile(path, c.max, bytes, why), c.ok) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(bytes, c.ok ? "0123456789" : "") << c.name;
    }
    for (const char* n : {"ten", "fifo", "link"}) ::unlink((d + "/" + n).c_str());
    ::rmdir(dir);
}
