/*
 * Shows the disc's tracks as a plain list and runs the read and record commands on a console model
 * of the main view. Attach builds that model from the frame's services; until then the list stays
 * empty and the commands return 0. ReadToc and RecordAll refuse to start inside another run, hold
 * a CRunScope while they work and then call Refresh, which fills the list from the model's rows
 * and TOC. The model and the record commands work on the same settings object.
 */
#include "DiscListView.h"

#include "ControlId.h"
#include "RecordProgressWidget.h"
#include "RunGuard.h"

#include <appcore/Adapters.h>
#include <appcore/LanguageIds.h>
#include <appcore/ViewModes.h>
#include <bnacmd/Scsi.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/Ras.h>
#include <trvextract/ScsiRecordDrive.h>

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

// The widget-less view with the frame's close request behind "close the program".
class CDiscListView::Model : public CConsoleMainView {
public:
    Model(const CSettings& settings, const FrameServices& s)
        : CConsoleMainView(settings, *s.scsi, *s.cddb, s.trace), m_close(s.requestClose)
    {
    }
    void CloseMainWindow() override
    {
        if (m_close) m_close();
    }

private:
    std::function<void()> m_close;
};

namespace {
class CNoSound : public ISoundPlayer {
public:
    void PlayAsync(const std::string&) override {}
};
}  // namespace

CDiscListView::CDiscListView()
{
    m_settings.RegisterAll();
    // The widget has no parent here and the destructor does not delete it: the frame puts it into
    // its splitter and deletes it when the view is replaced.
    m_widget = new QWidget;
    m_widget->setObjectName(QStringLiteral("discListView"));
    auto* layout = new QVBoxLayout(m_widget);
    auto* buttons = new QHBoxLayout;
    m_read = new QPushButton(QStringLiteral("F2 Read CDInfo"), m_widget);
    m_recordAll = new QPushButton(QStringLiteral("Shift+F12 Record ALL"), m_widget);
    SetControlId(m_read, IDC_READ_CDINFO);
    SetControlId(m_recordAll, IDC_RECORD_ALL);
    buttons->addWidget(m_read);
    buttons->addWidget(m_recordAll);
    buttons->addStretch(1);
    m_list = new QListWidget(m_widget);
    SetControlId(m_list, IDC_TOC_LIST);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    layout->addLayout(buttons);
    layout->addWidget(m_list, 1);
    QObject::connect(m_read, &QPushButton::clicked, m_widget, [this] { ReadToc(); });
    QObject::connect(m_recordAll, &QPushButton::clicked, m_widget, [this] { RecordAll(); });
    SetDriveButtonsEnabled(false);
}

// Defined here, where Model is a complete type, because unique_ptr must see the whole type to
// delete it.
CDiscListView::~CDiscListView() = default;

void CDiscListView::Attach(const FrameServices& services)
{
    m_services = services;
    // Model dereferences both pointers, so no model is made when either is null. The other methods
    // test m_model before they use it or the services.
    if (services.scsi && services.cddb) m_model = std::make_unique<Model>(m_settings, services);
}

void CDiscListView::SetDriveButtonsEnabled(bool enabled)
{
    m_read->setEnabled(enabled);
    m_recordAll->setEnabled(enabled);
}

void CDiscListView::SetViewMode(int mode)
{
    const std::set<int> shown = VisibleControls(mode, false);
    m_read->setVisible(shown.count(IDC_READ_CDINFO) > 0);
    m_list->setVisible(shown.count(IDC_TOC_LIST) > 0);
}

void CDiscListView::ResetForDrive()
{
    // A fresh model drops the rows and TOC of the previous disc; without an earlier Attach there
    // is nothing to replace.
    if (m_model) m_model = std::make_unique<Model>(m_settings, m_services);
    Refresh();
}

int CDiscListView::ReadToc()
{
    if (!m_model || CRunGuard::Instance().IsActive()) return 0;
    int r = 0;
    {
        CRunScope run;
        r = m_model->ReadTocAndCdInfo();
    }
    Refresh();
    return r;
}

int CDiscListView::PlayFromCommandLine() { return ReadToc(); }

int CDiscListView::RecordAll()
{
    if (!m_model || CRunGuard::Instance().IsActive()) return 0;
    CScsi& scsi = *m_services.scsi;
    if (!scsi.IsScsiInitialized() || scsi.GetCdromCount() == 0) return 0;
    int result = 0;
    {
        // The progress dialog's Cancel All answers the frame's close request.
        CRunScope run;
        // The objects below refer to one another, so each is declared after those it uses and goes
        // before them when the block ends.
        CScsiRecordDrive recordDrive(scsi, scsi.GetSelectedCdrom());
        CRecordRun extraction(recordDrive, m_services.trace);
        CQtRecordProgressView progress(m_services.mainWindow, m_services.setMainTitle);
        CQtExtractRunner runner(extraction, [this](int row, RecordJob& job) { m_model->Describe(row, job); },
                                progress);
        CScsiCommandDrive drive(scsi);
        CSaveMp3EncoderCheck encoder;
        CAppFileOps files;
        CNoSound sound;
        CRecordCommand record(m_settings, *m_model, drive, encoder, runner, files, sound, m_services.trace);
        CCddbClient client(*m_services.cddb);
        CBnRas ras;
        CRasDialup dialup(ras);
        CCdInfoCommands commands(m_settings, *m_model, client, dialup, drive, m_services.trace);
        commands.SetRecordCommand([&record] { return record.Run(); });
        result = commands.RecordAll();
    }
    Refresh();
    return result;
}

int CDiscListView::RowCount() const { return m_model ? static_cast<int>(m_model->Rows().size()) : 0; }

// Null until there are rows, which the frame's plug-in command takes as nothing to do.
TOC* CDiscListView::CurrentToc() { return m_model && !m_model->Rows().empty() ? &m_model->Toc() : nullptr; }

void CDiscListView::TocChanged()
{
    if (m_model) m_model->BuildTocList();
    Refresh();
}

void CDiscListView::Refresh()
{
    m_list->clear();
    if (!m_model) return;
    const TOC& toc = m_model->Toc();
    const auto& rows = m_model->Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int track = rows[i].naming.track;
        const int blocks = rows[i].length;
        QString text = QString::fromStdString(m_model->RowName(static_cast<int>(i)));
        if (track < toc.byTracks && toc.track[track].szTitle[0])
            text += QStringLiteral("   ") + QString::fromUtf8(toc.track[track].szTitle);
        // A second holds 75 blocks and a minute 4500: 20000 blocks give 20000 / 4500 = 4 and 20000
        // / 75 % 60 = 26, shown as 04:26. Part seconds are dropped.
        text += QStringLiteral("   %1:%2").arg(blocks / 4500, 2, 10, QLatin1Char('0')).arg(blocks / 75 % 60, 2, 10, QLatin1Char('0'));
        m_list->addItem(text);
    }
}
