#pragma once
// The about box's texts, the memory figures from the system, and the help and
// web-page commands of the Help menu. No widget.
#include <string>

/// The system's memory status as the about box shows it.
struct MemoryStatus {
    bool ok = false;
    long loadPercent = 0;  // physical memory in use, percent
    long availKiB = 0;
    long totalKiB = 0;
};

/// Reads "MemTotal" and "MemAvailable" (or, on old kernels, "MemFree" plus
/// "Buffers" and "Cached") of a /proc/meminfo text.
MemoryStatus ParseMeminfo(const std::string& text);
/// The status of this machine (from /proc/meminfo).
MemoryStatus SystemMemoryStatus();
/// "Memory used: %2ld%% [free: %ldK/ total: %ldK]"; `format` from a language
/// file is used only when it has the built-in conversions.
std::string AboutMemoryText(const MemoryStatus& m, const std::string& format = std::string());
/// "Trovast, Version %s".
std::string AboutVersionText(const std::string& version, const std::string& format = std::string());

/// The German page, a configuration value like the two strings 59408 and 59409.
inline constexpr const char* kGermanWebPage = "https://www.example.org/trovast/de/";

/// The user guide beside the program: "help/index.html" in the program's
/// folder, else "../share/trovast/help/index.html"; empty when neither exists.
std::string HelpIndexPath(const std::string& programDir);
/// The page of the guide for a dialog or window number (0: the contents).
std::string HelpPageFor(int windowNumber);

/// "file://" and the absolute `path`, percent-encoded.
std::string LocalFileUrl(const std::string& path);
/// Opens a page of the guide; on failure of the opener the hyperlink's error
/// box. The GotoURL result (above 32 only when the opener reported success).
int OpenHelp(const std::string& programDir, int windowNumber = 0);
/// A web-page command: "Can't go to Brannocks homepage.\nError# %i" on failure.
int OpenWebPage(const std::string& url);
