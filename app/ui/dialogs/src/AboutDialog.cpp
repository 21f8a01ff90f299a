#include <uidialogs/AboutDialog.h>
#include <uidialogs/DialogSupport.h>

#include <appcore/AboutHelp.h>
#include <appcore/LanguageFile.h>
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <bncommon/HyperLink.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>

using uidlg::Id;
using uidlg::Q;

namespace {

std::string Text(const CLanguageFile* language, int id)
{
    if (language) return language->GetText(id);
    const char* t = FindBuiltIn(BuiltInStrings(), id);
    return t ? t : "";
}

std::string DialogText(const CLanguageFile* language, int id)
{
    std::string t = language ? language->GetDialogText(id) : std::string();
    return t;
}

/// A label that opens its URL when clicked (the hyperlink control).
class CLinkLabel : public QLabel, public IBnLinkView {
public:
    CLinkLabel(const std::string& url, QWidget* parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        m_link.SetURL(url);
        std::string text;
        m_link.PreSubclassWindow(this, text);
        setText(Q(text));
        Redraw();
    }
    void Redraw() override
    {
        const BnColor c = m_link.CtlColor();
        QPalette p = palette();
        p.setColor(QPalette::WindowText, QColor(c.red, c.green, c.blue));
        setPalette(p);
        update();
    }
    void SetUnderlinedFont(bool underline) override
    {
        QFont f = font();
        f.setUnderline(underline);
        setFont(f);
    }
    void FitToText() override { adjustSize(); }
    void SetToolTipText(const std::string& text) override { setToolTip(Q(text)); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_link.OnClicked();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return)
            m_link.OnClicked();
        else
            QLabel::keyPressEvent(e);
    }

private:
    CHyperLink m_link;
};

}  // namespace

CAboutDialog::CAboutDialog(const std::string& version, const CLanguageFile* language, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD_ABOUT));
    setWindowTitle(QString::fromUtf8(FindBuiltIn(BuiltInDialogTexts(), IDD_ABOUT)));

    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    const QIcon appIcon = QApplication::windowIcon();
    icon->setPixmap((appIcon.isNull() ? style()->standardIcon(QStyle::SP_DriveCDIcon) : appIcon).pixmap(48, 48));
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);

    auto* versionLabel =
        Id(new QLabel(Q(AboutVersionText(version, DialogText(language, IDC_ABOUT_VERSION))), this), IDC_ABOUT_VERSION);
    QFont bold = versionLabel->font();
    bold.setBold(true);
    versionLabel->setFont(bold);
    grid->addWidget(versionLabel, 0, 1);
    grid->addWidget(new QLabel(tr("Copies audio CDs into WAV, MP3 and Ogg Vorbis files."), this), 1, 1);
    auto* memory = Id(new QLabel(Q(AboutMemoryText(SystemMemoryStatus(), DialogText(language, IDC_ABOUT_MEMORY))), this),
                      IDC_ABOUT_MEMORY);
    grid->addWidget(memory, 2, 1);
    grid->addWidget(Id(new CLinkLabel(Text(language, IDS_WEB_PAGE), this), 10304), 3, 1);
    grid->addWidget(Id(new CLinkLabel(Text(language, IDS_SUPPORT_MAIL), this), 10303), 4, 1);
    auto* credits = new QLabel(tr("MP3 encoding: the LAME library.\nOgg Vorbis encoding: the Xiph.Org libvorbis "
                                  "library.\nSound output and windows: the Qt toolkit."),
                               this);
    grid->addWidget(credits, 5, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    Id(buttons->button(QDialogButtonBox::Ok), 1);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 6, 0, 1, 2);

    // The two texts formatted above are not retranslated over again.
    versionLabel->setProperty("ctrlId", QVariant());
    memory->setProperty("ctrlId", QVariant());
    uidlg::Translate(this, language, IDD_ABOUT);
    versionLabel->setProperty("ctrlId", IDC_ABOUT_VERSION);
    memory->setProperty("ctrlId", IDC_ABOUT_MEMORY);
    for (QLabel* l : findChildren<QLabel*>()) l->setTextFormat(Qt::PlainText);
}

void HelpContents(const std::string& programDir, int windowNumber) { OpenHelp(programDir, windowNumber); }

void HelpWebPage(int command, const CLanguageFile* language)
{
    OpenWebPage(command == ID_HELP_HOME_DE ? std::string(kGermanWebPage) : Text(language, IDS_WEB_PAGE));
}

void HelpAbout(const std::string& version, const CLanguageFile* language, QWidget* parent)
{
    CAboutDialog dlg(version, language, parent);
    dlg.exec();
}
