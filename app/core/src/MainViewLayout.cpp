/*
 * Works out where the main view's controls go, from a fixed design table and the size of the
 * client area, and returns rectangles without touching a window. LayoutMainView copies the design
 * and then builds from the bottom edge upwards: status texts, position slider, record selection,
 * buttons, and at last the list, which takes the height left over. Each step reads places set by
 * the one before, so their order matters. PlaceDiscCover is a separate step that splits a list
 * rectangle to make room for a square cover.
 */
#include <appcore/MainViewLayout.h>

#include <algorithm>

namespace {

using K = ViewControlKind;

// The form as designed for a client area 640 pixels wide. Vertical places of
// everything below the list are set by the layout; horizontal places stay.
constexpr int kFormWidth = 640;

// Rectangles are x, y, width, height. LayoutMainView walks id ranges, such as 10115 to 10137 for
// the record selection and 10109 to 10114 for the button row, so a control takes part in a move by
// its number. Renumbering one, or giving a new one an id inside a range, changes what moves with
// it.
const std::vector<ViewControlDef> kForm = {
    {10100, K::Button, {4, 3, 100, 24}, "Read CDInfo"},
    {10101, K::Button, {4, 27, 100, 24}, "Select &All"},
    {10102, K::Button, {4, 51, 100, 24}, "&Edit CD Info"},
    {10103, K::Button, {4, 75, 100, 24}, "&Get CD Info"},
    {10104, K::Button, {4, 99, 100, 24}, "&Submit CD Info"},
    {10105, K::Button, {4, 123, 100, 24}, "Show Index"},
    {10107, K::List, {114, 20, 516, 150}, ""},
    {10106, K::Group, {108, 3, 528, 173}, "Table Of Content"},
    // "Record ALL Shift+F12" needs the width the shorter captions give up.
    {10108, K::OwnerButton, {4, 180, 132, 24}, "Record ALL"},
    {10109, K::OwnerButton, {136, 180, 84, 24}, "Record"},
    {10110, K::Button, {224, 180, 70, 24}, "Prev"},
    {10111, K::Button, {298, 180, 70, 24}, "Play"},
    {10112, K::Button, {368, 180, 76, 24}, "Next"},
    {10113, K::Button, {448, 180, 104, 24}, "Stop/ Pause"},
    {10114, K::Check, {558, 182, 80, 20}, "Play &Loop"},
    {10115, K::Group, {4, 208, 290, 84}, "Record Selection"},
    {10116, K::Label, {10, 245, 34, 18}, "Start"},
    {10117, K::Label, {10, 269, 34, 18}, "End"},
    {10118, K::Label, {46, 224, 242, 16}, "min : sec . frm = blocks"},
    {10123, K::Label, {93, 244, 8, 44}, ":"},
    {10128, K::Label, {149, 244, 8, 44}, "."},
    {10133, K::Label, {205, 244, 10, 44}, "="},
    {10119, K::Edit, {46, 242, 30, 22}, ""},
    {10124, K::Edit, {102, 242, 30, 22}, ""},
    {10129, K::Edit, {158, 242, 30, 22}, ""},
    {10134, K::Edit, {216, 242, 56, 22}, ""},
    {10120, K::Spin, {76, 242, 16, 22}, ""},
    {10125, K::Spin, {132, 242, 16, 22}, ""},
    {10130, K::Spin, {188, 242, 16, 22}, ""},
    {10137, K::Spin, {272, 242, 16, 22}, ""},
    {10121, K::Edit, {46, 266, 30, 22}, ""},
    {10126, K::Edit, {102, 266, 30, 22}, ""},
    {10131, K::Edit, {158, 266, 30, 22}, ""},
    {10136, K::Edit, {216, 266, 56, 22}, ""},
    {10122, K::Spin, {76, 266, 16, 22}, ""},
    {10127, K::Spin, {132, 266, 16, 22}, ""},
    {10132, K::Spin, {188, 266, 16, 22}, ""},
    {10135, K::Spin, {272, 266, 16, 22}, ""},
    {10138, K::Separator, {300, 238, 4, 24}, ""},
    {10139, K::Slider, {432, 238, 40, 24}, ""},
    {10140, K::Button, {306, 238, 124, 24}, "Play Start"},
    {10141, K::Slider, {474, 238, 40, 24}, ""},
    {10142, K::Button, {516, 238, 120, 24}, "Play End"},
    {10143, K::Separator, {636, 238, 2, 24}, ""},
    {10144, K::Button, {306, 264, 96, 24}, "Set Start"},
    {10145, K::Button, {406, 264, 96, 24}, "Set End"},
    {10146, K::Button, {506, 264, 130, 24}, "&Reset Selection"},
    {10147, K::Slider, {0, 296, 640, 24}, ""},
    // The position text with track and index ("Time: 00:00.00, Blocks:
    // 000000, Track: 01, Index: 01") needs about 330 pixels of the form font.
    {10148, K::Label, {4, 322, 338, 16}, ""},
    {10153, K::Label, {344, 322, 140, 16}, ""},
    {10154, K::Label, {486, 322, 152, 16}, ""},
};

// Keeps the height and shifts the top: bottom 287 with height 24 gives y = 263.
void MoveBottomTo(ViewRect& r, int bottom) { r.y = bottom - r.h; }

}  // namespace

const std::vector<ViewControlDef>& MainViewForm() { return kForm; }

// Gives the design place, not the current one. An unknown id yields a default rectangle, not an
// error.
ViewRect MainViewFormRect(int id)
{
    for (const ViewControlDef& d : kForm)
        if (d.id == id) return d.rect;
    return {};
}

MainViewLayoutResult LayoutMainView(int mode, int W, int H)
{
    MainViewLayoutResult out;
    // Each call starts again from the design, so rounding and shifts do not add up over repeated
    // resizing.
    for (const ViewControlDef& d : kForm) out.rects[d.id] = d.rect;
    auto& r = out.rects;
    auto h = [&](int id) { return r[id].h; };

    // Mode 2 leaves one big Record ALL button with a margin of 20: a 640 by 480 area gives 600 by
    // 440. The other rectangles keep their design values, and neededHeight is not set here.
    if (mode == 2) {
        r[10108] = {20, 20, W - 40, H - 40};
        return out;
    }
    const bool expert = mode == 0;

    // 1. The height the controls need; a smaller view scrolls.
    int needed = h(10100) + h(10101) + h(10102) + h(10103) + h(10104) + h(10105) + h(10147) + h(10148) + h(10144) +
                 3 + 0 + 0 + 0 + 0 + 0 + 3 + 1 + 3;
    // With the form's heights the sum above is 218. Expert mode adds 84 + 3 for the record
    // selection, 305 in all; the other mode adds 12 + 3 for its taller buttons, 233 in all.
    needed += expert ? h(10115) + 3 : h(10144) / 2 + 3;
    // A smaller area is laid out as if it had the minimum height, 307 in expert mode, so the
    // controls do not slide into each other. The caller learns that height from neededHeight.
    if (H < needed + 2) H = needed + 2;
    out.neededHeight = needed + 2;

    // 2. Widths follow the client area.
    const int grow = (W - 4 - r[10106].x) - r[10106].w;
    // Group and list change by the same amount, so the list keeps its inner margins. A width of
    // 640 gives 0, 800 gives 160, and a narrower area gives a negative value that shrinks both.
    r[10106].w += grow;
    r[10107].w += grow;
    r[10147].w = W - r[10147].x;
    r[10154].x = W - 2 - r[10154].w;
    (void)kFormWidth;

    // 3. The texts at the bottom, the position slider above them.
    const int dy = (H - 2 - h(10148)) - r[10148].y;
    for (int id : {10148, 10153, 10154}) r[id].y += dy;
    MoveBottomTo(r[10147], r[10148].y - 2);
    const int sliderTop = r[10147].y;

    // 4. The record selection and the buttons above the slider.
    if (expert) {
        // One common shift puts the group's bottom 4 pixels above the slider and keeps the fields
        // inside it in place relative to each other.
        const int gdy = (sliderTop - 4) - r[10115].Bottom();
        for (int id = 10115; id <= 10137; ++id) r[id].y += gdy;
        for (int id : {10144, 10145, 10146}) MoveBottomTo(r[id], sliderTop - 3);
        // Uses the new place of 10144, so it must follow the line that moves the Set Start row.
        // The next line depends on the moved group in the same way.
        for (int id : {10138, 10139, 10140, 10141, 10142, 10143}) MoveBottomTo(r[id], r[10144].y - 2);
        for (int id = 10109; id <= 10114; ++id) MoveBottomTo(r[id], r[10115].y - 3);
    } else {
        for (int id = 10109; id <= 10114; ++id) MoveBottomTo(r[id], sliderTop - 3);
    }
    const int ownWidth = r[10108].w;
    // Record ALL takes height and row from Record, then keeps its own width and ends where Record
    // begins: 136 - 132 = 4.
    r[10108] = r[10109];
    r[10108].x -= ownWidth;
    r[10108].w = ownWidth;

    // 5. The button height.
    const int B = expert ? h(10144) : h(10144) * 3 / 2;
    // Outside expert mode the height is 24 * 3 / 2 = 36. The bottom edge is held, so the buttons
    // grow upwards and stay clear of what lies below. The loop check box 10114 keeps its height.
    for (int id = 10108; id <= 10113; ++id) {
        const int bottom = r[id].Bottom();
        r[id].h = B;
        MoveBottomTo(r[id], bottom);
    }

    // 6. The list fills the rest.
    const int listGrow = (r[10109].y - 4) - r[10106].Bottom();
    // Comes last because it measures up to the final top of the button row, which the height
    // change above has just moved.
    r[10106].h += listGrow;
    r[10107].h += listGrow;
    return out;
}

// The cover takes the right end of the list, as a square no taller than the list. Without a usable
// cover the list comes back unchanged.
DiscCoverPlace PlaceDiscCover(const ViewRect& list, bool hasCover, int size)
{
    DiscCoverPlace p;
    p.list = list;
    const int side = std::min(size, list.h);
    constexpr int kGap = 4;
    // The list must keep at least twice the cover's width. A 516 by 150 list with size 200 gets
    // side 150 and keeps 362, which is enough for 300; at height 180 it would keep 332, less than
    // 360, and no cover is shown.
    if (!hasCover || side <= 0 || list.w - side - kGap < 2 * side) return p;
    p.list.w = list.w - side - kGap;
    p.cover = {list.Right() - side, list.y, side, side};
    p.shown = true;
    return p;
}
