#pragma once
// What every disc a loader accepts must satisfy: a TOC that fits the record
// (at most 99 tracks, numbered in order, each block after the last, the
// lead-out no later than 255:59.74) and sectors of exactly 2352 bytes.
#include "FuzzSupport.h"

#include <bnacmd/VirtualDrive.h>

#include <memory>

namespace fuzzsupport {

/// Last block address a TOC can hold (MSF 255:59.74 less the 2-second lead-in).
inline constexpr long long kLastAddress = (255LL * 60 + 59) * 75 + 74 - 150;

inline void CheckDisc(const CDiscImage& disc, Bytes& extra)
{
    const auto& tracks = disc.Tracks();
    FUZZ_CHECK(!tracks.empty() && tracks.size() <= 99, "%zu tracks", tracks.size());
    FUZZ_CHECK(disc.LeadOut() > 0 && disc.LeadOut() <= kLastAddress, "lead-out at block %d", disc.LeadOut());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const DiscTrack& t = tracks[i];
        const int end = i + 1 < tracks.size() ? tracks[i + 1].pregapStart : disc.LeadOut();
        FUZZ_CHECK(t.number >= 1 && t.number <= 99, "track number %d", t.number);
        FUZZ_CHECK(i == 0 || t.number == tracks[i - 1].number + 1, "track %d after %d", t.number,
                   tracks[i - 1].number);
        FUZZ_CHECK(t.pregapStart >= 0 && t.pregapStart <= t.start && t.start < end,
                   "track %d: pre-gap %d, start %d, next %d", t.number, t.pregapStart, t.start, end);
        FUZZ_CHECK(i == 0 || t.pregapStart >= tracks[i - 1].start + 1, "track %d overlaps its predecessor",
                   t.number);
        FUZZ_CHECK(!t.indexes.empty() && t.indexes.front() == t.start, "track %d: index 01 is not its start",
                   t.number);
        for (std::size_t k = 1; k < t.indexes.size(); ++k)
            FUZZ_CHECK(t.indexes[k] > t.indexes[k - 1] && t.indexes[k] < end, "track %d: index %zu at %d",
                       t.number, k + 1, t.indexes[k]);
        FUZZ_CHECK(t.isrc.empty() || t.isrc.size() == 12, "track %d: ISRC of %zu characters", t.number,
                   t.isrc.size());
    }
    FUZZ_CHECK(disc.Mcn().empty() || disc.Mcn().size() == 13, "catalogue number of %zu characters",
               disc.Mcn().size());

    // Sectors: each into a buffer of exactly one raw sector, so that a longer
    // write is caught by the address sanitizer.
    auto sector = std::make_unique<std::uint8_t[]>(2352);
    auto read = [&](long long lba) {
        if (lba < 0 || lba >= disc.LeadOut()) return;
        // Between two sessions lie the first one's lead-out and the next
        // one's lead-in: no track, no data.
        if (!disc.Readable(static_cast<int>(lba), 1)) {
            FUZZ_CHECK(disc.TrackAt(static_cast<int>(lba)) == nullptr &&
                           !disc.ReadRaw(static_cast<int>(lba), sector.get()),
                       "block %lld between sessions reads as data", lba);
            return;
        }
        FUZZ_CHECK(disc.TrackAt(static_cast<int>(lba)) != nullptr, "block %lld has no track", lba);
        disc.ReadRaw(static_cast<int>(lba), sector.get());
    };
    for (const DiscTrack& t : disc.Tracks()) {
        read(t.pregapStart);
        read(t.start);
        read(t.start + 1);
    }
    read(disc.LeadOut() - 1);
    for (int i = 0; i < 16 && !extra.Empty(); ++i) read(extra.U32() % (static_cast<std::uint32_t>(disc.LeadOut()) + 1));
    FUZZ_CHECK(!disc.ReadRaw(disc.LeadOut(), sector.get()), "the lead-out block reads as data");
    FUZZ_CHECK(!disc.ReadRaw(-1, sector.get()), "block -1 reads as data");
}

}  // namespace fuzzsupport
