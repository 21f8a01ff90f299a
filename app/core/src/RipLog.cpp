/*
 * Writes the text log of a rip and checks later whether it still matches its checksum. BuildRipLog
 * gathers the lines in a Writer, section by section, with a summary counted up along the way, and
 * hands the text to SealRipLog, which appends a SHA-256 line over everything before it.
 * VerifyRipLog splits that last line off again and recomputes the hash. Sealing and checking must
 * agree on the label, its padded width and the upper-case hex digits.
 */
#include <appcore/RipLog.h>

#include <bncommon/UiHost.h>

#include <openssl/evp.h>

#include <cstdint>

namespace {

constexpr const char* kChecksumLabel = "SHA-256";

// Outside text on one line: a line break in a title must not make a line
// that looks like one of the log's own.
std::string OneLine(const std::string& text)
{
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        // Control characters become spaces, while bytes from 0x80 up stay, so UTF-8 text passes
        // unchanged.
        out += u < 0x20 || u == 0x7F ? ' ' : c;
    }
    return out;
}

// Gives 64 upper-case hex digits, or an empty string when the digest fails. A log sealed with the
// empty string is later reported as having no checksum.
std::string Sha256Hex(const std::string& data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(data.data(), data.size(), md, &size, EVP_sha256(), nullptr) != 1) return {};
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) hex += BnFormat("%02X", md[i]);
    return hex;
}

// There are 75 blocks to a second and 4500 to a minute: 5000 blocks give 01:06:50. Negative counts
// are shown as zero.
std::string Msf(int blocks)
{
    if (blocks < 0) blocks = 0;
    return BnFormat("%02d:%02d:%02d", blocks / 4500, blocks / 75 % 60, blocks % 75);
}

class Writer {
public:
    void Value(const std::string& label, const std::string& value)
    {
        std::string line = label;
        // Pads the label so that the values line up; a label that fills the width or exceeds it
        // gets one space to keep it apart from the value.
        if (line.size() < static_cast<std::size_t>(kRipLogLabelWidth)) line.resize(kRipLogLabelWidth, ' ');
        else line += ' ';
        m_text += line + OneLine(value) + "\n";
    }
    void Line(const std::string& text = {}) { m_text += OneLine(text) + "\n"; }
    std::string& Text() { return m_text; }

private:
    std::string m_text;
};

const char* YesNo(bool b) { return b ? "yes" : "no"; }

// One AccurateRip line per checksum: the checksum and what the database says of it.
std::string ArValue(const RipLogTrack& t, int version)
{
    const std::uint32_t sum = version == 1 ? t.report.arV1 : t.report.arV2;
    const std::string head = BnFormat("[%08X] ", sum);
    if (!t.arChecked) return head + "not checked";
    const bncddb::ArTrackResult& r = t.ar;
    switch (r.status) {
    case bncddb::ArTrackResult::kAccurate:
        if (r.version == version && r.pressingOffset != 0)
            return head + BnFormat("accurate with pressing offset %+d, confidence %d of %d", r.pressingOffset,
                                   r.confidence, r.highest);
        if (r.version == version) return head + BnFormat("accurate, confidence %d of %d", r.confidence, r.highest);
        // The match was made with the other checksum version, so the line for this one says "no
        // match" although the track counts as accurate.
        return head + "no match";
    case bncddb::ArTrackResult::kNotAccurate:
        return head + BnFormat("not accurate, confidence of the stored rips up to %d", r.highest);
    case bncddb::ArTrackResult::kNotPresent: break;
    }
    return head + "not present in the database";
}

}  // namespace

// The body has to end with a line break, or the checksum would not start a line of its own and
// VerifyRipLog could not find it. The hash covers that line break but not the checksum line.
std::string SealRipLog(const std::string& body)
{
    std::string label = kChecksumLabel;
    label.resize(kRipLogLabelWidth, ' ');
    return body + label + Sha256Hex(body) + "\n";
}

std::string BuildRipLog(const RipLogInput& in)
{
    Writer w;
    w.Line("Trovast rip log");
    w.Line();
    w.Value("Program", in.program + " " + in.version);
    w.Value("Date", in.date);
    w.Line();
    w.Value("Drive", in.drive.vendor + " " + in.drive.product + " " + in.drive.revision);
    w.Value("Read offset", BnFormat("%+d", in.drive.readOffset));
    // How C2 was used is added only when the drive has it and the mode is Secure; otherwise the
    // line is a bare yes or no.
    w.Value("C2 pointers", std::string(YesNo(in.drive.c2)) +
                               (in.drive.c2 && in.settings.mode == SecureReadMode::Secure
                                    ? (in.settings.useC2 ? (in.settings.trustC2 ? ", used alone" : ", used") : ", not used")
                                    : ""));
    w.Value("Cache", BnFormat("%d KiB", in.drive.cacheKiB) +
                         (in.settings.mode != SecureReadMode::Burst && in.settings.defeatCache ? ", defeated" : ""));
    w.Value("Accurate stream", YesNo(in.drive.accurateStream));
    w.Line();
    w.Value("Read mode", SecureReadModeName(in.settings.mode));
    if (in.settings.mode != SecureReadMode::Burst) {
        w.Value("Agreeing reads", std::to_string(in.settings.agreeingReads));
        w.Value("Maximum re-reads", std::to_string(in.settings.maxRereads));
    }
    w.Value("Test and copy", YesNo(in.settings.testCopy));
    w.Value("Output format", in.format);
    w.Value("Gap detection", in.gapSearch);
    if (!in.cueSheet.empty()) w.Value("Cue sheet", in.cueSheet);
    w.Line();
    w.Line("TOC");
    w.Line(" Track  Start     Length    Start sector  End sector");
    for (const RipLogTocRow& r : in.toc)
        w.Line(BnFormat(" %5d  %s  %s  %12d  %10d%s", r.number, Msf(r.start).c_str(), Msf(r.length).c_str(), r.start,
                        r.start + r.length - 1, r.audio ? "" : "  data"));
    w.Line(BnFormat(" Lead-out %s  %22d", Msf(in.leadOut).c_str(), in.leadOut));
    w.Line();
    w.Value("CDDB disc id", in.cddbId.empty() ? "-" : in.cddbId);
    w.Value("AccurateRip id", in.accurateRipId.empty() ? "-" : in.accurateRipId);
    w.Value("MusicBrainz id", in.musicBrainzId.empty() ? "-" : in.musicBrainzId);
    w.Line();
    auto orDash = [](const std::string& v) { return v.empty() ? std::string("-") : v; };
    w.Value("Artist", orDash(in.artist));
    w.Value("Title", orDash(in.title));
    w.Value("Year", orDash(in.year));
    w.Value("Genre", orDash(in.genre));
    w.Value("Catalog", in.catalog.empty() ? "-" : in.catalog);

    int trustworthy = 0, suspicious = 0;
    for (const RipLogTrack& t : in.tracks) {
        w.Line();
        w.Value("Track", t.number == 0 ? std::string("00 (hidden before track 1)") : BnFormat("%02d", t.number));
        w.Value("File", t.file.empty() ? "-" : t.file);
        w.Value("Result", t.outcome);
        if (t.number > 0) {
            std::string gap = Msf(t.pregapBlocks);
            if (t.preEmphasis) gap += ", pre-emphasis";
            w.Value("Pre-gap", gap);
            for (std::size_t k = 0; k < t.indexes.size(); ++k)
                w.Value(BnFormat("Index %02zu", k + 2), Msf(t.indexes[k]));
        }
        // A track that was not read ends here and adds nothing to `trustworthy`, so the summary
        // can't claim that every track was read with certainty.
        if (!t.read) continue;
        const TrackReadReport& r = t.report;
        w.Value("Peak level", r.PeakText() + " %");
        if (r.tested) w.Value("Test CRC", BnFormat("%08X", r.testCrc));
        w.Value("Copy CRC", BnFormat("%08X", r.copyCrc) +
                                (r.tested ? (r.testCrc == r.copyCrc ? ", matches the test" : ", differs from the test")
                                          : ""));
        if (r.arValid) {
            w.Value("AccurateRip v1", ArValue(t, 1));
            w.Value("AccurateRip v2", ArValue(t, 2));
        }
        w.Value("Re-reads", std::to_string(r.reReads));
        if (r.suspicious.empty()) w.Value("Suspicious", "none");
        // Writes one line per range; an empty list has been given its "none" line just before.
        for (const SuspiciousRange& s : r.suspicious) w.Value("Suspicious", s.Text());
        trustworthy += r.Trustworthy() ? 1 : 0;
        suspicious += static_cast<int>(r.suspicious.size());
    }
    w.Line();
    w.Line("Summary");
    w.Value("Tracks", BnFormat("%zu", in.tracks.size()));
    w.Value("Read with certainty", BnFormat("%d", trustworthy));
    w.Value("Suspicious ranges", BnFormat("%d", suspicious));
    w.Value("AccurateRip", in.accurateRip.empty() ? std::string("not checked") : in.accurateRip);
    w.Value("Outcome", trustworthy == static_cast<int>(in.tracks.size()) ? "every track read with certainty"
                                                                          : "not every track could be read with certainty");
    w.Line();
    return SealRipLog(w.Text());
}

RipLogCheck VerifyRipLog(const std::string& text, std::string& message)
{
    // The last line: the text ends with its line end.
    if (text.empty() || text.back() != '\n') {
        message = "the log does not end with its checksum line (it is cut short)";
        return RipLogCheck::kNoChecksum;
    }
    // The search starts before the final line break and so finds the one that ends the body. For
    // "a\nb\n" it finds position 1, the body is "a\n" and the last line "b".
    const std::size_t lastStart = text.rfind('\n', text.size() - 2);
    const std::size_t bodyEnd = lastStart == std::string::npos ? 0 : lastStart + 1;
    const std::string last = text.substr(bodyEnd, text.size() - 1 - bodyEnd);
    std::string label = kChecksumLabel;
    label.resize(kRipLogLabelWidth, ' ');
    // The length must match exactly. A log converted to CR LF line ends has one character too many
    // here and is reported as having no checksum, not as changed.
    if (last.rfind(label, 0) != 0 || last.size() != label.size() + 64) {
        message = "the last line holds no checksum (\"" + std::string(kChecksumLabel) + "\" and 64 hex digits)";
        return RipLogCheck::kNoChecksum;
    }
    const std::string stored = last.substr(label.size());
    const std::string body = text.substr(0, bodyEnd);
    const std::string actual = Sha256Hex(body);
    std::string upper;
    // Lower-case digits are accepted too: they are raised to match the output of Sha256Hex.
    for (char c : stored) upper += static_cast<char>(c >= 'a' && c <= 'f' ? c - 32 : c);
    if (upper != actual) {
        message = "the checksum on the last line does not match the text above it: the log was changed after "
                  "it was written";
        return RipLogCheck::kChanged;
    }
    message = "the log is as it was written";
    return RipLogCheck::kIntact;
}
