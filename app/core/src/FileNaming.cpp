/*
 * Builds the sub-folder and file name for a row of the disc's track list, and holds the state of
 * the dialog that edits the name template. A template is a string of two-character items, a '%'
 * and a code. MakeSaveName starts from a default name, lets the filename mode replace it, and in
 * the template mode cuts the result of CompileFilename at its last '/'. Illegal characters are
 * then replaced and the outcome is judged by SaveNameComponentsOk. CRunFileNames keeps the names
 * handed out so far, so that rows with equal titles get different files.
 */
#include <appcore/FileNaming.h>

#include <bncommon/UiHost.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Reads a zero-terminated text field that may fill its whole array.
template <std::size_t N>
std::string Field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

// An index above 99 counts as "no index" and is left out: number 3 with index 2 gives "03_02",
// with index 100 just "03".
std::string SongNumber(std::uint8_t number, std::uint8_t index)
{
    if (index <= 99) return BnFormat("%02d_%02d", number, index);
    return BnFormat("%02d", number);
}

bool ComponentOk(const std::string& c) { return !c.empty() && c != "." && c != ".."; }

// Also true for an empty string, which has no other character either; MakeSaveName relies on this
// to catch names that compile to nothing.
bool OnlyPoints(const std::string& c) { return c.find_first_not_of('.') == std::string::npos; }

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII text can be.
std::string LowerCase(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Empty parts are kept: "a//b" gives "a", "", "b", and "a/" gives "a", "". Callers that hold a
// folder with a closing slash therefore cut that slash off first.
std::vector<std::string> SplitSlash(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t pos = text.find('/', start);
        if (pos == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

}  // namespace

// The order matters: the dialog's m_selPossible is an index into this table. A new code also needs
// a case in CompileFilename, or it would pass the check and add nothing to the name.
const std::vector<FilenameItem>& FilenameItems()
{
    static const std::vector<FilenameItem> items = {
        {'y', "CD: Category"},   {'a', "CD: Artist"},     {'c', "CD: Title"},        {'n', "Song: Number"},
        {'t', "Song: Title"},    {'s', "Char: Space"},    {'h', "Char: Hyphen"},     {'b', "Cmd: Backslash"},
        {'0', "Default filename"}, {'1', "String1"},      {'2', "String2"},          {'3', "String3"},
    };
    return items;
}

// The null result for an unknown code doubles as the validity test in CompiledFilenameProblem and
// UsedMap.
const char* FilenameItemLabel(char code)
{
    for (const FilenameItem& item : FilenameItems())
        if (item.code == code) return item.label;
    return nullptr;
}

const std::vector<FilenameExample>& FilenameExamples()
{
    static const std::vector<FilenameExample> examples = {
        {"%0%n", "DefaultfilenameSongnumber"},
        {"%n%t", "SongnumberSongtitle"},
        {"%c%b%n%t", "Cdtitle/SongnumberSongtitle"},
        {"%y%b%t", "Category/Songtitle"},
        {"%a%c%b%n%t", "CdartistCdtitle/SongnumberSongtitle"},
        {"%y%b%a%s%h%s%c%b%n%s%h%s%t", "Category/Cdartist - Cdtitle/Songnumber - Songtitle"},
    };
    return examples;
}

// Keeps text from the disc or the settings from adding folder levels: "Either/Or" becomes
// "Either_Or", so that only the item %b puts a '/' into a compiled name.
std::string NeutralizeSeparators(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '_');
    std::replace(text.begin(), text.end(), '\\', '_');
    return text;
}

// Reads only the codes at the odd positions 1, 3, 5 and so on; it does not look at the '%' before
// them, and an unknown code adds nothing. "%a%b%t" with artist "X" and title "Y" gives "X/Y".
std::string CompileFilename(const std::string& templ, const FilenameValues& values)
{
    std::string result;
    for (std::size_t i = 1; i < templ.size(); i += 2) {
        switch (templ[i]) {
        case 'y': result += NeutralizeSeparators(values.category); break;
        case 'a': result += NeutralizeSeparators(values.artist); break;
        case 'c': result += NeutralizeSeparators(values.discTitle); break;
        case 'n': result += SongNumber(values.number, values.index); break;
        case 't': result += NeutralizeSeparators(values.songTitle); break;
        case 's': result += ' '; break;
        case 'h': result += '-'; break;
        case 'b': result += '/'; break;
        case '0': result += NeutralizeSeparators(values.defaultName); break;
        case '1': result += NeutralizeSeparators(values.string1); break;
        case '2': result += NeutralizeSeparators(values.string2); break;
        case '3': result += NeutralizeSeparators(values.string3); break;
        default: break;
        }
    }
    return result;
}

// Returns the text of the first rule the template breaks, or an empty string when it breaks none.
// The separator rules come before the general item test, so they get their own messages.
std::string CompiledFilenameProblem(const std::string& templ)
{
    if (templ.empty()) return "At least one item has to be in the 'Used Item' list.";
    if (templ.rfind("%b", 0) == 0) return "You can't set the backslash ('\\') in front of the compiled filename!";
    // Looks at the last three characters: in "%n%b" the search starts at 1 and finds "%b" at 2.
    // Templates shorter than three are searched from the start.
    const std::size_t from = templ.size() >= 3 ? templ.size() - 3 : 0;
    if (templ.find("%b", from) != std::string::npos)
        return "You can't set the backslash ('\\') at the end of the compiled filename!";
    // Two in a row would leave a folder part without a name between the slashes.
    if (templ.find("%b%b") != std::string::npos) return "You can't set two backslashes ('\\') one after the other!";
    // Even positions must hold a '%' and be followed by a known code, so a template of odd length
    // fails at its last character.
    for (std::size_t i = 0; i < templ.size(); i += 2)
        if (templ[i] != '%' || i + 1 >= templ.size() || !FilenameItemLabel(templ[i + 1]))
            return "The compiled filename may only be made of items (a '%' and one of the codes "
                   "y a c n t s h b 0 1 2 3)!";
    return std::string();
}

// Shows the message itself, so a caller that gets false only has to stop.
bool CheckCompiledFilename(const std::string& templ)
{
    const std::string problem = CompiledFilenameProblem(templ);
    if (problem.empty()) return true;
    BnMessageBox("Can't save compiled filename!\n" + problem, MB_OK);
    return false;
}

// Works on one path component at a time, because '/' is in the set and would be lost from a whole
// path. strchr also finds the terminating zero of its set, hence the extra test that leaves zero
// characters alone.
void ReplaceIllegalChars(std::string& text)
{
    for (char& c : text)
        if (std::strchr("\"*/:<>?|", c) && c != '\0') c = '_';
}

// The sub-folder is either empty or ends in '/'. "a/b/" passes; "/a/", "a//" and "../" fail, as
// each holds an empty or a dot part.
bool SaveNameComponentsOk(const std::string& subFolder, const std::string& name)
{
    if (!ComponentOk(name)) return false;
    if (subFolder.empty()) return true;
    if (subFolder.back() != '/') return false;
    for (const std::string& part : SplitSlash(subFolder.substr(0, subFolder.size() - 1)))
        if (!ComponentOk(part)) return false;
    return true;
}

// Compares whole components, so "/music2/x" does not lie under "/music", while "/music/a/../b"
// does. A folder lies under itself.
bool PathLiesUnder(const std::string& path, const std::string& folder)
{
    // Lexical normalisation: "." parts vanish, ".." removes one part; a ".."
    // that would climb above the start makes the path not lie under anything.
    auto normal = [](const std::string& p, bool& escaped) {
        std::vector<std::string> out;
        escaped = false;
        for (const std::string& part : SplitSlash(p)) {
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (out.empty()) escaped = true;
                else out.pop_back();
                continue;
            }
            out.push_back(part);
        }
        return out;
    };
    bool e1 = false, e2 = false;
    const auto p = normal(path, e1);
    const auto f = normal(folder, e2);
    if (e1 || e2) return false;
    // The split drops empty parts, which makes "/a" and "a" look the same; the leading slash has
    // to be compared separately.
    if ((path.rfind('/', 0) == 0) != (folder.rfind('/', 0) == 0)) return false;
    // std::equal reads as many parts from the path as the folder has, so the path must not have
    // fewer.
    if (p.size() < f.size()) return false;
    return std::equal(f.begin(), f.end(), p.begin());
}

// The steps build on each other: default name, replacement by mode, illegal characters, fallback
// to the default name, sub-folder. Components that are still unusable are not repaired but
// reported through ok.
SaveName MakeSaveName(const CSettings& settings, const TOC& toc, const SaveNameRow& row,
                      const std::string& wholeCdText)
{
    SaveName out;
    const std::string defName = settings.GetString(SET_DEFAULT_SAVE_NAME);
    const bool wholeCd = row.type == TOC_ROW_WHOLE_CD;
    const bool indexRow = row.type == TOC_ROW_INDEX;
    // The hidden track has no entry of its own: it is track 0, titled "hidden",
    // and never takes the title or ISRC of track 1.
    const bool hidden = row.hidden && !wholeCd && !indexRow;
    // Stays null for the whole CD, the hidden track and row numbers from 100 up; the modes below
    // test it before they read a title or ISRC.
    const TOC_TRACK* track = (!wholeCd && !hidden && row.track < 100) ? &toc.track[row.track] : nullptr;
    // row.track counts from 0, the number in the file name from 1.
    const int number = hidden ? 0 : row.track + 1;

    // With the default name "Song", row.track 2 gives "Song03", and its index 1 gives
    // "Song_T03_I01".
    std::string name;
    if (wholeCd) name = wholeCdText;
    else if (indexRow) name = BnFormat("%s_T%02d_I%02d", defName.c_str(), row.track + 1, row.index);
    else name = BnFormat("%s%02d", defName.c_str(), number);
    name = NeutralizeSeparators(name);
    // Kept before the mode changes the name, since the fallback further down needs it.
    const std::string defaultName = name;
    std::string sub;

    switch (settings.GetInt(SET_FILENAME_MODE)) {
    case 0:
        if (hidden) {
            name = kHiddenTrackTitle;
        } else if (track) {
            const std::string title = Field(track->szTitle);
            const std::string head = title.substr(0, 5);
            // A title that starts with "Title" or "Titel", such as "Title 07", is treated like a
            // missing one and leaves the default name in place.
            if (!title.empty() && head != "Title" && head != "Titel") {
                name = NeutralizeSeparators(title);
                // Index rows of one track share its title; the suffix, as in "Waltz_I02", tells
                // them apart.
                if (indexRow) name += BnFormat("_I%02d", row.index);
            }
        }
        break;
    case 2: {
        FilenameValues v;
        v.number = wholeCd ? kWholeCdTrack : static_cast<std::uint8_t>(number);
        v.index = row.index;
        v.category = Field(toc.szCategory);
        v.artist = Field(toc.szArtist);
        v.discTitle = Field(toc.szTitle);
        v.songTitle = wholeCd  ? std::string("Whole CD")
                      : hidden ? std::string(kHiddenTrackTitle)
                               : (track ? Field(track->szTitle) : std::string());
        v.defaultName = defName;
        v.string1 = settings.GetString(SET_STRING1);
        v.string2 = settings.GetString(SET_STRING2);
        v.string3 = settings.GetString(SET_STRING3);
        const std::string compiled = CompileFilename(settings.GetString(SET_COMPILED_SAVE_NAME1), v);
        // Only the last '/' divides folder from name: "Artist/Disc/03" gives "Artist/Disc/" and
        // "03". The sub-folder keeps its closing slash, which SaveNameComponentsOk demands.
        const std::size_t slash = compiled.rfind('/');
        if (slash == std::string::npos) {
            name = compiled;
        } else {
            sub = compiled.substr(0, slash + 1);
            name = compiled.substr(slash + 1);
        }
        break;
    }
    // Rows without a valid ISRC, the whole CD and the hidden track keep the default name.
    case 3:
        if (track && track->bIsrcValid) {
            name = NeutralizeSeparators(Field(track->szIsrc));
            if (indexRow) name += BnFormat("_T%02d_I%02d", row.track + 1, row.index);
        }
        break;
    default:  // 1 and unknown modes: the default name
        break;
    }

    ReplaceIllegalChars(name);
    // A title "." or ".." (or one that compiles to nothing) names no file:
    // the row falls back to its default name; the stored title stays.
    if (OnlyPoints(name)) {
        name = defaultName;
        // The default name has only had its slashes replaced so far, so it needs the same
        // treatment as the name it stands in for.
        ReplaceIllegalChars(name);
    }
    // The sub-folder keeps its separators; each component is cleaned alone.
    std::string cleanSub;
    if (!sub.empty()) {
        // The closing slash is cut off before the split, or an empty last part would add a second
        // one. Each part is a copy that can be changed in place.
        for (std::string part : SplitSlash(sub.substr(0, sub.size() - 1))) {
            ReplaceIllegalChars(part);
            cleanSub += part + "/";
        }
    }
    out.name = name;
    out.subFolder = cleanSub;
    // A category of ".." in front of %b ends up here as "../" and makes ok false.
    out.ok = SaveNameComponentsOk(out.subFolder, out.name);
    return out;
}

// Returns a name not yet handed out in this folder and records it, so each call uses one up. If
// "Song" is taken, number 3 gets "Song (03)", then "Song (03-2)", then "Song (03-3)". renamed may
// be null.
std::string CRunFileNames::Claim(const std::string& folder, const std::string& name, int number, bool* renamed)
{
    // Keys are in lower case, so "Song" and "SONG" collide; the folder is part of the key, so
    // equal names in different folders do not.
    auto key = [&folder](const std::string& n) { return LowerCase(folder + "/" + n); };
    auto taken = [this](const std::string& k) { return std::find(m_taken.begin(), m_taken.end(), k) != m_taken.end(); };
    std::string result = name;
    for (int extra = 1; taken(key(result)); ++extra) {
        result = extra == 1 ? BnFormat("%s (%02d)", name.c_str(), number)
                            : BnFormat("%s (%02d-%d)", name.c_str(), number, extra);
        ReplaceIllegalChars(result);
    }
    if (renamed) *renamed = result != name;
    m_taken.push_back(key(result));
    return result;
}

// ---------------------------------------------------------------------------
// Compile filename dialog model

CCompileFilenameModel::CCompileFilenameModel(const CSettings& settings) : m_settings(settings) {}

// Reads everything from the settings again, which drops edits that were not saved.
void CCompileFilenameModel::Open()
{
    m_selPossible = 0;
    m_selExample = 0;
    m_defaultName = m_settings.GetString(SET_DEFAULT_SAVE_NAME);
    m_string1 = m_settings.GetString(SET_STRING1);
    m_string2 = m_settings.GetString(SET_STRING2);
    m_string3 = m_settings.GetString(SET_STRING3);
    SetTemplate(m_settings.GetString(SET_COMPILED_SAVE_NAME1));
}

// The template must be stored first, because UsedMap reads it to decide whether there is a first
// row to select.
void CCompileFilenameModel::SetTemplate(const std::string& templ)
{
    m_template = templ;
    m_selUsed = UsedMap().empty() ? -1 : 0;
}

// Maps rows of the used list to item positions in the template. Unknown codes get no row, so the
// two can differ: "%n%x%t" gives 0 and 2.
std::vector<int> CCompileFilenameModel::UsedMap() const
{
    std::vector<int> map;
    for (std::size_t i = 1; i < m_template.size(); i += 2)
        if (FilenameItemLabel(m_template[i])) map.push_back(static_cast<int>(i / 2));
    return map;
}

std::vector<std::string> CCompileFilenameModel::UsedItems() const
{
    std::vector<std::string> labels;
    // The label cannot be null here, as UsedMap lists known codes only.
    for (int item : UsedMap()) labels.emplace_back(FilenameItemLabel(m_template[item * 2 + 1]));
    return labels;
}

void CCompileFilenameModel::SelectUsed(int index)
{
    const int count = static_cast<int>(UsedMap().size());
    m_selUsed = (index >= 0 && index < count) ? index : -1;
}

// Uses sample disc texts but the default name and strings read by Open, so "%a%b%t" shows
// "CDArtist/SongTitle".
std::string CCompileFilenameModel::Preview() const
{
    FilenameValues v;
    v.number = 1;
    v.index = kNoIndex;
    v.category = "Category";
    v.artist = "CDArtist";
    v.discTitle = "CDTitle";
    v.songTitle = "SongTitle";
    v.defaultName = m_defaultName;
    v.string1 = m_string1;
    v.string2 = m_string2;
    v.string3 = m_string3;
    return CompileFilename(m_template, v);
}

// Puts the new item behind the selected one; without a valid selection it replaces the whole
// template. The result is not checked here, only in Swap and SaveAndExit.
void CCompileFilenameModel::Add()
{
    const auto& items = FilenameItems();
    if (m_selPossible < 0 || m_selPossible >= static_cast<int>(items.size())) return;
    const std::string item = std::string("%") + items[m_selPossible].code;
    const std::vector<int> map = UsedMap();
    if (m_selUsed < 0 || m_selUsed >= static_cast<int>(map.size())) {
        m_template = item;
        m_selUsed = 0;
        return;
    }
    // Each item takes two characters: in "%n%t" with row 0 selected, the insert position is 2 and
    // adding 'h' gives "%n%h%t".
    const std::size_t pos = static_cast<std::size_t>(map[m_selUsed]) * 2 + 2;
    m_template.insert(std::min(pos, m_template.size()), item);
    ++m_selUsed;
}

// The selection moves to the row before; at row 0 it stays and so points to the item that moved
// up, or becomes -1 when no row is left.
void CCompileFilenameModel::Remove()
{
    const std::vector<int> map = UsedMap();
    if (m_selUsed < 0 || m_selUsed >= static_cast<int>(map.size())) return;
    m_template.erase(static_cast<std::size_t>(map[m_selUsed]) * 2, 2);
    if (m_selUsed > 0) --m_selUsed;
    if (UsedMap().empty()) m_selUsed = -1;
}

// Both rows must be valid in UsedMap; MoveUp and MoveDown see to that. The exchange is tried on a
// copy, so a refused one leaves the template as it was.
bool CCompileFilenameModel::Swap(int usedA, int usedB)
{
    const std::vector<int> map = UsedMap();
    std::string candidate = m_template;
    const std::size_t a = static_cast<std::size_t>(map[usedA]) * 2;
    const std::size_t b = static_cast<std::size_t>(map[usedB]) * 2;
    std::swap(candidate[a], candidate[b]);
    std::swap(candidate[a + 1], candidate[b + 1]);
    if (!CheckCompiledFilename(candidate)) return false;
    m_template = candidate;
    return true;
}

// The selection follows the item only after the swap is accepted. In "%n%b%t", moving %b up would
// put it in front, so the swap is refused and row 1 stays selected.
bool CCompileFilenameModel::MoveUp()
{
    const int count = static_cast<int>(UsedMap().size());
    if (count < 2 || m_selUsed <= 0 || m_selUsed >= count) return false;
    if (!Swap(m_selUsed, m_selUsed - 1)) return false;
    --m_selUsed;
    return true;
}

bool CCompileFilenameModel::MoveDown()
{
    const int count = static_cast<int>(UsedMap().size());
    if (count < 2 || m_selUsed < 0 || m_selUsed >= count - 1) return false;
    if (!Swap(m_selUsed, m_selUsed + 1)) return false;
    ++m_selUsed;
    return true;
}

void CCompileFilenameModel::SetExample()
{
    const auto& examples = FilenameExamples();
    if (m_selExample < 0 || m_selExample >= static_cast<int>(examples.size())) return;
    SetTemplate(examples[m_selExample].templ);
}

// False means either that the template was refused, with a message shown, or that the setting
// could not be written.
bool CCompileFilenameModel::SaveAndExit()
{
    if (!CheckCompiledFilename(m_template)) return false;
    return m_settings.SetString(SET_COMPILED_SAVE_NAME1, m_template) != 0;
}
