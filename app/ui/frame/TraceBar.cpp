/*
 * Fits a COutput trace window into a Qt widget: Create makes it through m_parent and sizes it
 * once, then each resize event sizes it again.
 */
#include "TraceBar.h"

#include "ControlId.h"

#include <appcore/FrameRules.h>
#include <bncommon/Profile.h>

#include <QResizeEvent>

CTraceBar::CTraceBar(QWidget* parent) : QWidget(parent), m_parent(this)
{
    SetControlId(this, 102);
    setMinimumHeight(kMinTraceHeight);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
}

bool CTraceBar::Create()
{
    if (!m_output.Create(BnRect{1, 3, 0, 0}, &m_parent, 10200, WND_TYPE_EDIT, "MS Sans Serif")) return false;
    if (BnProfile().GetProfileInt("Register", "Trace.CreateFile", 0))
        m_output.SetFile(BnProfile().GetProfileString("Register", "Trace.FileName", "Trovast.Trace.txt"));
    // Takes off the 1 and 3 given in the creation rectangle: a 640 by 60 bar yields 639 by 57.
    m_output.Size(width() - 1, height() - 3);
    return true;
}

// Null while m_parent has no last view, so callers must check.
QWidget* CTraceBar::TraceWidget() const { return m_parent.LastView() ? m_parent.LastView()->Widget() : nullptr; }

void CTraceBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_output.Size(event->size().width() - 1, event->size().height() - 3);
}
