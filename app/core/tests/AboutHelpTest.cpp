/*
 * Tests the memory and version texts of the About box and the way from a help number to an opened
 * guide page. The help tests follow that way in steps: finding the guide's folder, choosing the
 * page, encoding its path as a URL and handing it to the opener. Folders and the opener program
 * are made in temporary places, while the last test reads the guide in the source tree.
 */
#include <appcore/AboutHelp.h>

#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

TEST(AboutHelp, MeminfoTable)
{
    // Load is the share of memory not available, in percent. In the old-kernel row 100 + 50 + 100
    // = 250 kB are available, so (1000 - 250) / 1000 gives 75. An available value above the total
    // is cut to the total, which makes the load 0.
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        long load, avail, total;
    } rows[] = {
        {"current kernel",
         "MemTotal:       16303452 kB\nMemFree:          823400 kB\nMemAvailable:    8151726 kB\nBuffers:  1 kB\n", true,
         50, 8151726, 16303452},
        {"old kernel: free + buffers + cached", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 100 kB\n",
         true, 75, 250, 1000},
        {"SwapCached is not Cached", "MemTotal: 1000 kB\nMemFree: 100 kB\nSwapCached: 900 kB\n", true, 90, 100, 1000},
        {"available above total", "MemTotal: 100 kB\nMemAvailable: 500 kB\n", true, 0, 100, 100},
        {"no total", "MemFree: 100 kB\n", false, 0, 0, 0},
        {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", false, 0, 0, 0},
        {"garbage", "MemTotal: lots\n", false, 0, 0, 0},
        {"negative", "MemTotal: -5 kB\nMemAvailable: 1 kB\n", false, 0, 0, 0},
        {"overflowing number", "MemTotal: 999999999999999999999999 kB\nMemAvailable: 1 kB\n", false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const MemoryStatus m = ParseMeminfo(r.text);
        EXPECT_EQ(m.ok, r.ok) << r.name;
        // After a failed parse the numbers mean nothing, so only the ok flag is checked.
        if (!r.ok) continue;
        EXPECT_EQ(m.loadPercent, r.load) << r.name;
        EXPECT_EQ(m.availKiB, r.avail) << r.name;
        EXPECT_EQ(m.totalKiB, r.total) << r.name;
    }
    // The machine that runs the test must give a usable result too.
    EXPECT_TRUE(SystemMemoryStatus().ok);
}

TEST(AboutHelp, TextsKeepTheirConversions)
{
    // A translated text serves as the format, so its conversions must fit the arguments; if they
    // don't, the English text is used. The width in %2ld explains the two blanks before 5%.
    MemoryStatus m{true, 5, 1024, 2048};
    EXPECT_EQ(AboutMemoryText(m), "Memory used:  5% [free: 1024K/ total: 2048K]");
    EXPECT_EQ(AboutMemoryText(m, "Speicher: %2ld%% [frei: %ldK/ gesamt: %ldK]"), "Speicher:  5% [frei: 1024K/ gesamt: 2048K]");
    EXPECT_EQ(AboutMemoryText(m, "%s %s %n"), "Memory used:  5% [free: 1024K/ total: 2048K]");  // hostile file
    EXPECT_EQ(AboutVersionText("1.0.0"), "Trovast, Version 1.0.0");
    // The version is a string, so a %d in the translation leads back to the built-in text.
    EXPECT_EQ(AboutVersionText("1.0.0", "Trovast %d"), "Trovast, Version 1.0.0");
    EXPECT_EQ(AboutVersionText("1.0.0", "Trovast, Fassung %s"), "Trovast, Fassung 1.0.0");
}

TEST(AboutHelp, GuideBesideTheProgramOrInShare)
{
    const std::string root = testfiles::MakeTempDir("inst");
    // Neither place holds a guide yet, which gives an empty path.
    EXPECT_EQ(HelpIndexPath(root + "/bin"), "");
    testfiles::WriteFile(root + "/share/trovast/help/index.html", "<html></html>");
    // The file only makes the bin folder exist: the expected path runs through "/bin/..", which
    // can't be resolved without it.
    testfiles::WriteFile(root + "/bin/x", "");
    EXPECT_EQ(HelpIndexPath(root + "/bin"), root + "/bin/../share/trovast/help/index.html");
    // With both guides present, the one beside the program wins.
    testfiles::WriteFile(root + "/bin/help/index.html", "<html></html>");
    EXPECT_EQ(HelpIndexPath(root + "/bin"), root + "/bin/help/index.html");
    EXPECT_EQ(HelpPageFor(0), "index.html");
    EXPECT_EQ(HelpPageFor(123), "options.html#play");
}

TEST(AboutHelp, FileUrlsArePercentEncoded)
{
    // Slashes stay, other special characters are encoded byte by byte. A '%' already in the name
    // is encoded as well, so "b%20c" becomes "b%2520c" and leads back to the same folder name.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/trovast/help/index.html", "file:///opt/trovast/help/index.html"},
        {"/home/u/My Apps/help/x.html", "file:///home/u/My%20Apps/help/x.html"},
        {"/a#1/b%20c/?x", "file:///a%231/b%2520c/%3Fx"},
        {"/m\xc3\xbcsik/i.html", "file:///m%C3%BCsik/i.html"},
    };
    for (const auto& [path, url] : cases) EXPECT_EQ(LocalFileUrl(path), url) << path;
}

// The guide in a folder whose name holds a blank, '#' and '%', opened by a
// stand-in for the desktop's opener: the page arrives as one encoded URL with
// its anchor, and an opener that fails is reported, not taken as success.
TEST(AboutHelp, OpenHelpEncodesTheFolderAndReportsAFailingOpener)
{
    const std::string root = testfiles::MakeTempDir("help") + "/Tro vast #2 100%";
    testfiles::WriteFile(root + "/help/index.html", "<html></html>");
    testfiles::WriteFile(root + "/help/options.html", "<html></html>");
    const std::string bin = testfiles::MakeTempDir("opener");
    const std::string got = bin + "/url.txt";
    // The script writes its first argument to url.txt and exits with the number in the status
    // file. It reads that file at each call, so the test can switch from success to failure
    // without a new script.
    testfiles::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + got + "'\nexit \"$(cat '" + bin +
                                                "/status')\"\n");
    // Without the execute bit the search through PATH would pass over the script.
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0700), 0);
    // The script's folder goes in front of the old PATH, so it is found before an installed
    // xdg-open; the old value is put back at the end for later tests in the process.
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    ScriptedUiHost ui;
    testfiles::WriteFile(bin + "/status", "0");
    // Results above 32 mean success, as with ShellExecute.
    EXPECT_GT(OpenHelp(root, 123), 32);
    // The anchor is added after the encoding: its '#' must stay a separator, while the one in the
    // folder name becomes %23.
    EXPECT_EQ(testfiles::ReadFile(got), LocalFileUrl(root + "/help/options.html") + "#play");
    EXPECT_EQ(testfiles::ReadFile(got).find(' '), std::string::npos);
    EXPECT_TRUE(ui.Boxes().empty());

    testfiles::WriteFile(bin + "/status", "4");  // xdg-open: the handler failed
    ui.AnswerBox(IDOK);
    EXPECT_LE(OpenHelp(root, 0), 32);
    ASSERT_EQ(ui.Boxes().size(), 1u) << "the failure is shown";
    ::setenv("PATH", oldPath.c_str(), 1);
}

TEST(AboutHelp, TheGuideShipsWithEveryPageItLinks)
{
    // Every page the F1 table names exists in the sources' user guide.
    const std::string dir = testfiles::SourceDir() + "/docs/help/";
    for (int n : {0, 101, 105, 108, 109, 119, 120, 121, 122, 123, 124, 125, 126, 127, 150}) {
        const std::string page = HelpPageFor(n);
        const size_t hash = page.find('#');
        // Without an anchor, hash is npos and substr returns the whole name.
        const std::string file = dir + page.substr(0, hash);
        ASSERT_TRUE(testfiles::Exists(file)) << page;
        if (hash != std::string::npos) {
            // "options.html#play" needs id="play" in options.html, or the browser would open the
            // page at its top.
            EXPECT_NE(testfiles::ReadFile(file).find("id=\"" + page.substr(hash + 1) + "\""), std::string::npos) << page;
        }
    }
}

}  // namespace
