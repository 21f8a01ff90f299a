/*
 * Computes AccurateRip checksums of PCM audio, fetches the stored ones for a disc and compares the
 * two. ArTrackChecksum sums one track as its bytes arrive, while ArShiftedSums keeps enough sums
 * and edge samples to give the v1 checksum at a whole range of sample offsets without the audio
 * being read again. LookUpAccurateRip builds the address from the disc key, fetches it and has
 * ParseArAnswer split the body into blocks; MatchArTrack compares these with a track's own
 * checksums, and FindArPressingOffset with the shifted ones. The checksum sums are unsigned 32-bit
 * and wrap, and the shifting and sliding formulas rely on that.
 */
#include <bncddb/AccurateRip.h>

#include <algorithm>
#include <cstdio>

namespace bncddb {

// Samples are counted from 1. The first track starts counting at 5 * 588 = 2940 and the last stops
// 2940 samples before its end, so a last track of 10000 samples counts 1 to 7060. One too short
// for that gets an upper bound of 0 and counts nothing.
ArTrackChecksum::ArTrackChecksum(std::uint64_t samples, bool firstTrack, bool lastTrack)
    : m_samples(samples),
      m_firstCounted(firstTrack ? 5 * kArSamplesPerSector : 1),
      m_lastCounted(lastTrack ? (samples > 5 * kArSamplesPerSector ? samples - 5 * kArSamplesPerSector : 0) : samples)
{
}

// Takes one stereo sample as a 32-bit word and multiplies it by its place in the track. v1 adds
// the low half of the product, v2 both halves: word 0x80000000 at place 3 gives 0x180000000, so v1
// grows by 0x80000000 and v2 by 0x80000001.
void ArTrackChecksum::Word(std::uint32_t word)
{
    // The place moves on for samples that are not counted too, since multipliers follow the
    // position in the track and not the number of samples summed.
    const std::uint64_t m = ++m_seen;
    if (m >= m_firstCounted && m <= m_lastCounted) {
        const std::uint64_t p = static_cast<std::uint64_t>(word) * (m & 0xFFFFFFFFu);
        m_v1 += static_cast<std::uint32_t>(p);
        m_v2 += static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(p >> 32);
    }
    // Sector 450 of the track: samples 264601-265188 counted from 1.
    constexpr std::uint64_t kFrom = 450 * kArSamplesPerSector;
    // The multiplier starts again at 1 here (place 264601 gives 1, place 265188 gives 588), and
    // the limits for first and last tracks do not apply.
    if (m > kFrom && m <= kFrom + kArSamplesPerSector)
        m_frame450 += word * static_cast<std::uint32_t>(m - kFrom);
}

// Takes the track's bytes in order, in pieces of any length. A sample cut by the end of a piece
// waits in m_partial: two calls of 6 bytes sum one sample and keep 2 bytes, then complete that
// sample and sum a third.
void ArTrackChecksum::Add(const std::uint8_t* pcm, std::size_t bytes)
{
    auto word = [](const std::uint8_t* b) {
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    };
    // Finishes the sample the previous call left open. If the input runs out first, bytes is 0 and
    // everything below does nothing, so the open sample simply waits for the next call.
    while (m_partialBytes > 0 && bytes > 0) {
        m_partial[m_partialBytes++] = *pcm++;
        --bytes;
        if (m_partialBytes == 4) {
            m_partialBytes = 0;
            if (m_seen < m_samples) Word(word(m_partial));
        }
    }
    std::size_t whole = bytes / 4;
    // Cut to what the track still lacks, so bytes beyond its length never reach the sums.
    whole = static_cast<std::size_t>(std::min<std::uint64_t>(whole, m_samples > m_seen ? m_samples - m_seen : 0));
    // The run's multipliers are m_seen + 1 ... m_seen + whole: the counted
    // ones and those of sector 450 are summed in loops of their own.
    const std::uint64_t m0 = m_seen + 1, m1 = m_seen + whole;  // first and last multiplier of the run
    // The part of the run that counts. With no overlap c1 lies below c0 and the loop does not run;
    // a run of no samples is covered too, as m1 is then m0 - 1.
    const std::uint64_t c0 = std::max(m0, m_firstCounted), c1 = std::min(m1, m_lastCounted);
    std::uint32_t v1 = 0, v2 = 0;
    for (std::uint64_t m = c0; m <= c1 && c0 <= c1; ++m) {
        const std::uint64_t p = static_cast<std::uint64_t>(word(pcm + 4 * (m - m0))) * (m & 0xFFFFFFFFu);
        v1 += static_cast<std::uint32_t>(p);
        v2 += static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(p >> 32);
    }
    m_v1 += v1;
    m_v2 += v2;
    constexpr std::uint64_t kFrom = 450 * kArSamplesPerSector;  // sector 450: multipliers kFrom + 1 ... kFrom + 588
    const std::uint64_t f0 = std::max(m0, kFrom + 1), f1 = std::min(m1, kFrom + kArSamplesPerSector);
    for (std::uint64_t m = f0; m <= f1 && f0 <= f1; ++m)
        m_frame450 += word(pcm + 4 * (m - m0)) * static_cast<std::uint32_t>(m - kFrom);
    m_seen += whole;
    // This return also guards m_partial: when whole was cut to the track's end, the rest can be
    // far more than 3 bytes. Past this point nothing was cut, so at most 3 bytes remain.
    if (m_seen >= m_samples) return;  // past the track: nothing more counts
    const std::size_t rest = bytes - whole * 4;
    for (std::size_t i = 0; i < rest; ++i) m_partial[m_partialBytes++] = pcm[whole * 4 + i];
}

namespace {
// Puts the little-endian word together from bytes, so the buffer needs no alignment and the byte
// order of the machine does not matter.
std::uint32_t Word32(const std::uint8_t* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
// An absolute sample position as the multiplier arithmetic takes it: modulo 2^32.
std::uint32_t Low32(std::int64_t v) { return static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)); }
}  // namespace

// Covers the samples from `from` up to but not including `to`, in absolute positions, which may
// reach beyond the disc's audio at either end. Those outside start as seen zeros; `missing` counts
// the others and must reach 0 before the window can be used.
void ArShiftedSums::Window::Init(std::int64_t from, std::int64_t to, std::int64_t audioFromSample,
                                 std::int64_t audioToSample)
{
    base = from;
    audioFrom = audioFromSample;
    audioTo = audioToSample;
    const std::size_t n = to > from ? static_cast<std::size_t>(to - from) : 0;
    w.assign(n, 0);
    seen.assign(n, 0);
    missing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t at = from + static_cast<std::int64_t>(i);
        if (at < audioFrom || at >= audioTo) seen[i] = 1;  // silence outside the disc's audio
        else ++missing;
    }
}

// Copies the part of the run that falls into the window. Runs may come in any order and overlap: a
// sample read again replaces the old value, but `missing` drops only the first time.
void ArShiftedSums::Window::Put(std::int64_t at, const std::uint8_t* pcm, std::size_t samples)
{
    const std::int64_t end = at + static_cast<std::int64_t>(samples);
    const std::int64_t wEnd = base + static_cast<std::int64_t>(w.size());
    // Outside the disc's audio it stays silence, whatever a hidden track holds.
    const std::int64_t from = std::max({at, base, audioFrom}), to = std::min({end, wEnd, audioTo});
    for (std::int64_t i = from; i < to; ++i) {
        const auto j = static_cast<std::size_t>(i - base);
        w[j] = Word32(pcm + 4 * static_cast<std::size_t>(i - at));
        if (!seen[j]) {
            seen[j] = 1;
            --missing;
        }
    }
    // Sums takes an empty p0 as the sign to rebuild both arrays, so clearing this one is enough.
    if (from < to) p0.clear();  // the prefix sums are built again when asked
}

// Gives the plain sum (s0) and the sum weighted by absolute position (s1) of samples x to y, both
// included and both inside the window. The first call after a change builds prefix sums, though
// the method is const; later calls only subtract.
void ArShiftedSums::Window::Sums(std::int64_t x, std::int64_t y, std::uint32_t& s0, std::uint32_t& s1) const
{
    s0 = s1 = 0;
    // An empty stretch is a normal request: at the largest shift V1 needs nothing from the head,
    // at the smallest nothing from the tail.
    if (y < x) return;
    if (p0.empty()) {
        p0.assign(w.size() + 1, 0);
        p1.assign(w.size() + 1, 0);
        for (std::size_t i = 0; i < w.size(); ++i) {
            p0[i + 1] = p0[i] + w[i];
            p1[i + 1] = p1[i] + Low32(base + static_cast<std::int64_t>(i)) * w[i];
        }
    }
    // b is one past y. With base 100, x = 102 and y = 104 this is p0[5] - p0[2], the sum of w[2]
    // to w[4].
    const auto a = static_cast<std::size_t>(x - base), b = static_cast<std::size_t>(y - base) + 1;
    s0 = p0[b] - p0[a];
    s1 = p1[b] - p1[a];
}

// Splits each track so that every shift within the range r can be served later. Samples lo + r to
// hi - r count at all shifts and are only summed; the edges are stored. A middle track at 1000
// with 100000 samples and r = 3000 gets a head of -2000 to 3999, a middle of 4000 to 97999 and a
// tail of 98000 to 103999. Tracks must come in disc order, as the first and last set the limits of
// the audio.
ArShiftedSums::ArShiftedSums(std::vector<Track> tracks, int range) : m_range(std::clamp(range, 0, 1 << 20))
{
    if (tracks.empty()) return;
    const std::int64_t audioFrom = tracks.front().start;
    const std::int64_t audioTo = tracks.back().start + static_cast<std::int64_t>(tracks.back().samples);
    const std::int64_t r = m_range;
    for (const Track& t : tracks) {
        State s;
        s.track = t;
        // Multipliers a..b are counted: a = 1 or 2940, b = samples or samples - 2940.
        const auto a = static_cast<std::int64_t>(t.first ? 5 * kArSamplesPerSector : 1);
        const std::int64_t b = static_cast<std::int64_t>(t.samples) -
                               (t.last ? static_cast<std::int64_t>(5 * kArSamplesPerSector) : 0);
        s.empty = b < a;
        s.lo = t.start + a - 1;
        s.hi = t.start + b - 1;
        if (!s.empty) {
            // Here head and tail would overlap, so one window holds the whole stretch. At exactly
            // 2 * r samples the split still works, with an empty middle.
            if (s.hi - s.lo + 1 < 2 * r) {
                s.whole = true;
                s.head.Init(s.lo - r, s.hi + r + 1, audioFrom, audioTo);
            } else {
                s.head.Init(s.lo - r, s.lo + r, audioFrom, audioTo);
                s.tail.Init(s.hi - r + 1, s.hi + r + 1, audioFrom, audioTo);
                s.midFrom = s.midNext = s.lo + r;
                s.midTo = s.hi - r + 1;
            }
        }
        m_tracks.push_back(std::move(s));
    }
}

// Feeds a run of whole samples that starts at absolute position `at`. One run can serve several
// tracks, because the windows reach into the neighbouring tracks.
void ArShiftedSums::Add(std::int64_t at, const std::uint8_t* pcm, std::size_t bytes)
{
    const std::size_t samples = bytes / 4;
    const std::int64_t end = at + static_cast<std::int64_t>(samples);
    for (State& s : m_tracks) {
        if (s.empty || end <= s.lo - m_range || at > s.hi + m_range) continue;
        s.head.Put(at, pcm, samples);
        if (s.whole) continue;
        s.tail.Put(at, pcm, samples);
        // The middle is summed once, in order; a run that starts again at
        // its beginning starts the sums again, one that skips breaks them.
        std::int64_t from = std::max(at, s.midFrom);
        const std::int64_t to = std::min(end, s.midTo);
        if (from >= to) continue;
        // `from` has been raised to midFrom already, so a run that begins before the middle and
        // reaches into it also counts as a fresh start.
        if (from == s.midFrom) {
            s.midNext = s.midFrom;
            s.t0 = s.t1 = 0;
            s.midBroken = false;
        }
        // The samples between midNext and `from` were not summed, so the sums stay unusable until
        // the middle is read again from its beginning.
        if (from > s.midNext) {
            s.midBroken = true;
            continue;
        }
        // Skips what is summed already: with midNext at 5000, a run of 4500 to 5499 adds only 5000
        // to 5499.
        from = std::max(from, s.midNext);
        for (std::int64_t i = from; i < to; ++i) {
            const std::uint32_t w = Word32(pcm + 4 * static_cast<std::size_t>(i - at));
            s.t0 += w;
            s.t1 += Low32(i) * w;
        }
        s.midNext = std::max(s.midNext, to);
    }
}

// Tells whether V1 has all it needs for the track at every shift in the range. A track with
// nothing to count is ready at once, and its checksum is 0.
bool ArShiftedSums::Ready(int t) const
{
    if (t < 0 || t >= Tracks()) return false;
    const State& s = m_tracks[static_cast<std::size_t>(t)];
    if (s.empty) return true;
    if (s.whole) return s.head.missing == 0;
    return s.head.missing == 0 && s.tail.missing == 0 && !s.midBroken && s.midNext == s.midTo;
}

// The v1 checksum of the track as if it began k samples later (earlier when k is negative). The
// sums are weighted by absolute position, so (start + k - 1) times the plain sum is taken off:
// with start 1000 and k = 5, sample 1005 gets 1005 - 1004 = 1. It also returns 0 for a track that
// is not ready or a k out of range, so ask Ready first.
std::uint32_t ArShiftedSums::V1(int t, int k) const
{
    if (!Ready(t) || k < -m_range || k > m_range) return 0;
    const State& s = m_tracks[static_cast<std::size_t>(t)];
    if (s.empty) return 0;
    const std::int64_t lo = s.lo + k, hi = s.hi + k;
    std::uint32_t s0 = 0, s1 = 0;
    if (s.whole) {
        s.head.Sums(lo, hi, s0, s1);
    } else {
        std::uint32_t h0, h1, e0, e1;
        // The head gives what lies before the middle and the tail what lies after it; a positive k
        // takes samples from the head's share and adds them to the tail's.
        s.head.Sums(lo, s.midFrom - 1, h0, h1);
        s.tail.Sums(s.midTo, hi, e0, e1);
        s0 = h0 + s.t0 + e0;
        s1 = h1 + s.t1 + e1;
    }
    // Sample i has multiplier i - (start + k) + 1.
    return s1 - Low32(s.track.start + k - 1) * s0;
}

// Finds every shift k at which the checksum of the track's sector 450 equals `value`, from a
// buffer whose first sample is at absolute position `at`. The first window is summed in full and
// each further one derived from it. A value of 0 gives no shifts.
std::vector<int> ArFrame450Shifts(const std::uint8_t* pcm, std::size_t bytes, std::int64_t at, std::int64_t trackStart,
                                  std::uint32_t value, int range)
{
    std::vector<int> shifts;
    if (value == 0 || range < 0) return shifts;
    const auto n = static_cast<std::int64_t>(bytes / 4);
    constexpr auto L = static_cast<std::int64_t>(kArSamplesPerSector);
    const std::int64_t from = trackStart + 450 * L;  // the window's first sample at k = 0
    // The first k whose whole window lies in the buffer.
    std::int64_t k = std::max<std::int64_t>(-range, at - from);
    // The last k whose window still ends inside the buffer. A buffer that starts 100 samples
    // before `from` and holds 788 allows k from -100 to 100; one shorter than a sector ends up
    // below the first k.
    const std::int64_t last = std::min<std::int64_t>(range, at + n - L - from);
    if (k > last) return shifts;
    auto w = [&](std::int64_t i) { return Word32(pcm + 4 * static_cast<std::size_t>(i - at)); };
    std::uint32_t c = 0, sum = 0;
    for (std::int64_t j = 0; j < L; ++j) {
        const std::uint32_t x = w(from + k + j);
        c += x * static_cast<std::uint32_t>(j + 1);
        sum += x;
    }
    for (;; ++k) {
        if (c == value) shifts.push_back(static_cast<int>(k));
        // Leaves before the slide, which would read one sample past the last window and perhaps
        // past the buffer.
        if (k == last) break;
        // Slide by one: every multiplier drops by one, a new sample comes with L.
        const std::uint32_t out = w(from + k), in = w(from + k + L);
        // This must come before `sum` changes, as it needs the sum of the old window. With L = 3
        // and samples 5, 6, 7 followed by 8, c goes from 38 to 38 - 18 + 24 = 44, which is 6 * 1 +
        // 7 * 2 + 8 * 3.
        c = c - sum + static_cast<std::uint32_t>(L) * in;
        sum = sum - out + in;
    }
    return shifts;
}

// Reads the form that Fingerprint writes, with lower-case hex digits only. After false, id1 and
// id2 may already hold new values, so the key must not be used.
bool ArDiscKey::Parse(std::string_view text)
{
    // nnn-aaaaaaaa-bbbbbbbb-ffffffff
    if (text.size() != 30 || text[3] != '-' || text[12] != '-' || text[21] != '-') return false;
    // Eight hex digits fill exactly 32 bits, so v cannot overflow at the lengths used here.
    auto number = [&text](std::size_t at, std::size_t n, int base, std::uint32_t& out) {
        std::uint32_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        }
        out = v;
        return true;
    };
    std::uint32_t n = 0;
    if (!number(0, 3, 10, n) || n < 1 || n > 99 || !number(4, 8, 16, id1) || !number(13, 8, 16, id2) ||
        !number(22, 8, 16, cddb))
        return false;
    tracks = static_cast<int>(n);
    return true;
}

// Zero-padded to fixed widths, so 1 to 99 tracks give 30 characters, the length Parse insists on.
// The text is also part of the file name in ArAnswerUrl.
std::string ArDiscKey::Fingerprint() const
{
    char text[40];
    std::snprintf(text, sizeof text, "%03d-%08x-%08x-%08x", tracks, id1, id2, cddb);
    return text;
}

namespace {
std::uint32_t Le32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
}  // namespace

// Splits the body into blocks of a 13-byte header (track count and three ids) and 9 bytes per
// track: 12 tracks make 121 bytes, so a body of 242 holds two blocks. It is all or nothing, as any
// refusal empties `blocks`.
bool ParseArAnswer(std::string_view body, const ArDiscKey& disc, std::vector<ArBlock>& blocks, std::string* why)
{
    blocks.clear();
    const std::size_t blockSize = 13 + 9 * static_cast<std::size_t>(disc.tracks);
    auto refuse = [&](const std::string& reason) {
        blocks.clear();
        if (why) *why = reason;
        return false;
    };
    if (disc.tracks < 1 || disc.tracks > 99) return refuse("no disc to compare the answer with");
    if (body.empty() || body.size() % blockSize != 0)
        return refuse("the answer (" + std::to_string(body.size()) + " bytes) is not a whole number of blocks of " +
                      std::to_string(blockSize) + " bytes");
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t at = 0; at < body.size(); at += blockSize) {
        ArBlock block;
        block.disc.tracks = p[at];
        block.disc.id1 = Le32(p + at + 1);
        block.disc.id2 = Le32(p + at + 5);
        block.disc.cddb = Le32(p + at + 9);
        // Each block repeats the disc key; one that differs refuses the whole answer, not just
        // that block.
        if (block.disc.tracks != disc.tracks || block.disc.id1 != disc.id1 || block.disc.id2 != disc.id2 ||
            block.disc.cddb != disc.cddb)
            return refuse("a block of the answer is for another disc (" + block.disc.Fingerprint() + ")");
        for (int t = 0; t < disc.tracks; ++t) {
            const unsigned char* e = p + at + 13 + 9 * static_cast<std::size_t>(t);
            block.entries.push_back({e[0], Le32(e + 1), Le32(e + 5)});
        }
        blocks.push_back(std::move(block));
    }
    return true;
}

// Looks the track (counted from 0) up in all blocks and keeps the best match. `highest` takes in
// entries that do not match too: v1 found at confidence 50 and v2 at 3 gives version 2, confidence
// 3, highest 50.
ArTrackResult MatchArTrack(const std::vector<ArBlock>& blocks, int track, std::uint32_t v1, std::uint32_t v2)
{
    ArTrackResult result;
    bool present = false;
    for (const ArBlock& block : blocks) {
        if (track < 0 || static_cast<std::size_t>(track) >= block.entries.size()) continue;
        const ArEntry& e = block.entries[static_cast<std::size_t>(track)];
        if (e.crc == 0 && e.confidence == 0) continue;  // holds nothing
        present = true;
        result.highest = std::max(result.highest, e.confidence);
        // v2 is tested first, so an entry that equals both checksums counts as version 2.
        const int version = e.crc == v2 ? 2 : e.crc == v1 ? 1 : 0;
        // The best match: v2 before v1, then the higher confidence.
        if (version > 0 && (result.status != ArTrackResult::kAccurate || version > result.version ||
                            (version == result.version && e.confidence > result.confidence))) {
            result.status = ArTrackResult::kAccurate;
            result.version = version;
            result.confidence = e.confidence;
        }
    }
    // A track without an entry in any block keeps the initial status, which sets it apart from one
    // that has entries but no match.
    if (result.status != ArTrackResult::kAccurate && present) result.status = ArTrackResult::kNotAccurate;
    return result;
}

// Tries every shift but 0 and picks the one at which the most tracks match a stored v1 checksum;
// returns that number of tracks. `entries` gives each track's index within a block, and a negative
// or absent one leaves the track out.
int FindArPressingOffset(const std::vector<ArBlock>& blocks, const ArShiftedSums& sums, const std::vector<int>& entries,
                         std::vector<ArTrackResult>& results, int* offset)
{
    // Results already in the vector stay as they are unless a match below replaces them.
    results.resize(static_cast<std::size_t>(sums.Tracks()));
    // The stored checksums per track, for a quick look-up at each shift.
    std::vector<std::vector<const ArEntry*>> stored(static_cast<std::size_t>(sums.Tracks()));
    for (int t = 0; t < sums.Tracks(); ++t) {
        const int e = t < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(t)] : -1;
        if (e < 0 || !sums.Ready(t)) continue;
        // Stored zeros are left out because V1 returns 0 for a track with nothing to count, which
        // would otherwise match them.
        for (const ArBlock& block : blocks)
            if (static_cast<std::size_t>(e) < block.entries.size() && block.entries[static_cast<std::size_t>(e)].crc != 0)
                stored[static_cast<std::size_t>(t)].push_back(&block.entries[static_cast<std::size_t>(e)]);
    }
    int best = 0, bestShift = 0;
    for (int d = 1; d <= sums.Range(); ++d) {
        for (const int k : {d, -d}) {
            int matched = 0;
            for (int t = 0; t < sums.Tracks(); ++t) {
                if (stored[static_cast<std::size_t>(t)].empty()) continue;
                const std::uint32_t v1 = sums.V1(t, k);
                for (const ArEntry* e : stored[static_cast<std::size_t>(t)])
                    if (e->crc == v1) {
                        ++matched;
                        // One match is enough: a track counts once per shift, however many blocks
                        // agree.
                        break;
                    }
            }
            // Only a strictly higher count wins. Shifts are tried as 1, -1, 2, -2 and so on, so a
            // tie goes to the smaller shift, and to the positive one of a pair.
            if (matched > best) {
                best = matched;
                bestShift = k;
            }
        }
    }
    // Without a match neither the entries of `results` nor `offset` are set.
    if (best == 0) return 0;
    for (int t = 0; t < sums.Tracks(); ++t) {
        const std::uint32_t v1 = sums.V1(t, bestShift);
        for (const ArEntry* e : stored[static_cast<std::size_t>(t)]) {
            if (e->crc != v1) continue;
            ArTrackResult& r = results[static_cast<std::size_t>(t)];
            // A result with pressingOffset 0 gives way to the first match found here; after that
            // only a higher confidence replaces it, so 4, 9, 7 ends as 9.
            if (r.status == ArTrackResult::kAccurate && r.pressingOffset != 0 && r.confidence >= e->confidence) continue;
            r.status = ArTrackResult::kAccurate;
            r.version = 1;
            r.confidence = e->confidence;
            r.pressingOffset = bestShift;
        }
    }
    if (offset) *offset = bestShift;
    return best;
}

// The folders are the three lowest hex digits of id1, lowest first: 001a2b3c gives c/3/b.
std::string ArAnswerUrl(const std::string& server, const ArDiscKey& disc)
{
    char folders[8];
    std::snprintf(folders, sizeof folders, "%x/%x/%x", disc.id1 & 0xF, disc.id1 >> 4 & 0xF, disc.id1 >> 8 & 0xF);
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + folders + "/dBAR-" + disc.Fingerprint() + ".bin";
}

// Takes the request by value because it puts its own address in; the proxy, limits and user agent
// stay the caller's. `blocks` holds entries only when the result is kFound.
ArLookup LookUpAccurateRip(const std::string& server, const ArDiscKey& disc, HttpGetRequest request,
                           std::vector<ArBlock>& blocks, std::string* why)
{
    blocks.clear();
    request.url = ArAnswerUrl(server, disc);
    HttpGetAnswer answer;
    if (!HttpGet(request, answer)) {
        if (why) *why = answer.error;
        return ArLookup::kFailed;
    }
    // HttpGet succeeds with any status, so a 404 arrives here as an ordinary answer: the disc is
    // unknown, and `why` is left alone.
    if (answer.status == 404) return ArLookup::kNotInDatabase;
    if (answer.status != 200) {
        if (why) *why = "the server answered with status " + std::to_string(answer.status);
        return ArLookup::kFailed;
    }
    if (!ParseArAnswer(answer.body, disc, blocks, why)) return ArLookup::kFailed;
    return ArLookup::kFound;
}

}  // namespace bncddb
