/*
 * Decides which control ids the main view shows. VisibleControls builds a fixed subset for the two
 * reduced modes and takes the whole list of MainViewControls for any other mode value.
 */
#include <appcore/ViewModes.h>

const std::vector<int>& MainViewControls()
{
    static const std::vector<int> ids = [] {
        std::vector<int> v = {10100, 10101, 10102, 10103, 10104, 10105, 10107, 10106};
        for (int id = 10108; id <= 10118; ++id) v.push_back(id);
        for (int id : {10123, 10128, 10133, 10119, 10124, 10129, 10134, 10120, 10125, 10130, 10137, 10121, 10126,
                       10131, 10136, 10122, 10127, 10132, 10135})
            v.push_back(id);
        for (int id = 10138; id <= 10148; ++id) v.push_back(id);
        v.push_back(10153);
        v.push_back(10154);
        return v;
    }();
    return ids;
}

std::set<int> VisibleControls(int mode, bool discHasIndices)
{
    std::set<int> shown;
    // Returns before the index check below, which has nothing to remove from this set.
    if (mode == VIEW_MINIMUM) return {10108};
    if (mode == VIEW_STANDARD) {
        for (int id : {10100, 10101, 10102, 10103, 10104, 10105, 10107, 10106}) shown.insert(id);
        for (int id = 10108; id <= 10114; ++id) shown.insert(id);
        for (int id : {10147, 10148, 10153, 10154}) shown.insert(id);
    } else {
        const auto& all = MainViewControls();
        shown.insert(all.begin(), all.end());
    }
    // 10105 is shown only for a disc with indices, whichever of the larger modes is set.
    if (!discHasIndices) shown.erase(10105);
    return shown;
}
