/*
 * Stores a disc's texts in two ini files, in a section named by its media id: artist, title and
 * track titles in one, and the category, genre, year, extended texts and track times in the other.
 * WriteToIni updates both files from the record. ReadFromIni sets defaults first and lays the
 * stored values over them, so what was never stored keeps its placeholder. The category and genre
 * helpers translate between names and codes and decide which stored names are accepted.
 */
#include <bncddb/CdPlayerIni.h>

#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <bncommon/TextCodec.h>
#include <bncommon/UiHost.h>

#include <cctype>
#include <string_view>

namespace {

bool EqualNoCase(std::string_view a, const char* b)
{
    std::string_view bv(b);
    if (a.size() != bv.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(bv[i])))
            return false;
    }
    return true;
}

// The cast matters for UTF-8 text: toupper is undefined for negative values other than EOF, which
// bytes above 127 become where char is signed.
std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Start of a track in frames, lead-in included.
long Frames(const CMSF& msf) { return static_cast<long>(msf.GetB()); }

}  // namespace

// Resets the texts and markers but not the layout: track count, start times and ids stay, as the
// other methods need them.
void CCdPlayerIni::SetDefaults(TOC& toc)
{
    TocSetText(toc.szArtist, kUnknownArtist);
    TocSetText(toc.szTitle, kUnknownTitle);
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;
    for (int i = 0; i < n; ++i) {
        TOC_TRACK& t = toc.track[i];
        if (t.bAudio)
            TocSetText(t.szTitle, BnFormat(kTrackTitleFormat, i + 1).c_str());
        else
            TocSetText(t.szTitle, kDataTrackTitle);
        t.szExtT[0] = '\0';
    }
    toc.bDataChanged = 0;
    toc.nRevision = 0;
    // The category index and genre code go with the names set beside them; change them in pairs.
    toc.byCategory = 9;
    TocSetText(toc.szCategory, "rock");
    toc.byId3Genre = 17;
    TocSetText(toc.szGenre, "Rock");
    toc.szYear[0] = '\0';
    toc.szExtD[0] = '\0';
}

// Returns 1 only when both files were written. The record itself may change too: szExtD can gain
// genre and year markers, and bDataChanged is then set.
int CCdPlayerIni::WriteToIni(TOC& toc) const
{
    const std::string section = toc.szMediaId;
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;

    // Both files are read before anything changes: a file that exists but
    // cannot be read would be replaced by this one disc, so then nothing is
    // written (and the record keeps its markers as they were).
    CIniFile ini;
    ini.SetPath(kPlayerFile);
    CIniFile ext;
    ext.SetPath(kExtFile);
    // Only this disc's section is read and replaced; the other discs' bytes
    // are copied as they stand.
    if (!ini.ReadSectionForUpdate(section) || !ext.ReadSectionForUpdate(section)) return 0;

    ini.SetValue(section, "artist", toc.szArtist);
    ini.SetValue(section, "title", toc.szTitle);
    ini.SetValue(section, "numtracks", BnFormat("%d", toc.byTracks));
    ini.SetValue(section, "numplay", BnFormat("%d", toc.byTracks));
    // Track keys count from 0, so the first track's title is under "0". Data tracks are not
    // stored.
    for (int i = 0; i < n; ++i) {
        if (toc.track[i].bAudio) ini.SetValue(section, BnFormat("%d", i), toc.track[i].szTitle);
    }
    // Both files are always attempted; a file that could not be replaced
    // keeps its old contents and the write counts as failed.
    bool written = ini.WriteSection();

    // Added only when no such marker is there in any letter case, so repeated writes do not pile
    // them up. An empty szExtD with genre 17 becomes " ID3G:  17".
    if (Upper(toc.szExtD).find("ID3G:") == std::string::npos) {
        std::string extd = BnFormat("%s ID3G: %3d", toc.szExtD, toc.byId3Genre);
        TocSetText(toc.szExtD, BnCutUtf8(extd, 500).c_str());
        toc.bDataChanged = 1;
    }
    if (Upper(toc.szExtD).find("YEAR:") == std::string::npos && std::string_view(toc.szYear).size() == 4) {
        std::string extd = BnFormat("%s YEAR: %s", toc.szExtD, toc.szYear);
        TocSetText(toc.szExtD, BnCutUtf8(extd, 500).c_str());
        toc.bDataChanged = 1;
    }

    // These values are set after the markers are added, so ExtD and DataChanged reach the file in
    // their new state.
    ext.SetValue(section, "DiscId", toc.szDiscId);
    ext.SetValueI(section, "Revision", toc.nRevision);
    ext.SetValueI(section, "DataChanged", toc.bDataChanged);
    ext.SetValue(section, "Category", toc.szCategory);
    ext.SetValue(section, "Genre", toc.szGenre);
    ext.SetValue(section, "Year", toc.szYear);
    if (toc.szExtD[0]) ext.SetValue(section, "ExtD", toc.szExtD);
    for (int i = 0; i < n; ++i) ext.SetValue(section, BnFormat("EXTT%d", i), toc.track[i].szExtT);
    for (int i = 0; i < n; ++i) {
        if (!toc.track[i].bAudio) continue;
        const CMSF& start = toc.track[i].msfStart;
        ext.SetValue(section, BnFormat("%02dOffset", i), start.GetTimeCStr());
        // The entry after the last track must hold the lead-out, since its start ends that track.
        const long length = Frames(toc.track[i + 1].msfStart) - Frames(start);
        // A lead-out before the track start would make a negative length; store 0.
        ext.SetValue(section, BnFormat("%02dLength", i),
                     BlockText(length > 0 ? static_cast<unsigned long>(length) : 0));
    }
    // WriteSection stands first so that it runs even when the first file failed; the other way
    // round && would skip it.
    written = ext.WriteSection() && written;
    return written ? 1 : 0;
}

// False means only that the record has no media id; it holds the defaults then. True does not say
// that the disc was found in the files.
bool CCdPlayerIni::ReadFromIni(TOC& toc) const
{
    SetDefaults(toc);
    const std::string section = toc.szMediaId;
    if (section.empty()) return false;
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;

    CIniFile ini;
    // Stores copied from older systems hold 8-bit text: read as CP1252 where
    // it is not UTF-8, so every reader of the record sees the same text.
    auto get = [&ini, &section](const std::string& key) { return BnStoredToUtf8(ini.GetValue(section, key, "")); };
    ini.SetPath(kPlayerFile);
    ini.ReadSection(section);
    std::string text = get("artist");
    if (!text.empty()) TocSetText(toc.szArtist, text.c_str());
    text = get("title");
    if (!text.empty()) TocSetText(toc.szTitle, text.c_str());
    for (int i = 0; i < n; ++i) {
        if (!toc.track[i].bAudio) continue;
        text = get(BnFormat("%d", i));
        if (!text.empty()) TocSetText(toc.track[i].szTitle, text.c_str());
    }

    // `get` refers to this same object, so from here on it reads the second file; everything from
    // the first must have been fetched before.
    ini.Reset();
    ini.SetPath(kExtFile);
    ini.ReadSection(section);
    toc.bDataChanged = ini.GetValueI(section, "DataChanged", 0);
    toc.nRevision = ini.GetValueI(section, "Revision", 0);

    // Unlike the artist and title, an empty value is written here as well, and the check below
    // turns it into the default.
    TocSetText(toc.szCategory, get("Category").c_str());
    if (!IsValidCategory(toc.szCategory)) TocSetText(toc.szCategory, "rock");
    toc.byCategory = GetCategoryIndex(toc.szCategory);

    TocSetText(toc.szGenre, get("Genre").c_str());
    // An unknown genre falls back to the one tied to the category, so the category has to be
    // settled first.
    if (!IsValidGenre(toc.szGenre)) TocSetText(toc.szGenre, GetGenreName(kBnCddbCategories[toc.byCategory].byCode).c_str());
    toc.byId3Genre = GetGenreCode(toc.szGenre);

    text = get("Year");
    if (!text.empty()) TocSetText(toc.szYear, BnCutUtf8(text, 4).c_str());
    text = get("ExtD");
    if (!text.empty()) TocSetText(toc.szExtD, text.c_str());
    for (int i = 0; i < n; ++i) {
        if (!toc.track[i].bAudio) continue;
        TocSetText(toc.track[i].szExtT, get(BnFormat("EXTT%d", i)).c_str());
    }
    return true;
}

int CCdPlayerIni::IsValidCategory(const std::string& name) { return GetCategoryIndex(name) != 255 ? 1 : 0; }

int CCdPlayerIni::IsValidGenre(const std::string& name) { return GetGenreCode(name) != 255 ? 1 : 0; }

// The index is the position in the table, with case ignored; 255 means no such category, so
// reordering the table changes what stored indexes mean.
unsigned char CCdPlayerIni::GetCategoryIndex(const std::string& name)
{
    for (std::size_t i = 0; i < kBnCddbCategoryCount; ++i) {
        if (EqualNoCase(name, kBnCddbCategories[i].szName)) return static_cast<unsigned char>(i);
    }
    return 255;
}

std::string CCdPlayerIni::GetCategoryName(unsigned char index)
{
    return index < kBnCddbCategoryCount ? kBnCddbCategories[index].szName : "";
}

// Unlike a category, a genre is known by the code in its row and not by its position; 255 again
// means not found.
unsigned char CCdPlayerIni::GetGenreCode(const std::string& name)
{
    for (const BnCddbTableRow& row : kBnCddbGenres) {
        if (EqualNoCase(name, row.szName)) return row.byCode;
    }
    return 255;
}

std::string CCdPlayerIni::GetGenreName(unsigned char code)
{
    for (const BnCddbTableRow& row : kBnCddbGenres) {
        if (row.byCode == code) return row.szName;
    }
    return "";
}

// Writes a number of frames as minutes, seconds and frames, at 75 frames a second and 4500 a
// minute: 15010 gives 03:20.10.
std::string CCdPlayerIni::BlockText(unsigned long blocks)
{
    return BnFormat("%02lu:%02lu.%02lu", blocks / 4500, (blocks % 4500) / 75, blocks % 75);
}
