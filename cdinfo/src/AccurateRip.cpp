#include <bncddb/AccurateRip.h>

#include <algorithm>
#include <cstdio>

namespace bncddb {

ArTrackChecksum::ArTrackChecksum(std::uint64_t samples, bool firstTrack, bool lastTrack)
    : m_samples(samples),
      m_firstCounted(firstTrack ? 5 * kArSamplesPerSector : 1),
      m_lastCounted(lastTrack ? (samples > 5 * kArSamplesPerSector ? samples - 5 * kArSamplesPerSector : 0) : samples)
{
}

void ArTrackChecksum::Word(std::uint32_t word)
{
    const std::uint64_t m = ++m_seen;
    if (m >= m_firstCounted && m <= m_lastCounted) {
        const std::uint64_t p = static_cast<std::uint64_t>(word) * (m & 0xFFFFFFFFu);
        m_v1 += static_cast<std::uint32_t>(p);
        m_v2 += static_cast<std::uint32_t>(p) + static_cast<std::uint32_t>(p >> 32);
    }
    // Sector 450 of the track: samples 264601-265188 counted from 1.
    constexpr std::uint64_t kFrom = 450 * kArSamplesPerSector;
    if (m > kFrom && m <= kFrom + kArSamplesPerSector)
        m_frame450 += word * static_cast<std::uint32_t>(m - kFrom);
}

void ArTrackChecksum::Add(const std::uint8_t* pcm, std::size_t bytes)
{
    auto word = [](const std::uint8_t* b) {
        return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    };
    while (m_partialBytes > 0 && bytes > 0) {
        m_partial[m_partialBytes++] = *pcm++;
        --bytes;
        if (m_partialBytes == 4) {
            m_partialBytes = 0;
            if (m_seen < m_samples) Word(word(m_partial));
        }
    }
    std::size_t whole = bytes / 4;
    whole = static_cast<std::size_t>(std::min<std::uint64_t>(whole, m_samples > m_seen ? m_samples - m_seen : 0));
    for (std::size_t i = 0; i < whole; ++i) Word(word(pcm + 4 * i));
    if (m_seen >= m_samples) return;  // past the track: nothing more counts
    const std::size_t rest = bytes - whole * 4;
    for (std::size_t i = 0; i < rest; ++i) m_partial[m_partialBytes++] = pcm[whole * 4 + i];
}

bool ArDiscKey::Parse(std::string_view text)
{
    // nnn-aaaaaaaa-bbbbbbbb-ffffffff
    if (text.size() != 30 || text[3] != '-' || text[12] != '-' || text[21] != '-') return false;
    auto number = [&text](std::size_t at, std::size_t n, int base, std::uint32_t& out) {
        std::uint32_t v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            const char c = text[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else
                return false;
            v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
        }
        out = v;
        return true;
    };
    std::uint32_t n = 0;
    if (!number(0, 3, 10, n) || n < 1 || n > 99 || !number(4, 8, 16, id1) || !number(13, 8, 16, id2) ||
        !number(22, 8, 16, cddb))
        return false;
    tracks = static_cast<int>(n);
    return true;
}

std::string ArDiscKey::Fingerprint() const
{
    char text[40];
    std::snprintf(text, sizeof text, "%03d-%08x-%08x-%08x", tracks, id1, id2, cddb);
    return text;
}

namespace {
std::uint32_t Le32(const unsigned char* b)
{
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
}  // namespace

bool ParseArAnswer(std::string_view body, const ArDiscKey& disc, std::vector<ArBlock>& blocks, std::string* why)
{
    blocks.clear();
    const std::size_t blockSize = 13 + 9 * static_cast<std::size_t>(disc.tracks);
    auto refuse = [&](const std::string& reason) {
        blocks.clear();
        if (why) *why = reason;
        return false;
    };
    if (disc.tracks < 1 || disc.tracks > 99) return refuse("no disc to compare the answer with");
    if (body.empty() || body.size() % blockSize != 0)
        return refuse("the answer (" + std::to_string(body.size()) + " bytes) is not a whole number of blocks of " +
                      std::to_string(blockSize) + " bytes");
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    for (std::size_t at = 0; at < body.size(); at += blockSize) {
        ArBlock block;
        block.disc.tracks = p[at];
        block.disc.id1 = Le32(p + at + 1);
        block.disc.id2 = Le32(p + at + 5);
        block.disc.cddb = Le32(p + at + 9);
        if (block.disc.tracks != disc.tracks || block.disc.id1 != disc.id1 || block.disc.id2 != disc.id2 ||
            block.disc.cddb != disc.cddb)
            return refuse("a block of the answer is for another disc (" + block.disc.Fingerprint() + ")");
        for (int t = 0; t < disc.tracks; ++t) {
            const unsigned char* e = p + at + 13 + 9 * static_cast<std::size_t>(t);
            block.entries.push_back({e[0], Le32(e + 1), Le32(e + 5)});
        }
        blocks.push_back(std::move(block));
    }
    return true;
}

ArTrackResult MatchArTrack(const std::vector<ArBlock>& blocks, int track, std::uint32_t v1, std::uint32_t v2)
{
    ArTrackResult result;
    bool present = false;
    for (const ArBlock& block : blocks) {
        if (track < 0 || static_cast<std::size_t>(track) >= block.entries.size()) continue;
        const ArEntry& e = block.entries[static_cast<std::size_t>(track)];
        if (e.crc == 0 && e.confidence == 0) continue;  // holds nothing
        present = true;
        result.highest = std::max(result.highest, e.confidence);
        const int version = e.crc == v2 ? 2 : e.crc == v1 ? 1 : 0;
        // The best match: v2 before v1, then the higher confidence.
        if (version > 0 && (result.status != ArTrackResult::kAccurate || version > result.version ||
                            (version == result.version && e.confidence > result.confidence))) {
            result.status = ArTrackResult::kAccurate;
            result.version = version;
            result.confidence = e.confidence;
        }
    }
    if (result.status != ArTrackResult::kAccurate && present) result.status = ArTrackResult::kNotAccurate;
    return result;
}

std::string ArAnswerUrl(const std::string& server, const ArDiscKey& disc)
{
    char folders[8];
    std::snprintf(folders, sizeof folders, "%x/%x/%x", disc.id1 & 0xF, disc.id1 >> 4 & 0xF, disc.id1 >> 8 & 0xF);
    std::string base = server;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/" + folders + "/dBAR-" + disc.Fingerprint() + ".bin";
}

ArLookup LookUpAccurateRip(const std::string& server, const ArDiscKey& disc, HttpGetRequest request,
                           std::vector<ArBlock>& blocks, std::string* why)
{
    blocks.clear();
    request.url = ArAnswerUrl(server, disc);
    HttpGetAnswer answer;
    if (!HttpGet(request, answer)) {
        if (why) *why = answer.error;
        return ArLookup::kFailed;
    }
    if (answer.status == 404) return ArLookup::kNotInDatabase;
    if (answer.status != 200) {
        if (why) *why = "the server answered with status " + std::to_string(answer.status);
        return ArLookup::kFailed;
    }
    if (!ParseArAnswer(answer.body, disc, blocks, why)) return ArLookup::kFailed;
    return ArLookup::kFound;
}

}  // namespace bncddb
