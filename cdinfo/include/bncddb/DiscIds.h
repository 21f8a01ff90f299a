#pragma once
// The identifiers other disc databases know a disc by, computed from its
// table of contents alone: the AccurateRip fingerprint
// ("nnn-aaaaaaaa-bbbbbbbb-ffffffff") and the MusicBrainz disc id (28
// characters of SHA-1 in base64). Both protocols treat data tracks in their
// own way; the rules are at the functions. Nothing here touches a drive, the
// network or a file.
#include <bnrecords/Toc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bncddb {

/// One entry of a disc's table of contents.
struct DiscTrackStart {
    std::uint32_t address = 0;  // absolute frame of index 01 (block address + 150)
    bool audio = true;
};

/// The table of contents the identifiers are computed from.
struct DiscLayout {
    int firstTrack = 1;                  // number of tracks[0]
    std::vector<DiscTrackStart> tracks;  // every track of every session, in disc order
    std::uint32_t leadOut = 0;           // absolute frame of the lead-out of the last session
};

/// The layout of a TOC record: its tracks (numbered from 1, as the record
/// holds them), their audio flags and its lead-out. A record with no tracks
/// or more than 99 gives a layout without tracks.
DiscLayout DiscLayoutOfToc(const TOC& toc);

/// The AccurateRip fingerprint in lower-case hex: the audio tracks' count,
/// the two sums over the audio tracks' block addresses (tracks numbered
/// among the audio tracks only, so a leading data track is left out) with
/// the disc's true lead-out (the end of the data session on an Enhanced CD),
/// and the CDDB id over every track, data tracks included. Empty when the
/// disc has no audio track or no more than 99 tracks in all.
std::string AccurateRipId(const DiscLayout& disc);
std::string AccurateRipId(const TOC& toc);

/// The MusicBrainz disc id. Data tracks after the last audio track (an
/// Enhanced CD's data session) are left out and the audio ends 11400 blocks
/// before the first of them; a leading data track (Mixed Mode) stays in.
/// Where the lead-out lies before the last track, that track is dropped and
/// the audio ends 11400 blocks before it, as often as needed. Empty when the
/// disc has no audio track, its numbers leave 1..99, its tracks go backwards
/// or past the lead-out, or the lead-out lies beyond 90 minutes.
std::string MusicBrainzDiscId(const DiscLayout& disc);
std::string MusicBrainzDiscId(const TOC& toc);

}  // namespace bncddb
