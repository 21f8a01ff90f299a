/*
 * Reads a disc's table of contents and fills in its artist and titles, first from the store and,
 * if only default names are there, from the disc's CD-Text. The order matters: the store is asked
 * before HoldsDefaultCdInfo judges the names, and the disc ids and the search for hidden audio
 * come after both. ReadDiscAndCdInfo returns -1 when the table can't be read and 1 otherwise;
 * damaged CD-Text is only traced.
 */
#include <appcore/DiscRead.h>

#include <bncddb/CdPlayerIni.h>
#include <bncddb/DiscIds.h>
#include <bncommon/UiHost.h>

#include <cstring>

namespace {

// CD-Text is outside input: a line break or another control character in it
// would end a value of the store's INI files or of a submission early.
std::string CleanText(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F) ? ' ' : c;
    }
    // Control characters are blanks by now, so they are trimmed at the ends too: a line break,
    // "A", a tab and "B" give "A B".
    const std::size_t a = out.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return out.substr(a, out.find_last_not_of(' ') - a + 1);
}

template <std::size_t N>
bool TakeText(char (&field)[N], const std::string& text)
{
    const std::string clean = CleanText(text);
    // A blank text leaves the field as it was, so empty CD-Text does not wipe a name.
    if (clean.empty()) return false;
    TocSetText(field, clean.c_str());
    return true;
}

}  // namespace

bool HoldsDefaultCdInfo(const TOC& toc)
{
    if (std::strcmp(toc.szArtist, CCdPlayerIni::kUnknownArtist) != 0) return false;
    if (std::strcmp(toc.szTitle, CCdPlayerIni::kUnknownTitle) != 0) return false;
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;
    for (int i = 0; i < n; ++i) {
        const TOC_TRACK& t = toc.track[i];
        // One changed title is enough to count as known information; data tracks are not compared.
        if (t.bAudio && BnFormat(CCdPlayerIni::kTrackTitleFormat, i + 1) != t.szTitle) return false;
    }
    return true;
}

bool TakeCdTextAsCdInfo(TOC& toc, const CdTextInfo& text)
{
    bool taken = TakeText(toc.szArtist, text.disc.performer);
    // TakeText stands on the left so that it runs even when taken is already true.
    taken = TakeText(toc.szTitle, text.disc.title) || taken;
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;
    for (int i = 0; i < n; ++i) {
        if (!toc.track[i].bAudio) continue;
        // CD-Text counts tracks by their numbers; entry i is track i + 1.
        const auto it = text.tracks.find(i + 1);
        if (it != text.tracks.end()) taken = TakeText(toc.track[i].szTitle, it->second.title) || taken;
    }
    if (taken) toc.bDataChanged = 1;
    return taken;
}

int ReadDiscAndCdInfo(const CSettings& settings, IViewDrive& drive, IViewCdInfo& cdInfo, TOC& toc,
                      COutput* trace, DiscReadResult& result)
{
    result = DiscReadResult{};
    auto Trace = [trace](const std::string& line) {
        if (trace) trace->WriteLine(line);
    };
    if (drive.ReadToc(toc) != 1) {
        // A failed read may have filled part of the structure; the caller gets it all zero.
        std::memset(static_cast<void*>(&toc), 0, sizeof(TOC));
        return -1;
    }
    Trace("Read TOC and CD Info");
    for (const std::string& warning : drive.ImageWarnings()) Trace("  " + warning);
    result.mediaIdOk = drive.GetMediaId(toc) == 0;
    if (settings.GetInt(SET_READ_ISRC)) {
        for (int i = 0; i < toc.byTracks && i < 99; ++i)
            if (toc.track[i].bAudio) drive.ReadIsrc(toc, i);
    }
    // A disc without audio skips the store, CD-Text, the ids and the search for hidden audio, yet
    // counts as read.
    if (!toc.bAudio) return 1;

    cdInfo.ReadFromIni(toc);
    if (HoldsDefaultCdInfo(toc)) {
        CdTextInfo text;
        const int status = drive.ReadCdText(text);
        // Status 1 with only blank texts takes nothing, and the default names stay.
        if (status == 1 && TakeCdTextAsCdInfo(toc, text)) {
            result.cdTextUsed = true;
            Trace(BnFormat("  CD information taken from the disc's CD-Text: %s / %s", toc.szArtist, toc.szTitle));
        } else if (status == 0) {
            Trace(" The disc's CD-Text is damaged; it is not used");
        }
    }
    cdInfo.ComputeDiscId(toc);
    if (toc.szDiscId[0]) {
        const std::string accurateRip = bncddb::AccurateRipId(toc);
        const std::string musicBrainz = bncddb::MusicBrainzDiscId(toc);
        Trace(" AccurateRip id: " + (accurateRip.empty() ? std::string("-") : accurateRip));
        Trace(" MusicBrainz disc id: " + (musicBrainz.empty() ? std::string("-") : musicBrainz));
    }

    int blocks = 0;
    if (drive.FindHiddenAudio(toc, blocks) == 1 && blocks > 0) {
        result.hiddenBlocks = blocks;
        CMSF start, length;
        start = CMSF::kLeadIn;
        length = blocks;
        Trace(BnFormat("  Hidden audio before track 1: start %s (%06u), length %s (%06u)", start.GetTimeCStr().c_str(),
                       start.GetB(), length.GetTimeCStr().c_str(), length.GetB()));
    }
    return 1;
}
