// The rows of the TOC list built from TOC records, their texts and sizes,
// and the column widths in the profile.
#include <appcore/TocList.h>

#include "ViewTestSupport.h"

#include <gtest/gtest.h>

namespace {

// What one list row must hold. Tracks count from zero, so track 1 is the row whose text begins
// with "02", and the whole-CD row carries 101 in place of a track. An index of 255 marks a row
// that does not stand for a single index.
struct ExpectedRow {
    std::uint8_t type;
    std::uint8_t track;
    std::uint8_t index;
    int start;
    int length;
    // The text shown in the list, which can contain the track's title, while name is built from
    // the number only: "02: Song 2" against "Track 02".
    const char* text;
    const char* name;
};

// One disc, the options to list it with and the rows expected from it.
struct BuildCase {
    const char* what;
    std::vector<TestTrack> tracks;
    // Given in braces by position: 0 for track mode or 1 for index mode, then whether a whole-CD
    // row is wanted, then the number of hidden blocks before track 1. Reordering the fields of
    // TocListOptions would change the meaning of the cases.
    TocListOptions options;
    std::vector<ExpectedRow> rows;
    // Describes the disc and not the rows: it is true in track mode as well when a track has
    // indices.
    bool hasIndices;
    // Cases with 750 hidden blocks pass 900 here, because the hidden audio takes blocks 150 to
    // 899.
    int firstStart = 150;
};

class TocListBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(TocListBuild, GivesTheRowsOfTheDisc)
{
    const BuildCase& c = GetParam();
    auto toc = MakeDisc(c.tracks, c.firstStart);
    CTocList list;
    list.Build(*toc, c.options);
    // The expectation is taken from the first row's text. The empty check comes first so that
    // rows[0] is not read when no rows are expected, and the std::string makes the comparison one
    // of text, not of pointers.
    EXPECT_EQ(list.HasHiddenRow(), !c.rows.empty() && std::string(c.rows[0].text) == "Track 00: hidden");
    // Must stop the test on a mismatch, since the loop below uses the expected count to index the
    // real rows.
    ASSERT_EQ(list.RowCount(), static_cast<int>(c.rows.size())) << c.what;
    // Counts the tracks of the disc, data tracks included, whatever rows are shown. The first
    // index-mode case has five rows but three tracks.
    EXPECT_EQ(list.TrackCount(), static_cast<int>(c.tracks.size()));
    EXPECT_EQ(list.HasIndices(), c.hasIndices);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const TocListRow& r = list.Rows()[i];
        const ExpectedRow& e = c.rows[i];
        SCOPED_TRACE(std::string(c.what) + ", row " + std::to_string(i));
        EXPECT_EQ(r.type, e.type);
        EXPECT_EQ(r.track, e.track);
        EXPECT_EQ(r.index, e.index);
        EXPECT_EQ(r.StartBlock(), e.start);
        EXPECT_EQ(r.LengthBlocks(), e.length);
        EXPECT_EQ(r.text, e.text);
        EXPECT_EQ(r.Name(), e.name);
    }
}

// Starts follow from adding lengths to the first start. In the index case track 1 runs from 150 to
// 3149. Its indices take 1000 + 1000 + 850 = 2850 blocks, and the last 150 blocks, from 3000 on,
// are the pre-gap listed as index 00 of track 2.
INSTANTIATE_TEST_SUITE_P(
    Discs, TocListBuild,
    ::testing::Values(
        BuildCase{"audio, audio, data with the whole-CD row",
                  {{1000}, {2000}, {3000, true}},
                  {0, true},
                  {{TOC_ROW_AUDIO, 0, 255, 150, 1000, "01: Song 1", "Track 01"},
                   {TOC_ROW_AUDIO, 1, 255, 1150, 2000, "02: Song 2", "Track 02"},
                   {TOC_ROW_DATA, 2, 255, 3150, 3000, "03: DATA track", "Track 03: DATA Track"},
                   // spans tracks 1-2: end of track 2 (3149) - 150 + 1
                   {TOC_ROW_WHOLE_CD, 101, 255, 150, 3000, "Whole CD", "Whole CD"}},
                  false},
        BuildCase{"the same disc without the setting",
                  {{1000}, {2000}, {3000, true}},
                  {0, false},
                  {{TOC_ROW_AUDIO, 0, 255, 150, 1000, "01: Song 1", "Track 01"},
                   {TOC_ROW_AUDIO, 1, 255, 1150, 2000, "02: Song 2", "Track 02"},
                   {TOC_ROW_DATA, 2, 255, 3150, 3000, "03: DATA track", "Track 03: DATA Track"}},
                  false},
        BuildCase{"a disc that begins with data has no whole-CD row",
                  {{3000, true}, {1000}},
                  {0, true},
                  {{TOC_ROW_DATA, 0, 255, 150, 3000, "01: DATA track", "Track 01: DATA Track"},
                   {TOC_ROW_AUDIO, 1, 255, 3150, 1000, "02: Song 2", "Track 02"}},
                  false},
        BuildCase{"index mode: three indices and a 2 s pre-gap before track 2",
                  {{3000, false, {1000, 1000, 850}, 150}, {1000}, {500, true}},
                  {1, true},
                  {{TOC_ROW_INDEX, 0, 1, 150, 1000, "Track 01, Index 01", "Track 01: Index 01"},
                   {TOC_ROW_INDEX, 0, 2, 1150, 1000, "Track 01, Index 02", "Track 01: Index 02"},
                   {TOC_ROW_INDEX, 0, 3, 2150, 850, "Track 01, Index 03", "Track 01: Index 03"},
                   {TOC_ROW_INDEX, 1, 0, 3000, 150, "Track 02, Index 00", "Track 02: Index 00"},
                   // no index information: the track keeps its row; no data rows, no whole-CD row
                   {TOC_ROW_AUDIO, 1, 255, 3150, 1000, "02: Song 2", "Track 02"}},
                  true},
        BuildCase{"track mode of a disc with indices",
                  {{3000, false, {1000, 2000}}, {1000}},
                  {0, false},
                  {{TOC_ROW_AUDIO, 0, 255, 150, 3000, "01: Song 1", "Track 01"},
                   {TOC_ROW_AUDIO, 1, 255, 3150, 1000, "02: Song 2", "Track 02"}},
                  true},
        // Audio hidden before track 1 (750 blocks from the disc's first block):
        // a row ahead of the others, which keep their texts; the whole-CD row
        // still spans the tracks.
        BuildCase{"audio hidden before track 1, with the whole-CD row",
                  {{1000}, {2000}, {500, true}},
                  {0, true, 750},
                  {{TOC_ROW_AUDIO, 0, 255, 150, 750, "Track 00: hidden", "Track 00: hidden"},
                   {TOC_ROW_AUDIO, 0, 255, 900, 1000, "01: Song 1", "Track 01"},
                   {TOC_ROW_AUDIO, 1, 255, 1900, 2000, "02: Song 2", "Track 02"},
                   {TOC_ROW_DATA, 2, 255, 3900, 500, "03: DATA track", "Track 03: DATA Track"},
                   {TOC_ROW_WHOLE_CD, 101, 255, 900, 3000, "Whole CD", "Whole CD"}},
                  false,
                  900},
        BuildCase{"index mode with audio hidden before track 1",
                  {{3000, false, {1000, 2000}}},
                  {1, false, 750},
                  {{TOC_ROW_AUDIO, 0, 255, 150, 750, "Track 00: hidden", "Track 00: hidden"},
                   {TOC_ROW_INDEX, 0, 1, 900, 1000, "Track 01, Index 01", "Track 01: Index 01"},
                   {TOC_ROW_INDEX, 0, 2, 1900, 2000, "Track 01, Index 02", "Track 01: Index 02"}},
                  true,
                  900},
        BuildCase{"no hidden row before a data track",
                  {{3000, true}, {1000}},
                  {0, false, 750},
                  {{TOC_ROW_DATA, 0, 255, 900, 3000, "01: DATA track", "Track 01: DATA Track"},
                   {TOC_ROW_AUDIO, 1, 255, 3900, 1000, "02: Song 2", "Track 02"}},
                  false,
                  900}));

TEST(TocList, CellTextsAndSizesOfAudioAndDataRows)
{
    // Both tracks last 75 blocks, which is one second, so the cells are easy to work out: the
    // first starts at 150 and the second at 225.
    auto toc = MakeDisc({{75}, {75, true}});
    toc->track[0].bIsrcValid = 1;
    TocSetText(toc->track[0].szIsrc, "USTRV0300001");
    CTocList list;
    list.Build(*toc, {});
    ASSERT_EQ(list.RowCount(), 2);
    // The start is 150 / 75 = 2 seconds. The size is in KiB, rounded down: 75 audio blocks of 2352
    // bytes are 176400 bytes, which gives 172.
    const std::vector<std::string> audio = {"01: Song 1 ISRC: USTRV0300001", "00:02.00 (000150)",
                                            "00:01.00 (000075)", "172", "Yes", "Yes"};
    // A data row shows its start as a block number only and has no length text. Its blocks count
    // 2048 bytes each, so 75 of them are 153600 bytes, or exactly 150 KiB.
    const std::vector<std::string> data = {"02: DATA track", "(000225)", "", "150", "No", "No"};
    // Both vectors are indexed up to kTocColumnCount, so a new column needs a new entry in each of
    // them.
    for (int c = 0; c < kTocColumnCount; ++c) {
        EXPECT_EQ(list.CellText(0, c), audio[static_cast<std::size_t>(c)]) << "column " << c;
        EXPECT_EQ(list.CellText(1, c), data[static_cast<std::size_t>(c)]) << "column " << c;
    }
    EXPECT_EQ(list.CellText(2, 0), "");  // no such row
    EXPECT_EQ(CTocList::ColumnTitle(1), "Start M:S.F(block)");
    EXPECT_EQ(list.FirstNonDataRow(), 0);
}

TEST(TocList, ColumnWidthsHaveDefaultsAndAFloor)
{
    ResetProfile();
    CBnProfile profile;
    EXPECT_EQ(ReadTocColumnWidths(profile), (std::vector<int>{160, 110, 110, 54, 40, 40}));
    WriteTocColumnWidths(profile, {200, 10, 110, 54, 0, 41});
    // Key numbers count from zero, so TocCol1 is the second width. The fallback -1 rules out that
    // the 10 comes from anything but the profile.
    EXPECT_EQ(profile.GetProfileInt("Control", "TocCol1", -1), 10);  // stored as given
    // The floor of 30 is applied on reading: 10 and 0 both come back as 30, while the other widths
    // are unchanged.
    EXPECT_EQ(ReadTocColumnWidths(profile), (std::vector<int>{200, 30, 110, 54, 30, 41}));
}

}  // namespace
