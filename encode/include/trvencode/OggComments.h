#pragma once
// The comments of a finished Ogg Vorbis or Ogg Opus file, read and
// rewritten. A rewrite lays the header packets out on pages again and copies
// the audio pages behind them with their sequence numbers moved, through a
// complete new file that replaces the old one only once it is written.
#include <functional>
#include <string>
#include <vector>

enum class OggCodec { None, Vorbis, Opus };

/// The codec of the file's first stream (None: not Ogg, or another codec).
OggCodec OggFileCodec(const std::string& path);

/// The file's comments ("KEY=VALUE") and its vendor text; false with `error`
/// set for a file that is not a whole, single-stream Vorbis or Opus file.
bool ReadOggComments(const std::string& path, std::vector<std::string>& comments, std::string* error,
                     std::string* vendor = nullptr);

/// Lets `edit` change the comments and writes them back. The file is left as
/// it was on any failure (unreadable, damaged pages, a second stream, a full
/// disk), and `error` says why.
bool RewriteOggComments(const std::string& path, const std::function<void(std::vector<std::string>&)>& edit,
                        std::string* error);
