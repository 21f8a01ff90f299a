// The command line of trovast-rip: what is taken, what is refused.
#include "RipOptions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hands the parser an argument list laid out as in main. The vector is taken by value, so the
// inserted program name never reaches the caller's list. No closing null pointer follows the
// arguments, so the parser has to stop at argc.
ParseResult Parse(std::vector<const char*> args, RipOptions& o, std::string& error)
{
    args.insert(args.begin(), "trovast-rip");
    return ParseRipOptions(static_cast<int>(args.size()), args.data(), o, error);
}

// One long command line sets an option of nearly every kind; the shorter ones after it check
// signs, commands, switches and the defaults that leave a choice to the profile or settings.
TEST(RipOptions, ValuesAreTakenInBothForms)
{
    RipOptions o;
    std::string error;
    // The value may be the next argument or follow an equals sign, and both forms are mixed here
    // on purpose.
    ASSERT_EQ(Parse({"rip", "--tracks", "1,3-5", "--format=ogg", "--bitrate", "160", "--out", "/music",
                     "--template=%a%b%n%t", "--image", "d.cue", "--drive=E", "--no-cddb", "--choose", "2",
                     "--eject", "--overwrite", "--playlist", "--quiet"},
                    o, error),
              ParseResult::Ok)
        << error;
    EXPECT_EQ(o.command, RipCommand::Rip);
    // A single number and an inclusive range are merged: "1,3-5" gives 1, 3, 4 and 5.
    EXPECT_EQ(o.tracks, (std::set<int>{1, 3, 4, 5}));
    EXPECT_EQ(o.format, "ogg");
    EXPECT_EQ(o.bitrate, 160);
    EXPECT_EQ(o.out, "/music");
    EXPECT_EQ(o.templ, "%a%b%n%t");
    EXPECT_EQ(o.image, "d.cue");
    EXPECT_EQ(o.drive, "E");
    EXPECT_EQ(o.cddb, 0);
    EXPECT_EQ(o.choose, 2);
    EXPECT_TRUE(o.eject && o.overwrite && o.playlist && o.quiet);
    EXPECT_FALSE(o.yes || o.verbose);
    EXPECT_TRUE(o.mode.empty() && !o.offsetSet && !o.testCopy && !o.trustC2 && o.maxRereads == 0);  // the settings decide

    RipOptions r;
    // No command word is given here, and the options are still accepted. The negative offset is
    // joined with an equals sign, so its minus cannot be mistaken for the start of an option.
    ASSERT_EQ(Parse({"--mode", "paranoia", "--offset=-1164", "--max-rereads", "8", "--test-copy", "--trust-c2"}, r, error),
              ParseResult::Ok)
        << error;
    EXPECT_EQ(r.mode, "paranoia");
    EXPECT_TRUE(r.offsetSet && r.testCopy && r.trustC2);
    EXPECT_EQ(r.offset, -1164);
    EXPECT_EQ(r.maxRereads, 8);
    // An explicit plus sign is accepted, as drive offsets are often written with one.
    ASSERT_EQ(Parse({"--offset", "+6"}, r, error), ParseResult::Ok);
    EXPECT_EQ(r.offset, 6);

    RipOptions c;
    ASSERT_EQ(Parse({"--cue=single", "--no-log"}, c, error), ParseResult::Ok) << error;
    EXPECT_EQ(c.cue, "single");
    EXPECT_EQ(c.log, 0);
    RipOptions v;
    ASSERT_EQ(Parse({"verify-log", "rip.log"}, v, error), ParseResult::Ok) << error;
    EXPECT_EQ(v.command, RipCommand::VerifyLog);
    EXPECT_EQ(v.logFile, "rip.log");
    // verify-log takes exactly one file, --cue refuses a word outside its list, and --log is a
    // switch that takes no value.
    for (auto bad : std::vector<std::vector<const char*>>{
             {"verify-log"}, {"verify-log", "a.log", "b.log"}, {"--cue", "image"}, {"--log=yes"}}) {
        RipOptions b;
        EXPECT_EQ(Parse(bad, b, error), ParseResult::Error) << bad.front();
    }

    RipOptions d;
    ASSERT_EQ(Parse({}, d, error), ParseResult::Ok);
    EXPECT_TRUE(d.cue.empty() && d.log == -1);  // the settings decide
    EXPECT_EQ(d.command, RipCommand::Rip);
    EXPECT_EQ(d.cddb, -1);  // the profile decides
    EXPECT_TRUE(d.format.empty() && d.tracks.empty());
    for (const char* format : {"flac", "opus"}) {
        ASSERT_EQ(Parse({"--format", format}, d, error), ParseResult::Ok) << error;
        EXPECT_EQ(d.format, format);
    }
    EXPECT_EQ(d.replayGain, -1);  // the settings decide
    ASSERT_EQ(Parse({"--no-replaygain"}, d, error), ParseResult::Ok) << error;
    EXPECT_EQ(d.replayGain, 0);
    // Of two opposite switches the last one wins: --replaygain after --no-replaygain gives 1, and
    // --cover followed by --no-cover below gives 0.
    ASSERT_EQ(Parse({"--no-replaygain", "--replaygain"}, d, error), ParseResult::Ok) << error;
    EXPECT_EQ(d.replayGain, 1);
    EXPECT_EQ(Parse({"--replaygain=1"}, d, error), ParseResult::Error);
    EXPECT_EQ(d.cover, -1);
    ASSERT_EQ(Parse({"--cover", "--no-cover"}, d, error), ParseResult::Ok) << error;
    EXPECT_EQ(d.cover, 0);
    ASSERT_EQ(Parse({"toc", "--cddb"}, d, error), ParseResult::Ok);
    EXPECT_EQ(d.command, RipCommand::Toc);
    EXPECT_EQ(d.cddb, 1);
    EXPECT_EQ(Parse({"drives"}, d, error), ParseResult::Ok);
    EXPECT_EQ(d.command, RipCommand::Drives);
    ASSERT_EQ(Parse({"offset", "--store", "--drive-offsets", "DriveOffsets.bin"}, d, error), ParseResult::Ok) << error;
    EXPECT_EQ(d.command, RipCommand::Offset);
    EXPECT_TRUE(d.store);
    EXPECT_EQ(d.driveOffsets, "DriveOffsets.bin");
    EXPECT_EQ(Parse({"offset", "--store=1"}, d, error), ParseResult::Error);
    EXPECT_EQ(Parse({"--version"}, d, error), ParseResult::Version);
    // Help is reported even after a valid command word, so the caller can print the usage without
    // running that command.
    EXPECT_EQ(Parse({"toc", "--help"}, d, error), ParseResult::Help);
}

TEST(RipOptions, BadArgumentsAreUsageErrorsWithAReason)
{
    // Each row pairs arguments with a fragment of the expected message. Several numbers lie beyond
    // 32 bits and would look ordinary if cut down: 4294967298 would become 2 and -4294967290 would
    // become 6, so the range has to be checked before narrowing.
    const struct {
        std::vector<const char*> args;
        const char* reason;
    } cases[] = {
        {{"--format", "aac"}, "unknown format"},
        {{"--format"}, "needs a value"},
        {{"--bitrate", "100"}, "bad bit rate"},
        {{"--bitrate", "4294967488"}, "bad bit rate"},  // 192 after a 32-bit wrap
        {{"--bitrate", "-192"}, "bad bit rate"},
        {{"--tracks", "0"}, "bad track list"},
        {{"--template", "%b%n"}, "bad template"},
        {{"--template", ""}, "bad template"},
        // Literal characters: the check once let these through to be read as items.
        {{"--template", "/etc/%t"}, "may only be made of items"},
        {{"--template", "Track %n"}, "may only be made of items"},
        {{"--template", "%n%x"}, "may only be made of items"},
        {{"--choose", "0"}, "bad entry number"},
        {{"--out", ""}, "needs a folder"},
        {{"--eject=1"}, "takes no value"},
        {{"burn"}, "unknown command"},
        {{"rip", "toc"}, "unknown argument"},
        {{"--frobnicate"}, "unknown argument"},
        {{"--quiet", "--verbose"}, "exclude each other"},
        {{"--mode", "careful"}, "unknown read mode"},
        {{"--offset", "3001"}, "bad read offset"},
        {{"--offset", "--6"}, "bad read offset"},
        {{"--offset", "6x"}, "bad read offset"},
        {{"--offset", "-4294967290"}, "bad read offset"},
        {{"--max-rereads", "1"}, "bad number of re-reads"},
        {{"--max-rereads", "4294967298"}, "bad number of re-reads"},
        {{"--test-copy=1"}, "takes no value"},
    };
    for (const auto& c : cases) {
        // Fresh options and a fresh message for each row, so that a reason left by an earlier row
        // cannot satisfy the check.
        RipOptions o;
        std::string error;
        EXPECT_EQ(Parse(c.args, o, error), ParseResult::Error) << c.args.front();
        // Only a fragment is searched for, which leaves the rest of the wording free to change.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.args.front() << ": " << error;
    }
}

}  // namespace
