/*
 * Checks how the kernel's uname strings become a version code and a readable description. A table
 * of fixed release texts covers the parsing, then the running system is compared with the uname
 * command.
 */
#include <bncommon/OsVersion.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

namespace {

TEST(OsVersion, ReleaseTextIsReadAsThreeNumbers)
{
    struct Case {
        const char* release;
        const char* machine;
        const char* description;
    };
    // Parsing stops after the third number, so "-18-amd64" and "-rt+" are dropped. A missing
    // number counts as 0: "6.5" gives 6.5.0 and "odd" gives 0.0.0.
    const Case cases[] = {
        {"6.1.0-18-amd64", "x86_64", "OS: Linux, version: 6.1.0 x86_64"},
        {"5.10.0", "aarch64", "OS: Linux, version: 5.10.0 aarch64"},
        {"6.5", "x86_64", "OS: Linux, version: 6.5.0 x86_64"},
        {"4.19.260-rt+", "armv7l", "OS: Linux, version: 4.19.260 armv7l"},
        {"odd", "x86_64", "OS: Linux, version: 0.0.0 x86_64"},
    };
    for (const Case& c : cases) {
        std::string text;
        EXPECT_EQ(BnOsVersionFromUname("Linux", c.release, c.machine, text), BN_OS_WINXP);
        EXPECT_EQ(text, c.description);
    }
}

TEST(OsVersion, RunningSystemMapsOntoCode12)
{
    std::string text;
    ASSERT_EQ(BnGetOsVersion(text), 12);
    // Oracle: uname(1).
    std::string sys = testfiles::RunCommand("uname -s");
    std::string release = testfiles::RunCommand("uname -r");
    std::string machine = testfiles::RunCommand("uname -m");
    // Strips the newline that ends the command's output; text made only of newlines becomes empty,
    // because npos + 1 is 0.
    for (std::string* s : {&sys, &release, &machine}) s->erase(s->find_last_not_of("\n") + 1);
    std::string expected;
    BnOsVersionFromUname(sys, release, machine, expected);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.rfind("OS: Linux, version: ", 0), 0u) << text;
}

}  // namespace
