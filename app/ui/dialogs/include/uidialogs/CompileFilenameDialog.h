#pragma once
// The Compile filename dialog over CCompileFilenameModel. It reads and writes
// the profile itself (through the model) and returns nothing to its opener.
#include <appcore/FileNaming.h>

#include <QDialog>

class CLanguageFile;
class QLabel;
class QListWidget;
class QPushButton;

class CCompileFilenameDialog : public QDialog {
    Q_OBJECT
public:
    CCompileFilenameDialog(const CSettings& settings, const CLanguageFile* language = nullptr,
                           QWidget* parent = nullptr);
    CCompileFilenameModel& Model() { return m_model; }

private:
    void Refresh();
    CCompileFilenameModel m_model;
    QListWidget *m_possible, *m_used, *m_examples;
    QLabel* m_preview;
    QPushButton *m_up, *m_down;
};
