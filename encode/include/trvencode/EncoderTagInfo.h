#pragma once
// The tag texts of one track, read by the ID3 writers and the Ogg Vorbis
// configuration. Every text field is zero-terminated (at most 127 bytes).
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

struct TOC;

struct EncoderTagInfo {
    char szArtist[128];
    char szAlbum[128];
    std::uint8_t byId3Genre;
    char szGenre[128];
    char szYear[128];
    std::uint8_t byTrack;  // track number, from 1 (0: audio hidden before track 1)
    char szTitle[128];
    char szComment[128];
    char szDate[128];     // date and time of the recording
    char szEncoder[128];
};

/// Copies text into a tag field: at most N-1 bytes, cut at a UTF-8 character
/// boundary, always terminated.
template <std::size_t N>
inline void TagSetText(char (&field)[N], const std::string& text)
{
    std::size_t len = text.size();
    if (len > N - 1) {
        len = N - 1;
        // At most the three trailing bytes of one character go back.
        const std::size_t floor = len > 3 ? len - 3 : 0;
        while (len > floor && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    }
    std::memcpy(field, text.data(), len);
    field[len] = '\0';
}

/// Fills the record from the disc and the track (entry `trackIndex`; -1 is
/// audio hidden before track 1, tagged as track 0 "hidden").
/// `encoderText` is the encoder's full name when its version is known, else its
/// name; `now` the time of the recording.
void FillEncoderTagInfo(EncoderTagInfo& info, const TOC& toc, int trackIndex, const std::string& encoderText,
                        std::time_t now);

/// The comments ("KEY=VALUE") of a FLAC or Opus stream: the record's texts,
/// and with the disc also the album artist, the track count, ISRC, the bar
/// code (the disc's media catalogue number), both only when the drive
/// reported them valid, and the disc's ids (CDDB,
/// AccurateRip, MusicBrainz). Empty values are left out.
std::vector<std::string> EncoderComments(const EncoderTagInfo& info, const TOC* toc, int trackIndex);
