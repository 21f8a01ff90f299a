/*
 * Drives the edit model for a disc's texts without a window. The tests build a TOC with
 * ThreeTracks, put a model on it, change its public text fields as a dialog would, and call Ok,
 * SaveTrack or Cancel. The result is read back through Record(), while Writes captures what
 * reaches the store. ScriptedUiHost answers the message boxes, so an answer must be queued before
 * the call that asks. Stored texts keep a line break as backslash and n, while the model's fields
 * hold a real one.
 */
#include <appcore/EditCdInfoModel.h>

#include <bncddb/CdPlayerIni.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cstring>

namespace {

TOC ThreeTracks(bool dataLast = false)
{
    // Zeroing the record leaves all fields not set below empty, such as the extended track texts.
    TOC toc{};
    toc.byTracks = 3;
    std::strcpy(toc.szMediaId, "0123456789ABCDEF");
    std::strcpy(toc.szDiscId, "2a04f003");
    std::strcpy(toc.szArtist, "Artist");
    std::strcpy(toc.szTitle, "Album");
    std::strcpy(toc.szYear, "1999");
    std::strcpy(toc.szCategory, "rock");
    toc.byCategory = CCdPlayerIni::GetCategoryIndex("rock");
    std::strcpy(toc.szGenre, "Rock");
    toc.byId3Genre = 17;
    // The doubled backslash puts the two characters backslash and n into the record, which is the
    // stored form; a real newline here would not test the conversion.
    std::strcpy(toc.szExtD, "line one\\nline two");
    for (int i = 0; i < 3; ++i) {
        std::snprintf(toc.track[i].szTitle, sizeof toc.track[i].szTitle, "Song %d", i + 1);
        toc.track[i].bAudio = 1;
    }
    if (dataLast) {
        toc.track[2].bAudio = 0;
        std::strcpy(toc.track[2].szTitle, "DATA track");
    }
    return toc;
}

// Stands in for the store. The lambda holds a pointer to this object, so declare it before the
// model and do not move it while the writer is in use.
struct Writes {
    CEditCdInfoModel::StoreWriter Writer()
    {
        return [this](TOC& t) {
            written.push_back(t);
            return 1;
        };
    }
    // One copy for each write, so the size counts the writes and an empty vector proves that a
    // refused Ok() stored nothing.
    std::vector<TOC> written;
};

TEST(EditCdInfoText, LineBreaksAndCleaning)
{
    struct Row {
        const char *stored, *shown;
    } rows[] = {
        {"a\\nb", "a\nb"}, {"\\n\\n", "\n\n"}, {"a\\b", "a\\b"}, {"end\\", "end\\"}, {"", ""},
    };
    // Each row runs in both directions. A backslash not followed by n, even as the last character,
    // must come through unchanged.
    for (const Row& r : rows) {
        EXPECT_EQ(CEditCdInfoModel::ToDisplay(r.stored), r.shown);
        EXPECT_EQ(CEditCdInfoModel::ToStored(r.shown), r.stored);
    }
    // CR LF becomes a single stored break, so this direction cannot be reversed and stays outside
    // the table.
    EXPECT_EQ(CEditCdInfoModel::ToStored("a\r\nb"), "a\\nb");

    struct Clean {
        const char* in;
        bool multiLine;
        const char* out;
        bool changed;
    } cleans[] = {
        {"plain ÄÖÜ €", false, "plain ÄÖÜ €", false}, {"tab\there", false, "tab here", true},
        {"two\nlines", false, "two lines", true},      {"two\nlines", true, "two\nlines", false},
        {"bell\a\x7f", true, "bell  ", true},          {"crlf\r\nok\rx", true, "crlf\r\nok x", true},
    };
    // Each control character becomes one space, so the two after "bell" give two spaces. With
    // multiLine, LF and CR LF survive but a lone CR does not. Bytes of UTF-8 letters must not
    // count as control characters.
    for (const Clean& c : cleans) {
        std::string text = c.in;
        EXPECT_EQ(CEditCdInfoModel::CleanText(text, c.multiLine), c.changed) << c.in;
        EXPECT_EQ(text, c.out);
    }
    // Limits are bytes of the stored form: a line break takes two.
    EXPECT_TRUE(CEditCdInfoModel::Fits(std::string(100, 'x'), 100, false));
    EXPECT_FALSE(CEditCdInfoModel::Fits(std::string(99, 'x') + "é", 100, false));
    EXPECT_FALSE(CEditCdInfoModel::Fits(std::string(499, 'x') + "\n", 500, true));
}

TEST(EditCdInfoModel, OpensOnTheRecordsTexts)
{
    const TOC toc = ThreeTracks();
    CEditCdInfoModel m(toc);
    EXPECT_EQ(m.extDisc, "line one\nline two");
    EXPECT_EQ(CEditCdInfoModel::CategoryEntries()[m.categoryIndex], "rock");
    // Comparing the entry's text instead of the row number keeps the check independent of the
    // order of the genre list.
    EXPECT_EQ(CEditCdInfoModel::GenreEntries()[m.genreIndex], "Rock (17)");
    EXPECT_EQ(CEditCdInfoModel::GenreEntries().size(), 126u);
    // Rows count from 0, the shown track numbers from 1.
    EXPECT_EQ(m.RowTitle(1), "02: Song 2");
    EXPECT_EQ(m.TrackGroupText(), "Title related information, selected Track: 01");
    // Used as a printf format, this text would read arguments that were never passed and write
    // through one of them; the expected result is the standard caption.
    EXPECT_EQ(m.TrackGroupText("%s%s%n"), "Title related information, selected Track: 01");  // hostile format
    EXPECT_EQ(m.trackTitle, "Song 1");

    // Texts no entry begins with: the record's category index, the row of its genre code.
    TOC odd = toc;
    std::strcpy(odd.szCategory, "zzz");
    odd.byCategory = 3;
    std::strcpy(odd.szGenre, "No such");
    odd.byId3Genre = 0;  // Blues
    CEditCdInfoModel o(odd);
    EXPECT_EQ(o.categoryIndex, 3);
    EXPECT_EQ(CEditCdInfoModel::GenreEntries()[o.genreIndex], "Blues (00)");
}

TEST(EditCdInfoModel, OkWithoutChangesKeepsTheFlagButWritesTheStore)
{
    Writes w;
    TOC toc = ThreeTracks();
    toc.bDataChanged = 0;
    CEditCdInfoModel m(toc, w.Writer());
    // Ok() writes the store even when nothing was edited; only bDataChanged tells whether the
    // texts differ. The genre must go back as "Rock", without the code shown in the list entry.
    EXPECT_EQ(m.Ok(), CEditCdInfoModel::Result::Ok);
    ASSERT_EQ(w.written.size(), 1u);
    EXPECT_EQ(m.Record().bDataChanged, 0);
    EXPECT_STREQ(m.Record().szExtD, "line one\\nline two");
    EXPECT_STREQ(m.Record().szGenre, "Rock");
}

TEST(EditCdInfoModel, TwoLineExtendedTextRoundTrips)
{
    Writes w;
    CEditCdInfoModel m(ThreeTracks(), w.Writer());
    m.extDisc = "first part\nsecond part";
    ASSERT_EQ(m.Ok(), CEditCdInfoModel::Result::Ok);
    EXPECT_STREQ(m.Record().szExtD, "first part\\nsecond part");
    EXPECT_EQ(m.Record().bDataChanged, 1);
    // A second model on the saved record proves that the stored form opens again as the text that
    // was typed.
    CEditCdInfoModel again(m.Record());
    EXPECT_EQ(again.extDisc, "first part\nsecond part");
}

TEST(EditCdInfoModel, EmptyFieldsKeepTheDialogOpen)
{
    ScriptedUiHost host;
    struct Row {
        std::string CEditCdInfoModel::*field;
        int focus;
        const char* message;
    } rows[] = {
        {&CEditCdInfoModel::artist, IDC_EDIT_ARTIST, "Empty field detected. Please enter ARTIST of CD"},
        {&CEditCdInfoModel::title, IDC_EDIT_TITLE, "Empty field detected. Please enter TITLE of CD"},
        {&CEditCdInfoModel::year, IDC_EDIT_YEAR, "Empty field detected. Please enter YEAR of CD"},
    };
    for (const Row& r : rows) {
        Writes w;
        CEditCdInfoModel m(ThreeTracks(), w.Writer());
        // A fresh model for each row leaves exactly one field empty, so message and focus can only
        // come from that field.
        m.*r.field = "";
        host.AnswerBox(IDOK);
        int focus = 0;
        EXPECT_NE(m.Ok(&focus), CEditCdInfoModel::Result::Ok);
        EXPECT_EQ(focus, r.focus);
        EXPECT_EQ(host.Boxes().back().text, r.message);
        EXPECT_TRUE(w.written.empty());
    }
    // An empty track title in the record: its track is selected.
    TOC toc = ThreeTracks();
    // Row 1 is reported as track# 2, because the message counts from 1.
    toc.track[1].szTitle[0] = '\0';
    Writes w;
    CEditCdInfoModel m(toc, w.Writer());
    host.AnswerBox(IDOK);
    EXPECT_EQ(m.Ok(), CEditCdInfoModel::Result::EmptyTrackTitleOf);
    EXPECT_EQ(host.Boxes().back().text, "Empty field detected. Please enter TITLE of track# 2");
    EXPECT_EQ(m.SelectedRow(), 1);
    EXPECT_TRUE(w.written.empty());
}

TEST(EditCdInfoModel, SaveButtonThenCancelAsks)
{
    ScriptedUiHost host;
    CEditCdInfoModel m(ThreeTracks(true));
    EXPECT_TRUE(m.TrackEditable());
    m.SelectTrack(2);
    EXPECT_FALSE(m.TrackEditable());  // data track: selectable, not editable
    // Row 7 does not exist in a three-track record, so the selection falls back to the first row.
    m.SelectTrack(7);
    EXPECT_EQ(m.SelectedRow(), 0);

    m.trackTitle = "";
    host.AnswerBox(IDOK);
    EXPECT_EQ(m.SaveTrack(), CEditCdInfoModel::Result::EmptyTrackTitle);
    EXPECT_EQ(host.Boxes().back().text, "The entry TITLE is empty! Please enter some data.");
    EXPECT_FALSE(m.Changed());

    m.trackTitle = "New";
    m.trackExt = "a\nb";
    // A successful save moves the selection on, which is why the record is checked at track 0
    // while the selected row is already 1.
    EXPECT_EQ(m.SaveTrack(), CEditCdInfoModel::Result::Ok);
    EXPECT_STREQ(m.Record().track[0].szTitle, "New");
    EXPECT_STREQ(m.Record().track[0].szExtT, "a\\nb");
    EXPECT_EQ(m.SelectedRow(), 1);
    EXPECT_TRUE(m.Changed());
    m.SelectTrack(2);
    EXPECT_EQ(m.SaveTrack(), CEditCdInfoModel::Result::Ok);  // last track: back to the first
    EXPECT_EQ(m.SelectedRow(), 0);

    // Each Cancel() on changed data uses up one answer: No keeps the dialog open, Yes lets it
    // close.
    host.AnswerBox(IDNO);
    EXPECT_FALSE(m.Cancel());
    host.AnswerBox(IDYES);
    EXPECT_TRUE(m.Cancel());
    EXPECT_EQ(host.Boxes().back().text, "Do you really want to exit and lose the changed data?");

    CEditCdInfoModel untouched(ThreeTracks());
    EXPECT_TRUE(untouched.Cancel());  // no question
}

TEST(EditCdInfoModel, LongTextsAreCutAtCharacterBoundaries)
{
    Writes w;
    CEditCdInfoModel m(ThreeTracks(), w.Writer());
    // A cut at exactly 100 bytes would split the two-byte letter, so the whole letter goes and 99
    // bytes remain.
    m.artist = std::string(99, 'a') + "é";  // 101 bytes
    ASSERT_EQ(m.Ok(), CEditCdInfoModel::Result::Ok);
    EXPECT_EQ(std::string(m.Record().szArtist), std::string(99, 'a'));
}

}  // namespace
