#pragma once
// ID3 tags for MP3 files: a version 1 record appended at the end and a
// version 2.3 tag put in front. Texts are written as ISO-8859-1.
#include <trvencode/CoverArt.h>
#include <trvencode/EncoderTagInfo.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The 128-byte version 1 record.
std::vector<std::uint8_t> V1BuildTag(const EncoderTagInfo& info);
/// Appends the version 1 record to an existing file; silent on failure
/// (returns false then).
bool V1WriteTag(const std::string& path, const EncoderTagInfo& info);
/// The complete version 2 tag (header, ten text frames, the front cover
/// when one is given, padding).
std::vector<std::uint8_t> V2BuildTag(const EncoderTagInfo& info, const CoverImage* cover = nullptr);
/// Puts a version 2 tag in front of the file through a temporary file that
/// replaces the original only when everything was written. Failures are shown
/// in the error box; the original stays unchanged and no temporary file is left.
bool V2WriteTag(const std::string& path, const EncoderTagInfo& info, const CoverImage* cover = nullptr);

/// Replaces the user text frames (TXXX) whose description starts with
/// `prefix` (any case) by `texts` (description, value) in the file's version 2
/// tag, or puts a tag with them in front of a file that has none. In place
/// when the tag's padding has room, else through a complete copy that
/// replaces the file. Any failure (also a tag in a form this writer does not
/// make: version 2.4, unsynchronised, extended header) leaves the file as it
/// was and sets `error`.
bool V2ReplaceUserTexts(const std::string& path, const std::string& prefix,
                        const std::vector<std::pair<std::string, std::string>>& texts, std::string* error);

/// UTF-8 to ISO-8859-1; characters outside it become '?'. Bytes that are not
/// valid UTF-8 are taken as ISO-8859-1 already.
std::string BnUtf8ToLatin1(const std::string& text);
