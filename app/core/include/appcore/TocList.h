#pragma once
// The rows of the main view's TOC list, built from a TOC record: track rows,
// index rows (with the pre-gap of the next track), data rows and the
// whole-CD row, with the texts of the list's six columns. No widgets.
#include <appcore/FileNaming.h>
#include <appcore/RecordSeams.h>
#include <bncommon/Profile.h>
#include <bnrecords/Toc.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// Looks up a language text by its number (the language file or the built-in text).
using TextLookup = std::function<std::string(int)>;
/// The built-in English text of a string number (empty when there is none).
std::string BuiltInString(int number);

/// Text and name of the row of audio hidden before track 1: "Track 00: hidden".
std::string HiddenRowText();

/// One row of the list.
struct TocListRow {
    std::uint8_t type = 0;          // TocRowType
    std::uint32_t reserved = 0;
    std::uint8_t track = 0;         // track entry counted from 0; 101 for the whole-CD row
    std::uint8_t index = kNoIndex;  // 255 for track rows and the whole-CD row; 0 for a pre-gap row
    CMSF start;                     // absolute start block
    CMSF length;                    // blocks
    bool copy = false;
    bool hidden = false;            // audio hidden before track 1 (type 1, track number 0)
    std::string text;               // first column

    int StartBlock() const { return static_cast<int>(start.GetB()); }
    int LengthBlocks() const { return static_cast<int>(length.GetB()); }
    int EndBlock() const { return StartBlock() + LengthBlocks(); }
    bool IsData() const { return type == TOC_ROW_DATA; }
    bool IsWholeCd() const { return type == TOC_ROW_WHOLE_CD; }
    /// The track number the drive reports inside the row: 0 for the hidden
    /// track, 101 for the whole-CD row, else the entry + 1.
    int TrackNumber() const { return hidden ? 0 : IsWholeCd() ? kWholeCdTrack : track + 1; }
    /// Length × 2352 / 1024 for audio rows, × 2 for data rows (2048-byte sectors).
    unsigned SizeKB() const;
    /// "Track %02d", "Track %02d: Index %02d", "Track %02d: DATA Track",
    /// "Track 00: hidden", the whole-CD text, or empty.
    std::string Name(const TextLookup& text = BuiltInString) const;
    /// "%s (%06u)" of the time text and the block count.
    std::string StartText() const;
    std::string LengthText() const;
    SaveNameRow Naming() const { return {type, track, index, hidden}; }
};

/// How the list is built.
struct TocListOptions {
    int showMode = 0;         // 0 tracks, 1 indices
    bool addWholeCd = false;  // "AddWholeCdAsTrack" is 1
    /// Blocks of audio hidden before track 1 (from the disc's first block);
    /// more than 0 adds the row "Track 00: hidden" before the first row.
    int hiddenBlocks = 0;
};

/// Columns of the list.
inline constexpr int kTocColumnCount = 6;

class CTocList {
public:
    /// Rebuilds the rows from the record.
    void Build(const TOC& toc, const TocListOptions& options, const TextLookup& text = BuiltInString);
    void Clear();

    int RowCount() const { return static_cast<int>(m_rows.size()); }
    int TrackCount() const { return m_tracks; }
    /// At least one audio track carries index information.
    bool HasIndices() const { return m_hasIndices; }
    /// Row 0 is the audio hidden before track 1.
    bool HasHiddenRow() const { return !m_rows.empty() && m_rows.front().hidden; }
    const std::vector<TocListRow>& Rows() const { return m_rows; }
    /// Null for a row number outside the list.
    const TocListRow* Row(int row) const;

    /// The text of one cell.
    std::string CellText(int row, int column, const TextLookup& text = BuiltInString) const;
    /// Column titles (language texts 40104-40109).
    static std::string ColumnTitle(int column, const TextLookup& text = BuiltInString);
    /// Right-aligned columns (start, length, size).
    static bool ColumnRightAligned(int column) { return column >= 1 && column <= 3; }
    /// The first row that is not a data track (nor the hidden track, unless
    /// it is the only such row), or -1.
    int FirstNonDataRow() const;

    /// What the commands read of a row.
    TocRowInfo Info(int row) const;

    /// The room the record had for rows.
    static constexpr int kMaxRows = 10001;

private:
    void Add(TocListRow row);

    std::vector<TocListRow> m_rows;
    int m_tracks = 0;
    bool m_hasIndices = false;
};

/// Column widths of the list, section "Control", keys "TocCol0".."TocCol5".
std::vector<int> ReadTocColumnWidths(const CBnProfile& profile);
void WriteTocColumnWidths(const CBnProfile& profile, const std::vector<int>& widths);
/// The stored widths' defaults and floor.
inline constexpr int kTocColumnDefaults[kTocColumnCount] = {160, 110, 110, 54, 40, 40};
inline constexpr int kTocColumnMinWidth = 30;
