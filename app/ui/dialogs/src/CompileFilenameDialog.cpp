#include <uidialogs/CompileFilenameDialog.h>
#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

using uidlg::Id;
using uidlg::Q;

namespace {
QString Builtin(int id) { return QString::fromUtf8(FindBuiltIn(BuiltInDialogTexts(), id)); }
}  // namespace

CCompileFilenameDialog::CCompileFilenameDialog(const CSettings& settings, const CLanguageFile* language,
                                               QWidget* parent)
    : QDialog(parent), m_model(settings)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD_COMPILE_FILENAME));
    setWindowTitle(Builtin(IDD_COMPILE_FILENAME));
    m_model.Open();

    auto* grid = new QGridLayout(this);
    grid->addWidget(Id(new QLabel(tr("Possible items"), this), 10910), 0, 0);
    grid->addWidget(Id(new QLabel(tr("Used items"), this), 10911), 0, 2);
    grid->addWidget(Id(new QLabel(tr("Examples"), this), 10912), 0, 3);
    m_possible = Id(new QListWidget(this), 10908);
    for (const FilenameItem& item : FilenameItems()) m_possible->addItem(QString::fromUtf8(item.label));
    m_possible->setCurrentRow(0);
    m_used = Id(new QListWidget(this), 10909);
    m_examples = Id(new QListWidget(this), 10913);
    for (const FilenameExample& e : FilenameExamples()) m_examples->addItem(QString::fromUtf8(e.text));
    m_examples->setCurrentRow(0);
    m_examples->setMinimumWidth(m_examples->sizeHintForColumn(0) + 2 * m_examples->frameWidth() + 24);
    // Both item lists show their longest label ("CD: Category") at any font,
    // with room for a vertical scroll bar.
    const int itemsWidth = m_possible->sizeHintForColumn(0) + 2 * m_possible->frameWidth() +
                           style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    m_possible->setMinimumWidth(itemsWidth);
    m_used->setMinimumWidth(itemsWidth);
    grid->addWidget(m_possible, 1, 0, 6, 1);
    grid->addWidget(m_used, 1, 2, 6, 1);
    grid->addWidget(m_examples, 1, 3, 5, 1);

    auto button = [this](int id) {
        auto* b = Id(new QPushButton(Builtin(id), this), id);
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* add = button(IDC_CF_ADD);
    QPushButton* remove = button(IDC_CF_REMOVE);
    m_up = button(IDC_CF_MOVE_UP);
    m_down = button(IDC_CF_MOVE_DOWN);
    QPushButton* set = button(IDC_CF_SET);
    QPushButton* save = button(IDC_CF_SAVE_EXIT);
    auto* cancel = Id(new QPushButton(tr("Cancel"), this), 2);
    cancel->setAutoDefault(false);
    grid->addWidget(add, 1, 1);
    grid->addWidget(remove, 2, 1);
    grid->addWidget(m_up, 4, 1);
    grid->addWidget(m_down, 5, 1);
    grid->addWidget(set, 6, 3);

    auto* previewBox = Id(new QGroupBox(Builtin(IDC_CF_PREVIEW_GROUP), this), IDC_CF_PREVIEW_GROUP);
    auto* previewLayout = new QVBoxLayout(previewBox);
    m_preview = Id(new QLabel(previewBox), 10914);
    m_preview->setTextFormat(Qt::PlainText);
    m_preview->setWordWrap(true);
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    previewLayout->addWidget(m_preview);
    grid->addWidget(previewBox, 7, 0, 1, 4);
    auto* hint = Id(new QLabel(Builtin(IDC_CF_HINT), this), IDC_CF_HINT);
    hint->setWordWrap(true);
    grid->addWidget(hint, 8, 0, 1, 4);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    grid->addLayout(bottom, 9, 0, 1, 4);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    connect(m_possible, &QListWidget::currentRowChanged, this, [this](int r) { m_model.SelectPossible(r); });
    connect(m_examples, &QListWidget::currentRowChanged, this, [this](int r) { m_model.SelectExample(r); });
    connect(m_used, &QListWidget::currentRowChanged, this, [this](int r) { m_model.SelectUsed(r); });
    connect(add, &QPushButton::clicked, this, [this] { m_model.Add(); Refresh(); });
    connect(remove, &QPushButton::clicked, this, [this] { m_model.Remove(); Refresh(); });
    connect(m_up, &QPushButton::clicked, this, [this] { m_model.MoveUp(); Refresh(); });
    connect(m_down, &QPushButton::clicked, this, [this] { m_model.MoveDown(); Refresh(); });
    connect(set, &QPushButton::clicked, this, [this] { m_model.SetExample(); Refresh(); });
    connect(save, &QPushButton::clicked, this, [this] {
        if (m_model.SaveAndExit()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    uidlg::Translate(this, language, IDD_COMPILE_FILENAME);
    Refresh();
}

void CCompileFilenameDialog::Refresh()
{
    QSignalBlocker block(m_used);
    m_used->clear();
    for (const std::string& label : m_model.UsedItems()) m_used->addItem(Q(label));
    m_used->setCurrentRow(m_model.SelectedUsed());
    m_preview->setText(Q(m_model.Preview()));
    m_up->setEnabled(m_model.MoveEnabled());
    m_down->setEnabled(m_model.MoveEnabled());
}
