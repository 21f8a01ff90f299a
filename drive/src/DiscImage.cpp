// Disc images: CUE sheets with BINARY and WAVE files, and synthetic discs.
#include <bnacmd/VirtualDrive.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

int SectorSize(CueTrackMode mode)
{
    switch (mode) {
    case CueTrackMode::Mode1_2048:
        return 2048;
    case CueTrackMode::Mode2_2336:
        return 2336;
    default:
        return 2352;
    }
}

std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Sync pattern and header of a data sector; user data follows at byte 16.
void DataHeader(int lba, int mode, std::uint8_t* out)
{
    std::memset(out, 0, 16);
    std::memset(out + 1, 0xFF, 10);
    const int abs = lba + 150;
    out[12] = Bcd(abs / 4500);
    out[13] = Bcd(abs / 75 % 60);
    out[14] = Bcd(abs % 75);
    out[15] = static_cast<std::uint8_t>(mode);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

// Reads a CUE sheet line by line; every fault names file, line and reason.
class CueSheetParser {
public:
    CueSheetParser(const std::string& path, CDiscImage& disc) : m_path(path), m_disc(disc) {}

    bool Parse(std::string& error)
    {
        std::ifstream in(m_path, std::ios::binary);
        if (!in) return Fail(error, 0, "the sheet cannot be read");
        std::string line;
        while (std::getline(in, line)) {
            ++m_line;
            if (m_line == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
            if (!Line(line, error)) return false;
        }
        m_line = 0;
        if (m_tracks.empty()) return Fail(error, 0, "the sheet names no TRACK");
        return Layout(error);
    }

private:
    struct PTrack {
        DiscTrack t;
        int file = -1;
        int line = 0;
        int pregap = 0;
        std::map<int, int> index;  // index number -> frame in its file
    };
    struct PFile {
        std::string path;
        bool wave = false;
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

    static bool Msf(const std::string& text, int& frames)
    {
        int m, s, f;
        char tail;
        if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) != 3) return false;
        if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return false;
        frames = (m * 60 + s) * 75 + f;
        return true;
    }

    bool Line(const std::string& line, std::string& error)
    {
        const auto tok = Tokens(line);
        if (tok.empty()) return true;
        std::string cmd = tok[0];
        std::transform(cmd.begin(), cmd.end(), cmd.begin(), [](unsigned char c) { return std::toupper(c); });
        auto upper = [](std::string s) {
            std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
            return s;
        };
        if (cmd == "REM" || cmd == "TITLE" || cmd == "PERFORMER" || cmd == "SONGWRITER" || cmd == "CDTEXTFILE")
            return true;
        if (cmd == "CATALOG") {
            if (tok.size() != 2 || tok[1].size() != 13 ||
                !std::all_of(tok[1].begin(), tok[1].end(), [](unsigned char c) { return std::isdigit(c); }))
                return Fail(error, "CATALOG needs 13 digits");
            m_disc.m_mcn = tok[1];
            return true;
        }
        if (cmd == "FILE") {
            if (tok.size() != 3) return Fail(error, "FILE needs a name and a type");
            const std::string type = upper(tok[2]);
            if (type != "BINARY" && type != "WAVE")
                return Fail(error, "FILE type " + tok[2] + " is not supported (BINARY or WAVE)");
            std::string path = tok[1];
            if (path.empty()) return Fail(error, "FILE needs a name");
            if (path[0] != '/') path = FolderOf(m_path) + path;
            m_files.push_back(PFile{path, type == "WAVE", m_line});
            return true;
        }
        if (cmd == "TRACK") {
            if (m_files.empty()) return Fail(error, "TRACK before any FILE");
            if (tok.size() != 3) return Fail(error, "TRACK needs a number and a mode");
            const int number = std::atoi(tok[1].c_str());
            if (number < 1 || number > 99 ||
                !std::all_of(tok[1].begin(), tok[1].end(), [](unsigned char c) { return std::isdigit(c); }))
                return Fail(error, "track number " + tok[1] + " is not between 1 and 99");
            if (!m_tracks.empty() && number != m_tracks.back().t.number + 1)
                return Fail(error, "track " + tok[1] + " does not follow track " +
                                       std::to_string(m_tracks.back().t.number));
            PTrack t;
            t.t.number = number;
            t.file = static_cast<int>(m_files.size()) - 1;
            t.line = m_line;
            const std::string mode = upper(tok[2]);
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
                t.t.control = 0x04;
                if (m_files.back().wave) return Fail(error, "a data track cannot come from a WAVE file");
            }
            m_tracks.push_back(t);
            return true;
        }
        if (m_tracks.empty()) return Fail(error, cmd + " before any TRACK");
        PTrack& t = m_tracks.back();
        if (cmd == "INDEX") {
            int frames = 0;
            if (tok.size() != 3 || !Msf(tok[2], frames)) return Fail(error, "INDEX needs a number and mm:ss:ff");
            const int number = std::atoi(tok[1].c_str());
            if (number < 0 || number > 99) return Fail(error, "index number " + tok[1] + " is not between 0 and 99");
            if (t.file != static_cast<int>(m_files.size()) - 1 && number <= 1)
                return Fail(error, "INDEX " + tok[1] + " belongs to another FILE than its TRACK");
            if (t.file != static_cast<int>(m_files.size()) - 1)
                return Fail(error, "a track that spans two files is not supported");
            if (!t.index.empty() && number != t.index.rbegin()->first + 1)
                return Fail(error, "INDEX " + tok[1] + " is out of order");
            if (t.index.empty() && number > 1) return Fail(error, "INDEX " + tok[1] + " comes before INDEX 01");
            if (!t.index.empty() && frames <= t.index.rbegin()->second)
                return Fail(error, "INDEX " + tok[1] + " does not lie after the index before it");
            if (!m_tracks.empty() && m_tracks.size() > 1 && t.index.empty()) {
                const PTrack& prev = m_tracks[m_tracks.size() - 2];
                if (prev.file == t.file && !prev.index.empty() && frames <= prev.index.rbegin()->second)
                    return Fail(error, "INDEX " + tok[1] + " does not lie after the previous track");
            }
            t.index[number] = frames;
            return true;
        }
        if (cmd == "PREGAP") {
            int frames = 0;
            if (tok.size() != 2 || !Msf(tok[1], frames)) return Fail(error, "PREGAP needs mm:ss:ff");
            if (!t.index.empty()) return Fail(error, "PREGAP after INDEX");
            t.pregap = frames;
            return true;
        }
        if (cmd == "POSTGAP") return Fail(error, "POSTGAP is not supported");
        if (cmd == "ISRC") {
            if (tok.size() != 2 || tok[1].size() != 12 ||
                !std::all_of(tok[1].begin(), tok[1].end(), [](unsigned char c) { return std::isalnum(c); }))
                return Fail(error, "ISRC needs 12 letters or digits");
            t.t.isrc = tok[1];
            return true;
        }
        if (cmd == "FLAGS") {
            for (std::size_t i = 1; i < tok.size(); ++i) {
                const std::string f = upper(tok[i]);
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

    // Opens every file and places the tracks on the disc.
    bool Layout(std::string& error)
    {
        for (const PTrack& t : m_tracks)
            if (!t.index.count(1)) return Fail(error, t.line, "track " + std::to_string(t.t.number) + " has no INDEX 01");
        int cursor = 0;
        for (std::size_t f = 0; f < m_files.size(); ++f) {
            CDiscImage::File file;
            file.path = m_files[f].path;
            file.fp.reset(std::fopen(file.path.c_str(), "rb"));
            if (!file.fp) return Fail(error, m_files[f].line, "cannot open " + file.path);
            std::fseek(file.fp.get(), 0, SEEK_END);
            file.dataSize = std::ftell(file.fp.get());
            if (m_files[f].wave && !WaveData(file, error, m_files[f].line)) return false;
            const int fileIndex = static_cast<int>(m_disc.m_files.size());
            m_disc.m_files.push_back(std::move(file));
            const CDiscImage::File& ff = m_disc.m_files.back();

            std::vector<PTrack*> tracks;
            for (PTrack& t : m_tracks)
                if (t.file == static_cast<int>(f)) tracks.push_back(&t);
            long long byte = 0;
            int framePos = 0;
            for (std::size_t k = 0; k < tracks.size(); ++k) {
                PTrack& t = *tracks[k];
                const int size = SectorSize(t.t.mode);
                const int first = t.index.begin()->second;
                int spanEnd;
                if (k + 1 < tracks.size()) {
                    spanEnd = tracks[k + 1]->index.begin()->second;
                } else {
                    const long long remaining = ff.dataSize - byte - static_cast<long long>(first - framePos) * size;
                    spanEnd = first + static_cast<int>(std::max<long long>(0, remaining / size));
                }
                if (spanEnd <= t.index.rbegin()->second)
                    return Fail(error, t.line, "track " + std::to_string(t.t.number) + " ends before its last INDEX (" +
                                                   ff.path + " is too short)");
                auto add = [&](int blocks, int fileIdx, long long offset) {
                    CDiscImage::Extent e;
                    e.firstLba = cursor;
                    e.blocks = blocks;
                    e.fileIndex = fileIdx;
                    e.offset = ff.dataOffset + offset;
                    e.sectorSize = size;
                    e.mode = t.t.mode;
                    m_disc.m_extents.push_back(e);
                    cursor += blocks;
                };
                t.t.pregapStart = cursor;
                if (first > framePos) {  // file data before the track's first index: part of its pre-gap
                    add(first - framePos, fileIndex, byte);
                    byte += static_cast<long long>(first - framePos) * size;
                }
                if (t.pregap > 0) add(t.pregap, -1, 0);
                const int spanStart = cursor;
                add(spanEnd - first, fileIndex, byte);
                byte += static_cast<long long>(spanEnd - first) * size;
                framePos = spanEnd;
                for (const auto& [number, frame] : t.index) {
                    if (number == 0) continue;
                    const int lba = spanStart + (frame - first);
                    if (number == 1) t.t.start = lba;
                    t.t.indexes.push_back(lba);
                }
            }
            if (tracks.empty()) return Fail(error, m_files[f].line, "FILE without TRACK");
        }
        m_disc.m_leadOut = cursor;
        for (const PTrack& t : m_tracks) m_disc.m_tracks.push_back(t.t);
        return true;
    }

    bool WaveData(CDiscImage::File& file, std::string& error, int line)
    {
        std::uint8_t h[12];
        std::fseek(file.fp.get(), 0, SEEK_SET);
        if (std::fread(h, 1, 12, file.fp.get()) != 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0)
            return Fail(error, line, file.path + " is not a WAVE file");
        bool fmtOk = false;
        long long pos = 12;
        while (true) {
            std::uint8_t c[8];
            std::fseek(file.fp.get(), pos, SEEK_SET);
            if (std::fread(c, 1, 8, file.fp.get()) != 8) break;
            const std::uint32_t size = c[4] | c[5] << 8 | c[6] << 16 | static_cast<std::uint32_t>(c[7]) << 24;
            if (std::memcmp(c, "fmt ", 4) == 0) {
                std::uint8_t f[16];
                if (size < 16 || std::fread(f, 1, 16, file.fp.get()) != 16) break;
                const int format = f[0] | f[1] << 8, channels = f[2] | f[3] << 8, bits = f[14] | f[15] << 8;
                const long rate = f[4] | f[5] << 8 | f[6] << 16 | static_cast<long>(f[7]) << 24;
                if (format != 1 || channels != 2 || bits != 16 || rate != 44100)
                    return Fail(error, line, file.path + " is not 16-bit 44.1 kHz stereo PCM");
                fmtOk = true;
            } else if (std::memcmp(c, "data", 4) == 0) {
                if (!fmtOk) break;
                file.dataOffset = pos + 8;
                file.dataSize = std::min<long long>(size, file.dataSize - file.dataOffset);
                return true;
            }
            pos += 8 + size + (size & 1);
        }
        return Fail(error, line, file.path + " has no usable fmt and data chunks");
    }

    std::string m_path;
    CDiscImage& m_disc;
    int m_line = 0;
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

const DiscTrack* CDiscImage::TrackAt(int lba) const
{
    if (lba < 0 || lba >= m_leadOut) return nullptr;
    const DiscTrack* found = m_tracks.empty() ? nullptr : &m_tracks.front();
    for (const DiscTrack& t : m_tracks)
        if (t.pregapStart <= lba) found = &t;
    return found;
}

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
        const std::uint32_t v = static_cast<std::uint32_t>(lba) * 2654435761u + static_cast<std::uint32_t>(i) * 40503u;
        out[2 * i] = static_cast<std::uint8_t>(v >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 19);
    }
}

bool CDiscImage::ReadRaw(int lba, std::uint8_t* out) const
{
    if (lba < 0 || lba >= m_leadOut) return false;
    auto it = std::upper_bound(m_extents.begin(), m_extents.end(), lba,
                               [](int v, const Extent& e) { return v < e.firstLba; });
    if (it == m_extents.begin()) return false;
    const Extent& e = *(it - 1);
    if (lba >= e.firstLba + e.blocks) return false;
    const bool audio = e.mode == CueTrackMode::Audio;
    if (e.synthetic) {
        if (audio) {
            SyntheticAudio(lba, out);
        } else {
            DataHeader(lba, 1, out);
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
    const long long at = e.offset + static_cast<long long>(lba - e.firstLba) * e.sectorSize;
    std::uint8_t* dst = out;
    int want = e.sectorSize;
    if (e.sectorSize == 2048) {
        DataHeader(lba, 1, out);
        dst = out + 16;
        std::memset(out + 2064, 0, 288);
    } else if (e.sectorSize == 2336) {
        DataHeader(lba, 2, out);
        dst = out + 16;
    }
    std::lock_guard<std::mutex> lock(m_fileMutex);
    if (std::fseek(f.fp.get(), at, SEEK_SET) != 0) return false;
    const std::size_t got = std::fread(dst, 1, static_cast<std::size_t>(want), f.fp.get());
    if (got < static_cast<std::size_t>(want)) std::memset(dst + got, 0, static_cast<std::size_t>(want) - got);
    return true;
}

std::shared_ptr<CDiscImage> CDiscImage::Synthetic(const std::vector<SyntheticTrack>& tracks, int firstTrack,
                                                  const std::string& mcn)
{
    auto disc = std::make_shared<CDiscImage>();
    disc->m_mcn = mcn;
    disc->m_path = "synthetic";
    int cursor = 0;
    int number = firstTrack;
    for (const SyntheticTrack& s : tracks) {
        DiscTrack t;
        t.number = number++;
        t.mode = s.data ? CueTrackMode::Mode1_2048 : CueTrackMode::Audio;
        t.control = s.data ? 0x04 : 0x00;
        t.pregapStart = cursor;
        t.start = cursor + s.pregap;
        t.indexes.push_back(t.start);
        t.isrc = s.isrc;
        Extent e;
        e.firstLba = cursor;
        e.blocks = s.pregap + s.blocks;
        e.mode = t.mode;
        e.synthetic = true;
        disc->m_extents.push_back(e);
        cursor += e.blocks;
        disc->m_tracks.push_back(t);
    }
    disc->m_leadOut = cursor;
    return disc;
}

std::shared_ptr<CDiscImage> CDiscImage::LoadDescription(const std::string& path, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ":0: the description cannot be read";
        return nullptr;
    }
    auto fail = [&](int line, const std::string& why) {
        error = path + ":" + std::to_string(line) + ": " + why;
        return std::shared_ptr<CDiscImage>();
    };
    auto length = [](const std::string& text, int& blocks) {
        int m, s, f;
        char tail;
        if (std::sscanf(text.c_str(), "%d:%d:%d%c", &m, &s, &f, &tail) == 3) {
            if (m < 0 || s < 0 || s > 59 || f < 0 || f > 74) return false;
            blocks = (m * 60 + s) * 75 + f;
            return true;
        }
        if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }) ||
            text.size() > 7)
            return false;
        blocks = std::atoi(text.c_str());
        return true;
    };
    std::vector<SyntheticTrack> tracks;
    int first = 1;
    std::string mcn;
    std::string line;
    int number = 0;
    long long total = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> tok;
        for (std::string w; words >> w;) tok.push_back(w);
        if (tok.empty()) continue;
        std::string cmd = tok[0];
        std::transform(cmd.begin(), cmd.end(), cmd.begin(), [](unsigned char c) { return std::toupper(c); });
        if (cmd == "FIRST") {
            if (tok.size() != 2 || !tracks.empty()) return fail(number, "FIRST needs a number and comes before the tracks");
            first = std::atoi(tok[1].c_str());
            if (first < 1 || first > 99) return fail(number, "the first track number is not between 1 and 99");
        } else if (cmd == "CATALOG") {
            if (tok.size() != 2 || tok[1].size() != 13 ||
                !std::all_of(tok[1].begin(), tok[1].end(), [](unsigned char c) { return std::isdigit(c); }))
                return fail(number, "CATALOG needs 13 digits");
            mcn = tok[1];
        } else if (cmd == "AUDIO" || cmd == "DATA") {
            SyntheticTrack t;
            t.data = cmd == "DATA";
            if (tok.size() < 2 || !length(tok[1], t.blocks) || t.blocks < 1)
                return fail(number, cmd + " needs a length in blocks or mm:ss:ff");
            for (std::size_t i = 2; i < tok.size(); i += 2) {
                std::string key = tok[i];
                std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
                if (i + 1 >= tok.size()) return fail(number, key + " needs a value");
                if (key == "PREGAP") {
                    if (!length(tok[i + 1], t.pregap)) return fail(number, "PREGAP needs a length in blocks or mm:ss:ff");
                } else if (key == "ISRC" && !t.data) {
                    if (tok[i + 1].size() != 12 || !std::all_of(tok[i + 1].begin(), tok[i + 1].end(),
                                                                [](unsigned char c) { return std::isalnum(c); }))
                        return fail(number, "ISRC needs 12 letters or digits");
                    t.isrc = tok[i + 1];
                } else {
                    return fail(number, "unknown word " + tok[i]);
                }
            }
            total += t.blocks + t.pregap;
            if (first + static_cast<int>(tracks.size()) > 99) return fail(number, "more tracks than numbers up to 99");
            if (total > 100 * 60 * 75) return fail(number, "the disc is longer than 100 minutes");
            tracks.push_back(t);
        } else {
            return fail(number, "unknown command " + tok[0]);
        }
    }
    if (tracks.empty()) return fail(0, "the description names no track");
    auto disc = Synthetic(tracks, first, mcn);
    disc->m_path = path;
    return disc;
}

std::shared_ptr<CDiscImage> CDiscImage::Load(const std::string& path, std::string& error)
{
    std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".cue" ? LoadCue(path, error) : LoadDescription(path, error);
}
