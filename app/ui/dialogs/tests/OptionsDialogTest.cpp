/*
 * Checks the Options dialog against a settings object whose profile file is removed before each
 * test. A typical test stores some values, opens the dialog, works its controls by numeric id,
 * closes it and then reads the settings back, or the profile itself where it matters whether a key
 * was written. Dialogs often sit in a scope of their own, so that the checks after it see what
 * remains once the dialog is gone. Folder and message box answers come from a scripted host and
 * must be queued before the click that asks for them.
 */
#include <uidialogs/OptionsDialog.h>

#include "DialogTestUtil.h"

#include <appcore/LanguageFile.h>
#include <trvextract/SecureRead.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

namespace {

struct OptionsDialogTest : ::testing::Test {
    void SetUp() override
    {
        TestApp();
        // Removes what an earlier test stored, so that no test depends on the order of the others.
        // It comes before the settings are registered and used.
        ResetProfile();
        settings.RegisterAll();
    }
    // Clicks the real button with id 1 instead of calling accept, so its connection to the dialog
    // is tested too.
    void Ok(COptionsDialog& dlg) { Click(Ctrl<QPushButton>(&dlg, 1)); }
    CSettings settings;
};

TEST_F(OptionsDialogTest, OpensOnTheStoredPageAndStoresTheClosingPage)
{
    {
        COptionsDialog dlg(settings, 1, {});
        EXPECT_EQ(dlg.Tabs()->count(), 8);
        EXPECT_EQ(dlg.Tabs()->tabText(7), "Secure reading");
        EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
        EXPECT_EQ(dlg.windowTitle(), "Options");
        EXPECT_EQ(dlg.Tabs()->tabText(5), "CD info (CDDB)");
        dlg.Tabs()->setCurrentIndex(3);
        dlg.reject();
    }
    // The page is remembered even after a reject, unlike the values in the fields, which a
    // cancelled dialog leaves unstored.
    EXPECT_EQ(settings.GetInt(SET_OPTIONS_ACTIVE_INDEX), 3);
    // The eight pages have the indexes 0 to 7, so a stored 9 fits none of them and the dialog
    // falls back to page 0.
    settings.SetInt(SET_OPTIONS_ACTIVE_INDEX, 9);
    COptionsDialog dlg(settings, 1, {});
    EXPECT_EQ(dlg.Tabs()->currentIndex(), 0);
}

TEST_F(OptionsDialogTest, ListsShowStoredValuesAndUntouchedListsSaveThem)
{
    // The stored 100 and 7 do not survive: they show as 128 and BLADE, and OK writes 128 and 1
    // over them. Speed 3 shows as Maximum and comes back as 3.
    settings.SetInt(SET_MP3_BITRATE, 100);
    settings.SetInt(SET_MP3_ENCODER, 7);
    settings.SetInt(SET_READING_SPEED, 3);
    settings.SetInt(SET_SAVE_MODE, 1);
    {
        COptionsDialog dlg(settings, 1, {});
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12114)->currentText(), "128");
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12112)->currentText(), "BLADE");
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12203)->currentText(), "Maximum");
        Ok(dlg);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(settings.GetInt(SET_MP3_BITRATE), 128);
    EXPECT_EQ(settings.GetInt(SET_MP3_ENCODER), 1);
    EXPECT_EQ(settings.GetInt(SET_READING_SPEED), 3);

    // Picking entries with the keyboard, as a user does.
    {
        COptionsDialog dlg(settings, 1, {});
        dlg.show();
        dlg.Tabs()->setCurrentIndex(2);
        // The speed list is disabled until this box is checked, and a disabled list would ignore
        // the key presses below.
        Click(Ctrl<QCheckBox>(&dlg, 12202));
        auto* speed = Ctrl<QComboBox>(&dlg, 12203);
        ASSERT_TRUE(speed->isEnabled());
        speed->setFocus();
        // The list starts on Maximum, left by the stored 3, and eight steps down end on 16. The
        // number stored is the speed itself, not the position in the list.
        for (int i = 0; i < 8; ++i) QTest::keyClick(speed, Qt::Key_Down);  // "16"
        EXPECT_EQ(speed->currentText(), "16");
        dlg.Tabs()->setCurrentIndex(1);
        auto* encoder = Ctrl<QComboBox>(&dlg, 12112);
        encoder->setFocus();
        QTest::keyClick(encoder, Qt::Key_End);
        Ok(dlg);
    }
    EXPECT_EQ(settings.GetInt(SET_READING_SPEED), 16);
    EXPECT_EQ(settings.GetInt(SET_ENABLE_SPEED), 1);
    EXPECT_EQ(settings.GetInt(SET_MP3_ENCODER), 6);  // OPUS, the last entry
}

TEST_F(OptionsDialogTest, ClicksReevaluateTheEnableRules)
{
    COptionsDialog dlg(settings, 1, {});
    dlg.show();
    // Each row gives a page, the control to click and the control whose enabled state must flip.
    struct Row {
        int page, click, dependent;
    } rows[] = {
        {1, 12103, 12112}, {1, 12102, 12116}, {2, 12202, 12203}, {2, 12209, 12210},
        {5, 12518, 12519}, {5, 12508, 12510}, {5, 12508, 12511},
    };
    for (const Row& r : rows) {
        dlg.Tabs()->setCurrentIndex(r.page);
        QWidget* dependent = Ctrl(&dlg, r.dependent);
        // The rows share one dialog and their clicks add up: 12508 is clicked for 12510 and again
        // for 12511. The state is therefore read afresh before each click, and the check asks for
        // a change, not for a fixed value.
        const bool before = dependent->isEnabled();
        Click(Ctrl<QAbstractButton>(&dlg, r.click));
        EXPECT_NE(dependent->isEnabled(), before) << r.click << " -> " << r.dependent;
    }
    // Sound is on by default; switching it off disables the file and its button.
    dlg.Tabs()->setCurrentIndex(2);
    EXPECT_TRUE(Ctrl(&dlg, 12226)->isEnabled());
    Click(Ctrl<QCheckBox>(&dlg, 12223));
    EXPECT_FALSE(Ctrl(&dlg, 12226)->isEnabled());
    EXPECT_FALSE(Ctrl(&dlg, 12225)->isEnabled());
    // No language files: the check box is off and disabled.
    EXPECT_FALSE(Ctrl(&dlg, 12610)->isEnabled());
    EXPECT_FALSE(Ctrl(&dlg, 12611)->isEnabled());
}

TEST_F(OptionsDialogTest, OkWritesFieldsOfEveryPage)
{
    ScriptedUiHost host;
    // The answer waits in the host until the click on 12009 asks for a folder.
    host.AnswerFolder(true, "/srv/music");
    {
        COptionsDialog dlg(settings, 0, {});
        dlg.show();
        Click(Ctrl<QRadioButton>(&dlg, 12004));
        Click(Ctrl<QPushButton>(&dlg, 12009));
        EXPECT_EQ(Ctrl<QLineEdit>(&dlg, 12008)->text().toStdString(), "/srv/music");
        EXPECT_EQ(host.FolderTitles().at(0), "Select folder of default save path.");
        Ctrl<QLineEdit>(&dlg, 12014)->setText("Artist");
        dlg.Tabs()->setCurrentIndex(2);
        // The spin box ends at 27, so the 13 set next lies inside its range and is stored as it
        // is.
        EXPECT_EQ(Ctrl<QSpinBox>(&dlg, 12200)->maximum(), 27);
        Ctrl<QSpinBox>(&dlg, 12200)->setValue(13);
        Click(Ctrl<QCheckBox>(&dlg, 12204));  // retry on
        dlg.Tabs()->setCurrentIndex(3);
        Ctrl<QSpinBox>(&dlg, 12301)->setValue(7500);
        Click(Ctrl<QCheckBox>(&dlg, 12308));  // digital playback off
        dlg.Tabs()->setCurrentIndex(4);
        Click(Ctrl<QCheckBox>(&dlg, 12403));
        dlg.Tabs()->setCurrentIndex(5);
        Click(Ctrl<QRadioButton>(&dlg, 12514));
        Ctrl<QLineEdit>(&dlg, 12501)->setText("me@example.org");
        // MusicBrainz's part: the order, the service, the contact, covers.
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12531)->currentText().toStdString(), "MusicBrainz, then CDDB");
        // Entry 3 replaces the default order shown above and is stored as CDINFO_CDDB_ONLY, which
        // the checks after the scope confirm.
        Ctrl<QComboBox>(&dlg, 12531)->setCurrentIndex(3);
        Ctrl<QLineEdit>(&dlg, 12533)->setText("http://127.0.0.1:5000");
        Ctrl<QLineEdit>(&dlg, 12535)->setText("me@example.org");
        Ctrl<QComboBox>(&dlg, 12537)->setCurrentIndex(0);
        dlg.Tabs()->setCurrentIndex(6);
        Ctrl<QSpinBox>(&dlg, 12604)->setValue(4);
        Ok(dlg);
        // The close result passes the retry choice to the caller directly, besides the setting
        // that OK stores.
        EXPECT_EQ(dlg.CloseResult().retryOnError, 1);
    }
    EXPECT_EQ(settings.GetInt(SET_FILENAME_MODE), 2);
    EXPECT_EQ(settings.GetString(SET_DEFAULT_SAVE_PATH), "/srv/music");
    EXPECT_EQ(settings.GetString(SET_STRING1), "Artist");
    EXPECT_EQ(settings.GetInt(SET_BLOCKS_PER_READ), 13);
    EXPECT_EQ(settings.GetInt(SET_RETRY_ON_ERROR), 1);
    EXPECT_EQ(settings.GetInt(SET_FIRST_FRAME), 7500);
    // Read from the profile with -1 as the default, so a 0 proves that the key was written and is
    // not just missing.
    EXPECT_EQ(settings.Profile().GetProfileInt("Options\\Play", "DigitalPlayback", -1), 0);
    EXPECT_EQ(settings.GetInt(SET_READ_ISRC), 1);
    EXPECT_EQ(settings.GetInt(SET_MODE_ASK), 0);
    EXPECT_EQ(settings.GetString(SET_CDDB_EMAIL), "me@example.org");  // no client: the table keeps it
    EXPECT_EQ(settings.GetInt(SET_CDINFO_ORDER), CDINFO_CDDB_ONLY);
    EXPECT_EQ(settings.GetString(SET_MB_SERVER), "http://127.0.0.1:5000");
    EXPECT_EQ(settings.GetString(SET_MB_CONTACT), "me@example.org");
    EXPECT_EQ(settings.GetInt(SET_MB_COVER), 0);
    EXPECT_EQ(settings.GetInt(SET_CDINI_BACKUP_COUNT), 4);
    // Page 6 was the current one when OK was clicked, so it is the one remembered.
    EXPECT_EQ(settings.GetInt(SET_OPTIONS_ACTIVE_INDEX), 6);
}

// The secure reading page: the mode enables the engine's controls, the
// AccurateRip choice its server; the read offset only with a drive; OK stores
// every control, the offset in the drive's own section.
TEST_F(OptionsDialogTest, SecureReadingPage)
{
    // The literal holds a single backslash. The offset is written to this section before the
    // dialog opens, because the dialog has to show it from there.
    const std::string drive = "SCSI\\010300";
    settings.Profile().WriteProfileInt(drive, "ReadOffset", 6);
    {
        OptionsDialogServices services;
        services.driveSection = drive;
        COptionsDialog dlg(settings, 1, services);
        dlg.show();
        dlg.Tabs()->setCurrentIndex(7);
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12701)->currentText(), "Burst");
        for (int id : {12702, 12703, 12704, 12705, 12706, 12707, 12711}) EXPECT_FALSE(Ctrl(&dlg, id)->isEnabled()) << id;
        // The offset control is usable even in Burst mode: it depends on a drive being given, not
        // on the reading mode.
        EXPECT_TRUE(Ctrl(&dlg, 12709)->isEnabled());
        EXPECT_EQ(Ctrl<QSpinBox>(&dlg, 12709)->value(), 6);
        EXPECT_EQ(Ctrl<QSpinBox>(&dlg, 12709)->minimum(), -3000);
        EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12716)->currentText(), "With secure or paranoia reading");
        EXPECT_TRUE(Ctrl(&dlg, 12718)->isEnabled());

        // Entry 1 is the secure mode, as the settings read back at the end show. Switching to it
        // must enable the same seven controls that Burst mode disabled.
        Ctrl<QComboBox>(&dlg, 12701)->setCurrentIndex(1);
        for (int id : {12702, 12703, 12704, 12705, 12706, 12707, 12711}) EXPECT_TRUE(Ctrl(&dlg, id)->isEnabled()) << id;
        // The order matters: 12711 can be clicked only while C2 is on, so it is checked first.
        // Switching C2 off later disables the box but must not clear it, which the trustC2 check
        // below relies on.
        Click(Ctrl<QCheckBox>(&dlg, 12711));  // trust C2, then C2 off: trusting it no longer applies
        EXPECT_TRUE(Ctrl<QCheckBox>(&dlg, 12711)->isChecked());
        Ctrl<QComboBox>(&dlg, 12716)->setCurrentIndex(0);
        EXPECT_FALSE(Ctrl(&dlg, 12718)->isEnabled());
        Ctrl<QSpinBox>(&dlg, 12703)->setValue(3);
        Ctrl<QSpinBox>(&dlg, 12705)->setValue(12);
        Click(Ctrl<QCheckBox>(&dlg, 12706));  // C2 off
        EXPECT_FALSE(Ctrl(&dlg, 12711)->isEnabled());
        Ctrl<QSpinBox>(&dlg, 12709)->setValue(667);
        Click(Ctrl<QCheckBox>(&dlg, 12710));  // test and copy
        Click(Ctrl<QCheckBox>(&dlg, 12712));  // the log
        Ctrl<QComboBox>(&dlg, 12714)->setCurrentIndex(1);
        Ok(dlg);
    }
    // Loads the values through the reading code's own settings type instead of single keys, so the
    // test also proves that the dialog writes where that type looks, the offset in the drive's
    // section included.
    const SecureReadSettings read = SecureReadSettings::FromProfile(settings.Profile(), drive);
    EXPECT_EQ(read.mode, SecureReadMode::Secure);
    EXPECT_EQ(read.agreeingReads, 3);
    EXPECT_EQ(read.maxRereads, 12);
    EXPECT_FALSE(read.useC2);
    EXPECT_TRUE(read.trustC2);  // kept for when C2 is used again
    // The test clicks no control for defeatCache, so it comes out with its default, on, while
    // testCopy was switched on by the click on 12710.
    EXPECT_TRUE(read.defeatCache && read.testCopy);
    EXPECT_EQ(read.offset, 667);
    EXPECT_EQ(settings.GetInt(SET_RIP_LOG), 1);
    EXPECT_EQ(settings.GetInt(SET_CUE_LAYOUT), CUE_LAYOUT_TRACKS);
    EXPECT_EQ(settings.GetInt(SET_AR_VERIFY), AR_VERIFY_OFF);
    EXPECT_EQ(settings.GetInt(SET_OPTIONS_ACTIVE_INDEX), 7);

    // Without a drive there is no offset to set.
    COptionsDialog none(settings, 1, {});
    none.show();
    EXPECT_FALSE(Ctrl(&none, 12709)->isEnabled());
    EXPECT_FALSE(Ctrl(&none, 12708)->isEnabled());
}

// The default path's 150 characters limit typing only: a longer stored or
// browsed path is kept unchanged on OK (it used to be cut, and the next rip
// made another folder).
TEST_F(OptionsDialogTest, LongSavePathIsKeptAndTypingStopsAt150)
{
    // The stored path has 5 + 180 = 185 characters and the browsed one 7 + 200 = 207, so both lie
    // beyond the typing limit of 150.
    const std::string stored = "/srv/" + std::string(180, 'a');
    const std::string browsed = "/media/" + std::string(200, 'b');
    settings.SetString(SET_DEFAULT_SAVE_PATH, stored);
    {
        COptionsDialog dlg(settings, 0, {});
        dlg.show();
        auto* path = Ctrl<QLineEdit>(&dlg, 12008);
        EXPECT_EQ(path->text().toStdString(), stored);
        // OK with the field untouched still writes the page, so a field that cut its text to 150
        // would damage the stored path here.
        Ok(dlg);
    }
    EXPECT_EQ(settings.GetString(SET_DEFAULT_SAVE_PATH), stored);

    ScriptedUiHost host;
    host.AnswerFolder(true, browsed);
    {
        COptionsDialog dlg(settings, 0, {});
        dlg.show();
        auto* path = Ctrl<QLineEdit>(&dlg, 12008);
        Click(Ctrl<QPushButton>(&dlg, 12009));
        EXPECT_EQ(path->text().toStdString(), browsed);
        // Typing cannot make the long path longer; deleting shortens it.
        path->setFocus();
        path->end(false);
        // At 207 characters the field is over its limit already: the three typed letters are
        // refused and none of the old text is cut. Backspace then leaves 206, still over the limit
        // but allowed because the text gets shorter.
        QTest::keyClicks(path, "xyz");
        EXPECT_EQ(path->text().toStdString(), browsed);
        QTest::keyClick(path, Qt::Key_Backspace);
        EXPECT_EQ(path->text().toStdString(), browsed.substr(0, browsed.size() - 1));
        // A short path takes typing up to 150 characters.
        path->clear();
        // Of the 160 letters typed into the emptied field, the first 150 stay and the last ten are
        // refused.
        QTest::keyClicks(path, QString(160, QLatin1Char('c')));
        EXPECT_EQ(path->text(), QString(150, QLatin1Char('c')));
        Click(Ctrl<QPushButton>(&dlg, 2));
    }
    EXPECT_EQ(settings.GetString(SET_DEFAULT_SAVE_PATH), stored) << "Cancel keeps the stored path";
}

TEST_F(OptionsDialogTest, CancelKeepsTheProfile)
{
    COptionsDialog dlg(settings, 1, {});
    dlg.show();
    dlg.Tabs()->setCurrentIndex(2);
    Ctrl<QSpinBox>(&dlg, 12200)->setValue(2);
    Click(Ctrl<QPushButton>(&dlg, 2));
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // The default of -1 comes back because the key is absent, which shows that Cancel wrote
    // nothing here, not even the value shown at the start.
    EXPECT_EQ(settings.Profile().GetProfileInt("Options\\Read", "BlocksPerRead", -1), -1);
}

TEST_F(OptionsDialogTest, LanguagePageAndRestartMessage)
{
    const std::string dir = testfiles::MakeTempDir("prog");
    // The language's name is the part of the file name between the dots, and the list on the page
    // offers it as GERMAN. Entries are keyed by number: 12610 is the check box's own id and 126
    // gives the caption of its tab.
    testfiles::WriteFile(dir + "/lng/trv.GERMAN.lng", "[Dialog]\n12610=Sprachdatei:\n126=Verschiedenes\n");
    CLanguageFile lng;
    // Setup only makes the folder known. No language is loaded yet, so the first dialog keeps its
    // built-in English texts.
    lng.Setup(dir);
    ScriptedUiHost host;
    OptionsDialogServices services;
    services.language = &lng;
    COptionsDialog dlg(settings, 1, services);
    dlg.show();
    dlg.Tabs()->setCurrentIndex(6);
    auto* enable = Ctrl<QCheckBox>(&dlg, 12610);
    ASSERT_TRUE(enable->isEnabled());
    EXPECT_EQ(enable->text(), "Use language file:");  // English in use: no retranslation
    Click(enable);
    EXPECT_TRUE(Ctrl(&dlg, 12611)->isEnabled());
    EXPECT_EQ(Ctrl<QComboBox>(&dlg, 12611)->currentText(), "GERMAN");
    // OK raises a message when the language choice has changed, so its answer has to be queued
    // first.
    host.AnswerBox(IDOK);
    Ok(dlg);
    EXPECT_TRUE(dlg.CloseResult().languageChanged);
    EXPECT_EQ(settings.GetString(SET_LNG_LNG), "GERMAN");

    // With the language loaded, the pages are retranslated.
    ASSERT_TRUE(lng.Load("GERMAN"));
    // The services hold a pointer to the same language object, so loading the language is enough
    // and they need no change.
    COptionsDialog german(settings, 1, services);
    EXPECT_EQ(Ctrl<QCheckBox>(&german, 12610)->text(), "Sprachdatei:");
    EXPECT_EQ(german.Tabs()->tabText(6), "Verschiedenes");
}

TEST_F(OptionsDialogTest, ChangeServerShowsTheClientsServer)
{
    // A client that makes the server change succeed: ChangeServer returns 1 and GetServer gives
    // the name that the field must show afterwards. It records the address alone and ignores the
    // server and proxy it is given.
    struct Client : IOptionsCddbClient {
        std::string GetServer() const override { return "new.example.org"; }
        void SetEmail(const std::string& e) override { email = e; }
        void SetServer(const std::string&) override {}
        void SetProxy(int, const std::string&, const std::string&) override {}
        int ChangeServer() override { return 1; }
        std::string email;
    } client;
    OptionsDialogServices services;
    // The services keep only a pointer. The client is declared before the dialog and so is
    // destroyed after it.
    services.client = &client;
    COptionsDialog dlg(settings, 1, services);
    dlg.show();
    dlg.Tabs()->setCurrentIndex(5);
    Ctrl<QLineEdit>(&dlg, 12501)->setText("typed@example.org");
    // OK is never clicked in this test, so the address must reach the client through this button
    // alone.
    Click(Ctrl<QPushButton>(&dlg, 12504));
    EXPECT_EQ(Ctrl<QLineEdit>(&dlg, 12506)->text(), "new.example.org");
    EXPECT_EQ(client.email, "typed@example.org");  // what the field shows now
    EXPECT_TRUE(Ctrl(&dlg, 1)->isEnabled());
}

}  // namespace
