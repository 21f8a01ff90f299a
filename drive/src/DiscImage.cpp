// Disc images: CUE sheets with BINARY and WAVE files, disc descriptions and
// synthetic discs.
#include <bnacmd/VirtualDrive.h>
#include <bncommon/TextCodec.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FlacReader.h"

namespace {

// Turns a CUE sheet or a plain-text disc description into a CDiscImage and then serves 2352-byte
// sectors from it. Load picks the reader by file extension; both readers end in the same two
// lists, the tracks and the extents, where an extent maps a run of block addresses to a file, to
// silence or to generated data. CueSheetParser works in two passes: Line collects tracks and
// files, and Layout opens the files and gives out addresses. ReadRaw and ReadRawRun look up the
// extent and fetch or build the bytes. A failed load returns null and explains itself in the error
// text.
int SectorSize(CueTrackMode mode)
{
    switch (mode) {
    case CueTrackMode::Mode1_2048:
        return 2048;
    case CueTrackMode::Mode2_2336:
        return 2336;
    // Audio and the two 2352-byte data modes, whose sectors lie in the file in full.
    default:
        return 2352;
    }
}

// Packs two decimal digits into a byte, so 59 becomes 0x59; it fits values from 0 to 99.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Sync pattern and header of a data sector; user data follows at byte 16.
void DataHeader(int lba, int mode, std::uint8_t* out)
{
    std::memset(out, 0, 16);
    // The sync pattern is a zero byte, ten of FFh and another zero. Clearing the 16 bytes first
    // leaves the two zeros in place.
    std::memset(out + 1, 0xFF, 10);
    // Block 0 lies two seconds, or 150 frames, into the disc's time count. Block 16 gives 166,
    // which is 00:02:16, and the header bytes 00h 02h 16h.
    const int abs = lba + 150;
    out[12] = Bcd(abs / 4500);
    out[13] = Bcd(abs / 75 % 60);
    out[14] = Bcd(abs % 75);
    out[15] = static_cast<std::uint8_t>(mode);
}

// Keeps the closing slash so that a file name can be appended directly; "/a/b.cue" gives "/a/". A
// path without a slash gives an empty text, which then means the current folder.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// An empty text or one with a sign fails. Callers rely on this, together with a limit on the
// length, before std::stoi or std::stoll, which throw on bad input.
bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

std::string Upper(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

// TooLong is kept apart from Bad so that a well-formed but excessive time gets a message of its
// own.
enum class TimeParse { Ok, Bad, TooLong };

// "mm:ss:ff" with digits only. Parts are read in 64 bits and the result is
// bounded by the longest disc, so no value from a sheet can wrap.
TimeParse ParseMsf(const std::string& text, int& frames)
{
    long long part[3] = {};
    std::size_t at = 0;
    for (int k = 0; k < 3; ++k) {
        // The last part takes the rest of the text, so a fourth part as in "1:2:3:4" leaves "3:4",
        // fails the digit test and makes the time Bad.
        const std::size_t end = k < 2 ? text.find(':', at) : text.size();
        if (end == std::string::npos) return TimeParse::Bad;
        const std::string digits = text.substr(at, end - at);
        if (!AllDigits(digits)) return TimeParse::Bad;
        // With nine digits at the most std::stoll cannot overflow. A longer number is TooLong in
        // the minutes and Bad in the seconds and frames, which have small limits anyway.
        if (digits.size() > 9) return k == 0 ? TimeParse::TooLong : TimeParse::Bad;
        part[k] = std::stoll(digits);
        at = end + 1;
    }
    if (part[1] > 59 || part[2] > 74) return TimeParse::Bad;
    // 75 frames make a second: "03:20:10" is (3 * 60 + 20) * 75 + 10 = 15010. frames is written
    // only when the result is accepted.
    const long long total = (part[0] * 60 + part[1]) * 75 + part[2];
    if (total > kMaxDiscBlocks) return TimeParse::TooLong;
    frames = static_cast<int>(total);
    return TimeParse::Ok;
}

// Opens a file the loader reads from, refusing anything that is not a
// regular file before it is opened (a FIFO would block the open for ever;
// a device or a folder has no sectors to serve).
int OpenRegular(const std::string& path, std::string& why)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) {
        why = "cannot open " + path;
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
        return -1;
    }
    // O_NONBLOCK matters if a FIFO takes the file's place after the stat: the open then returns
    // and the second look refuses it. The caller owns the descriptor that comes back.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = "cannot open " + path;
        return -1;
    }
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // replaced between the two looks
        ::close(fd);
        why = path + " is not a regular file";
        return -1;
    }
    return fd;
}

// Reads a whole text file (a sheet or a description) into lines.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& why)
{
    const int fd = OpenRegular(path, why);
    if (fd < 0) return false;
    std::string all;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            why = "cannot read " + path;
            return false;
        }
        if (n == 0) break;
        all.append(buf, static_cast<std::size_t>(n));
        // Tested after each chunk, so a huge file is given up after little more than 1 MiB instead
        // of being loaded whole.
        if (all.size() > (1u << 20)) {
            ::close(fd);
            why = path + " is larger than 1 MiB";
            return false;
        }
    }
    ::close(fd);
    std::size_t at = 0;
    while (at < all.size()) {
        const std::size_t nl = all.find('\n', at);
        const std::size_t end = nl == std::string::npos ? all.size() : nl;
        // A carriage return before the line feed stays in the line; both readers treat it as white
        // space between words. A line feed at the very end adds no empty line.
        lines.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

// Reads `size` bytes at `offset` completely; false on an error or end of file.
bool ReadAt(int fd, std::uint8_t* out, std::size_t size, long long offset, std::size_t& got)
{
    // got is kept up to date even when the read fails: ReadRawRun works out the failing block from
    // it, and OpenFile learns how much of a short header arrived.
    got = 0;
    while (got < size) {
        // pread takes the offset as an argument and leaves the descriptor's own position alone, so
        // reads through one descriptor do not disturb one another.
        const ssize_t n = ::pread(fd, out + got, size - got, static_cast<off_t>(offset + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool Exists(const std::string& path)
{
    // lstat does not follow links, so a link with a missing target counts as found here and is
    // reported later by OpenRegular, by name.
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// The one entry of `folder` whose name equals `name` without regard to
// ASCII case; empty when there is none or more than one.
std::string FoldedEntry(const std::string& folder, const std::string& name)
{
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return {};
    std::string found;
    int matches = 0;
    while (const dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ++matches;
        }
    }
    ::closedir(d);
    // Two entries such as a.wav and A.WAV leave the choice open, so neither is taken.
    return matches == 1 ? found : std::string();
}

// A FILE name as sheets written elsewhere give it: first as written, then
// with backslashes as folder separators, each component found without
// regard to case where the exact name is missing. Empty when nothing fits.
std::string FindSheetFile(const std::string& sheetFolder, const std::string& name)
{
    std::string path = name[0] == '/' ? name : sheetFolder + name;
    if (Exists(path)) return path;
    std::string rel = name;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    std::string at = rel[0] == '/' ? std::string("/") : sheetFolder;
    std::size_t pos = rel[0] == '/' ? 1 : 0;
    // Walks the name part by part and extends at, the path found so far. With a folder "Music" on
    // disk, "music\A.wav" first turns at into "Music/" below the sheet's folder and then looks for
    // A.wav in there.
    while (pos <= rel.size()) {
        std::size_t end = rel.find('/', pos);
        if (end == std::string::npos) end = rel.size();
        const std::string part = rel.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            at += "../";
            continue;
        }
        std::string next = at + part;
        if (!Exists(next)) {
            const std::string folded = FoldedEntry(at.empty() ? std::string() : at, part);
            if (folded.empty()) return {};
            next = at + folded;
        }
        at = end < rel.size() ? next + "/" : next;
        if (end >= rel.size()) return at;
    }
    // Reached when the last part is empty, "." or "..", so the name stands for a folder and not
    // for a file.
    return {};
}

// What a file holds, from its first bytes, for a message that says why it
// cannot be read as the sheet says.
std::string Holds(const std::uint8_t* h, std::size_t n)
{
    if (n >= 4 && std::memcmp(h, "fLaC", 4) == 0) return "FLAC data";
    if (n >= 4 && std::memcmp(h, "OggS", 4) == 0) return "Ogg data";
    if (n >= 3 && std::memcmp(h, "ID3", 3) == 0) return "MP3 data";
    // Eleven set bits mark the start of an MPEG audio frame in a file without an ID3 tag.
    if (n >= 2 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0) return "MP3 data";
    if (n >= 12 && std::memcmp(h, "FORM", 4) == 0 && std::memcmp(h + 8, "AIFF", 4) == 0) return "AIFF data";
    if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0 && std::memcmp(h + 8, "WAVE", 4) == 0) return "WAVE data";
    if (n == 0) return "nothing";
    return "data of an unknown kind";
}

}  // namespace

CDiscImage::Fd& CDiscImage::Fd::operator=(Fd&& o) noexcept
{
    if (this != &o) {
        // Closes the descriptor held so far before taking over the other; setting o.fd to -1 then
        // leaves one owner, so the descriptor is not closed twice.
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        o.fd = -1;
    }
    return *this;
}

CDiscImage::Fd::~Fd()
{
    if (fd >= 0) ::close(fd);
}

// Reads a CUE sheet line by line; every fault names file, line and reason.
class CueSheetParser {
public:
    // Writes straight into disc, which must outlive the parser. After a failed Parse the disc may
    // be half filled, so LoadCue drops it.
    CueSheetParser(const std::string& path, CDiscImage& disc) : m_path(path), m_disc(disc) {}

    bool Parse(std::string& error)
    {
        std::vector<std::string> lines;
        std::string why;
        if (!ReadLines(m_path, lines, why)) return Fail(error, 0, why);
        // A byte order mark would otherwise stick to the first word, and that command would be
        // refused as unknown.
        if (!lines.empty() && lines[0].rfind("\xEF\xBB\xBF", 0) == 0) lines[0].erase(0, 3);
        // Sheets written on Windows are mostly CP1252; one that is valid
        // UTF-8 throughout is read as UTF-8.
        m_utf8 = std::all_of(lines.begin(), lines.end(), [](const std::string& l) { return BnIsUtf8(l); });
        for (std::string& line : lines) {
            ++m_line;
            if (line.find('\0') != std::string::npos) return Fail(error, "the line holds a NUL byte");
            if (!Line(line, error)) return false;
        }
        // Faults found in Layout pass the line of the track or file concerned instead of the
        // running count.
        m_line = 0;
        if (m_tracks.empty()) return Fail(error, 0, "the sheet names no TRACK");
        return Layout(error);
    }

private:
    // A track as the sheet describes it. Its positions are frames within a file until Layout turns
    // them into block addresses in t.
    struct PTrack {
        DiscTrack t;
        int file = -1;
        int line = 0;
        // Frames from PREGAP, which no file holds; Layout places them as an extent without a file.
        int pregap = 0;
        std::map<int, int> index;  // index number -> frame in its file
        int gapInPreviousFile = -1;  // frame of INDEX 00 when it lies at the end of the previous FILE
    };
    struct PFile {
        std::string name;  // as the sheet gives it
        std::string type;  // BINARY, WAVE or FLAC
        int line = 0;
    };

    bool Fail(std::string& error, int line, const std::string& reason)
    {
        error = m_path + ":" + std::to_string(line) + ": " + reason;
        return false;
    }
    bool Fail(std::string& error, const std::string& reason) { return Fail(error, m_line, reason); }

    static std::vector<std::string> Tokens(const std::string& line)
    {
        std::vector<std::string> out;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
            if (i >= line.size()) break;
            std::string tok;
            if (line[i] == '"') {
                // A missing closing quote takes the rest of the line. Within quotes blanks are
                // kept, and "" yields an empty word that still counts, which is why FILE tests for
                // an empty name.
                const std::size_t end = line.find('"', i + 1);
                tok = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
                i = end == std::string::npos ? line.size() : end + 1;
            } else {
                while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) tok += line[i++];
            }
            out.push_back(tok);
        }
        return out;
    }

    bool Time(const std::string& cmd, const std::string& text, int& frames, std::string& error)
    {
        switch (ParseMsf(text, frames)) {
        case TimeParse::Ok:
            return true;
        case TimeParse::TooLong:
            return Fail(error, cmd + " time " + text + " lies beyond 100 minutes");
        default:
            return Fail(error, cmd == "INDEX" ? "INDEX needs a number and mm:ss:ff" : cmd + " needs mm:ss:ff");
        }
    }

    bool Text(const std::vector<std::string>& tok, const std::string& cmd, std::string& error)
    {
        if (tok.size() != 2) return Fail(error, cmd + " needs one text");
        // Counted in the sheet's own bytes, before accented CP1252 letters grow in the conversion
        // to UTF-8.
        if (tok[1].size() > 160) return Fail(error, cmd + " is longer than 160 bytes");
        std::string* field = nullptr;
        // Before the first TRACK the text belongs to the disc, afterwards to the track read last.
        if (m_tracks.empty()) {
            field = cmd == "TITLE" ? &m_disc.m_cdText.title
                    : cmd == "PERFORMER" ? &m_disc.m_cdText.performer
                                         : &m_disc.m_cdText.songwriter;
        } else {
            DiscTrack& t = m_tracks.back().t;
            field = cmd == "TITLE" ? &t.title : cmd == "PERFORMER" ? &t.performer : &t.songwriter;
        }
        *field = m_utf8 ? tok[1] : BnCp1252ToUtf8(tok[1]);
        return true;
    }

    bool Rem(const std::vector<std::string>& tok, std::string& error)
    {
        if (tok.size() >= 2 && Upper(tok[1]) == "FAULT") {
            std::string why;
            // Drive faults travel inside a remark; the words after FAULT go to the same statement
            // parser that LoadDescription uses.
            if (!ParseDriveFaultStatement(std::vector<std::string>(tok.begin() + 2, tok.end()), m_disc.m_faults, why))
                return Fail(error, why);
            return true;
        }
        if (tok.size() < 2 || Upper(tok[1]) != "SESSION") return true;  // other remarks are read over
        if (tok.size() != 3 || !AllDigits(tok[2]) || tok[2].size() > 2)
            return Fail(error, "REM SESSION needs a number between 1 and 99");
        const int session = std::stoi(tok[2]);
        const int current = m_tracks.empty() ? 1 : m_session;
        // The number may repeat or rise by one: in session 2 both 2 and 3 pass, 1 and 4 do not.
        // Before the first track just 1 is accepted.
        if (session < 1 || session < current || (m_tracks.empty() && session != 1) || session > current + 1)
            return Fail(error, "session " + tok[2] + " does not follow session " + std::to_string(current));
        // Takes effect with the next TRACK, which copies it; tracks already read keep theirs.
        m_session = session;
        return true;
    }

    bool Line(const std::string& line, std::string& error)
    {
        const auto tok = Tokens(line);
        if (tok.empty()) return true;
        const std::string cmd = Upper(tok[0]);
        if (cmd == "REM") return Rem(tok, error);
        if (cmd == "CDTEXTFILE") return true;
        if (cmd == "TITLE" || cmd == "PERFORMER" || cmd == "SONGWRITER") return Text(tok, cmd, error);
        if (cmd == "CATALOG") {
            if (tok.size() != 2 || tok[1].size() != 13 || !AllDigits(tok[1])) return Fail(error, "CATALOG needs 13 digits");
            m_disc.m_mcn = tok[1];
            return true;
        }
        if (cmd == "FILE") {
            if (tok.size() != 3) return Fail(error, "FILE needs a name and a type");
            const std::string type = Upper(tok[2]);
            if (type != "BINARY" && type != "WAVE" && type != "FLAC")
                return Fail(error, "FILE type " + tok[2] + " is not supported (BINARY, WAVE or FLAC)");
            if (tok[1].empty()) return Fail(error, "FILE needs a name");
            // Just noted here. The file is opened in Layout, after the whole sheet has been read
            // without a fault.
            m_files.push_back(PFile{tok[1], type, m_line});
            return true;
        }
        if (cmd == "TRACK") {
            if (m_files.empty()) return Fail(error, "TRACK before any FILE");
            if (tok.size() != 3) return Fail(error, "TRACK needs a number and a mode");
            if (!AllDigits(tok[1]) || tok[1].size() > 2 || std::stoi(tok[1]) < 1)
                return Fail(error, "track number " + tok[1] + " is not between 1 and 99");
            const int number = std::stoi(tok[1]);
            // The first track may carry a number above 1; the ones after it must count up without
            // a gap.
            if (!m_tracks.empty() && number != m_tracks.back().t.number + 1)
                return Fail(error, "track " + tok[1] + " does not follow track " +
                                       std::to_string(m_tracks.back().t.number));
            PTrack t;
            t.t.number = number;
            t.t.session = m_session;
            t.file = static_cast<int>(m_files.size()) - 1;
            t.line = m_line;
            const std::string mode = Upper(tok[2]);
            if (mode == "AUDIO")
                t.t.mode = CueTrackMode::Audio;
            else if (mode == "MODE1/2048")
                t.t.mode = CueTrackMode::Mode1_2048;
            else if (mode == "MODE1/2352")
                t.t.mode = CueTrackMode::Mode1_2352;
            else if (mode == "MODE2/2336")
                t.t.mode = CueTrackMode::Mode2_2336;
            else if (mode == "MODE2/2352")
                t.t.mode = CueTrackMode::Mode2_2352;
            else
                return Fail(error, "track mode " + tok[2] + " is not supported");
            if (!t.t.IsAudio()) {
                // Bit 2 of the control field marks a data track; FLAGS may add other bits to it.
                t.t.control = 0x04;
                if (m_files.back().type != "BINARY")
                    return Fail(error, "a data track cannot come from a " + m_files.back().type + " file");
            }
            m_tracks.push_back(t);
            return true;
        }
        // An unknown command also ends here while there is no track.
        if (m_tracks.empty()) return Fail(error, cmd + " before any TRACK");
        PTrack& t = m_tracks.back();
        if (cmd == "INDEX") {
            int frames = 0;
            if (tok.size() != 3) return Fail(error, "INDEX needs a number and mm:ss:ff");
            if (!Time(cmd, tok[2], frames, error)) return false;
            if (!AllDigits(tok[1]) || tok[1].size() > 2)
                return Fail(error, "index number " + tok[1] + " is not between 0 and 99");
            const int number = std::stoi(tok[1]);
            const int file = static_cast<int>(m_files.size()) - 1;
            // INDEX 00 at the end of one file and INDEX 01 at the start of the
            // next: the layout of rips that append each gap to the track before.
            if (t.file == file - 1 && number == 1 && t.index.size() == 1 && t.index.count(0) &&
                t.gapInPreviousFile < 0 && t.t.IsAudio() && t.pregap == 0) {
                // Take INDEX 00 03:10:00 in the first file and INDEX 01 00:00:00 in the second.
                // The gap is remembered as frame 14250 of the first file, and the track moves to
                // the second. Without clearing the index map the checks below would refuse frame 0
                // as not lying after 14250.
                t.gapInPreviousFile = t.index[0];
                t.index.clear();
                t.file = file;
            }
            if (t.file != file && number <= 1)
                return Fail(error, "INDEX " + tok[1] + " belongs to another FILE than its TRACK");
            if (t.file != static_cast<int>(m_files.size()) - 1)
                return Fail(error, "a track that spans two files is not supported");
            // Numbers run on without holes, starting at 0 or 1. IndexAt relies on it, as the
            // finished track keeps index positions without their numbers.
            if (!t.index.empty() && number != t.index.rbegin()->first + 1)
                return Fail(error, "INDEX " + tok[1] + " is out of order");
            if (t.index.empty() && number > 1) return Fail(error, "INDEX " + tok[1] + " comes before INDEX 01");
            if (!t.index.empty() && frames <= t.index.rbegin()->second)
                return Fail(error, "INDEX " + tok[1] + " does not lie after the index before it");
            // Times count from the start of a file, so the comparison with the track before makes
            // sense only within the same file.
            if (m_tracks.size() > 1 && t.index.empty()) {
                const PTrack& prev = m_tracks[m_tracks.size() - 2];
                if (prev.file == t.file && !prev.index.empty() && frames <= prev.index.rbegin()->second)
                    return Fail(error, "INDEX " + tok[1] + " does not lie after the previous track");
            }
            t.index[number] = frames;
            return true;
        }
        if (cmd == "PREGAP") {
            int frames = 0;
            if (tok.size() != 2) return Fail(error, "PREGAP needs mm:ss:ff");
            if (!Time(cmd, tok[1], frames, error)) return false;
            if (!t.index.empty()) return Fail(error, "PREGAP after INDEX");
            t.pregap = frames;
            return true;
        }
        if (cmd == "POSTGAP") return Fail(error, "POSTGAP is not supported");
        if (cmd == "ISRC") {
            // Written with hyphens (CC-XXX-YY-NNNNN) by some tools: taken
            // without them. One that is still no ISRC is read over.
            std::string isrc = tok.size() == 2 ? tok[1] : std::string();
            isrc.erase(std::remove(isrc.begin(), isrc.end(), '-'), isrc.end());
            if (tok.size() != 2 || isrc.size() != 12 ||
                !std::all_of(isrc.begin(), isrc.end(), [](unsigned char c) { return std::isalnum(c); })) {
                // A faulty ISRC costs the track its code but does not stop the load.
                m_disc.m_warnings.push_back(m_path + ":" + std::to_string(m_line) + ": ISRC " +
                                            (tok.size() > 1 ? tok[1] : std::string()) +
                                            " is not 12 letters or digits; the track has no ISRC");
                return true;
            }
            t.t.isrc = Upper(isrc);
            return true;
        }
        // Adds bits to the control field: DCP and PRE on an audio track give 02h | 01h = 03h. SCMS
        // is accepted but sets no bit.
        if (cmd == "FLAGS") {
            for (std::size_t i = 1; i < tok.size(); ++i) {
                const std::string f = Upper(tok[i]);
                if (f == "DCP")
                    t.t.control |= 0x02;
                else if (f == "PRE")
                    t.t.control |= 0x01;
                else if (f == "4CH")
                    t.t.control |= 0x08;
                else if (f != "SCMS")
                    return Fail(error, "unknown flag " + tok[i]);
            }
            return true;
        }
        return Fail(error, "unknown command " + tok[0]);
    }

    // Opens every file and places the tracks on the disc. All positions are
    // 64-bit until they are known to lie within the longest disc.
    bool Layout(std::string& error)
    {
        // Comes first because the code below takes the first and last index of a track without
        // testing for an empty map.
        for (const PTrack& t : m_tracks)
            if (!t.index.count(1)) return Fail(error, t.line, "track " + std::to_string(t.t.number) + " has no INDEX 01");
        // The next free block address. It moves forward only, so the extents come out sorted, as
        // the search in ExtentAt needs.
        long long cursor = 0;
        int session = 1;
        const std::string tooLong = "the disc is longer than 100 minutes";
        // Puts `blocks` of a file (or of silence: fileIdx -1) at the cursor.
        auto addExtent = [&](long long blocks, int fileIdx, long long offset, int size, CueTrackMode mode) {
            CDiscImage::Extent e;
            e.firstLba = static_cast<int>(cursor);
            e.blocks = static_cast<int>(blocks);
            e.fileIndex = fileIdx;
            e.offset = offset;
            e.sectorSize = size;
            e.mode = mode;
            m_disc.m_extents.push_back(e);
            cursor += blocks;
        };
        for (std::size_t f = 0; f < m_files.size(); ++f) {
            CDiscImage::File file;
            if (!OpenFile(m_files[f], file, error)) return false;
            const int fileIndex = static_cast<int>(m_disc.m_files.size());
            m_disc.m_files.push_back(std::move(file));
            // Refers into a vector, so it holds until the next push_back, that is for this round
            // of the loop.
            const CDiscImage::File& ff = m_disc.m_files.back();

            // Pointers into m_tracks stay valid because that list no longer grows.
            std::vector<PTrack*> tracks;
            for (PTrack& t : m_tracks)
                if (t.file == static_cast<int>(f)) tracks.push_back(&t);
            // The track of the next file whose INDEX 00 lies at the end of this one.
            PTrack* gapOwner = nullptr;
            for (PTrack& t : m_tracks)
                if (t.file == static_cast<int>(f) + 1 && t.gapInPreviousFile >= 0) gapOwner = &t;
            // A file that holds nothing but the next track's pre-gap (audio
            // hidden before track 1, ripped to a file of its own) has no track.
            if (tracks.empty() && !(gapOwner && gapOwner->gapInPreviousFile == 0))
                return Fail(error, m_files[f].line, "FILE without TRACK");
            // Two positions in the file run side by side, because tracks may differ in sector
            // size. After 1000 blocks of 2048 bytes byte is 2048000, where frame 1000 times 2352
            // would be 2352000.
            long long byte = 0;
            long long framePos = 0;
            for (std::size_t k = 0; k < tracks.size(); ++k) {
                PTrack& t = *tracks[k];
                const int size = SectorSize(t.t.mode);
                const long long first = t.index.begin()->second;
                long long spanEnd;
                // A track's span runs to the next track's first index, to the start of the gap
                // that belongs to the next file's track, or to the end of the file.
                if (k + 1 < tracks.size()) {
                    spanEnd = tracks[k + 1]->index.begin()->second;
                } else if (gapOwner) {
                    spanEnd = gapOwner->gapInPreviousFile;
                } else {
                    // What follows the first index, counted in whole blocks: 2352500 remaining
                    // bytes of audio give 1000 blocks, and the last 500 bytes are dropped. A file
                    // that ends too early leaves 0 or less, which max turns into an empty span
                    // that the next test refuses.
                    const long long remaining = ff.dataSize - byte - (first - framePos) * size;
                    spanEnd = first + std::max<long long>(0, remaining / size);
                }
                if (spanEnd <= t.index.rbegin()->second)
                    return Fail(error, t.line, "track " + std::to_string(t.t.number) + " ends before its last INDEX (" +
                                                   ff.path + " is too short)");
                // Tested before add, so that the casts to int in addExtent get numbers within
                // range.
                if (spanEnd - framePos > kMaxDiscBlocks) return Fail(error, t.line, tooLong);
                auto add = [&](long long blocks, int fileIdx, long long offset) {
                    addExtent(blocks, fileIdx, ff.dataOffset + offset, size, t.t.mode);
                };
                if (t.t.session != session) {  // the previous session's lead-out, then this one's lead-in
                    // Such a gap was placed together with the former file, so it would end up
                    // ahead of the lead-out, in the wrong session.
                    if (t.gapInPreviousFile >= 0)
                        return Fail(error, t.line, "track " + std::to_string(t.t.number) +
                                                       " opens a session but its INDEX 00 lies in the FILE before");
                    m_disc.m_sessionLeadOuts.push_back(static_cast<int>(cursor));
                    // The session gap moves the cursor without adding an extent, so ExtentAt finds
                    // nothing there and reads fail.
                    cursor += kSessionGapBlocks;
                    session = t.t.session;
                    if (first == framePos && t.pregap == 0) t.pregap = 150;  // the first track's 2-second pre-gap
                }
                // A track whose gap lies in the previous file got its pregapStart while that file
                // was laid out.
                if (t.gapInPreviousFile < 0) t.t.pregapStart = static_cast<int>(cursor);
                // Happens with a file's first track, since a later one starts where the span
                // before it ended. INDEX 01 at 00:02:00 without INDEX 00 gives 150 blocks here.
                if (first > framePos) {  // file data before the track's first index: part of its pre-gap
                    add(first - framePos, fileIndex, byte);
                    byte += (first - framePos) * size;
                }
                // byte stays where it is, as these blocks come from no file.
                if (t.pregap > 0) add(t.pregap, -1, 0);
                if (cursor + (spanEnd - first) > kMaxDiscBlocks) return Fail(error, t.line, tooLong);
                const long long spanStart = cursor;
                add(spanEnd - first, fileIndex, byte);
                byte += (spanEnd - first) * size;
                framePos = spanEnd;
                for (const auto& [number, frame] : t.index) {
                    // INDEX 00 is left out, so element 0 of indexes is INDEX 01.
                    if (number == 0) continue;
                    // With INDEX 00 at frame 1000, INDEX 01 at 1150 and the span placed at block
                    // 5000, the track starts at 5000 + 150 = 5150.
                    const int lba = static_cast<int>(spanStart + (frame - first));
                    if (number == 1) t.t.start = lba;
                    t.t.indexes.push_back(lba);
                }
            }
            if (gapOwner) {  // the rest of this file: the next track's pre-gap
                const int size = SectorSize(gapOwner->t.mode);
                // byte stands where the last span ended, or at 0 in a file without tracks, where
                // the whole file becomes the gap.
                const long long blocks = (ff.dataSize - byte) / size;
                if (blocks <= 0)
                    return Fail(error, gapOwner->line, "INDEX 00 of track " + std::to_string(gapOwner->t.number) +
                                                           " lies at or after the end of " + ff.path);
                if (cursor + blocks > kMaxDiscBlocks) return Fail(error, gapOwner->line, tooLong);
                gapOwner->t.pregapStart = static_cast<int>(cursor);
                addExtent(blocks, fileIndex, ff.dataOffset + byte, size, gapOwner->t.mode);
            }
        }
        m_disc.m_leadOut = static_cast<int>(cursor);
        // The last session ends where the disc ends, and its lead-out joins the list that
        // SessionLeadOut reads.
        m_disc.m_sessionLeadOuts.push_back(m_disc.m_leadOut);
        for (const PTrack& t : m_tracks) m_disc.m_tracks.push_back(t.t);
        return true;
    }

    // Finds and opens a FILE of the sheet; WAVE and FLAC files are told apart
    // by their content, since many sheets say WAVE for FLAC data.
    bool OpenFile(const PFile& pf, CDiscImage::File& file, std::string& error)
    {
        const std::string folder = FolderOf(m_path);
        std::string path = FindSheetFile(folder, pf.name);
        // In a sheet that is not UTF-8 the name is tried with its raw bytes first and then
        // converted, since the folder may hold either form.
        if (path.empty() && !m_utf8) path = FindSheetFile(folder, BnCp1252ToUtf8(pf.name));
        // Nothing was found: the path as written goes on to OpenRegular, whose message then names
        // the file the sheet asked for.
        if (path.empty()) path = pf.name[0] == '/' ? pf.name : folder + pf.name;
        file.path = path;
        std::string why;
        file.fd = CDiscImage::Fd(OpenRegular(file.path, why));
        if (file.fd.fd < 0) return Fail(error, pf.line, why);
        struct stat st{};
        ::fstat(file.fd.fd, &st);
        file.dataSize = static_cast<long long>(st.st_size);
        if (pf.type == "BINARY") return true;
        std::uint8_t h[12] = {};
        std::size_t got = 0;
        ReadAt(file.fd.fd, h, sizeof h, 0, got);
        if (got >= 4 && std::memcmp(h, "fLaC", 4) == 0) {
            auto flac = CFlacReader::Open(file.fd.fd, file.path, why);
            if (!flac) return Fail(error, pf.line, why);
            file.dataOffset = 0;
            // Offsets and sizes of a FLAC file count decoded PCM bytes, not bytes in the file, so
            // Layout can place it like a WAVE file.
            file.dataSize = flac->PcmBytes();
            file.flac = std::move(flac);
            return true;
        }
        if (got < 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
            return Fail(error, pf.line, file.path + " is not a WAVE or FLAC file: it holds " + Holds(h, got));
        return WaveData(file, error, pf.line);
    }

    // Walks the RIFF chunks in 64 bits: a chunk size near 4 GiB neither wraps
    // the position nor sends the walk back to where it was.
    bool WaveData(CDiscImage::File& file, std::string& error, int line)
    {
        std::size_t got = 0;
        bool fmtOk = false;
        long long pos = 12;
        while (true) {
            std::uint8_t c[8];
            if (!ReadAt(file.fd.fd, c, 8, pos, got)) break;
            const std::uint32_t size = c[4] | c[5] << 8 | c[6] << 16 | static_cast<std::uint32_t>(c[7]) << 24;
            if (std::memcmp(c, "fmt ", 4) == 0) {
                std::uint8_t f[16];
                if (size < 16 || !ReadAt(file.fd.fd, f, 16, pos + 8, got)) break;
                const int format = f[0] | f[1] << 8, channels = f[2] | f[3] << 8, bits = f[14] | f[15] << 8;
                const long rate = f[4] | f[5] << 8 | f[6] << 16 | static_cast<long>(f[7]) << 24;
                if (format != 1 || channels != 2 || bits != 16 || rate != 44100)
                    return Fail(error, line, file.path + " is not 16-bit 44.1 kHz stereo PCM");
                fmtOk = true;
            } else if (std::memcmp(c, "data", 4) == 0) {
                // A data chunk ahead of fmt is refused, as its format would be unknown.
                if (!fmtOk) break;
                file.dataOffset = pos + 8;
                // The header may claim more than the file holds; the smaller figure wins. On the
                // right-hand side dataSize is still the size of the whole file.
                file.dataSize = std::min<long long>(size, file.dataSize - file.dataOffset);
                return true;
            }
            // Chunks are padded to an even length: a 25-byte chunk at 36 leads to 36 + 8 + 25 + 1
            // = 70. The 8 header bytes make the walk move on even for an empty chunk.
            const long long next = pos + 8 + static_cast<long long>(size) + (size & 1);
            if (next > file.dataSize)
                return Fail(error, line, file.path + " has a chunk that runs past the end of the file");
            pos = next;
        }
        return Fail(error, line, file.path + " has no usable fmt and data chunks");
    }

    std::string m_path;
    CDiscImage& m_disc;
    // The line being read, counted from 1; 0 stands for faults of the sheet as a whole.
    int m_line = 0;
    int m_session = 1;
    // Decides whether texts are converted from CP1252 and whether OpenFile makes its second
    // attempt at a name.
    bool m_utf8 = true;
    std::vector<PFile> m_files;
    std::vector<PTrack> m_tracks;
};

std::shared_ptr<CDiscImage> CDiscImage::LoadCue(const std::string& cuePath, std::string& error)
{
    auto disc = std::make_shared<CDiscImage>();
    disc->m_path = cuePath;
    CueSheetParser parser(cuePath, *disc);
    if (!parser.Parse(error)) return nullptr;
    return disc;
}

bool CDiscImage::HasCdText() const
{
    if (!m_cdText.title.empty() || !m_cdText.performer.empty() || !m_cdText.songwriter.empty()) return true;
    return std::any_of(m_tracks.begin(), m_tracks.end(), [](const DiscTrack& t) {
        return !t.title.empty() || !t.performer.empty() || !t.songwriter.empty();
    });
}

// Sessions count from 1. A number outside the list gives the lead-out of the disc.
int CDiscImage::SessionLeadOut(int session) const
{
    if (session < 1 || session > static_cast<int>(m_sessionLeadOuts.size())) return m_leadOut;
    return m_sessionLeadOuts[static_cast<std::size_t>(session - 1)];
}

// Tells whether a whole run lies on the disc and touches no gap between sessions. The sum is taken
// in 64 bits, so a large lba plus count cannot wrap.
bool CDiscImage::Readable(int lba, int count) const
{
    if (lba < 0 || count < 0 || static_cast<long long>(lba) + count > m_leadOut) return false;
    for (std::size_t i = 1; i < m_tracks.size(); ++i) {
        if (m_tracks[i].session == m_tracks[i - 1].session) continue;
        const int gapStart = SessionLeadOut(m_tracks[i - 1].session);
        const int gapEnd = m_tracks[i].pregapStart;
        // A gap reaches from one session's lead-out to the pre-gap of the next session's first
        // track. If it starts at 10000, ten blocks from 9990 pass and eleven are refused.
        if (lba < gapEnd && lba + count > gapStart) return false;
    }
    return true;
}

const DiscTrack* CDiscImage::TrackAt(int lba) const
{
    if (!Readable(lba, 1)) return nullptr;
    // Ends up at the last track whose pre-gap has begun, so a pre-gap counts to the track that
    // follows it. This needs the tracks in ascending order of address.
    const DiscTrack* found = m_tracks.empty() ? nullptr : &m_tracks.front();
    for (const DiscTrack& t : m_tracks)
        if (t.pregapStart <= lba) found = &t;
    return found;
}

// 0 stands for the pre-gap. With indexes at 5150 and 9000, block 5100 gives 0, block 6000 gives 1
// and block 9000 gives 2.
int CDiscImage::IndexAt(const DiscTrack& track, int lba) const
{
    int index = 0;
    for (std::size_t i = 0; i < track.indexes.size(); ++i)
        if (lba >= track.indexes[i]) index = static_cast<int>(i) + 1;
    return index;
}

void CDiscImage::SyntheticAudio(int lba, std::uint8_t* out)
{
    // A different, reproducible value in every byte pair of every block.
    for (int i = 0; i < 1176; ++i) {
        // Unsigned 32-bit arithmetic wraps in a defined way, so a block yields the same bytes on
        // each run. The 1176 pairs fill 2352 bytes.
        const std::uint32_t v = static_cast<std::uint32_t>(lba) * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
        out[2 * i] = static_cast<std::uint8_t>(v >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 19);
    }
}

const CDiscImage::Extent* CDiscImage::ExtentAt(int lba) const
{
    if (lba < 0 || lba >= m_leadOut) return nullptr;
    // Finds the first extent that starts after lba; the one before it is the candidate. With
    // extents from 0 to 149 and from 150 on, block 200 leads to the second. The last line then
    // rejects a block in a hole behind the candidate, as between two sessions.
    auto it = std::upper_bound(m_extents.begin(), m_extents.end(), lba,
                               [](int v, const Extent& e) { return v < e.firstLba; });
    if (it == m_extents.begin()) return nullptr;
    const Extent& e = *(it - 1);
    return lba < e.firstLba + e.blocks ? &e : nullptr;
}

// Delivers 2352 bytes whatever the sector size in the file, so out must have room for them. After
// a failed file read out may be partly written.
bool CDiscImage::ReadRaw(int lba, std::uint8_t* out) const
{
    const Extent* found = ExtentAt(lba);
    if (!found) return false;
    const Extent& e = *found;
    const bool audio = e.mode == CueTrackMode::Audio;
    if (e.synthetic) {
        if (audio) {
            SyntheticAudio(lba, out);
        } else {
            DataHeader(lba, 1, out);
            // The rest of the sector is a running pattern from the block address and the byte's
            // place, cut to 8 bits: byte 16 of block 0 is 10h.
            for (int i = 16; i < 2352; ++i) out[i] = static_cast<std::uint8_t>(lba + i);
        }
        return true;
    }
    if (e.fileIndex < 0) {  // a pre-gap that no file holds: silence or empty data
        std::memset(out, 0, 2352);
        if (!audio) DataHeader(lba, e.mode == CueTrackMode::Mode1_2048 || e.mode == CueTrackMode::Mode1_2352 ? 1 : 2, out);
        return true;
    }
    const File& f = m_files[static_cast<std::size_t>(e.fileIndex)];
    // For an extent at block 150 with offset 44 and 2352-byte sectors, block 200 lies at 44 + 50 *
    // 2352 = 117644.
    const long long at = e.offset + static_cast<long long>(lba - e.firstLba) * e.sectorSize;
    std::uint8_t* dst = out;
    if (e.sectorSize == 2048) {
        DataHeader(lba, 1, out);
        dst = out + 16;
        // 16 header bytes and 2048 of user data end at 2064. The other 288, where a pressed sector
        // has its check data, are zero as the file has none.
        std::memset(out + 2064, 0, 288);
    } else if (e.sectorSize == 2336) {
        // The file lacks just the 16 leading bytes here, and 16 + 2336 fills the sector.
        DataHeader(lba, 2, out);
        dst = out + 16;
    }
    std::size_t got = 0;
    return ReadFile(f, dst, static_cast<std::size_t>(e.sectorSize), at, got);
}

bool CDiscImage::ReadFile(const File& f, std::uint8_t* out, std::size_t size, long long offset, std::size_t& got)
{
    if (!f.flac) return ReadAt(f.fd.fd, out, size, offset, got);
    // A FLAC read counts as whole or nothing: after a failure got is 0 and no part is credited.
    got = 0;
    if (!f.flac->Read(out, size, offset)) return false;
    got = size;
    return true;
}

// Reads count blocks and places them stride bytes apart in out. On failure failedLba names the
// block at fault, and the blocks before it have been written.
bool CDiscImage::ReadRawRun(int lba, int count, std::uint8_t* out, std::size_t stride, int& failedLba) const
{
    int i = 0;
    while (i < count) {
        const int at = lba + i;
        const Extent* e = ExtentAt(at);
        if (!e) {
            failedLba = at;
            return false;
        }
        // Goes no further than the current extent, so a run across several extents is read piece
        // by piece.
        const int n = std::min(count - i, e->firstLba + e->blocks - at);
        std::uint8_t* dst = out + static_cast<std::size_t>(i) * stride;
        // One read serves the whole piece when file and output both hold 2352-byte sectors back to
        // back. Otherwise ReadRaw builds them one at a time.
        if (stride == 2352 && e->fileIndex >= 0 && e->sectorSize == 2352 && !e->synthetic) {
            const File& f = m_files[static_cast<std::size_t>(e->fileIndex)];
            std::size_t got = 0;
            if (!ReadFile(f, dst, static_cast<std::size_t>(n) * 2352,
                          e->offset + static_cast<long long>(at - e->firstLba) * 2352, got)) {
                // Whole blocks that arrived count as good: after 5000 bytes got / 2352 is 2, and
                // the third block is at fault.
                failedLba = at + static_cast<int>(got / 2352);
                return false;
            }
        } else {
            for (int k = 0; k < n; ++k)
                if (!ReadRaw(at + k, dst + static_cast<std::size_t>(k) * stride)) {
                    failedLba = at + k;
                    return false;
                }
        }
        i += n;
    }
    return true;
}

// Lays out generated tracks along a cursor, as Layout does for files. It does not check lengths or
// numbers itself; LoadDescription does so beforehand.
std::shared_ptr<CDiscImage> CDiscImage::Synthetic(const std::vector<SyntheticTrack>& tracks, int firstTrack,
                                                  const std::string& mcn)
{
    auto disc = std::make_shared<CDiscImage>();
    disc->m_mcn = mcn;
    disc->m_path = "synthetic";
    int cursor = 0;
    int number = firstTrack;
    int session = tracks.empty() ? 1 : tracks.front().session;
    for (const SyntheticTrack& s : tracks) {
        int pregap = s.pregap;
        if (s.session != session) {
            disc->m_sessionLeadOuts.push_back(cursor);
            cursor += kSessionGapBlocks;
            session = s.session;
            // The first track of a later session gets a pre-gap of at least 150 blocks;
            // LoadDescription counts it the same way.
            pregap = std::max(pregap, 150);
        }
        DiscTrack t;
        t.number = number++;
        t.session = s.session;
        t.mode = s.data ? CueTrackMode::Mode1_2048 : CueTrackMode::Audio;
        t.control = s.data ? 0x04 : 0x00;
        t.pregapStart = cursor;
        t.start = cursor + pregap;
        t.indexes.push_back(t.start);
        t.isrc = s.isrc;
        Extent e;
        e.firstLba = cursor;
        // One extent covers pre-gap and track, so the pre-gap too holds generated data and not
        // silence.
        e.blocks = pregap + s.blocks;
        e.mode = t.mode;
        e.synthetic = true;
        disc->m_extents.push_back(e);
        cursor += e.blocks;
        disc->m_tracks.push_back(t);
    }
    disc->m_leadOut = cursor;
    disc->m_sessionLeadOuts.push_back(cursor);
    return disc;
}

std::shared_ptr<CDiscImage> CDiscImage::LoadDescription(const std::string& path, std::string& error)
{
    auto fail = [&](int line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": " + why;
        return std::shared_ptr<CDiscImage>();
    };
    std::vector<std::string> lines;
    std::string why;
    if (!ReadLines(path, lines, why)) return fail(0, why);
    // A length: blocks (up to 7 digits) or mm:ss:ff; 1 when too long, 0 when malformed.
    auto length = [](const std::string& text, int& blocks) {
        // The result 2 stands for a good length, and blocks is then set. For plain numbers the
        // limit of 7 digits keeps std::stoi in range.
        if (text.find(':') != std::string::npos) {
            const TimeParse r = ParseMsf(text, blocks);
            return r == TimeParse::Ok ? 2 : r == TimeParse::TooLong ? 1 : 0;
        }
        if (!AllDigits(text)) return 0;
        if (text.size() > 7) return 1;
        blocks = std::stoi(text);
        return blocks > kMaxDiscBlocks ? 1 : 2;
    };
    const std::string tooLong = "the disc is longer than 100 minutes";
    std::vector<SyntheticTrack> tracks;
    int first = 1;
    int session = 1;
    std::string mcn;
    int number = 0;
    long long total = 0;
    DriveFaults faults;
    for (std::string line : lines) {
        ++number;
        if (line.find('\0') != std::string::npos) return fail(number, "the line holds a NUL byte");
        // A # starts a comment wherever it stands in the line; a line left empty is skipped but
        // has already been counted.
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> tok;
        for (std::string w; words >> w;) tok.push_back(w);
        if (tok.empty()) continue;
        const std::string cmd = Upper(tok[0]);
        if (cmd == "FIRST") {
            if (tok.size() != 2 || !tracks.empty()) return fail(number, "FIRST needs a number and comes before the tracks");
            first = AllDigits(tok[1]) && tok[1].size() <= 2 ? std::stoi(tok[1]) : 0;
            if (first < 1 || first > 99) return fail(number, "the first track number is not between 1 and 99");
        } else if (cmd == "CATALOG") {
            if (tok.size() != 2 || tok[1].size() != 13 || !AllDigits(tok[1])) return fail(number, "CATALOG needs 13 digits");
            mcn = tok[1];
        } else if (cmd == "SESSION") {
            // The number is optional. A malformed one becomes 0, which cannot equal session + 1
            // and so is refused.
            const int next = tok.size() == 2 && AllDigits(tok[1]) && tok[1].size() <= 2 ? std::stoi(tok[1]) : 0;
            if (tok.size() > 2 || (tok.size() == 2 && next != session + 1))
                return fail(number, "SESSION takes the number that follows session " + std::to_string(session));
            // A session must hold at least one track before the next begins, so SESSION can
            // neither open the description nor stand twice in a row.
            if (tracks.empty() || tracks.back().session != session)
                return fail(number, "SESSION comes after the tracks of the session before it");
            ++session;
            total += kSessionGapBlocks;
        } else if (cmd == "FAULT") {
            if (!ParseDriveFaultStatement(std::vector<std::string>(tok.begin() + 1, tok.end()), faults, why))
                return fail(number, why);
        } else if (cmd == "AUDIO" || cmd == "DATA") {
            SyntheticTrack t;
            t.data = cmd == "DATA";
            t.session = session;
            if (tok.size() < 2) return fail(number, cmd + " needs a length in blocks or mm:ss:ff");
            const int lr = length(tok[1], t.blocks);
            if (lr == 1) return fail(number, tooLong);
            if (lr == 0 || t.blocks < 1) return fail(number, cmd + " needs a length in blocks or mm:ss:ff");
            for (std::size_t i = 2; i < tok.size(); i += 2) {
                const std::string key = Upper(tok[i]);
                if (i + 1 >= tok.size()) return fail(number, key + " needs a value");
                if (key == "PREGAP") {
                    const int pr = length(tok[i + 1], t.pregap);
                    if (pr == 1) return fail(number, tooLong);
                    if (pr == 0) return fail(number, "PREGAP needs a length in blocks or mm:ss:ff");
                } else if (key == "ISRC" && !t.data) {
                    if (tok[i + 1].size() != 12 || !std::all_of(tok[i + 1].begin(), tok[i + 1].end(),
                                                                [](unsigned char c) { return std::isalnum(c); }))
                        return fail(number, "ISRC needs 12 letters or digits");
                    t.isrc = tok[i + 1];
                } else {
                    return fail(number, "unknown word " + tok[i]);
                }
            }
            const bool opensSession = !tracks.empty() && tracks.back().session != session;
            // Mirrors what Synthetic will place, together with the session gap added above: 1000
            // blocks with PREGAP 75 count 1150 if they open a later session and 1075 otherwise.
            // The limit is thus tested in 64 bits before Synthetic adds up in int.
            total += t.blocks + (opensSession ? std::max(t.pregap, 150) : t.pregap);
            // With FIRST 98 two tracks fit, 98 and 99; the third gives 98 + 2 = 100 and is
            // refused.
            if (first + static_cast<int>(tracks.size()) > 99) return fail(number, "more tracks than numbers up to 99");
            if (total > kMaxDiscBlocks) return fail(number, tooLong);
            tracks.push_back(t);
        } else {
            return fail(number, "unknown command " + tok[0]);
        }
    }
    if (tracks.empty()) return fail(0, "the description names no track");
    // Catches a SESSION at the end with no track after it, since the test at SESSION looks just at
    // the session before.
    if (tracks.back().session != session) return fail(number, "the last session has no track");
    auto disc = Synthetic(tracks, first, mcn);
    disc->m_path = path;
    disc->m_faults = faults;
    return disc;
}

std::shared_ptr<CDiscImage> CDiscImage::Load(const std::string& path, std::string& error)
{
    // The last four characters decide, in upper or lower case. Whatever is not .cue is read as a
    // description, also a path too short to have an extension.
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".cue" ? LoadCue(path, error) : LoadDescription(path, error);
}
