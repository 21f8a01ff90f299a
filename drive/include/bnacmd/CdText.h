#pragma once
/// @file
/// CD-Text: the text packs of READ TOC format 5 (block 0, character code
/// ISO-8859-1), built for the virtual drive and read back for the program.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// The texts of the disc or of one track, UTF-8.
struct CdTextEntry {
    std::string title, performer, songwriter;
    bool Empty() const { return title.empty() && performer.empty() && songwriter.empty(); }
};

/// The CD-Text of a disc: the disc's own texts and those of its tracks.
struct CdTextInfo {
    CdTextEntry disc;
    std::map<int, CdTextEntry> tracks;  // by track number
    bool Empty() const;
};

/// CRC of one pack: CRC-16 (polynomial 1021h) over its first 16 bytes, inverted.
std::uint16_t CdTextPackCrc(const std::uint8_t* pack);

/// The packs (18 bytes each, size information included) for tracks
/// first..last; empty when there is no text.
std::vector<std::uint8_t> EncodeCdTextPacks(const CdTextInfo& text, int firstTrack, int lastTrack);

/// Reads packs back (the READ TOC format 5 answer without its 4-byte header).
/// False with `why` set when a pack's CRC is wrong or the packs are cut off.
bool DecodeCdTextPacks(const std::uint8_t* packs, std::size_t size, CdTextInfo& text, std::string* why = nullptr);
