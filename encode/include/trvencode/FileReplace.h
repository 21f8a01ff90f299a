#pragma once
// Replacing a finished file by a rewritten one without ever leaving it
// damaged: the new content goes into a private file beside it, which takes
// the old file's mode and is synced before it is renamed over the old name.
#include <functional>
#include <string>

/// `write` fills the new file (its descriptor) and returns false with
/// `error` set on a failure; the old file is then left as it was and the new
/// one removed. `path` must be a regular file this user may write (not a
/// symbolic link). True when the new file stands under `path`.
bool ReplaceThroughCopy(const std::string& path, const std::function<bool(int fd, std::string* error)>& write,
                        std::string* error);
