#pragma once
// The cue sheet written beside a rip's files: the disc's tracks, their gaps
// and indexes, the catalogue number, ISRCs, pre-emphasis and the CD
// information, in one of the two layouts players and burners know.
#include <string>
#include <vector>

enum class CueLayout {
    None,    // no sheet
    Tracks,  // one file per track; each gap at the end of the track before it
    Single,  // one file of the whole disc
};
/// "none", "tracks", "single".
const char* CueLayoutName(CueLayout layout);
/// False for another word.
bool ParseCueLayout(const std::string& word, CueLayout& layout);

/// One audio track. Block addresses are counted from the start of the
/// program area (TOC start - 150).
struct CueTrack {
    int number = 0;
    int start = 0;              // INDEX 01
    int pregapStart = 0;        // INDEX 00; equal to `start` when there is no gap
    std::vector<int> indexes;   // INDEX 02, 03, ...
    bool preEmphasis = false;
    std::string isrc, title, performer;
    std::string file;           // Tracks: the file that begins at INDEX 01 (a name beside the sheet)
};

struct CueDisc {
    std::string catalog, title, performer, genre, year, discId, comment;
    std::vector<CueTrack> tracks;  // the audio tracks in order, each ending where the next begins
    std::string hiddenFile;        // Tracks: audio hidden before track 1, from block 0 ("" when not ripped)
    std::string imageFile;         // Single: the file of the disc
    int imageStart = 0;            // Single: the block the file begins with (0, or track 1's start)
};

/// The sheet's text (UTF-8, CR LF line ends). Texts from outside lose what
/// would break a line or a quoted value (control characters, double quotes).
/// Empty when there is nothing to describe or the layout is None.
std::string BuildCueSheet(const CueDisc& disc, CueLayout layout);

/// "mm:ss:ff" of a count of blocks (minutes may pass 59).
std::string CueTime(int blocks);
