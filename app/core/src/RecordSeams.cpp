/*
 * Forwards folder creation and the overwrite question to CBnFileDialog, and gives encoders 4, 5
 * and 6 their own extensions, any other number "mp3".
 */
#include <appcore/RecordSeams.h>

#include <bncommon/FileDialog.h>

int CAppFileOps::CreatePath(const std::string& folder, int ask) { return CBnFileDialog::CreatePath(folder, ask); }

int CAppFileOps::OverwriteExistingFile(const std::string& path) { return CBnFileDialog::OverwriteExistingFile(path); }

std::string EncodedExtension(int encoder)
{
    switch (encoder) {
    case 4: return "ogg";
    case 5: return "flac";
    case 6: return "opus";
    default: return "mp3";
    }
}
