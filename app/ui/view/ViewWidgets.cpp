/*
 * Turns arrow steps into a signal and draws a band beneath a standard slider. The band is stored
 * apart from the slider's value, and changing it schedules the repaint that draws it.
 */
#include "ViewWidgets.h"

#include <QLineEdit>
#include <QPainter>
#include <QStyleOptionSlider>

CSpinButton::CSpinButton(QWidget* parent) : QAbstractSpinBox(parent)
{
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    lineEdit()->setReadOnly(true);
    lineEdit()->hide();
    setFocusPolicy(Qt::NoFocus);
    setAccelerated(false);
}

void CSpinButton::stepBy(int steps)
{
    // Only the sign counts: stepBy(-10) emits -1, and 0 emits nothing.
    if (steps != 0) emit stepped(steps > 0 ? 1 : -1);
}

CPositionSlider::CPositionSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 65535);
    setTickPosition(QSlider::TicksBelow);
    setTracking(true);
}

void CPositionSlider::SetBand(int from, int to)
{
    if (from == m_from && to == m_to) return;
    m_from = from;
    m_to = to;
    update();
}

void CPositionSlider::paintEvent(QPaintEvent* event)
{
    // A reversed band draws nothing, like an empty one.
    if (m_to > m_from) {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // The handle's centre travels the groove less one handle width: with a groove of 210 and a
        // handle of 10, value 0 lands 5 pixels in and 65535 lands 205 in.
        const int span = groove.width() - handle.width();
        const int x0 = groove.x() + handle.width() / 2 +
                       QStyle::sliderPositionFromValue(minimum(), maximum(), m_from, span);
        const int x1 = groove.x() + handle.width() / 2 +
                       QStyle::sliderPositionFromValue(minimum(), maximum(), m_to, span);
        QPainter p(this);
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(110);
        p.fillRect(QRect(QPoint(x0, groove.center().y() - 4), QPoint(x1, groove.center().y() + 4)), band);
    }
    // Painted last, so the groove and handle cover the band.
    QSlider::paintEvent(event);
}
