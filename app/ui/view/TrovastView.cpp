/*
 * Builds the main form from the MainViewForm table and ties its widgets to a CMainViewModel.
 * Clicks, keys and edits go to the model, or through m_command for commands the view does not
 * handle itself; the model answers through the host methods, and Refresh copies its state back
 * into the widgets. Three flags keep the two directions apart: m_refreshing and
 * m_applyingSelection mark changes the view makes itself, and m_evaluationPending gathers the
 * selection signals of one gesture. The model is created before the controls and outlives them,
 * because the list's table model refers to it.
 */
#include "TrovastView.h"

#include "TocTableModel.h"
#include "ViewWidgets.h"

#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <bncommon/UiHost.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QTableView>

#include <algorithm>
#include <set>

namespace {

// Keys of the buttons, shown in their captions and bound window-wide.
struct KeyedButton {
    int id;
    const char* key;      // appended to the caption (empty: the model's caption has it)
    QKeySequence shortcut;
};

const std::vector<KeyedButton>& KeyedButtons()
{
    // Caption appends the key text and CreateActions binds the shortcut from the same row, so a
    // changed key has to be changed in both columns here and nowhere else.
    static const std::vector<KeyedButton> keys = {
        {IDC_READ_CDINFO, " F2", QKeySequence(Qt::Key_F2)},
        {IDC_PREV, " F3", QKeySequence(Qt::Key_F3)},
        {IDC_PLAY, " F4", QKeySequence(Qt::Key_F4)},
        {IDC_NEXT, " F5", QKeySequence(Qt::Key_F5)},
        {IDC_STOP_PAUSE, "", QKeySequence(Qt::Key_F6)},
        {IDC_PLAY_START, "", QKeySequence(Qt::Key_F7)},
        {IDC_PLAY_END, "", QKeySequence(Qt::Key_F8)},
        {IDC_SET_START, " F9", QKeySequence(Qt::Key_F9)},
        {IDC_SET_END, " F10", QKeySequence(Qt::Key_F10)},
        {IDC_RECORD, " F12", QKeySequence(Qt::Key_F12)},
        {IDC_RECORD_ALL, " Shift+F12", QKeySequence(Qt::SHIFT | Qt::Key_F12)},
    };
    return keys;
}

// Controls whose enable state the model decides.
bool ModelEnables(ViewControlKind kind)
{
    // Refresh leaves the enable state of the other kinds (groups, labels, the list, separators)
    // alone.
    switch (kind) {
    case ViewControlKind::Button:
    case ViewControlKind::OwnerButton:
    case ViewControlKind::Check:
    case ViewControlKind::Edit:
    case ViewControlKind::Spin:
    case ViewControlKind::Slider:
        return true;
    default:
        return false;
    }
}

// The controls each view mode shows.
std::set<int> ShownControls(int mode, bool hasIndices)
{
    std::set<int> shown;
    if (mode == 2) return {IDC_RECORD_ALL};
    for (const ViewControlDef& d : MainViewForm()) {
        // Membership in the record area goes by id alone: a new control numbered from 10115 to
        // 10146 is hidden in mode 1, wherever it sits on the form.
        const bool recordArea = d.id >= 10115 && d.id <= 10146;
        if (mode == 0 || !recordArea) shown.insert(d.id);
    }
    if (!hasIndices) shown.erase(IDC_SHOW_INDEX);
    return shown;
}

// In modes 0 and 1 a viewport narrower than this no longer shrinks the form; the scroll area
// scrolls instead.
constexpr int kMinFormWidth = 640;

}  // namespace

// The row icons live in the library's resources, which a static library
// has to register itself.
static void InitViewResources() { Q_INIT_RESOURCE(view); }

void SetViewControlId(QObject* object, int id)
{
    // The number is kept twice: as a property that can be read back, and as an object name such as
    // "id10123" that findChild can look up.
    object->setProperty("trovastId", id);
    object->setObjectName(QStringLiteral("id%1").arg(id));
}

CTrovastView::CTrovastView(const CSettings& settings, IViewDrive& drive, IPlayBackend& player, IViewCdInfo& cdInfo,
                           COutput* trace, ViewTexts texts, QWidget* parent)
    : QScrollArea(parent), m_settings(settings), m_texts(std::move(texts))
{
    // Has to come before CreateControls, whose table model loads the row icons from these
    // resources.
    InitViewResources();
    // The fallback must be in place before the model is made, since the model is given this same
    // text function.
    if (!m_texts.text) m_texts.text = BuiltInString;
    setObjectName(QStringLiteral("trovastView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    // The model gets this view as its host while no widget exists yet and m_model itself is still
    // null; the null checks in StateChanged, RowsChanged and ListSelectionChanged cover calls that
    // come this early.
    m_model = std::make_unique<CMainViewModel>(settings, *this, drive, player, cdInfo, trace, m_texts.text);
    m_playTimer.setInterval(100);
    connect(&m_playTimer, &QTimer::timeout, this, [this] {
        // A tick during a busy spell is dropped, not saved up. The timer keeps running, so the
        // next tick 100 ms later serves the model again.
        if (!isBusy || !isBusy()) m_model->OnPlayTimer();
    });
    CreateControls();
    CreateActions();
    SetToolTipsEnabled(true);
    Refresh();
    ApplyLayout();
}

CTrovastView::~CTrovastView()
{
    // Playback ends while the controls still exist, so that a host call made on the way finds a
    // complete view.
    m_playTimer.stop();
    m_model->StopPlayback();
    // The form's list asks the table (and so the model) while it goes: it
    // goes before the model does.
    m_controls.clear();
    m_list = nullptr;
    m_table = nullptr;
    // takeWidget hands the form's ownership back, hence the delete. With the control map empty and
    // the list and table pointers null, StateChanged, RowsChanged, ListSelectionChanged and
    // CommitEdits return at once if the deletion sets them off.
    delete takeWidget();
    m_form = nullptr;
}

// Looks for the text in three places: the dialog texts handed in, the built-in menu texts, then
// the form table's own text. The key is appended last, so a translated caption for IDC_PREV still
// ends in " F3".
QString CTrovastView::Caption(int id, const char* builtIn) const
{
    std::string text = m_texts.dialogText ? m_texts.dialogText(id) : std::string();
    if (text.empty()) {
        const char* t = FindBuiltIn(BuiltInMenuTexts(), id);
        text = t ? t : builtIn;
    }
    for (const KeyedButton& k : KeyedButtons())
        if (k.id == id) text += k.key;
    return QString::fromStdString(text);
}

void CTrovastView::CreateControls()
{
    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("trovastViewForm"));
    // The form's places are fixed pixels, designed for an 11-pixel dialog
    // font: its texts get that size, so that they fit their controls.
    QFont formFont = font();
    formFont.setPixelSize(11);
    m_form->setFont(formFont);
    setWidget(m_form);
    std::vector<QWidget*> groups;
    for (const ViewControlDef& d : MainViewForm()) {
        QWidget* w = nullptr;
        switch (d.kind) {
        case ViewControlKind::Button:
        case ViewControlKind::OwnerButton: {
            auto* b = new QPushButton(Caption(d.id, d.text), m_form);
            b->setAutoDefault(false);
            if (d.kind == ViewControlKind::OwnerButton)
                b->setStyleSheet(QStringLiteral("QPushButton:enabled { color: rgb(255, 0, 0); }"));
            const int id = d.id;
            connect(b, &QPushButton::clicked, this, [this, id] { OnButton(id); });
            w = b;
            break;
        }
        case ViewControlKind::Check: {
            auto* c = new QCheckBox(Caption(d.id, d.text), m_form);
            connect(c, &QCheckBox::toggled, this, [this](bool on) {
                // Refresh also sets this box; without the check the model would be told its own
                // value as if the user had clicked.
                if (!m_refreshing) m_model->SetLoop(on);
            });
            w = c;
            break;
        }
        case ViewControlKind::Group: {
            auto* g = new QGroupBox(Caption(d.id, d.text), m_form);
            groups.push_back(g);
            w = g;
            break;
        }
        case ViewControlKind::Label: {
            auto* l = new QLabel(Caption(d.id, d.text), m_form);
            // By default QLabel guesses the format and would render a text that looks like markup
            // as rich text.
            l->setTextFormat(Qt::PlainText);
            if (d.id == 10123 || d.id == 10128 || d.id == 10133) l->setAlignment(Qt::AlignCenter);
            if (d.id == IDC_STATUS_TEXT) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            w = l;
            break;
        }
        case ViewControlKind::List: {
            m_list = new QTableView(m_form);
            m_table = new CTocTableModel(*m_model, m_list);
            m_list->setModel(m_table);
            m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
            m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
            m_list->setShowGrid(false);
            m_list->setWordWrap(false);
            m_list->setIconSize(QSize(16, 16));
            m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
            m_list->verticalHeader()->hide();
            m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
            m_list->horizontalHeader()->setHighlightSections(false);
            const std::vector<int> widths = ReadTocColumnWidths(m_settings.Profile());
            // Indexed without a check, so ReadTocColumnWidths has to return at least
            // kTocColumnCount widths.
            for (int c = 0; c < kTocColumnCount; ++c) m_list->setColumnWidth(c, widths[static_cast<std::size_t>(c)]);
            FitNarrowColumns();
            auto schedule = [this] {
                // Changes made by RowsChanged and ListSelectionChanged come from the model and
                // must not be reported back to it. While an evaluation waits, further signals need
                // no second one, because it reads the selection when it runs.
                if (m_applyingSelection || m_evaluationPending) return;
                // Qt reports the current row and the selection separately; one
                // evaluation per gesture.
                m_evaluationPending = true;
                // A zero delay runs the evaluation from the event loop, after Qt has finished
                // updating both the selection and the current row.
                QTimer::singleShot(0, this, [this] { EvaluateListSelection(); });
            };
            connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, schedule);
            connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, schedule);
            connect(m_list, &QTableView::doubleClicked, this,
                    [this](const QModelIndex& index) {
                        // The press before the double click changed the selection:
                        // its reaction runs first, so that it cannot stop the play.
                        if (m_evaluationPending) EvaluateListSelection();
                        m_model->OnRowDoubleClicked(index.row());
                    });
            // Lets eventFilter see the list's key presses before the table handles them.
            m_list->installEventFilter(this);
            w = m_list;
            break;
        }
        case ViewControlKind::Edit: {
            auto* e = new QLineEdit(m_form);
            e->setAlignment(Qt::AlignRight);
            e->setMaxLength(9);
            const int id = d.id;
            connect(e, &QLineEdit::editingFinished, this, [this, e, id] {
                if (m_refreshing) return;
                // Clearing the mark first keeps CommitEdits from sending the same text again, and
                // lets Refresh replace it with the model's value even while the field has the
                // focus.
                e->setModified(false);
                m_model->EditFieldChanged(id, e->text().toStdString());
            });
            w = e;
            break;
        }
        case ViewControlKind::Spin: {
            auto* s = new CSpinButton(m_form);
            const int id = d.id;
            connect(s, &CSpinButton::stepped, this, [this, id](int step) {
                // A number typed but not yet entered reaches the model before the step does, so
                // that it is not lost to the refresh that may follow.
                CommitEdits();
                m_model->Spin(id, step);
            });
            w = s;
            break;
        }
        case ViewControlKind::Slider: {
            if (d.id == IDC_POSITION_SLIDER) {
                m_position = new CPositionSlider(m_form);
                // Both signals stem from dragging the handle. Refresh calls setValue only while
                // the handle is up, which raises neither, so no m_refreshing check is needed here.
                connect(m_position, &QSlider::sliderMoved, this,
                        [this](int v) { m_model->OnPositionSliderMoved(v); });
                connect(m_position, &QSlider::sliderReleased, this,
                        [this] { m_model->OnPositionSliderReleased(m_position->value()); });
                w = m_position;
            } else {
                auto* s = new QSlider(Qt::Horizontal, m_form);
                s->setTickPosition(QSlider::TicksBelow);
                const bool first = d.id == IDC_PLAY_START_SLIDER;
                connect(s, &QSlider::valueChanged, this, [this, first](int v) {
                    // valueChanged also fires for changes made in code. With the slider at 30 and
                    // a new maximum of 20, setRange in Refresh clamps to 20 and signals it;
                    // without this check that 20 would be stored in the model as the user's
                    // choice.
                    if (m_refreshing) return;
                    if (first)
                        m_model->SetFirstPartLength(v);
                    else
                        m_model->SetLastPartLength(v);
                });
                w = s;
            }
            break;
        }
        case ViewControlKind::Separator: {
            auto* f = new QFrame(m_form);
            f->setFrameShape(QFrame::VLine);
            f->setFrameShadow(QFrame::Sunken);
            w = f;
            break;
        }
        }
        // Reached for every form entry with w set by its case; a new control kind needs a case
        // above, or w is null here.
        SetViewControlId(w, d.id);
        // Every control of the fixed-pixel form gets its font itself: a
        // larger system font (or one set for a control class) would not fit
        // the places. The list keeps the system font; its columns adapt.
        if (d.kind != ViewControlKind::List) w->setFont(formFont);
        w->setGeometry(d.rect.x, d.rect.y, d.rect.w, d.rect.h);
        m_controls[d.id] = w;
    }
    // Group boxes are siblings of the controls inside their frames, not parents. At the bottom of
    // the stack they neither cover those controls nor take their clicks.
    for (QWidget* g : groups) g->lower();
    // Kept out of m_controls, so the loops over the form's controls pass it by; ApplyLayout alone
    // places and shows it.
    m_cover = new QLabel(m_form);
    m_cover->setAlignment(Qt::AlignCenter);
    SetViewControlId(m_cover, IDC_DISC_COVER);
    m_cover->hide();
}

void CTrovastView::CreateActions()
{
    for (const KeyedButton& k : KeyedButtons()) {
        auto* a = new QAction(this);
        a->setShortcut(k.shortcut);
        a->setShortcutContext(Qt::WindowShortcut);
        const int id = k.id;
        // Also in Minimum mode, where the buttons are hidden: the key acts
        // when the button would be enabled.
        connect(a, &QAction::triggered, this, [this, id] { Trigger(id); });
        // A shortcut works only when its action belongs to a widget, even though no menu shows the
        // action.
        addAction(a);
        m_actions[id] = a;
    }
}

QWidget* CTrovastView::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

void CTrovastView::RemoveShortcuts()
{
    // Afterwards the keys in the table do nothing here, though the captions still name them. The
    // buttons keep working, and so do Enter and Space in the list, which go through eventFilter.
    for (auto& [id, action] : m_actions) {
        removeAction(action);
        delete action;
    }
    m_actions.clear();
}

void CTrovastView::Trigger(int id)
{
    // An action stays enabled when its button is not, so the model is asked here. Enter and Space
    // in the list take this way too.
    if (!m_model->IsEnabled(id)) return;
    OnButton(id);
}

void CTrovastView::OnButton(int id)
{
    // Clicks and keys that arrive during a running job are dropped, not queued.
    if (isBusy && isBusy()) return;
    CMainViewModel& m = *m_model;
    switch (id) {
    case IDC_READ_CDINFO: m.ReadTocAndCdInfo(); break;
    case IDC_SELECT_ALL: m.SelectAll(); break;
    case IDC_SHOW_INDEX: m.ToggleShowMode(); break;
    case IDC_PREV: m.Prev(); break;
    case IDC_PLAY: m.Play(1); break;
    case IDC_NEXT: m.Next(); break;
    case IDC_STOP_PAUSE: m.StopPause(); break;
    case IDC_PLAY_START: m.Play(2); break;
    case IDC_PLAY_END: m.Play(3); break;
    case IDC_SET_START: m.SetStartFromPosition(); break;
    case IDC_SET_END: m.SetEndFromPosition(); break;
    case IDC_RESET_SELECTION: m.ResetSelection(); break;
    default:
        // A shortcut such as F12 does not move the focus, so a field still being typed in has not
        // sent editingFinished. Committing here lets the command work with the numbers on the
        // screen.
        CommitEdits();
        if (m_command) m_command(id);
        break;
    }
}

void CTrovastView::SetViewMode(int mode)
{
    // Values out of range take the nearest mode: -1 acts as 0 and 5 as 2.
    m_mode = std::clamp(mode, 0, 2);
    ApplyLayout();
}

void CTrovastView::SetToolTipsEnabled(bool on)
{
    m_toolTips = on;
    m_form->setStyleSheet(
        QStringLiteral("QToolTip { background-color: black; color: rgb(128, 255, 128); padding: 4px; }"));
    for (const auto& [id, w] : m_controls) {
        std::string tip;
        if (on) {
            // A tool tip function that is set has the last word, even with an empty answer; the
            // built-in texts serve only when there is none. With tips off the text stays empty,
            // which clears the earlier tip.
            if (m_texts.toolTip) {
                tip = m_texts.toolTip(id);
            } else if (const char* t = FindBuiltIn(BuiltInToolTips(), id)) {
                tip = t;
            }
        }
        if (tip.size() > 255) tip.resize(255);
        w->setToolTip(QString::fromStdString(tip));
        w->setToolTipDuration(5000);
    }
}

void CTrovastView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    ApplyLayout();
}

void CTrovastView::ApplyLayout()
{
    const bool minimum = m_mode == 2;
    // Minimum fills the view; the other modes scroll when the form needs more room.
    const Qt::ScrollBarPolicy policy = minimum ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    // Changing a policy can resize the viewport and lead back here through resizeEvent. It is
    // therefore set only when it differs, and the viewport is measured afterwards.
    if (verticalScrollBarPolicy() != policy) {
        setVerticalScrollBarPolicy(policy);
        setHorizontalScrollBarPolicy(policy);
    }
    const QSize area = viewport()->size();
    // A viewport 500 pixels wide gives a 640 pixel form that scrolls sideways in modes 0 and 1,
    // but a 500 pixel form in mode 2.
    const int W = minimum ? area.width() : std::max(area.width(), kMinFormWidth);
    const MainViewLayoutResult layout = LayoutMainView(m_mode, W, area.height());
    const int H = std::max(area.height(), layout.neededHeight);
    m_form->resize(W, H);
    const std::set<int> shown = ShownControls(m_mode, m_model->IsShowIndexVisible());
    for (const auto& [id, w] : m_controls) {
        const auto it = layout.rects.find(id);
        // A control without a place in the layout keeps the one it had.
        if (it != layout.rects.end()) w->setGeometry(it->second.x, it->second.y, it->second.w, it->second.h);
        w->setVisible(shown.count(id) != 0);
    }
    // The disc's cover takes a column of the list.
    const auto list = layout.rects.find(IDC_TOC_LIST);
    if (list == layout.rects.end() || !m_list || !m_cover) return;
    const DiscCoverPlace place =
        PlaceDiscCover(list->second, !m_coverImage.isNull() && shown.count(IDC_TOC_LIST) != 0);
    m_list->setGeometry(place.list.x, place.list.y, place.list.w, place.list.h);
    m_cover->setVisible(place.shown);
    if (place.shown) {
        m_cover->setGeometry(place.cover.x, place.cover.y, place.cover.w, place.cover.h);
        // Scaled from the stored image each time, so repeated resizing does not wear down the
        // picture.
        m_cover->setPixmap(m_coverImage.scaled(place.cover.w, place.cover.h, Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation));
        m_cover->raise();
    }
}

void CTrovastView::Refresh()
{
    // While this is set, the handlers of the loop box, the edit fields and the two part sliders
    // ignore the signals that the setters below raise.
    m_refreshing = true;
    const CMainViewModel& m = *m_model;
    for (const ViewControlDef& d : MainViewForm()) {
        QWidget* w = m_controls[d.id];
        if (ModelEnables(d.kind)) w->setEnabled(m.IsEnabled(d.id));
        switch (d.id) {
        case IDC_TOC_GROUP:
        case IDC_RECORD_SELECTION_GROUP: {
            auto* group = static_cast<QGroupBox*>(w);
            const QString title = QString::fromStdString(m.Caption(d.id));
            group->setTitle(title);
            // A long caption takes a smaller font rather than losing its end.
            QFont f = m_form->font();
            // Starts again from the form's 11 pixels at each refresh, so a short caption gets its
            // full size back. In a box 200 pixels wide the font shrinks until the caption fits
            // 188, and stops at 8 pixels even if it does not.
            for (int px = f.pixelSize(); px > 8 && QFontMetrics(f).horizontalAdvance(title) > group->width() - 12;)
                f.setPixelSize(--px);
            group->setFont(f);
            break;
        }
        case IDC_STOP_PAUSE:
        case IDC_SHOW_INDEX:
        case IDC_PLAY_START:
        case IDC_PLAY_END:
            static_cast<QPushButton*>(w)->setText(QString::fromStdString(m.Caption(d.id)));
            break;
        case IDC_POSITION_TEXT:
        case IDC_SLIDER_TEXT:
        case IDC_STATUS_TEXT:
            static_cast<QLabel*>(w)->setText(QString::fromStdString(m.Caption(d.id)));
            break;
        case IDC_LOOP:
            static_cast<QCheckBox*>(w)->setChecked(m.Loop());
            break;
        case IDC_PLAY_START_SLIDER:
        case IDC_PLAY_END_SLIDER: {
            auto* s = static_cast<QSlider*>(w);
            const bool first = d.id == IDC_PLAY_START_SLIDER;
            const int max = first ? m.FirstPartMaximum() : m.LastPartMaximum();
            s->setRange(0, max);
            s->setValue(first ? m.FirstPartLength() : m.LastPartLength());
            // About ten ticks across the range: a maximum of 95 gives one every 9. Up to 10 there
            // are none.
            s->setTickInterval(max > 10 ? max / 10 : 0);
            s->setTickPosition(max > 10 ? QSlider::TicksBelow : QSlider::NoTicks);
            break;
        }
        case IDC_POSITION_SLIDER: {
            const PositionSliderState& p = m.PositionSlider();
            // While the user drags the handle, playback must not pull it away.
            if (!m_position->isSliderDown()) m_position->setValue(p.value);
            m_position->SetBand(p.showSelection ? p.selectionFrom : 0, p.showSelection ? p.selectionTo : 0);
            m_position->setTickInterval(p.tickInterval);
            break;
        }
        default:
            if (d.kind == ViewControlKind::Edit) {
                auto* e = static_cast<QLineEdit*>(w);
                const QString value = QString::number(m.FieldValue(d.id));
                // A field the user is typing in keeps its text until it is committed. Equal text
                // is not set again, since setText would move the cursor and drop the text
                // selection.
                if (!(e->hasFocus() && e->isModified()) && e->text() != value) e->setText(value);
            }
            break;
        }
    }
    const std::string& cover = m.DiscCover();
    // The image is decoded only when its bytes change. Empty or undecodable bytes leave the pixmap
    // null, and ApplyLayout then hides the cover and gives the list its full place.
    if (cover.size() != m_coverBytes.size() || cover != m_coverBytes) {
        m_coverBytes = cover;
        m_coverImage = QPixmap();
        if (!cover.empty())
            m_coverImage.loadFromData(reinterpret_cast<const uchar*>(cover.data()), static_cast<uint>(cover.size()));
        ApplyLayout();
    }
    m_refreshing = false;
}

void CTrovastView::EvaluateListSelection()
{
    m_evaluationPending = false;
    std::vector<int> rows;
    for (const QModelIndex& index : m_list->selectionModel()->selectedRows()) rows.push_back(index.row());
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    // The current row need not be among the selected ones, so both are passed; -1 stands for no
    // current row.
    m_model->OnListSelectionChanged(rows, current.isValid() ? current.row() : -1);
}

bool CTrovastView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // With an arrow key and Enter in quick succession the selection may still wait for its
            // evaluation; it runs first, so that the command acts on the rows now marked.
            if (m_evaluationPending) EvaluateListSelection();
            Trigger(IDC_RECORD);
            return true;
        }
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (m_evaluationPending) EvaluateListSelection();
            if (m_model->IsPlaying())
                Trigger(IDC_STOP_PAUSE);
            else
                Trigger(IDC_PLAY);
            // The key counts as handled even if Trigger did nothing; otherwise the table would
            // apply its own Space action to the selection. Space with a modifier is left to the
            // table.
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

// ---- IMainViewHost ------------------------------------------------------------

void CTrovastView::RowsChanged()
{
    if (!m_table) return;
    // Resetting the table drops its selection, which must not reach the model as the user's doing.
    m_applyingSelection = true;
    m_table->Reload();
    m_applyingSelection = false;
    // Columns the user never sized fit the first disc's texts.
    if (!m_columnsFitted && m_table->rowCount() > 0) {
        m_columnsFitted = true;
        // The default of -1 means that no width is stored for the column (TocCol0, TocCol1 and so
        // on); a stored 0 counts as sized and is left to FitNarrowColumns.
        for (int c = 0; c < kTocColumnCount; ++c)
            if (m_settings.Profile().GetProfileInt("Control", BnFormat("TocCol%i", c), -1) < 0)
                m_list->resizeColumnToContents(c);
    }
    FitNarrowColumns();
}

void CTrovastView::FitNarrowColumns()
{
    // A stored width (the defaults are stored too once the program closed)
    // that cannot show a column's title or texts is widened to them; wider
    // columns keep the user's width.
    QHeaderView* header = m_list->horizontalHeader();
    const QAbstractItemView* items = m_list;  // the table view hides the public hint
    for (int c = 0; c < kTocColumnCount; ++c) {
        // With a title needing 40 pixels and texts needing 62, a column of 50 grows to 62 and one
        // of 80 stays. An empty list is measured by its titles alone.
        const int need =
            std::max(m_table->rowCount() > 0 ? items->sizeHintForColumn(c) : 0, header->sectionSizeHint(c));
        if (m_list->columnWidth(c) < need) m_list->setColumnWidth(c, need);
    }
}

void CTrovastView::ListSelectionChanged()
{
    if (!m_list || !m_model) return;
    m_applyingSelection = true;
    QItemSelectionModel* sel = m_list->selectionModel();
    {
        // Blocking also keeps the table view from hearing of the change, so it would not repaint
        // by itself; the viewport update below makes up for that.
        const QSignalBlocker block(sel);
        QItemSelection selection;
        for (int row : m_model->ListSelection())
            selection.select(m_table->index(row, 0), m_table->index(row, kTocColumnCount - 1));
        sel->select(selection, QItemSelectionModel::ClearAndSelect);
        const int focus = m_model->FocusedRow();
        // NoUpdate moves the current row without touching the selection just made; a negative row
        // leaves none current.
        sel->setCurrentIndex(focus >= 0 ? m_table->index(focus, 0) : QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_list->viewport()->update();
    m_applyingSelection = false;
}

void CTrovastView::ScrollToRow(int row)
{
    if (!m_table) return;
    if (row >= 0 && row < m_table->rowCount()) m_list->scrollTo(m_table->index(row, 0));
}

void CTrovastView::StateChanged()
{
    if (!m_model || !m_form || m_controls.empty()) return;  // still being built
    Refresh();
    // The new state is stored before the hook runs, so a StateChanged that the hook causes finds
    // no difference and does not call it again.
    if (m_model->IsSpecialBarVisible() != m_specialBarShown) {
        m_specialBarShown = m_model->IsSpecialBarVisible();
        if (specialBarChanged) specialBarChanged(m_specialBarShown);
    }
    // "Show Index" appears and disappears with the disc.
    if (QWidget* b = Control(IDC_SHOW_INDEX))
        if (b->isVisible() != (m_mode != 2 && m_model->IsShowIndexVisible())) ApplyLayout();
}

void CTrovastView::SetPlayTimer(bool on)
{
    if (on)
        m_playTimer.start();
    else
        m_playTimer.stop();
}

void CTrovastView::FocusPositionSlider()
{
    if (!m_position) return;
    // In mode 2 the slider is hidden and the focus stays where it is.
    if (m_position->isVisible()) m_position->setFocus();
}

void CTrovastView::CommitEdits()
{
    if (m_controls.empty()) return;
    for (const ViewControlDef& d : MainViewForm()) {
        if (d.kind != ViewControlKind::Edit) continue;
        auto* e = static_cast<QLineEdit*>(m_controls[d.id]);
        // The mark tells typed text from text set by Refresh, as setText clears it. It is taken
        // off before the model is called, so that a refresh during the call may replace the text.
        if (!e->isModified()) continue;
        e->setModified(false);
        m_model->EditFieldChanged(d.id, e->text().toStdString());
    }
}

int CTrovastView::RunEditDialog(TOC& toc, int selectedRow, int& row)
{
    // Without a dialog hooked in, the edit counts as cancelled and row stays as the caller set it.
    return editDialog ? editDialog(toc, selectedRow, row) : IDCANCEL;
}

void CTrovastView::CloseMainWindow()
{
    // The hook takes precedence; without one the top-level window that holds the view is closed.
    if (closeWindow)
        closeWindow();
    else if (QWidget* w = window())
        w->close();
}

void CTrovastView::DevicesChanged()
{
    if (devicesChanged) devicesChanged();
}

std::vector<int> CTrovastView::ColumnWidths() const
{
    std::vector<int> widths;
    // Reads the live table, so widths have to be fetched or stored before the view is destroyed;
    // the destructor does not store them.
    for (int c = 0; c < kTocColumnCount; ++c) widths.push_back(m_list->columnWidth(c));
    return widths;
}

void CTrovastView::StoreColumnWidths() { WriteTocColumnWidths(m_settings.Profile(), ColumnWidths()); }
