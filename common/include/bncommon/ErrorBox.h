#pragma once
// The error box that the WAV writer, the ID3 writer and the free-space query
// report through, and the free-space query itself.
#include <cstdint>
#include <string>

/// Shows "Modul:\t\t<module>\nFunction:\t\t<function>\nAction:\t\t<action>\n
/// Errornumber:\t<error>\n\n<text>" in an error box titled "Trovast detected
/// an error" and returns `error`.
int ShowErrorBox(const std::string& module, const std::string& function, const std::string& action, int error,
                 const std::string& text);

/// Bytes available to the user on the file system that holds `path` (a file
/// path; its folder need not exist yet). Asks for the path's folder, then the
/// folder with a trailing "/", then its nearest existing parent; when all
/// fail, reports through ShowErrorBox and returns 0. Returns 1 on success.
int GetFreeDiskSpace(const std::string& path, std::uint64_t& bytesAvailable);
