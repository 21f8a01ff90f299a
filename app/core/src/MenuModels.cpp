/*
 * Builds the device menu from a list of drives and decides which special bar buttons to show.
 * Neither function keeps state between calls.
 */
#include <appcore/LanguageIds.h>
#include <appcore/MenuModels.h>

#include <bncommon/UiHost.h>

std::vector<MenuItem> DeviceMenuItems(const std::vector<DriveMenuEntry>& drives)
{
    std::vector<MenuItem> items;
    const int count = static_cast<int>(drives.size());
    // Entry i gets the id ID_DEVICE_FIRST + i, so subtracting it gives the drive's index again.
    // Drives past ID_DEVICE_LAST get no entry.
    for (int i = 0; i < count && ID_DEVICE_FIRST + i <= ID_DEVICE_LAST; ++i) {
        const DriveMenuEntry& d = drives[i];
        items.push_back({ID_DEVICE_FIRST + i, BnFormat("&%i: (%i, %i, %i, %c) %s", i + 1, d.hostAdapter, d.target,
                                                       d.lun, d.letter, d.description.c_str())});
    }
    return items;
}

SpecialBarButtons SpecialBarVisibility(bool audioTocLoaded, const CBnProfile& profile,
                                       const std::string& dbSettingsFile)
{
    SpecialBarButtons b;
    // Without an audio TOC neither settings source is read.
    if (!audioTocLoaded) return b;
    b.load = b.save = true;
    b.batch = profile.GetProfileInt("SpecialBuild", "EnableBatch", 0) == 1;
    b.db = BnGetPrivateProfileInt("Common", "EnableDb", 0, dbSettingsFile) == 1;
    return b;
}
