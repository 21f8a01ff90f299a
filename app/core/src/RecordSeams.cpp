#include <appcore/RecordSeams.h>

#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>

#include <sys/stat.h>

int CAppFileOps::CreatePath(const std::string& folder, int ask)
{
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 1 : 0;
    if (ask) {
        const int answer = BnMessageBox(BnFormat("The path do not exist:\n%s\nShould I create it?", folder.c_str()),
                                        MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES) return 0;
    }
    return BnMakeDirs(folder, 0755) ? 1 : 0;
}

int CAppFileOps::OverwriteExistingFile(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 1;
    const int answer =
        BnMessageBox(BnFormat("The file '%s' already exists.\nDo you want to overwrite it?", path.c_str()),
                     MB_YESNO | MB_ICONQUESTION, "Overwrite existing file?");
    return answer == IDYES ? 1 : 0;
}

std::string EncodedExtension(int encoder) { return encoder == 4 ? "ogg" : "mp3"; }
