/*
 * Holds the data behind a form that edits a disc's artist, title, year, category, genre and track
 * texts. The constructor copies the TOC and fills the edit fields; SaveTrack then copies the
 * fields of the selected track back, and Ok those of the disc. Ok checks for empty texts first and
 * hands the copy to the writer only when none is found. Extended texts are stored with a backslash
 * and n for a line break, so ToDisplay and ToStored stand between field and copy. m_changed
 * records edits for the data-changed flag and for the question in Cancel.
 */
#include <appcore/EditCdInfoModel.h>
#include <bncddb/CddbTables.h>
#include <bncddb/CdPlayerIni.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {
template <size_t N>
void Put(char (&field)[N], const std::string& text)
{
    const std::string cut = BnCutUtf8(text, N - 1);
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = '\0';
}

std::string Lower(std::string s)
{
    // tolower needs an unsigned value; bytes above 0x7F may be negative as char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

std::string CEditCdInfoModel::ToDisplay(const std::string& stored)
{
    std::string out;
    for (size_t i = 0; i < stored.size(); ++i) {
        // The four characters a, backslash, n, b become a, a line break and b. A backslash at the
        // very end has no partner and stays.
        if (stored[i] == '\\' && i + 1 < stored.size() && stored[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += stored[i];
        }
    }
    return out;
}

std::string CEditCdInfoModel::ToStored(const std::string& display)
{
    std::string out;
    for (size_t i = 0; i < display.size(); ++i) {
        // Drops the carriage return of a CR LF pair, so both kinds of line end are stored alike; a
        // lone one is kept.
        if (display[i] == '\r' && i + 1 < display.size() && display[i + 1] == '\n') continue;
        if (display[i] == '\n')
            out += "\\n";
        else
            out += display[i];
    }
    return out;
}

bool CEditCdInfoModel::CleanText(std::string& text, bool multiLine)
{
    bool changed = false;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (multiLine && c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += '\r';
        } else if (multiLine && c == '\n') {
            // Line breaks in a multi-line text are kept and don't count as a change. Bytes from
            // 0x80 on pass below as they are, so UTF-8 text survives.
            out += '\n';
        } else if (c < 0x20 || c == 0x7F) {
            out += ' ';
            changed = true;
        } else {
            out += static_cast<char>(c);
        }
    }
    text = out;
    return changed;
}

bool CEditCdInfoModel::Fits(const std::string& text, int maxBytes, bool multiLine)
{
    // The stored form is measured, where a line break takes two bytes: a, line break, b need 4.
    return static_cast<int>((multiLine ? ToStored(text) : text).size()) <= maxBytes;
}

const std::vector<std::string>& CEditCdInfoModel::CategoryEntries()
{
    // Built on the first call and kept in table order, so an index into the list is also the
    // category's row.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        for (const BnCddbTableRow& r : kBnCddbCategories) v.emplace_back(r.szName);
        return v;
    }();
    return list;
}

const std::vector<std::string>& CEditCdInfoModel::GenreEntries()
{
    static const std::vector<std::string> list = [] {
        std::vector<std::string> v;
        // The name comes first, so that FindPrefix can find a stored name; code 7 is shown as
        // (07).
        for (const BnCddbTableRow& r : kBnCddbGenres) v.push_back(BnFormat("%s (%02i)", r.szName, r.byCode));
        return v;
    }();
    return list;
}

int CEditCdInfoModel::FindPrefix(const std::vector<std::string>& entries, const std::string& prefix)
{
    // Case doesn't count and the first match wins. An empty prefix fits every entry and gives 0 if
    // there are entries.
    const std::string p = Lower(prefix);
    for (size_t i = 0; i < entries.size(); ++i)
        if (Lower(entries[i]).rfind(p, 0) == 0) return static_cast<int>(i);
    return -1;
}

CEditCdInfoModel::CEditCdInfoModel(const TOC& toc, StoreWriter writer) : m_toc(toc), m_writer(std::move(writer))
{
    if (!m_writer) m_writer = [](TOC& t) { return CCdPlayerIni().WriteToIni(t); };
    m_rowCount = std::min<int>(m_toc.byTracks, 99);
    artist = m_toc.szArtist;
    title = m_toc.szTitle;
    year = m_toc.szYear;
    extDisc = ToDisplay(m_toc.szExtD);
    // A text that no entry begins with (the store holds only table names):
    // the record's index or code, else the first entry.
    categoryIndex = FindPrefix(CategoryEntries(), m_toc.szCategory);
    if (categoryIndex < 0) categoryIndex = m_toc.byCategory < kBnCddbCategoryCount ? m_toc.byCategory : 0;
    genreIndex = FindPrefix(GenreEntries(), m_toc.szGenre);
    if (genreIndex < 0) {
        genreIndex = 0;
        for (size_t i = 0; i < kBnCddbGenreCount; ++i)
            if (kBnCddbGenres[i].byCode == m_toc.byId3Genre) genreIndex = static_cast<int>(i);
    }
    m_selected = 0;
    if (m_rowCount > 0) {
        trackTitle = m_toc.track[0].szTitle;
        trackExt = ToDisplay(m_toc.track[0].szExtT);
    }
}

std::string CEditCdInfoModel::TrackGroupText(const std::string& format) const
{
    // The format comes from a language file: only one integer conversion is used.
    std::string f = format;
    // The only percent sign must be that of %02d: "%s %02d" holds two and is replaced, as BnFormat
    // gets just one argument.
    if (std::count(f.begin(), f.end(), '%') != 1 || f.find("%02d") == std::string::npos)
        f = "Title related information, selected Track: %02d";
    return BnFormat(f.c_str(), m_selected + 1);
}

bool CEditCdInfoModel::TrackEditable() const { return m_rowCount > 0 && m_toc.track[m_selected].bAudio != 0; }

std::string CEditCdInfoModel::RowTitle(int row) const { return BnFormat("%02d: %s", row + 1, m_toc.track[row].szTitle); }

std::string CEditCdInfoModel::RowExt(int row) const { return m_toc.track[row].szExtT; }

void CEditCdInfoModel::SelectTrack(int row)
{
    // An invalid row selects the first one. Loading the fields below drops edits that SaveTrack
    // hasn't copied.
    m_selected = row >= 0 && row < m_rowCount ? row : 0;
    if (m_rowCount == 0) return;
    trackTitle = m_toc.track[m_selected].szTitle;
    trackExt = ToDisplay(m_toc.track[m_selected].szExtT);
}

CEditCdInfoModel::Result CEditCdInfoModel::SaveTrack()
{
    if (m_rowCount == 0) return Result::Ok;
    if (trackTitle.empty()) {
        BnMessageBox("The entry TITLE is empty! Please enter some data.", MB_OK);
        return Result::EmptyTrackTitle;
    }
    TOC_TRACK& t = m_toc.track[m_selected];
    if (trackTitle != t.szTitle) {
        m_changed = true;
        Put(t.szTitle, trackTitle);
    }
    const std::string ext = ToStored(trackExt);
    if (ext != t.szExtT) {
        m_changed = true;
        Put(t.szExtT, ext);
    }
    // Saving goes on to the next track and wraps: with 12 tracks, row 11 leads to row 0.
    SelectTrack(m_selected + 1 < m_rowCount ? m_selected + 1 : 0);
    return Result::Ok;
}

int CEditCdInfoModel::GenreCode() const
{
    return genreIndex >= 0 && genreIndex < static_cast<int>(kBnCddbGenreCount) ? kBnCddbGenres[genreIndex].byCode : 0;
}

void CEditCdInfoModel::CollectDisc()
{
    // Only compares and leaves the copy as it is, so Cancel can use it too. m_changed is set here
    // but not cleared.
    if (artist != m_toc.szArtist || title != m_toc.szTitle || ToStored(extDisc) != m_toc.szExtD ||
        year != m_toc.szYear || categoryIndex != m_toc.byCategory || GenreCode() != m_toc.byId3Genre)
        m_changed = true;
}

CEditCdInfoModel::Result CEditCdInfoModel::Ok(int* focus)
{
    // Must come before the Put calls below: afterwards fields and copy would be equal and no
    // change would be found.
    CollectDisc();
    struct Check {
        const std::string& text;
        int control;
        const char* message;
        Result result;
    } checks[] = {
        {artist, IDC_EDIT_ARTIST, "Empty field detected. Please enter ARTIST of CD", Result::EmptyArtist},
        {title, IDC_EDIT_TITLE, "Empty field detected. Please enter TITLE of CD", Result::EmptyTitle},
        {year, IDC_EDIT_YEAR, "Empty field detected. Please enter YEAR of CD", Result::EmptyYear},
    };
    for (const Check& c : checks) {
        if (c.text.empty()) {
            if (focus) *focus = c.control;
            BnMessageBox(c.message, MB_OK);
            return c.result;
        }
    }
    for (int i = 0; i < m_rowCount; ++i) {
        if (m_toc.track[i].szTitle[0] == '\0') {
            if (focus) *focus = IDC_EDIT_TRACK_TITLE;
            BnMessageBox(BnFormat("Empty field detected. Please enter TITLE of track# %i", i + 1), MB_OK);
            // Loads the track that lacks a title, so the field to be focused belongs to it.
            SelectTrack(i);
            return Result::EmptyTrackTitleOf;
        }
    }
    Put(m_toc.szArtist, artist);
    Put(m_toc.szTitle, title);
    Put(m_toc.szYear, year);
    Put(m_toc.szExtD, ToStored(extDisc));
    m_toc.byCategory = static_cast<std::uint8_t>(categoryIndex);
    Put(m_toc.szCategory, CategoryEntries()[categoryIndex]);
    m_toc.byId3Genre = static_cast<std::uint8_t>(GenreCode());
    Put(m_toc.szGenre, std::string(kBnCddbGenres[genreIndex].szName));
    // A flag already set in the TOC passed in stays set, even when nothing was edited here.
    m_toc.bDataChanged = (m_toc.bDataChanged || m_changed) ? 1 : 0;
    m_writer(m_toc);
    return Result::Ok;
}

bool CEditCdInfoModel::Cancel()
{
    CollectDisc();
    if (!m_changed) return true;
    return BnMessageBox("Do you really want to exit and lose the changed data?", MB_YESNO | MB_ICONQUESTION) == IDYES;
}
