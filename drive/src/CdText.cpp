// CD-Text packs: block 0 only, pack types 80h (title), 81h (performer),
// 82h (songwriter) and the size information 8Fh.
#include <bnacmd/CdText.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint8_t kTypes[3] = {0x80, 0x81, 0x82};

std::string* Field(CdTextEntry& e, std::uint8_t type)
{
    return type == 0x80 ? &e.title : type == 0x81 ? &e.performer : &e.songwriter;
}
const std::string& Field(const CdTextEntry& e, std::uint8_t type)
{
    return type == 0x80 ? e.title : type == 0x81 ? e.performer : e.songwriter;
}

// The pack's character code is ISO-8859-1; the program's texts are UTF-8.
// A text ends at a NUL byte, which would end its string in the packs and
// hand every later text to the wrong track; other control characters become
// blanks.
std::string ToLatin1(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() &&
                   (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) == 0x80) {
            const unsigned v = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            out += v < 0x100 ? static_cast<char>(v) : '?';
            i += 2;
        } else {
            out += '?';
            ++i;
            while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
        }
    }
    const auto nul = out.find('\0');
    if (nul != std::string::npos) out.resize(nul);
    // Control characters have no place in the packs, and a text of one tab
    // would be read back as "the same as the text before".
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    return out;
}

std::string FromLatin1(const std::string& latin1)
{
    std::string out;
    for (const char ch : latin1) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

bool CdTextInfo::Empty() const
{
    if (!disc.Empty()) return false;
    for (const auto& [number, entry] : tracks)
        if (!entry.Empty()) return false;
    return true;
}

std::uint16_t CdTextPackCrc(const std::uint8_t* pack)
{
    std::uint16_t crc = 0;
    for (int i = 0; i < 16; ++i) {
        crc ^= static_cast<std::uint16_t>(pack[i] << 8);
        for (int b = 0; b < 8; ++b) crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
    }
    return static_cast<std::uint16_t>(~crc);
}

namespace {

// Packs one type's stream of zero-terminated strings takes.
std::size_t PacksFor(const std::vector<std::pair<int, std::string>>& strings, std::size_t cut)
{
    std::size_t bytes = 0;
    for (const auto& s : strings) bytes += std::min(s.second.size(), cut) + 1;
    return (bytes + 11) / 12;
}

}  // namespace

std::vector<std::uint8_t> EncodeCdTextPacks(const CdTextInfo& text, int firstTrack, int lastTrack)
{
    // One block holds at most 256 packs, three of them the size information:
    // sequence numbers and counts are single bytes. Texts that do not fit
    // are cut to the longest length that lets every string keep its place.
    constexpr std::size_t kMaxTextPacks = 256 - 3;
    std::vector<std::vector<std::pair<int, std::string>>> streams;
    std::vector<std::uint8_t> streamTypes;
    for (const std::uint8_t type : kTypes) {
        // One stream of zero-terminated strings: the disc's, then each track's.
        std::vector<std::pair<int, std::string>> strings;
        bool any = !Field(text.disc, type).empty();
        strings.emplace_back(0, ToLatin1(Field(text.disc, type)));
        for (int t = firstTrack; t <= lastTrack; ++t) {
            auto it = text.tracks.find(t);
            const std::string s = it == text.tracks.end() ? std::string() : Field(it->second, type);
            any = any || !s.empty();
            strings.emplace_back(t, ToLatin1(s));
        }
        if (!any) continue;
        streams.push_back(std::move(strings));
        streamTypes.push_back(type);
    }
    auto packsAt = [&](std::size_t cut) {
        std::size_t n = 0;
        for (const auto& s : streams) n += PacksFor(s, cut);
        return n;
    };
    std::size_t cut = std::string::npos;
    if (packsAt(cut) > kMaxTextPacks) {
        std::size_t lo = 0, hi = 0;
        for (const auto& st : streams)
            for (const auto& s : st) hi = std::max(hi, s.second.size());
        while (lo < hi) {  // the longest cut that fits
            const std::size_t mid = (lo + hi + 1) / 2;
            if (packsAt(mid) <= kMaxTextPacks)
                lo = mid;
            else
                hi = mid - 1;
        }
        cut = lo;
        for (auto& st : streams)
            for (auto& s : st) s.second.resize(std::min(s.second.size(), cut));
    }
    std::vector<std::array<std::uint8_t, 18>> packs;
    std::array<int, 16> perType{};
    for (std::size_t k = 0; k < streams.size(); ++k) {
        const std::uint8_t type = streamTypes[k];
        const auto& strings = streams[k];
        // Each character remembers its string and its position in it.
        struct Char {
            char c;
            int track;
            int pos;
        };
        std::vector<Char> stream;
        for (const auto& [track, s] : strings) {
            for (std::size_t i = 0; i <= s.size(); ++i)
                stream.push_back(Char{i < s.size() ? s[i] : '\0', track, static_cast<int>(i)});
        }
        for (std::size_t at = 0; at < stream.size(); at += 12) {
            std::array<std::uint8_t, 18> p{};
            p[0] = type;
            p[1] = static_cast<std::uint8_t>(stream[at].track);
            p[3] = static_cast<std::uint8_t>(std::min(stream[at].pos, 15));
            for (std::size_t k = 0; k < 12 && at + k < stream.size(); ++k) p[4 + k] = static_cast<std::uint8_t>(stream[at + k].c);
            packs.push_back(p);
            ++perType[type & 0x0F];
        }
    }
    if (packs.empty()) return {};
    perType[0x0F] = 3;
    const int total = static_cast<int>(packs.size()) + 3;
    // Size information: 36 bytes over three packs.
    std::uint8_t info[36] = {};
    info[0] = 0x00;  // ISO-8859-1
    info[1] = static_cast<std::uint8_t>(firstTrack);
    info[2] = static_cast<std::uint8_t>(lastTrack);
    for (int k = 0; k < 16; ++k) info[4 + k] = static_cast<std::uint8_t>(perType[static_cast<std::size_t>(k)]);
    info[20] = static_cast<std::uint8_t>(total - 1);  // last sequence number of block 0
    info[28] = 0x09;                                   // block 0 is English
    for (int k = 0; k < 3; ++k) {
        std::array<std::uint8_t, 18> p{};
        p[0] = 0x8F;
        p[1] = static_cast<std::uint8_t>(k);
        std::memcpy(&p[4], info + 12 * k, 12);
        packs.push_back(p);
    }
    std::vector<std::uint8_t> out;
    out.reserve(packs.size() * 18);
    for (std::size_t i = 0; i < packs.size(); ++i) {
        auto& p = packs[i];
        p[2] = static_cast<std::uint8_t>(i);
        const std::uint16_t crc = CdTextPackCrc(p.data());
        p[16] = static_cast<std::uint8_t>(crc >> 8);
        p[17] = static_cast<std::uint8_t>(crc);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

bool DecodeCdTextPacks(const std::uint8_t* packs, std::size_t size, CdTextInfo& text, std::string* why)
{
    text = CdTextInfo{};
    auto fail = [&](const std::string& reason) {
        if (why) *why = reason;
        return false;
    };
    if (size % 18 != 0) return fail("the packs are cut off");
    std::map<std::uint8_t, std::pair<int, std::string>> streams;  // type -> first track, bytes
    int firstTrack = 1;  // of the strings after the disc's own: from the size information
    for (std::size_t at = 0; at < size; at += 18) {
        const std::uint8_t* p = packs + at;
        const std::uint16_t crc = static_cast<std::uint16_t>(p[16] << 8 | p[17]);
        if (crc != CdTextPackCrc(p)) return fail("pack " + std::to_string(at / 18) + " has a wrong CRC");
        const std::uint8_t type = p[0];
        if (type == 0x8F && p[1] == 0 && (p[3] & 0x70) == 0 && p[5] >= 1 && p[5] <= 99) firstTrack = p[5];
        if (type < 0x80 || type > 0x82 || (p[3] & 0x70) != 0 || (p[3] & 0x80) != 0) continue;  // block 0, single-byte text
        auto it = streams.find(type);
        if (it == streams.end()) it = streams.emplace(type, std::make_pair(static_cast<int>(p[1]), std::string())).first;
        it->second.second.append(reinterpret_cast<const char*>(p + 4), 12);
    }
    for (const auto& [type, stream] : streams) {
        int track = stream.first;
        std::string previous;
        std::size_t at = 0;
        while (at < stream.second.size() && track <= 99) {
            const std::size_t end = stream.second.find('\0', at);
            if (end == std::string::npos) break;  // padding after the last string
            std::string s = stream.second.substr(at, end - at);
            if (s == "\t") s = previous;  // a tab repeats the string before it
            previous = s;
            CdTextEntry& entry = track == 0 ? text.disc : text.tracks[track];
            *Field(entry, type) = FromLatin1(s);
            track = track == 0 ? firstTrack : track + 1;
            at = end + 1;
        }
    }
    for (auto it = text.tracks.begin(); it != text.tracks.end();)
        it = it->second.Empty() ? text.tracks.erase(it) : std::next(it);
    return true;
}
