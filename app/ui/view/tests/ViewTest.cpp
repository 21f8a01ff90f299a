// The main view widget on the offscreen platform: a disc from the virtual
// drive, rows chosen with the mouse and the keyboard, the record selection
// changed in its fields, and what the record command receives.
#include "TrovastView.h"
#include "ViewWidgets.h"

#include <appcore/LanguageIds.h>
#include <appcore/RecordCommand.h>
#include <appcore/ViewAdapters.h>
#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>

#include "CommandFakes.h"
#include "LeakSuppressions.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>
#include <testsupport/TestFiles.h>

namespace {

QApplication& App()
{
    static int argc = 1;
    static char name[] = "trovast-view-test";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's input devices go with the program's end, after
    // the statics an application object would be destroyed with.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

/// The view over a virtual drive with three audio tracks and a data track,
/// and the record command behind its Record button.
class ViewOnDisc : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ResetProfile();
        settings.RegisterAll();
        settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
        settings.SetInt(SET_SAFETY_REQUEST_WAV_EXIST, 0);
        settings.SetString(SET_DEFAULT_SAVE_PATH, testfiles::MakeTempDir("out"));
        disc = CDiscImage::Synthetic({{1000, false, 0, ""}, {2000, false, 0, ""}, {3000, false, 0, ""},
                                      {600, true, 0, ""}});
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
        scsi = std::make_unique<CScsi>(platform);
        ASSERT_EQ(scsi->DllInit(0), 1);
        drive = std::make_unique<CScsiViewDrive>(*scsi);
        cdInfo = std::make_unique<CCddbViewCdInfo>(cddb);
        view = std::make_unique<CTrovastView>(settings, *drive, *drive, *cdInfo, &trace);
        record = std::make_unique<CRecordCommand>(settings, view->Model(), commandDrive, encoder, runner, files,
                                                  sound, &trace);
        view->SetCommandHandler([this](int id) {
            commands.push_back(id);
            if (id == IDC_RECORD) record->Run();
        });
        view->resize(900, 560);
        view->show();
        QApplication::processEvents();
    }

    template <typename T = QWidget>
    T* Control(int id)
    {
        return static_cast<T*>(view->Control(id));
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTableView* list = view->List();
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, r.center());
        QApplication::processEvents();
    }
    void Key(QWidget* w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(w, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }

    CSettings settings;
    std::shared_ptr<CDiscImage> disc;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    std::unique_ptr<CScsiViewDrive> drive;
    CConnectCddb cddb;
    std::unique_ptr<CCddbViewCdInfo> cdInfo;
    TestTrace trace;
    FakeDrive commandDrive;
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    std::unique_ptr<CTrovastView> view;
    std::unique_ptr<CRecordCommand> record;
    std::vector<int> commands;
};

TEST_F(ViewOnDisc, MouseKeyboardAndFieldsDecideWhatIsRecorded)
{
    QTest::mouseClick(Control(IDC_READ_CDINFO), Qt::LeftButton);
    QApplication::processEvents();
    QTableView* list = view->List();
    ASSERT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(list->model()->index(1, 1).data().toString(), "00:15.25 (001150)");
    EXPECT_EQ(list->model()->index(3, 2).data().toString(), "");
    EXPECT_FALSE(list->model()->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(view->Model().SelectedRow(), 0);

    // The second row with the mouse.
    ClickRow(1);
    EXPECT_EQ(view->Model().SelectedRow(), 1);
    EXPECT_EQ(Control<QLineEdit>(IDC_END_BLK)->text(), "2000");
    EXPECT_EQ(Control<QGroupBox>(IDC_RECORD_SELECTION_GROUP)->title(),
              "Record Selection: 00:26.50, 4593 KB, 2000 blocks");

    // Start at 5 seconds in its field; end one frame earlier with the spin.
    QLineEdit* startSec = Control<QLineEdit>(IDC_START_SEC);
    startSec->setFocus();
    startSec->selectAll();
    QTest::keyClicks(startSec, "5");
    Key(startSec, Qt::Key_Tab);
    EXPECT_EQ(view->Model().SelectionStart(), 375);
    static_cast<CSpinButton*>(Control(IDC_END_FRM_SPIN))->stepBy(-1);
    EXPECT_EQ(view->Model().SelectionEnd(), 1999);
    EXPECT_EQ(Control<QLineEdit>(IDC_END_FRM)->text(), "49");
    // A field typed beyond the row is refused and shows the value again.
    QLineEdit* endMin = Control<QLineEdit>(IDC_END_MIN);
    endMin->setFocus();
    endMin->selectAll();
    QTest::keyClicks(endMin, "9");
    Key(endMin, Qt::Key_Tab);
    EXPECT_EQ(endMin->text(), "0");
    EXPECT_EQ(view->Model().SelectionEnd(), 1999);

    // Enter in the list records the selection.
    list->setFocus();
    Key(list, Qt::Key_Return);
    ASSERT_EQ(runner.jobs.size(), 1u);
    EXPECT_EQ(runner.jobs[0].row, 1);
    EXPECT_EQ(runner.jobs[0].start, 375);
    EXPECT_EQ(runner.jobs[0].length, 1999 - 375);

    // Down arrow moves to the third row; Ctrl+click adds the first; the data
    // row cannot join.
    Key(list, Qt::Key_Down);
    EXPECT_EQ(view->Model().SelectedRow(), 2);
    ClickRow(0, Qt::ControlModifier);
    ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(view->Model().ListSelection(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list->selectionModel()->selectedRows().size(), 2);
    EXPECT_FALSE(Control(IDC_PLAY_END)->isEnabled());
    QTest::mouseClick(Control(IDC_RECORD), Qt::LeftButton);
    ASSERT_EQ(runner.jobs.size(), 3u);
    EXPECT_EQ(runner.jobs[1].row, 0);
    EXPECT_EQ(runner.jobs[1].length, 1000);  // whole rows
    EXPECT_EQ(runner.jobs[2].row, 2);
    EXPECT_EQ(runner.jobs[2].length, 3000);
    EXPECT_EQ(commands, (std::vector<int>{IDC_RECORD, IDC_RECORD}));

    // A data row alone: nothing to record or play.
    ClickRow(3);
    EXPECT_FALSE(Control(IDC_RECORD)->isEnabled());
    EXPECT_FALSE(Control(IDC_PLAY)->isEnabled());
    Key(list, Qt::Key_Return);
    EXPECT_EQ(runner.jobs.size(), 3u);
}

TEST_F(ViewOnDisc, SpacePlaysAndPausesAndDoubleClickPlaysARow)
{
    view->Model().ReadTocAndCdInfo();
    QApplication::processEvents();
    QTableView* list = view->List();
    list->setFocus();
    Key(list, Qt::Key_Space);
    EXPECT_TRUE(view->Model().IsPlaying());
    EXPECT_TRUE(Control(IDC_SET_START)->isEnabled());
    Key(list, Qt::Key_Space);
    EXPECT_TRUE(view->Model().IsPaused());
    EXPECT_EQ(Control<QPushButton>(IDC_STOP_PAUSE)->text(), "Resume F6");

    const QRect r = list->visualRect(list->model()->index(2, 0));
    // A double click is a click and a second press (the test tool sends only the latter).
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    QApplication::processEvents();
    EXPECT_EQ(view->Model().SelectedRow(), 2);
    EXPECT_TRUE(view->Model().IsPlaying());
    EXPECT_FALSE(view->Model().IsPaused());
    EXPECT_TRUE(trace.Has("Row# 03: play from 00:00.00 to 00:40.00 (3000 blocks)"));
}

TEST_F(ViewOnDisc, ControlsCarryTheirNumbersAndViewModesShowTheirControls)
{
    view->Model().ReadTocAndCdInfo();
    for (int id : std::vector<int>{IDC_READ_CDINFO, IDC_TOC_LIST, IDC_START_MIN, IDC_END_BLK_SPIN, IDC_POSITION_SLIDER}) {
        QWidget* w = view->findChild<QWidget*>(QStringLiteral("id%1").arg(id));
        ASSERT_NE(w, nullptr) << id;
        EXPECT_EQ(w->property("trovastId").toInt(), id);
    }
    // Each of the eleven buttons with a key shows it, Record ALL included.
    EXPECT_EQ(Control<QPushButton>(IDC_READ_CDINFO)->text(), "Read CDInfo F2");
    EXPECT_EQ(Control<QAbstractButton>(IDC_RECORD_ALL)->text(), "Record ALL Shift+F12");
    EXPECT_EQ(Control<QAbstractButton>(IDC_RECORD)->text(), "Record F12");
    EXPECT_EQ(Control<QPushButton>(IDC_PLAY_START)->text(), "Play first 10.00 s F7");
    EXPECT_EQ(Control(IDC_RECORD)->toolTip(), "Record the song with 'Record Selection' settings");
    EXPECT_FALSE(Control(IDC_SHOW_INDEX)->isVisible());  // the disc has no indices
    // The position text with track and index fits its label (it was cut
    // after "Index: 0").
    auto* position = Control<QLabel>(10148);
    EXPECT_LE(position->fontMetrics().horizontalAdvance(
                  QStringLiteral("Time: 00:00.00, Blocks: 000000, Track: 01, Index: 01")),
              position->width());

    view->SetViewMode(1);
    EXPECT_TRUE(Control(IDC_PLAY)->isVisible());
    EXPECT_FALSE(Control(IDC_START_MIN)->isVisible());
    EXPECT_TRUE(Control(IDC_POSITION_SLIDER)->isVisible());
    view->SetViewMode(2);
    EXPECT_FALSE(Control(IDC_PLAY)->isVisible());
    ASSERT_TRUE(Control(IDC_RECORD_ALL)->isVisible());
    EXPECT_EQ(Control(IDC_RECORD_ALL)->geometry(),
              QRect(20, 20, view->viewport()->width() - 40, view->viewport()->height() - 40));
    // F4 still plays although the button is hidden.
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_F4);
    EXPECT_TRUE(view->Model().IsPlaying());
    view->SetViewMode(0);
    EXPECT_TRUE(Control(IDC_START_MIN)->isVisible());

    // Column widths go to the profile.
    view->List()->setColumnWidth(0, 222);
    view->StoreColumnWidths();
    EXPECT_EQ(settings.Profile().GetProfileInt("Control", "TocCol0", 0), 222);
}

// A close without a disc stores the default widths, which cut "Start" and
// "Length" ("00:02.00 (000..."): a stored width that cannot show a column's
// title or texts is widened to them; a wider one is kept.
TEST_F(ViewOnDisc, StoredNarrowColumnsAreWidenedToTheirTexts)
{
    std::vector<int> stored(std::begin(kTocColumnDefaults), std::end(kTocColumnDefaults));
    stored[0] = 400;
    WriteTocColumnWidths(settings.Profile(), stored);
    CTrovastView other(settings, *drive, *drive, *cdInfo, &trace);
    other.resize(900, 560);
    other.show();
    QApplication::processEvents();
    QTableView* list = other.List();
    for (int c = 0; c < kTocColumnCount; ++c)
        EXPECT_GE(list->columnWidth(c), list->horizontalHeader()->sectionSizeHint(c)) << "title of column " << c;
    other.Model().ReadTocAndCdInfo();
    QApplication::processEvents();
    for (int c = 0; c < kTocColumnCount; ++c)
        EXPECT_GE(list->columnWidth(c), static_cast<QAbstractItemView*>(list)->sizeHintForColumn(c))
            << "texts of column " << c;
    EXPECT_EQ(list->columnWidth(0), 400) << "a wide enough stored width stays";
}

}  // namespace

namespace {

QByteArray PngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST_F(ViewOnDisc, TheDiscsCoverSitsBesideTheListAndGoesWithTheDisc)
{
    view->Model().ReadTocAndCdInfo();
    auto* cover = view->findChild<QLabel*>(QStringLiteral("id%1").arg(IDC_DISC_COVER));
    ASSERT_NE(cover, nullptr);
    EXPECT_FALSE(cover->isVisible());
    const QRect full = view->List()->geometry();

    const QByteArray wide = PngOf(300, 150);  // a wide image keeps its proportions
    view->Model().SetDiscCover(wide.toStdString());
    QApplication::processEvents();
    ASSERT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->geometry(), QRect(full.right() + 1 - kDiscCoverSize, full.top(), kDiscCoverSize, kDiscCoverSize));
    EXPECT_EQ(view->List()->geometry(), QRect(full.topLeft(), QSize(full.width() - kDiscCoverSize - 4, full.height())));
    ASSERT_FALSE(cover->pixmap().isNull());
    EXPECT_EQ(cover->pixmap().size(), QSize(96, 48));
    // A resize keeps the column.
    view->resize(1000, 560);
    QApplication::processEvents();
    EXPECT_EQ(cover->geometry().right(), view->List()->geometry().right() + 4 + kDiscCoverSize);

    view->SetViewMode(2);  // Minimum shows no list and no cover
    EXPECT_FALSE(cover->isVisible());
    view->SetViewMode(0);
    EXPECT_TRUE(cover->isVisible());

    // Bytes that are no image show nothing, and the list gets its room back.
    view->Model().SetDiscCover("GIF89a...");
    QApplication::processEvents();
    EXPECT_FALSE(cover->isVisible());
    // (the list ends 6 pixels inside its group, as designed)
    EXPECT_EQ(view->List()->geometry().right(), Control(IDC_TOC_GROUP)->geometry().right() - 6);
}

}  // namespace
