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
#include <cstdio>
#include <string_view>
#include <memory>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const
    {
        if (f) std::fclose(f);
    }
};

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

// Appends "<tag><![CDATA[text]]></tag>" on a new line with `indent` blanks.
void AppendCdataElement(std::string& out, std::string_view indent, std::string_view tag, std::string_view text)
{
    out += indent;
    out += '<';
    out += tag;
    out += "><![CDATA[";
    AppendXml(out, text, true);
    out += "]]></";
    out += tag;
    out += '>';
}

void AppendTextElement(std::string& out, std::string_view indent, std::string_view tag, std::string_view text)
{
    out += indent;
    out += '<';
    out += tag;
    out += '>';
    AppendXml(out, text, false);
    out += "</";
    out += tag;
    out += '>';
}

// 1-99 as two digits.
void AppendTwoDigits(std::string& out, int n)
{
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

}  // namespace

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
class StoreIndex {
public:
    void Build(const std::string& path)
    {
        if (!m_scan.Open(path)) return;  // missing or unreadable: no sections, as ReadFile gives
        const std::uint64_t size = m_scan.Size();
        std::vector<CIniFileScan::Block>* open = nullptr;
        bool first = true;
        m_scan.ForEachHeader([&](std::uint64_t at, std::string_view name, bool hasValues) {
            if (first && at > 0) AddPreamble(at, open);
            first = false;
            if (open) open->back().second = at;
            open = hasValues ? &Section(name) : nullptr;
            if (open) open->emplace_back(at, size);
        });
        if (first && size > 0) AddPreamble(size, open);
        if (open) open->back().second = size;
    }
    int Count() const { return static_cast<int>(m_names.size()); }
    /// Section of a name (ASCII case ignored), or -1.
    int Find(std::string_view name) const
    {
        if (m_slots.empty()) return -1;
        const std::size_t mask = m_slots.size() - 1;
        for (std::size_t i = Hash(name) & mask;; i = (i + 1) & mask) {
            const int at = m_slots[i];
            if (at < 0) return -1;
            if (CIniText::NamesEqual(m_names[static_cast<std::size_t>(at)], name)) return at;
        }
    }
    const std::string& Name(int i) const { return m_names[static_cast<std::size_t>(i)]; }
    /// Calls fn(name, text) for each value line of the section named `id`;
    /// section `hint` is tried first (the two files mostly keep one order).
    template <class F>
    void ForEachValue(const std::string& id, int hint, F fn)
    {
        int i = hint;
        if (hint < 0 || hint >= Count() || !CIniText::NamesEqual(m_names[static_cast<std::size_t>(hint)], id)) {
            i = Find(id);
            if (i < 0) return;
        }
        const auto& blocks = m_blocks[static_cast<std::size_t>(i)];
        std::string_view bytes;
        if (blocks.size() == 1) {
            // The texts point into the window, which stays until the next read.
            if (m_scan.View(blocks[0].first, blocks[0].second, bytes)) CIniText::ForEachValueIn(bytes, fn);
            return;
        }
        // Several blocks: kept together, as a later read may move the window.
        m_joined.clear();
        for (const auto& [begin, end] : blocks) {
            if (m_scan.View(begin, end, bytes)) m_joined.append(bytes);
        }
        CIniText::ForEachValueIn(m_joined, fn);
    }

private:
    // FNV-1a over the ASCII-folded name.
    static std::size_t Hash(std::string_view name)
    {
        std::uint64_t h = 14695981039346656037ull;
        for (char c : name) {
            h ^= static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
    std::vector<CIniFileScan::Block>& Section(std::string_view name)
    {
        if (const int at = Find(name); at >= 0) return m_blocks[static_cast<std::size_t>(at)];
        if ((m_names.size() + 1) * 2 > m_slots.size()) {
            // Open addressing at most half full: grow and place every name again.
            m_slots.assign(std::max<std::size_t>(64, m_slots.size() * 2), -1);
            for (std::size_t n = 0; n < m_names.size(); ++n) Place(n);
        }
        m_names.emplace_back(name);
        m_blocks.emplace_back();
        Place(m_names.size() - 1);
        return m_blocks.back();
    }
    void Place(std::size_t n)
    {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = Hash(m_names[n]) & mask;
        while (m_slots[i] >= 0) i = (i + 1) & mask;
        m_slots[i] = static_cast<int>(n);
    }
    // Lines before the first header belong to the section of the empty name.
    void AddPreamble(std::uint64_t end, std::vector<CIniFileScan::Block>*& open)
    {
        std::string_view bytes;
        bool values = false;
        if (m_scan.View(0, end, bytes)) CIniText::ForEachValueIn(bytes, [&values](std::string_view, std::string_view) { values = true; });
        open = nullptr;
        if (values) Section({}).emplace_back(0, end);
    }

    CIniFileScan m_scan;
    std::vector<std::string> m_names;
    std::vector<std::vector<CIniFileScan::Block>> m_blocks;
    std::vector<int> m_slots;  // sections by the hash of their folded names; -1 empty
    std::string m_joined;
};

// Fills the entry from the sections' value lines; a later line of a name
// replaces an earlier one, as when the file is read whole.
void ReadEntry(StoreIndex& player, StoreIndex& ext, const std::string& id, int hint, BnStoreEntryTexts& e)
{
    e.Clear();
    player.ForEachValue(id, hint, [&e](std::string_view name, std::string_view text) {
        if (IsName(name, "artist"))
            e.artist = text;
        else if (IsName(name, "title"))
            e.title = text;
        else if (IsName(name, "numtracks"))
            e.numtracks = text;
        else if (const int t = TrackOfNumber(name, 1); t >= 0)
            e.Set(e.trackTitle, t, text);
    });
    ext.ForEachValue(id, hint, [&e](std::string_view name, std::string_view text) {
        int t = -1;
        if (IsName(name, "discid"))
            e.discId = text;
        else if (IsName(name, "extd"))
            e.extd = text;
        else if (IsName(name, "category"))
            e.category = text;
        else if (IsName(name, "genre"))
            e.genre = text;
        else if (IsName(name, "year"))
            e.year = text;
        else if (name.size() > 4 && IsName(name.substr(0, 4), "extt") && (t = TrackOfNumber(name.substr(4), 1)) >= 0)
            e.Set(e.extt, t, text);
        else if (name.size() == 8 && IsName(name.substr(2), "offset") && (t = TrackOfNumber(name.substr(0, 2), 2)) >= 0)
            e.Set(e.offset, t, text);
        else if (name.size() == 8 && IsName(name.substr(2), "length") && (t = TrackOfNumber(name.substr(0, 2), 2)) >= 0)
            e.Set(e.length, t, text);
    });
}

}  // namespace

bool CConnectCddb::WriteCdEntry(std::FILE* file, int text, const std::string& mediaId, const BnStoreEntryTexts& entry)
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

    std::string out;
    out.reserve(4096);
    // The disc's part of a text line, the same for each of its tracks: stored
    // bytes as every reader of the store sees them (UTF-8).
    std::string discPart;
    if (text) {
        const auto u = [&discPart](std::string_view stored) {
            discPart += '|';
            discPart += BnIsUtf8(stored) ? std::string(stored) : BnStoredToUtf8(stored);
        };
        discPart = mediaId;
        discPart += '|';
        discPart += entry.discId;
        for (std::string_view t : {artist, title, entry.extd, entry.category, entry.genre, entry.year}) u(t);
    } else {
        out += "\n <cd>";
        AppendTextElement(out, "\n  ", "mediaid", mediaId);
        AppendTextElement(out, "\n  ", "discid", entry.discId);
        AppendCdataElement(out, "\n  ", "artist", artist);
        AppendCdataElement(out, "\n  ", "title", title);
        AppendCdataElement(out, "\n  ", "extd", entry.extd);
        AppendCdataElement(out, "\n  ", "category", entry.category);
        AppendCdataElement(out, "\n  ", "id3genre", entry.genre);
        AppendCdataElement(out, "\n  ", "year", entry.year);
        out += "\n  <numtracks>";
        AppendTwoDigits(out, tracks);
        out += "</numtracks>\n  <tracks>";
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
            out += discPart;
            out += '|';
            AppendTwoDigits(out, i + 1);
            for (std::string_view stored : {trackTitle, entry.extt[t]}) {
                out += '|';
                out += BnIsUtf8(stored) ? std::string(stored) : BnStoredToUtf8(stored);
            }
            out += '|';
            out += entry.offset[t];
            out += '|';
            out += entry.length[t];
            out += '\n';
        } else {
            out += "\n   <track>\n    <tracknum>";
            AppendTwoDigits(out, i + 1);
            out += "</tracknum>";
            AppendCdataElement(out, "\n    ", "ttitle", trackTitle);
            AppendCdataElement(out, "\n    ", "extt", entry.extt[t]);
            AppendTextElement(out, "\n    ", "offset", entry.offset[t]);
            AppendTextElement(out, "\n    ", "length", entry.length[t]);
            out += "\n   </track>";
        }
    }
    if (!text) out += "\n  </tracks>\n </cd>";
    return std::fwrite(out.data(), 1, out.size(), file) == out.size();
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

        std::vector<char> buffer(std::size_t{1} << 20);  // outlives the file it buffers
        const int own = ::dup(fd);
        std::unique_ptr<std::FILE, FileCloser> file(own >= 0 ? ::fdopen(own, "w") : nullptr);
        if (!file) {
            if (own >= 0) ::close(own);
            return false;
        }
        std::setvbuf(file.get(), buffer.data(), _IOFBF, buffer.size());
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
        std::fwrite(head.data(), 1, head.size(), file.get());

        if (!mediaId.empty()) {
            ReadEntry(playerIndex, extIndex, mediaId, -1, *entry);
            if (WriteCdEntry(file.get(), text, mediaId, *entry)) written = 1;
        } else {
            for (int k = 0; k < sections; ++k) {
                const std::string id = BnCutUtf8(playerIndex.Name(k), 16);
                ReadEntry(playerIndex, extIndex, id, k, *entry);
                if (WriteCdEntry(file.get(), text, id, *entry)) {
                    Write(" Write CD info (Media ID %s).", id.c_str());
                    ++written;
                } else {
                    WriteError("Write CD info (Media ID %s) failed.", id.c_str());
                }
            }
        }
        if (!text) std::fputs("\n</catalog>\n", file.get());
        const bool writeFailed = std::ferror(file.get()) != 0;
        return std::fclose(file.release()) == 0 && !writeFailed;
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
