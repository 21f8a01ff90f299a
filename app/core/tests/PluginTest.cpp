/*
 * Runs the plug-in host on folders of small test libraries and checks which one it accepts, what
 * it reports and what happens to a TOC. Loading goes through the files in sorted order and stops
 * at the first acceptable one; Run then gives that plug-in the TOC and keeps its changes only if
 * the result is sound. Each host here loads a single folder, so a test that needs a second folder
 * makes a second host.
 */
#include <appcore/PluginHost.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

namespace {

std::string Folder(const char* name) { return testfiles::BinDir() + "/plugintest/" + name; }

TEST(Plugins, TooOldIsRefusedWithBothMessagesNextIsAccepted)
{
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    TestTrace trace;
    CPluginHost host;
    host.LoadPluginsFrom(Folder("oldnew"), &trace);
    ASSERT_TRUE(host.IsAccepted());
    EXPECT_STREQ(host.Info().szName, "New");
    EXPECT_EQ(host.MenuText(), "&1 New, V 1.0");
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Found PlugIn Old, V 1.0, TocV 2\n\nCan't use this Plugin, it's to OLD.");
    // Old is met first, yet New is #01 here and &1 in the menu, so a refused plug-in uses up no
    // number. The box spreads the refusal over several lines, the trace keeps it on one.
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{
                                 "Found PlugIn Old, V 1.0, TocV 2, can't use this Plugin, it's to OLD.",
                                 "Found PlugIn #01: New, V 1.0"}));
}

TEST(Plugins, OnlyTheFirstAcceptedInSortedOrder)
{
    CPluginHost host;
    host.LoadPluginsFrom(Folder("two"), nullptr);
    EXPECT_STREQ(host.Info().szName, "First");
    EXPECT_EQ(host.Tried().size(), 1u);  // the search stops at the first accepted
}

TEST(Plugins, MissingFunctionsAndBrokenFilesAreSkipped)
{
    CPluginHost host;
    host.LoadPluginsFrom(Folder("missing"), nullptr);
    // bnpa lacks GetToc, bnpb is no library, bnpc works without the TOC;
    // xbnp_other does not match the name pattern.
    ASSERT_TRUE(host.IsAccepted());
    EXPECT_STREQ(host.Info().szName, "Plain");
    // Candidates that failed to load count as tried too: bnpa, bnpb and bnpc make 3.
    EXPECT_EQ(host.Tried().size(), 3u);
    EXPECT_FALSE(host.IsEnabled(0));
    EXPECT_TRUE(host.IsEnabled(3));
    // A plug-in that does not work on the TOC is listed but not called.
    auto toc = MakeToc({100});
    EXPECT_EQ(host.Run(nullptr, *toc, nullptr), 0);

    CPluginHost none;
    none.LoadPluginsFrom(Folder("does-not-exist"), nullptr);
    EXPECT_FALSE(none.IsAccepted());
    EXPECT_EQ(none.MenuText(), "");
}

// Only regular files are loaded: a FIFO with a plug-in's name used to block
// the search (and start-up) in the loader's open.
TEST(Plugins, FifoAndFolderWithAPluginNameAreSkipped)
{
    const std::string dir = testfiles::MakeTempDir("plugfifo");
    // The digits put the FIFO and the folder ahead of the link in sorted order, so the search has
    // to get past both before it reaches a usable file.
    const std::string fifo = dir + "/bnp0_fifo.so";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((dir + "/bnp1_folder.so").c_str(), 0700), 0);
    ASSERT_EQ(::symlink((Folder("two") + "/bnpa_first.so").c_str(), (dir + "/bnp2_link.so").c_str()), 0);

    CPluginHost host;
    // Loading runs on its own thread so that a hang can be timed. The future from std::async waits
    // for its task when destroyed, so a load still blocked would also hang the test on its way
    // out.
    auto load = std::async(std::launch::async, [&] { host.LoadPluginsFrom(dir, nullptr); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // Free the blocked open, so that the test ends with its failure.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
        load.wait();
        FAIL() << "the search blocked on the FIFO";
    }
    ASSERT_TRUE(host.IsAccepted());
    EXPECT_STREQ(host.Info().szName, "First");
    // The link is followed to its regular file, while the FIFO and the folder are dropped before
    // they count as tried.
    EXPECT_EQ(host.Tried(), std::vector<std::string>{dir + "/bnp2_link.so"});
}

TEST(Plugins, RunTakesBackASoundTocAndRefusesABadOne)
{
    auto toc = MakeToc({100, 200});
    TocSetText(toc->szTitle, "Mine");
    int drive = 0;
    {
        CPluginHost host;
        host.LoadPluginsFrom(Folder("two"), nullptr);
        EXPECT_EQ(host.Run(&drive, *toc, nullptr), 1);
        EXPECT_STREQ(toc->szTitle, "Changed with drive");
        EXPECT_EQ(toc->byTracks, 2);
    }
    for (const char* bad : {"badtracks", "badindex"}) {
        // The run above changed the title. Only with Mine set again does finding it afterwards
        // prove that the plug-in's changes were thrown away.
        TocSetText(toc->szTitle, "Mine");
        TestTrace trace;
        CPluginHost host;
        host.LoadPluginsFrom(Folder(bad), nullptr);
        EXPECT_EQ(host.Run(&drive, *toc, &trace), 0) << bad;
        EXPECT_EQ(toc->byTracks, 2);
        EXPECT_EQ(toc->track[0].byIndexCount, 0);
        EXPECT_STREQ(toc->szTitle, "Mine");
        ASSERT_EQ(trace.Lines().size(), 1u);
        EXPECT_NE(trace.Lines()[0].find("kept the old one"), std::string::npos);
    }
    CPluginHost same;
    same.LoadPluginsFrom(Folder("nochange"), nullptr);
    // A plug-in that leaves the TOC alone also gives 0, so 0 by itself does not mean that a result
    // was refused.
    EXPECT_EQ(same.Run(&drive, *toc, nullptr), 0);
    EXPECT_STREQ(toc->szTitle, "Mine");
}

TEST(Plugins, UnterminatedTextsAreCutAtTheirLastByte)
{
    CPluginHost host;
    host.LoadPluginsFrom(Folder("long"), nullptr);
    ASSERT_TRUE(host.IsAccepted());
    // 49 and 519 characters plus the terminator make 50 and 520 bytes: the last byte of each text
    // gives way to the zero.
    EXPECT_EQ(std::string(host.Info().szName), std::string(49, 'N'));
    EXPECT_EQ(std::string(host.Info().szVersion), std::string(519, 'V'));
}

TEST(Plugins, ProgramFolderIsTheExecutablesFolder)
{
    EXPECT_EQ(AppProgramDir(), testfiles::BinDir());
}

}  // namespace
