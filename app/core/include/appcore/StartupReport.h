#pragma once
// The start-up report that the main view writes into the trace once the
// drive library has started: banner, system and module versions, the drive
// access method, host adapters and drives. Built from a snapshot of the drive
// library so that every branch is tested without drives.
#include <appcore/MenuModels.h>

#include <string>
#include <vector>

/// What the report needs to know.
struct StartupSnapshot {
    std::string fullName = "Trovast Digital Audio CD Ripper";
    std::string shortName = "Trovast";
    std::string programVersion;
    std::string acmdVersion;
    std::string commonVersion;
    std::string cddbVersion;
    std::string osText;
    /// The manager the library runs (0 generic devices /dev/sg*, 1 CD-ROM
    /// devices /dev/sr*), or the one tried last when neither started.
    int manager = 1;
    bool initDone = false;
    int managerStatus = 0;  // 1 ok, 0xE8 no host adapter, 0 never asked
    struct Adapter {
        std::string identifier;
        std::string managerId;
    };
    std::vector<Adapter> adapters;
    std::vector<DriveMenuEntry> drives;
    /// Disc images served as drives, and images that could not be loaded.
    int virtualDrives = 0;
};

struct StartupReportResult {
    std::vector<std::string> lines;  // in the order they are written
    /// Set when a step failed: the trace then holds "Previous Operation
    /// failed!!!" and this text, which also goes into a warning box.
    bool failed = false;
    std::string failureText;
    /// At least one drive was found: "Read CDInfo" and "Record ALL" are enabled.
    bool drivesFound = false;
    /// The report ran to its end (with or without a drive): the plug-ins
    /// are loaded next. A failed step skips them.
    bool loadPlugins = false;
};

/// Banner and module lines (also what "Clean Trace Window" writes again).
std::vector<std::string> StartupBanner(const StartupSnapshot& s);
StartupReportResult BuildStartupReport(const StartupSnapshot& s);

/// The failure line the report writes before the text.
inline constexpr const char* kPreviousOperationFailed = "Previous Operation failed!!!";
/// Title of the warning box.
inline constexpr const char* kDetectedErrorTitle = "Trovast detected an error";
