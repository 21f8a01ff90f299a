/*
 * The tests drive CHyperLink without a real control or browser. FakeLinkView records what the link
 * asks of its control, FakeOpener supplies the xdg-open program whose exit status GotoURL turns
 * into a result code, and ScriptedUiHost collects beeps and message boxes. FakeOpener changes PATH
 * for the whole process until it is destroyed, so it has to exist before a link is opened and is
 * kept in a narrow scope.
 */
#include <bncommon/HyperLink.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

// Redraws and fits are counted, while the underline and tip keep just the latest value. The view
// has to outlive its use by an attached link, since later setters still reach it.
struct FakeLinkView : IBnLinkView {
    int redraws = 0;
    int fits = 0;
    bool underlined = false;
    std::string tip;
    void Redraw() override { ++redraws; }
    void SetUnderlinedFont(bool u) override { underlined = u; }
    void FitToText() override { ++fits; }
    void SetToolTipText(const std::string& t) override { tip = t; }
};

// Puts a stand-in xdg-open first on PATH that records its arguments, one per
// line, and exits with the given status.
class FakeOpener {
public:
    // PATH becomes this folder alone, so no installed xdg-open can be found. The script therefore
    // relies on an absolute /bin/sh and on shell built-ins.
    explicit FakeOpener(int exitStatus)
        : m_dir(testfiles::MakeTempDir("bin")), m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        testfiles::WriteFile(m_dir + "/xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                      m_dir + "/args'\nexit " + std::to_string(exitStatus) + "\n");
        ::chmod((m_dir + "/xdg-open").c_str(), 0755);
        ::setenv("PATH", m_dir.c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    // Each argument is followed by a line end, and a new run overwrites the file, so this gives
    // the last call's arguments.
    std::string Args() const { return testfiles::ReadFile(m_dir + "/args"); }
    void Remove() const { std::remove((m_dir + "/xdg-open").c_str()); }

private:
    std::string m_dir;
    std::string m_oldPath;
};

TEST(HyperLink, AttachingFillsUrlOrTextAndFollowsTheFlags)
{
    FakeLinkView view;
    CHyperLink fromText;
    std::string text = "https://example.org/trovast";
    // The text is passed in and out: a link without a URL takes it as its URL, and a link that has
    // one fills in an empty text.
    fromText.PreSubclassWindow(&view, text);
    EXPECT_EQ(fromText.GetURL(), "https://example.org/trovast");
    EXPECT_EQ(view.tip, "https://example.org/trovast");
    EXPECT_TRUE(view.underlined);
    EXPECT_EQ(view.fits, 1);

    CHyperLink fromUrl;
    fromUrl.SetURL("mailto:team@example.org");
    std::string empty;
    fromUrl.PreSubclassWindow(&view, empty);
    EXPECT_EQ(empty, "mailto:team@example.org");  // an empty control shows its URL

    EXPECT_EQ(fromUrl.CtlColor(), (BnColor {0, 0, 238}));
    fromUrl.SetVisited();
    EXPECT_EQ(fromUrl.CtlColor(), (BnColor {85, 26, 139}));
    // The first colour is for unvisited links and the second for visited ones. The link stays
    // visited, so the second one comes back.
    fromUrl.SetColors({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(fromUrl.CtlColor(), (BnColor {4, 5, 6}));
    fromUrl.SetUnderline(false);
    EXPECT_FALSE(view.underlined);
    fromUrl.SetAutoSize(false);
    // Both links share this view and its counter, so the check compares with a snapshot rather
    // than a fixed number.
    int fits = view.fits;
    fromUrl.SetURL("https://example.org/");
    EXPECT_EQ(view.fits, fits);  // no refit without auto-size
    EXPECT_EQ(view.tip, "https://example.org/");
}

TEST(HyperLink, PositionWindowKeepsTheAnchorOfTheAlignment)
{
    CHyperLink link;
    const BnRect r {10, 20, 110, 60};  // 100 x 40
    struct Case {
        BnTextAlign align;
        bool vcenter;
        BnRect expected;
    };
    // The text is 40 x 10 in a box of 100 x 40. Centred, it moves right by (100 - 40) / 2 = 30,
    // from 10 to 40; right-aligned, it starts at 110 - 40 = 70; centred vertically, it moves down
    // by (40 - 10) / 2 = 15, from 20 to 35.
    const Case cases[] = {
        {BnTextAlign::Left, false, {10, 20, 50, 30}},
        {BnTextAlign::Center, false, {40, 20, 80, 30}},
        {BnTextAlign::Right, false, {70, 20, 110, 30}},
        {BnTextAlign::Left, true, {10, 35, 50, 45}},
    };
    for (const Case& c : cases) {
        BnRect got = link.PositionWindow(r, 40, 10, c.align, c.vcenter);
        EXPECT_EQ(got.left, c.expected.left);
        EXPECT_EQ(got.top, c.expected.top);
        EXPECT_EQ(got.right, c.expected.right);
        EXPECT_EQ(got.bottom, c.expected.bottom);
    }
    // Without auto-size the box keeps its left edge at 10, where right alignment would have moved
    // it to 70.
    link.SetAutoSize(false);
    EXPECT_EQ(link.PositionWindow(r, 40, 10, BnTextAlign::Right, true).left, 10);
}

TEST(HyperLink, GotoUrlPassesTheUrlAsOneArgumentAndMapsTheOutcome)
{
    // Shell syntax in the URL must reach the opener untouched.
    const std::string url = "https://example.org/a b?x=1&y=$(touch /tmp/pwned);'\"`id`";
    {
        FakeOpener opener(0);
        EXPECT_EQ(CHyperLink::GotoURL(url, 1), BN_LINK_OK);
        // A single output line shows that the URL arrived as one argument; split at its blank, it
        // would take two.
        EXPECT_EQ(opener.Args(), url + "\n");
    }
    // Exit statuses 1 to 4 map to fixed codes, with 3 and 4 sharing 31. Another status comes back
    // negated, as 7 does.
    const std::pair<int, int> statuses[] = {{1, 27}, {2, 2}, {3, 31}, {4, 31}, {7, -7}};
    for (auto [exitStatus, code] : statuses) {
        FakeOpener opener(exitStatus);
        EXPECT_EQ(CHyperLink::GotoURL("https://example.org/"), code) << exitStatus;
    }
    // The script would exit with 0, so if it were still found the result would be BN_LINK_OK.
    FakeOpener missing(0);
    missing.Remove();
    EXPECT_EQ(CHyperLink::GotoURL("https://example.org/"), BN_LINK_NO_ASSOC);
}

TEST(HyperLink, ClickMarksVisitedOrBeepsAndReports)
{
    ScriptedUiHost host;
    CHyperLink link;
    link.SetURL("https://example.org/");
    {
        FakeOpener opener(0);
        // Codes above 32 mean success; 32 itself still has an error text.
        EXPECT_GT(link.OnClicked(), 32);
        EXPECT_TRUE(link.GetVisited());
        EXPECT_TRUE(host.Boxes().empty());
    }
    // A second link is needed because the first one is already marked visited.
    CHyperLink failing;
    failing.SetURL("https://example.org/");
    {
        FakeOpener opener(9);
        // The answer is queued before the click, because the failure box asks for it during
        // OnClicked.
        host.AnswerBox(IDOK);
        EXPECT_EQ(failing.OnClicked(), -9);
    }
    EXPECT_FALSE(failing.GetVisited());
    // The list covers both clicks, so it also shows that the successful one made no sound.
    EXPECT_EQ(host.Beeps(), std::vector<unsigned> {MB_ICONEXCLAMATION});
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "Unable to open hyperlink:\n\nUnknown Error (-9) occurred.");
    // The type also carries button bits, so only the icon part is compared.
    EXPECT_EQ(host.Boxes()[0].type & MB_ICONMASK, MB_ICONEXCLAMATION);
}

TEST(HyperLink, ErrorTexts)
{
    // Texts are compared exactly, including the blank at the end of the one for 26. Code 4 lies
    // within the error range but has no text of its own, so it gets the numbered fallback.
    const std::pair<int, const char*> cases[] = {
        {0, "The operating system is out of memory or resources."},
        {2, "The specified file was not found."},
        {26, "A sharing violation occurred. "},
        {30, "The DDE transaction could not be completedbecause other\nDDE transactions were being processed."},
        {31, "There is no application associated with the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
        {4, "Unknown Error (4) occurred."},
    };
    for (auto [code, text] : cases) EXPECT_EQ(CHyperLink::ErrorText(code), text) << code;
}

}  // namespace
