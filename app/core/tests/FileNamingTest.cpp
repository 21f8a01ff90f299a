#include <appcore/FileNaming.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cstring>
#include <memory>

namespace {

class FileNaming : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        toc = std::make_unique<TOC>();
        std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
        toc->byTracks = 6;
        TocSetText(toc->szCategory, "rock");
        TocSetText(toc->szArtist, "A/B");
        TocSetText(toc->szTitle, "X");
    }
    void Title(int track, const char* title) { TocSetText(toc->track[track].szTitle, title); }

    CSettings settings;
    std::unique_ptr<TOC> toc;
};

TEST(CompileFilename, ExpandsItemsAndReadsOnlyOddPositions)
{
    FilenameValues v;
    v.number = 3;
    v.index = 1;
    v.category = "cat";
    v.artist = "art";
    v.discTitle = "disc";
    v.songTitle = "song";
    v.defaultName = "Trovast";
    v.string1 = "one";
    v.string2 = "two";
    v.string3 = "three";
    const struct {
        const char* templ;
        const char* expected;
    } cases[] = {
        {"%y%a%c%t", "catartdiscsong"},
        {"%n", "03_01"},
        {"%s%h%s", " - "},
        {"%0%1%2%3", "Trovastonetwothree"},
        {"%c%b%t", "disc/song"},
        {"Xn?t", "03_01song"},  // the even positions are never examined
        {"%q%n%", "03_01"},      // unknown code and a dangling last character
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CompileFilename(c.templ, v), c.expected) << c.templ;

    v.index = 100;  // 100 and more: no index
    EXPECT_EQ(CompileFilename("%n", v), "03");
    v.number = 101;
    v.index = kNoIndex;
    EXPECT_EQ(CompileFilename("%n", v), "101");
}

TEST(CompileFilename, ValuesNeverMakeFolders)
{
    FilenameValues v;
    v.artist = "../../etc";
    v.songTitle = "a\\b/c";
    EXPECT_EQ(CompileFilename("%a%b%t", v), ".._.._etc/a_b_c");
}

TEST(CheckCompiledFilename, RefusalsInOrder)
{
    const char* const front = "You can't set the backslash ('\\') in front of the compiled filename!";
    const char* const end = "You can't set the backslash ('\\') at the end of the compiled filename!";
    const char* const items =
        "The compiled filename may only be made of items (a '%' and one of the codes y a c n t s h b 0 1 2 3)!";
    const struct {
        const char* templ;
        const char* reason;  // nullptr: accepted
    } cases[] = {
        {"", "At least one item has to be in the 'Used Item' list."},
        {"%b%n", front},
        {"%n%b", end},
        {"%n%b%b", end},
        {"%n%b%b%t", "You can't set two backslashes ('\\') one after the other!"},
        {"%n%b%t", nullptr},
        {"%0%n", nullptr},
        // Literal characters would be read as items ("/etc/%t" names files after the disc title).
        {"/etc/%t", items},
        {"Track %n", items},
        {"%n%", items},
        {"%q%n", items},
    };
    for (const auto& c : cases) {
        ScriptedUiHost ui;
        if (c.reason) ui.AnswerBox(IDOK);
        EXPECT_EQ(CheckCompiledFilename(c.templ), c.reason == nullptr) << c.templ;
        if (c.reason) {
            ASSERT_EQ(ui.Boxes().size(), 1u);
            EXPECT_EQ(ui.Boxes()[0].text, std::string("Can't save compiled filename!\n") + c.reason);
            EXPECT_EQ(ui.Boxes()[0].type & MB_TYPEMASK, MB_OK);
        } else {
            EXPECT_TRUE(ui.Boxes().empty());
        }
    }
}

TEST(ReplaceIllegalChars, ReplacesEachIllegalCharacter)
{
    std::string s = "a\"b*c/d:e<f>g?h|i\\j";
    ReplaceIllegalChars(s);
    EXPECT_EQ(s, "a_b_c_d_e_f_g_h_i\\j");
}

TEST_F(FileNaming, ModesTitleDefaultCompiledAndIsrc)
{
    Title(4, "Title 5");
    Title(5, "title 6");
    Title(1, "Titel2");
    Title(2, "Song?");
    TocSetText(toc->track[2].szIsrc, "USABC0100001");
    toc->track[2].bIsrcValid = 1;

    const struct {
        int mode;
        SaveNameRow row;
        const char* templ;
        const char* name;
        const char* sub;
    } cases[] = {
        // mode 0: title unless empty or beginning with "Title"/"Titel" (exact case)
        {0, {TOC_ROW_AUDIO, 4, kNoIndex}, nullptr, "Trovast05", ""},
        {0, {TOC_ROW_AUDIO, 5, kNoIndex}, nullptr, "title 6", ""},
        {0, {TOC_ROW_AUDIO, 1, kNoIndex}, nullptr, "Trovast02", ""},
        {0, {TOC_ROW_AUDIO, 0, kNoIndex}, nullptr, "Trovast01", ""},
        {0, {TOC_ROW_INDEX, 2, 1}, nullptr, "Song__I01", ""},
        {0, {TOC_ROW_WHOLE_CD, kWholeCdTrack, kNoIndex}, nullptr, "Whole CD", ""},
        // mode 1: default name, index rows with track and index
        {1, {TOC_ROW_AUDIO, 0, kNoIndex}, nullptr, "Trovast01", ""},
        {1, {TOC_ROW_INDEX, 1, 1}, nullptr, "Trovast_T02_I01", ""},
        {1, {TOC_ROW_WHOLE_CD, kWholeCdTrack, kNoIndex}, nullptr, "Whole CD", ""},
        // mode 2: the template
        {2, {TOC_ROW_AUDIO, 0, kNoIndex}, "%0%n", "Trovast01", ""},
        {2, {TOC_ROW_AUDIO, 4, kNoIndex}, "%y%b%a%s%h%s%c%b%n%s%h%s%t", "05 - Title 5", "rock/A_B - X/"},
        {2, {TOC_ROW_AUDIO, 2, kNoIndex}, "%y%b%a%s%h%s%c%b%n%s%h%s%t", "03 - Song_", "rock/A_B - X/"},
        {2, {TOC_ROW_INDEX, 2, 2}, "%n%t", "03_02Song_", ""},
        {2, {TOC_ROW_AUDIO, 2, kNoIndex}, "%n%t", "03Song_", ""},
        {2, {TOC_ROW_WHOLE_CD, kWholeCdTrack, kNoIndex}, "%n%t", "101Whole CD", ""},
        // mode 3: the ISRC when read
        {3, {TOC_ROW_AUDIO, 2, kNoIndex}, nullptr, "USABC0100001", ""},
        {3, {TOC_ROW_INDEX, 2, 1}, nullptr, "USABC0100001_T03_I01", ""},
        {3, {TOC_ROW_AUDIO, 0, kNoIndex}, nullptr, "Trovast01", ""},
        {3, {TOC_ROW_WHOLE_CD, kWholeCdTrack, kNoIndex}, nullptr, "Whole CD", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " track " << int(c.row.track));
        settings.SetInt(SET_FILENAME_MODE, c.mode);
        if (c.templ) settings.SetString(SET_COMPILED_SAVE_NAME1, c.templ);
        const SaveName n = MakeSaveName(settings, *toc, c.row);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.subFolder, c.sub);
        EXPECT_TRUE(n.ok);
    }
}

// Audio hidden before track 1 is track 0 titled "hidden"; it never takes
// track 1's title or ISRC (its file would then replace track 1's).
TEST_F(FileNaming, HiddenTrackIsTrackZeroTitledHidden)
{
    Title(0, "First Song");
    TocSetText(toc->track[0].szIsrc, "USABC0100001");
    toc->track[0].bIsrcValid = 1;
    const SaveNameRow hidden{TOC_ROW_AUDIO, 0, kNoIndex, true};
    const struct {
        int mode;
        const char* templ;
        const char* name;
        const char* sub;
    } cases[] = {
        {0, nullptr, "hidden", ""},
        {1, nullptr, "Trovast00", ""},
        {2, "%n%t", "00hidden", ""},
        {2, "%y%b%a%s%h%s%c%b%n%s%h%s%t", "00 - hidden", "rock/A_B - X/"},
        {3, nullptr, "Trovast00", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << (c.templ ? c.templ : ""));
        settings.SetInt(SET_FILENAME_MODE, c.mode);
        if (c.templ) settings.SetString(SET_COMPILED_SAVE_NAME1, c.templ);
        const SaveName n = MakeSaveName(settings, *toc, hidden);
        EXPECT_EQ(n.name, c.name);
        EXPECT_EQ(n.subFolder, c.sub);
        EXPECT_TRUE(n.ok);
    }
}

TEST_F(FileNaming, OutsideTextCannotLeaveTheOutputFolder)
{
    settings.SetInt(SET_FILENAME_MODE, 2);
    settings.SetString(SET_COMPILED_SAVE_NAME1, "%a%b%t");
    TocSetText(toc->szArtist, "..");
    Title(0, "x");
    EXPECT_FALSE(MakeSaveName(settings, *toc, {TOC_ROW_AUDIO, 0, kNoIndex}).ok);
    TocSetText(toc->szArtist, "");  // an empty folder component
    EXPECT_FALSE(MakeSaveName(settings, *toc, {TOC_ROW_AUDIO, 0, kNoIndex}).ok);
    TocSetText(toc->szArtist, "../..");  // separators become "_" first
    const SaveName n = MakeSaveName(settings, *toc, {TOC_ROW_AUDIO, 0, kNoIndex});
    EXPECT_TRUE(n.ok);
    EXPECT_EQ(n.subFolder, ".._../");

    // A name of points only names no file of its own: the row's default name
    // instead, whichever mode made it; the stored title stays as it is.
    const struct {
        int mode;
        const char* templ;
        const char* title;
        const char* name;
    } points[] = {
        {0, "", ".", "Trovast01"},
        {0, "", "..", "Trovast01"},
        {0, "", "...", "Trovast01"},
        {2, "%t", "..", "Trovast01"},
        {2, "%a%b%t", ".", "Trovast01"},  // the name part; the folder "A_B/" stays
        {2, "%t%2", "", "Trovast01"},     // compiles to nothing
        {0, "", "..x", "..x"},            // a name with more than points is kept
    };
    for (const auto& c : points) {
        TocSetText(toc->szArtist, "A/B");
        settings.SetInt(SET_FILENAME_MODE, c.mode);
        settings.SetString(SET_COMPILED_SAVE_NAME1, c.templ);
        settings.SetString(SET_STRING2, "");
        Title(0, c.title);
        const SaveName p = MakeSaveName(settings, *toc, {TOC_ROW_AUDIO, 0, kNoIndex});
        EXPECT_TRUE(p.ok) << c.title;
        EXPECT_EQ(p.name, c.name) << c.mode << " " << c.title;
        EXPECT_STREQ(toc->track[0].szTitle, c.title);
    }

    EXPECT_TRUE(PathLiesUnder("/out/a/b.wav", "/out"));
    EXPECT_FALSE(PathLiesUnder("/out/../etc/x", "/out"));
    EXPECT_FALSE(PathLiesUnder("/outer/x", "/out"));
}

TEST_F(FileNaming, CompileDialogModel)
{
    CCompileFilenameModel m(settings);
    m.Open();
    EXPECT_EQ(m.Template(), "%0%n");
    EXPECT_EQ(m.UsedItems(), (std::vector<std::string>{"Default filename", "Song: Number"}));
    EXPECT_EQ(m.SelectedUsed(), 0);
    EXPECT_EQ(m.Preview(), "Trovast01");

    // Add inserts after the selected used item and selects the new one.
    m.SelectPossible(7);  // Cmd: Backslash
    m.Add();
    EXPECT_EQ(m.Template(), "%0%b%n");
    EXPECT_EQ(m.SelectedUsed(), 1);
    EXPECT_EQ(m.Preview(), "Trovast/01");

    // Moving the backslash to the front is refused and changes nothing.
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        EXPECT_FALSE(m.MoveUp());
        EXPECT_EQ(m.Template(), "%0%b%n");
        EXPECT_EQ(m.SelectedUsed(), 1);
    }
    m.SelectUsed(2);
    m.SelectPossible(4);  // Song: Title
    m.Add();
    EXPECT_EQ(m.Template(), "%0%b%n%t");
    EXPECT_TRUE(m.MoveUp());
    EXPECT_EQ(m.Template(), "%0%b%t%n");
    EXPECT_EQ(m.SelectedUsed(), 2);
    EXPECT_TRUE(m.MoveDown());
    EXPECT_EQ(m.Template(), "%0%b%n%t");
    EXPECT_EQ(m.SelectedUsed(), 3);
    EXPECT_FALSE(m.MoveDown());  // the last item does not move down

    // Remove moves the selection up; removing the first keeps it first.
    m.Remove();
    EXPECT_EQ(m.Template(), "%0%b%n");
    EXPECT_EQ(m.SelectedUsed(), 2);
    m.SelectUsed(0);
    m.Remove();
    EXPECT_EQ(m.Template(), "%b%n");
    EXPECT_EQ(m.SelectedUsed(), 0);

    // Saving a refused template keeps the dialog open and stores nothing.
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        EXPECT_FALSE(m.SaveAndExit());
    }
    EXPECT_EQ(settings.GetString(SET_COMPILED_SAVE_NAME1), "%0%n");

    // Add with no used item selected replaces the template.
    m.SelectUsed(-1);
    m.SelectPossible(2);
    m.Add();
    EXPECT_EQ(m.Template(), "%c");

    m.SelectExample(5);
    m.SetExample();
    EXPECT_EQ(m.Template(), "%y%b%a%s%h%s%c%b%n%s%h%s%t");
    EXPECT_EQ(m.SelectedUsed(), 0);
    EXPECT_EQ(m.Preview(), "Category/CDArtist - CDTitle/01 - SongTitle");
    EXPECT_TRUE(m.SaveAndExit());
    EXPECT_EQ(settings.GetString(SET_COMPILED_SAVE_NAME1), "%y%b%a%s%h%s%c%b%n%s%h%s%t");

    // Unknown codes are kept in the template but not listed.
    m.SetTemplate("%n%q%t");
    EXPECT_EQ(m.UsedItems().size(), 2u);
    m.SelectUsed(1);
    m.Remove();
    EXPECT_EQ(m.Template(), "%n%q");
}

}  // namespace
