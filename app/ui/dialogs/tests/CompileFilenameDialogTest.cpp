/*
 * Drives the filename template dialog through its real controls, found by number, and checks the
 * template in the model against the list of used items. The tests cover editing and saving,
 * cancelling, and the list widths at a larger font. Each starts with an application, a reset
 * profile and freshly registered settings, so that no stored template leaks in from another test.
 */
#include <uidialogs/CompileFilenameDialog.h>

#include "DialogTestUtil.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {

TEST(CompileFilenameDialog, EditsTheTemplateAndSavesIt)
{
    TestApp();
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    CCompileFilenameDialog dlg(settings);
    dlg.show();
    auto* used = Ctrl<QListWidget>(&dlg, 10909);
    ASSERT_EQ(used->count(), 2);  // "%0%n"
    EXPECT_EQ(used->item(0)->text(), "Default filename");
    EXPECT_EQ(Ctrl<QLabel>(&dlg, 10914)->text(), "Trovast01");

    // The third example, "%c%b%n%t", replaces the template.
    Ctrl<QListWidget>(&dlg, 10913)->setCurrentRow(2);
    // Replacing puts the selection on row 0, while adding below selects the new item.
    Click(Ctrl<QPushButton>(&dlg, 10904));
    EXPECT_EQ(dlg.Model().Template(), "%c%b%n%t");
    EXPECT_EQ(used->count(), 4);
    EXPECT_EQ(used->currentRow(), 0);

    // Add "Char: Hyphen" after the selected used item.
    Ctrl<QListWidget>(&dlg, 10908)->setCurrentRow(6);
    // Row 2 is %n, so the hyphen %h goes in at row 3, before %t.
    used->setCurrentRow(2);
    Click(Ctrl<QPushButton>(&dlg, 10900));
    EXPECT_EQ(dlg.Model().Template(), "%c%b%n%h%t");
    EXPECT_EQ(used->currentRow(), 3);

    // Moving the backslash to the front breaks a rule: message, template unchanged.
    ScriptedUiHost host;
    // The answer is queued before the click because the message box appears while the click is
    // being handled.
    host.AnswerBox(IDOK);
    used->setCurrentRow(1);
    Click(Ctrl<QPushButton>(&dlg, 10902));
    EXPECT_EQ(dlg.Model().Template(), "%c%b%n%h%t");
    ASSERT_EQ(host.Boxes().size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the prefix and leaves the
    // rest of the message open.
    EXPECT_EQ(host.Boxes()[0].text.rfind("Can't save compiled filename!\n", 0), 0u);

    Click(Ctrl<QPushButton>(&dlg, 10905));
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // Still the template from before the refused move.
    EXPECT_EQ(settings.GetString(SET_COMPILED_SAVE_NAME1), "%c%b%n%h%t");
}

TEST(CompileFilenameDialog, CancelStoresNothingAndMoveNeedsATemplate)
{
    TestApp();
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    CCompileFilenameDialog dlg(settings);
    dlg.show();
    auto* used = Ctrl<QListWidget>(&dlg, 10909);
    used->setCurrentRow(0);
    // Two clicks remove both items of the default template; row 0 is selected only once, so the
    // selection must survive the first removal.
    Click(Ctrl<QPushButton>(&dlg, 10901));
    Click(Ctrl<QPushButton>(&dlg, 10901));
    EXPECT_EQ(dlg.Model().Template(), "");
    EXPECT_FALSE(Ctrl(&dlg, 10902)->isEnabled());
    EXPECT_FALSE(Ctrl(&dlg, 10903)->isEnabled());
    ScriptedUiHost host;
    host.AnswerBox(IDOK);
    Click(Ctrl<QPushButton>(&dlg, 10905));  // empty: refused
    EXPECT_TRUE(dlg.isVisible());
    Click(Ctrl<QPushButton>(&dlg, 2));
    // The fallback "?" comes back only if the key was never written, which an empty stored value
    // would not show.
    EXPECT_EQ(settings.Profile().GetProfileString("Options\\Filename", "CompiledSaveName1", "?"), "?");
}

// At 1.5 times the font both item lists still show their longest label
// (they cut "CD: Category" to "CD: Categor").
TEST(CompileFilenameDialog, ItemListsShowTheirLabelsAtALargeFont)
{
    TestApp();
    ResetProfile();
    CSettings settings;
    settings.RegisterAll();
    const QFont normal = QApplication::font();
    QFont large = normal;
    large.setPointSizeF(normal.pointSizeF() * 1.5);
    // Set before the dialog is built, so that its sizes are worked out with the large font.
    QApplication::setFont(large);
    {
        CCompileFilenameDialog dlg(settings);
        dlg.show();
        // Lets pending layout events run before the widths are measured.
        QApplication::processEvents();
        auto* possible = Ctrl<QListWidget>(&dlg, 10908);
        auto* used = Ctrl<QListWidget>(&dlg, 10909);
        for (QListWidget* list : {possible, used})
            EXPECT_GE(list->viewport()->width(), possible->sizeHintForColumn(0)) << list->objectName().toStdString();
    }
    // The font applies to the whole application, so it is put back for later tests, after the
    // block has destroyed the dialog. EXPECT_GE doesn't leave the test, so a failed width check
    // still gets here.
    QApplication::setFont(normal);
}

}  // namespace
