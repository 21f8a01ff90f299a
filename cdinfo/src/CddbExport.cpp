// Export of the CD information store as an XML catalogue or a text table.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/FileDialog.h>
#include <bncommon/IniFile.h>
#include <bncommon/Profile.h>
#include <bncommon/TextCodec.h>
#include <bncommon/UiHost.h>

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// Appends text as XML 1.0 can carry it: control characters other than tab,
// line feed and carriage return, U+FFFE and U+FFFF are dropped. Text that is
// not UTF-8 (stores that older versions wrote) is read as CP1252 first, as
// every reader of the store reads it, and converted rather than lost. In a
// plain element '&', '<' and '>' are escaped; in a CDATA section "]]>" would
// end it, so it is split across two sections.
void AppendXml(std::string& out, std::string_view stored, bool cdata)
{
    std::string converted;
    std::string_view text = stored;
    if (!BnIsUtf8(stored)) {
        converted = BnStoredToUtf8(stored);  // well-formed UTF-8 from here on
        text = converted;
    }
    // Bytes that need a look of their own: controls, non-ASCII, and in a plain
    // element the three that are escaped.
    static const auto special = [] {
        std::array<std::array<bool, 256>, 2> t{};
        for (int c = 0; c < 256; ++c) {
            t[0][static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>';
            t[1][static_cast<std::size_t>(c)] = c < 0x20 || c >= 0x80;
        }
        return t;
    }();
    const std::array<bool, 256>& needs = special[cdata ? 1 : 0];
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII that needs no escape is copied at once.
        std::size_t run = i;
        while (run < text.size() && !needs[static_cast<unsigned char>(text[run])]) ++run;
        if (run > i) {
            out.append(text, i, run - i);
            i = run;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (!cdata && c == '&')
                out += "&amp;";
            else if (!cdata && c == '<')
                out += "&lt;";
            else if (!cdata && c == '>')
                out += "&gt;";
            else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // U+FFFE and U+FFFF: EF BF BE / EF BF BF.
        const bool nonCharacter = len == 3 && c == 0xEF && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
                                  static_cast<unsigned char>(text[i + 2]) >= 0xBE;
        if (!nonCharacter) out.append(text, i, len);
        i += len;
    }
    if (cdata) {
        for (std::size_t p = start; (p = out.find("]]>", p)) != std::string::npos; p += 15)
            out.replace(p, 3, "]]]]><![CDATA[>");
    }
}

std::string XmlText(std::string_view text)
{
    std::string out;
    AppendXml(out, text, false);
    return out;
}

}  // namespace

// The export's bytes, gathered in one buffer and handed to write() in large
// blocks: a catalogue is a few times the size of the store, so the small
// pieces it is made of are copied once, not through a stream buffer too.
class [[gnu::visibility("hidden")]] BnExportWriter {
public:
    explicit BnExportWriter(int fd) : m_fd(fd), m_buffer(kBlock) {}
    template <std::size_t N>
    [[gnu::always_inline]] void Put(const char (&literal)[N])
    {
        // Known length: the copy is a few moves.
        if (N - 1 > m_buffer.size() - m_used) return PutLarge(std::string_view(literal, N - 1));
        std::memcpy(m_buffer.data() + m_used, literal, N - 1);
        m_used += N - 1;
    }
    [[gnu::always_inline]] void Put(std::string_view bytes)
    {
        if (bytes.size() > m_buffer.size() - m_used) return PutLarge(bytes);
        if (bytes.empty()) return;  // an empty view may have no data to copy from
        std::memcpy(m_buffer.data() + m_used, bytes.data(), bytes.size());
        m_used += bytes.size();
    }
    [[gnu::always_inline]] void Put(char c)
    {
        if (m_used == m_buffer.size()) Flush();
        m_buffer[m_used++] = c;
    }
    void PutTwoDigits(int n)
    {
        Put(static_cast<char>('0' + n / 10 % 10));
        Put(static_cast<char>('0' + n % 10));
    }
    /// Stored text as XML 1.0 carries it (see AppendXml): text that needs no
    /// look of its own, the most of a store, is copied as it is.
    void PutXml(std::string_view stored, bool cdata)
    {
        const std::array<bool, 256>& needs = kXmlNeeds[cdata ? 1 : 0];
        for (char c : stored) {
            if (needs[static_cast<unsigned char>(c)]) {
                m_scratch.clear();
                AppendXml(m_scratch, stored, cdata);
                Put(m_scratch);
                return;
            }
        }
        Put(stored);
    }
    /// Stored text as UTF-8 (CP1252 where it is not).
    void PutUtf8(std::string_view stored)
    {
        for (char c : stored) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                if (BnIsUtf8(stored)) break;
                Put(BnStoredToUtf8(stored));
                return;
            }
        }
        Put(stored);
    }
    /// "<tag><![CDATA[text]]></tag>" and "<tag>text</tag>", `open` being the
    /// line break, indent and "<tag>", `close` "</tag>".
    template <std::size_t N, std::size_t M>
    void PutCdataElement(const char (&open)[N], std::string_view text, const char (&close)[M])
    {
        Put(open);
        Put("<![CDATA[");
        PutXml(text, true);
        Put("]]>");
        Put(close);
    }
    template <std::size_t N, std::size_t M>
    void PutTextElement(const char (&open)[N], std::string_view text, const char (&close)[M])
    {
        Put(open);
        PutXml(text, false);
        Put(close);
    }
    /// False (errno set) once a write failed.
    bool Ok() const
    {
        if (!m_ok) errno = m_errno;
        return m_ok;
    }
    /// Writes what is gathered; false (errno set) once any write failed.
    bool Flush()
    {
        if (m_used > 0) Write(m_buffer.data(), m_used);
        m_used = 0;
        return m_ok;
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    // Bytes that AppendXml may change: controls, non-ASCII, and in a plain
    // element the three it escapes; in a CDATA section ']', which may start "]]>".
    static constexpr std::array<std::array<bool, 256>, 2> kXmlNeeds = [] {
        std::array<std::array<bool, 256>, 2> t{};
        for (int c = 0; c < 256; ++c) {
            const bool always = c < 0x20 || c >= 0x80;
            t[0][static_cast<std::size_t>(c)] = always || c == '&' || c == '<' || c == '>';
            t[1][static_cast<std::size_t>(c)] = always || c == ']';
        }
        return t;
    }();

    // Bytes that do not fit in what is left of the buffer.
    [[gnu::noinline]] void PutLarge(std::string_view bytes)
    {
        Flush();
        if (bytes.size() > m_buffer.size()) return Write(bytes.data(), bytes.size());
        std::memcpy(m_buffer.data(), bytes.data(), bytes.size());
        m_used = bytes.size();
    }
    void Write(const char* data, std::size_t size)
    {
        if (m_ok && !BnWriteAll(m_fd, data, size)) {
            m_ok = false;
            m_errno = errno;
        }
        if (!m_ok) errno = m_errno;
    }

    int m_fd;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
    std::string m_scratch;
    bool m_ok = true;
    int m_errno = 0;
};

// One disc's texts in the two store files, as CIniFile::GetValue would give
// them (a name missing and an empty text are alike to the export).
struct BnStoreEntryTexts {
    std::string_view artist, title, numtracks, discId, extd, category, genre, year;
    std::array<std::string_view, 99> trackTitle{}, extt{}, offset{}, length{};
    std::size_t tracksSet = 0;  // slots below this may be set

    void Set(std::array<std::string_view, 99>& slots, int track, std::string_view text)
    {
        const auto t = static_cast<std::size_t>(track);
        slots[t] = text;
        tracksSet = std::max(tracksSet, t + 1);
    }
    void Clear()
    {
        artist = title = numtracks = discId = extd = category = genre = year = {};
        for (auto* slots : {&trackTitle, &extt, &offset, &length}) std::fill_n(slots->begin(), tracksSet, std::string_view());
        tracksSet = 0;
    }
};

namespace {

bool IsName(std::string_view name, std::string_view lower)
{
    if (name.size() != lower.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
        if (c != lower[i]) return false;
    }
    return true;
}

// The track of a name written with "%d" (width 1: digits without a leading
// zero) or "%02d" (width 2: exactly two digits), 0-98; -1 for anything else.
int TrackOfNumber(std::string_view digits, int width)
{
    if (digits.empty() || digits.size() > 2) return -1;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
    }
    const int n = digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + (digits[1] - '0');
    const std::size_t expected = width == 2 || n >= 10 ? 2 : 1;
    return digits.size() == expected && n < 99 ? n : -1;
}

// One store file indexed by its section headers, without being held in
// memory: each section's blocks that hold values, the sections in the order
// reading the whole file makes them (a section is made by its first value).
// The blocks are listed as the headers come and then sorted once by the hash
// of their names to join the blocks of one section: a store of many
// thousand sections is indexed without a lookup in a large table per header.
class StoreIndex {
public:
    void Build(const std::string& path)
    {
        if (!m_scan.Open(path)) return;  // missing or unreadable: no sections, as ReadFile gives
        const std::uint64_t size = m_scan.Size();
        int open = -1;  // the block being read, its end not yet known
        bool first = true;
        m_scan.ForEachHeader([&](std::uint64_t at, std::string_view name, bool hasValues) {
            if (first && at > 0) AddPreamble(at);
            first = false;
            if (open >= 0) m_blocks[static_cast<std::size_t>(open)].end = at;
            open = hasValues ? AddBlock(name, at, size) : -1;
        });
        if (first && size > 0) AddPreamble(size);
        if (open >= 0) m_blocks[static_cast<std::size_t>(open)].end = size;
        JoinSections();
    }
    int Count() const { return static_cast<int>(m_sections.size()); }
    /// Section of a name (ASCII case ignored), or -1.
    int Find(std::string_view name) const
    {
        const std::uint32_t hash = Hash(name);
        auto it = std::lower_bound(m_byHash.begin(), m_byHash.end(), std::uint64_t{hash} << 32);
        for (; it != m_byHash.end() && *it >> 32 == hash; ++it) {
            const BlockRec& b = m_blocks[static_cast<std::uint32_t>(*it)];
            if (b.section >= 0 && CIniText::NamesEqual(NameOf(b), name)) return b.section;
        }
        return -1;
    }
    std::string_view Name(int i) const { return NameOf(m_blocks[m_sections[static_cast<std::size_t>(i)]]); }
    /// Calls fn(name, text) for each value line of the section named `id`;
    /// section `hint` is tried first (the two files mostly keep one order).
    template <class F>
    void ForEachValue(std::string_view id, int hint, F fn)
    {
        int i = hint;
        if (hint < 0 || hint >= Count() || !CIniText::NamesEqual(Name(hint), id)) {
            i = Find(id);
            if (i < 0) return;
        }
        const BlockRec* block = &m_blocks[m_sections[static_cast<std::size_t>(i)]];
        std::string_view bytes;
        if (block->next < 0) {
            // The texts point into the window, which stays until the next read.
            if (m_scan.View(block->begin, block->end, bytes)) CIniText::ForEachValueIn(bytes, fn);
            return;
        }
        // Several blocks: kept together, as a later read may move the window.
        m_joined.clear();
        for (;;) {
            if (m_scan.View(block->begin, block->end, bytes)) m_joined.append(bytes);
            if (block->next < 0) break;
            block = &m_blocks[static_cast<std::size_t>(block->next)];
        }
        CIniText::ForEachValueIn(m_joined, fn);
    }

private:
    struct BlockRec {
        std::uint64_t begin, end;
        std::uint32_t nameAt, nameLength;  // in m_names
        std::uint32_t hash;
        int next;     // the section's next block, or -1
        int section;  // for a section's first block its number; -1 for a later block
    };

    // FNV-1a over the ASCII-folded name.
    static std::uint32_t Hash(std::string_view name)
    {
        std::uint32_t h = 2166136261u;
        for (char c : name) {
            h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            h *= 16777619u;
        }
        return h;
    }
    std::string_view NameOf(const BlockRec& b) const { return std::string_view(m_names).substr(b.nameAt, b.nameLength); }
    int AddBlock(std::string_view name, std::uint64_t at, std::uint64_t end)
    {
        m_blocks.push_back({at, end, static_cast<std::uint32_t>(m_names.size()), static_cast<std::uint32_t>(name.size()),
                            Hash(name), -1, -1});
        m_names.append(name);
        return static_cast<int>(m_blocks.size()) - 1;
    }
    // Chains each block to the earlier ones of its name (blocks of one hash
    // are few and sorted by position) and numbers the sections in the order
    // of their first blocks.
    void JoinSections()
    {
        m_byHash.resize(m_blocks.size());
        for (std::size_t b = 0; b < m_blocks.size(); ++b) m_byHash[b] = std::uint64_t{m_blocks[b].hash} << 32 | b;
        std::sort(m_byHash.begin(), m_byHash.end());
        std::vector<bool> later(m_blocks.size());
        for (std::size_t r = 0; r < m_byHash.size();) {
            std::size_t end = r + 1;
            while (end < m_byHash.size() && m_byHash[end] >> 32 == m_byHash[r] >> 32) ++end;
            for (std::size_t j = r; j + 1 < end; ++j) {
                const std::uint32_t head = static_cast<std::uint32_t>(m_byHash[j]);
                if (later[head]) continue;
                std::uint32_t last = head;
                for (std::size_t k = j + 1; k < end; ++k) {
                    const std::uint32_t b = static_cast<std::uint32_t>(m_byHash[k]);
                    if (later[b] || !CIniText::NamesEqual(NameOf(m_blocks[b]), NameOf(m_blocks[head]))) continue;
                    m_blocks[last].next = static_cast<int>(b);
                    later[b] = true;
                    last = b;
                }
            }
            r = end;
        }
        for (std::size_t b = 0; b < m_blocks.size(); ++b) {
            if (later[b]) continue;
            m_blocks[b].section = static_cast<int>(m_sections.size());
            m_sections.push_back(static_cast<std::uint32_t>(b));
        }
    }
    // Lines before the first header belong to the section of the empty name.
    void AddPreamble(std::uint64_t end)
    {
        std::string_view bytes;
        bool values = false;
        if (m_scan.View(0, end, bytes)) CIniText::ForEachValueIn(bytes, [&values](std::string_view, std::string_view) { values = true; });
        if (values) AddBlock({}, 0, end);
    }

    CIniFileScan m_scan;
    std::string m_names;  // the blocks' names one after the other
    std::vector<BlockRec> m_blocks;
    std::vector<std::uint64_t> m_byHash;   // hash above block number, sorted
    std::vector<std::uint32_t> m_sections;  // the first block of each section
    std::string m_joined;
};

// Fills the entry from the sections' value lines; a later line of a name
// replaces an earlier one, as when the file is read whole.
void ReadEntry(StoreIndex& player, StoreIndex& ext, std::string_view id, int hint, BnStoreEntryTexts& e)
{
    e.Clear();
    // Each name is told by its first byte, then matched whole.
    player.ForEachValue(id, hint, [&e](std::string_view name, std::string_view text) {
        if (name.empty()) return;
        switch (name[0] | 0x20) {  // ASCII letters folded; digits keep their code
        case 'a':
            if (IsName(name, "artist")) e.artist = text;
            break;
        case 't':
            if (IsName(name, "title")) e.title = text;
            break;
        case 'n':
            if (IsName(name, "numtracks")) e.numtracks = text;
            break;
        default:
            if (const int t = TrackOfNumber(name, 1); t >= 0) e.Set(e.trackTitle, t, text);
        }
    });
    ext.ForEachValue(id, hint, [&e](std::string_view name, std::string_view text) {
        if (name.empty()) return;
        int t = -1;
        switch (name[0] | 0x20) {
        case 'd':
            if (IsName(name, "discid")) e.discId = text;
            break;
        case 'e':
            if (IsName(name, "extd"))
                e.extd = text;
            else if (name.size() > 4 && IsName(name.substr(0, 4), "extt") && (t = TrackOfNumber(name.substr(4), 1)) >= 0)
                e.Set(e.extt, t, text);
            break;
        case 'c':
            if (IsName(name, "category")) e.category = text;
            break;
        case 'g':
            if (IsName(name, "genre")) e.genre = text;
            break;
        case 'y':
            if (IsName(name, "year")) e.year = text;
            break;
        default:
            if (name.size() != 8 || (t = TrackOfNumber(name.substr(0, 2), 2)) < 0) break;
            if (IsName(name.substr(2), "offset"))
                e.Set(e.offset, t, text);
            else if (IsName(name.substr(2), "length"))
                e.Set(e.length, t, text);
        }
    });
}

}  // namespace

bool CConnectCddb::WriteCdEntry(BnExportWriter& out, int text, const std::string& mediaId,
                                const BnStoreEntryTexts& entry)
{
    const std::string_view artist = entry.artist;
    if (artist.empty()) {
        WriteError("Can't write CD info (Media ID %s). The entry 'artist' is empty.", mediaId.c_str());
        return false;
    }
    const std::string_view title = entry.title;
    if (title.empty()) {
        WriteError("Can't write CD info (Media ID %s). The entry 'title' is empty.", mediaId.c_str());
        return false;
    }
    int tracks = BnAtoi(std::string(entry.numtracks));
    if (tracks <= 0) {
        WriteError("Can't write CD info (Media ID %s). The entry 'numtracks' is empty.", mediaId.c_str());
        return false;
    }
    if (tracks > 99) tracks = 99;  // a disc has at most 99 tracks

    // The disc's part of a text line, the same for each of its tracks: stored
    // bytes as every reader of the store sees them (UTF-8).
    std::string discPart;
    if (text) {
        discPart = mediaId;
        discPart += '|';
        discPart += entry.discId;
        for (std::string_view t : {artist, title, entry.extd, entry.category, entry.genre, entry.year}) {
            discPart += '|';
            discPart += BnIsUtf8(t) ? std::string(t) : BnStoredToUtf8(t);
        }
    } else {
        out.Put("\n <cd>");
        out.PutTextElement("\n  <mediaid>", mediaId, "</mediaid>");
        out.PutTextElement("\n  <discid>", entry.discId, "</discid>");
        out.PutCdataElement("\n  <artist>", artist, "</artist>");
        out.PutCdataElement("\n  <title>", title, "</title>");
        out.PutCdataElement("\n  <extd>", entry.extd, "</extd>");
        out.PutCdataElement("\n  <category>", entry.category, "</category>");
        out.PutCdataElement("\n  <id3genre>", entry.genre, "</id3genre>");
        out.PutCdataElement("\n  <year>", entry.year, "</year>");
        out.Put("\n  <numtracks>");
        out.PutTwoDigits(tracks);
        out.Put("</numtracks>\n  <tracks>");
    }
    for (int i = 0; i < tracks; ++i) {
        const std::size_t t = static_cast<std::size_t>(i);
        const std::string_view trackTitle = entry.trackTitle[t];
        if (trackTitle.empty()) {
            if (text)
                WriteError("Can't write CD info (Media ID %s). The entry 'title' of track %i is empty. Skipping track.",
                           mediaId.c_str(), i);
            else
                WriteError("(Media ID %s). The entry 'title' of track %i is empty. Skipping track.", mediaId.c_str(), i);
            continue;
        }
        if (text) {
            out.Put(discPart);
            out.Put('|');
            out.PutTwoDigits(i + 1);
            for (std::string_view stored : {trackTitle, entry.extt[t]}) {
                out.Put('|');
                out.PutUtf8(stored);
            }
            out.Put('|');
            out.Put(entry.offset[t]);
            out.Put('|');
            out.Put(entry.length[t]);
            out.Put('\n');
        } else {
            out.Put("\n   <track>\n    <tracknum>");
            out.PutTwoDigits(i + 1);
            out.Put("</tracknum>");
            out.PutCdataElement("\n    <ttitle>", trackTitle, "</ttitle>");
            out.PutCdataElement("\n    <extt>", entry.extt[t], "</extt>");
            out.PutTextElement("\n    <offset>", entry.offset[t], "</offset>");
            out.PutTextElement("\n    <length>", entry.length[t], "</length>");
            out.Put("\n   </track>");
        }
    }
    if (!text) out.Put("\n  </tracks>\n </cd>");
    return out.Ok();
}

int CConnectCddb::WriteCdInfoToFile(const char* mediaIdArg)
{
    CBnFileDialog dialog;
    std::string path;
    if (!dialog.Save(path, "", "AudioCdList", "Select location to save the Audio CD information list", "*.xml",
                     "XML|*.xml|Text|*.txt||", 1))
        return 0;
    const int text = dialog.GetSaveFilterIndex() == 2 ? 1 : 0;

    Write("* Try to export Audio CD list");

    // The list is written beside the file it replaces and takes its name only
    // when complete: an export that fails (a full disk) leaves the previous one.
    const std::string mediaId = BnCutUtf8(mediaIdArg ? mediaIdArg : "", 16);
    int written = 0, sections = 0;
    bool noEntries = false;
    auto fill = [&](int fd) {
        // Both files are indexed by their section headers; a disc's lines are
        // read when it is written.
        StoreIndex playerIndex, extIndex;
        playerIndex.Build(CIniFile(CCdPlayerIni::kPlayerFile).GetPath());
        sections = playerIndex.Count();
        if (mediaId.empty() && sections < 1) {
            noEntries = true;
            return false;
        }
        if (mediaId.empty()) CheckOldIniFile();
        extIndex.Build(CIniFile(CCdPlayerIni::kExtFile).GetPath());
        auto entry = std::make_unique<BnStoreEntryTexts>();

        BnExportWriter out(fd);
        // Header.
        std::string head;
        if (text) {
            head = "Media ID|Disc ID|CD Artist|CD Title|CD Extension|CD Category|CD ID3Genre|CD Year|Track "
                   "Number|Title|Extension|Start|Length\n";
        } else {
            // The store holds UTF-8, and the catalogue says so.
            head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
            const CBnProfile& profile = BnProfile();
            std::string xsl = profile.GetProfileString("Options", "XslName", "");
            if (profile.GetProfileInt("Options", "XslAdd", 1) && !xsl.empty()) {
                if (xsl.size() >= 4 && strcasecmp(xsl.c_str() + xsl.size() - 4, ".xsl") == 0) xsl.resize(xsl.size() - 4);
                for (char& c : xsl) {
                    if (c == '\\') c = '/';
                }
                xsl = XmlText(xsl);
                for (std::size_t p = 0; (p = xsl.find('"', p)) != std::string::npos; p += 6) xsl.replace(p, 1, "&quot;");
                head += "\n<!-- This will be used by IE 5 and IE 5.5 -->";
                head += BnFormat("\n<?xml-stylesheet type=\"text/xsl\" href=\"file://%s_wd.xsl\" ?>", xsl.c_str());
                head += "\n<!-- This will be used by IE 6 and Mozilla/Netscape 6 -->";
                head += BnFormat("\n<?xml-stylesheet type=\"text/xsl\" href=\"file://%s_10.xsl\" ?>", xsl.c_str());
            }
            head += "\n<catalog>";
        }
        out.Put(head);

        if (!mediaId.empty()) {
            ReadEntry(playerIndex, extIndex, mediaId, -1, *entry);
            if (WriteCdEntry(out, text, mediaId, *entry)) written = 1;
        } else {
            for (int k = 0; k < sections; ++k) {
                const std::string id = BnCutUtf8(std::string(playerIndex.Name(k)), 16);
                ReadEntry(playerIndex, extIndex, id, k, *entry);
                if (WriteCdEntry(out, text, id, *entry)) {
                    Write(" Write CD info (Media ID %s).", id.c_str());
                    ++written;
                } else {
                    WriteError("Write CD info (Media ID %s) failed.", id.c_str());
                }
            }
        }
        if (!text) out.Put("\n</catalog>\n");
        return out.Flush();
    };
    bool started = false;
    if (!BnWriteFileAtomicallyBy(path, fill, nullptr, &started, false)) {
        if (noEntries)
            WriteError("Can't get entries from file '%s'.", CCdPlayerIni::kPlayerFile);
        else
            WriteError(started ? "Can't close file '%s'" : "Can't open file '%s'", path.c_str());
        return 0;
    }
    Write(" Wrote %i entries (of %i) to file '%s'", written, sections, path.c_str());
    Write(written > 0 ? " Export Audio CD list successfully." : " Export Audio CD list failed.");
    return 1;
}
