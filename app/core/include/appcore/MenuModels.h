#pragma once
// Small models behind menus and bars: the drive items of the Device menu, the
// plug-in pop-up and which buttons of the special record bar are shown.
#include <appcore/Settings.h>

#include <string>
#include <vector>

/// One drive as the Device menu lists it.
struct DriveMenuEntry {
    int hostAdapter = 0;
    int target = 0;
    int lun = 0;
    char letter = 'D';
    std::string description;
};

struct MenuItem {
    int command = 0;
    std::string text;
};

/// The drive items: command 30200 + index, text "&%i: (%i, %i, %i, %c) %s".
/// At most ten drives get items, so that the commands never reach 30210
/// ("Reset CDROM") and the commands after it.
std::vector<MenuItem> DeviceMenuItems(const std::vector<DriveMenuEntry>& drives);

/// Which buttons of the special record bar are shown.
struct SpecialBarButtons {
    bool load = false;
    bool save = false;
    bool batch = false;
    bool db = false;
};

/// Shown after a TOC with audio tracks was read: "Load" and "Save" always,
/// "Batch" when "EnableBatch" is 1, "DB" when "EnableDb" of the database
/// settings file is 1. All hidden otherwise.
SpecialBarButtons SpecialBarVisibility(bool audioTocLoaded, const CBnProfile& profile = BnProfile(),
                                       const std::string& dbSettingsFile = "TrovastDb.ini");
