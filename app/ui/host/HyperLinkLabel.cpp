/*
 * Shows a link as a label and passes a left click or an activating key to the link model. The
 * model decides the text, the colour and whether the label fits itself to its text, and the label
 * applies these to its palette, font and size. Mouse and keyboard meet in Click.
 */
#include "HyperLinkLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

CHyperLinkLabel::CHyperLinkLabel(const QString& text, const std::string& url, QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    m_link.SetURL(url);
    std::string controlText = text.toStdString();
    // The label text is taken from controlText after this call, which is how an empty text can
    // turn into the URL set above.
    m_link.PreSubclassWindow(this, controlText);
    setText(QString::fromStdString(controlText));
    FitToText();
    Redraw();
}

void CHyperLinkLabel::Redraw()
{
    const BnColor c = m_link.CtlColor();
    QPalette p = palette();
    p.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
    setPalette(p);
    update();
}

void CHyperLinkLabel::SetUnderlinedFont(bool underline)
{
    QFont f = font();
    f.setUnderline(underline);
    setFont(f);
}

void CHyperLinkLabel::FitToText()
{
    if (m_link.GetAutoSize()) adjustSize();
}

void CHyperLinkLabel::SetToolTipText(const std::string& text) { setToolTip(QString::fromStdString(text)); }

void CHyperLinkLabel::Click()
{
    emit clicked();
    m_link.OnClicked();
    Redraw();
}

void CHyperLinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Click();
    QLabel::mouseReleaseEvent(event);
}

void CHyperLinkLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Click();
        return;
    }
    QLabel::keyPressEvent(event);
}
