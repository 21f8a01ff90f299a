#pragma once
// Output file names: the naming template and its expansion, its checks, the
// naming of one row of the TOC list, and the editing model of the Compile
// filename dialog. Pure string logic; only CheckCompiledFilename shows a box.
//
// Text from outside (CD information, database rows, batch files) never makes
// a folder: separators inside a value become "_", and only the template's
// folder item ("%b") starts a sub-folder, which is written as "/".
#include <appcore/Settings.h>
#include <bnrecords/Toc.h>

#include <cstdint>
#include <string>
#include <vector>

/// Row types of the TOC list.
enum TocRowType : std::uint8_t {
    TOC_ROW_AUDIO = 1,
    TOC_ROW_INDEX = 2,
    TOC_ROW_DATA = 3,
    TOC_ROW_WHOLE_CD = 4,
};

/// Index value of rows that are not index rows.
inline constexpr std::uint8_t kNoIndex = 255;
/// Track number of the whole-CD row.
inline constexpr std::uint8_t kWholeCdTrack = 101;
/// Title (and naming title) of audio hidden before track 1, which counts as track 0.
inline constexpr const char* kHiddenTrackTitle = "hidden";

/// What naming needs of a row of the TOC list.
struct SaveNameRow {
    std::uint8_t type = TOC_ROW_AUDIO;
    std::uint8_t track = 0;          // counted from 0; 101 for the whole-CD row
    std::uint8_t index = kNoIndex;   // 255 for track rows and the whole-CD row
    bool hidden = false;             // audio hidden before track 1: track number 0, title "hidden"
};

/// What a naming template is expanded with.
struct FilenameValues {
    std::uint8_t number = 0;
    std::uint8_t index = kNoIndex;
    std::string category;
    std::string artist;
    std::string discTitle;
    std::string songTitle;
    std::string defaultName;
    std::string string1;
    std::string string2;
    std::string string3;
};

/// One item of the template language.
struct FilenameItem {
    char code;
    const char* label;
};
/// The twelve items in the order of the dialog's "Possible items" list.
const std::vector<FilenameItem>& FilenameItems();
/// The label of a code, or nullptr for an unknown code.
const char* FilenameItemLabel(char code);

struct FilenameExample {
    const char* templ;
    const char* text;
};
/// The six example templates in the order of the dialog's "Examples" list.
const std::vector<FilenameExample>& FilenameExamples();

/// Expands a template. Only the odd positions are read; unknown codes give
/// nothing; "%b" gives "/". Separators ("/" and "\") inside the values are
/// replaced by "_" first.
std::string CompileFilename(const std::string& templ, const FilenameValues& values);

/// Whether the template may be stored; on refusal shows
/// "Can't save compiled filename!\n" and the reason, and returns false.
bool CheckCompiledFilename(const std::string& templ);
/// The reason text of the first rule the template breaks, or empty. Besides
/// the backslash rules a template must be made of items only ("%" and one of
/// the twelve codes): the expansion reads every second character, so any
/// other character would silently shift the items that follow it.
std::string CompiledFilenameProblem(const std::string& templ);

/// Replaces each of " * / : < > ? | by "_" (one name component).
void ReplaceIllegalChars(std::string& text);
/// Replaces "/" and "\" by "_": a value from outside must not make a folder.
std::string NeutralizeSeparators(std::string text);

/// A row's name and sub-folder. The sub-folder is empty or ends with "/";
/// neither has an extension. A name that would be empty or made only of
/// points (a title "." or "..") is replaced by the row's default name. `ok`
/// is false when a component is still empty, "." or ".." (such a name would
/// leave the output folder or make no file).
struct SaveName {
    std::string name;
    std::string subFolder;
    bool ok = false;
};

/// Names one row of the TOC list. `wholeCdText` is the language text for the
/// whole-CD row ("Whole CD").
SaveName MakeSaveName(const CSettings& settings, const TOC& toc, const SaveNameRow& row,
                      const std::string& wholeCdText = "Whole CD");

/// True when every component of `subFolder` (split at "/") and `name` is
/// non-empty and neither "." nor "..".
bool SaveNameComponentsOk(const std::string& subFolder, const std::string& name);

/// The names given out during one run (Record ALL, a multiple selection, a
/// batch file), so that two rows whose names compile to the same text never
/// share a file: the later one gets its track number appended (" (02)").
/// Names compare without regard to case, as the folders they land in may.
class CRunFileNames {
public:
    /// The name to use for `name` (already cleaned) in `folder`; `number` is
    /// the row's track number. `renamed` tells whether a number was appended.
    std::string Claim(const std::string& folder, const std::string& name, int number, bool* renamed = nullptr);

private:
    std::vector<std::string> m_taken;  // folder + "/" + name, lower case
};

/// True when `path`, taken lexically, lies inside `folder` (or is it).
bool PathLiesUnder(const std::string& path, const std::string& folder);

/// The editing model of the Compile filename dialog: a private copy of the
/// template, the "Used items" list built from it, and the selections.
class CCompileFilenameModel {
public:
    explicit CCompileFilenameModel(const CSettings& settings);

    /// Loads the template, default name and strings from the profile.
    void Open();

    const std::string& Template() const { return m_template; }
    void SetTemplate(const std::string& templ);
    /// Labels of the used items (items with known codes, in template order).
    std::vector<std::string> UsedItems() const;
    int SelectedUsed() const { return m_selUsed; }
    void SelectUsed(int index);
    int SelectedPossible() const { return m_selPossible; }
    void SelectPossible(int index) { m_selPossible = index; }
    int SelectedExample() const { return m_selExample; }
    void SelectExample(int index) { m_selExample = index; }

    /// The preview text with the fixed sample values.
    std::string Preview() const;
    /// "Move Up"/"Move Down" are enabled while the template is not empty.
    bool MoveEnabled() const { return !m_template.empty(); }

    void Add();
    void Remove();
    /// Exchange with the neighbour; the new template must pass the checks.
    bool MoveUp();
    bool MoveDown();
    void SetExample();
    /// Checks and stores the template; false keeps the dialog open.
    bool SaveAndExit();

private:
    std::vector<int> UsedMap() const;  // used item -> template item
    bool Swap(int usedA, int usedB);

    const CSettings& m_settings;
    std::string m_template;
    std::string m_defaultName, m_string1, m_string2, m_string3;
    int m_selUsed = -1;
    int m_selPossible = 0;
    int m_selExample = 0;
};
