/*
 * Puts a trace model's text into one of two Qt widgets, chosen once at construction: a plain text
 * edit that is handed the whole text each time, or a list that gets one line at a time. Text calls
 * meant for the other kind do nothing. The widget belongs to its parent as well as to the view, so
 * it is held by guarded pointers and may vanish first.
 */
#include "TraceView.h"

#include "ControlId.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include <cstring>

CQtTraceView::CQtTraceView(WND_TYPE kind, QWidget* parent, unsigned id)
{
    // The system's small font; the face name of the old platform is not asked for.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (kind == WND_TYPE_LIST) {
        m_list = new QListWidget(parent);
        m_list->setFont(font);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_list->setUniformItemSizes(true);
        SetControlId(m_list, static_cast<int>(id));
    } else {
        m_edit = new QPlainTextEdit(parent);
        m_edit->setReadOnly(true);
        m_edit->setFont(font);
        m_edit->setFrameShape(QFrame::NoFrame);
        m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_edit->setUndoRedoEnabled(false);
        m_edit->setTabStopDistance(QFontMetrics(font).horizontalAdvance(QLatin1Char(' ')) * 8);
        SetControlId(m_edit, static_cast<int>(id));
    }
    // The bar may be as low as 30 pixels: the window must follow it down.
    Widget()->setMinimumSize(0, 0);
    Widget()->show();
}

// If the parent has already deleted the widget, the guarded pointer is null and nothing is deleted
// twice.
CQtTraceView::~CQtTraceView() { delete Widget(); }

QWidget* CQtTraceView::Widget() const
{
    if (m_edit) return m_edit.data();
    return m_list.data();
}

void CQtTraceView::SetText(const std::string& text)
{
    if (!m_edit) return;
    // The model hands over the whole text with the new lines in front. Insert
    // only those lines, so that a long trace does not get slower per line.
    const std::size_t old = m_shown.size();
    // With "B\n" shown and "C\nB\n" handed over, the last two bytes match, so "C\n" goes in at the
    // start. A shorter, equal or otherwise changed text is set anew.
    if (old > 0 && text.size() > old &&
        std::memcmp(text.data() + (text.size() - old), m_shown.data(), old) == 0) {
        QTextCursor cursor(m_edit->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(QString::fromStdString(text.substr(0, text.size() - old)));
    } else {
        m_edit->setPlainText(QString::fromStdString(text));
    }
    m_shown = text;
    m_edit->verticalScrollBar()->setValue(0);
}

void CQtTraceView::AddString(const std::string& line)
{
    if (m_list) m_list->addItem(QString::fromStdString(line));
}

void CQtTraceView::ResetContent()
{
    if (m_list) m_list->clear();
}

void CQtTraceView::SetCurSel(int index)
{
    if (m_list) m_list->setCurrentRow(index);
}

int CQtTraceView::MeasureText(const std::string& line)
{
    QWidget* w = Widget();
    if (!w) return 0;
    QString s = QString::fromStdString(line);
    // A tab counts as eight spaces wherever it stands, not as a jump to the next stop.
    s.replace(QLatin1Char('\t'), QStringLiteral("        "));
    return QFontMetrics(w->font()).horizontalAdvance(s);
}

void CQtTraceView::SetHorizontalExtent(int extent) { m_extent = extent; }

void CQtTraceView::MoveWindow(int x, int y, int width, int height)
{
    // A rectangle of 1, 3, 0, 0 gives a width of -1 and a height of -3; both become 0.
    if (QWidget* w = Widget()) w->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

bool CQtTraceView::ShowWindow(bool show)
{
    QWidget* w = Widget();
    if (!w) return false;
    // Taken from the widget's own hidden flag, so a view inside a parent not yet on screen still
    // counts as shown.
    const bool was = !w->isHidden();
    w->setVisible(show);
    return was;
}

std::unique_ptr<IBnTraceView> CQtTraceParent::CreateTraceView(WND_TYPE kind, const BnRect& rect, unsigned id,
                                                              const std::string&)
{
    if (!m_parent || (kind != WND_TYPE_EDIT && kind != WND_TYPE_LIST)) return nullptr;
    auto view = std::make_unique<CQtTraceView>(kind, m_parent, id);
    view->MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    m_last = view.get();
    return view;
}
