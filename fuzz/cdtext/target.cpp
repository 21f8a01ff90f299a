// CD-Text packs both ways. Input: packs as a drive answers them (decoded,
// whatever they hold), "~~~", then texts, one a line: the disc's title,
// performer and songwriter, then three lines for each track from the first
// track number on (the first byte of the part is that number).
// Properties: a decoded block is encoded again into one whole block (at most
// 256 packs, sequence numbers 0, 1, 2, ...) that decodes to prefixes of the
// same texts; a text that was not empty (up to a NUL byte, where a text
// ends) stays not empty.
#include "../FuzzSupport.h"

#include <bnacmd/CdText.h>
#include <bncommon/TextCodec.h>

namespace {

const std::string* Field(const CdTextEntry& e, int k) { return k == 0 ? &e.title : k == 1 ? &e.performer : &e.songwriter; }

void CheckBlock(const CdTextInfo& in, int first, int last)
{
    const auto packs = EncodeCdTextPacks(in, first, last);
    FUZZ_CHECK(packs.size() % 18 == 0, "%zu bytes", packs.size());
    const std::size_t count = packs.size() / 18;
    FUZZ_CHECK(count <= 256, "%zu packs in one block", count);
    for (std::size_t i = 0; i < count; ++i) FUZZ_CHECK(packs[i * 18 + 2] == i, "pack %zu numbered %d", i, packs[i * 18 + 2]);
    CdTextInfo out;
    std::string why;
    FUZZ_CHECK(DecodeCdTextPacks(packs.data(), packs.size(), out, &why), "own block refused: %s", why.c_str());
    auto check = [](const CdTextEntry& a, const CdTextEntry& b, int track) {
        for (int k = 0; k < 3; ++k) {
            const std::string was = Field(a, k)->substr(0, Field(a, k)->find('\0'));  // a text ends at a NUL byte
            const std::string& now = *Field(b, k);
            FUZZ_CHECK(BnIsUtf8(now), "track %d: text is not UTF-8", track);
            FUZZ_CHECK(was.empty() || !now.empty(), "track %d: text %d lost", track, k);
        }
    };
    check(in.disc, out.disc, 0);
    for (const auto& [track, entry] : in.tracks)
        if (track >= first && track <= last)
            check(entry, out.tracks.count(track) ? out.tracks.at(track) : CdTextEntry{}, track);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    CdTextInfo decoded;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(parts[0].data());
    if (DecodeCdTextPacks(raw, parts[0].size(), decoded)) {
        // Texts a drive gave are Latin-1 made UTF-8; a second round keeps their starts.
        CdTextInfo again;
        const auto packs = EncodeCdTextPacks(decoded, 0, 99);
        FUZZ_CHECK(packs.size() / 18 <= 256, "%zu packs", packs.size() / 18);
        FUZZ_CHECK(DecodeCdTextPacks(packs.data(), packs.size(), again), "re-encoded block refused");
        for (const auto& [track, entry] : again.tracks) {
            FUZZ_CHECK(decoded.tracks.count(track), "track %d appeared", track);
            for (int k = 0; k < 3; ++k)
                FUZZ_CHECK(Field(decoded.tracks.at(track), k)->rfind(*Field(entry, k), 0) == 0,
                           "track %d: text %d is no prefix", track, k);
        }
    }
    fuzzsupport::Bytes texts(reinterpret_cast<const std::uint8_t*>(parts[1].data()), parts[1].size());
    const int first = 1 + texts.U8() % 99;
    CdTextInfo in;
    std::vector<std::string> lines;
    std::string rest(texts.Rest());
    for (std::size_t at = 0; at <= rest.size() && lines.size() < 3 * 101;) {
        const std::size_t nl = std::min(rest.find('\n', at), rest.size());
        lines.push_back(rest.substr(at, nl - at));
        at = nl + 1;
    }
    int last = first;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int slot = static_cast<int>(i / 3);
        CdTextEntry& e = slot == 0 ? in.disc : in.tracks[first + slot - 1];
        if (slot > 0) last = std::min(99, first + slot - 1);
        *const_cast<std::string*>(Field(e, static_cast<int>(i % 3))) = BnStoredToUtf8(lines[i]);
    }
    for (auto it = in.tracks.begin(); it != in.tracks.end();) it = it->first > 99 ? in.tracks.erase(it) : std::next(it);
    CheckBlock(in, first, std::max(first, last));
    return 0;
}
