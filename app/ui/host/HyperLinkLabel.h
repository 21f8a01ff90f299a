#pragma once
// The hyperlink control: a label that follows a CHyperLink model and opens
// its URL through the model (GotoURL) when clicked.
#include <bncommon/HyperLink.h>

#include <QLabel>

class CHyperLinkLabel : public QLabel, public IBnLinkView {
    Q_OBJECT
public:
    /// `text` may be empty (the URL is shown) and `url` may be empty (the text is the URL).
    CHyperLinkLabel(const QString& text, const std::string& url, QWidget* parent = nullptr);
    CHyperLink& Link() { return m_link; }

    void Redraw() override;
    void SetUnderlinedFont(bool underline) override;
    void FitToText() override;
    void SetToolTipText(const std::string& text) override;

    /// A click: opens the URL through the model, which reports a failure itself.
    void Click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CHyperLink m_link;
};
