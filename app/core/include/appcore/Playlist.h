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

/// Writes `text` to `path`, replacing an existing file; true only when every
/// write and the close succeeded.
bool WritePlaylistFile(const std::string& path, const std::string& text);

/// The "Export playlist" command: asks for the file and writes it. Returns 1
/// when a playlist was written.
int ExportPlaylist(const CSettings& settings, const TOC& toc, const std::vector<TocRowInfo>& rows, COutput* trace);
