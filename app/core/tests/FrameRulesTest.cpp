/*
 * Checks the rules behind the main window that need no window: placement, trace bar height, status
 * texts, view menu, command line, start conditions, drive menu, startup report and the controls of
 * each view mode. Most tests walk a table of inputs and expected results through one function.
 * Those that read or write settings share the process-wide profile, so they call ResetProfile
 * first, and their later steps build on the values written before. The startup report is built
 * from a plain snapshot, which lets a test play through drive states without hardware.
 */
#include <appcore/FrameRules.h>
#include <appcore/StartupReport.h>
#include <appcore/ViewModes.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>

#include <testsupport/TestFiles.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// Two traces through the table: 1500 + 800 = 2300 lies beyond 1920, so the right edge goes to 1919
// and the left to 1919 - 800 = 1119. Vertically 480 + 600 = 1080 only equals the screen height but
// still moves to 1079, while a right edge equal to the screen width stays. Keep that difference
// between the two axes when changing the rules.
TEST(FramePlacement, RulesOnOpen)
{
    struct Case {
        const char* what;
        // The position and size as stored, then the screen's width and height; want holds edges,
        // not a size.
        int left, top, width, height, sw, sh;
        BnRect want;
    };
    // Sizes and positions in the first rows are the edge cases of the rules;
    // the last two are stored values no screen can show.
    const Case cases[] = {
        {"defaults", 0, 0, 639, 479, 1920, 1080, {0, 0, 639, 479}},
        {"narrow and low grow to 639 x 479", 10, 20, 100, 50, 1920, 1080, {10, 20, 649, 499}},
        {"left of the screen moves right, width kept", -50, 0, 800, 600, 1920, 1080, {0, 0, 800, 600}},
        {"above the screen moves down", 0, -30, 800, 600, 1920, 1080, {0, 0, 800, 600}},
        {"right edge beyond the screen: moved left to sw - 1", 1500, 0, 800, 600, 1920, 1080, {1119, 0, 1919, 600}},
        {"right edge exactly at the screen width stays", 1120, 0, 800, 600, 1920, 1080, {1120, 0, 1920, 600}},
        {"bottom equal to the screen height is moved", 0, 480, 800, 600, 1920, 1080, {0, 479, 800, 1079}},
        {"bottom below the screen moved up", 0, 900, 800, 600, 1920, 1080, {0, 479, 800, 1079}},
        {"huge stored values do not wrap", 2147483000, 2147483000, 2147483000, 2147483000, 1920, 1080,
         {0, 0, 1919, 1079}},
        {"window larger than the screen gets the screen's size", 0, 0, 3000, 2000, 1920, 1080,
         {0, 0, 1919, 1079}},
    };
    for (const Case& c : cases) {
        const BnRect r = ClampPlacement(c.left, c.top, c.width, c.height, c.sw, c.sh);
        EXPECT_EQ(r.left, c.want.left) << c.what;
        EXPECT_EQ(r.top, c.want.top) << c.what;
        EXPECT_EQ(r.right, c.want.right) << c.what;
        EXPECT_EQ(r.bottom, c.want.bottom) << c.what;
    }
}

// Stored values a user edited: the screen is looked up by the centre and the
// window placed on the screen without int overflow (UBSan found it here).
TEST(FramePlacement, HostileStoredValuesStayInRange)
{
    // The centre is the position plus half the size, held within int: 639 / 2 gives 319, and 100 -
    // 400 / 2 gives -100. INT_MAX plus half of INT_MAX has to stay at INT_MAX instead of wrapping
    // to a negative number, which would look up the wrong screen.
    struct Case {
        const char* what;
        StoredPlacement p;
        BnPoint centre;
    };
    const Case cases[] = {
        {"defaults", {0, 0, 639, 479, 1}, {319, 239}},
        {"largest left and width", {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1}, {INT_MAX, INT_MAX}},
        {"smallest left, negative width", {INT_MIN, INT_MIN, INT_MIN, INT_MIN, 1}, {INT_MIN, INT_MIN}},
        {"negative width", {100, 100, -400, -400, 1}, {-100, -100}},
    };
    // An origin other than 0 shows that the limits are taken from the screen's own edges and not
    // from its size alone.
    const BnRect screen{1280, 0, 2560, 1024};  // a second screen right of the first
    for (const Case& c : cases) {
        const BnPoint centre = PlacementCentre(c.p);
        EXPECT_EQ(centre.x, c.centre.x) << c.what;
        EXPECT_EQ(centre.y, c.centre.y) << c.what;
        // Whatever was stored, the window must end up inside the screen and keep the minimum
        // width, even when the stored width is negative.
        const BnRect r = PlaceOnScreen(c.p, screen);
        EXPECT_GE(r.left, screen.left) << c.what;
        EXPECT_GE(r.top, screen.top) << c.what;
        EXPECT_LE(r.right, screen.right) << c.what;
        EXPECT_LE(r.bottom, screen.bottom) << c.what;
        EXPECT_GE(r.right - r.left, 639) << c.what;
    }
    // A placement that already fits is left alone: 1300 + 800 = 2100 is short of the right edge at
    // 2560.
    const BnRect r = PlaceOnScreen({1300, 10, 800, 600, 1}, screen);
    EXPECT_EQ(r.left, 1300);
    EXPECT_EQ(r.right, 2100);
}

TEST(FramePlacement, StoredRoundTripAndShowState)
{
    // The defaults can only be seen on an empty profile, so this must come before the first read.
    ResetProfile();
    StoredPlacement p = ReadPlacement();
    EXPECT_EQ(p.width, 639);
    EXPECT_EQ(p.height, 479);
    EXPECT_EQ(p.showCmd, 1);
    // The values are left, top, width, height and show state. The negative left comes back
    // unchanged: reading does not clamp, which is left to the placing functions.
    ASSERT_TRUE(WritePlacement({-5, 7, 1024, 700, 3}));
    p = ReadPlacement();
    EXPECT_EQ(p.left, -5);
    EXPECT_EQ(p.height, 700);
    EXPECT_TRUE(ShowMaximized(p.showCmd));
    // Of the states tried here only 3 opens maximised. Hidden, minimised and unknown values must
    // not, so that a stored one cannot bring the window up in a state the user did not ask for.
    for (int hiddenOrMinimised : {0, 2, 6, 7, 99}) EXPECT_FALSE(ShowMaximized(hiddenOrMinimised));
}

TEST(FrameTraceBar, HeightFromDragNeverBelowThirty)
{
    // The drag distance is subtracted, as y grows downwards: 60 - (-40) = 100 and 60 - 25 = 35. 60
    // - 500 = -440 is raised to 30. The last distance would overflow an int when subtracted, and
    // the result is capped at 1 << 20.
    EXPECT_EQ(TraceHeightAfterDrag(60, -40), 100);  // 40 px up: 40 px taller
    EXPECT_EQ(TraceHeightAfterDrag(60, 25), 35);
    EXPECT_EQ(TraceHeightAfterDrag(60, 500), 30);
    EXPECT_EQ(TraceHeightAfterDrag(60, -2147483647), 1 << 20);
    ResetProfile();
    EXPECT_EQ(ReadTraceHeight(), 60);
    // The minimum holds for reading too, so a profile edited by hand cannot make the bar too low.
    BnProfile().WriteProfileInt("Window", "TraceHeight", 3);
    EXPECT_EQ(ReadTraceHeight(), 30);
}

TEST(FrameStatusBar, ClockAndDrivePane)
{
    std::tm t{};
    t.tm_hour = 7;
    t.tm_min = 5;
    t.tm_sec = 9;
    // Each part is padded to two digits; the separators differ on purpose, a colon and then a
    // point.
    EXPECT_EQ(ClockText(t), "07:05.09");
    EXPECT_EQ(DrivePaneText({1, 2, 0, 'Z', "TROVAST VIRTUAL CD"}, "ReadMode MMC"),
              "TROVAST VIRTUAL CD (1, 2, 0, Z, ReadMode MMC)");
}

TEST(FrameViewMenu, TogglesAndCheckMarks)
{
    ResetProfile();
    // Check marks from the stored values with their defaults.
    struct Case {
        int command;
        bool checkedByDefault;
    };
    // The commands are checked on an untouched profile, so this loop has to run before the first
    // flip.
    for (const Case& c : {Case{30100, false}, Case{30101, true}, Case{30102, true}, Case{30103, true},
                          Case{30108, true}, Case{30107, true}, Case{30106, false}, Case{30105, false}}) {
        EXPECT_EQ(ViewMenuChecked(c.command), c.checkedByDefault) << c.command;
    }
    // A toggle writes the negation and the mark follows.
    EXPECT_EQ(FlipViewToggle(30108), 0);
    // The fallback 7 differs from both toggle values, so a result of 0 proves that the key was
    // really written.
    EXPECT_EQ(BnProfile().GetProfileInt("View", "ShowClock", 7), 0);
    EXPECT_FALSE(ViewMenuChecked(30108));
    EXPECT_EQ(FlipViewToggle(30108), 1);
    EXPECT_EQ(FlipViewToggle(30100), 1);
    EXPECT_TRUE(ViewMenuChecked(30100));
    // A stored non-zero other than 1 is "on" and flips to 0.
    BnProfile().WriteProfileInt("View", "ShowTraceWindow", 5);
    // A flip writes the logical negation, not a change of one bit: 5 counts as on and becomes 0.
    EXPECT_TRUE(ViewMenuChecked(30103));
    EXPECT_EQ(FlipViewToggle(30103), 0);
    // Mode radio items; an unknown stored mode means Expert.
    BnProfile().WriteProfileInt("View", "Mode", 2);
    // The mode items behave as a radio group: storing mode 2 marks 30105 and clears 30107, which
    // is marked by default.
    EXPECT_TRUE(ViewMenuChecked(30105));
    EXPECT_FALSE(ViewMenuChecked(30107));
    BnProfile().WriteProfileInt("View", "Mode", 9);
    EXPECT_EQ(ReadViewMode(), 0);
    EXPECT_TRUE(ViewMenuChecked(30107));
    // Going from command to mode and back must give the same command, or the menu would mark
    // another item than the one chosen. A command that is no mode gives -1.
    EXPECT_EQ(ViewModeCommand(ViewModeOfCommand(30106)), 30106);
    EXPECT_EQ(ViewModeOfCommand(30104), -1);
}

TEST(FrameCommandLine, WholeArgumentsOnly)
{
    struct Case {
        std::vector<std::string> args;
        bool recordAll, play, help;
        // Counts the arguments that are not recognised as switches. A path after /play lands here
        // as well, because the switch takes no value.
        size_t ignored;
    };
    const Case cases[] = {
        {{}, false, false, false, 0},
        {{"/startrecordall"}, true, false, false, 0},
        {{"/play", "/home/u/x.cda"}, false, true, false, 1},
        {{"x/playlist.m3u"}, false, false, false, 1},             // not a switch inside a name
        {{"/startrecordall.wav", "/PLAY"}, false, false, false, 2}, // case-sensitive, whole argument
        {{"--help"}, false, false, true, 0},
        {{"/play", "/startrecordall"}, true, true, false, 0},
    };
    for (const Case& c : cases) {
        // Switches are independent of each other and of their order, so the last row sets two at
        // once.
        const CommandLine cl = ParseCommandLine(c.args);
        EXPECT_EQ(cl.recordAll, c.recordAll);
        EXPECT_EQ(cl.play, c.play);
        EXPECT_EQ(cl.help, c.help);
        EXPECT_EQ(cl.ignored.size(), c.ignored);
    }
    EXPECT_NE(CommandLineHelp().find("/startrecordall"), std::string::npos);
}

TEST(FrameStart, DisplayReachable)
{
    // An empty platform is satisfied by either display. A named one needs its own: xcb looks at
    // DISPLAY or a display given in its option, wayland at WAYLAND_DISPLAY. In a list separated by
    // semicolons one usable entry is enough, and offscreen and minimal need no display. A lone
    // semicolon names no platform and fails.
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        bool reachable;
    };
    const Case cases[] = {
        {"", "", "", false},
        {"", ":0", "", true},
        {"", "", "wayland-0", true},
        {"xcb", "", "wayland-0", false},
        {"xcb", ":1", "", true},
        {"xcb:display=:3", "", "", true},
        {"wayland", ":0", "", false},
        {"wayland;xcb", ":0", "", true},
        {"offscreen", "", "", true},
        {"minimal", "", "", true},
        {";", "", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayReachable(c.platform, c.display, c.wayland), c.reachable)
            << '"' << c.platform << "\" DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland;
    const std::string text = NoDisplayText();
    EXPECT_EQ(text.find('\n'), std::string::npos) << "one line";
    EXPECT_NE(text.find("trovast-rip"), std::string::npos);
}

// The folder of the single-instance lock: only a private folder of the user.
TEST(FrameStart, PrivateFolderForTheLock)
{
    const std::string root = testfiles::MakeTempDir("priv");
    // The user id is passed in as a parameter, so the case of a foreign owner can be played with
    // me + 1 and needs no second account.
    const unsigned me = ::getuid();
    const std::string own = root + "/own";
    ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
    const std::string open = root + "/open";
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    // mkdir applies the umask to its mode, so asking it for 0777 would commonly give 0755; chmod
    // sets the bits exactly.
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    const std::string link = root + "/link";
    // The link leads to the folder that is accepted just below, so a refusal can only come from
    // the link itself. A check that follows links would miss it.
    ASSERT_EQ(::symlink(own.c_str(), link.c_str()), 0);
    const std::string file = root + "/file";
    testfiles::WriteFile(file, "");
    // An empty result means the folder is acceptable; otherwise it holds a text naming the
    // problem.
    EXPECT_EQ(PrivateFolderProblem(own, me), "");
    EXPECT_NE(PrivateFolderProblem(own, me + 1), "") << "another user's folder";
    EXPECT_NE(PrivateFolderProblem(open, me), "");
    EXPECT_NE(PrivateFolderProblem(link, me), "") << "a link may point anywhere";
    EXPECT_NE(PrivateFolderProblem(file, me), "");
    EXPECT_NE(PrivateFolderProblem(root + "/missing", me), "");
    EXPECT_NE(PrivateFolderProblem("", me), "");
}

TEST(FrameDriveLibrary, ManagerFallbackText)
{
    const std::string sr = "internal SCSI manager (SG_IO on /dev/sr*)";
    const std::string sg = "generic SCSI manager (SG_IO on /dev/sg*)";
    // The failed manager is named first and the other one is offered: 0 is the generic manager, 1
    // the internal one.
    EXPECT_EQ(ScsiManagerFailText(0), "Failed to start the " + sg + "!\n\n Try to use the " + sr + ".");
    EXPECT_EQ(ScsiManagerFailText(1), "Failed to start the " + sr + "!\n\n Try to use the " + sg + ".");
    // Any other stored value is named as the second manager, and the first is tried next.
    EXPECT_EQ(ScsiManagerFailText(5), ScsiManagerFailText(1));
    EXPECT_EQ(OtherScsiManager(0), 1);
    // Every value tried here other than 0 leads back to 0, so an unknown stored number still ends
    // at a manager that exists.
    EXPECT_EQ(OtherScsiManager(7), 0);
}

TEST(FrameDeviceMenu, TwoThenThreeDrives)
{
    // Each entry holds the three address numbers, the drive letter and the name.
    std::vector<DriveMenuEntry> drives = {{0, 0, 0, 'D', "HL-DT-ST DVDRAM"}, {1, 0, 0, 'Z', "TROVAST VIRTUAL CD"}};
    auto items = DeviceMenuItems(drives);
    ASSERT_EQ(items.size(), 2u);
    // The number after & counts from 1 and serves as the keyboard shortcut of the menu item.
    EXPECT_EQ(items[1].text, "&2: (1, 0, 0, Z) TROVAST VIRTUAL CD");
    drives.push_back({1, 1, 0, 'Y', "TROVAST VIRTUAL CD"});
    // The list is built anew from the drives, so a drive added later gets the next number and the
    // next command.
    items = DeviceMenuItems(drives);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].command, 30202);
    EXPECT_EQ(items[2].text, "&3: (1, 1, 0, Y) TROVAST VIRTUAL CD");
}

// Supplies only the version and system texts. Manager, adapters and drives keep their defaults
// until a test sets them.
StartupSnapshot Snapshot()
{
    StartupSnapshot s;
    s.programVersion = "1.00";
    s.acmdVersion = "1";
    s.commonVersion = "1";
    s.cddbVersion = "1";
    s.osText = "Linux 6.1 x86_64";
    return s;
}

// Compares whole lines, so a line that merely begins with the text does not count.
bool Has(const StartupReportResult& r, const std::string& line)
{
    return std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end();
}

// One snapshot is changed step by step through the branches, so each case inherits what the
// earlier ones left. Moving or removing a case changes the input of those after it.
TEST(StartupReport, Branches)
{
    // A virtual drive on the CD-ROM device manager.
    StartupSnapshot s = Snapshot();
    s.manager = 1;
    s.initDone = true;
    s.managerStatus = 1;
    s.adapters = {{"BN interface 01", "SG_IO /dev/sr*"}};
    s.drives = {{0, 0, 0, 'Z', "TROVAST VIRTUAL CD 1.0"}};
    s.virtualDrives = 1;
    StartupReportResult r = BuildStartupReport(s);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.drivesFound);
    EXPECT_TRUE(r.loadPlugins);
    // Stops the test before the fixed indexes below could reach past the end of the list.
    ASSERT_GE(r.lines.size(), 6u);
    EXPECT_EQ(r.lines[0], "Trovast Digital Audio CD Ripper (Trovast) V 1.00");
    EXPECT_EQ(r.lines[3], "  Found module BNACMD.DLL,\tversion: 1");
    EXPECT_TRUE(Has(r, "  Internal SCSI manager initialization successful !"));
    EXPECT_TRUE(Has(r, "  Number of detected Host adapters: 1"));
    EXPECT_TRUE(Has(r, "  Found Host adapter #01: BN interface 01 (SG_IO /dev/sr*)"));
    EXPECT_TRUE(Has(r, "  Found CDROM device #01 (0, 0, 0, Z): TROVAST VIRTUAL CD 1.0"));

    // Started, but no drive: the report ends with the failure line, buttons stay off.
    s.drives.clear();
    s.virtualDrives = 0;
    r = BuildStartupReport(s);
    EXPECT_FALSE(r.failed);
    // Having no drive is not a failure: failed stays false, and only drivesFound tells that the
    // drive buttons must stay off.
    EXPECT_FALSE(r.drivesFound);
    EXPECT_EQ(r.lines.back(), " No CDROM devices found!");
    EXPECT_TRUE(r.loadPlugins) << "the plug-ins are loaded without a drive too";

    // Neither back end found a host adapter (no /dev/sr*, no image).
    s.initDone = false;
    // The status is shown as hexadecimal without prefix or leading zero: E8 here, 4 in the next
    // case.
    s.managerStatus = 0xE8;
    s.adapters.clear();
    r = BuildStartupReport(s);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.drivesFound);
    // rfind with position 0 looks only at the start, so a result of 0 means that the text begins
    // with these words.
    EXPECT_EQ(r.failureText.rfind("SCSI manager is not initialized properly!\n\nReturning SCSI status: E8\n"
                                  "No host adapter found!\n\n",
                                  0),
              0u);
    EXPECT_NE(r.failureText.find("/dev/sr*"), std::string::npos);
    EXPECT_EQ(r.lines[r.lines.size() - 2], "Previous Operation failed!!!");
    EXPECT_EQ(r.lines.back(), r.failureText);
    EXPECT_FALSE(Has(r, "Trying to get information about Host adapters ..."));  // stopped
    EXPECT_FALSE(r.loadPlugins);

    // The generic-device manager failing with another status.
    s.manager = 0;
    // The adapter list is still empty from the case before, yet the sentence about a missing host
    // adapter must not appear: it depends on the status, not on the list.
    s.managerStatus = 0x04;
    r = BuildStartupReport(s);
    EXPECT_TRUE(r.failed);
    EXPECT_NE(r.failureText.find("Returning SCSI status: 4\n"), std::string::npos);
    EXPECT_NE(r.failureText.find("Go to menu DEVICE->Settings"), std::string::npos);
    EXPECT_EQ(r.failureText.find("No host adapter found!"), std::string::npos);

    // Never started at all.
    s.manager = 1;
    // Status 0 without a completed start means the manager never ran, so a short text without a
    // status number replaces the longer one.
    s.managerStatus = 0;
    r = BuildStartupReport(s);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.failureText, " Can't load internal SCSI manager!");
}

TEST(ViewModes, VisibilitySets)
{
    const auto& all = MainViewControls();
    EXPECT_EQ(all.size(), 51u);
    // A set drops duplicates, so the same count of 51 proves that no control id is listed twice.
    EXPECT_EQ(std::set<int>(all.begin(), all.end()).size(), 51u);
    EXPECT_EQ(VisibleControls(VIEW_EXPERT, true).size(), 51u);
    // With the second argument false, control 10105 is left out even in the expert view, which
    // otherwise shows everything.
    EXPECT_EQ(VisibleControls(VIEW_EXPERT, false).count(10105), 0u);
    EXPECT_EQ(VisibleControls(VIEW_MINIMUM, true), std::set<int>{10108});
    const std::set<int> standard = VisibleControls(VIEW_STANDARD, true);
    for (int id : {10100, 10106, 10107, 10108, 10114, 10147, 10148, 10153, 10154}) EXPECT_EQ(standard.count(id), 1u) << id;
    for (int id : {10115, 10119, 10137, 10138, 10146}) EXPECT_EQ(standard.count(id), 0u) << id;
    // The ids above are samples from both sides; the total catches a control added to or lost from
    // the set without being one of them.
    EXPECT_EQ(standard.size(), 19u);
}

}  // namespace
