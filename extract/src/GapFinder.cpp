#include <trvextract/GapFinder.h>

#include <bnrecords/Toc.h>

#include <algorithm>

namespace {

bool Bcd(std::uint8_t b, int& out)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return false;
    out = (b >> 4) * 10 + (b & 0x0F);
    return true;
}

// Neighbours tried on each side when a block's Q cannot be read: drives miss
// a Q now and then (a bad CRC), and a neighbour's answer is as good for a search.
constexpr int kNeighbours = 4;

}  // namespace

bool DecodeQPosition(const std::uint8_t* q, QPosition& out)
{
    if ((q[0] & 0x0F) != 1) return false;  // ADR 1: the position
    int m = 0, s = 0, f = 0;
    if (!Bcd(q[1], out.track) || !Bcd(q[2], out.index) || !Bcd(q[7], m) || !Bcd(q[8], s) || !Bcd(q[9], f))
        return false;
    if (out.track < 1 || s > 59 || f > 74) return false;
    out.control = q[0] >> 4;
    out.lba = (m * 60 + s) * 75 + f - 150;
    return true;
}

bool CGapFinder::PositionNear(int lba, int lo, int hi, QPosition& q)
{
    std::uint8_t bytes[16];
    for (int d = 0; d <= 2 * kNeighbours; ++d) {
        // Outside the range the block itself is tried again: a missed Q
        // is seldom missed twice.
        const int at = std::clamp(lba + (d % 2 ? (d + 1) / 2 : -(d / 2)), lo, hi);
        ++m_reads;
        if (m_drive.ReadQ(at, bytes) != 1 || !DecodeQPosition(bytes, q)) continue;
        // A drive may deliver the Q of another block than asked: its own
        // address says which, and only an answer inside the range helps.
        if (q.lba >= lo && q.lba <= hi) return true;
    }
    return false;
}

template <typename Pred>
int CGapFinder::FirstBlock(int lo, int hi, Pred belongs)
{
    while (lo < hi) {
        QPosition q;
        if (!PositionNear(lo + (hi - lo) / 2, lo, hi - 1, q)) return -1;
        if (belongs(q))
            hi = q.lba;
        else
            lo = q.lba + 1;
    }
    return lo;
}

int CGapFinder::Find(const TOC& toc, std::vector<TrackGaps>& out)
{
    out.clear();
    const int count = std::min<int>(toc.byTracks, 99);
    std::vector<int> ends;  // per entry of `out`: the block after the track
    std::vector<bool> followsAudio;
    for (int i = 0; i < count; ++i) {
        const TOC_TRACK& t = toc.track[i];
        if (!t.bAudio) continue;
        TrackGaps g;
        g.track = i + 1;
        g.start = static_cast<int>(t.msfStart.GetB()) - 150;
        g.pregapStart = g.start;
        const int end = g.start + static_cast<int>(t.msfLength.GetB());
        // The pre-gap lies at the end of the track before when that one is
        // audio and ends where this one starts (not a session's first track).
        bool after = false;
        int lo = g.start;
        if (i == 0) {
            lo = 0;  // audio hidden before track 1 is its pre-gap
        } else if (toc.track[i - 1].bAudio && !out.empty() && out.back().track == i && ends.back() == g.start) {
            lo = out.back().start + 1;
            after = true;
        }
        if (g.start < 0 || end <= g.start) continue;
        QPosition q;
        if (PositionNear(g.start, g.start, end - 1, q) && q.track == g.track) {
            g.found = true;
            g.preEmphasis = (q.control & 0x01) != 0;
            if (lo < g.start) {
                const int first = FirstBlock(lo, g.start, [&](const QPosition& p) { return p.track == g.track; });
                if (first < 0)
                    g.found = false;
                else
                    g.pregapStart = first;
            }
        }
        out.push_back(g);
        ends.push_back(end);
        followsAudio.push_back(after);
    }
    // Index 02 and up lie between INDEX 01 and the next track's pre-gap.
    for (std::size_t n = 0; n < out.size(); ++n) {
        TrackGaps& g = out[n];
        if (!g.found) continue;
        int last = ends[n] - 1;
        if (n + 1 < out.size() && followsAudio[n + 1] && out[n + 1].found) last = out[n + 1].pregapStart - 1;
        QPosition q;
        if (last <= g.start || !PositionNear(last, g.start, last, q)) continue;
        if (q.track != g.track || q.index < 2) continue;
        int from = g.start;
        const int lastIndex = std::min(q.index, 99);
        const int lastAt = q.lba;
        for (int k = 2; k <= lastIndex && from < lastAt; ++k) {
            const int at = FirstBlock(from + 1, lastAt,
                                      [&](const QPosition& p) { return p.track == g.track && p.index >= k; });
            if (at < 0) {
                g.found = false;
                break;
            }
            g.indexes.push_back(at);
            from = at;
        }
    }
    int found = 0;
    for (const TrackGaps& g : out) found += g.found ? 1 : 0;
    if (out.empty() || found == static_cast<int>(out.size())) return 1;
    return found == 0 ? 0 : 2;
}
