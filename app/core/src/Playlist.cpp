/*
 * Builds an extended M3U playlist for a disc and saves it where the user chooses. ExportPlaylist
 * drives the steps: it asks for a file name, has PlaylistText compose the whole text in memory,
 * and passes it to WritePlaylistFile. File names are made by the same naming helpers as the
 * recordings, so that entries match the files on disk.
 */
#include <appcore/Playlist.h>

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <cstdio>
#include <cstring>

namespace {

// The array's own size limits the search, so a field filled to its last byte without a terminator
// is still read correctly.
template <std::size_t N>
std::string Field(const char (&text)[N])
{
    return std::string(text, strnlen(text, N));
}

}  // namespace

std::string PlaylistText(const CSettings& settings, const TOC& toc, const std::vector<TocRowInfo>& rows)
{
    std::string text = "#EXTM3U\r\n";
    text += "#EXTART:" + Field(toc.szArtist) + "\r\n";
    text += "#EXTALB:" + Field(toc.szTitle) + "\r\n";
    const int tracks = toc.byTracks < 100 ? toc.byTracks : 99;
    CRunFileNames names;  // the names a Record ALL of the disc gives
    // Tracks beyond the given rows are named as plain audio tracks.
    for (int i = 0; i < tracks; ++i) {
        const SaveNameRow row = i < static_cast<int>(rows.size())
                                    ? rows[i].naming
                                    : SaveNameRow{TOC_ROW_AUDIO, static_cast<std::uint8_t>(i), kNoIndex};
        SaveName name = MakeSaveName(settings, toc, row);
        // One names object serves the whole loop, and its answer replaces the proposed name in
        // both lines of the entry.
        name.name = names.Claim(name.subFolder, name.name, row.hidden ? 0 : row.track + 1);
        // CD audio has 75 sectors a second: 15000 give 200 seconds, and a remainder is dropped.
        const int seconds = static_cast<int>(toc.track[i].msfLength.GetB() / 75);
        text += BnFormat("#EXTINF:%i,%s\r\n", seconds, name.name.c_str());
        text += name.subFolder + name.name + ".mp3\r\n";
    }
    return text;
}

// The created flag is set on failure too; ExportPlaylist uses it to tell an open error from a
// write error.
bool WritePlaylistFile(const std::string& path, const std::string& text, bool* created)
{
    bool started = false;
    const bool ok = BnWriteFileAtomically(path, text, nullptr, &started);
    if (created) *created = started;
    return ok;
}

// Returns 1 only after the file was written; an empty disc, a cancelled dialog and a failed write
// all return 0. The trace may be null.
int ExportPlaylist(const CSettings& settings, const TOC& toc, const std::vector<TocRowInfo>& rows, COutput* trace)
{
    if (toc.byTracks == 0) {
        BnMessageBox("First read TOC, then export playlist.");
        return 0;
    }
    BnFileDialogRequest req;
    req.mode = BnFileDialogRequest::Mode::Save;
    req.initialFolder = settings.GetString(SET_DEFAULT_SAVE_PATH);
    // An artist or title can contain a slash, which would otherwise read as a folder.
    req.fileName = NeutralizeSeparators(BnFormat("%s-%s", Field(toc.szArtist).c_str(), Field(toc.szTitle).c_str()));
    req.title = "Enter filename to save playlist";
    req.defaultExt = "m3u";
    req.filters = BnParseFileFilter("WINAMP Playlist-file|*.m3u||");
    req.overwritePrompt = true;
    const BnFileDialogResult res = BnUiHost().FileDialog(req);
    if (res.outcome != BnFileDialogResult::Outcome::Ok || res.paths.empty()) return 0;
    const std::string& path = res.paths.front();

    bool created = false;
    if (!WritePlaylistFile(path, PlaylistText(settings, toc, rows), &created)) {
        if (!created) {
            if (trace) trace->WriteLine("ERROR open file. Can't create playlist for WINAMP");
        } else if (trace) {
            trace->Write("ERROR writing file '%s'. Can't create playlist for WINAMP", path.c_str());
        }
        return 0;
    }
    if (trace) trace->Write("Wrote playlist '%s' successfully.", path.c_str());
    return 1;
}
