// CUE sheets and the BINARY and WAVE files they name. Input: the sheet,
// "~~~", the bytes of "a.bin", "~~~", the bytes of "b.wav", "~~~", block
// addresses to read. The folder also holds a sub-folder "dir" and a FIFO
// "fifo", which a sheet may name too.
#include "../DiscChecks.h"

#include <bnacmd/CdText.h>
#include <bncommon/TextCodec.h>

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static const std::string dir = [] {
        const std::string d = fuzzsupport::CleanDir("cue");
        ::mkdir((d + "/dir").c_str(), 0700);
        ::mkfifo((d + "/fifo").c_str(), 0600);
        return d;
    }();
    const auto parts = fuzzsupport::SplitParts(data, size, 4);
    fuzzsupport::WriteFile(dir + "/s.cue", parts[0]);
    fuzzsupport::WriteFile(dir + "/a.bin", parts[1]);
    fuzzsupport::WriteFile(dir + "/b.wav", parts[2]);

    std::string error;
    const auto disc = CDiscImage::LoadCue(dir + "/s.cue", error);
    if (!disc) {
        // A refusal names the sheet and the line, and says why.
        FUZZ_CHECK(error.rfind(dir + "/s.cue:", 0) == 0, "error \"%s\"", error.c_str());
        const std::size_t colon = error.find(": ", dir.size() + 6);
        FUZZ_CHECK(colon != std::string::npos && colon + 2 < error.size(), "error without a reason: \"%s\"",
                   error.c_str());
        return 0;
    }
    // Texts are UTF-8 whatever the sheet's bytes were, and go out as one whole CD-Text block.
    CdTextInfo text;
    text.disc = CdTextEntry{disc->CdText().title, disc->CdText().performer, disc->CdText().songwriter};
    for (const DiscTrack& t : disc->Tracks()) text.tracks[t.number] = CdTextEntry{t.title, t.performer, t.songwriter};
    FUZZ_CHECK(BnIsUtf8(text.disc.title) && BnIsUtf8(text.disc.performer) && BnIsUtf8(text.disc.songwriter),
               "disc text is not UTF-8");
    for (const auto& [n, e] : text.tracks)
        FUZZ_CHECK(BnIsUtf8(e.title) && BnIsUtf8(e.performer) && BnIsUtf8(e.songwriter), "track %d text is not UTF-8", n);
    const auto packs = EncodeCdTextPacks(text, disc->FirstTrack(), disc->LastTrack());
    FUZZ_CHECK(packs.size() / 18 <= 256, "%zu CD-Text packs", packs.size() / 18);
    fuzzsupport::Bytes extra(reinterpret_cast<const std::uint8_t*>(parts[3].data()), parts[3].size());
    fuzzsupport::CheckDisc(*disc, extra);
    return 0;
}
