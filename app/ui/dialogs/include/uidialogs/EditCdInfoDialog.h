#pragma once
// The Edit CD information dialog over CEditCdInfoModel.
#include <appcore/EditCdInfoModel.h>

#include <QDialog>

class CLanguageFile;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class CEditCdInfoDialog : public QDialog {
    Q_OBJECT
public:
    CEditCdInfoDialog(const TOC& toc, const CLanguageFile* language = nullptr, QWidget* parent = nullptr,
                      CEditCdInfoModel::StoreWriter writer = {});
    CEditCdInfoModel& Model() { return m_model; }
    /// Shows the dialog modally over a copy of `toc`. OK: `toc` receives the
    /// record and `row` the track selected last (the main view selects and
    /// focuses it); IDOK. Cancel: nothing changes; IDCANCEL.
    static int Run(TOC& toc, int& row, const CLanguageFile* language, QWidget* parent,
                   CEditCdInfoModel::StoreWriter writer = {});
    /// The record after OK.
    const TOC& Record() const { return m_model.Record(); }

    void accept() override;
    void reject() override;

private:
    void TakeFields();
    void ShowTrack();
    void FillList();
    void SaveTrack();

    CEditCdInfoModel m_model;
    const CLanguageFile* m_language;
    QLineEdit *m_artist, *m_title, *m_year, *m_trackTitle;
    QPlainTextEdit *m_extDisc, *m_trackExt;
    QComboBox *m_category, *m_genre;
    QGroupBox* m_trackGroup;
    QTreeWidget* m_list;
    QPushButton* m_save;
};
