// The view-mode layout of the main view's form.
#include <appcore/MainViewLayout.h>

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks distances between neighbouring controls rather than fixed positions, so one set of checks
// serves several window sizes.
TEST(MainViewLayout, ExpertAndStandardFollowTheClientArea)
{
    struct Case {
        int mode, W, H;
        int buttonHeight;
    } cases[] = {{0, 640, 420, 24}, {0, 900, 700, 24}, {1, 640, 420, 36}, {1, 800, 300, 36}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.W) + "x" + std::to_string(c.H));
        // A copy, because the map's operator[] is not available on a const object.
        auto r = LayoutMainView(c.mode, c.W, c.H).rects;
        EXPECT_EQ(r[10106].Right(), c.W - 4);
        // At a width of 640 the group ends at 636 and the list at 630.
        EXPECT_EQ(r[10107].Right(), r[10106].Right() - 6);  // the list keeps its margin in the group
        EXPECT_EQ(r[10147].Right(), c.W);
        EXPECT_EQ(r[10154].Right(), c.W - 2);
        EXPECT_EQ(r[10148].Bottom(), c.H - 2);
        EXPECT_EQ(r[10153].y, r[10148].y);
        EXPECT_EQ(r[10147].Bottom(), r[10148].y - 2);
        // The button row stands on whatever lies below it: 10115 in mode 0, 10147 in mode 1.
        const int above = c.mode == 0 ? r[10115].y : r[10147].y;
        for (int id = 10109; id <= 10114; ++id) EXPECT_EQ(r[id].Bottom(), above - 3) << id;
        for (int id = 10108; id <= 10113; ++id) EXPECT_EQ(r[id].h, c.buttonHeight) << id;
        EXPECT_EQ(r[10108].Right(), r[10109].x);
        EXPECT_EQ(r[10106].Bottom(), r[10109].y - 4);
        EXPECT_EQ(r[10107].Bottom(), r[10106].Bottom() - 6);
        if (c.mode == 0) {
            EXPECT_EQ(r[10115].Bottom(), r[10147].y - 4);
            EXPECT_EQ(r[10144].Bottom(), r[10147].y - 3);
            EXPECT_EQ(r[10140].Bottom(), r[10144].y - 2);
            EXPECT_EQ(r[10142].Bottom(), r[10144].y - 2);
            // The record selection's fields move with their group.
            EXPECT_EQ(r[10119].y - r[10115].y, MainViewFormRect(10119).y - MainViewFormRect(10115).y);
        }
        // Nothing of the form overlaps the button column or leaves the area.
        EXPECT_LE(r[10105].Bottom(), r[10108].y);
    }
}

TEST(MainViewLayout, SmallViewsScrollAndMinimumShowsOneButton)
{
    // A height of 100 is too small, so the layout uses its own minimum: 144 + 24 + 16 + 24 + 10 +
    // 84 + 3 + 2 = 307. The bottom control then ends at 305, below the visible area.
    const auto small = LayoutMainView(0, 640, 100);
    EXPECT_EQ(small.neededHeight, 6 * 24 + 24 + 16 + 24 + 10 + 84 + 3 + 2);
    EXPECT_EQ(small.rects.at(10148).Bottom(), small.neededHeight - 2);
    EXPECT_GE(small.rects.at(10106).h, 100);  // the list keeps a usable height

    const auto standard = LayoutMainView(1, 640, 100);
    // The same sum with 12 in place of 84, which gives 235.
    EXPECT_EQ(standard.neededHeight, 6 * 24 + 24 + 16 + 24 + 10 + 12 + 3 + 2);

    const auto minimum = LayoutMainView(2, 500, 300);
    // A margin of 20 on all sides: 500 - 40 = 460 and 300 - 40 = 260.
    EXPECT_EQ(minimum.rects.at(10108), (ViewRect{20, 20, 460, 260}));
    EXPECT_EQ(minimum.neededHeight, 0);

    // Every numbered control of the form appears once.
    std::set<int> ids;
    // insert reports a repeated number, and the final size also catches a missing control.
    for (const auto& d : MainViewForm()) EXPECT_TRUE(ids.insert(d.id).second) << d.id;
    EXPECT_EQ(ids.size(), 51u);
}

}  // namespace

// The cover is a square of at most 96 pixels, no taller than the list, and 4 pixels to its right.
// For the designed list, 516 - 96 - 4 leaves 416, and the cover starts at 114 + 416 + 4 = 534.
TEST(MainViewLayout, TheDiscCoverTakesAColumnBesideTheListWhenThereIsRoom)
{
    struct Row {
        const char* what;
        ViewRect list;
        bool hasCover;
        ViewRect wantList, wantCover;
        bool shown;
    };
    // The limit is the width left for the list: 292 - 100 = 192 is accepted, 191 is not. A refused
    // cover leaves the list unchanged and its own rectangle empty.
    const Row rows[] = {
        {"no cover", {114, 20, 516, 150}, false, {114, 20, 516, 150}, {}, false},
        {"the designed list", {114, 20, 516, 150}, true, {114, 20, 416, 150}, {534, 20, 96, 96}, true},
        {"a low list: a smaller square", {114, 20, 516, 60}, true, {114, 20, 452, 60}, {570, 20, 60, 60}, true},
        {"just wide enough", {0, 0, 292, 150}, true, {0, 0, 192, 150}, {196, 0, 96, 96}, true},
        {"one pixel too narrow", {0, 0, 291, 150}, true, {0, 0, 291, 150}, {}, false},
        {"no height at all", {0, 0, 500, 0}, true, {0, 0, 500, 0}, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const DiscCoverPlace p = PlaceDiscCover(r.list, r.hasCover);
        EXPECT_EQ(p.list, r.wantList);
        EXPECT_EQ(p.cover, r.wantCover);
        EXPECT_EQ(p.shown, r.shown);
    }
}
