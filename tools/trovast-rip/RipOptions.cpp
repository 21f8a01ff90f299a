/*
 * Turns the command line into a RipOptions and holds the usage text that describes it.
 * ParseRipOptions walks the arguments once from left to right, splits "--name=value" forms, and
 * sends each argument down one chain of comparisons that either stores a result in the caller's
 * struct or stops with a message in error. Numbers go through ParseInt, which checks digits and
 * range, and bit rates through IsBitrate as well. Rules that depend on more than one argument wait
 * until the loop is done, because options may come in any order. After an error the struct may be
 * partly filled.
 */
#include "RipOptions.h"

#include <appcore/ConsoleMainView.h>
#include <appcore/FileNaming.h>

#include <cerrno>
#include <cstdlib>

namespace {

// Takes bare digits only, so a sign, a space or an empty text fails. Both bounds are allowed
// values, and value is written only on success, so a refused text leaves the old number in place.
bool ParseInt(const std::string& text, int lo, int hi, int& value)
{
    // Nine digits reach 999999999 at most, which fits a 32-bit long and int, so strtol cannot
    // overflow and the cast below loses nothing.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    value = static_cast<int>(v);
    return true;
}

// The same rates are printed under --bitrate in RipUsage; a change here needs one there.
bool IsBitrate(int v)
{
    for (int b : {32, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320})
        if (v == b) return true;
    return false;
}

}  // namespace

// Hands the text back instead of printing it, so the caller picks the stream. Nothing ties the
// list to the chain in ParseRipOptions, so a new option or a changed range must be entered in both
// places.
const char* RipUsage()
{
    return "usage: trovast-rip [rip] [options]     rip the disc (Record ALL)\n"
           "       trovast-rip toc [options]       show the TOC and the CD information\n"
           "       trovast-rip drives              list the drives\n"
           "       trovast-rip offset [options]    find the drive's read offset correction with\n"
           "                                       a disc the AccurateRip database knows\n"
           "       trovast-rip verify-log FILE     tell whether a rip log is as it was written\n"
           "       trovast-rip --version | --help\n"
           "options:\n"
           "  --tracks LIST        tracks to rip, e.g. 1,3-5 (default: every audio track and\n"
           "                       audio hidden before track 1)\n"
           "  --format FMT         wav, flac, opus, mp3 or ogg (default: the settings')\n"
           "  --bitrate KBPS       32 64 80 96 112 128 160 192 224 256 320\n"
           "  --out DIR            output folder (default: the settings' folder)\n"
           "  --template T         naming template made only of the items\n"
           "                       %y %a %c %n %t %s %h %b %0 %1 %2 %3\n"
           "  --image FILE         rip a CUE sheet or a disc description instead of a drive\n"
           "  --mode MODE          burst, secure or paranoia (default: the settings')\n"
           "  --test-copy          read each track twice and compare the CRCs\n"
           "  --trust-c2           secure mode: a read the drive's C2 pointers call clean\n"
           "                       needs no confirming read\n"
           "  --offset N           the drive's read offset correction in samples\n"
           "  --max-rereads N      re-reads of a block in secure mode at most (2-99)\n"
           "  --drive N|LETTER     the drive (see trovast-rip drives)\n"
           "  --cddb, --no-cddb    ask the CD information services: MusicBrainz and CDDB in the\n"
           "                       settings' order (default: the settings')\n"
           "  --musicbrainz        toc: look the disc up on MusicBrainz and list its releases\n"
           "  --accuraterip, --no-accuraterip\n"
           "                       check the rip against the AccurateRip database (default: the\n"
           "                       settings', on with secure or paranoia reading)\n"
           "  --store              offset: store the correction found for the drive\n"
           "  --drive-offsets FILE offset: also show the correction the drive offset list\n"
           "                       (DriveOffsets.bin) names for the drive\n"
           "  --choose N           take entry N of a list of inexact matches (default 1)\n"
           "  --eject              open the tray afterwards\n"
           "  --overwrite, --yes   replace existing files; answer questions with yes\n"
           "  --playlist           write an M3U playlist of the files beside them\n"
           "  --cue LAYOUT         write a cue sheet beside the files: tracks (one file per\n"
           "                       track, each gap at the end of the track before), single\n"
           "                       (also rips the disc into one file the sheet describes) or\n"
           "                       none (default: the settings')\n"
           "  --log, --no-log      write the rip log beside the files (default: the settings')\n"
           "  --replaygain, --no-replaygain\n"
           "                       write track and album gain tags into the encoded files\n"
           "                       (default: the settings')\n"
           "  --cover, --no-cover  embed the front cover (the lookup's, else cover.jpg or\n"
           "                       folder.jpg in the output folder) into the encoded files\n"
           "                       (default: the settings')\n"
           "  --quiet, --verbose   no progress lines; the full trace on standard error\n"
           "exit status: 0 every track written, 1 a track failed, 2 usage,\n"
           "             3 written, but not all audio could be read with certainty;\n"
           "             verify-log: 0 intact, 1 changed or without its checksum line\n"
           "             129/130/143 ended by SIGHUP/SIGINT/SIGTERM\n";
}

// Fields whose option is not given are left alone, so the defaults are whatever o held on entry.
// When an option that stores a value is repeated, the later one wins: --log --no-log ends with log
// at 0. Help and version return at once, without a look at the arguments after them, but a mistake
// before them is reported first.
ParseResult ParseRipOptions(int argc, const char* const* argv, RipOptions& o, std::string& error)
{
    // Tells a command named by the user from the one o held on entry, so that just the first plain
    // word is read as a command.
    bool commandSeen = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string value;
        bool hasValue = false;
        // Only names with two dashes are split, so "-q=1" stays whole and ends as an unknown
        // argument, and a log file name may hold an equals sign. The cut is at the first one:
        // "--out=a=b" gives the name --out and the value a=b. The value is copied out before a is
        // shortened, since the shortening drops it.
        if (a.rfind("--", 0) == 0) {
            const std::size_t eq = a.find('=');
            if (eq != std::string::npos) {
                value = a.substr(eq + 1);
                a = a.substr(0, eq);
                hasValue = true;
            }
        }
        // Fetches the value from either form: the part after the equals sign, or else the next
        // argument, with i moved on so the loop skips it. The next argument is taken even if it
        // starts with a dash, which is what lets "--offset -30" work. An empty value passes here;
        // options that cannot use one must test for it.
        auto take = [&](std::string& out) {
            if (!hasValue) {
                if (i + 1 >= argc) {
                    error = a + " needs a value";
                    return false;
                }
                value = argv[++i];
            }
            out = value;
            return true;
        };
        // Guards options that are plain switches: "--eject=1" is refused with a message, not
        // quietly taken as --eject.
        auto flag = [&]() {
            if (hasValue) error = a + " takes no value";
            return !hasValue;
        };
        std::string v;
        if (a == "--help" || a == "-h") return ParseResult::Help;
        if (a == "--version") return ParseResult::Version;
        if (a == "--tracks") {
            if (!take(v)) return ParseResult::Error;
            if (!ParseTrackList(v, o.tracks)) {
                error = "bad track list '" + v + "' (e.g. 1,3-5)";
                return ParseResult::Error;
            }
        } else if (a == "--format") {
            if (!take(v)) return ParseResult::Error;
            if (v != "wav" && v != "flac" && v != "opus" && v != "mp3" && v != "ogg") {
                error = "unknown format '" + v + "' (wav, flac, opus, mp3 or ogg)";
                return ParseResult::Error;
            }
            o.format = v;
        } else if (a == "--bitrate") {
            if (!take(v)) return ParseResult::Error;
            // The range is only a first sieve: 100 passes ParseInt and is then refused by
            // IsBitrate. By that time o.bitrate already holds 100, which is harmless only as long
            // as callers drop the options on Error.
            if (!ParseInt(v, 1, 1000, o.bitrate) || !IsBitrate(o.bitrate)) {
                error = "bad bit rate '" + v + "'";
                return ParseResult::Error;
            }
        } else if (a == "--out") {
            if (!take(o.out)) return ParseResult::Error;
            // Reached with "--out=", where take succeeds with an empty value.
            if (o.out.empty()) {
                error = "--out needs a folder";
                return ParseResult::Error;
            }
        } else if (a == "--template") {
            if (!take(o.templ)) return ParseResult::Error;
            // The check answers with a description of what is wrong, and an empty one means the
            // template is accepted.
            const std::string problem = CompiledFilenameProblem(o.templ);
            if (!problem.empty()) {
                error = "bad template '" + o.templ + "': " + problem;
                return ParseResult::Error;
            }
        } else if (a == "--mode") {
            if (!take(v)) return ParseResult::Error;
            if (v != "burst" && v != "secure" && v != "paranoia") {
                error = "unknown read mode '" + v + "' (burst, secure or paranoia)";
                return ParseResult::Error;
            }
            o.mode = v;
        } else if (a == "--offset") {
            if (!take(v)) return ParseResult::Error;
            const bool negative = !v.empty() && v[0] == '-';
            // ParseInt knows no signs, so one leading sign is cut off here and a minus is applied
            // after the range check: "-667" is read as 667 and stored as -667. A lone "-" leaves
            // no digits and "--5" leaves "-5", and both are refused.
            const std::string digits = !v.empty() && (v[0] == '-' || v[0] == '+') ? v.substr(1) : v;
            if (!ParseInt(digits, 0, 3000, o.offset)) {
                error = "bad read offset '" + v + "' (samples from -3000 to 3000)";
                return ParseResult::Error;
            }
            if (negative) o.offset = -o.offset;
            // Zero is a valid correction, so the number alone could not show whether the option
            // was given.
            o.offsetSet = true;
        } else if (a == "--max-rereads") {
            if (!take(v)) return ParseResult::Error;
            if (!ParseInt(v, 2, 99, o.maxRereads)) {
                error = "bad number of re-reads '" + v + "' (2 to 99)";
                return ParseResult::Error;
            }
        } else if (a == "--test-copy") {
            if (!flag()) return ParseResult::Error;
            o.testCopy = true;
        } else if (a == "--trust-c2") {
            if (!flag()) return ParseResult::Error;
            o.trustC2 = true;
        } else if (a == "--store") {
            if (!flag()) return ParseResult::Error;
            o.store = true;
        } else if (a == "--drive-offsets") {
            if (!take(o.driveOffsets)) return ParseResult::Error;
        } else if (a == "--image") {
            if (!take(o.image)) return ParseResult::Error;
        } else if (a == "--drive") {
            if (!take(o.drive)) return ParseResult::Error;
        } else if (a == "--choose") {
            if (!take(v)) return ParseResult::Error;
            if (!ParseInt(v, 1, 9999, o.choose)) {
                error = "bad entry number '" + v + "'";
                return ParseResult::Error;
            }
        } else if (a == "--cue") {
            if (!take(v)) return ParseResult::Error;
            if (v != "none" && v != "tracks" && v != "single") {
                error = "unknown cue sheet layout '" + v + "' (tracks, single or none)";
                return ParseResult::Error;
            }
            o.cue = v;
        } else if (a == "--log" || a == "--no-log") {
            if (!flag()) return ParseResult::Error;
            // 1 and 0 both record an explicit choice. With neither option the field keeps its
            // initial value, which leaves room for the settings' default that RipUsage promises.
            o.log = a == "--log" ? 1 : 0;
        } else if (a == "--accuraterip" || a == "--no-accuraterip") {
            o.accuraterip = a == "--accuraterip" ? 1 : 0;
        } else if (a == "--musicbrainz") {
            o.musicbrainz = true;
        } else if (a == "--replaygain" || a == "--no-replaygain") {
            if (!flag()) return ParseResult::Error;
            o.replayGain = a == "--replaygain" ? 1 : 0;
        } else if (a == "--cover" || a == "--no-cover") {
            if (!flag()) return ParseResult::Error;
            o.cover = a == "--cover" ? 1 : 0;
        } else if (a == "--cddb" || a == "--no-cddb") {
            if (!flag()) return ParseResult::Error;
            o.cddb = a == "--cddb" ? 1 : 0;
        } else if (a == "--eject" || a == "--overwrite" || a == "--yes" || a == "--playlist" || a == "--quiet" ||
                   a == "-q" || a == "--verbose" || a == "-v") {
            if (!flag()) return ParseResult::Error;
            // Picks the field to set by name. The last arm has no test of its own and relies on
            // the condition above, so a switch added there but not here would turn on verbose.
            bool& target = a == "--eject"       ? o.eject
                           : a == "--overwrite" ? o.overwrite
                           : a == "--yes"       ? o.yes
                           : a == "--playlist"  ? o.playlist
                           : (a == "--quiet" || a == "-q") ? o.quiet
                                                           : o.verbose;
            // Must stand before the command case only in meaning, not in order: it needs the
            // command already seen, so the file name has to follow verify-log. A second file name
            // matches neither case and is reported as unknown.
            target = true;
        } else if (!a.empty() && a[0] != '-' && commandSeen && o.command == RipCommand::VerifyLog &&
                   o.logFile.empty()) {
            o.logFile = a;
        } else if (!a.empty() && a[0] != '-' && !commandSeen) {
            commandSeen = true;
            if (a == "rip") o.command = RipCommand::Rip;
            else if (a == "verify-log") o.command = RipCommand::VerifyLog;
            else if (a == "toc") o.command = RipCommand::Toc;
            else if (a == "drives") o.command = RipCommand::Drives;
            else if (a == "offset") o.command = RipCommand::Offset;
            else {
                error = "unknown command '" + a + "'";
                return ParseResult::Error;
            }
        } else {
            error = "unknown argument '" + a + "'";
            return ParseResult::Error;
        }
    }
    // Can be judged only now, since the file name may be separated from its command by options.
    if (o.command == RipCommand::VerifyLog && o.logFile.empty()) {
        error = "verify-log needs the log file";
        return ParseResult::Error;
    }
    // Checked after the loop so that either order of the two is caught.
    if (o.quiet && o.verbose) {
        error = "--quiet and --verbose exclude each other";
        return ParseResult::Error;
    }
    return ParseResult::Ok;
}
