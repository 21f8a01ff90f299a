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

/// Places the controls for a client area of `width` × `height` in view mode
/// 0 Expert, 1 Standard or 2 Minimum. Controls a mode hides keep a rectangle.
MainViewLayoutResult LayoutMainView(int mode, int width, int height);
