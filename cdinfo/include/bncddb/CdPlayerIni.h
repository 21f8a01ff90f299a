#pragma once
// The CD information store: what is known about each disc, kept in two INI
// files in the data folder, keyed by the disc's media id.
//   cdplayer.ini         artist, title, numtracks, numplay, one title per audio track
//   cdplayerextcddb.ini  disc id, revision, changed flag, category, genre, year,
//                        extended texts, per-track offsets and lengths
// The component holds no state; reading or writing one disc reads the files' bytes and
// parses (and replaces) only that disc's section.
#include <bncddb/CddbTables.h>
#include <bnrecords/Toc.h>

#include <string>

class CCdPlayerIni {
public:
    static constexpr const char* kPlayerFile = "cdplayer.ini";
    static constexpr const char* kExtFile = "cdplayerextcddb.ini";

    /// Default texts; also the markers of information the user has not edited.
    static constexpr const char* kUnknownArtist = "Unknown Artist";
    static constexpr const char* kUnknownTitle = "Unknown Title";
    static constexpr const char* kTrackTitleFormat = "Title %02d";
    static constexpr const char* kDataTrackTitle = "DATA track";

    /// Writes the record's information to both files. May append the genre and
    /// year markers to szExtD and then sets bDataChanged. 1 when both files
    /// were written; 0 when one could not be replaced, or when one exists but
    /// cannot be read (then nothing is written and the record is unchanged).
    int WriteToIni(TOC& toc) const;
    /// Sets the default information, then fills the record from both files.
    /// False (defaults kept) when szMediaId is empty.
    bool ReadFromIni(TOC& toc) const;
    /// The default information for the record's tracks and audio flags.
    static void SetDefaults(TOC& toc);

    static int IsValidCategory(const std::string& name);
    static int IsValidGenre(const std::string& name);
    /// Index 0-10, or 255 when the name is not a category (case ignored).
    static unsigned char GetCategoryIndex(const std::string& name);
    /// Name of category 0-10; empty otherwise.
    static std::string GetCategoryName(unsigned char index);
    /// Code of the first genre row with that name (case ignored); 255 if none.
    static unsigned char GetGenreCode(const std::string& name);
    /// Name of the genre row with that code; empty if no row has it.
    static std::string GetGenreName(unsigned char code);

    /// Keeps dated copies of the two store files: at most one new generation
    /// per calendar day on which the live cdplayer.ini changed. Copies are
    /// named "<file>.001" (newest) to "<file>.<generations>" in `folder`
    /// (empty: the data folder) and keep their source's modification time.
    /// The program calls it when its main window closes, with its settings
    /// "CdiniBackup.Count" and "CdiniBackup.Path"; 0 generations does nothing.
    static void BackupCdPlayerIni(int generations, const std::string& folder);

    /// A frame count as "mm:ss.ff" (minutes = count / 4500, at least two digits each).
    static std::string BlockText(unsigned long blocks);
};
