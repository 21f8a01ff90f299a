#pragma once
// Which of the main view's numbered controls each view mode shows.
#include <set>
#include <vector>

enum ViewMode : int { VIEW_EXPERT = 0, VIEW_STANDARD = 1, VIEW_MINIMUM = 2 };

/// The view's fifty-one numbered controls, in their dialog order.
const std::vector<int>& MainViewControls();

/// The controls shown in `mode`. "Show Index" (10105) is left out in Expert
/// and Standard when the disc offers no indices; Minimum shows "Record ALL"
/// (10108) only.
std::set<int> VisibleControls(int mode, bool discHasIndices);
