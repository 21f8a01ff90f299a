/*
 * Shows the program's settings on eight tab pages and passes the outcome to COptionsModel when the
 * dialog closes. The model holds the values: the pages are loaded from it once, and TakeAll()
 * writes them back before the model acts on them. A page that needs its controls enabled anew
 * emits Reevaluate, which is answered for all pages together. OK first passes the range check in
 * accept(), and either way of closing ends in done(), where the model is closed exactly once.
 */
#include <uidialogs/OptionsDialog.h>

#include "OptionsPages.h"

#include <uidialogs/CompileFilenameDialog.h>
#include <uidialogs/DefaultPlayerActions.h>
#include <uidialogs/DialogSupport.h>

#include <appcore/LanguageFile.h>
#include <appcore/LanguageIds.h>
#include <appcore/LanguageTexts.h>
#include <bncommon/UiHost.h>

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using uidlg::Q;

COptionsDialog::COptionsDialog(const CSettings& settings, int retryFromView, OptionsDialogServices services,
                               QWidget* parent)
    : QDialog(parent), m_model(settings, services.language), m_services(std::move(services))
{
    setObjectName(QStringLiteral("dlg%1").arg(IDD_OPTIONS_SHEET));
    m_model.SetDriveSection(m_services.driveSection);
    m_model.Load(retryFromView);
    const CLanguageFile* language = m_services.language;
    std::string title = "Options";
    // The translated title is used only if the language file is in use and has a text for it;
    // otherwise the English word stays.
    if (language && language->IsInUse() && !language->GetText(IDS_OPTIONS).empty())
        title = language->GetText(IDS_OPTIONS);
    setWindowTitle(Q(title));

    // Services the caller left empty get their standard action. This must happen before the pages
    // are built, as they take copies of these functions. The lambdas hold settings by reference,
    // so it has to outlive the dialog.
    if (!m_services.compileFilename) {
        m_services.compileFilename = [&settings, language](QWidget* p) {
            CCompileFilenameDialog dlg(settings, language, p);
            dlg.exec();
        };
    }
    if (!m_services.setDefaultPlayer) m_services.setDefaultPlayer = [&settings](QWidget*) { RegisterDefaultPlayer(settings); };
    if (!m_services.restorePlayer) m_services.restorePlayer = [&settings](QWidget*) { RestorePreviousPlayer(settings); };

    setProperty("dialogNumber", IDD_OPTIONS_SHEET);
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setUsesScrollButtons(false);  // every page caption stays readable
    // The position in this list is the tab index, the index into captions and the number used for
    // StartPage() and Close(). The CDDB page must stay at index 5, where it is cast without a
    // check. The pages get their parent from addTab(), so the tab widget deletes them.
    m_pages = {
        new CPropPageFilename(m_services.compileFilename),
        new CPropPageFile,
        new CPropPageRead,
        new CPropPagePlay,
        new CPropPageToc,
        new CPropPageCddb,
        new CPropPageMisc(m_model.Languages(), m_services.setDefaultPlayer, m_services.restorePlayer),
        new CPropPageSecure,
    };
    const char* captions[] = {"Filename", "Save file", "Read", "Play", "TOC", "CD info (CDDB)", "Miscellaneous",
                              "Secure reading"};
    for (size_t i = 0; i < m_pages.size(); ++i) {
        COptionsPage* page = m_pages[i];
        const char* builtIn = FindBuiltIn(BuiltInDialogTexts(), page->DialogNumber());
        const int index = m_tabs->addTab(page, QString::fromUtf8(builtIn ? builtIn : captions[i]));
        uidlg::Translate(page, language, page->DialogNumber(),
                         [this, index](const QString& caption) { m_tabs->setTabText(index, caption); });
        uidlg::PlainLabels(page);
        page->Load(m_model.Values());
        // Connected only after Load(), because some controls emit Reevaluate when set by program,
        // and Reevaluate() would then read pages that are only half filled. The call at the end of
        // the constructor makes up for it.
        connect(page, &COptionsPage::Reevaluate, this, &COptionsDialog::Reevaluate);
    }
    auto* cddb = static_cast<CPropPageCddb*>(m_pages[5]);
    connect(cddb, &CPropPageCddb::ChangeServer, this, &COptionsDialog::ChangeServer);
    connect(cddb, &CPropPageCddb::SetLocal, this, &COptionsDialog::SetLocal);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("c1"));
    m_buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("c2"));
    // accept() is virtual, so this connection reaches COptionsDialog::accept() and its range
    // check.
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs);
    layout->addWidget(m_buttons);

    Reevaluate();
    m_tabs->setCurrentIndex(m_model.StartPage());
}

COptionsDialog::~COptionsDialog() = default;

void COptionsDialog::TakeAll()
{
    for (COptionsPage* page : m_pages) page->Store(m_model.Values());
}

void COptionsDialog::Reevaluate()
{
    // Works on a copy, so a click on a check box does not change the model's values. Starting from
    // those values matters where a page leaves a member alone, as the Misc page does with the
    // language name when its list is empty.
    OptionsValues current = m_model.Values();
    for (COptionsPage* page : m_pages) page->Store(current);
    const OptionsEnables e = COptionsModel::Enables(current, m_model.HasLanguages(), m_model.HasDrive());
    for (COptionsPage* page : m_pages) page->ApplyEnables(e);
}

void COptionsDialog::ChangeServer()
{
    if (!m_services.client) return;
    TakeAll();
    // OK and Cancel are locked during the call so that they cannot close the dialog while the
    // model is at work.
    m_buttons->setEnabled(false);
    m_model.ChangeServer(*m_services.client);
    m_buttons->setEnabled(true);
    static_cast<CPropPageCddb*>(m_pages[5])->ShowServer(m_model.Values().server);
}

void COptionsDialog::SetLocal()
{
    TakeAll();
    // Unlike ChangeServer(), this also runs without a client; the pointer is passed on as it is.
    // The field is refreshed only if the model reports success.
    if (m_model.SetLocalServer(m_services.client))
        static_cast<CPropPageCddb*>(m_pages[5])->ShowServer(m_model.Values().server);
}

void COptionsDialog::accept()
{
    TakeAll();
    if (const int id = m_model.FirstOutOfRange()) {
        for (size_t i = 0; i < m_pages.size(); ++i) {
            if (QWidget* w = uidlg::Find(m_pages[i], id)) {
                // The page is brought to the front before the focus is set, since a field on a
                // hidden tab could not show it. The message follows, so the user returns from it
                // to the wrong field.
                m_tabs->setCurrentIndex(static_cast<int>(i));
                w->setFocus();
            }
        }
        BnMessageBox(COptionsModel::RangeMessage(*COptionsModel::RangeOf(id)), MB_OK | MB_ICONEXCLAMATION, "Trovast");
        return;
    }
    QDialog::accept();
}

void COptionsDialog::done(int result)
{
    // QDialog::accept() and QDialog::reject() both lead here. The flag keeps a second call from
    // closing the model again, and m_result is ready before QDialog::done() lets exec() return.
    if (!m_closed) {
        m_closed = true;
        m_result = m_model.Close(result == QDialog::Accepted, m_tabs->currentIndex(), m_services.client);
    }
    QDialog::done(result);
}
