/*
 * Collects the tag data of one track in two steps. FillEncoderTagInfo copies the disc and track
 * texts from the table of contents into fixed fields, and EncoderComments turns those fields into
 * KEY=value lines, adding disc identifiers when a table of contents is given. Empty values produce
 * no line.
 */
#include <trvencode/EncoderTagInfo.h>

#include <trvencode/FreeSpace.h>

#include <bncommon/UiHost.h>
#include <bnrecords/Toc.h>
#include <bncddb/DiscIds.h>

void FillEncoderTagInfo(EncoderTagInfo& info, const TOC& toc, int trackIndex, const std::string& encoderText,
                        std::time_t now)
{
    // Stops at the terminator or at the field's size, so a field filled to its last byte is not
    // read past its end.
    auto text = [](const char* field, std::size_t size) {
        std::size_t n = 0;
        while (n < size && field[n]) ++n;
        return std::string(field, n);
    };
    TagSetText(info.szArtist, text(toc.szArtist, sizeof toc.szArtist));
    TagSetText(info.szAlbum, text(toc.szTitle, sizeof toc.szTitle));
    info.byId3Genre = toc.byId3Genre;
    TagSetText(info.szGenre, text(toc.szGenre, sizeof toc.szGenre));
    TagSetText(info.szYear, text(toc.szYear, sizeof toc.szYear));
    // Index -1 stands for the hidden track, which gets number 0. Other indexes count from zero, so
    // 4 becomes track 5; one outside 0 to 99 falls back to the first track.
    if (trackIndex == -1) {
        info.byTrack = 0;
        TagSetText(info.szTitle, "hidden");
    } else {
        const int index = trackIndex >= 0 && trackIndex < 100 ? trackIndex : 0;
        info.byTrack = static_cast<std::uint8_t>(index + 1);
        TagSetText(info.szTitle, text(toc.track[index].szTitle, sizeof toc.track[index].szTitle));
    }
    TagSetText(info.szComment, "CD ripper: Trovast, Encoder: " + encoderText);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Gives a text such as "Mar-05-2024, 07:08:09"; tm_mon counts from 0, as BnMonthAbbrev
    // expects.
    TagSetText(info.szDate, BnFormat("%s-%02d-%04d, %02d:%02d:%02d", BnMonthAbbrev(tm.tm_mon), tm.tm_mday,
                                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec));
    TagSetText(info.szEncoder, encoderText);
}

std::vector<std::string> EncoderComments(const EncoderTagInfo& info, const TOC* toc, int trackIndex)
{
    auto text = [](const char* field, std::size_t size) {
        std::size_t n = 0;
        while (n < size && field[n]) ++n;
        return std::string(field, n);
    };
    std::vector<std::string> list;
    auto add = [&list](const char* key, const std::string& value) {
        if (!value.empty()) list.push_back(std::string(key) + "=" + value);
    };
    add("TITLE", text(info.szTitle, sizeof info.szTitle));
    add("ARTIST", text(info.szArtist, sizeof info.szArtist));
    add("ALBUM", text(info.szAlbum, sizeof info.szAlbum));
    if (toc) add("ALBUMARTIST", text(info.szArtist, sizeof info.szArtist));
    // The hidden track has number 0 and so gets no TRACKNUMBER line.
    if (info.byTrack > 0) add("TRACKNUMBER", std::to_string(info.byTrack));
    if (toc && toc->byTracks > 0 && toc->byTracks <= 99) add("TRACKTOTAL", std::to_string(toc->byTracks));
    // Players read DATE as the release year; the recording's own date is not one.
    add("DATE", text(info.szYear, sizeof info.szYear));
    add("GENRE", text(info.szGenre, sizeof info.szGenre));
    // These need the disc itself. ISRC and barcode are added only when their valid flags are set,
    // and the track index is checked before it is used on the array.
    if (toc) {
        if (trackIndex >= 0 && trackIndex < toc->byTracks && trackIndex < 99 && toc->track[trackIndex].bIsrcValid)
            add("ISRC", text(toc->track[trackIndex].szIsrc, sizeof toc->track[trackIndex].szIsrc));
        if (toc->bMcnValid) add("BARCODE", text(toc->szMcn, sizeof toc->szMcn));
        add("CDDB_DISCID", text(toc->szDiscId, sizeof toc->szDiscId));
        add("ACCURATERIP_DISCID", bncddb::AccurateRipId(*toc));
        add("MUSICBRAINZ_DISCID", bncddb::MusicBrainzDiscId(*toc));
    }
    add("COMMENT", text(info.szComment, sizeof info.szComment));
    return list;
}
