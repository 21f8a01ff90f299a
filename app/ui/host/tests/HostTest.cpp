/*
 * Drives the Qt side of the user interface the way a user would and checks what the callers get
 * back. Dialogs block in their own event loop, so a test first arms a timer callback that will act
 * on the next modal window and then makes the blocking call. Modeless windows such as the cancel
 * box, the trace and the progress dialog are operated directly, through their control ids. The
 * fixture installs the host for the length of one test and then checks that no top-level window
 * was left visible.
 */
#include "ControlId.h"
#include "LeakSuppressions.h"
#include "HyperLinkLabel.h"
#include "MessageBoxRules.h"
#include "QtTestApp.h"
#include "QtUiHost.h"
#include "RecordProgressWidget.h"

#include <appcore/LanguageFile.h>
#include "RunGuard.h"
#include "TraceView.h"

#include <bncommon/InputBox.h>
#include <testsupport/TestFiles.h>

#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives a position or length from a plain block count, the unit the progress tests calculate in.
CMSF Blocks(int blocks)
{
    CMSF m;
    m.SetB(blocks);
    return m;
}

class QtHost : public ::testing::Test {
protected:
    // The application object has to exist before a widget is made, so it comes first; later tests
    // get the same one back.
    void SetUp() override
    {
        QtTestApp();
        BnSetUiHost(&m_host);
    }
    void TearDown() override
    {
        // The host is a member of the fixture and dies with it, so the global pointer to it is
        // cleared here.
        BnSetUiHost(nullptr);
        // No window of a test may outlive it.
        QApplication::processEvents();
        for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    }
    CQtUiHost m_host;
};

TEST(MessageBoxRules, ButtonsDefaultsEscapeAndIcons)
{
    using Icon = MessageBoxLayout::Icon;
    struct Case {
        unsigned type;
        std::vector<int> buttons;
        int def, esc;
        Icon icon;
    };
    // Each row gives the flags, the buttons in order, the button Enter presses, the answer for Esc
    // and the icon. MB_DEFBUTTON2 on a Yes/No box makes No the default. Esc answers Cancel where
    // there is one, otherwise No, Abort or the lone OK.
    const Case cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK, Icon::None},
        {MB_OKCANCEL | MB_ICONQUESTION, {IDOK, IDCANCEL}, IDOK, IDCANCEL, Icon::Question},
        {MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, {IDYES, IDNO}, IDNO, IDNO, Icon::Warning},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL, Icon::None},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2 | MB_ICONSTOP, {IDABORT, IDRETRY, IDIGNORE}, IDRETRY, IDABORT,
         Icon::Error},
        {MB_RETRYCANCEL | MB_ICONINFORMATION, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL, Icon::Information},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, IDOK, IDOK, Icon::None},  // past the last button: the first
    };
    for (const Case& c : cases) {
        const MessageBoxLayout s = MessageBoxLayoutFor(c.type);
        EXPECT_EQ(s.buttons, c.buttons) << std::hex << c.type;
        EXPECT_EQ(s.defaultButton, c.def) << std::hex << c.type;
        EXPECT_EQ(s.escapeAnswer, c.esc) << std::hex << c.type;
        EXPECT_EQ(s.icon, c.icon) << std::hex << c.type;
    }
}

TEST_F(QtHost, MessageBoxAnswersAndShowsPlainText)
{
    struct Case {
        unsigned type;
        int key;  // Qt::Key_Escape or Qt::Key_Return
        int want;
    };
    const Case cases[] = {
        {MB_YESNO | MB_DEFBUTTON2, Qt::Key_Return, IDNO},
        {MB_YESNO, Qt::Key_Escape, IDNO},
        {MB_OKCANCEL, Qt::Key_Escape, IDCANCEL},
        {MB_YESNOCANCEL, Qt::Key_Return, IDYES},
        {MB_ABORTRETRYIGNORE, Qt::Key_Escape, IDABORT},
    };
    for (const Case& c : cases) {
        // Both start with values the checks below reject, so a callback that does not run cannot
        // pass as a success.
        QString seenText;
        Qt::TextFormat format = Qt::AutoText;
        // Armed before the call that blocks. The captured locals stay valid because MessageBox
        // returns only after the key press has closed the box.
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seenText = box->text();
            format = box->textFormat();
            QTest::keyClick(box, static_cast<Qt::Key>(c.key));
        });
        EXPECT_EQ(m_host.MessageBox("<b>Disc</b> & title", "Caption", c.type), c.want) << std::hex << c.type;
        // Disc titles may hold markup characters. The tags must show up literally, which needs the
        // plain text format; automatic detection could take this string for rich text.
        EXPECT_EQ(seenText, QStringLiteral("<b>Disc</b> & title"));
        EXPECT_EQ(format, Qt::PlainText);
    }
}

TEST_F(QtHost, InputBoxTextAndListModes)
{
    // Text mode: the preset value is shown; OK takes the edit, Cancel keeps the value.
    CBnInputBox text;
    text.Init("Server:", BN_INPUT_TEXT);
    text.m_strValue = "old.example";
    WhenModal([](QWidget* w) {
        // Control 1012 is the edit field and 1013 the list. Both exist in either mode, and the
        // mode decides which of them is shown.
        auto* edit = FindControl<QLineEdit>(w, 1012);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QStringLiteral("old.example"));
        EXPECT_FALSE(FindControl(w, 1013)->isVisibleTo(w));
        edit->setText(QStringLiteral("cddb.local"));
        FindControl<QPushButton>(w, IDOK)->click();
    });
    EXPECT_EQ(text.DoModal(), IDOK);
    EXPECT_EQ(text.m_strValue, "cddb.local");
    // The same object is shown a second time. Its value is now the one accepted in the first
    // round, so a cancelled edit that leaked through would replace "cddb.local".
    WhenModal([](QWidget* w) {
        FindControl<QLineEdit>(w, 1012)->setText(QStringLiteral("thrown away"));
        FindControl<QPushButton>(w, IDCANCEL)->click();
    });
    EXPECT_EQ(text.DoModal(), IDCANCEL);
    EXPECT_EQ(text.m_strValue, "cddb.local");
    // Text mode picks no list entry, which the index reports as -1.
    EXPECT_EQ(text.m_nIndex, -1);

    // List mode: the first entry is preselected; a double click confirms.
    CBnInputBox list;
    list.Init("Choose the disc:", BN_INPUT_LIST);
    list.AddString("rock %s", "a / b");
    list.AddString("jazz %s", "c / d");
    WhenModal([](QWidget* w) {
        auto* l = FindControl<QListWidget>(w, 1013);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->currentRow(), 0);
        EXPECT_EQ(l->count(), 2);
        // Entry 1 is used because entry 0 is preselected: an index of 1 can then come only from
        // this choice. No OK button is pressed, so the double click alone has to end the dialog.
        emit l->itemDoubleClicked(l->item(1));
        l->setCurrentRow(1);
    });
    EXPECT_EQ(list.DoModal(), IDOK);
    EXPECT_EQ(list.m_nIndex, 1);
}

// Types a name into a file dialog's name field. QFileDialog::selectFile
// leaves the field alone while it has the focus, and when the window gets the
// focus depends on the machine's load.
void TypeFileName(QFileDialog* d, const std::string& path)
{
    // This is the object name inside Qt's own dialog. A native dialog has no such child, which is
    // one reason the test below also checks that the native one is off.
    auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(edit, nullptr);
    edit->setText(QString::fromStdString(path));
}

TEST_F(QtHost, FileDialogFiltersIndexAndPaths)
{
    // Patterns are repeated in other cases because file names may be case sensitive. "*.mp3" is
    // already lower case and gains one variant; "*.Ogg" gains two, lower and upper; "*.*" has no
    // letters and stays single.
    EXPECT_EQ(QtNameFilters(BnParseFileFilter("WAVE file|*.wav||")), QStringList{"WAVE file (*.wav *.WAV)"});
    EXPECT_EQ(QtNameFilters(BnParseFileFilter("Audio|*.mp3;*.Ogg|All|*.*||")),
              (QStringList{"Audio (*.mp3 *.MP3 *.Ogg *.ogg *.OGG)", "All (*.*)"}));

    const std::string dir = testfiles::MakeTempDir("fd");
    BnFileDialogRequest save;
    save.mode = BnFileDialogRequest::Mode::Save;
    save.initialFolder = dir;
    save.fileName = "song.MP3";
    save.defaultExt = "MP3";
    save.filters = BnParseFileFilter("MP3 file|*.mp3|OGG file|*.ogg||");
    // Filter indexes count from 1: 2 preselects the OGG entry, and choosing the first entry in the
    // dialog has to come back as 1.
    save.filterIndex = 2;
    save.overwritePrompt = true;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_FALSE(d->testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("OGG file (*.ogg *.OGG)"));
        d->selectNameFilter(d->nameFilters().front());
        TypeFileName(d, dir + "/out.mp3");
        // QFileDialog keeps accept protected, so it is invoked by name. The direct connection runs
        // it at once, while the typed name is still in the field.
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    BnFileDialogResult r = m_host.FileDialog(save);
    ASSERT_EQ(r.outcome, BnFileDialogResult::Outcome::Ok);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0], dir + "/out.mp3");
    EXPECT_EQ(r.filterIndex, 1);

    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_EQ(m_host.FileDialog(save).outcome, BnFileDialogResult::Outcome::Cancel);

    // A default extension in filter notation ("*.log", as the hardware
    // summary's export gives it) appends ".log", not ".*.log".
    save.defaultExt = "*.log";
    save.filters = BnParseFileFilter("Logfile|*.log||");
    save.filterIndex = 1;
    WhenModal([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->defaultSuffix(), QStringLiteral("log"));
        // The name is typed without an extension, so "hw" can become "hw.log" only through the
        // default suffix.
        TypeFileName(d, dir + "/hw");
        QMetaObject::invokeMethod(d, "accept", Qt::DirectConnection);
    });
    r = m_host.FileDialog(save);
    ASSERT_EQ(r.paths.size(), 1u);
    EXPECT_EQ(r.paths[0], dir + "/hw.log");

    // The folder browser: the root stays "/", a trailing separator goes.
    std::string folder = dir + "/";
    // The dialog is rejected on purpose: the path is tidied in the caller's string even when the
    // user picks nothing.
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(m_host.BrowseForFolder(folder, ""));
    EXPECT_EQ(folder, dir);
    folder = "/";
    WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(m_host.BrowseForFolder(folder, "Select folder to save encoded files"));
    EXPECT_EQ(folder, "/");
}

TEST_F(QtHost, CancelBoxOnlySetsItsFlag)
{
    auto box = m_host.CreateCancelBox();
    box->SetTexts("a.wav -> a.mp3", "Encoder: LAME");
    box->Show(true);
    QWidget* dialog = nullptr;
    // The box's interface hands out no widget here, so the dialog is found as the visible
    // top-level window that has control 1014.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && FindControl(w, 1014)) dialog = w;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(FindControl<QLabel>(dialog, 1011)->text(), QStringLiteral("a.wav -> a.mp3"));
    EXPECT_FALSE(box->IsCancelled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(box->IsCancelled());
    EXPECT_TRUE(dialog->isVisible());  // Esc does not close it; the run does
    // The flag is cleared first, so the next true can come only from the guard. The test registers
    // no run of its own; the guard's signal is what reaches the box.
    box->ResetCancelled();
    CRunGuard::Instance().CancelAll();
    EXPECT_TRUE(box->IsCancelled());
    box->Show(false);
}

TEST_F(QtHost, TraceNewestLineFirstAndPlacedInsideItsBar)
{
    QWidget bar;
    bar.resize(400, 100);
    CQtTraceParent parent(&bar);
    COutput trace;
    // The right and bottom edges are 0, so the view starts with no size and gets one only from the
    // Size call at the end.
    ASSERT_TRUE(trace.Create(BnRect{1, 3, 0, 0}, &parent, 10200, WND_TYPE_EDIT, "MS Sans Serif"));
    auto* edit = FindControl<QPlainTextEdit>(&bar, 10200);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->isReadOnly());
    trace.Write("A %d%%", 1);
    trace.WriteLine("B");
    trace.WriteLine("C\twith tab");
    // Each write adds its own line end and goes in front of the older lines, so the first line
    // written is the last one shown.
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("C\twith tab\nB\nA 1%\n"));
    // Many lines: what is shown stays the model's text.
    for (int i = 0; i < 3000; ++i) trace.Write("line %d", i);
    EXPECT_EQ(edit->toPlainText().toStdString(), trace.GetText());
    // An empty text replaces the whole content. The line after it then finds nothing old to match
    // and also takes the path that sets the full text, which is why both steps are checked.
    trace.Empty();
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    trace.WriteLine("after empty");
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("after empty\n"));
    // Size takes the right and bottom edges, here 399 and 97. Less the left 1 and the top 3 this
    // leaves 398 by 94.
    trace.Size(400 - 1, 100 - 3);
    EXPECT_EQ(edit->geometry(), QRect(1, 3, 398, 94));
}

TEST_F(QtHost, RecordProgressDialogShowsTheModelAndOnlyFlagsCancel)
{
    QWidget main;
    // Starts as a text that is neither a progress title nor empty, so the last check proves that
    // the title was really cleared.
    std::string mainTitle = "unset";
    CQtRecordProgressView view(&main, [&](const std::string& t) { mainTitle = t; });
    CRecordProgressDlg model(&view);
    // The link goes both ways: the model writes to the view, and the view's buttons need the model
    // to report a cancel.
    view.SetModel(&model);
    ASSERT_EQ(model.ShowModeless(), 1);
    CRecordProgressWidget* w = view.Widget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(main.isEnabled());

    // 750 sectors of 2352 bytes are 1,764,000 bytes, or 1722 whole kB. The job is number 2 of 4,
    // so one is done and the batch stands at 25.0%.
    model.Init(Blocks(150), 750, 0, "/out/02 Song.wav", "Song", 2, 4);
    EXPECT_EQ(FindControl<QLabel>(w, IDC_RP_FILE)->text(), QStringLiteral("/out/02 Song.wav"));
    EXPECT_EQ(FindControl<QLabel>(w, IDC_RP_WAV_LENGTH)->text(), QStringLiteral("1722 kB"));
    EXPECT_TRUE(FindControl<QGroupBox>(w, IDC_RP_BATCH_GROUP)->title().startsWith(QStringLiteral("Overall done: 25.0%")));
    EXPECT_EQ(FindControl<QProgressBar>(w, IDC_RP_BATCH_BAR)->maximum(), 4);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Trovasting Song"));
    model.Start();
    // Half of the 750 sectors: the bar shows the sector count itself, the label and the main
    // window's title the percentage.
    model.Update(375);
    EXPECT_EQ(FindControl<QProgressBar>(w, IDC_RP_FILE_BAR)->value(), 375);
    EXPECT_EQ(FindControl<QLabel>(w, IDC_RP_PERCENT)->text(), QStringLiteral("50.00%"));
    EXPECT_NE(mainTitle.find("50.00% Trovasted"), std::string::npos);

    // A single job hides the batch group.
    model.Init(Blocks(0), 75, 0, "/out/x.wav", "x", 1, 0);
    EXPECT_FALSE(FindControl(w, IDC_RP_BATCH_GROUP)->isVisibleTo(w));

    // Esc and the close button ask for Cancel; the dialog stays until the run ends.
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(w->isVisible());
    // -1 is the answer after Esc, -2 the answer after Cancel All. A new Init stands between the
    // checks, so each one looks at a job of its own.
    EXPECT_EQ(model.CheckCancel(), -1);
    model.Init(Blocks(0), 75, 0, "/out/x.wav", "x", 1, 2);
    FindControl<QPushButton>(w, IDC_RP_CANCEL_ALL)->click();
    EXPECT_EQ(model.CheckCancel(), -2);
    model.Init(Blocks(0), 75, 0, "/out/x.wav", "x", 1, 2);
    // The guard's request must end in the same answer as the dialog's own Cancel All button.
    CRunGuard::Instance().CancelAll();
    EXPECT_EQ(model.CheckCancel(), -2);

    model.DestroyDialog();
    EXPECT_EQ(view.Widget(), nullptr);
    EXPECT_EQ(mainTitle, "");
}

// A language file translates dialog 106 as it is created: its caption and
// buttons; the value labels (empty then) keep what the run writes.
TEST_F(QtHost, RecordProgressDialogIsTranslatedWhenCreated)
{
    const std::string dir = testfiles::MakeTempDir("lngprog");
    // Key 106 is the caption and 2 the Cancel button. The entry "never" belongs to a control
    // without text and must not appear.
    testfiles::WriteFile(dir + "/lng/trv.TEST.lng",
                         "[Dialog]\n106=Digitales Audio wird gelesen ...\n2=Abbrechen\n10617=&Alle abbrechen\n"
                         "10618=Speichern als\n10603=never\n");
    CLanguageFile language;
    language.Setup(dir, "trv");
    ASSERT_TRUE(language.Load("TEST"));
    QWidget main;
    // No title handler is passed, so the dialog also has to work without one.
    CQtRecordProgressView view(&main, nullptr, &language);
    CRecordProgressDlg model(&view);
    view.SetModel(&model);
    ASSERT_EQ(model.ShowModeless(), 1);
    CRecordProgressWidget* w = view.Widget();
    ASSERT_NE(w, nullptr);
    // Checked before any Init, because Init puts the job's title into the caption.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Digitales Audio wird gelesen ..."));
    EXPECT_EQ(FindControl<QPushButton>(w, 2)->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(FindControl<QPushButton>(w, IDC_RP_CANCEL_ALL)->text(), QStringLiteral("&Alle abbrechen"));
    EXPECT_EQ(FindControl<QGroupBox>(w, IDC_RP_SAVE_GROUP)->title(), QStringLiteral("Speichern als"));
    EXPECT_EQ(FindControl<QLabel>(w, IDC_RP_SEL_START)->text(), QString()) << "an empty value label stays empty";
    model.DestroyDialog();
}

TEST_F(QtHost, HyperLinkShowsUrlAndOpensThroughTheHandler)
{
    // A stand-in for xdg-open: records its argument.
    const std::string bin = testfiles::MakeTempDir("bin");
    const std::string log = bin + "/opened";
    testfiles::WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" > " + log + "\nexit 0\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    // Copied into a string, since the pointer from getenv need not survive the setenv that
    // follows. The old value is put back at the end for the tests that run later.
    const std::string oldPath = ::getenv("PATH") ? ::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    // With an empty label text the link shows its address instead.
    CHyperLinkLabel link(QString(), "https://example.org/trovast");
    EXPECT_EQ(link.text(), QStringLiteral("https://example.org/trovast"));
    EXPECT_EQ(link.textFormat(), Qt::PlainText);
    EXPECT_TRUE(link.font().underline());
    EXPECT_FALSE(link.Link().GetVisited());
    // The log is read soon after this call without any waiting, so the script must have finished
    // by the time Click returns.
    link.Click();
    EXPECT_TRUE(link.Link().GetVisited());
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(85, 26, 139));
    EXPECT_EQ(testfiles::ReadFile(log), "https://example.org/trovast\n");
    ::setenv("PATH", oldPath.c_str(), 1);
}

}  // namespace
