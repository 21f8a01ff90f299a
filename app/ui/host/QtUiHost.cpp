/*
 * Answers the libraries' UI requests with Qt widgets. Message, file, folder and input boxes are
 * built on the stack over BoxParent, run modally with exec and turned into plain result values
 * before they go away. The cancel box works the other way round: it is shown without blocking, the
 * caller keeps working and calls PumpMessages, and a click handled in that pump sets a flag that
 * the caller polls with IsCancelled. Control numbers set on the widgets identify them, and
 * MessageBox also reads its answer back from them.
 */
#include "QtUiHost.h"

#include "ControlId.h"
#include "MessageBoxRules.h"
#include "RunGuard.h"

#include <bncommon/FileDialog.h>

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Covers each answer that MessageBoxLayoutFor can put into a layout, so NoButton is not reached
// from MessageBox. A new answer there needs a case here as well.
QMessageBox::StandardButton ButtonOf(int answer)
{
    switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::NoButton;
    }
}

// A Windows pattern list "*.mp3;*.ogg" as Qt patterns in both cases.
QString Patterns(const std::string& pattern)
{
    QStringList out;
    for (const QString& p : Q(pattern).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (t.isEmpty()) continue;
        // The contains checks keep a pattern from appearing twice: "*.mp3" gives "*.mp3 *.MP3",
        // "*.Mp3" gives three spellings, and "*.*" stays single because its lower and upper case
        // are the same.
        if (!out.contains(t)) out << t;
        if (!out.contains(t.toLower())) out << t.toLower();
        if (!out.contains(t.toUpper())) out << t.toUpper();
    }
    return out.join(QLatin1Char(' '));
}

// The cancel box: two lines and a Cancel button that only sets a flag.
class CQtCancelBox : public IBnCancelBox {
public:
    explicit CQtCancelBox(QWidget* parent)
    {
        m_dialog = new QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
        m_dialog->setWindowTitle(QStringLiteral("Trovast"));
        m_dialog->setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(m_dialog);
        m_first = new QLabel(m_dialog);
        m_status = new QLabel(m_dialog);
        for (QLabel* l : {m_first, m_status}) {
            l->setTextFormat(Qt::PlainText);
            l->setMinimumWidth(360);
            l->setWordWrap(true);
            layout->addWidget(l);
        }
        SetControlId(m_first, 1011);
        SetControlId(m_status, 1014);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), m_dialog);
        SetControlId(cancel, IDCANCEL);
        layout->addWidget(cancel, 0, Qt::AlignRight);
        // The dialog is the context object of these connections, so they end with it and no lambda
        // can run on a destroyed box.
        QObject::connect(cancel, &QPushButton::clicked, m_dialog, [this] { m_cancelled = true; });
        QObject::connect(&CRunGuard::Instance(), &CRunGuard::cancelAllRequested, m_dialog,
                         [this] { m_cancelled = true; });
        // Esc and the close button only ask for the cancel, too.
        QObject::connect(m_dialog, &QDialog::rejected, m_dialog, [this] {
            m_cancelled = true;
            // QDialog::reject has already hidden the dialog when this signal arrives. It is shown
            // again as long as the owner wants it visible, so only Show(false) or destruction
            // takes it away.
            if (m_visible) m_dialog->show();
        });
    }
    // The parent widget may have deleted the dialog first; the QPointer is then null and the
    // delete does nothing.
    ~CQtCancelBox() override { delete m_dialog; }
    void SetTexts(const std::string& first, const std::string& status) override
    {
        // The two label pointers are plain pointers to children of the dialog, so this one check
        // covers them too.
        if (!m_dialog) return;
        m_first->setText(Q(first));
        m_status->setText(Q(status));
    }
    void Show(bool show) override
    {
        m_visible = show;
        if (!m_dialog) return;
        if (show) {
            m_dialog->show();
            m_dialog->raise();
        } else {
            m_dialog->hide();
        }
    }
    bool IsCancelled() const override { return m_cancelled; }
    // The flag stays set until this call, so a box used for several steps must be reset before a
    // new step can run uncancelled.
    void ResetCancelled() override { m_cancelled = false; }

private:
    QPointer<QDialog> m_dialog;
    QLabel* m_first = nullptr;
    QLabel* m_status = nullptr;
    bool m_cancelled = false;
    bool m_visible = false;
};

}  // namespace

QStringList QtNameFilters(const std::vector<BnFileFilter>& filters)
{
    QStringList out;
    for (const BnFileFilter& f : filters) {
        const QString patterns = Patterns(f.pattern);
        // The result has one entry per filter in the same order, even for a filter without
        // patterns, because FileDialog converts between list positions and filter indexes. "Wave"
        // with "*.wav" becomes "Wave (*.wav *.WAV)".
        out << (patterns.isEmpty() ? Q(f.description) : Q(f.description) + QStringLiteral(" (") + patterns + ")");
    }
    return out;
}

// Builds both the edit field and the list whatever the mode, then hides the one that is not used.
// Result must test the same mode to read the right one.
CInputBoxDialog::CInputBoxDialog(const BnInputBoxRequest& request, QWidget* parent)
    : QDialog(parent), m_request(request)
{
    setWindowTitle(QStringLiteral("Input box"));
    SetControlId(this, 1010);
    auto* outer = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    m_prompt = new QLabel(request.prompt.empty() ? QStringLiteral("Enter value") : Q(request.prompt), this);
    m_prompt->setTextFormat(Qt::PlainText);
    m_prompt->setWordWrap(true);
    SetControlId(m_prompt, 1011);
    m_edit = new QLineEdit(Q(request.value), this);
    SetControlId(m_edit, 1012);
    m_list = new QListWidget(this);
    SetControlId(m_list, 1013);
    left->addWidget(m_prompt);
    left->addWidget(m_edit);
    left->addWidget(m_list, 1);
    auto* buttons = new QVBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(ok, IDOK);
    SetControlId(cancel, IDCANCEL);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    outer->addLayout(left, 1);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (request.mode == 2) {
        m_edit->hide();
        for (const std::string& c : request.choices) m_list->addItem(Q(c));
        // Preselecting the first row lets OK answer at once with index 0. An empty list has no
        // current row, so OK then gives index -1.
        if (m_list->count() > 0) m_list->setCurrentRow(0);
        connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
        m_list->setFocus();
        resize(620, 460);
    } else {
        m_list->hide();
        m_edit->setFocus();
        m_edit->selectAll();
        // The list is hidden before the size hint is taken, so the height covers only what the
        // text mode shows.
        resize(520, sizeHint().height());
    }
}

// Meant to be read after exec, since it relies on the dialog's result code. A cancelled box
// returns the request's own value, and in list mode index -1, so the caller's text survives a
// cancel. In list mode the value is the request's even after OK; only the index tells the choice.
BnInputBoxResult CInputBoxDialog::Result() const
{
    BnInputBoxResult r;
    r.ok = result() == QDialog::Accepted;
    if (m_request.mode == 2) {
        r.index = r.ok ? m_list->currentRow() : -1;
        r.value = m_request.value;
    } else {
        r.value = r.ok ? m_edit->text().toStdString() : m_request.value;
    }
    return r;
}

CQtUiHost::CQtUiHost(QWidget* mainWindow) : m_main(mainWindow) {}

QWidget* CQtUiHost::BoxParent() const
{
    // The modal widget comes first so that a box raised from within a dialog belongs to that
    // dialog and not to the window behind it.
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w;
    // Null once the main window is destroyed, or if none was set; the box then has no parent.
    return m_main.data();
}

int CQtUiHost::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    const MessageBoxLayout layout = MessageBoxLayoutFor(type);
    QMessageBox box(BoxParent());
    box.setTextFormat(Qt::PlainText);  // disc titles from servers never render as markup
    box.setWindowTitle(caption.empty() ? QStringLiteral("Trovast") : Q(caption));
    box.setText(Q(text));
    switch (layout.icon) {
    case MessageBoxLayout::Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case MessageBoxLayout::Icon::Question: box.setIcon(QMessageBox::Question); break;
    case MessageBoxLayout::Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MessageBoxLayout::Icon::Information: box.setIcon(QMessageBox::Information); break;
    case MessageBoxLayout::Icon::None: break;
    }
    for (int answer : layout.buttons) {
        QPushButton* b = box.addButton(ButtonOf(answer));
        // The answer travels as the button's control number and is read back after exec, so no
        // reverse of ButtonOf is needed.
        SetControlId(b, answer);
        if (answer == layout.defaultButton) box.setDefaultButton(b);
        if (answer == layout.escapeAnswer) box.setEscapeButton(b);
    }
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    // Without a clicked button, or with one that has no number, the box counts as closed with Esc:
    // MB_YESNO then returns IDNO.
    if (!clicked) return layout.escapeAnswer;
    const int id = ControlId(clicked);
    return id ? id : layout.escapeAnswer;
}

BnFileDialogResult CQtUiHost::FileDialog(const BnFileDialogRequest& request)
{
    QFileDialog dialog(BoxParent());
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (!request.title.empty()) dialog.setWindowTitle(Q(request.title));
    if (!request.initialFolder.empty()) dialog.setDirectory(Q(request.initialFolder));
    const QStringList filters = QtNameFilters(request.filters);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // Filter indexes in the request count from 1, so 1 selects filters[0]. Zero or an index
        // past the end leaves the dialog's own selection.
        const int i = request.filterIndex - 1;
        if (i >= 0 && i < filters.size()) dialog.selectNameFilter(filters[i]);
    }
    // Callers give the extension bare or in filter notation ("*.log").
    if (const std::string suffix = BnDefaultSuffix(request.defaultExt); !suffix.empty())
        dialog.setDefaultSuffix(Q(suffix));
    switch (request.mode) {
    case BnFileDialogRequest::Mode::Open: dialog.setFileMode(QFileDialog::ExistingFile); break;
    case BnFileDialogRequest::Mode::OpenMultiselect: dialog.setFileMode(QFileDialog::ExistingFiles); break;
    case BnFileDialogRequest::Mode::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The flag is inverted because Qt's option switches the overwrite question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
        break;
    }
    if (!request.fileName.empty()) dialog.selectFile(Q(request.fileName));
    BnFileDialogResult r;
    // Set before exec so that a cancel, or a selected filter not found in the list, hands back the
    // caller's index.
    r.filterIndex = request.filterIndex;
    if (dialog.exec() != QDialog::Accepted) {
        r.outcome = BnFileDialogResult::Outcome::Cancel;
        return r;
    }
    for (const QString& f : dialog.selectedFiles())
        if (!f.isEmpty()) r.paths.push_back(f.toStdString());
    const int chosen = filters.indexOf(dialog.selectedNameFilter());
    if (chosen >= 0) r.filterIndex = chosen + 1;
    // An accepted dialog that yields no path is reported as an error, so Ok means at least one
    // path.
    r.outcome = r.paths.empty() ? BnFileDialogResult::Outcome::Error : BnFileDialogResult::Outcome::Ok;
    return r;
}

// The folder is both input and output: it is the starting directory and, when true is returned,
// the choice. After a cancel it still names the same folder, but a trailing separator has been
// removed.
bool CQtUiHost::BrowseForFolder(std::string& folder, const std::string& title)
{
    // The root "/" stays as it is; any other trailing separator goes.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    QFileDialog dialog(BoxParent(), title.empty() ? QStringLiteral("Select folder") : Q(title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!folder.empty()) dialog.setDirectory(Q(folder));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    std::string chosen = dialog.selectedFiles().front().toStdString();
    if (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    folder = chosen;
    return true;
}

BnInputBoxResult CQtUiHost::InputBox(const BnInputBoxRequest& request)
{
    CInputBoxDialog dialog(request, BoxParent());
    dialog.exec();
    return dialog.Result();
}

// The caller owns the box, which stays hidden until Show(true).
std::unique_ptr<IBnCancelBox> CQtUiHost::CreateCancelBox() { return std::make_unique<CQtCancelBox>(BoxParent()); }

void CQtUiHost::PumpMessages()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A gap runs from the end of one pump to the start of the next: a pump that ends at 1000 and a
    // next one that starts at 1250 give 250 ms. Zero in m_lastPump means there is no earlier pump
    // to measure from.
    if (m_lastPump && now - m_lastPump > m_longestGap) m_longestGap = now - m_lastPump;
    m_lastPump = now;
    // All events, user input included: Cancel has to get through.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Taken again after the events, so the time spent handling them does not count as a gap.
    // Handlers run inside the call above and may pump again themselves.
    m_lastPump = QDateTime::currentMSecsSinceEpoch();
}

void CQtUiHost::ResetPumpGap()
{
    // Clearing the time stamp too keeps the pause before the next pump out of the new measurement.
    m_lastPump = 0;
    m_longestGap = 0;
}

// The requested type is ignored, so all types sound the same.
void CQtUiHost::Beep(unsigned) { QApplication::beep(); }
