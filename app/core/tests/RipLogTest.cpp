// The rip log: its value lines, and the checksum that tells a changed log.
#include <appcore/RipLog.h>

#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace {

// Builds a log input with two tracks that take different paths: track 1 matches its test and is
// found in AccurateRip, while track 2 has a differing test, re-reads, a suspicious range and no
// AccurateRip check. The expected values in the tests below are worked out from these numbers, so
// change them together.
RipLogInput Sample()
{
    RipLogInput in;
    in.program = "trovast-rip";
    in.version = "1.0";
    in.date = "2026-12-18 01:30:00 UTC";
    in.drive = {"TROVAST", "VIRTUAL CD-ROM", "1.00", 6, true, 2048, true};
    in.settings.mode = SecureReadMode::Secure;
    in.settings.testCopy = true;
    in.format = "wav";
    in.gapSearch = "Q sub-channel";
    in.toc = {{1, 0, 855, true}, {2, 855, 1545, true}};
    in.leadOut = 2400;
    in.cddbId = "0A09610A";
    in.artist = "Artist";
    in.title = "Title\nCopy CRC            00000000";  // outside text cannot forge a line
    RipLogTrack t1;
    t1.number = 1;
    t1.file = "01 One.wav";
    t1.outcome = "written";
    t1.read = true;
    t1.report.tested = true;
    t1.report.copyCrc = t1.report.testCrc = 0x1A2B3C4D;
    t1.report.peak = 32768;
    t1.report.arValid = true;
    t1.report.arV1 = 0x11111111;
    t1.report.arV2 = 0x22222222;
    t1.arChecked = true;
    // The match is for checksum version 2, with confidence 7 of 12. That is why the v1 line of
    // this track says "no match" although the track is accurate.
    t1.ar = {bncddb::ArTrackResult::kAccurate, 2, 7, 12};
    // Track 2 starts as a copy, so whatever is not changed below, such as the copy CRC and the
    // peak, is the same in both tracks.
    RipLogTrack t2 = t1;
    t2.number = 2;
    t2.file = "02 Two.wav";
    t2.pregapBlocks = 150;
    t2.preEmphasis = true;
    t2.indexes = {270};
    t2.report.testCrc = 0xDEADBEEF;
    t2.report.reReads = 5;
    t2.report.suspicious = {{588, 1176}};
    t2.arChecked = false;
    in.tracks = {t1, t2};
    in.accurateRip = "1 of 2 tracks accurate (disc 002-0000abcd-0001abcd-0a09610a)";
    return in;
}

// label -> values in order, from lines "<label padded to the column><value>".
std::multimap<std::string, std::string> Values(const std::string& log)
{
    // Track labels occur once per track, so a plain map would lose values. A multimap keeps equal
    // keys in the order they were inserted, which here is the order of the tracks.
    std::multimap<std::string, std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        // Lines that do not reach past the label column hold no value. Longer lines that are not
        // label lines, such as table rows, are cut up as well, but under keys that the tests do
        // not ask for.
        if (line.size() <= static_cast<std::size_t>(kRipLogLabelWidth)) continue;
        std::string label = line.substr(0, kRipLogLabelWidth);
        // For a label of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole label is erased.
        label.erase(label.find_last_not_of(' ') + 1);
        out.emplace(label, line.substr(kRipLogLabelWidth));
    }
    return out;
}

// A label that does not occur gives an empty list, so a missing line shows up as a failed
// comparison.
std::vector<std::string> All(const std::multimap<std::string, std::string>& m, const std::string& label)
{
    std::vector<std::string> v;
    for (auto [a, b] = m.equal_range(label); a != b; ++a) v.push_back(a->second);
    return v;
}

}  // namespace

TEST(RipLog, ValueLinesScriptsCanRead)
{
    const std::string log = BuildRipLog(Sample());
    const auto v = Values(log);
    EXPECT_EQ(All(v, "Copy CRC"), (std::vector<std::string>{"1A2B3C4D, matches the test", "1A2B3C4D, differs from the test"}));
    EXPECT_EQ(All(v, "Test CRC"), (std::vector<std::string>{"1A2B3C4D", "DEADBEEF"}));
    EXPECT_EQ(All(v, "AccurateRip v1"),
              (std::vector<std::string>{"[11111111] no match", "[11111111] not checked"}));
    EXPECT_EQ(All(v, "AccurateRip v2"),
              (std::vector<std::string>{"[22222222] accurate, confidence 7 of 12", "[22222222] not checked"}));
    EXPECT_EQ(All(v, "Peak level"), (std::vector<std::string>{"100.0 %", "100.0 %"}));
    // 150 blocks at 75 per second are 2 seconds. The index below works the same way: 270 = 3 * 75
    // + 45 gives 00:03:45.
    EXPECT_EQ(All(v, "Pre-gap"), (std::vector<std::string>{"00:00:00", "00:02:00, pre-emphasis"}));
    EXPECT_EQ(All(v, "Index 02"), (std::vector<std::string>{"00:03:45"}));
    // The range is held in samples with an exclusive end, at 588 samples per block. 588 to 1175
    // all lie in block 1, so both ends print as 00:00.01.
    EXPECT_EQ(All(v, "Suspicious"), (std::vector<std::string>{"none", "00:00.01-00:00.01"}));
    EXPECT_EQ(All(v, "Re-reads"), (std::vector<std::string>{"0", "5"}));
    EXPECT_EQ(All(v, "Read offset"), (std::vector<std::string>{"+6"}));
    EXPECT_EQ(All(v, "Read mode"), (std::vector<std::string>{"secure"}));
    // The line break in the title became a blank, so the forged text stays in the title's value,
    // and the check of "Copy CRC" above finds two values, not three.
    EXPECT_EQ(All(v, "Title"), (std::vector<std::string>{"Title Copy CRC            00000000"}));
    EXPECT_EQ(All(v, "Read with certainty"), (std::vector<std::string>{"1"}));
    // 855 = 11 * 75 + 30 is the start and 1545 = 20 * 75 + 45 the length; the last block is 855 +
    // 1545 - 1 = 2399.
    EXPECT_NE(log.find("     2  00:11:30  00:20:45           855        2399\n"), std::string::npos) << log;
}

TEST(RipLog, ChecksumTellsAChangedLog)
{
    const std::string log = BuildRipLog(Sample());
    std::string message;
    ASSERT_EQ(VerifyRipLog(log, message), RipLogCheck::kIntact) << message;

    // The checksum is the SHA-256 of every byte above the last line, as sha256sum computes it.
    const std::string dir = testfiles::MakeTempDir("riplog");
    // Searching from size - 2 steps over the log's final line break and finds the one before it,
    // so last is where the checksum line begins.
    const std::size_t last = log.rfind('\n', log.size() - 2) + 1;
    testfiles::WriteFile(dir + "/body", log.substr(0, last));
    int status = 0;
    // sha256sum prints small letters and the log has capitals, so the digits are converted before
    // comparing.
    const std::string sum = testfiles::RunCommand("sha256sum < '" + dir + "/body' | tr a-f A-F", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(log.substr(last + kRipLogLabelWidth, 64), sum.substr(0, 64));

    std::string changedCrc = log;
    // The new value has the same length and makes the test CRC equal the copy CRC, so only the
    // checksum can tell the change.
    changedCrc.replace(changedCrc.find("DEADBEEF"), 8, "1A2B3C4D");
    std::string lowerSum = log;
    for (std::size_t i = last; i < lowerSum.size(); ++i)
        if (lowerSum[i] >= 'A' && lowerSum[i] <= 'F' && i >= last + kRipLogLabelWidth) lowerSum[i] += 32;
    // kChanged needs a complete checksum line at the very end. If that line is gone, cut short or
    // followed by another, the answer is kNoChecksum, even where the text above it is unchanged.
    const struct {
        const char* what;
        std::string text;
        RipLogCheck check;
    } cases[] = {
        {"a CRC changed", changedCrc, RipLogCheck::kChanged},
        {"a line added above", "x\n" + log, RipLogCheck::kChanged},
        {"the checksum in small letters", lowerSum, RipLogCheck::kIntact},
        {"the last line removed", log.substr(0, last), RipLogCheck::kNoChecksum},
        {"cut inside the last line", log.substr(0, log.size() - 5), RipLogCheck::kNoChecksum},
        {"a line after the checksum", log + "Copy CRC            00000000\n", RipLogCheck::kNoChecksum},
        {"empty", "", RipLogCheck::kNoChecksum},
        {"only a checksum line", SealRipLog(""), RipLogCheck::kIntact},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VerifyRipLog(c.text, message), c.check) << message;
        EXPECT_FALSE(message.empty());
    }
}
