/*
 * Builds the progress dialog and connects it to the progress model in both directions. Texts,
 * visibility and bar positions come in through CQtRecordProgressView, which forwards them to the
 * widget, where the control number finds the target. Cancel requests go out from the buttons, Esc,
 * the close button and CRunGuard to the model. None of them closes the dialog; it stays until the
 * view's Destroy, a new Create or the end of its owner deletes it. The view outlives its widgets
 * and keeps the model pointer for the next one.
 */
#include "RecordProgressWidget.h"

#include "ControlId.h"
#include "RunGuard.h"

#include <appcore/LanguageFile.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes an empty label that SetItemText fills later by its number. Plain text format keeps file
// names and status texts from being read as markup.
QLabel* Value(QWidget* parent, int id)
{
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setMinimumWidth(110);
    SetControlId(l, id);
    return l;
}

// Sets no control number, unlike Value: these texts stay fixed, since updates and translation both
// go by number.
QLabel* Caption(const char* text, QWidget* parent)
{
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A group of three rows, Start, End and Length, each with its value label.
QGroupBox* StartEndLengthGroup(const char* title, int startId, int endId, int lengthId, QWidget* parent)
{
    auto* group = new QGroupBox(QString::fromUtf8(title), parent);
    auto* grid = new QGridLayout(group);
    // Captions and ids run in parallel, so row 2 pairs "Length:" with lengthId. Both arrays and
    // the loop bound must change together.
    const char* captions[] = {"Start:", "End:", "Length:"};
    const int ids[] = {startId, endId, lengthId};
    for (int row = 0; row < 3; ++row) {
        grid->addWidget(Caption(captions[row], group), row, 0);
        grid->addWidget(Value(group, ids[row]), row, 1);
    }
    return group;
}

// The dialog as the language file walks it: buttons, group boxes and labels
// that carry a control number.
class CNumberedChildren : public ITranslatableDialog {
public:
    // Collects the children once, and the index in all other methods is a position in that list.
    // Widgets added later are missed, and the stored pointers are valid only while the dialog
    // keeps its children, so the object is meant for short use.
    explicit CNumberedChildren(QDialog* dialog) : m_dialog(dialog)
    {
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (ControlId(w) != 0 && (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) ||
                                      qobject_cast<QLabel*>(w)))
                m_children.push_back(w);
    }
    bool HasCaption() const override { return true; }
    void SetCaption(const std::string& text) override { m_dialog->setWindowTitle(QString::fromStdString(text)); }
    int ChildCount() const override { return static_cast<int>(m_children.size()); }
    // Group boxes report "button" as well, as they do in Windows, where a group box is a kind of
    // button control.
    std::string ChildClass(int i) const override { return qobject_cast<QLabel*>(m_children[i]) ? "static" : "button"; }
    int ChildId(int i) const override { return ControlId(m_children[i]); }
    std::string ChildText(int i) const override
    {
        QWidget* w = m_children[i];
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
        if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
        return {};
    }
    void SetChildText(int i, const std::string& text) override
    {
        const QString t = QString::fromStdString(text);
        QWidget* w = m_children[i];
        // A widget matches at most one of the three casts, so exactly one kind of text is set.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
        if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(t);
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(t);
    }

private:
    QDialog* m_dialog;
    std::vector<QWidget*> m_children;
};

}  // namespace

CRecordProgressWidget::CRecordProgressWidget(QWidget* parent, const CLanguageFile* language) : QDialog(parent)
{
    SetControlId(this, 106);
    setWindowTitle(QStringLiteral("Trovasting digital Audio from CD ..."));
    auto* outer = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* sel = StartEndLengthGroup("Record Selection (MM:SS.FF)", IDC_RP_SEL_START, IDC_RP_SEL_END,
                                    IDC_RP_SEL_LENGTH, this);
    auto* abs = StartEndLengthGroup("Absolute recording position (blocks)", IDC_RP_ABS_START, IDC_RP_ABS_END,
                                    IDC_RP_ABS_LENGTH, this);
    top->addWidget(sel);
    top->addWidget(abs);
    auto* buttons = new QVBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* cancelAll = new QPushButton(QStringLiteral("Cancel &All"), this);
    SetControlId(cancel, 2);
    SetControlId(cancelAll, IDC_RP_CANCEL_ALL);
    cancel->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(cancelAll);
    buttons->addStretch(1);
    top->addLayout(buttons);
    outer->addLayout(top);

    auto* save = new QGroupBox(QStringLiteral("Save as"), this);
    SetControlId(save, IDC_RP_SAVE_GROUP);
    auto* saveGrid = new QGridLayout(save);
    QLabel* file = Value(save, IDC_RP_FILE);
    file->setWordWrap(true);
    file->setMinimumWidth(420);
    saveGrid->addWidget(file, 0, 0, 1, 2);
    saveGrid->addWidget(Caption("Length of WAV file:", save), 1, 0);
    saveGrid->addWidget(Value(save, IDC_RP_WAV_LENGTH), 1, 1);
    outer->addWidget(save);

    auto* read = new QGroupBox(QStringLiteral("Trovasting ..."), this);
    SetControlId(read, IDC_RP_READ_GROUP);
    auto* g = new QGridLayout(read);
    g->addWidget(Caption("Time:", read), 0, 0);
    g->addWidget(Value(read, IDC_RP_TIME), 0, 1);
    g->addWidget(Caption("Absolute Time:", read), 0, 2);
    g->addWidget(Value(read, IDC_RP_ABS_TIME), 0, 3);
    g->addWidget(Caption("Blocks:", read), 1, 0);
    g->addWidget(Value(read, IDC_RP_BLOCKS), 1, 1);
    g->addWidget(Caption("Absolute Blocks:", read), 1, 2);
    g->addWidget(Value(read, IDC_RP_ABS_BLOCKS), 1, 3);
    g->addWidget(Caption("Data read:", read), 2, 0);
    g->addWidget(Value(read, IDC_RP_DATA_READ), 2, 1);
    g->addWidget(Caption("Speed:", read), 2, 2);
    g->addWidget(Value(read, IDC_RP_SPEED), 2, 3);
    auto* fileBar = new QProgressBar(read);
    fileBar->setTextVisible(false);
    SetControlId(fileBar, IDC_RP_FILE_BAR);
    // The bar spans the first three columns and leaves the fourth in the same row for the
    // percentage.
    g->addWidget(fileBar, 3, 0, 1, 3);
    g->addWidget(Value(read, IDC_RP_PERCENT), 3, 3);
    g->addWidget(Value(read, IDC_RP_ELAPSED), 4, 0, 1, 4);
    g->addWidget(Value(read, IDC_RP_REMAINING), 5, 0, 1, 4);
    // Secure reading: the mode, re-reads and suspicious ranges as they happen (empty in burst mode).
    g->addWidget(Value(read, IDC_RP_SECURE), 6, 0, 1, 4);
    outer->addWidget(read);

    auto* batch = new QGroupBox(this);
    SetControlId(batch, IDC_RP_BATCH_GROUP);
    auto* batchLayout = new QVBoxLayout(batch);
    auto* batchBar = new QProgressBar(batch);
    batchBar->setTextVisible(false);
    SetControlId(batchBar, IDC_RP_BATCH_BAR);
    batchLayout->addWidget(batchBar);
    outer->addWidget(batch);

    QLabel* status = Value(this, IDC_RP_STATUS);
    status->setWordWrap(true);
    // Reserves three lines from the start, so a status text that wraps to two or three lines does
    // not push the layout around.
    status->setMinimumHeight(status->fontMetrics().lineSpacing() * 3);
    outer->addWidget(status);

    // Has to come after the last numbered widget is built, because CNumberedChildren sees only
    // what exists by now. Texts that the model sets later replace the translated ones.
    if (language) {
        CNumberedChildren children(this);
        language->TranslateDialog(children, 106);
    }

    // The lambdas read m_model when they run, not when they are connected. SetModel can therefore
    // change the model at any time, and with a null model a request is dropped.
    connect(&CRunGuard::Instance(), &CRunGuard::cancelAllRequested, this, [this] {
        if (m_model) m_model->OnCancelAll();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_model) m_model->OnCancel();
    });
    connect(cancelAll, &QPushButton::clicked, this, [this] {
        if (m_model) m_model->OnCancelAll();
    });
}

void CRecordProgressWidget::SetItemText(int id, const QString& text)
{
    // A group box shows its text as a title, so these three numbers need their own path. All
    // others are taken for labels, and a number without a matching label is ignored.
    if (id == IDC_RP_SAVE_GROUP || id == IDC_RP_READ_GROUP || id == IDC_RP_BATCH_GROUP) {
        if (auto* box = FindControl<QGroupBox>(this, id)) box->setTitle(text);
        return;
    }
    if (auto* label = FindControl<QLabel>(this, id)) label->setText(text);
}

void CRecordProgressWidget::ShowItem(int id, bool show)
{
    if (QWidget* w = FindControl(this, id)) w->setVisible(show);
}

void CRecordProgressWidget::SetBar(int id, int range, int pos)
{
    if (auto* bar = FindControl<QProgressBar>(this, id)) {
        bar->setRange(0, std::max(0, range));
        // The range is set first because QProgressBar ignores a value outside its current range.
        // With range 100 a position of 120 becomes 100, and a negative range becomes 0, which also
        // forces the position to 0.
        bar->setValue(std::clamp(pos, 0, std::max(0, range)));
    }
}

// QDialog::reject is left out on purpose of the flow: calling it would hide the dialog while the
// run is still going.
void CRecordProgressWidget::reject()
{
    // Esc asks for the cancel; the run closes the dialog when it ends.
    if (m_model) m_model->OnCancel();
}

void CRecordProgressWidget::closeEvent(QCloseEvent* event)
{
    // Asks the model directly and skips QDialog::closeEvent, which would call reject and so ask a
    // second time. Ignoring the event keeps the window open.
    if (m_model) m_model->OnCancel();
    event->ignore();
}

// The language file is kept as a plain pointer and used at each Create, so it must live as long as
// dialogs are made.
CQtRecordProgressView::CQtRecordProgressView(QWidget* mainWindow, std::function<void(const std::string&)> mainTitle,
                                             const CLanguageFile* language)
    : m_main(mainWindow), m_mainTitle(std::move(mainTitle)), m_language(language)
{
}

// The main window may already have deleted the dialog as its child; the QPointer is then null and
// nothing is deleted twice.
CQtRecordProgressView::~CQtRecordProgressView() { delete m_widget.data(); }

void CQtRecordProgressView::SetModel(CRecordProgressDlg* model)
{
    // Stored even without a widget, so that Create can hand it on. A null model detaches the
    // dialog, which CQtExtractRunner does before the progress object goes away.
    m_model = model;
    if (m_widget) m_widget->SetModel(model);
}

void CQtRecordProgressView::SetItemText(int id, const std::string& text)
{
    // Updates before Create or after Destroy find no widget and are dropped, here and in the other
    // forwarding methods.
    if (m_widget) m_widget->SetItemText(id, QString::fromStdString(text));
}

void CQtRecordProgressView::ShowItem(int id, bool show)
{
    if (m_widget) m_widget->ShowItem(id, show);
}

void CQtRecordProgressView::SetBar(int id, int range, int pos)
{
    if (m_widget) m_widget->SetBar(id, range, pos);
}

void CQtRecordProgressView::SetWindowTitle(const std::string& title)
{
    if (m_widget) m_widget->setWindowTitle(QString::fromStdString(title));
}

void CQtRecordProgressView::SetMainWindowTitle(const std::string& title)
{
    // Goes to the callback, not to the dialog, and so works without a widget too.
    if (m_mainTitle) m_mainTitle(title);
}

bool CQtRecordProgressView::Create()
{
    // A dialog left from an earlier Create is replaced, so the view has at most one.
    delete m_widget.data();
    m_widget = new CRecordProgressWidget(m_main, m_language);
    m_widget->SetModel(m_model);
    // Application-modal through show(): the main window is not disabled and
    // keeps painting, and the run's pumps keep the dialog's buttons alive.
    m_widget->setWindowModality(Qt::ApplicationModal);
    m_widget->show();
    m_widget->raise();
    return true;
}

void CQtRecordProgressView::Destroy()
{
    // Deleted at once: deferred deletes do not run inside a nested pump.
    delete m_widget.data();
    m_widget = nullptr;
    // The empty title is sent even if no dialog existed, so a repeated Destroy only sends it
    // again.
    if (m_mainTitle) m_mainTitle(std::string());
}
