#include <uidialogs/DeviceSettingsDialog.h>
#include <uidialogs/DialogSupport.h>

#include <bncommon/UiHost.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

using uidlg::Id;
using uidlg::Q;

namespace {
constexpr int kDialogNumber = 150;

void AddNodes(QTreeWidgetItem* parent, const std::vector<CDeviceSettingsModel::TreeNode>& nodes)
{
    for (const auto& n : nodes) {
        auto* item = new QTreeWidgetItem(parent, {Q(n.text)});
        AddNodes(item, n.children);
    }
}
}  // namespace

CDeviceSettingsDialog::CDeviceSettingsDialog(CDeviceSettingsModel& model, const CLanguageFile* language,
                                             QWidget* parent, ReadOffsetDetector detector)
    : QDialog(parent), m_model(model), m_detector(std::move(detector))
{
    setObjectName(QStringLiteral("dlg%1").arg(kDialogNumber));
    setWindowTitle(tr("Device settings"));

    auto radio = [this](QWidget* p, int id, const QString& text, QButtonGroup* g, int index) {
        auto* r = Id(new QRadioButton(text, p), id);
        g->addButton(r, index);
        return r;
    };

    auto* managerBox = new QGroupBox(tr("SCSI manager"), this);
    auto* managerLayout = new QVBoxLayout(managerBox);
    m_manager = new QButtonGroup(this);
    managerLayout->addWidget(radio(managerBox, 1017, tr("Generic SCSI manager\n(SG_IO on /dev/sg*)"), m_manager, 0));
    QRadioButton* spti =
        radio(managerBox, 1018, tr("Internal SCSI manager\n(SG_IO on /dev/sr*)"), m_manager, 1);
    managerLayout->addWidget(spti);
    spti->setEnabled(m_model.SptiEnabled());
    m_manager->button(m_model.Manager())->setChecked(true);

    auto* treeBox = new QGroupBox(tr("Devices"), this);
    auto* treeLayout = new QVBoxLayout(treeBox);
    m_tree = Id(new QTreeWidget(treeBox), 1010);
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumSize(380, 220);
    treeLayout->addWidget(m_tree);

    auto* driveBox = new QGroupBox(tr("Select CDROM drive"), this);
    auto* driveLayout = new QVBoxLayout(driveBox);
    m_drives = Id(new QListWidget(driveBox), 1011);
    m_drives->setMinimumWidth(420);
    m_drives->setMinimumHeight(90);
    driveLayout->addWidget(m_drives);

    auto* readBox = new QGroupBox(tr("CDROM ReadMode Detection"), this);
    auto* readLayout = new QGridLayout(readBox);
    m_readDetect = new QButtonGroup(this);
    readLayout->addWidget(radio(readBox, 1012, tr("Automatically"), m_readDetect, 1), 0, 0);
    readLayout->addWidget(radio(readBox, 1013, tr("Manually"), m_readDetect, 0), 0, 1);
    m_readMode = Id(new QComboBox(readBox), 1014);
    for (const std::string& e : CDeviceSettingsModel::ReadModeEntries()) m_readMode->addItem(Q(e));
    readLayout->addWidget(m_readMode, 0, 2);
    readLayout->setColumnStretch(2, 1);

    auto* letterBox =
        new QGroupBox(tr("CDROM Drive Letter Detection (set only to 'Manually' if detection does not work)"), this);
    auto* letterLayout = new QGridLayout(letterBox);
    m_letterDetect = new QButtonGroup(this);
    letterLayout->addWidget(radio(letterBox, 1021, tr("Automatically"), m_letterDetect, 1), 0, 0);
    letterLayout->addWidget(radio(letterBox, 1022, tr("Manually"), m_letterDetect, 0), 0, 1);
    m_letter = Id(new QComboBox(letterBox), 1023);
    for (const std::string& e : CDeviceSettingsModel::LetterEntries()) m_letter->addItem(Q(e));
    letterLayout->addWidget(m_letter, 0, 2);
    letterLayout->setColumnStretch(2, 1);

    m_test = Id(new QPushButton(tr("Test &Record"), this), 1020);
    auto* exportButton = Id(new QPushButton(tr("&Export SCSI info"), this), 1019);
    m_offset = Id(new QPushButton(tr("Detect read &offset"), this), 1024);
    m_offset->setToolTip(tr("Finds the drive's read offset correction with a disc the AccurateRip database knows"));
    auto* ok = Id(new QPushButton(tr("OK"), this), 1015);
    auto* cancel = Id(new QPushButton(tr("Cancel"), this), 1016);
    ok->setDefault(true);
    for (QPushButton* b : {m_test, exportButton, m_offset, cancel}) b->setAutoDefault(false);

    auto* left = new QVBoxLayout;
    left->addWidget(managerBox);
    left->addWidget(treeBox, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(driveBox, 1);
    right->addWidget(readBox);
    right->addWidget(letterBox);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_test);
    buttons->addWidget(m_offset);
    buttons->addWidget(exportButton);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);

    const auto tree = m_model.Tree();
    for (const auto& root : tree) {
        auto* item = new QTreeWidgetItem(m_tree, {Q(root.text)});
        AddNodes(item, root.children);
        item->setExpanded(true);
    }

    const bool drives = m_model.DriveControlsEnabled();
    for (QWidget* w : std::initializer_list<QWidget*>{m_drives, readBox, letterBox, m_test}) w->setEnabled(drives);
    m_offset->setEnabled(drives && m_detector);
    ShowDrive();

    connect(m_manager, &QButtonGroup::idClicked, this, [this](int id) { m_model.SetManager(id); });
    connect(m_drives, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row < 0 || row == m_model.WorkingDrive()) return;
        m_model.SelectDrive(row);
        ShowDrive();
    });
    connect(m_readDetect, &QButtonGroup::idClicked, this, [this](int automatic) {
        m_model.SetReadModeDetection(automatic != 0);
        ShowDrive();
    });
    connect(m_readMode, &QComboBox::activated, this, [this](int row) {
        m_model.ChooseReadMode(row);
        ShowDrive();
    });
    connect(m_letterDetect, &QButtonGroup::idClicked, this, [this](int automatic) {
        m_model.SetLetterDetection(automatic != 0);
        ShowDrive();
    });
    connect(m_letter, &QComboBox::activated, this, [this](int row) {
        m_model.ChooseLetter(row);
        ShowDrive();
    });
    connect(m_test, &QPushButton::clicked, this, [this] { m_model.TestRecord(); });
    connect(exportButton, &QPushButton::clicked, this, [this] { m_model.ExportSummary(); });
    connect(m_offset, &QPushButton::clicked, this, [this] {
        const int working = m_model.WorkingDrive();
        if (!m_detector || working < 0 || working >= static_cast<int>(m_model.Drives().size())) return;
        // A long read: a progress box that shows each step and can cancel it.
        QProgressDialog progress(tr("Detecting the read offset..."), tr("Cancel"), 0, 0, this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.show();
        m_detector(m_model.Drives()[static_cast<std::size_t>(working)], [&progress](const std::string& step) {
            progress.setLabelText(Q(step));
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
    });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    uidlg::Translate(this, language, kDialogNumber);
    uidlg::PlainLabels(this);
}

void CDeviceSettingsDialog::ShowDrive()
{
    QSignalBlocker blockList(m_drives);
    const auto lines = m_model.DriveLines();
    m_drives->clear();
    for (const std::string& line : lines) m_drives->addItem(Q(line));
    if (!m_model.DriveControlsEnabled()) {
        m_readMode->setEnabled(false);
        m_letter->setEnabled(false);
        return;
    }
    m_drives->setCurrentRow(m_model.WorkingDrive());
    m_readDetect->button(m_model.ReadModeAuto() ? 1 : 0)->setChecked(true);
    m_readMode->setCurrentIndex(m_model.ReadModeRow());
    m_readMode->setEnabled(m_model.ReadModeComboEnabled());
    m_letterDetect->button(m_model.LetterAuto() ? 1 : 0)->setChecked(true);
    m_letter->setCurrentIndex(m_model.LetterRow());
    m_letter->setEnabled(m_model.LetterComboEnabled());
}

void InstallDeviceSettingsDialog(const CLanguageFile* language, ReadOffsetDetector detector)
{
    BnSetDeviceSettingsRunner([language, detector](CDeviceSettingsModel& model) {
        QWidget* parent = QApplication::activeModalWidget();
        if (!parent) parent = QApplication::activeWindow();
        CDeviceSettingsDialog dlg(model, language, parent, detector);
        return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    });
}
