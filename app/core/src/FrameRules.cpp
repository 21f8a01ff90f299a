/*
 * Holds the rules of the main window and the program start that need no window of their own.
 * Stored placements are read from the profile and fitted to a screen, view commands are translated
 * into profile values and back, and the command line, the display variables and a private folder
 * are examined before use. The functions keep no state between calls; what has to last is in the
 * profile passed in.
 */
#include <appcore/FrameRules.h>
#include <appcore/LanguageIds.h>

#include <bncommon/UiHost.h>

#include <sys/stat.h>

#include <algorithm>
#include <climits>

// Corrects each axis in a fixed order: minimum size, then a shift away from the near edge, then a
// shift back from the far edge. The size must be settled first, because both shifts move the two
// edges together.
BnRect ClampPlacement(long long left, long long top, long long width, long long height, int screenWidth,
                      int screenHeight)
{
    // 64-bit arithmetic: stored values come from a file a user can edit, and
    // left + width must not wrap.
    long long l = left, t = top;
    long long r = l + width, b = t + height;
    if (r - l <= 639) r = l + 639;
    // Moves the window without resizing it: left -100 and right 700 become 0 and 800.
    if (l < 0) {
        r += -l;
        l = 0;
    }
    if (r > screenWidth) {
        // The right edge lands on the last column: on a screen 1920 wide, 1500 to 2300 is shifted
        // by 381 to 1119 to 1919.
        const long long shift = r - (screenWidth - 1);
        r -= shift;
        l -= shift;
    }
    if (b - t <= 479) b = t + 479;
    if (t < 0) {
        b += -t;
        t = 0;
    }
    if (b >= screenHeight) {
        const long long shift = b - (screenHeight - 1);
        b -= shift;
        t -= shift;
    }
    // A window larger than the screen would now start left of or above it,
    // out of reach: it gets the screen's width or height instead.
    if (l < 0) l = 0;
    if (t < 0) t = 0;
    // The limit of 2^30 lies well inside int, which leaves room for the screen offset
    // PlaceOnScreen adds afterwards.
    auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, -(1LL << 30), 1LL << 30)); };
    return BnRect{clampInt(l), clampInt(t), clampInt(r), clampInt(b)};
}

// Adds in 64 bits and clamps at the end, so that extreme stored values cannot overflow. Left 100
// and width 639 give 419.
BnPoint PlacementCentre(const StoredPlacement& p)
{
    auto centre = [](long long start, long long size) {
        return static_cast<int>(std::clamp<long long>(start + size / 2, INT_MIN, INT_MAX));
    };
    return {centre(p.left, p.width), centre(p.top, p.height)};
}

// ClampPlacement assumes a screen that starts at 0, so the placement is first made relative to
// this screen. On one starting at 1920, a left of 2000 is clamped as 80 and then moved back.
BnRect PlaceOnScreen(const StoredPlacement& p, const BnRect& screen)
{
    const long long sx = screen.left, sy = screen.top;
    BnRect r = ClampPlacement(p.left - sx, p.top - sy, p.width, p.height, screen.right - screen.left,
                              screen.bottom - screen.top);
    // Back to global coordinates; the clamped rectangle lies on the screen.
    r.left += screen.left;
    r.right += screen.left;
    r.top += screen.top;
    r.bottom += screen.top;
    return r;
}

// Missing keys get the defaults given here. The values are passed on as stored; it is
// PlaceOnScreen that corrects the rectangle.
StoredPlacement ReadPlacement(const CBnProfile& profile)
{
    StoredPlacement p;
    p.left = profile.GetProfileInt("Window", "left", 0);
    p.top = profile.GetProfileInt("Window", "top", 0);
    p.width = profile.GetProfileInt("Window", "width", 639);
    p.height = profile.GetProfileInt("Window", "height", 479);
    p.showCmd = profile.GetProfileInt("Window", "showCmd", 1);
    return p;
}

bool WritePlacement(const StoredPlacement& p, const CBnProfile& profile)
{
    bool ok = profile.WriteProfileInt("Window", "left", p.left);
    // The write stands before "&& ok", so the remaining keys are still written after one has
    // failed.
    ok = profile.WriteProfileInt("Window", "top", p.top) && ok;
    ok = profile.WriteProfileInt("Window", "width", p.width) && ok;
    ok = profile.WriteProfileInt("Window", "height", p.height) && ok;
    ok = profile.WriteProfileInt("Window", "showCmd", p.showCmd) && ok;
    return ok;
}

// A positive dy makes the pane smaller: 200 with dy 30 gives 170, before the limits apply.
int TraceHeightAfterDrag(int height, int dy)
{
    const long long h = static_cast<long long>(height) - dy;
    return static_cast<int>(std::clamp<long long>(h, kMinTraceHeight, 1 << 20));
}

int ReadTraceHeight(const CBnProfile& profile)
{
    return std::max(kMinTraceHeight, profile.GetProfileInt("Window", "TraceHeight", kDefaultTraceHeight));
}

std::string ClockText(const std::tm& localTime)
{
    char buf[32];
    // strftime returns 0 when the text does not fit and leaves the buffer undefined; building the
    // string from the count then gives an empty one.
    const std::size_t n = std::strftime(buf, sizeof buf, "%H:%M.%S", &localTime);
    return std::string(buf, n);
}

std::string DrivePaneText(const DriveMenuEntry& d, const std::string& typeText)
{
    return BnFormat("%s (%i, %i, %i, %c, %s)", d.description.c_str(), d.hostAdapter, d.target, d.lun, d.letter,
                    typeText.c_str());
}

// Each row ties a command to its profile section, key and the value used while the key is missing.
// Flipping and check marks both take the default from here, so they agree before anything has been
// stored.
const std::vector<ViewToggle>& ViewToggles()
{
    static const std::vector<ViewToggle> table = {
        {ID_VIEW_DEVICE_AT_START, "View", "ShowSelectCDROMOnStartup", 0},
        {ID_VIEW_TOOLTIPS, "View", "EnableToolTip", 1},
        {ID_VIEW_STATUS_BAR, "View", "ShowStatusWindow", 1},
        {ID_VIEW_TRACE, "View", "ShowTraceWindow", 1},
        {ID_VIEW_CLOCK, "View", "ShowClock", 1},
    };
    return table;
}

const ViewToggle* FindViewToggle(int command)
{
    for (const ViewToggle& t : ViewToggles())
        if (t.command == command) return &t;
    return nullptr;
}

// Returns the state that now holds: the new one, or the old one if it could not be written. Any
// value other than 0 counts as on, so a stored 5 flips to 0. An unknown command gives 0 as well.
int FlipViewToggle(int command, const CBnProfile& profile)
{
    const ViewToggle* t = FindViewToggle(command);
    if (!t) return 0;
    const int current = profile.GetProfileInt(t->section, t->key, t->def);
    const int next = current ? 0 : 1;
    return profile.WriteProfileInt(t->section, t->key, next) ? next : current;
}

// A stored mode outside 0 to 2 falls back to 0, the expert view, which is also the default in
// ViewModeCommand.
int ReadViewMode(const CBnProfile& profile)
{
    const int mode = profile.GetProfileInt("View", "Mode", 0);
    return mode >= 0 && mode <= 2 ? mode : 0;
}

int ViewModeCommand(int mode)
{
    switch (mode) {
    case 1: return ID_VIEW_STANDARD;
    case 2: return ID_VIEW_MINIMUM;
    default: return ID_VIEW_EXPERT;
    }
}

// The inverse of ViewModeCommand; -1 marks a command that is no view mode, and ViewMenuChecked
// tests for it.
int ViewModeOfCommand(int command)
{
    switch (command) {
    case ID_VIEW_EXPERT: return 0;
    case ID_VIEW_STANDARD: return 1;
    case ID_VIEW_MINIMUM: return 2;
    default: return -1;
    }
}

// Toggles are looked up first. Of the three mode commands exactly one is checked, because
// ReadViewMode returns only 0, 1 or 2.
bool ViewMenuChecked(int command, const CBnProfile& profile)
{
    if (const ViewToggle* t = FindViewToggle(command)) return profile.GetProfileInt(t->section, t->key, t->def) != 0;
    const int mode = ViewModeOfCommand(command);
    return mode >= 0 && mode == ReadViewMode(profile);
}

// Matches whole arguments, case included. The flags are independent, so several may be set at
// once, and whatever is not known is collected in ignored.
CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine c;
    for (const std::string& a : args) {
        if (a == "/startrecordall") c.recordAll = true;
        else if (a == "/play") c.play = true;
        else if (a == "--help" || a == "-h") c.help = true;
        else c.ignored.push_back(a);
    }
    return c;
}

std::string CommandLineHelp()
{
    return "Usage: Trovast [/startrecordall | /play [FILE]] [--help]\n"
           "\n"
           "  /startrecordall  read the disc's CD information and record every track\n"
           "                   (\"Record ALL\")\n"
           "  /play            read the table of contents and play every track\n"
           "  --help           show this text and exit\n"
           "\n"
           "Other arguments (such as a file name after /play) are ignored.\n"
           "Disc images: set TROVAST_VIRTUAL_DRIVES to a list of .cue files separated by ';'.\n";
}

// Returns an empty string when the folder is a real directory, owned by uid and closed to group
// and others.
std::string PrivateFolderProblem(const std::string& path, unsigned uid)
{
    struct stat st {};
    // lstat does not follow a symbolic link, so a link to a folder is refused by the next test.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return "the folder " + path + " does not exist";
    if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
    if (st.st_uid != uid) return "the folder " + path + " belongs to another user";
    // The mask covers all group and other bits: mode 0700 passes, while 0750 leaves 050 and is
    // refused.
    if ((st.st_mode & 077) != 0) return "other users may use the folder " + path;
    return {};
}

// True as soon as one platform in the list could work. It only checks that a display is named and
// does not connect to it. "wayland;offscreen" passes even when both display variables are empty.
bool DisplayReachable(const std::string& platform, const std::string& display, const std::string& waylandDisplay)
{
    // Qt's own default on this system is X11, with Wayland when a session offers it.
    const std::string list = platform.empty() ? std::string("xcb;wayland") : platform;
    std::size_t start = 0;
    // After the last entry start is one past the size, which ends the loop; an empty entry after a
    // closing ';' is skipped.
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        start = end + 1;
        // "xcb:display=:1" and similar carry their own options.
        const std::size_t colon = entry.find(':');
        const bool hasOptions = colon != std::string::npos;
        const std::string name = entry.substr(0, colon);
        if (name.empty()) continue;
        if (name == "xcb") {
            // An option such as "xcb:display=:1" names the display itself and makes up for an
            // empty DISPLAY.
            if (!display.empty() || (hasOptions && entry.find("display=") != std::string::npos)) return true;
        } else if (name.rfind("wayland", 0) == 0) {
            if (!waylandDisplay.empty()) return true;
        } else {
            // offscreen, minimal, vnc, eglfs, linuxfb ...: no display needed,
            // or a platform whose own failure Qt reports.
            return true;
        }
    }
    return false;
}

std::string NoDisplayText()
{
    return "Trovast: no display to open the window on (DISPLAY or WAYLAND_DISPLAY names none that can be "
           "reached); trovast-rip rips a disc without one.";
}

std::string ScsiManagerName(int manager)
{
    // The start-up report's names; any setting other than 0 names the second.
    return manager == 0 ? "generic SCSI manager (SG_IO on /dev/sg*)" : "internal SCSI manager (SG_IO on /dev/sr*)";
}

std::string ScsiManagerFailText(int failed)
{
    // The temporary strings behind c_str() live until the end of this full expression, so the
    // pointers are valid during the call.
    return BnFormat("Failed to start the %s!\n\n Try to use the %s.", ScsiManagerName(failed).c_str(),
                    ScsiManagerName(OtherScsiManager(failed)).c_str());
}
