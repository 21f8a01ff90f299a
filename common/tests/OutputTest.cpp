/*
 * Tests COutput, which sends formatted lines both to a trace window and to a protocol file.
 * FakeParent hands it a FakeView that records the calls, so the tests can compare window content,
 * placement and scroll extent without a real window. The file gets its header and trailer around
 * the lines, and the trailer is written when the COutput is destroyed, so file checks come after
 * the inner scope.
 */
#include <bncommon/Output.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <clocale>

namespace {

// A trace window that only records what it was told.
struct FakeView : IBnTraceView {
    std::string text;
    std::vector<std::string> items;
    int selected = -1;
    int extent = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool visible = true;
    void SetText(const std::string& t) override { text = t; }
    void AddString(const std::string& line) override { items.push_back(line); }
    void ResetContent() override { items.clear(); }
    void SetCurSel(int index) override { selected = index; }
    // Counts 6 units per byte, so the expected extents can be worked out by hand.
    int MeasureText(const std::string& line) override { return static_cast<int>(line.size()) * 6; }
    int GetHorizontalExtent() const override { return extent; }
    void SetHorizontalExtent(int e) override { extent = e; }
    void MoveWindow(int x_, int y_, int w_, int h_) override { x = x_, y = y_, w = w_, h = h_; }
    bool ShowWindow(bool show) override
    {
        // Hands back the previous visibility, which COutput::ShowWindow passes on to its caller.
        bool was = visible;
        visible = show;
        return was;
    }
};

struct FakeParent : IBnTraceParent {
    // Not owned: the view belongs to whoever received the unique_ptr, so this is usable only while
    // that COutput lives. It stays null until a view is asked for.
    FakeView* last = nullptr;
    std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE, const BnRect&, unsigned, const std::string&) override
    {
        auto v = std::make_unique<FakeView>();
        last = v.get();
        return v;
    }
};

TEST(Output, EditKindShowsNewestFirstAndFileKeepsOrder)
{
    std::string path = testfiles::MakeTempDir() + "/Trovast.Trace.txt";
    // The header prints local time, so the zone is set to UTC below to make the expected text the
    // same on every machine.
    CBnManualClock clock(1050497674);  // Wednesday, April 16 2003, 12:54:34 UTC
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    {
        // The scope ends before the file is read, because destroying the COutput adds the "End of
        // protocol" block.
        FakeParent parent;
        COutput out;
        out.SetClock(&clock);
        ASSERT_EQ(out.Create({1, 3, 0, 0}, &parent, 100, WND_TYPE_EDIT, "Courier"), 1);
        out.SetFile(path);
        out.Write("%s", "A");
        out.Write("B %i%%", 50);
        out.Write("%s", "C 100% done");  // a "%" in an argument is written unchanged
        // The edit kind puts each new line on top, while the file below keeps the order of
        // writing.
        EXPECT_EQ(out.GetText(), "C 100% done\nB 50%\nA\n");
        EXPECT_EQ(parent.last->text, out.GetText());
        // Clears only the window; the three lines are still expected in the file.
        out.Empty();
        EXPECT_EQ(parent.last->text, "");
    }
    const std::string block =
        "****************************************\n"
        "Start protocol\n"
        "Run at Wednesday, April 16 2003, 12:54:34\n"
        "\n"
        "****************************************\n"
        "\n"
        "A\nB 50%\nC 100% done\n"
        "****************************************\n"
        "End of protocol\n"
        "****************************************\n";
    EXPECT_EQ(testfiles::ReadFile(path), block);
    {
        FakeParent parent;
        COutput out;
        out.SetClock(&clock);
        out.Create({}, &parent, 1, WND_TYPE_EDIT, "Courier");
        out.SetFile(path);
        out.Write("A");
        out.Write("B 50%%");
        // Without arguments the text is still a format, so "%%" comes out as a single "%" and the
        // block equals the first run's.
        out.Write("C 100%% done");
    }
    EXPECT_EQ(testfiles::ReadFile(path), block + block);  // a second run appends its own block
}

TEST(Output, ProtocolNamesAreEnglishWhateverTheLocale)
{
    std::tm t {};
    // The weekday is taken from this field and not worked out from the date. Months count from 0
    // and years from 1900, so 11 and 126 mean December 2026.
    t.tm_wday = 0;
    t.tm_mon = 11;
    t.tm_mday = 5;
    t.tm_year = 126;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; the text must not depend on it
    std::string header = COutput::ProtocolHeader(t);
    // Put back before the check so that later tests run in the plain locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(header.find("Run at Sunday, December 05 2026, 07:08:09\n"), std::string::npos) << header;
}

TEST(Output, ListKindAppendsSelectsAndGrowsItsExtent)
{
    FakeParent parent;
    COutput out;
    ASSERT_EQ(out.Create({}, &parent, 1, WND_TYPE_LIST, "Courier"), 1);
    out.Write("short");
    out.Write("a much longer line");
    out.Write("mid");
    EXPECT_EQ(parent.last->items, (std::vector<std::string> {"short", "a much longer line", "mid"}));
    EXPECT_EQ(parent.last->selected, 2);
    // The longest line has 18 characters: 18 * 6 + 5 = 113. "mid" would need only 23 and leaves
    // the extent alone.
    EXPECT_EQ(out.GetHorizontalExtent(), 18 * 6 + 5);  // only grows
    EXPECT_EQ(parent.last->extent, 18 * 6 + 5);
    out.Empty();
    EXPECT_TRUE(parent.last->items.empty());
    EXPECT_EQ(parent.last->extent, 0);
}

TEST(Output, NothingIsWrittenBeforeCreateOrAfterAFailedCreate)
{
    std::string path = testfiles::MakeTempDir() + "/p.txt";
    {
        COutput out;
        // The file may be set before Create. It still gets its trailer, but lines written without
        // a window are dropped from it too.
        out.SetFile(path);
        out.Write("lost");
        EXPECT_EQ(out.Create({}, nullptr, 1, WND_TYPE_EDIT, "x"), 0);
        out.Write("lost too");
        EXPECT_EQ(out.ShowWindow(1), 0);
        FakeParent parent;
        COutput unknown;
        // 7 is no known window kind; Create refuses it before asking the parent for a view, so
        // last stays null.
        EXPECT_EQ(unknown.Create({}, &parent, 1, 7, "x"), 0);
        EXPECT_EQ(parent.last, nullptr);
    }
    std::string text = testfiles::ReadFile(path);
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("End of protocol"), std::string::npos);
}

TEST(Output, PlacementFollowsTheParentOnZeroSides)
{
    FakeParent parent;
    COutput out;
    out.Create({1, 3, 0, 0}, &parent, 1, WND_TYPE_LIST, "x");
    // A right or bottom of 0 means the parent's edge: 400 - 1 = 399 wide and 100 - 3 = 97 high.
    out.Size(400, 100);
    EXPECT_EQ(parent.last->x, 1);
    EXPECT_EQ(parent.last->y, 3);
    EXPECT_EQ(parent.last->w, 399);
    EXPECT_EQ(parent.last->h, 97);
    out.SetRect({5, 6, 0, 50});  // right 0 keeps the old right (0: follow the parent)
    out.Size(400, 100);
    EXPECT_EQ(parent.last->w, 395);
    // The bottom is now fixed at 50, so the height is 50 - 6 = 44 whatever the parent's height.
    EXPECT_EQ(parent.last->h, 44);
    EXPECT_EQ(out.ShowWindow(0), 1);
    EXPECT_EQ(out.ShowWindow(1), 0);
}

TEST(Output, SetFileWithEmptyPathOrMissingFolderOpensNothing)
{
    FakeParent parent;
    COutput out;
    out.Create({}, &parent, 1, WND_TYPE_EDIT, "x");
    out.SetFile("");
    // A missing folder is not created, and the window goes on showing lines without a file.
    out.SetFile(testfiles::TempRoot() + "/missing/dir/p.txt");
    out.Write("still shown");
    EXPECT_EQ(out.GetText(), "still shown\n");
    EXPECT_FALSE(testfiles::Exists(testfiles::TempRoot() + "/missing"));
}

}  // namespace
