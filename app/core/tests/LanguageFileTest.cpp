/*
 * Runs the language loader against small translation files in temporary directories and checks
 * what the text lookups return. The usual path is that ProgramDirWith writes the files, Setup is
 * given the directory, Load picks a language and the getters are compared with the translation or
 * its fallback. Depending on the getter, that fallback is a built-in text, the text passed by the
 * caller or an empty string. Dialogs and menus are in-memory fakes, so a translation shows up as a
 * changed string in their vectors. Setup comes before Load, which needs to know the directory
 * holding the files.
 */
#include <appcore/LanguageFile.h>
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>

#include "AppTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <map>

namespace {

// Keys are bare file names, which end up in the lng folder below the returned directory. With an
// empty map the loop writes nothing, so the result stands for a program without language files.
std::string ProgramDirWith(const std::map<std::string, std::string>& files)
{
    const std::string dir = testfiles::MakeTempDir("prog");
    for (const auto& [name, text] : files) testfiles::WriteFile(dir + "/lng/" + name, text);
    if (files.empty()) testfiles::MakeTempDir("nolng");
    return dir;
}

TEST(LanguageFile, ScanListsUpperCaseSortedWithoutEnglishAndKeepsTheDiskName)
{
    // Mixed case checks the folding to upper case. ENGLISH is left out of the list although its
    // file exists, and other.X.lng because it lacks the trv. prefix.
    const std::string dir =
        ProgramDirWith({{"trv.GERMAN.lng", ""}, {"trv.french.lng", ""}, {"trv.ENGLISH.lng", ""}, {"other.X.lng", ""}});
    CLanguageFile lng;
    lng.Setup(dir);
    EXPECT_EQ(lng.Languages(), (std::vector<std::string>{"FRENCH", "GERMAN"}));
    EXPECT_TRUE(lng.HasLanguageFiles());
    EXPECT_EQ(lng.GetLanguage(), "ENGLISH");
    EXPECT_FALSE(lng.IsInUse());
    // The name matches regardless of case. GetLanguage then reports upper case, while the path
    // keeps the spelling on disk, without which the file could not be opened on a case-sensitive
    // file system.
    EXPECT_TRUE(lng.Load("french"));
    EXPECT_EQ(lng.GetLanguage(), "FRENCH");
    EXPECT_EQ(lng.GetFilePath(), dir + "/lng/trv.french.lng");
    EXPECT_TRUE(lng.IsInUse());  // an empty file still counts as in use
}

TEST(LanguageFile, ParsingRules)
{
    CLanguageFile lng;
    // The content "x" only gives Load a file to open; the text under test goes straight to Parse
    // below.
    lng.Setup(ProgramDirWith({{"trv.TEST.lng", "x"}}));
    ASSERT_TRUE(lng.Load("TEST"));
    // The text mixes CRLF and LF line ends, and no value may keep a carriage return. Number 40104
    // comes twice, once before any section and once empty, and neither line may replace the
    // built-in text.
    lng.Parse(
        "40104=before any section\n"
        "[String]\r\n"
        "40116=Ganze CD\r\n"
        "40116=second wins never\n"
        "40104=\n"
        "40101=Inhalt\\tmit\\nTab\n"
        "  # word\n"
        "# 40121=comment\n"
        "\n"
        "notanumber=x\n"
        "[[Dialog]]\n"
        "12001 = Hallo\n"
        "[dialog]\n"
        "12002=lower-case section\n"
        "[Menu]\n"
        "30006=Wiedergabeliste\n"
        "&File=&Datei\n"
        "[MenuMessage]\n"
        "30300=Einstellungen\n"
        "[DialogTooltip]\n"
        "10108=Alles\n"
        "[LanguageInfo]\n"
        "Author=Someone\n");
    EXPECT_EQ(lng.GetText(IDS_WHOLE_CD), "Ganze CD");               // first duplicate wins
    EXPECT_EQ(lng.GetText(IDS_TRACK), "Track");                     // empty value keeps the built-in
    // The doubled backslashes put the two characters \t and \n into the parsed text, and the
    // parser turns them into a real tab and line break.
    EXPECT_EQ(lng.GetText(IDS_TABLE_OF_CONTENT), "Inhalt\tmit\nTab");
    EXPECT_EQ(lng.GetText(IDS_TIME), "Time");                       // "#" in the first column
    // The key "12001 " still matches, so blanks around the number are dropped while those of the
    // value stay. The entry stands under [[Dialog]], so doubled brackets also open the Dialog
    // section.
    EXPECT_EQ(lng.GetDialogText(12001), " Hallo");                  // leading space kept
    EXPECT_EQ(lng.GetDialogText(12002), "");                        // section names are case-sensitive
    EXPECT_EQ(lng.GetMenuText(ID_EXPORT_PLAYLIST, "Export &Winamp playlist"), "Wiedergabeliste");
    // Number 30300 has an entry under [MenuMessage] only. Sections are separate, so the menu
    // lookup returns the caller's text, even when that is empty.
    EXPECT_EQ(lng.GetMenuText(ID_OPTIONS, "&Options"), "&Options");
    EXPECT_EQ(lng.GetMenuText(ID_OPTIONS, ""), "");
    // Popups are looked up by their caption instead of a number, and the match is case-sensitive.
    EXPECT_EQ(lng.GetMenuPopupText("&File"), "&Datei");
    EXPECT_EQ(lng.GetMenuPopupText("&file"), "&file");
    EXPECT_EQ(lng.GetMenuMessage(ID_OPTIONS, "Settings"), "Einstellungen");
    EXPECT_EQ(lng.GetToolTip(IDC_RECORD_ALL, "Record all"), "Alles");
    // An assertion that ends the test, because the next line indexes the first element.
    ASSERT_EQ(lng.LanguageInfo().size(), 1u);
    EXPECT_EQ(lng.LanguageInfo()[0].second, "Someone");
}

// A translation may reword a format, but its conversions must match the built-in ones in order and
// argument type. Otherwise the later formatting call would read its arguments wrongly.
TEST(LanguageFile, FormatsMustKeepTheirConversions)
{
    CLanguageFile lng;
    lng.Setup(ProgramDirWith({{"trv.TEST.lng",
                               "[String]\n"
                               "40100=Auswahl: %s, %d KB, %i Bloecke\n"    // d for i is the same argument
                               "40604=Zeit: %s\n"                          // a float shown as text: refused
                               "40117=%d von %d %n\n"                      // an extra conversion: refused
                               "40607=Fertig: %.0f%% (%i von %i)\n"
                               "40110=Index %s\n"                         // the built-in text has none
                               "[Dialog]\n10300=Trovast, %s %s\n10305=Speicher: %2ld%% [frei: %ldK/ gesamt: %ldK]\n"}}));
    ASSERT_TRUE(lng.Load("TEST"));
    EXPECT_EQ(lng.GetText(IDS_RECORD_SELECTION), "Auswahl: %s, %d KB, %i Bloecke");
    EXPECT_EQ(lng.GetText(IDS_ELAPSED), "Elapsed time: %1.0f sec");
    EXPECT_EQ(lng.GetText(IDS_ROWS_OF), "%d of %d rows");
    EXPECT_EQ(lng.GetText(IDS_OVERALL), "Fertig: %.0f%% (%i von %i)");
    // A conversion is refused even where the built-in text has none, since no argument would be
    // passed for it.
    EXPECT_EQ(lng.GetText(IDS_SHOW_INDEX), "Show Index");
    // A refused dialog text comes back empty, not as the built-in text, just like a number the
    // file does not contain.
    EXPECT_EQ(lng.GetDialogText(IDC_ABOUT_VERSION), "");  // dialog texts used as formats too
    EXPECT_EQ(lng.GetDialogText(IDC_ABOUT_MEMORY), "Speicher: %2ld%% [frei: %ldK/ gesamt: %ldK]");
    // Flags, width and precision are dropped, so %-5.2lf becomes %lf. %% takes no argument and
    // adds no entry, a star adds %* ahead of its conversion, and an unfinished % at the end
    // becomes %!, which marks it as invalid.
    EXPECT_EQ(FormatConversions("%-5.2lf %% %*d %s %"),
              (std::vector<std::string>{"%lf", "%*", "%d", "%s", "%!"}));
}

TEST(LanguageFile, FormatGuardFollowsPrintfsGrammar)
{
    // Each row: a translation for a built-in format. Those printf would read
    // differently from the check (and so with the wrong arguments) are refused.
    struct Case {
        int id;
        const char* translation;
        // True if GetText must return the translation, false if it must return the built-in text.
        bool used;
    };
    const Case cases[] = {
        {IDS_ROWS_OF, "%-+5d von %d Zeilen", true},   // flags, then width
        {IDS_PLAY_FIRST, "Erste %08.3f s", true},     // flag, width, precision
        {IDS_ROWS_OF, "%5+i von %d Zeilen", false},   // a flag after the width
        {IDS_PLAY_FIRST, "Erste %.2+f s", false},     // a flag after the precision
        {IDS_PLAY_FIRST, "Erste %.2.1f s", false},    // two precisions
        {IDS_ROWS_OF, "%2$d von %1$d Zeilen", false}, // positions are no part of the check
        {IDS_ROWS_OF, "%hhd von %d Zeilen", false},   // another length: another argument
        {IDS_ROWS_OF, "%d von %d Zeilen%n", false},   // writes through an argument
        {IDS_ROWS_OF, "%d von %d Zeilen %m", false},  // not a printf type
        {IDS_REMAINING, "Noch %*.1f s", false},       // a star takes one more argument
        {IDS_OVERALL, "Fertig: %.1f %5% (%i von %i)", false},
        {IDS_OVERALL, "Fertig: %.1f%% (%i von %i)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        CLanguageFile lng;
        // The translation goes in as the argument for %s, so its own percent signs reach the file
        // unchanged.
        lng.Setup(ProgramDirWith({{"trv.TEST.lng", BnFormat("[String]\n%d=%s\n", c.id, c.translation)}}));
        ASSERT_TRUE(lng.Load("TEST"));
        const std::string builtIn = FindBuiltIn(BuiltInStrings(), c.id);
        EXPECT_EQ(lng.GetText(c.id), c.used ? std::string(c.translation) : builtIn);
    }
    // Every built-in text is itself a sound format, or no translation of it could pass.
    for (const auto* table : {&BuiltInStrings(), &BuiltInDialogTexts(), &BuiltInMenuTexts(),
                              &BuiltInMenuMessages(), &BuiltInToolTips()})
        for (const BuiltInText& t : *table) EXPECT_TRUE(SameFormat(t.text, t.text)) << t.id << " " << t.text;
}

TEST(LanguageFile, MissingFileFallsBackToEnglishAndStoresIt)
{
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    // Switched on but without a name, so the load fails and the message below shows empty
    // parentheses.
    settings.SetInt(SET_LNG_ENABLE, 1);  // "Lng.Lng" left empty
    CLanguageFile lng;
    lng.Setup(ProgramDirWith({{"trv.GERMAN.lng", ""}}));
    ScriptedUiHost ui;
    // The answer is queued before ChooseLanguage runs, because the box is shown and answered
    // inside that call.
    ui.AnswerBox(IDOK);
    ChooseLanguage(lng, settings);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Can't open language file ().\nSet language to ENGLISH.");
    EXPECT_EQ(lng.GetLanguage(), "ENGLISH");
    // The fallback is also written to the settings: the language file is switched off there.
    EXPECT_EQ(settings.GetInt(SET_LNG_ENABLE), 0);

    // ENGLISH is never looked up on disk, even without language files.
    CLanguageFile none;
    none.Setup(ProgramDirWith({}));
    EXPECT_FALSE(none.HasLanguageFiles());
    EXPECT_TRUE(none.Load("english"));
    ui.AnswerBox(IDOK);
    EXPECT_FALSE(none.Load("GERMAN"));
    EXPECT_EQ(none.GetLanguage(), "ENGLISH");

    // The counterpart to the failure above: lng still has the directory with trv.GERMAN.lng, so
    // the setting stays on and the name is stored back in upper case.
    settings.SetInt(SET_LNG_ENABLE, 1);
    settings.SetString(SET_LNG_LNG, "german");
    ChooseLanguage(lng, settings);
    EXPECT_EQ(settings.GetInt(SET_LNG_ENABLE), 1);
    EXPECT_EQ(settings.GetString(SET_LNG_LNG), "GERMAN");
}

// A dialog held in memory. The setters overwrite the strings that the getters read, so a test can
// compare the fields directly. Indexes are not checked and must stay below ChildCount.
struct FakeDialog : ITranslatableDialog {
    struct Child {
        std::string cls;
        int id;
        std::string text;
    };
    bool caption = true;
    std::string captionText = "Compile filename";
    std::vector<Child> children;
    bool HasCaption() const override { return caption; }
    void SetCaption(const std::string& t) override { captionText = t; }
    int ChildCount() const override { return static_cast<int>(children.size()); }
    std::string ChildClass(int i) const override { return children[i].cls; }
    int ChildId(int i) const override { return children[i].id; }
    std::string ChildText(int i) const override { return children[i].text; }
    void SetChildText(int i, const std::string& t) override { children[i].text = t; }
};

// A menu tree held in memory, where each item owns its submenu. The unique_ptr makes items
// move-only, so tests add them with push_back and not from an initializer list.
struct FakeMenu : ITranslatableMenu {
    struct Item {
        Kind kind;
        int id;
        std::string text;
        std::unique_ptr<FakeMenu> sub;
    };
    std::vector<Item> items;
    int ItemCount() const override { return static_cast<int>(items.size()); }
    Kind ItemKind(int i) const override { return items[i].kind; }
    int ItemId(int i) const override { return items[i].id; }
    std::string ItemText(int i) const override { return items[i].text; }
    void SetItemText(int i, const std::string& t) override { items[i].text = t; }
    // Returns a borrowed pointer that stays owned by the item, and null for an item without a
    // submenu.
    ITranslatableMenu* SubMenu(int i) override { return items[i].sub.get(); }
};

TEST(LanguageFile, TranslatesButtonsAndLabelsOfDialogsAndTheMenuTree)
{
    CLanguageFile lng;
    // The file also has entries for the controls that must not change (10901, 65535 and 12008), so
    // those checks prove a rule and not just a missing translation.
    lng.Setup(ProgramDirWith({{"trv.TEST.lng",
                               "[Dialog]\n109=Dateiname\n10900=&Neu\n10901=Weg\n65535=nie\n12008=Pfad\n"
                               "[Menu]\n&File=&Datei\n30006=Liste\n"}}));
    FakeDialog dlg;
    dlg.children = {{"button", IDC_CF_ADD, "&Add -->"},
                    {"static", IDC_CF_REMOVE, ""},   // no text: kept
                    {"static", 0xFFFF, "label"},     // the "no number" control
                    {"edit", 12008, "/music"}};      // edit fields keep their contents
    lng.TranslateDialog(dlg, IDD_COMPILE_FILENAME);  // no file in use: nothing changes
    EXPECT_EQ(dlg.captionText, "Compile filename");
    ASSERT_TRUE(lng.Load("TEST"));
    lng.TranslateDialog(dlg, IDD_COMPILE_FILENAME);
    // The caption is looked up in the [Dialog] section under the dialog's own number, here 109.
    EXPECT_EQ(dlg.captionText, "Dateiname");
    EXPECT_EQ(dlg.children[0].text, "&Neu");
    EXPECT_EQ(dlg.children[1].text, "");
    EXPECT_EQ(dlg.children[2].text, "label");
    EXPECT_EQ(dlg.children[3].text, "/music");

    FakeMenu menu;
    auto file = std::make_unique<FakeMenu>();
    file->items.push_back({ITranslatableMenu::Kind::Command, ID_EXPORT_PLAYLIST, "Export &Winamp playlist", nullptr});
    file->items.push_back({ITranslatableMenu::Kind::Separator, 0, "", nullptr});
    file->items.push_back({ITranslatableMenu::Kind::Command, ID_APP_EXIT, "E&xit", nullptr});
    // The move leaves file null, so the checks below reach the submenu through menu.items[0].sub.
    menu.items.push_back({ITranslatableMenu::Kind::Popup, 0, "&File", std::move(file)});
    menu.items.push_back({ITranslatableMenu::Kind::Popup, 0, "&Help", std::make_unique<FakeMenu>()});
    // One call covers the whole tree: popups by caption, commands by number. Items without an
    // entry, such as &Help and E&xit, keep their text.
    lng.TranslateMenu(menu);
    EXPECT_EQ(menu.items[0].text, "&Datei");
    EXPECT_EQ(menu.items[1].text, "&Help");
    EXPECT_EQ(menu.items[0].sub->items[0].text, "Liste");
    EXPECT_EQ(menu.items[0].sub->items[2].text, "E&xit");
}

TEST(LanguageFile, BuiltInTablesHaveUniqueNumbers)
{
    for (const auto* table : {&BuiltInStrings(), &BuiltInMenuTexts(), &BuiltInMenuMessages(), &BuiltInDialogTexts(),
                              &BuiltInToolTips()}) {
        // A new set for each table: a number must be unique within its table but may occur in
        // several.
        std::set<int> seen;
        for (const BuiltInText& t : *table) EXPECT_TRUE(seen.insert(t.id).second) << t.id;
    }
    EXPECT_STREQ(FindBuiltIn(BuiltInStrings(), IDS_WHOLE_CD), "Whole CD");
}

}  // namespace
