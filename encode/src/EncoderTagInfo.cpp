#include <trvencode/EncoderTagInfo.h>

#include <trvencode/FreeSpace.h>

#include <bncommon/UiHost.h>
#include <bnrecords/Toc.h>

void FillEncoderTagInfo(EncoderTagInfo& info, const TOC& toc, int trackIndex, const std::string& encoderText,
                        std::time_t now)
{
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
    TagSetText(info.szDate, BnFormat("%s-%02d-%04d, %02d:%02d:%02d", BnMonthAbbrev(tm.tm_mon), tm.tm_mday,
                                     tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec));
    TagSetText(info.szEncoder, encoderText);
}
