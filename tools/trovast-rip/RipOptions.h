#pragma once
// The command line of trovast-rip.
#include <set>
#include <string>

enum class RipCommand { Rip, Toc, Drives, Offset, VerifyLog };

struct RipOptions {
    RipCommand command = RipCommand::Rip;
    std::set<int> tracks;    // empty: every audio track
    std::string format;      // "", "wav", "mp3", "ogg" ("": the profile's)
    int bitrate = 0;         // 0: the profile's
    std::string out;         // "": the profile's folder
    std::string templ;       // "": the profile's naming
    std::string image;       // a CUE sheet or disc description
    std::string drive;       // number from 0 or letter; "": the profile's drive
    int cddb = -1;           // -1 the profile's "AskCddb", 0 off, 1 on
    int choose = 1;          // entry of a match list, from 1
    bool musicbrainz = false;  // toc: look the disc up on MusicBrainz and list its releases
    bool eject = false;
    bool overwrite = false;
    bool yes = false;
    bool playlist = false;
    int replayGain = -1;     // -1 the settings' "ReplayGain", 0 off, 1 on
    int cover = -1;          // -1 the settings' "CoverEmbed", 0 off, 1 on
    bool quiet = false;
    bool verbose = false;
    // Secure reading; unset ones come from the settings.
    std::string mode;        // "", "burst", "secure", "paranoia"
    bool testCopy = false;
    bool trustC2 = false;
    bool offsetSet = false;
    int offset = 0;          // read offset correction in samples
    int maxRereads = 0;      // 0: the settings'
    int accuraterip = -1;    // -1 the settings' (on with secure reading), 0 off, 1 on
    // offset: store the correction found for the drive; the drive offset list to consult.
    bool store = false;
    std::string driveOffsets;
    // Files beside the audio; unset ones come from the settings.
    std::string cue;         // "", "none", "tracks", "single"
    int log = -1;            // -1 the settings', 0 off, 1 on
    std::string logFile;     // verify-log: the log to check
};

enum class ParseResult { Ok, Help, Version, Error };

/// Parses the arguments; on Error `error` says why.
ParseResult ParseRipOptions(int argc, const char* const* argv, RipOptions& options, std::string& error);

/// The usage text.
const char* RipUsage();
