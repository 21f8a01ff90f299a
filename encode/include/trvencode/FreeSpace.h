#pragma once
// The free-space question of the WAV and ID3 writers, over the common
// library's GetFreeDiskSpace, with a seam for tests that simulate full or
// unreadable file systems.
#include <bncommon/ErrorBox.h>

#include <cstdint>
#include <string>

/// Free bytes for the user on the file system of `path`; false (reported by
/// the query) with `available` = -1 when nothing is known.
bool BnQueryFreeSpace(const std::string& path, std::int64_t* available);

/// Replaces the query (tests); null restores GetFreeDiskSpace.
using BnFreeSpaceQuery = bool (*)(const std::string& path, std::int64_t* available);
void BnSetFreeSpaceQuery(BnFreeSpaceQuery query);

/// Month abbreviations in English, whatever the locale ("Jan" .. "Dec").
const char* BnMonthAbbrev(int month0);
