#pragma once
// AccurateRip: the checksums the database keeps for each track of a disc
// (v1, v2 and the frame-450 value), computed while the track is read; the
// database's answer for a disc, and how a track's checksums compare with it.
#include <bncddb/HttpGet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bncddb {

/// Samples (stereo pairs of 16 bits) in one sector.
constexpr std::uint64_t kArSamplesPerSector = 588;

/// Checksums of one track as the track's audio goes by. The first audio
/// track of the disc leaves out its first 2939 samples, the last one its last
/// 2940 (a disc of one track both); every sample still counts for the
/// multiplier.
class ArTrackChecksum {
public:
    /// `samples`: the track's length (588 per sector).
    ArTrackChecksum(std::uint64_t samples, bool firstTrack, bool lastTrack);

    /// Audio as read: 16-bit little-endian stereo. Chunks may split a sample;
    /// bytes past the track's length are not counted.
    void Add(const std::uint8_t* pcm, std::size_t bytes);

    std::uint32_t V1() const { return m_v1; }
    std::uint32_t V2() const { return m_v2; }
    /// The v1-style sum over sector 450 of the track (multipliers 1-588),
    /// used to find offsets; only for tracks of at least 451 sectors.
    std::uint32_t Frame450() const { return m_frame450; }
    bool HasFrame450() const { return m_samples >= 451 * kArSamplesPerSector; }
    /// Whether every sample of the track went by.
    bool Complete() const { return m_seen >= m_samples; }

private:
    void Word(std::uint32_t word);

    std::uint64_t m_samples;
    std::uint64_t m_firstCounted;  // multipliers below it are not counted
    std::uint64_t m_lastCounted;   // nor above it
    std::uint64_t m_seen = 0;      // samples so far (the next multiplier - 1)
    std::uint32_t m_v1 = 0, m_v2 = 0, m_frame450 = 0;
    std::uint8_t m_partial[4] = {};
    std::size_t m_partialBytes = 0;
};

/// The v1 checksums every audio track of the disc would have with its audio
/// taken k samples later (-range <= k <= range), from one pass over the
/// disc's audio in any order: what a pressing offset changes. Positions
/// before the first audio track or after the last are silence, as the
/// database assumes. There is no such shortcut for v2.
class ArShiftedSums {
public:
    struct Track {
        std::int64_t start = 0;     // first sample, counted from the disc's address 0
        std::uint64_t samples = 0;  // 588 per sector
        bool first = false, last = false;
    };
    /// `tracks`: the audio tracks in the order of the disc.
    explicit ArShiftedSums(std::vector<Track> tracks, int range = 2940);

    /// The disc's audio from absolute sample `at` (16-bit little-endian
    /// stereo, whole samples; a trailing partial sample is ignored).
    void Add(std::int64_t at, const std::uint8_t* pcm, std::size_t bytes);
    /// Whether every sample the shifted checksums of track `t` need went by.
    bool Ready(int t) const;
    /// Track `t`'s v1 with its audio shifted by `k`; 0 when not ready or out of range.
    std::uint32_t V1(int t, int k) const;
    int Range() const { return m_range; }
    int Tracks() const { return static_cast<int>(m_tracks.size()); }

private:
    struct Window {  // stored samples [base, base + w.size())
        std::int64_t base = 0;
        std::int64_t audioFrom = 0, audioTo = 0;
        std::vector<std::uint32_t> w;
        std::vector<std::uint8_t> seen;
        std::size_t missing = 0;
        mutable std::vector<std::uint32_t> p0, p1;  // prefix sums of w and i*w, built on first use
        void Init(std::int64_t from, std::int64_t to, std::int64_t audioFrom, std::int64_t audioTo);
        void Put(std::int64_t at, const std::uint8_t* pcm, std::size_t samples);
        // Sums of w and i*w over [x, y], both inside or y < x.
        void Sums(std::int64_t x, std::int64_t y, std::uint32_t& s0, std::uint32_t& s1) const;
    };
    struct State {
        Track track;
        std::int64_t lo = 0, hi = 0;  // first and last counted sample at k = 0
        bool empty = false;           // nothing counted
        bool whole = false;           // one window holds every position (a short track)
        Window head, tail;
        std::int64_t midFrom = 0, midTo = 0, midNext = 0;  // [midFrom, midTo): summed as it goes by
        bool midBroken = false;
        std::uint32_t t0 = 0, t1 = 0;
    };
    std::vector<State> m_tracks;
    int m_range;
};

/// The shifts k (-range <= k <= range) at which the frame-450 value of a
/// track starting at absolute sample `trackStart` equals `value`, computed
/// over audio read from absolute sample `at` (whole samples): each match is a
/// candidate read offset correction. A value of 0 matches nothing.
std::vector<int> ArFrame450Shifts(const std::uint8_t* pcm, std::size_t bytes, std::int64_t at, std::int64_t trackStart,
                                  std::uint32_t value, int range);

/// The numbers of a disc's fingerprint "nnn-aaaaaaaa-bbbbbbbb-ffffffff".
struct ArDiscKey {
    int tracks = 0;  // audio tracks
    std::uint32_t id1 = 0, id2 = 0, cddb = 0;
    /// False when the text is not such a fingerprint.
    bool Parse(std::string_view fingerprint);
    std::string Fingerprint() const;
};

struct ArEntry {
    int confidence = 0;
    std::uint32_t crc = 0;       // v1 or v2: the database does not say which
    std::uint32_t frame450 = 0;
};

/// One block of an answer: the disc's numbers, then an entry per track.
struct ArBlock {
    ArDiscKey disc;
    std::vector<ArEntry> entries;
};

/// Reads the database's answer for `disc`. Refused whole (false, `why`) when
/// it is empty, not a whole number of blocks of the disc's size, or any
/// block names another disc.
bool ParseArAnswer(std::string_view body, const ArDiscKey& disc, std::vector<ArBlock>& blocks, std::string* why);

struct ArTrackResult {
    enum Status { kNotPresent, kAccurate, kNotAccurate } status = kNotPresent;
    int version = 0;      // 1 or 2 when accurate
    int confidence = 0;   // of the matching entry
    int highest = 0;      // the highest confidence stored for the track
    int pressingOffset = 0;  // accurate only with the audio taken this many samples later (v1)
};

/// Compares a track's checksums (`track` counted from 0 among the entries)
/// with every block. Accurate when v1 or v2 equals a stored checksum (entries
/// of checksum 0 and confidence 0 hold nothing); not present when no block
/// holds anything for the track.
ArTrackResult MatchArTrack(const std::vector<ArBlock>& blocks, int track, std::uint32_t v1, std::uint32_t v2);

/// The pressing offset of a rip none of whose tracks matched as read: the
/// shift (k != 0) at which the most tracks' shifted v1 equals a stored
/// checksum, nearest to 0 among equals; `entries[t]` is the database entry
/// of `sums`' track t (-1: none). The tracks that match there are set
/// accurate with that pressing offset in `results` (indexed like `sums`).
/// Returns the number of such tracks (0: no shift matches any).
int FindArPressingOffset(const std::vector<ArBlock>& blocks, const ArShiftedSums& sums, const std::vector<int>& entries,
                         std::vector<ArTrackResult>& results, int* offset);

/// The address of a disc's answer under `server` (no slash at its end is
/// needed): "<server>/c/1/2/dBAR-<fingerprint>.bin", the folders being the
/// last three hex digits of id1, last first.
std::string ArAnswerUrl(const std::string& server, const ArDiscKey& disc);

/// The public server.
constexpr const char* kArDefaultServer = "http://www.accuraterip.com/accuraterip";

enum class ArLookup { kFound, kNotInDatabase, kFailed };

/// Asks the server for the disc. `request` gives the proxy, user agent and
/// limits (its url is set here). Found: `blocks` filled; not in the
/// database: the server said 404; failed: `why` says what went wrong (no
/// answer, another status, an answer refused).
ArLookup LookUpAccurateRip(const std::string& server, const ArDiscKey& disc, HttpGetRequest request,
                           std::vector<ArBlock>& blocks, std::string* why);

}  // namespace bncddb
