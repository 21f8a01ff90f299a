#pragma once
// Files that must be new: temporary and part files are made in folders that
// other users may write to, so their names are unpredictable and they are
// created only where nothing (no file, no symbolic link) stands yet.
#include <string>

#include <sys/types.h>

/// `folder` + "/" + `prefix` + twelve random letters and digits + `suffix`
/// (`folder` empty: no folder part). Read from the kernel's random source.
std::string BnRandomFileName(const std::string& folder, const std::string& prefix, const std::string& suffix);

/// Opens `path` as a new file: `flags` (O_WRONLY or O_RDWR, …) with
/// O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, so that an existing file or a
/// link planted under the name makes it fail (EEXIST) instead of being
/// followed or truncated. Returns the descriptor or -1 with errno set.
int BnCreateNewFile(const std::string& path, int flags, mode_t mode);

/// Creates a new file with a random name (`prefix`, random part, `suffix`) in
/// `folder`, retrying on the rare name already taken. Returns the descriptor
/// and the path in `path`, or -1 with errno set.
int BnCreateTempFile(const std::string& folder, const std::string& prefix, const std::string& suffix, int flags,
                     mode_t mode, std::string& path);
