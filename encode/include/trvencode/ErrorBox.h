#pragma once
// The program's error box and free-space query, shared by the WAV writer and
// the ID3 writer.
#include <cstdint>
#include <string>

/// Shows "Modul:\t\t%s\nFunction:\t\t%s\nAction:\t\t%s\nErrornumber:\t%i\n\n%s"
/// in a message box titled "Trovast detected an error" and returns `number`.
int ShowErrorBox(const std::string& module, const std::string& function, const std::string& action, int number,
                 const std::string& text);

/// Free bytes available to the user on the file system holding `path` (a file
/// path; its folder is asked). Asks the folder, the folder with a trailing
/// separator, then its nearest existing parent folder (the file system that
/// would hold it); when all fail, reports
/// through ShowErrorBox and returns false with `available` = -1.
bool GetFreeDiskSpace(const std::string& path, std::int64_t* available);

/// The file-system query behind GetFreeDiskSpace (statvfs by default); tests
/// install their own to simulate full or unreadable file systems. Null restores it.
using BnFreeSpaceQuery = bool (*)(const std::string& dir, std::int64_t* bytes, int* error);
void BnSetFreeSpaceQuery(BnFreeSpaceQuery query);

/// Month abbreviations in English, whatever the locale ("Jan" .. "Dec").
const char* BnMonthAbbrev(int month0);
