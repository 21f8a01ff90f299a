/*
 * Builds the text of a CUE sheet from a disc's tags, track positions and file names, and turns
 * layout words into CueLayout values and back. BuildCueSheet takes positions in blocks, 75 to the
 * second, and passes its lines through Writer, which holds the growing text. Disc lines come
 * first. The Single layout then puts the tracks under one FILE with times counted from imageStart,
 * while the Tracks layout restarts the times in each track's file.
 */
#include <appcore/CueSheet.h>

#include <bncommon/UiHost.h>

#include <algorithm>

namespace {

// A value inside double quotes: a quote cannot be escaped in a sheet, and a
// line break would start a command of its own.
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20; as
        // unsigned values they pass through, so UTF-8 text is kept.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"')
            out += '\'';
        else if (u < 0x20 || u == 0x7F)
            out += ' ';
        else
            out += c;
    }
    return out + "\"";
}

// A bare word (disc id, year, catalogue number, ISRC): letters and digits only.
std::string Word(const std::string& text)
{
    std::string out;
    for (char c : text)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) out += c;
    return out;
}

class Writer {
public:
    void Line(const std::string& text) { m_text += text + "\r\n"; }
    void Text(const char* indent, const char* command, const std::string& value)
    {
        if (!value.empty()) Line(std::string(indent) + command + " " + Quoted(value));
    }
    void Index(int number, int blocks) { Line(BnFormat("    INDEX %02d ", number) + CueTime(blocks)); }
    void File(const std::string& name) { Line("FILE " + Quoted(name) + " WAVE"); }
    void Track(const CueTrack& t)
    {
        Line(BnFormat("  TRACK %02d AUDIO", t.number));
        Text("    ", "TITLE", t.title);
        Text("    ", "PERFORMER", t.performer);
        const std::string isrc = Word(t.isrc);
        // Word has already dropped hyphens, so US-ABC-12-34567 arrives as the 12 characters
        // USABC1234567. Any other length leaves the line out.
        if (isrc.size() == 12) Line("    ISRC " + isrc);
        if (t.preEmphasis) Line("    FLAGS PRE");
    }
    std::string& Result() { return m_text; }

private:
    std::string m_text;
};

}  // namespace

const char* CueLayoutName(CueLayout layout)
{
    switch (layout) {
    case CueLayout::Tracks: return "tracks";
    case CueLayout::Single: return "single";
    case CueLayout::None: break;
    }
    return "none";
}

bool ParseCueLayout(const std::string& word, CueLayout& layout)
{
    for (CueLayout l : {CueLayout::None, CueLayout::Tracks, CueLayout::Single})
        if (word == CueLayoutName(l)) {
            // Set only on an exact, case-sensitive match; otherwise the caller's value stays as it
            // was.
            layout = l;
            return true;
        }
    return false;
}

std::string CueTime(int blocks)
{
    if (blocks < 0) blocks = 0;
    // A minute is 4500 blocks: 10000 blocks give 02:13:25.
    return BnFormat("%02d:%02d:%02d", blocks / 4500, blocks / 75 % 60, blocks % 75);
}

std::string BuildCueSheet(const CueDisc& disc, CueLayout layout)
{
    if (layout == CueLayout::None || disc.tracks.empty()) return {};
    Writer w;
    w.Text("", "REM GENRE", disc.genre);
    if (!Word(disc.year).empty()) w.Line("REM DATE " + Word(disc.year));
    if (!Word(disc.discId).empty()) w.Line("REM DISCID " + Word(disc.discId));
    w.Text("", "REM COMMENT", disc.comment);
    const std::string catalog = Word(disc.catalog);
    if (catalog.size() == 13) w.Line("CATALOG " + catalog);
    w.Text("", "PERFORMER", disc.performer);
    w.Text("", "TITLE", disc.title);

    if (layout == CueLayout::Single) {
        w.File(disc.imageFile);
        for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
            const CueTrack& t = disc.tracks[i];
            w.Track(t);
            const int base = disc.imageStart;
            if (t.pregapStart < t.start) {
                // The gap lies in the image only if it starts at or after base. With base and
                // start at 150 and pregapStart at 0, the sheet gets PREGAP 00:02:00 instead of a
                // negative INDEX 00.
                if (t.pregapStart >= base)
                    w.Index(0, t.pregapStart - base);
                else  // a gap the file does not hold (audio before track 1 not ripped)
                    w.Line("    PREGAP " + CueTime(t.start - std::max(t.pregapStart, 0)));
            }
            w.Index(1, t.start - base);
            // The entries are disc positions like start; numbering begins at 02 because 00 and 01
            // are the gap and the track start.
            for (std::size_t k = 0; k < t.indexes.size(); ++k) w.Index(static_cast<int>(k) + 2, t.indexes[k] - base);
        }
        return std::move(w.Result());
    }

    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        const CueTrack& t = disc.tracks[i];
        const bool gap = t.pregapStart < t.start;
        if (i == 0) {
            if (gap && !disc.hiddenFile.empty()) {
                // The hidden audio as a file of its own: track 1's INDEX 00.
                w.File(disc.hiddenFile);
                w.Track(t);
                w.Index(0, 0);
                w.File(t.file);
            } else {
                w.File(t.file);
                w.Track(t);
                if (gap) w.Line("    PREGAP " + CueTime(t.start - t.pregapStart));
            }
        } else if (gap) {
            // The gap closes the file of the track before.
            w.Track(t);
            // Still counted in the previous FILE, so TRACK must come before the new FILE line.
            // With the previous start at 10000 and this gap at 24850, INDEX 00 is 14850 blocks,
            // 03:18:00.
            w.Index(0, t.pregapStart - disc.tracks[i - 1].start);
            w.File(t.file);
        } else {
            w.File(t.file);
            w.Track(t);
        }
        w.Index(1, 0);
        for (std::size_t k = 0; k < t.indexes.size(); ++k) w.Index(static_cast<int>(k) + 2, t.indexes[k] - t.start);
    }
    return std::move(w.Result());
}
