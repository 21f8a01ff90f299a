// Answers of the MusicBrainz web service and the AccurateRip database, as a
// hostile server could send them. Input: the first byte picks the reader
// (even: MusicBrainz JSON, odd: AccurateRip blocks of a two-track disc), the
// rest is the body.
// Properties: nothing crashes or runs away; a MusicBrainz release read from
// the body fills a record whose texts stay within their fields and are
// UTF-8 where the body was; an AccurateRip answer is taken only whole, every
// block naming the disc asked for.
#include "../FuzzSupport.h"

#include <bncddb/AccurateRip.h>
#include <bncddb/MusicBrainz.h>
#include <bncommon/TextCodec.h>

#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        bncddb::MbAnswer answer;
        std::string why;
        if (!bncddb::ParseMbAnswer(body, "49HHV7Eb8UKF3aQiNmu1GR8vKTY-", 3, answer, &why)) {
            FUZZ_CHECK(!why.empty(), "an answer refused without a reason");
            return 0;
        }
        for (const bncddb::MbRelease& release : answer.releases) {
            auto toc = std::make_unique<TOC>();
            std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
            toc->byTracks = 3;
            for (int i = 0; i <= 3; ++i) {
                toc->track[i].bAudio = 1;
                toc->track[i].msfStart.SetB(150 + 15000 * i);
            }
            bncddb::ApplyMbRelease(release, "49HHV7Eb8UKF3aQiNmu1GR8vKTY-", *toc);
            FUZZ_CHECK(std::memchr(toc->szArtist, 0, sizeof toc->szArtist) != nullptr, "artist not ended");
            FUZZ_CHECK(std::memchr(toc->szTitle, 0, sizeof toc->szTitle) != nullptr, "title not ended");
            FUZZ_CHECK(std::memchr(toc->szExtD, 0, sizeof toc->szExtD) != nullptr, "extended text not ended");
            // JSON text is UTF-8 once parsed, and cutting keeps it so.
            FUZZ_CHECK(BnIsUtf8(toc->szArtist) && BnIsUtf8(toc->szTitle), "a text is not UTF-8 after the cut");
            for (int i = 0; i < 3; ++i) {
                FUZZ_CHECK(std::memchr(toc->track[i].szTitle, 0, sizeof toc->track[i].szTitle) != nullptr,
                           "track %d title not ended", i + 1);
                FUZZ_CHECK(BnIsUtf8(toc->track[i].szTitle), "track %d title is not UTF-8", i + 1);
            }
        }
    } else {
        bncddb::ArDiscKey key;
        key.Parse("002-0000f21c-00027ef8-05021002");
        std::vector<bncddb::ArBlock> blocks;
        std::string why;
        if (bncddb::ParseArAnswer(body, key, blocks, &why)) {
            FUZZ_CHECK(!blocks.empty() && blocks.size() * (13 + 9 * 2) == body.size(), "%zu blocks from %zu bytes",
                       blocks.size(), body.size());
            for (const auto& b : blocks)
                FUZZ_CHECK(b.disc.Fingerprint() == key.Fingerprint() && b.entries.size() == 2, "a block of another disc");
            const auto r = bncddb::MatchArTrack(blocks, 1, 0x9cc1f32e, 0xdd97d2c3);
            FUZZ_CHECK(r.confidence <= 255 && r.highest <= 255, "confidence out of a byte");
        } else {
            FUZZ_CHECK(blocks.empty() && !why.empty(), "a refused answer left blocks or no reason");
        }
    }
    return 0;
}
