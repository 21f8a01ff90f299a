#pragma once
// The rip log written beside a rip's files: how the disc was read and what
// came of every track, in lines a person reads and a script can take apart
// (a fixed label, then the value), sealed by a last line holding the SHA-256
// of everything above it so that a changed log can be told.
#include <bncddb/AccurateRip.h>
#include <trvextract/SecureRead.h>

#include <string>
#include <vector>

struct RipLogDrive {
    std::string vendor, product, revision;
    int readOffset = 0;      // samples
    bool c2 = false;         // the drive reports C2 error pointers
    int cacheKiB = 0;
    bool accurateStream = false;
};

struct RipLogTrack {
    int number = 0;          // 0: audio hidden before track 1
    std::string file;        // the file written ("" when none)
    std::string outcome;     // "written", "kept", "failed (-3)", ...
    int pregapBlocks = 0;
    bool preEmphasis = false;
    std::vector<int> indexes;  // INDEX 02, 03, ... counted from INDEX 01 in blocks
    bool read = false;       // `report` holds what the read yielded
    TrackReadReport report;
    bool arChecked = false;  // `ar` holds the database's verdict
    bncddb::ArTrackResult ar;
};

struct RipLogTocRow {
    int number = 0;
    int start = 0;   // block address (TOC start - 150)
    int length = 0;  // blocks
    bool audio = true;
};

struct RipLogInput {
    std::string program, version, date;
    RipLogDrive drive;
    SecureReadSettings settings;
    std::string format;     // "wav", "flac", ...
    std::string gapSearch;  // how the gaps were found ("Q sub-channel", "not searched", ...)
    std::vector<RipLogTocRow> toc;
    int leadOut = 0;        // block address of the lead-out
    std::string cddbId, accurateRipId, musicBrainzId;
    std::string artist, title, year, genre, catalog;
    std::vector<RipLogTrack> tracks;
    std::string accurateRip;  // the disc's AccurateRip verdict ("3 of 4 tracks accurate ..."; "": not checked)
    std::string cueSheet;   // the sheet's file name, "" when none
};

/// The log's text (UTF-8, LF line ends), its last line the checksum.
/// Texts from outside (CD information, file names) cannot start a line of
/// their own: control characters become blanks.
std::string BuildRipLog(const RipLogInput& log);

/// Appends the checksum line to `body` (which ends with a line end).
std::string SealRipLog(const std::string& body);

enum class RipLogCheck { kIntact = 0, kChanged = 1, kNoChecksum = 2 };
/// Whether the log is as it was written; `message` says what is wrong.
RipLogCheck VerifyRipLog(const std::string& text, std::string& message);

/// Width of the label column: values begin at this column.
inline constexpr int kRipLogLabelWidth = 20;
