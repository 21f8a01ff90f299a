#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageFile.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>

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

}  // namespace uidlg
