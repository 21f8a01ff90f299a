/*
 * Builds a tool bar row for the special recording rules and moves their values between the
 * controls and a profile. The constructor creates the controls with built-in texts, translates
 * them, loads the stored settings and then hides the four buttons. ShowButtons later decides which
 * buttons appear, while ReserveButtons and minimumSizeHint keep room for the ones that may.
 * LoadSettings and SaveSettings both use SpecialRecordSettings, with Rules as the snapshot of the
 * current state.
 */
#include <uidialogs/DialogSupport.h>
#include <uidialogs/RecordToolBar.h>

#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <utility>

using uidlg::Id;

namespace {
QString Builtin(int id) { return QString::fromUtf8(FindBuiltIn(BuiltInDialogTexts(), id)); }
}  // namespace

CRecordToolBar::CRecordToolBar(const CLanguageFile* language, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD_SPECIAL_RECORD_BAR));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    auto button = [this](int id) {
        auto* b = Id(new QPushButton(Builtin(id), this), id);
        // Keeps Enter in a surrounding dialog from triggering the button.
        b->setAutoDefault(false);
        // Reachable with Tab, but a mouse click doesn't take the focus from the control being
        // edited.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    auto spin = [this](int id, int spinId, int lo, int hi) {
        auto* s = Id(new QSpinBox(this), id);
        s->setProperty("spinId", spinId);
        s->setRange(lo, hi);
        return s;
    };
    m_load = button(IDC_SB_LOAD);
    m_save = button(IDC_SB_SAVE);
    m_rule1 = Id(new QCheckBox(Builtin(IDC_SB_SPECIAL1), this), IDC_SB_SPECIAL1);
    m_rule2 = Id(new QCheckBox(Builtin(IDC_SB_SPECIAL2), this), IDC_SB_SPECIAL2);
    m_threshold = spin(10805, 10806, 1, 6000);
    m_lengthA = spin(10808, 10809, 1, 600);
    // The only one of the three ranges that starts at 0; the other two need at least 1.
    m_lengthB = spin(10811, 10812, 0, 600);
    m_batch = button(IDC_SB_BATCH);
    m_db = button(IDC_SB_DB);

    row->addWidget(m_load);
    row->addWidget(m_save);
    row->addSpacing(8);
    row->addWidget(m_rule1);
    row->addSpacing(8);
    row->addWidget(m_rule2);
    row->addWidget(Id(new QLabel(Builtin(IDC_SB_THRESHOLD_TEXT), this), IDC_SB_THRESHOLD_TEXT));
    row->addWidget(m_threshold);
    row->addWidget(Id(new QLabel(Builtin(IDC_SB_RECORD_TEXT), this), IDC_SB_RECORD_TEXT));
    row->addWidget(m_lengthA);
    row->addWidget(Id(new QLabel(Builtin(IDC_SB_ELSE_TEXT), this), IDC_SB_ELSE_TEXT));
    row->addWidget(m_lengthB);
    row->addSpacing(8);
    row->addWidget(m_batch);
    row->addWidget(m_db);
    row->addStretch(1);

    connect(m_load, &QPushButton::clicked, this, &CRecordToolBar::LoadSelection);
    connect(m_save, &QPushButton::clicked, this, &CRecordToolBar::SaveSelection);
    connect(m_batch, &QPushButton::clicked, this, &CRecordToolBar::Batch);
    connect(m_db, &QPushButton::clicked, this, &CRecordToolBar::Database);

    uidlg::Translate(this, language, IDD_SPECIAL_RECORD_BAR, [](const QString&) {});
    uidlg::PlainLabels(this);
    // Must follow the setRange calls: a QSpinBox starts with 0 to 99 and clamps, so a stored
    // threshold of 300 would otherwise become 99.
    LoadSettings();
    ShowButtons({});
}

void CRecordToolBar::ReserveButtons(const SpecialBarButtons& possible)
{
    m_reserved = possible;
    // Makes the parent layout ask for the size hints again, as the reserved buttons change the
    // result of minimumSizeHint.
    updateGeometry();
}

QSize CRecordToolBar::minimumSizeHint() const
{
    // As wide from the start as with the buttons a disc can bring, so that
    // the window does not widen by itself when they appear.
    QSize size = QWidget::minimumSizeHint();
    // A layout can report -1 for its spacing, which would make the sum too small.
    const int spacing = std::max(0, layout()->spacing());
    // The layout leaves hidden buttons out of its own hint, so reserved ones are added here. With
    // load and save reserved but hidden, widths of 80 and 60 and a spacing of 6, the hint grows by
    // 86 + 66 = 152. The test is isHidden, not !isVisible, because before the window is shown no
    // button is visible and those already counted would be added twice.
    const std::pair<const QPushButton*, bool> buttons[] = {
        {m_load, m_reserved.load}, {m_save, m_reserved.save}, {m_batch, m_reserved.batch}, {m_db, m_reserved.db}};
    for (const auto& [b, reserved] : buttons)
        if (reserved && b->isHidden()) size.rwidth() += b->sizeHint().width() + spacing;
    return size;
}

SpecialRecordSettings CRecordToolBar::Rules() const
{
    SpecialRecordSettings s;
    s.rule1 = m_rule1->isChecked();
    s.rule2 = m_rule2->isChecked();
    s.threshold = m_threshold->value();
    s.lengthA = m_lengthA->value();
    s.lengthB = m_lengthB->value();
    // No control shows this flag; it is carried over from LoadSettings so that saving doesn't lose
    // it.
    s.enableBatch = m_enableBatch;
    return s;
}

void CRecordToolBar::LoadSettings(const CBnProfile& profile)
{
    const SpecialRecordSettings s = SpecialRecordSettings::Load(profile);
    m_rule1->setChecked(s.rule1);
    m_rule2->setChecked(s.rule2);
    // The spin boxes clamp to their ranges: a threshold of 9000 arriving here becomes 6000, and
    // Rules and SaveSettings then pass on 6000.
    m_threshold->setValue(s.threshold);
    m_lengthA->setValue(s.lengthA);
    m_lengthB->setValue(s.lengthB);
    m_enableBatch = s.enableBatch;
}

void CRecordToolBar::SaveSettings(const CBnProfile& profile) const { Rules().Save(profile); }

void CRecordToolBar::ShowButtons(const SpecialBarButtons& shown)
{
    m_load->setVisible(shown.load);
    m_save->setVisible(shown.save);
    m_batch->setVisible(shown.batch);
    m_db->setVisible(shown.db);
}
