// The AccurateRip fingerprint and the MusicBrainz disc id of a table of contents.
#include <bncddb/DiscIds.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace bncddb {

namespace {

constexpr long long kLeadIn = CMSF::kLeadIn;
// Blocks between the end of an Enhanced CD's audio session and the start of
// its data track: the lead-out (6750), the next lead-in (4500) and the data
// track's pre-gap (150).
constexpr long long kSessionOverhead = kTocSessionGap + CMSF::kLeadIn;
// The MusicBrainz disc id covers 90 minutes at most.
constexpr long long kMaxMusicBrainzLeadOut = 90LL * 60 * 75;

unsigned DigitSum(unsigned x)
{
    unsigned sum = 0;
    for (; x > 0; x /= 10) sum += x % 10;
    return sum;
}

// The CDDB id as the AccurateRip fingerprint carries it: every track of every
// session and the disc's lead-out, seconds counted from the absolute frames.
std::uint32_t FreedbIdOfAllTracks(const DiscLayout& disc)
{
    unsigned n = 0;
    for (const DiscTrackStart& t : disc.tracks) n += DigitSum(t.address / 75);
    const long long seconds = static_cast<long long>(disc.leadOut / 75) - disc.tracks.front().address / 75;
    return ((n % 255u) << 24) | (static_cast<std::uint32_t>(seconds) << 8) |
           static_cast<std::uint32_t>(disc.tracks.size());
}

// Standard base64 with "+", "/" and "=" replaced by ".", "_" and "-", so that
// the id can stand in a URL and a file name.
std::string MusicBrainzBase64(const unsigned char* data, std::size_t size)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        const std::size_t left = size - i;
        std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16;
        if (left > 1) v |= static_cast<std::uint32_t>(data[i + 1]) << 8;
        if (left > 2) v |= data[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += left > 1 ? kAlphabet[(v >> 6) & 63] : '-';
        out += left > 2 ? kAlphabet[v & 63] : '-';
    }
    return out;
}

}  // namespace

DiscLayout DiscLayoutOfToc(const TOC& toc)
{
    DiscLayout disc;
    const int n = toc.byTracks;
    if (n == 0 || n > 99) return disc;
    for (int i = 0; i < n; ++i) disc.tracks.push_back({toc.track[i].msfStart.GetB(), toc.track[i].bAudio != 0});
    disc.leadOut = toc.track[n].msfStart.GetB();
    return disc;
}

std::string AccurateRipId(const DiscLayout& disc)
{
    if (disc.tracks.empty() || disc.tracks.size() > 99) return {};
    // Block addresses of the audio tracks; data tracks have no checksums and
    // no place in the sums, wherever they stand.
    long long id1 = disc.leadOut - kLeadIn;
    long long id2 = 0;
    long long ordinal = 0;
    for (const DiscTrackStart& t : disc.tracks) {
        if (!t.audio) continue;
        const long long address = static_cast<long long>(t.address) - kLeadIn;
        id1 += address;
        id2 += std::max(address, 1LL) * ++ordinal;
    }
    if (ordinal == 0) return {};
    id2 += std::max(static_cast<long long>(disc.leadOut) - kLeadIn, 1LL) * (ordinal + 1);
    char text[32];
    std::snprintf(text, sizeof text, "%03d-%08x-%08x-%08x", static_cast<int>(ordinal),
                  static_cast<unsigned>(static_cast<std::uint32_t>(id1)),
                  static_cast<unsigned>(static_cast<std::uint32_t>(id2)),
                  static_cast<unsigned>(FreedbIdOfAllTracks(disc)));
    return text;
}

std::string AccurateRipId(const TOC& toc) { return AccurateRipId(DiscLayoutOfToc(toc)); }

std::string MusicBrainzDiscId(const DiscLayout& disc)
{
    const std::vector<DiscTrackStart>& tracks = disc.tracks;
    if (tracks.empty() || disc.firstTrack < 1) return {};
    // A track said to start before the program area starts at its beginning.
    auto offset = [&](std::size_t i) { return std::max(static_cast<long long>(tracks[i].address), kLeadIn); };
    long long last = -1;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].audio) last = static_cast<long long>(i);
    if (last < 0) return {};
    // Data tracks after the audio are a later session: the audio ends where
    // that session's overhead begins.
    long long leadOut = static_cast<std::size_t>(last) + 1 < tracks.size()
                            ? offset(static_cast<std::size_t>(last) + 1) - kSessionOverhead
                            : static_cast<long long>(disc.leadOut);
    while (last >= 0 && leadOut < offset(static_cast<std::size_t>(last))) {
        leadOut = offset(static_cast<std::size_t>(last)) - kSessionOverhead;
        --last;
    }
    if (last < 0 || disc.firstTrack + last > 99 || leadOut > kMaxMusicBrainzLeadOut) return {};
    bool audio = false;
    for (long long i = 0; i <= last; ++i) {
        audio = audio || tracks[static_cast<std::size_t>(i)].audio;
        if (i > 0 && offset(static_cast<std::size_t>(i)) < offset(static_cast<std::size_t>(i - 1))) return {};
    }
    if (!audio) return {};

    // First and last track number, then 100 slots: the lead-out and the
    // tracks' offsets by track number; upper-case hex, 804 characters.
    std::array<long long, 100> slots{};
    slots[0] = leadOut;
    for (long long i = 0; i <= last; ++i)
        slots[static_cast<std::size_t>(disc.firstTrack + i)] = offset(static_cast<std::size_t>(i));
    char text[805];
    int pos = std::snprintf(text, sizeof text, "%02X%02X", static_cast<unsigned>(disc.firstTrack),
                            static_cast<unsigned>(disc.firstTrack + last));
    for (long long slot : slots)
        pos += std::snprintf(text + pos, sizeof text - static_cast<std::size_t>(pos), "%08X",
                             static_cast<unsigned>(slot));

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (pos != 804 || EVP_Digest(text, 804, digest, &size, EVP_sha1(), nullptr) != 1 || size != 20) return {};
    return MusicBrainzBase64(digest, size);
}

std::string MusicBrainzDiscId(const TOC& toc) { return MusicBrainzDiscId(DiscLayoutOfToc(toc)); }

}  // namespace bncddb
