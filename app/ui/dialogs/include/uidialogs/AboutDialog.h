#pragma once
// The about box (dialog 103) and the Help menu's commands.
#include <QDialog>

#include <string>

class CLanguageFile;

class CAboutDialog : public QDialog {
    Q_OBJECT
public:
    CAboutDialog(const std::string& version, const CLanguageFile* language = nullptr, QWidget* parent = nullptr);
};

/// The Help menu: "&Contents" (30400), F1 for a window number, the two web
/// pages (30402, 30403) and "&About Trovast..." (30401).
void HelpContents(const std::string& programDir, int windowNumber = 0);
void HelpWebPage(int command, const CLanguageFile* language = nullptr);
void HelpAbout(const std::string& version, const CLanguageFile* language, QWidget* parent);
