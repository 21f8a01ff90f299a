/*
 * Works out by how many samples a drive's audio reads are shifted, using the AccurateRip values
 * stored for the disc, and offers to store the correction. DetectReadOffset first reads a short
 * stretch around sector 450 of each long track and collects the shifts at which a stored value
 * matches, then reads whole tracks at the best shifts to confirm one. Both stages take their audio
 * from ReadStream. DetectAndOfferReadOffset wraps this with the TOC, the database lookup and the
 * message boxes. ParseDriveOffsets and FindDriveOffset stand apart: they decode a list of drive
 * offsets and look a drive up in it.
 */
#include <appcore/ReadOffsetDetection.h>

#include <appcore/AccurateRipCheck.h>
#include <bnacmd/Scsi.h>
#include <bncommon/UiHost.h>
#include <trvextract/ScsiRecordDrive.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// One sector is 588 stereo samples of 4 bytes, which gives the 2352 bytes per sector used for the
// buffers below.
constexpr std::int64_t kSector = 588;  // samples

// Reads `samples` samples of the drive's stream from absolute sample `from`
// (whole sectors, the partial ends dropped); positions before the disc or at
// its lead-out and after are silence. Calls `take` with each run of bytes.
bool ReadStream(IRecordDrive& drive, std::int64_t from, std::int64_t samples, std::int64_t leadOut,
                const std::function<void(const std::uint8_t*, std::size_t)>& take, std::string& why)
{
    constexpr int kRun = 26;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kRun) * 2352);
    const std::int64_t end = from + samples;
    // Rounds down for negative positions too, where plain division would round towards zero: from
    // = -100 gives -(687 / 588) = -1, the sector that holds the sample.
    std::int64_t sector = from >= 0 ? from / kSector : -((-from + kSector - 1) / kSector);
    for (; sector * kSector < end; sector += kRun) {
        const std::int64_t first = sector * kSector;
        // The buffer is reused, so it is cleared for each run; whatever the disc does not cover
        // then stays silent instead of repeating the previous run.
        std::fill(buffer.begin(), buffer.end(), 0);
        // The part of this run the disc holds.
        const std::int64_t readFrom = std::max<std::int64_t>(sector, 0);
        const std::int64_t readTo = std::min<std::int64_t>(sector + kRun, leadOut);
        if (readTo > readFrom) {
            const auto count = static_cast<std::uint32_t>(readTo - readFrom);
            std::uint8_t* at = buffer.data() + static_cast<std::size_t>(readFrom - sector) * 2352;
            // A status of 1 is success. A failed run gets one more try before the whole read is
            // given up; runs already handed to `take` are not taken back.
            int status = drive.ReadAudio(static_cast<std::int32_t>(readFrom), count, at, false);
            if (status != 1) status = drive.ReadAudio(static_cast<std::int32_t>(readFrom), count, at, false);
            if (status != 1) {
                why = BnFormat("the drive could not read blocks %lld to %lld", static_cast<long long>(readFrom),
                               static_cast<long long>(readTo - 1));
                return false;
            }
        }
        // Cuts the run to the samples asked for. With from = -100 the first run starts at sample
        // -588, so 488 samples (1952 bytes) are skipped.
        const std::int64_t lo = std::max(from, first), hi = std::min(end, first + kRun * kSector);
        if (hi > lo) take(buffer.data() + (lo - first) * 4, static_cast<std::size_t>(hi - lo) * 4);
    }
    return true;
}

}  // namespace

OffsetDetection DetectReadOffset(IRecordDrive& drive, const TOC& toc, const std::vector<bncddb::ArBlock>& blocks,
                                 const std::function<bool(const std::string&)>& step)
{
    OffsetDetection result;
    std::vector<std::int64_t> starts;
    std::vector<std::uint64_t> lengths;
    const std::vector<int> tracks = ArAudioTracks(toc, &starts, &lengths);
    // The TOC entry after the last track serves as the lead-out. Its MSF address counts the 150
    // blocks before block 0, so they come off to give a block number.
    const std::int64_t leadOut =
        static_cast<std::int64_t>(toc.track[std::min<int>(toc.byTracks, 99)].msfStart.GetB()) - 150;
    // Reports progress and returns false once the caller wants to stop. The outcome is already set
    // by then, so callers just return `result`. An empty `step` means the run can't be cancelled
    // here.
    auto going = [&](const std::string& what) {
        if (!step || step(what)) return true;
        result.outcome = OffsetDetection::kCancelled;
        return false;
    };
    drive.SetReadMode(1);
    // Sets read mode 0 again on every way out, including the early returns for cancelling and
    // failed reads.
    struct ReadModeBack {
        IRecordDrive& d;
        ~ReadModeBack() { d.SetReadMode(0); }
    } back{drive};

    // The frame-450 values of each long track, from every block.
    std::map<int, std::set<std::uint32_t>> wanted;  // index in `tracks` -> values
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // The widest search window runs from 12 sectors before sector 450 to the end of sector
        // 462, so a track of 470 sectors holds it entirely.
        if (lengths[i] < 470 * kSector) continue;  // sector 450 and the sectors around it
        for (const bncddb::ArBlock& b : blocks) {
            const auto e = static_cast<std::size_t>(tracks[i]);
            // `entries` is indexed by the track's place in the TOC, while `wanted` is keyed by its
            // place in `tracks`; the two differ when a track is left out of `tracks`. A zero
            // counts as no value, and the set merges equal values from several blocks.
            if (e < b.entries.size() && b.entries[e].frame450 != 0) wanted[static_cast<int>(i)].insert(b.entries[e].frame450);
        }
    }
    if (wanted.empty()) {
        result.outcome = OffsetDetection::kNoLongTracks;
        return result;
    }
    // Votes per shift: the tracks whose value matched there. Six sectors
    // either side first, twelve when nothing matched.
    std::map<int, std::set<int>> votes;
    // The first pass covers shifts of up to 3528 samples either way, the second up to 7056. The
    // second reads its whole window anew, and runs only while no track has voted.
    for (int sectors : {6, 12}) {
        for (const auto& [i, values] : wanted) {
            if (!going(BnFormat("Looking for the read offset in track %02d", tracks[static_cast<std::size_t>(i)] + 1)))
                return result;
            const std::int64_t range = sectors * kSector;
            // The window is `range` samples before sector 450, the sector itself and `range`
            // samples after it: 13 sectors in the first pass, 25 in the second.
            const std::int64_t from = starts[static_cast<std::size_t>(i)] + 450 * kSector - range;
            std::vector<std::uint8_t> audio;
            audio.reserve(static_cast<std::size_t>(2 * range + kSector) * 4);
            if (!ReadStream(drive, from, 2 * range + kSector, leadOut,
                            [&audio](const std::uint8_t* p, std::size_t n) { audio.insert(audio.end(), p, p + n); },
                            result.why)) {
                result.outcome = OffsetDetection::kReadFailed;
                return result;
            }
            for (std::uint32_t value : values)
                for (int k : bncddb::ArFrame450Shifts(audio.data(), audio.size(), from, starts[static_cast<std::size_t>(i)],
                                                       value, static_cast<int>(range)))
                    votes[k].insert(i);
        }
        if (!votes.empty()) break;
    }
    // The candidates, most votes first, then the smaller shift.
    std::vector<std::pair<int, int>> candidates;  // votes, shift
    for (const auto& [k, voters] : votes) candidates.emplace_back(static_cast<int>(voters.size()), k);
    // A shift seen on three tracks goes before one seen on a single track; among equal votes +6
    // goes before -30.
    std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : std::abs(a.second) < std::abs(b.second);
    });
    const std::size_t audioTracks = tracks.size();
    // At most three candidates are tried, since confirming one means reading whole tracks from the
    // disc.
    for (std::size_t c = 0; c < candidates.size() && c < 3; ++c) {
        const int k = candidates[c].second;
        // Two voters confirm it, the last audio track only when there is no
        // other (its end would need the lead-out).
        std::vector<int> order(votes[k].begin(), votes[k].end());
        std::stable_partition(order.begin(), order.end(),
                              [audioTracks](int i) { return static_cast<std::size_t>(i) + 1 != audioTracks; });
        std::vector<int> confirmed;
        // A voter that fails to confirm is passed over and the next one is tried, until two have
        // confirmed or the voters run out.
        for (int i : order) {
            if (confirmed.size() == 2) break;
            const auto u = static_cast<std::size_t>(i);
            if (!going(BnFormat("Confirming the read offset %+d with track %02d", k, tracks[u] + 1))) return result;
            // The two flags mark the first and last audio track, where AccurateRip leaves some
            // samples at the outer edge out of the checksum.
            bncddb::ArTrackChecksum sum(lengths[u], u == 0, u + 1 == audioTracks);
            // Reading starts `k` samples late, or early when `k` is negative, which is what a
            // drive corrected by `k` would deliver. Where the shift reaches outside the disc,
            // ReadStream supplies silence.
            if (!ReadStream(drive, starts[u] + k, static_cast<std::int64_t>(lengths[u]), leadOut,
                            [&sum](const std::uint8_t* p, std::size_t n) { sum.Add(p, n); }, result.why)) {
                result.outcome = OffsetDetection::kReadFailed;
                return result;
            }
            if (bncddb::MatchArTrack(blocks, tracks[u], sum.V1(), sum.V2()).status == bncddb::ArTrackResult::kAccurate)
                confirmed.push_back(tracks[u]);
        }
        // One confirmation is enough only when the shift has a single voter. With five voters and
        // one confirmed, the candidate is dropped and the next is tried.
        if (confirmed.size() >= std::min<std::size_t>(2, order.size()) && !confirmed.empty()) {
            result.outcome = OffsetDetection::kFound;
            result.offset = k;
            // All voters are listed, whether or not they were read in full; `confirmed` holds just
            // those whose whole checksum matched. Both hold TOC indexes from 0, and
            // OffsetDetectionLines adds 1.
            for (int i : votes[k]) result.voters.push_back(tracks[static_cast<std::size_t>(i)]);
            result.confirmed = confirmed;
            return result;
        }
    }
    result.outcome = OffsetDetection::kNotFound;
    return result;
}

std::vector<std::string> OffsetDetectionLines(const OffsetDetection& r)
{
    auto list = [](const std::vector<int>& tracks) {
        std::string text;
        for (int t : tracks) text += (text.empty() ? "" : ", ") + BnFormat("%02d", t + 1);
        return text;
    };
    switch (r.outcome) {
    case OffsetDetection::kFound:
        return {BnFormat("Read offset correction: %+d samples", r.offset),
                BnFormat("Found on track%s %s, confirmed by the whole checksums of track%s %s",
                         r.voters.size() == 1 ? "" : "s", list(r.voters).c_str(), r.confirmed.size() == 1 ? "" : "s",
                         list(r.confirmed).c_str())};
    case OffsetDetection::kNotFound:
        return {"Read offset: not found (no shift of up to 12 sectors matches the database, or none was confirmed)"};
    case OffsetDetection::kNoLongTracks:
        return {"Read offset: the database holds no value to find it with for this disc (a track of 470 sectors or "
                "more is needed)"};
    case OffsetDetection::kReadFailed: return {"Read offset: " + r.why};
    case OffsetDetection::kCancelled: return {"Read offset: cancelled"};
    }
    return {};
}

std::vector<std::string> DetectAndOfferReadOffset(const CSettings& settings, CScsi& scsi, const CCdrom& cdrom,
                                                  const std::string& userAgent,
                                                  const std::function<bool(const std::string&)>& step, bool* stored)
{
    if (stored) *stored = false;
    std::vector<std::string> lines;
    // Shows `lines` as they stand at the moment of the call, so text added later reaches the
    // returned list but not a box already shown.
    auto show = [&lines](unsigned type) {
        std::string text;
        for (const std::string& l : lines) text += (text.empty() ? "" : "\n") + l;
        return BnMessageBox(text, type, "Detect read offset");
    };
    auto toc = std::make_unique<TOC>();
    if (scsi.ReadToc(cdrom, *toc) != 1 || toc->byTracks == 0) {
        lines.push_back("Read offset: can't read the TOC of the disc in the drive");
        show(MB_OK | MB_ICONEXCLAMATION);
        return lines;
    }
    std::vector<bncddb::ArBlock> blocks;
    const ArDiscCheck lookup = LookUpArDisc(settings, *toc, userAgent, blocks);
    if (lookup.outcome != ArDiscCheck::kChecked) {
        lines = ArCheckLines(lookup);
        if (lookup.outcome == ArDiscCheck::kNoId) lines.push_back("AccurateRip: the disc has no AccurateRip id");
        lines.push_back("The read offset can't be found with this disc: try a disc the database knows.");
        show(MB_OK | MB_ICONEXCLAMATION);
        return lines;
    }
    CScsiRecordDrive drive(scsi, cdrom);
    const OffsetDetection found = DetectReadOffset(drive, *toc, blocks, step);
    lines = OffsetDetectionLines(found);
    if (found.outcome != OffsetDetection::kFound) {
        // A cancelled search brings up no box; its line is still returned.
        if (found.outcome != OffsetDetection::kCancelled) show(MB_OK | MB_ICONEXCLAMATION);
        return lines;
    }
    const std::string section = drive.ProfileSection();
    // Without a profile section there is nowhere to store the value, so the result is shown
    // without the question.
    if (section.empty()) {
        show(MB_OK | MB_ICONINFORMATION);
        return lines;
    }
    const int now = settings.Profile().GetProfileInt(section.c_str(), "ReadOffset", 0);
    lines.push_back(BnFormat("The drive's correction now: %+d. Store %+d for the drive?", now, found.offset));
    if (show(MB_YESNO | MB_ICONQUESTION) == IDYES) {
        const bool ok = settings.Profile().WriteProfileInt(section, "ReadOffset", found.offset);
        if (stored) *stored = ok;
        lines.push_back(ok ? BnFormat("Stored: [%s] ReadOffset=%d", section.c_str(), found.offset)
                           : "Can't store the correction in the settings");
        if (!ok) show(MB_OK | MB_ICONEXCLAMATION);
    }
    return lines;
}

// Each record starts with a signed 16-bit offset, low byte first, followed by a name field of 32
// bytes; the other 35 bytes are skipped. `entries` is emptied first, so a refused list leaves none
// behind.
bool ParseDriveOffsets(const std::string& bytes, std::vector<DriveOffsetEntry>& entries, std::string* why)
{
    constexpr std::size_t kRecord = 69;
    entries.clear();
    if (bytes.empty() || bytes.size() % kRecord != 0) {
        if (why)
            *why = "the list (" + std::to_string(bytes.size()) + " bytes) is not a whole number of records of 69 bytes";
        return false;
    }
    for (std::size_t at = 0; at < bytes.size(); at += kRecord) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        DriveOffsetEntry e;
        // The cast brings back the sign: bytes 9A FF make 0xFF9A = 65434, which becomes -102.
        e.offset = static_cast<std::int16_t>(p[0] | p[1] << 8);
        std::string name(reinterpret_cast<const char*>(p + 2), 32);
        // The name ends at the first zero byte, or after 32 characters when there is none.
        name.resize(::strnlen(name.c_str(), name.size()));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        e.name = name;
        entries.push_back(std::move(e));
    }
    return true;
}

// Compares names without regard to case or outer spaces and returns the first match. The pointer
// leads into `entries`, so it holds only until that vector is changed or destroyed.
const DriveOffsetEntry* FindDriveOffset(const std::vector<DriveOffsetEntry>& entries, const std::string& vendor,
                                        const std::string& product)
{
    auto fold = [](std::string s) {
        const std::size_t a = s.find_first_not_of(' ');
        const std::size_t b = s.find_last_not_of(' ');
        s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string v = fold(vendor), p = fold(product);
    if (p.empty()) return nullptr;
    // The list keeps 32 characters of a name.
    const std::string wanted = fold((v.empty() ? "- " + p : v + " - " + p).substr(0, 32));
    for (const DriveOffsetEntry& e : entries)
        if (fold(e.name) == wanted) return &e;
    return nullptr;
}
