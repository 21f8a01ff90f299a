#pragma once
// Export of an extended M3U playlist of the current disc, one entry per
// track, named the way recordings are named.
#include <appcore/RecordSeams.h>
#include <appcore/Settings.h>
#include <bncommon/Output.h>

#include <string>
#include <vector>

/// The playlist text (CR LF line ends). Entry i takes its length from track
/// entry i of the TOC and its name from row i of the TOC list (a track row
/// when the list has fewer rows).
std::string PlaylistText(const CSettings& settings, const TOC& toc, const std::vector<TocRowInfo>& rows);

/// Writes `text` to `path`, replacing an existing file: written in full under
/// a new temporary name beside it and renamed, so that a failure leaves the
/// old file as it was and nothing else. True only when every write, the close
/// and the rename succeeded; `created` tells whether the temporary file could
/// be made at all. Through a symbolic link the link stays and its target
/// gets the text; the replaced file keeps its permissions.
bool WritePlaylistFile(const std::string& path, const std::string& text, bool* created = nullptr);

/// The "Export playlist" command: asks for the file and writes it. Returns 1
/// when a playlist was written.
int ExportPlaylist(const CSettings& settings, const TOC& toc, const std::vector<TocRowInfo>& rows, COutput* trace);
