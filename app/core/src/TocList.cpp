/*
 * Turns a disc's TOC into the rows of the track list and answers the list's questions about them.
 * Build empties the rows and fills them again from the TOC and the options; cell texts, row info
 * and the first playable row are then read from that stored copy, so a changed TOC or option shows
 * only after another Build. The column widths are separate from the rows and live in the profile,
 * one key per column.
 */
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <appcore/TocList.h>

#include <bncommon/UiHost.h>

#include <algorithm>

std::string BuiltInString(int number)
{
    // An unknown number gives a null pointer, which must not reach the std::string constructor, so
    // it becomes an empty text.
    const char* t = FindBuiltIn(BuiltInStrings(), number);
    return t ? t : "";
}

// Shared by Build and Name, so that the list and the row's name show the same text.
std::string HiddenRowText() { return BnFormat("Track 00: %s", kHiddenTrackTitle); }

unsigned TocListRow::SizeKB() const
{
    // A data block counts as 2 KB and an audio block as 2352 bytes, rounded down at the end: 75
    // blocks are 150 KB of data or 75 * 2352 / 1024 = 172 KB of audio. The 64-bit type keeps the
    // product from overflowing before the division.
    const unsigned long long blocks = length.GetB();
    if (type == TOC_ROW_DATA) return static_cast<unsigned>(blocks * 2);
    return static_cast<unsigned>(blocks * 2352 / 1024);
}

std::string TocListRow::Name(const TextLookup& text) const
{
    // The stored track is zero-based, so 1 is added for display. The whole-CD row takes its name
    // from the lookup passed in, not from the text stored by Build.
    switch (type) {
    case TOC_ROW_AUDIO:
        if (hidden) return HiddenRowText();
        return BnFormat("Track %02d", track + 1);
    case TOC_ROW_INDEX:
        return BnFormat("Track %02d: Index %02d", track + 1, index);
    case TOC_ROW_DATA:
        return BnFormat("Track %02d: DATA Track", track + 1);
    case TOC_ROW_WHOLE_CD:
        return text(IDS_WHOLE_CD);
    default:
        return "";
    }
}

std::string TocListRow::StartText() const
{
    return BnFormat("%s (%06u)", start.GetTimeCStr().c_str(), start.GetB());
}

std::string TocListRow::LengthText() const
{
    return BnFormat("%s (%06u)", length.GetTimeCStr().c_str(), length.GetB());
}

void CTocList::Clear()
{
    m_rows.clear();
    m_tracks = 0;
    m_hasIndices = false;
}

void CTocList::Add(TocListRow row)
{
    // Rows beyond kMaxRows are dropped without a message, so callers can't assume that each Add
    // made a row.
    if (static_cast<int>(m_rows.size()) < kMaxRows) m_rows.push_back(std::move(row));
}

void CTocList::Build(const TOC& toc, const TocListOptions& options, const TextLookup& text)
{
    Clear();
    // A CD has at most 99 tracks; a larger byTracks is cut to that before it is used as an index.
    const int tracks = std::min<int>(toc.byTracks, 99);
    // Audio before track 1 is a row of its own, ahead of every other row; the
    // rows after it keep their texts, and the whole-CD row still starts at track 1.
    if (options.hiddenBlocks > 0 && tracks > 0 && toc.track[0].bAudio) {
        TocListRow row;
        row.type = TOC_ROW_AUDIO;
        row.hidden = true;
        row.track = 0;
        row.index = kNoIndex;
        row.start = CMSF::kLeadIn;
        row.length = options.hiddenBlocks;
        row.copy = toc.track[0].bCopy != 0;
        row.text = HiddenRowText();
        Add(std::move(row));
    }
    for (int j = 0; j < tracks; ++j) {
        const TOC_TRACK& t = toc.track[j];
        const auto entry = static_cast<std::uint8_t>(j);
        // Noted in every show mode, so the flag tells about the disc and not about the rows now
        // listed.
        const bool hasIndices = t.bAudio && t.byIndexCount >= 1;
        if (hasIndices) m_hasIndices = true;

        if (options.showMode == 1 && hasIndices) {
            const int count = std::min<int>(t.byIndexCount, 99);
            for (int k = 1; k <= count; ++k) {
                TocListRow row;
                row.type = TOC_ROW_INDEX;
                row.track = entry;
                row.index = static_cast<std::uint8_t>(k);
                row.start = t.index[k].msfStart;
                row.length = t.index[k].msfLength;
                row.copy = t.bCopy != 0;
                row.text = BnFormat("Track %02u, Index %02u", j + 1, k);
                Add(std::move(row));
            }
            // Index 0 of a track is listed under the following track, after this track's own
            // indices. For j = 0 the row gets track 1 (zero-based) and the text "Track 02, Index
            // 00". An empty one gives no row.
            if (t.index[0].msfLength.GetB() != 0) {
                TocListRow row;
                row.type = TOC_ROW_INDEX;
                row.track = static_cast<std::uint8_t>(j + 1);
                row.index = 0;
                row.start = t.index[0].msfStart;
                row.length = t.index[0].msfLength;
                row.copy = t.bCopy != 0;
                row.text = BnFormat("Track %02u, Index 00", j + 2);
                Add(std::move(row));
            }
            // The index rows stand in for the track row, which must not be added as well.
            continue;
        }
        // Data tracks give no rows in index mode. An audio track without index
        // information keeps its track row there, so that no track goes missing.
        if (options.showMode == 1 && !t.bAudio) continue;

        TocListRow row;
        row.track = entry;
        row.index = kNoIndex;
        row.start = t.msfStart;
        row.length = t.msfLength;
        row.copy = t.bCopy != 0;
        if (t.bAudio) {
            row.type = TOC_ROW_AUDIO;
            row.text = BnFormat("%02u: %s", j + 1, t.szTitle);
            if (t.bIsrcValid) row.text += std::string(" ISRC: ") + t.szIsrc;
        } else {
            row.type = TOC_ROW_DATA;
            row.text = BnFormat("%02u: DATA track", j + 1);
        }
        Add(std::move(row));
    }

    if (options.showMode == 0 && options.addWholeCd && tracks > 0 && toc.track[0].bAudio) {
        // Finds the end of the unbroken run of audio tracks from track 1. With audio, audio, data,
        // audio it stops at last = 1, so audio after a data track is not part of the row.
        int last = 0;
        while (last + 1 < tracks && toc.track[last + 1].bAudio) ++last;
        TocListRow row;
        row.type = TOC_ROW_WHOLE_CD;
        row.track = kWholeCdTrack;
        row.index = kNoIndex;
        row.start = toc.track[0].msfStart;
        // msfEnd is the last block of the track itself, hence the + 1: start 150 and end 749 make
        // 600 blocks. The cast makes the subtraction signed.
        row.length.SetB(static_cast<long long>(toc.track[last].msfEnd.GetB()) - toc.track[0].msfStart.GetB() + 1);
        row.copy = false;
        row.text = text(IDS_WHOLE_CD);
        Add(std::move(row));
    }
    m_tracks = tracks;
}

// The pointer leads into m_rows and is valid only until the next Build or Clear. Any row number
// may be passed; one outside the list gives null.
const TocListRow* CTocList::Row(int row) const
{
    if (row < 0 || row >= RowCount()) return nullptr;
    return &m_rows[static_cast<std::size_t>(row)];
}

std::string CTocList::CellText(int row, int column, const TextLookup& text) const
{
    const TocListRow* r = Row(row);
    if (!r) return "";
    switch (column) {
    case 0:
        // Stored text: after a change of language the whole-CD row keeps its old wording until the
        // next Build, while the yes and no columns follow the lookup at once.
        return r->text;
    case 1:
        return r->IsData() ? BnFormat("(%06u)", r->start.GetB()) : r->StartText();
    case 2:
        return r->IsData() ? std::string() : r->LengthText();
    case 3:
        return BnFormat("%u", r->SizeKB());
    case 4:
        return text(r->copy ? IDS_YES : IDS_NO);
    case 5:
        return text(r->IsData() ? IDS_NO : IDS_YES);
    default:
        return "";
    }
}

std::string CTocList::ColumnTitle(int column, const TextLookup& text)
{
    // The order must match the column numbers in CellText, or titles and contents no longer belong
    // together.
    static const int ids[kTocColumnCount] = {IDS_TRACK, IDS_COL_START, IDS_COL_LENGTH,
                                             IDS_COL_SIZE, IDS_COL_COPY, IDS_COL_AUDIO};
    if (column < 0 || column >= kTocColumnCount) return "";
    return text(ids[column]);
}

// A hidden row 0 is returned only if no other row is audio; -1 means that there is no audio row,
// as in an empty list.
int CTocList::FirstNonDataRow() const
{
    // Track 1 rather than the audio hidden before it, which is an extra.
    for (int i = HasHiddenRow() ? 1 : 0; i < RowCount(); ++i)
        if (!m_rows[static_cast<std::size_t>(i)].IsData()) return i;
    return HasHiddenRow() ? 0 : -1;
}

TocRowInfo CTocList::Info(int row) const
{
    TocRowInfo info;
    // A row outside the list leaves the info at its defaults.
    if (const TocListRow* r = Row(row)) {
        info.naming = r->Naming();
        info.length = r->LengthBlocks();
        info.listRow = row;
    }
    return info;
}

std::vector<int> ReadTocColumnWidths(const CBnProfile& profile)
{
    std::vector<int> widths;
    for (int i = 0; i < kTocColumnCount; ++i) {
        const int w = profile.GetProfileInt("Control", BnFormat("TocCol%i", i), kTocColumnDefaults[i]);
        // A stored width that is too small, zero or negative is raised here, so a column can't
        // vanish from the list.
        widths.push_back(std::max(w, kTocColumnMinWidth));
    }
    return widths;
}

void WriteTocColumnWidths(const CBnProfile& profile, const std::vector<int>& widths)
{
    // A shorter vector leaves the remaining keys as they were; extra entries are ignored.
    for (int i = 0; i < kTocColumnCount && i < static_cast<int>(widths.size()); ++i)
        profile.WriteProfileInt("Control", BnFormat("TocCol%i", i), widths[static_cast<std::size_t>(i)]);
}
