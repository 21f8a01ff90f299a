#pragma once
// Reading a whole small file a user names or puts in place (a list, an
// image): only a regular file, opened without blocking so that a FIFO or a
// device under the name is refused instead of waited on, and never more
// than a given size.
#include <cstddef>
#include <string>

/// Reads `path` into `bytes`. False with `why` ("not a regular file", "larger
/// than N bytes", the system's reason) when it can't.
bool BnReadRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes, std::string& why);
