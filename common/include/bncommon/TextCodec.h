#pragma once
/// @file
/// Text that arrives as bytes in an unknown 8-bit encoding: old store files
/// copied from Windows, CUE sheets written there. One rule everywhere: valid
/// UTF-8 stays as it is, anything else is read as Windows code page 1252.
#include <string>
#include <string_view>

/// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF).
bool BnIsUtf8(std::string_view bytes);

/// `bytes` as UTF-8: unchanged when they are valid UTF-8, else every byte
/// decoded as CP1252 (the five bytes that code page leaves undefined become
/// the control characters of the same value). No ASCII byte is ever changed.
std::string BnStoredToUtf8(std::string_view bytes);

/// Every byte decoded as CP1252, whatever the text holds.
std::string BnCp1252ToUtf8(std::string_view bytes);
