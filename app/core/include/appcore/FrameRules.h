#pragma once
// Rules of the main window that need no widget: where the window opens, the
// trace bar's height, the status bar's texts, the check marks and toggles of
// the View menu, the command-line switches and the drive-library start.
#include <appcore/MenuModels.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>

#include <ctime>
#include <string>
#include <vector>

/// The window's normal position from the stored "left", "top", "width" and
/// "height", fitted to a screen of `screenWidth` x `screenHeight`: at least
/// 639 x 479, never left of or above 0, and moved back inside when its right
/// or bottom edge would leave the screen (size kept). A window larger than
/// the screen is cut to it, so that its top left corner stays reachable.
BnRect ClampPlacement(long long left, long long top, long long width, long long height, int screenWidth,
                      int screenHeight);

/// The stored placement of section "Window" (defaults 0, 0, 639, 479).
struct StoredPlacement {
    int left = 0;
    int top = 0;
    int width = 639;
    int height = 479;
    int showCmd = 1;
};
StoredPlacement ReadPlacement(const CBnProfile& profile = BnProfile());
/// Writes "left", "top", "width", "height" and "showCmd"; false on a failed write.
bool WritePlacement(const StoredPlacement& placement, const CBnProfile& profile = BnProfile());

/// The centre of the stored rectangle, which picks the screen the window
/// opens on; computed in 64 bits (the values come from a file a user can
/// edit) and kept inside the int range.
struct BnPoint {
    int x = 0;
    int y = 0;
};
BnPoint PlacementCentre(const StoredPlacement& placement);
/// The window's rectangle in global coordinates: the stored one fitted
/// (`ClampPlacement`) to `screen`, a screen's global rectangle.
BnRect PlaceOnScreen(const StoredPlacement& placement, const BnRect& screen);

/// Show states of "showCmd" as the window applies them: 3 opens maximised;
/// anything else (hidden or minimised included) opens normal, so that a
/// window can never start out of reach.
inline bool ShowMaximized(int showCmd) { return showCmd == 3; }

/// The trace bar is never lower than this.
inline constexpr int kMinTraceHeight = 30;
inline constexpr int kDefaultTraceHeight = 60;
/// The bar's height after its top edge was dragged by `dy` pixels (negative:
/// upwards, which makes it taller).
int TraceHeightAfterDrag(int height, int dy);
/// "TraceHeight" of section "Window", at least kMinTraceHeight.
int ReadTraceHeight(const CBnProfile& profile = BnProfile());

/// The clock pane's text, "%H:%M.%S".
std::string ClockText(const std::tm& localTime);

/// Status bar pane 1: "%s (%i, %i, %i, %c, %s)" with the drive's description,
/// address, letter and type text.
std::string DrivePaneText(const DriveMenuEntry& drive, const std::string& typeText);

/// The toggles and radio items of the View menu and their stored keys.
struct ViewToggle {
    int command;
    const char* section;
    const char* key;
    int def;
};
/// 30100-30103 and 30108, with the defaults of the option table.
const std::vector<ViewToggle>& ViewToggles();
const ViewToggle* FindViewToggle(int command);
/// Writes the negation of the stored value; returns the new value (the
/// unchanged value when the write failed).
int FlipViewToggle(int command, const CBnProfile& profile = BnProfile());

/// The view mode (0 Expert, 1 Standard, 2 Minimum) from "Mode" of "View";
/// an unknown stored value means Expert.
int ReadViewMode(const CBnProfile& profile = BnProfile());
/// Menu command of a mode and back (30107 Expert, 30106 Standard, 30105 Minimum).
int ViewModeCommand(int mode);
int ViewModeOfCommand(int command);  // -1 for other commands

/// Whether a View menu item shows a check mark, from the stored values.
bool ViewMenuChecked(int command, const CBnProfile& profile = BnProfile());

/// The command-line switches, matched as whole arguments. Any other argument
/// (a file name after "/play") is accepted and ignored.
struct CommandLine {
    bool recordAll = false;
    bool play = false;
    bool help = false;
    std::vector<std::string> ignored;
};
CommandLine ParseCommandLine(const std::vector<std::string>& args);
/// The text "--help" prints.
std::string CommandLineHelp();

/// Whether the windowing platform Qt would use can be reached: `platform` is
/// the "-platform" argument or else $QT_QPA_PLATFORM (a ';' list of
/// fall-backs), `display` and `waylandDisplay` the X11 and Wayland display
/// variables. Platforms that need no display (offscreen, minimal, ...) always
/// can. Without this check Qt aborts the program.
bool DisplayReachable(const std::string& platform, const std::string& display, const std::string& waylandDisplay);
/// The one line printed when it cannot.
std::string NoDisplayText();

/// Why `path` cannot hold the single-instance lock and socket of user `uid`
/// ("" when it can): it must be a real folder (no link), owned by the user,
/// that nobody else may enter or write into. Anyone who could would be able
/// to hold the lock or answer in the program's place.
std::string PrivateFolderProblem(const std::string& path, unsigned uid);

/// Drive-library start with fall-back (manager 0: SG_IO on the generic
/// devices, 1: SG_IO on the CD-ROM block devices).
std::string ScsiManagerName(int manager);
/// The box shown when the configured manager did not start.
std::string ScsiManagerFailText(int failed);
inline int OtherScsiManager(int manager) { return manager == 0 ? 1 : 0; }
