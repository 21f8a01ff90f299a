#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageFile.h>

#include <QAbstractButton>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace uidlg {
namespace {

class CWidgetTranslation : public ITranslatableDialog {
public:
    CWidgetTranslation(QWidget* dialog, std::function<void(const QString&)> setCaption)
        : m_dialog(dialog), m_setCaption(std::move(setCaption))
    {
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            if (!w->property("ctrlId").isValid()) continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QLabel*>(w))
                m_children.push_back(w);
        }
    }
    bool HasCaption() const override { return true; }
    void SetCaption(const std::string& text) override
    {
        if (m_setCaption)
            m_setCaption(Q(text));
        else
            m_dialog->setWindowTitle(Q(text));
    }
    int ChildCount() const override { return static_cast<int>(m_children.size()); }
    std::string ChildClass(int i) const override
    {
        return qobject_cast<QLabel*>(m_children[i]) ? "static" : "button";
    }
    int ChildId(int i) const override { return m_children[i]->property("ctrlId").toInt(); }
    std::string ChildText(int i) const override
    {
        QWidget* w = m_children[i];
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
        if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
        if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
        return {};
    }
    void SetChildText(int i, const std::string& text) override
    {
        QWidget* w = m_children[i];
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(text));
        if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(text));
        if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(text));
    }

private:
    QWidget* m_dialog;
    std::function<void(const QString&)> m_setCaption;
    std::vector<QWidget*> m_children;
};

}  // namespace

void Translate(QWidget* dialog, const CLanguageFile* language, int dialogNumber,
               std::function<void(const QString&)> setCaption)
{
    // F1 finds the help page of the window with the focus through this.
    dialog->setProperty("dialogNumber", dialogNumber);
    if (!language) return;
    CWidgetTranslation t(dialog, std::move(setCaption));
    language->TranslateDialog(t, dialogNumber);
}

void PlainLabels(QWidget* root)
{
    for (QLabel* l : root->findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

void LimitTypedLength(QLineEdit* edit, int limit)
{
    // The line edit runs its validator on every change, set by the program
    // or typed, but only a typed change is undone when it is refused. So the
    // validator refuses only while a key is being handled, and only a text
    // longer than the limit and than the text the field showed before.
    class CTypedLength : public QValidator {
    public:
        CTypedLength(QLineEdit* edit, int limit) : QValidator(edit), m_limit(limit), m_shown(edit->text())
        {
            QObject::connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { m_shown = t; });
            edit->installEventFilter(this);
        }
        State validate(QString& input, int&) const override
        {
            return m_typing && input.size() > m_limit && input.size() > m_shown.size() ? Invalid : Acceptable;
        }
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) m_typing = true;
            if (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut) m_typing = false;
            return QValidator::eventFilter(watched, event);
        }

    private:
        int m_limit;
        QString m_shown;
        bool m_typing = false;
    };
    edit->setValidator(new CTypedLength(edit, limit));
}

}  // namespace uidlg
