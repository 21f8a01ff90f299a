/*
 * Loads translated texts from the "lng" folder and hands them out by number, with the built-in
 * text as the fallback. Setup comes first: it sets the folder and prefix, scans for files and
 * starts with ENGLISH, which is built in and uses no file. Load then fills one table per section
 * through Parse, and the getters consult those tables only while a language file is in use. Texts
 * that serve as printf formats are accepted only if they take the same arguments as the built-in
 * ones. TranslateDialog and TranslateMenu apply the getters to whole dialogs and menus.
 */
#include <appcore/LanguageFile.h>
#include <appcore/LanguageTexts.h>

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool EqualsNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string Trim(const std::string& s)
{
    const char* ws = " \t\r\n\v\f";
    const std::size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The search goes on behind the inserted text, so a replacement is never replaced again. from must
// not be empty, as an empty text is found at every position.
void ReplaceAll(std::string& s, const std::string& from, const std::string& to)
{
    for (std::size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
}

// If a number occurs twice, the first entry wins. The pointer is valid only until the table
// changes.
const std::string* FindFirst(const std::vector<std::pair<int, std::string>>& table, int number)
{
    for (const auto& [n, text] : table)
        if (n == number) return &text;
    return nullptr;
}

// A translated text replaces a built-in one only when it is not empty and,
// where texts serve as formats, converts the same arguments.
std::string Choose(const std::vector<std::pair<int, std::string>>& table, bool inUse, int number,
                   const std::string& builtIn, bool emptyStaysEmpty = true)
{
    // An empty built-in text normally stays empty. GetText passes false for the last argument, so
    // a number without a built-in string can still get a translation, provided that one contains
    // no conversions.
    if (!inUse || (emptyStaysEmpty && builtIn.empty())) return builtIn;
    const std::string* t = FindFirst(table, number);
    if (!t || t->empty()) return builtIn;
    // A translation "%d: %s" for the built-in "%s: %d" is refused, because printf would read the
    // arguments with the wrong types.
    if (!SameFormat(*t, builtIn)) return builtIn;
    return *t;
}

}  // namespace

// Lists what the text takes from the argument list, in order. Flags, width digits and precision
// digits are dropped: "%5.2f" gives "%f", "%*d" gives "%*" and "%d", and "%%" gives nothing.
std::vector<std::string> FormatConversions(const std::string& text)
{
    // Each conversion must read as printf's grammar has it: "%", flags, a
    // width, a precision, a length, a type, in that order and nothing else.
    // Anything that does not (a flag after the width, a positional "%1$",
    // "%n") would be read differently by printf than compared here, so it
    // makes the whole text unusable as a format.
    auto in = [](const char* set, char c) { return c != '\0' && std::strchr(set, c) != nullptr; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::vector<std::string> out;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (text[i] != '%') continue;
        std::size_t j = i + 1;
        if (j < n && text[j] == '%') {
            // Steps over the second '%', so that "%%d" is not taken for a conversion.
            i = j;
            continue;
        }
        while (j < n && in("-+ #0", text[j])) ++j;  // flags
        if (j < n && text[j] == '*') {              // width
            out.push_back("%*");                     // a star takes an int argument
            ++j;
        } else {
            while (j < n && digit(text[j])) ++j;
        }
        if (j < n && text[j] == '.') {  // precision
            ++j;
            if (j < n && text[j] == '*') {
                out.push_back("%*");
                ++j;
            } else {
                while (j < n && digit(text[j])) ++j;
            }
        }
        std::string conv = "%";
        // The two-letter lengths are tested first; otherwise "%hhd" would be read as 'h' followed
        // by an invalid type.
        if (text.compare(j, 2, "hh") == 0 || text.compare(j, 2, "ll") == 0) {  // length
            conv += text.substr(j, 2);
            j += 2;
        } else if (j < n && in("hlLjzt", text[j])) {
            conv += text[j++];
        }
        // Also reached when the text ends in the middle of a conversion, as in "100 %".
        if (j >= n || !in("diouxXeEfFgGaAcsp", text[j])) {
            out.push_back("%!");  // never matches: the text is no sound format
            break;
        }
        char c = text[j];
        // Types that read the same kind of argument are made equal, so a translation may use %i
        // for %d or %g for %f. The length stays in conv and still has to match.
        if (c == 'i') c = 'd';
        if (in("eEgGaAF", c)) c = 'f';
        out.push_back(conv + c);
        i = j;
    }
    return out;
}

// Number, order and kinds of the conversions must agree, while widths may differ. The marker "%!"
// is tested separately, as two unsound texts could otherwise compare equal.
bool SameFormat(const std::string& translated, const std::string& builtIn)
{
    const std::vector<std::string> t = FormatConversions(translated);
    if (std::find(t.begin(), t.end(), "%!") != t.end()) return false;
    return t == FormatConversions(builtIn);
}

void CLanguageFile::Clear()
{
    m_strings.clear();
    m_menu.clear();
    m_dialog.clear();
    m_tooltips.clear();
    m_menuMessages.clear();
    m_menuPopups.clear();
    m_info.clear();
}

void CLanguageFile::Setup(const std::string& programDir, const std::string& prefix)
{
    m_dir = programDir;
    m_prefix = prefix;
    // Needs m_dir and m_prefix, and must run before a language other than ENGLISH is loaded,
    // because Load opens no file while m_hasFiles is false.
    ScanLanguages();
    Load("ENGLISH");
}

// Accepts files called prefix.NAME.extension in any mix of case and lists the names in capitals,
// sorted. A missing folder simply gives an empty list and the result false.
bool CLanguageFile::ScanLanguages()
{
    m_languages.clear();
    m_scannedPaths.clear();
    const std::string folder = m_dir + "/lng";
    const std::string head = m_prefix + ".";
    const std::string tail = "." + m_ext;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string file = e->d_name;
            // At least one character must remain between head and tail; this also keeps the substr
            // calls below in range.
            if (file.size() <= head.size() + tail.size()) continue;
            if (!EqualsNoCase(file.substr(0, head.size()), head)) continue;
            if (!EqualsNoCase(file.substr(file.size() - tail.size()), tail)) continue;
            const std::string name = Upper(file.substr(head.size(), file.size() - head.size() - tail.size()));
            if (name == "ENGLISH" || name.empty()) continue;
            // Of two files whose names differ only in case, the one readdir returns first is used.
            if (std::find(m_languages.begin(), m_languages.end(), name) != m_languages.end()) continue;
            m_languages.push_back(name);
            // The real spelling is kept beside the capitalised name, since the file system may
            // tell upper and lower case apart.
            m_scannedPaths.emplace_back(name, folder + "/" + file);
        }
        ::closedir(dir);
    }
    m_hasFiles = !m_languages.empty();
    std::sort(m_languages.begin(), m_languages.end());
    return m_hasFiles;
}

std::string CLanguageFile::GetFilePath() const
{
    for (const auto& [name, path] : m_scannedPaths)
        if (name == m_language) return path;
    // For a language the scan did not find, a path is put together from the name as it stands.
    return BnFormat("%s/lng/%s.%s.%s", m_dir.c_str(), m_prefix.c_str(), m_language.c_str(), m_ext.c_str());
}

// Returns false when the file cannot be opened; by then ENGLISH is active. m_inUse is cleared
// first and set only after parsing, so it is true just for a language read from a file.
bool CLanguageFile::Load(const std::string& name)
{
    m_language = Upper(name);
    Clear();
    m_inUse = false;
    if (m_language == "ENGLISH") return true;

    std::ifstream in;
    if (m_hasFiles) in.open(GetFilePath(), std::ios::binary);
    if (!m_hasFiles || !in) {
        // The message has to be built before the next call, which overwrites m_language with
        // ENGLISH. That call returns early, so the recursion goes one level deep.
        BnMessageBox(BnFormat("Can't open language file (%s).\nSet language to ENGLISH.", m_language.c_str()));
        Load("ENGLISH");
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str());
    m_inUse = true;
    return true;
}

// Lines before the first section are skipped, as are lines with '#' in the first column. Entries
// are appended in file order, so the first of several equal keys is the one found later.
void CLanguageFile::Parse(const std::string& text)
{
    std::string section;
    bool haveSection = false;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (raw.empty() || raw[0] == '#') continue;
        const std::string line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // Repeated brackets are stripped too: "[[Menu]]" gives "Menu". For "[]" the last
            // position lies before the first, and the section name becomes empty.
            const std::size_t b = line.find_first_not_of('[');
            const std::size_t e = line.find_last_not_of(']');
            section = (b == std::string::npos || e == std::string::npos || e < b) ? std::string()
                                                                                    : line.substr(b, e - b + 1);
            haveSection = true;
            continue;
        }
        if (!haveSection) continue;
        std::string key, value;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) {
            value = line.empty() ? std::string() : line.substr(1);
        } else {
            key = line.substr(0, eq);
            value = line.substr(eq + 1);
        }
        // In the file a line break or tab is written as a backslash and a letter. It is converted
        // after the line was trimmed, so a break at the end of a text survives.
        ReplaceAll(value, "\\t", "\t");
        ReplaceAll(value, "\\n", "\n");
        ReplaceAll(value, "\\r", "\r");
        // A key that converts to 0 counts as text. Such keys are used only for menu popups and the
        // language information.
        const int number = BnAtoi(key);
        const bool numberKey = number != 0;
        const bool textKey = !numberKey && !key.empty();

        // The section decides the table and the kind of key it takes; entries that fit no branch,
        // such as a line without '=', are dropped.
        if (section == "String" && numberKey) m_strings.emplace_back(number, value);
        else if (section == "Menu" && numberKey) m_menu.emplace_back(number, value);
        else if (section == "Menu" && textKey) m_menuPopups.emplace_back(key, value);
        else if (section == "Dialog" && numberKey) m_dialog.emplace_back(number, value);
        else if (section == "DialogTooltip" && numberKey) m_tooltips.emplace_back(number, value);
        else if (section == "MenuMessage" && numberKey) m_menuMessages.emplace_back(number, value);
        else if (section == "LanguageInfo" && textKey) m_info.emplace_back(key, value);
    }
}

std::string CLanguageFile::GetText(int number) const
{
    const char* builtIn = FindBuiltIn(BuiltInStrings(), number);
    return Choose(m_strings, m_inUse, number, builtIn ? builtIn : "", false);
}

// Unlike the other getters this one returns an empty string when there is no usable translation,
// and TranslateDialog then leaves the existing text alone.
std::string CLanguageFile::GetDialogText(int number) const
{
    if (!m_inUse) return std::string();
    const std::string* t = FindFirst(m_dialog, number);
    if (!t) return std::string();
    // Dialog texts that the program formats keep the built-in conversions.
    const char* builtIn = FindBuiltIn(BuiltInDialogTexts(), number);
    if (builtIn && !SameFormat(*t, builtIn)) return std::string();
    return *t;
}

std::string CLanguageFile::GetMenuText(int number, const std::string& builtIn) const
{
    return Choose(m_menu, m_inUse, number, builtIn);
}

// Popups are found by their text instead of a number, so the caller has to pass the built-in text
// exactly as the file has it.
std::string CLanguageFile::GetMenuPopupText(const std::string& builtIn) const
{
    if (!m_inUse || builtIn.empty()) return builtIn;
    for (const auto& [key, text] : m_menuPopups)
        if (key == builtIn) return text.empty() ? builtIn : text;
    return builtIn;
}

std::string CLanguageFile::GetMenuMessage(int number, const std::string& builtIn) const
{
    return Choose(m_menuMessages, m_inUse, number, builtIn);
}

std::string CLanguageFile::GetToolTip(int number, const std::string& builtIn) const
{
    return Choose(m_tooltips, m_inUse, number, builtIn);
}

// The dialog's number is also the text number of its caption, while the children are looked up by
// their own ids.
void CLanguageFile::TranslateDialog(ITranslatableDialog& dialog, int number) const
{
    if (!m_inUse) return;
    if (dialog.HasCaption()) {
        const std::string caption = GetDialogText(number);
        if (!caption.empty()) dialog.SetCaption(caption);
    }
    for (int i = 0; i < dialog.ChildCount(); ++i) {
        const std::string cls = dialog.ChildClass(i);
        if (cls != "button" && cls != "static") continue;
        const int id = dialog.ChildId(i);
        if (id == 0xFFFF || dialog.ChildText(i).empty()) continue;
        const std::string text = GetDialogText(id);
        if (!text.empty()) dialog.SetChildText(i, text);
    }
}

void CLanguageFile::TranslateMenu(ITranslatableMenu& menu) const
{
    if (!m_inUse) return;
    for (int i = 0; i < menu.ItemCount(); ++i) {
        switch (menu.ItemKind(i)) {
        case ITranslatableMenu::Kind::Popup: {
            const std::string t = GetMenuPopupText(menu.ItemText(i));
            if (!t.empty()) menu.SetItemText(i, t);
            // Submenus are translated by the same function, to any depth.
            if (ITranslatableMenu* sub = menu.SubMenu(i)) TranslateMenu(*sub);
            break;
        }
        case ITranslatableMenu::Kind::Command:
            // Without a translation GetMenuText returns the text passed in, so the item is set to
            // what it already shows.
            if (menu.ItemId(i) != 0) menu.SetItemText(i, GetMenuText(menu.ItemId(i), menu.ItemText(i)));
            break;
        case ITranslatableMenu::Kind::Separator:
            break;
        }
    }
}

// Writes back what really happened: if the load fell back to ENGLISH, the enable setting is
// switched off, while the stored language name stays as it was.
void ChooseLanguage(CLanguageFile& language, const CSettings& settings)
{
    if (settings.GetInt(SET_LNG_ENABLE)) language.Load(settings.GetString(SET_LNG_LNG));
    settings.SetInt(SET_LNG_ENABLE, language.IsInUse() ? 1 : 0);
    if (language.IsInUse()) settings.SetString(SET_LNG_LNG, language.GetLanguage());
}
