#pragma once
// The extraction progress dialog (106) over the progress model, and the
// extraction runner that connects its Cancel buttons to the model.
#include <appcore/Adapters.h>
#include <trvextract/RecordProgressDlg.h>

#include <QDialog>
#include <QPointer>

#include <functional>

class CLanguageFile;
class QLabel;
class QProgressBar;
class QGroupBox;

/// The dialog's widgets. Cancel and Cancel All (and Esc, and the close
/// button) only set the model's flags; the run sees them at its next check.
class CRecordProgressWidget : public QDialog {
    Q_OBJECT
public:
    /// `language` (may be null) retranslates the caption, buttons and
    /// labelled groups (dialog 106) as the dialog is created.
    explicit CRecordProgressWidget(QWidget* parent, const CLanguageFile* language = nullptr);
    void SetModel(CRecordProgressDlg* model) { m_model = model; }

    void SetItemText(int id, const QString& text);
    void ShowItem(int id, bool show);
    void SetBar(int id, int range, int pos);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    CRecordProgressDlg* m_model = nullptr;
};

/// IRecordProgressView in Qt: makes the dialog on Create, deletes it on Destroy.
class CQtRecordProgressView : public IRecordProgressView {
public:
    /// `mainTitle` receives the main window's title while a job runs (empty
    /// when the dialog goes away).
    CQtRecordProgressView(QWidget* mainWindow, std::function<void(const std::string&)> mainTitle,
                          const CLanguageFile* language = nullptr);
    ~CQtRecordProgressView() override;

    void SetModel(CRecordProgressDlg* model);
    CRecordProgressWidget* Widget() const { return m_widget; }

    void SetItemText(int id, const std::string& text) override;
    void ShowItem(int id, bool show) override;
    void SetBar(int id, int range, int pos) override;
    void SetWindowTitle(const std::string& title) override;
    void SetMainWindowTitle(const std::string& title) override;
    bool Create() override;
    void Destroy() override;

private:
    QPointer<QWidget> m_main;
    std::function<void(const std::string&)> m_mainTitle;
    const CLanguageFile* m_language;
    QPointer<CRecordProgressWidget> m_widget;
    CRecordProgressDlg* m_model = nullptr;
};

/// The extraction runner with the Qt dialog: hands the model to the widget.
class CQtExtractRunner : public CExtractRunner {
public:
    CQtExtractRunner(CRecordRun& run, RowDescriber describe, CQtRecordProgressView& view,
                     CRecordProgressDlg::TextLookup text = nullptr)
        : CExtractRunner(run, std::move(describe), &view, std::move(text)), m_view(view)
    {
    }
    void CreateProgress() override
    {
        CExtractRunner::CreateProgress();
        m_view.SetModel(Progress());
    }
    void DestroyProgress() override
    {
        m_view.SetModel(nullptr);
        CExtractRunner::DestroyProgress();
    }

private:
    CQtRecordProgressView& m_view;
};
