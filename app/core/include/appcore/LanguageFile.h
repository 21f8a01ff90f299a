#pragma once
// Language files: translations of the built-in texts by their stable
// numbers, loaded from "lng/trv.<LANGUAGE>.lng" next to the program.
#include <appcore/Settings.h>

#include <string>
#include <utility>
#include <vector>

/// A dialog as the translation sees it: its caption and its child controls.
class ITranslatableDialog {
public:
    virtual ~ITranslatableDialog() = default;
    virtual bool HasCaption() const = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual int ChildCount() const = 0;
    /// Lower-case class: "button" for push buttons, check boxes, radio
    /// buttons and group boxes, "static" for labels; anything else is kept.
    virtual std::string ChildClass(int i) const = 0;
    virtual int ChildId(int i) const = 0;
    virtual std::string ChildText(int i) const = 0;
    virtual void SetChildText(int i, const std::string& text) = 0;
};

/// A menu as the translation sees it.
class ITranslatableMenu {
public:
    enum class Kind { Command, Popup, Separator };
    virtual ~ITranslatableMenu() = default;
    virtual int ItemCount() const = 0;
    virtual Kind ItemKind(int i) const = 0;
    virtual int ItemId(int i) const = 0;
    virtual std::string ItemText(int i) const = 0;
    virtual void SetItemText(int i, const std::string& text) = 0;
    virtual ITranslatableMenu* SubMenu(int i) = 0;
};

class CLanguageFile {
public:
    /// Stores the folder and prefix, scans the languages, loads "ENGLISH".
    void Setup(const std::string& programDir, const std::string& prefix = "trv");
    /// Lists the languages found in "<dir>/lng"; true when any exists.
    bool ScanLanguages();
    /// Loads a language; false (after a message box) when its file cannot be
    /// used, in which case ENGLISH is in force.
    bool Load(const std::string& name);
    std::string GetFilePath() const;
    std::string GetLanguage() const { return m_language; }
    bool IsInUse() const { return m_inUse; }
    bool HasLanguageFiles() const { return m_hasFiles; }
    const std::vector<std::string>& Languages() const { return m_languages; }
    const std::vector<std::pair<std::string, std::string>>& LanguageInfo() const { return m_info; }

    /// The translation or the built-in string. A translation whose format
    /// conversions differ from the built-in text's is not used.
    std::string GetText(int number) const;
    /// The "Dialog" entry, or empty (also while no file is in use).
    std::string GetDialogText(int number) const;
    std::string GetMenuText(int number, const std::string& builtIn) const;
    std::string GetMenuPopupText(const std::string& builtIn) const;
    std::string GetMenuMessage(int number, const std::string& builtIn) const;
    std::string GetToolTip(int number, const std::string& builtIn) const;

    void TranslateDialog(ITranslatableDialog& dialog, int number) const;
    void TranslateMenu(ITranslatableMenu& menu) const;

    /// Parses language file text into the tables (exposed for tests).
    void Parse(const std::string& text);

private:
    void Clear();

    std::string m_dir;
    std::string m_prefix = "trv";
    std::string m_ext = "lng";
    std::string m_language = "ENGLISH";
    bool m_inUse = false;
    bool m_hasFiles = false;
    std::vector<std::string> m_languages;
    std::vector<std::pair<std::string, std::string>> m_scannedPaths;  // name -> file as found on disk
    std::vector<std::pair<int, std::string>> m_strings, m_menu, m_dialog, m_tooltips, m_menuMessages;
    std::vector<std::pair<std::string, std::string>> m_menuPopups, m_info;
};

/// The printf conversions of a text, normalised ("%s", "%d" for d and i,
/// "%f" for the floating kinds, with length modifiers, "%*" for a star;
/// "%%" is skipped). A conversion that does not follow printf's grammar
/// (flags, width, precision, length, type) ends the list with "%!".
std::vector<std::string> FormatConversions(const std::string& text);
/// Whether a translation can stand for a built-in text that the program
/// formats: its conversions all follow the grammar and take the same
/// arguments in the same order.
bool SameFormat(const std::string& translated, const std::string& builtIn);

/// Start-up: loads the language chosen in the settings when enabled, then
/// stores whether a language file is in use and its name.
void ChooseLanguage(CLanguageFile& language, const CSettings& settings);
