/*
 * Tests the record tool bar and the About dialog. The tool bar takes its rules from the profile
 * when it is built and writes them back in SaveSettings, so its test fills the profile first,
 * works the controls, and then compares both the rules it reports and the keys it saved. The About
 * test compares label texts, first built in and then from a language file. There is no fixture, so
 * each test calls TestApp itself before it builds a widget.
 */
#include <uidialogs/AboutDialog.h>
#include <uidialogs/RecordToolBar.h>

#include "DialogTestUtil.h"

#include <appcore/LanguageFile.h>
#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>

#include <algorithm>

namespace {

TEST(RecordToolBar, LoadsChangesAndSavesTheRules)
{
    TestApp();
    ResetProfile();
    const CBnProfile& p = BnProfile();
    p.WriteProfileInt("SpecialBuild", "SpecialRecord2", 1);
    p.WriteProfileInt("SpecialBuild", "SpecialRecord2Threshold1", 9000);  // beyond the spin: shown as 6000
    p.WriteProfileInt("SpecialBuild", "EnableBatch", 1);
    CRecordToolBar bar;
    bar.show();
    EXPECT_TRUE(Ctrl<QCheckBox>(&bar, 10803)->isChecked());
    EXPECT_EQ(Ctrl<QSpinBox>(&bar, 10805)->value(), 6000);
    EXPECT_EQ(Ctrl<QSpinBox>(&bar, 10811)->minimum(), 0);
    // The buttons stay hidden although EnableBatch is set, until ShowButtons asks for them. A
    // child counts as visible only when its parents are shown, so the bar had to be shown first
    // for this to prove anything.
    for (int id : {10800, 10801, 10813, 10814}) EXPECT_FALSE(Ctrl(&bar, id)->isVisible()) << id;
    // The bar needs no more room when its buttons come (the window used to
    // widen by itself from 666 to 838 pixels).
    auto needed = [&bar] { return std::max(bar.minimumWidth(), bar.minimumSizeHint().width()); };
    bar.ReserveButtons({true, true, true, true});
    const int before = needed();
    bar.ShowButtons({true, true, true, true});
    EXPECT_EQ(needed(), before);
    bar.ShowButtons({true, true, true, false});
    EXPECT_TRUE(Ctrl(&bar, 10813)->isVisible());
    EXPECT_FALSE(Ctrl(&bar, 10814)->isVisible());

    Click(Ctrl<QCheckBox>(&bar, 10802));
    Ctrl<QSpinBox>(&bar, 10808)->setValue(30);
    const SpecialRecordSettings rules = bar.Rules();
    EXPECT_TRUE(rules.rule1);
    EXPECT_EQ(rules.lengthA, 30);
    int start = 0, length = 0;
    // The threshold is 75 * 6000 = 450000 frames, so a track of 4000 falls under rule 2. The
    // result is 30 * 75 = 2250 frames from the middle, starting at (4000 - 2250) / 2 = 875.
    ApplySpecialRecord(rules, 4000, start, length);  // rule 2 (4000 < 75 * 6000) after rule 1: 30 s
    EXPECT_EQ(length, 75 * 30);
    EXPECT_EQ(start, (4000 - 75 * 30) / 2);

    QSignalSpy batch(&bar, &CRecordToolBar::Batch);
    Click(Ctrl<QPushButton>(&bar, 10813));
    EXPECT_EQ(batch.count(), 1);

    bar.SaveSettings();
    EXPECT_EQ(p.GetProfileInt("SpecialBuild", "SpecialRecord", -1), 1);
    EXPECT_EQ(p.GetProfileInt("SpecialBuild", "SpecialRecord2Length1", -1), 30);
    // The seeded 9000 is overwritten by 6000, the most the spin box could hold, although the test
    // never touched that field.
    EXPECT_EQ(p.GetProfileInt("SpecialBuild", "SpecialRecord2Threshold1", -1), 6000);
}

TEST(AboutDialog, VersionMemoryAndLinks)
{
    TestApp();
    CAboutDialog dlg("1.2.3");
    EXPECT_EQ(dlg.windowTitle(), "About Trovast");
    EXPECT_EQ(Ctrl<QLabel>(&dlg, 10300)->text(), "Trovast, Version 1.2.3");
    const QString memory = Ctrl<QLabel>(&dlg, 10305)->text();
    EXPECT_TRUE(memory.startsWith("Memory used: ")) << memory.toStdString();
    // Free memory may be 0, but the total must start with a digit other than 0.
    EXPECT_TRUE(memory.contains(QRegularExpression("\\[free: \\d+K/ total: [1-9]\\d*K\\]"))) << memory.toStdString();
    EXPECT_EQ(Ctrl<QLabel>(&dlg, 10304)->text(), "https://www.example.org/trovast");
    EXPECT_EQ(Ctrl<QLabel>(&dlg, 10303)->text(), "mailto:support@example.org");

    // A language file's texts keep the formatting of the built-in ones.
    const std::string dir = testfiles::MakeTempDir("prog");
    testfiles::WriteFile(dir + "/lng/trv.GERMAN.lng", "[Dialog]\n103=Über Trovast\n10300=Trovast, Fassung %s\n");
    CLanguageFile lng;
    lng.Setup(dir);
    ASSERT_TRUE(lng.Load("GERMAN"));
    CAboutDialog german("1.2.3", &lng);
    EXPECT_EQ(german.windowTitle(), QString::fromUtf8("Über Trovast"));
    EXPECT_EQ(Ctrl<QLabel>(&german, 10300)->text(), "Trovast, Fassung 1.2.3");
}

}  // namespace
