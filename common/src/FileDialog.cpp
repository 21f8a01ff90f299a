/*
 * Runs the file and folder dialogs through the UI host and keeps what was chosen. Open,
 * OpenMultiselect and Save differ only in what they pass to Run, which builds the request, checks
 * the answer and splits the chosen paths into their parts. The path helpers below it test for,
 * create and confirm the overwriting of files. Results are 1 for success and 0 for a cancel,
 * refusal or failure.
 */
#include <bncommon/FileDialog.h>

#include <sys/stat.h>

// Reduces an extension pattern to a bare suffix: "*.txt" loses the star, then the point, and gives
// "txt". What still holds a wildcard, point, separator or blank gives an empty string, as "*.*"
// does, because "*" is left of it.
std::string BnDefaultSuffix(const std::string& defaultExt)
{
    std::string ext = defaultExt;
    if (ext.rfind("*", 0) == 0) ext.erase(0, 1);
    if (ext.rfind(".", 0) == 0) ext.erase(0, 1);
    if (ext.find_first_of("*?;./ \t[]") != std::string::npos) return std::string();
    return ext;
}

CBnFileDialog::CBnFileDialog() = default;

CBnFileDialog::~CBnFileDialog() = default;

int CBnFileDialog::Run(BnFileDialogRequest::Mode mode, std::string& path, const std::string& initialFolder,
                       const std::string& fileName, const std::string& title, const std::string& defaultExt,
                       const std::string& filter, bool overwritePrompt)
{
    const bool save = mode == BnFileDialogRequest::Mode::Save;
    // Open and save keep separate settings; both open modes share one set. The old request and
    // result are dropped before the dialog is shown.
    BnFileDialogSettings& settings = save ? m_SaveSettings : m_OpenSettings;
    m_arrFiles.clear();
    settings = BnFileDialogSettings();

    BnFileDialogRequest request;
    request.mode = mode;
    request.initialFolder = initialFolder;
    request.fileName = fileName;
    request.title = title;
    request.defaultExt = defaultExt;
    request.filters = BnParseFileFilter(filter);
    // The prompt is tied to saving, whatever the caller passes for an open dialog.
    request.overwritePrompt = save && overwritePrompt;
    request.filterIndex = m_nNextFilterIndex;
    // The preset filter index serves one dialog; the next starts with the first filter again
    // unless it is set anew.
    m_nNextFilterIndex = 1;

    BnFileDialogResult result = BnUiHost().FileDialog(request);
    settings.request = request;
    settings.result = result;

    std::vector<std::string> chosen;
    for (const std::string& p : result.paths) {
        // Empty paths are dropped here, so an Ok answer that holds nothing else is handled as an
        // error below.
        if (!p.empty()) chosen.push_back(p);
    }
    // A cancel is silent and leaves the caller's `path` as it was.
    if (result.outcome == BnFileDialogResult::Outcome::Cancel) return 0;
    if (result.outcome != BnFileDialogResult::Outcome::Ok || chosen.empty()) {
        BnMessageBox("An error occurred during opening the open file dialog.", MB_OK | MB_ICONERROR);
        return 0;
    }
    // The single modes keep just the first path, even if the host returned several. The list is
    // not empty at this point, so this can only shorten it.
    if (mode != BnFileDialogRequest::Mode::OpenMultiselect) chosen.resize(1);
    path = chosen.front();
    // The parts of the first path go to the members for the kind of dialog, while SetFileArryInfo
    // splits the whole list.
    if (save) {
        SplitFilename(path, m_strSaveFolder, m_strSaveFileName, m_strSaveName, m_strSaveExt);
    } else {
        SplitFilename(path, m_strOpenFolder, m_strOpenFileName, m_strOpenName, m_strOpenExt);
    }
    m_arrFiles = chosen;
    SetFileArryInfo();
    return 1;
}

int CBnFileDialog::Open(std::string& path, const std::string& initialFolder, const std::string& fileName,
                        const std::string& title, const std::string& defaultExt, const std::string& filter)
{
    return Run(BnFileDialogRequest::Mode::Open, path, initialFolder, fileName, title, defaultExt, filter, false);
}

int CBnFileDialog::OpenMultiselect(std::string& path, const std::string& initialFolder, const std::string& fileName,
                                   const std::string& title, const std::string& defaultExt,
                                   const std::string& filter)
{
    return Run(BnFileDialogRequest::Mode::OpenMultiselect, path, initialFolder, fileName, title, defaultExt, filter,
               false);
}

int CBnFileDialog::Save(std::string& path, const std::string& initialFolder, const std::string& fileName,
                        const std::string& title, const std::string& defaultExt, const std::string& filter,
                        int overwritePrompt)
{
    return Run(BnFileDialogRequest::Mode::Save, path, initialFolder, fileName, title, defaultExt, filter,
               overwritePrompt != 0);
}

int CBnFileDialog::BrowseForFolder(std::string& folder, const std::string& title)
{
    // The root keeps its separator; any other folder is preselected without it.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    // The host works on a copy, so a cancel or an empty answer does not replace the caller's
    // folder with it.
    std::string chosen = folder;
    if (!BnUiHost().BrowseForFolder(chosen, title.empty() ? std::string("Select folder") : title)) return 0;
    if (chosen.empty()) return 0;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
    folder = chosen;
    return 1;
}

// Rebuilds the four part lists from m_arrFiles. Entry i of each belongs to file i, so they must be
// filled together.
void CBnFileDialog::SetFileArryInfo()
{
    m_arrFolders.clear();
    m_arrFileNames.clear();
    m_arrNames.clear();
    m_arrExtensions.clear();
    for (const std::string& file : m_arrFiles) {
        std::string folder, fileName, name, ext;
        SplitFilename(file, folder, fileName, name, ext);
        m_arrFolders.push_back(folder);
        m_arrFileNames.push_back(fileName);
        m_arrNames.push_back(name);
        m_arrExtensions.push_back(ext);
    }
}

// The folder keeps its trailing separator, so folder plus file name gives the path again.
// "/a/b.tar.gz" splits into "/a/", "b.tar.gz", "b.tar" and "gz"; ".profile" has an empty name and
// the extension "profile".
int CBnFileDialog::SplitFilename(const std::string& path, std::string& folder, std::string& fileName,
                                 std::string& name, std::string& ext)
{
    std::size_t slash = path.rfind('/');
    std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    folder = path.substr(0, start);
    fileName = path.substr(start);
    // Searched in the file name only, so a point in a folder name such as "/a.b/c" is not taken
    // for an extension.
    std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        name = fileName;
        ext.clear();
    } else {
        // As the C runtime splits: the extension runs from the last point of
        // the last component, even when that point is its first character.
        name = fileName.substr(0, dot);
        ext = fileName.substr(dot + 1);
    }
    return 1;
}

// True for anything stat can reach, folders as well as files; a symbolic link counts only if its
// target exists.
int CBnFileDialog::ExistPath(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 ? 1 : 0;
}

// The last part is made only if a separator follows it: "/a/b/" creates "/a" and "/a/b", whereas
// "/a/b" creates "/a" and then succeeds only if "/a/b" exists.
int CBnFileDialog::CreatePath(const std::string& path, int ask)
{
    if (ExistPath(path)) return 1;
    if (ask && BnMessageBox(BnFormat("The path do not exist:\n%s\nShould I create it?", path.c_str()),
                            MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    // Every part that a separator follows is a folder to make, shortest first;
    // a failure shows in the final check (an existing folder is no failure).
    for (std::size_t pos = path.find('/'); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        if (pos == 0) continue;  // the root
        ::mkdir(path.substr(0, pos).c_str(), 0777);
    }
    return ExistPath(path);
}

// Returns 1 when writing may go ahead: nothing exists at the path, or the user answered yes.
int CBnFileDialog::OverwriteExistingFile(const std::string& path)
{
    if (!ExistPath(path)) return 1;
    int answer = BnMessageBox(
        BnFormat("The file '%s' already exists.\nDo you want to overwrite it?", path.c_str()),
        MB_YESNO | MB_ICONQUESTION, "Overwrite existing file?");
    return answer == IDYES ? 1 : 0;
}

// Asks through the overload above; `message` is set only on a refusal and otherwise keeps its
// contents.
int CBnFileDialog::OverwriteExistingFile(const std::string& path, std::string& message)
{
    int ok = OverwriteExistingFile(path);
    if (!ok) message = BnFormat("Cant't open destination. The file '%s' already exists.", path.c_str());
    return ok;
}
