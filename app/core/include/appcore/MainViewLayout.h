#pragma once
// The main view's form: its numbered controls with their places on the form
// (device-independent pixels), and the layout of the three view modes as a
// pure function of the client size.
#include <map>
#include <string>
#include <vector>

struct ViewRect {
    int x = 0, y = 0, w = 0, h = 0;
    int Right() const { return x + w; }
    int Bottom() const { return y + h; }
    bool operator==(const ViewRect&) const = default;
};

enum class ViewControlKind { Button, OwnerButton, Check, Group, Label, List, Edit, Spin, Slider, Separator };

/// One control of the form.
struct ViewControlDef {
    int id;
    ViewControlKind kind;
    ViewRect rect;     // place on the form as designed
    const char* text;  // built-in English caption (the model supplies the changing ones)
};

/// The controls of the main view, in the form's order (also the tab order).
const std::vector<ViewControlDef>& MainViewForm();
/// The designed place of a control (all zero for an unknown number).
ViewRect MainViewFormRect(int id);

struct MainViewLayoutResult {
    std::map<int, ViewRect> rects;
    /// The height the form needs; the view scrolls when it is smaller.
    int neededHeight = 0;
};

/// The disc's front cover beside the table of contents: a control of its
/// own (number 10160), square, at the top right of the list under the
/// group's title, which is the disc's.
inline constexpr int IDC_DISC_COVER = 10160;
inline constexpr int kDiscCoverSize = 96;

struct DiscCoverPlace {
    ViewRect list;   // where the list goes
    ViewRect cover;  // where the cover goes (empty when hidden)
    bool shown = false;
};

/// The list gives up a column on its right for the cover (`size` pixels, less
/// when the list is lower) and a 4-pixel gap. Without a cover, or when the
/// list would keep less than twice the cover's width, the list keeps its place.
DiscCoverPlace PlaceDiscCover(const ViewRect& list, bool hasCover, int size = kDiscCoverSize);

/// Places the controls for a client area of `width` × `height` in view mode
/// 0 Expert, 1 Standard or 2 Minimum. Controls a mode hides keep a rectangle.
MainViewLayoutResult LayoutMainView(int mode, int width, int height);
