#pragma once
// The record tool bar (108): Load and Save of the record selection, the two
// rules that record the middle of each track with their spins, Batch and DB.
// The frame puts it into a tool bar and connects the four buttons to the
// view's commands.
#include <appcore/Batch.h>
#include <appcore/MenuModels.h>

#include <QWidget>

class CLanguageFile;
class QCheckBox;
class QPushButton;
class QSpinBox;

class CRecordToolBar : public QWidget {
    Q_OBJECT
public:
    explicit CRecordToolBar(const CLanguageFile* language = nullptr, QWidget* parent = nullptr);

    /// The check boxes and spins as the rules use them now.
    SpecialRecordSettings Rules() const;
    void LoadSettings(const CBnProfile& profile = BnProfile());
    /// Written back when the main window closes.
    void SaveSettings(const CBnProfile& profile = BnProfile()) const;
    void ShowButtons(const SpecialBarButtons& shown);
    /// The buttons that a disc can bring (SpecialBarVisibility with a disc):
    /// the bar keeps room for them while they are hidden.
    void ReserveButtons(const SpecialBarButtons& possible);
    QSize minimumSizeHint() const override;

signals:
    void LoadSelection();
    void SaveSelection();
    void Batch();
    void Database();

private:
    QPushButton *m_load, *m_save, *m_batch, *m_db;
    QCheckBox *m_rule1, *m_rule2;
    QSpinBox *m_threshold, *m_lengthA, *m_lengthB;
    bool m_enableBatch = false;
    SpecialBarButtons m_reserved;
};
