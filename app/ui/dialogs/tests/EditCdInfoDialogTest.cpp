/*
 * Drives the CD information dialog through its real widgets, found by numeric control id, and
 * checks what it shows, what it refuses and what it hands back. The tests start from the same
 * three-track record and pass in a store writer that appends each stored record to a vector, so
 * that they can tell whether the dialog stored anything. Answers to message boxes are queued
 * before the click or key that raises the box. The modal run is driven from a timer that fires
 * inside its event loop.
 */
#include <uidialogs/EditCdInfoDialog.h>

#include "DialogTestUtil.h"

#include <bncddb/CdPlayerIni.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>

namespace {

TOC Disc()
{
    // The braces zero the whole record, so text fields not set below read as empty strings.
    TOC toc{};
    toc.byTracks = 3;
    std::strcpy(toc.szMediaId, "0123456789ABCDEF");
    std::strcpy(toc.szArtist, "Artist");
    std::strcpy(toc.szTitle, "Album");
    std::strcpy(toc.szYear, "1999");
    std::strcpy(toc.szCategory, "misc");
    toc.byCategory = CCdPlayerIni::GetCategoryIndex("misc");
    std::strcpy(toc.szGenre, "Other");
    toc.byId3Genre = 12;
    for (int i = 0; i < 3; ++i) {
        std::snprintf(toc.track[i].szTitle, sizeof toc.track[i].szTitle, "Song %d", i + 1);
        // Tracks 0 and 1 are audio and track 2 is data, so a test reaches either kind by its row.
        toc.track[i].bAudio = i < 2;
    }
    // The literal holds four characters: x, a backslash, the letter n and y. The record keeps a
    // line break in this two-character form.
    std::strcpy(toc.track[1].szExtT, "x\\ny");
    return toc;
}

struct EditCdInfoDialogTest : ::testing::Test {
    void SetUp() override { TestApp(); }
    CEditCdInfoModel::StoreWriter Writer()
    {
        // The lambda holds the fixture's address, so a dialog that gets it must not outlive the
        // test.
        return [this](TOC& t) {
            written.push_back(t);
            return 1;
        };
    }
    std::vector<TOC> written;
};

TEST_F(EditCdInfoDialogTest, ShowsTheRecordAndStoresTypedText)
{
    CEditCdInfoDialog dlg(Disc(), nullptr, nullptr, Writer());
    dlg.show();
    auto* list = Ctrl<QTreeWidget>(&dlg, 10518);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "02: Song 2");
    EXPECT_EQ(list->topLevelItem(1)->text(1), "x\\ny");
    // The list has room for eight rows whatever the font.
    EXPECT_GE(list->viewport()->height(), 8 * list->visualItemRect(list->topLevelItem(0)).height());
    // The number in brackets is the record's byId3Genre, shown beside the genre's name.
    EXPECT_EQ(Ctrl<QComboBox>(&dlg, 10512)->currentText(), "Other (12)");
    EXPECT_EQ(Ctrl<QComboBox>(&dlg, 10510)->currentText(), "misc");

    // Selecting the second row shows its extended text with a real line break.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_EQ(Ctrl<QPlainTextEdit>(&dlg, 10522)->toPlainText(), "x\ny");
    EXPECT_EQ(Ctrl<QGroupBox>(&dlg, 10517)->title(), "Title related information, selected Track: 02");
    // The data track: selectable, fields disabled.
    list->setCurrentItem(list->topLevelItem(2));
    EXPECT_FALSE(Ctrl(&dlg, 10520)->isEnabled());
    EXPECT_FALSE(Ctrl(&dlg, 10523)->isEnabled());
    // Going back to an audio row must enable the fields again, and the rename further down relies
    // on row 0 being current.
    list->setCurrentItem(list->topLevelItem(0));
    EXPECT_TRUE(Ctrl(&dlg, 10523)->isEnabled());

    // Typing: a tab in a one-line field becomes a visible space; a two-line text.
    auto* artist = Ctrl<QLineEdit>(&dlg, 10506);
    artist->clear();
    QTest::keyClicks(artist, "New Artist");
    auto* ext = Ctrl<QPlainTextEdit>(&dlg, 10516);
    ext->setFocus();
    QTest::keyClicks(ext, "one");
    QTest::keyClick(ext, Qt::Key_Return);
    QTest::keyClicks(ext, "two");
    QTest::keyClick(ext, Qt::Key_Tab);  // moves the focus, inserts nothing
    EXPECT_EQ(ext->toPlainText(), "one\ntwo");
    auto* trackTitle = Ctrl<QLineEdit>(&dlg, 10520);
    trackTitle->setText("First");
    // The button writes the title field into the current row, then moves the selection on, here
    // from row 0 to row 1.
    Click(Ctrl<QPushButton>(&dlg, 10523));
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "01: First");

    Click(Ctrl<QPushButton>(&dlg, 1));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_STREQ(dlg.Record().szArtist, "New Artist");
    // The break typed with Return is stored in the two-character form again, the reverse of what
    // the display did with track 2's text.
    EXPECT_STREQ(dlg.Record().szExtD, "one\\ntwo");
    EXPECT_STREQ(dlg.Record().track[0].szTitle, "First");
    EXPECT_EQ(dlg.Record().bDataChanged, 1);
}

// What the main view gets back: the record and the row the dialog ended on
// (the view selects and focuses it), not the row it had before.
TEST_F(EditCdInfoDialogTest, RunHandsBackTheRecordAndTheLastSelectedRow)
{
    TOC toc = Disc();
    int row = 0;
    // Run blocks in its own event loop, so the steps have to be queued before the call. The zero
    // timer fires once that loop turns, when the dialog is the active modal widget. A failed
    // ASSERT in here leaves only the lambda, not the test.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CEditCdInfoDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* list = Ctrl<QTreeWidget>(dlg, 10518);
        list->setCurrentItem(list->topLevelItem(1));
        Ctrl<QLineEdit>(dlg, 10520)->setText("Renamed");
        Click(Ctrl<QPushButton>(dlg, 10523));  // Save moves on to row 2
        Click(Ctrl<QPushButton>(dlg, 1));
    });
    EXPECT_EQ(CEditCdInfoDialog::Run(toc, row, nullptr, nullptr, Writer()), IDOK);
    EXPECT_EQ(row, 2);
    EXPECT_STREQ(toc.track[1].szTitle, "Renamed");

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<CEditCdInfoDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        auto* list = Ctrl<QTreeWidget>(dlg, 10518);
        // Row 1 differs from the caller's row 2, so a cancelled run that copied its selection back
        // would be noticed.
        list->setCurrentItem(list->topLevelItem(1));
        dlg->reject();
    });
    EXPECT_EQ(CEditCdInfoDialog::Run(toc, row, nullptr, nullptr, Writer()), IDCANCEL);
    EXPECT_EQ(row, 2) << "Cancel leaves the row";
}

TEST_F(EditCdInfoDialogTest, FieldsRefuseWhatTheRecordCannotHold)
{
    CEditCdInfoDialog dlg(Disc(), nullptr, nullptr, Writer());
    dlg.show();
    auto* year = Ctrl<QLineEdit>(&dlg, 10514);
    year->clear();
    // The year takes four characters, so the last two of these six are refused.
    QTest::keyClicks(year, "200123");
    EXPECT_EQ(year->text(), "2001");
    auto* title = Ctrl<QLineEdit>(&dlg, 10508);
    title->clear();
    // The limit of 100 counts bytes, not characters: 99 letters leave one byte, too little for the
    // é but enough for the b that follows.
    QTest::keyClicks(title, QString(99, 'a'));
    Type(title, QString::fromUtf8("é"));  // two bytes: refused
    EXPECT_EQ(title->text().size(), 99);
    QTest::keyClicks(title, "b");
    EXPECT_EQ(title->text().size(), 100);

    auto* ext = Ctrl<QPlainTextEdit>(&dlg, 10516);
    ext->setPlainText(QString(499, 'x'));
    ext->moveCursor(QTextCursor::End);
    // The break counts in its stored two-character form, so 499 would become 501 and the insertion
    // is refused as a whole.
    ext->insertPlainText("\n");  // would need two bytes
    EXPECT_EQ(ext->toPlainText(), QString(499, 'x'));
    ext->setPlainText(QStringLiteral("bell\acontrol"));
    EXPECT_EQ(ext->toPlainText(), "bell control");
}

TEST_F(EditCdInfoDialogTest, EscapeAsksWhenChangedAndEmptyYearIsRefused)
{
    ScriptedUiHost host;
    CEditCdInfoDialog dlg(Disc(), nullptr, nullptr, Writer());
    dlg.show();
    Ctrl<QLineEdit>(&dlg, 10514)->clear();
    host.AnswerBox(IDOK);
    Click(Ctrl<QPushButton>(&dlg, 1));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(host.Boxes().back().text, "Empty field detected. Please enter YEAR of CD");
    EXPECT_EQ(dlg.focusWidget(), Ctrl(&dlg, 10514));
    EXPECT_TRUE(written.empty());

    // Clearing the year already counts as a change, so Escape asks first: No keeps the dialog
    // open, Yes drops the edit without storing.
    host.AnswerBox(IDNO);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    host.AnswerBox(IDYES);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(written.empty());
}

}  // namespace
