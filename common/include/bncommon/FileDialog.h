#pragma once
// File-open, file-save and folder dialogs behind one interface (shown through
// the UI host), the parts of the chosen paths, and the folder and overwrite
// questions that go with saving files.
#include <bncommon/UiHost.h>

#include <string>
#include <vector>

/// The suffix a save dialog appends, from a default extension given either
/// bare ("log") or in filter notation ("*.log", ".log"): "log". Patterns
/// that name no single suffix ("*.*", "*", "*.mp3;*.ogg") give "".
std::string BnDefaultSuffix(const std::string& defaultExt);

/// The final state of one file dialog: what was asked and how it ended
/// (chosen paths and the 1-based index of the chosen filter among it).
struct BnFileDialogSettings {
    BnFileDialogRequest request;
    BnFileDialogResult result;
};

class CBnFileDialog {
public:
    CBnFileDialog();
    virtual ~CBnFileDialog();

    /// Asks for one existing file. `path` receives the choice. `filter` has the
    /// form "desc|pattern|desc|pattern||". Non-zero when the user chose a file;
    /// 0 on Cancel, and 0 after an error box when the dialog failed.
    int Open(std::string& path, const std::string& initialFolder, const std::string& fileName,
             const std::string& title, const std::string& defaultExt, const std::string& filter);
    /// As Open, but several files may be chosen: all go into m_arrFiles (in the
    /// dialog's order) and `path` receives the first.
    int OpenMultiselect(std::string& path, const std::string& initialFolder, const std::string& fileName,
                        const std::string& title, const std::string& defaultExt, const std::string& filter);
    /// Asks for a file to write; with `overwritePrompt` non-zero the dialog
    /// itself asks before an existing file is replaced.
    int Save(std::string& path, const std::string& initialFolder, const std::string& fileName,
             const std::string& title, const std::string& defaultExt, const std::string& filter,
             int overwritePrompt);
    /// Folder browser preselecting `folder` (one trailing "/" is dropped first,
    /// except from "/"). Non-zero when the user chose a folder, which then
    /// replaces `folder`. An empty title means "Select folder".
    int BrowseForFolder(std::string& folder, const std::string& title = std::string());

    /// The 1-based filter index that the next Open/OpenMultiselect/Save
    /// preselects (1 by default; each dialog resets it to 1 afterwards).
    void SetFilterIndex(int index) { m_nNextFilterIndex = index; }
    /// The filter chosen in the last Open/OpenMultiselect or Save.
    int GetOpenFilterIndex() const { return m_OpenSettings.result.filterIndex; }
    int GetSaveFilterIndex() const { return m_SaveSettings.result.filterIndex; }

    /// Refills the four part lists from m_arrFiles.
    void SetFileArryInfo();

    /// Splits a path as the C runtime's path splitter does, with "/" as the
    /// separator: folder (with its trailing "/"), file name, name, extension
    /// (from the last "." of the last component, without the "."). Always 1.
    static int SplitFilename(const std::string& path, std::string& folder, std::string& fileName,
                             std::string& name, std::string& ext);
    /// Non-zero if a file or folder of that name exists.
    static int ExistPath(const std::string& path);
    /// Creates the folder path, which ends with "/": every part that ends just
    /// before a "/" is made. With `ask` non-zero the user is asked first.
    /// Non-zero if the path exists afterwards.
    static int CreatePath(const std::string& path, int ask);
    /// Non-zero if the file does not exist or the user allows overwriting it.
    static int OverwriteExistingFile(const std::string& path);
    /// As above; on refusal `message` says why the destination cannot be used.
    static int OverwriteExistingFile(const std::string& path, std::string& message);

    // Chosen paths of the last dialog and, per entry, its parts.
    std::vector<std::string> m_arrFiles;
    std::vector<std::string> m_arrFolders;    // with the trailing "/"
    std::vector<std::string> m_arrFileNames;  // name and extension
    std::vector<std::string> m_arrNames;      // without extension
    std::vector<std::string> m_arrExtensions; // without the leading "."

    BnFileDialogSettings m_OpenSettings;
    std::string m_strOpenFolder, m_strOpenFileName, m_strOpenName, m_strOpenExt;
    BnFileDialogSettings m_SaveSettings;
    std::string m_strSaveFolder, m_strSaveFileName, m_strSaveName, m_strSaveExt;

private:
    int Run(BnFileDialogRequest::Mode mode, std::string& path, const std::string& initialFolder,
            const std::string& fileName, const std::string& title, const std::string& defaultExt,
            const std::string& filter, bool overwritePrompt);

    int m_nNextFilterIndex = 1;
};
