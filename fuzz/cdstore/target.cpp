// The CD information store (cdplayer.ini and cdplayerextcddb.ini): a disc
// read from any pair of files, stored and read again, reads back as written.
// Input: a line of control bytes (track count, audio flags), "~~~", the
// player file, "~~~", the extension file.
#include "../FuzzSupport.h"

#include <bncddb/CdPlayerIni.h>
#include <bncommon/WindowsDir.h>

#include <memory>

namespace {

std::unique_ptr<TOC> Disc(const std::string& control)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    TocSetText(toc->szMediaId, "3B5C8A14");
    fuzzsupport::Bytes b(reinterpret_cast<const std::uint8_t*>(control.data()), control.size());
    toc->byTracks = static_cast<std::uint8_t>(b.Empty() ? 3 : b.U8() % 101);
    const std::uint32_t dataMask = b.U32();
    for (int i = 0; i <= toc->byTracks && i < 100; ++i) {
        toc->track[i].bAudio = i < 32 && (dataMask >> i & 1) ? 0 : 1;
        toc->track[i].msfStart.SetB(150 + 15000LL * i);
    }
    toc->bAudio = 1;
    return toc;
}

void SameText(const char* what, int track, const char* a, const char* b)
{
    FUZZ_CHECK(std::strcmp(a, b) == 0, "%s (track %d): stored \"%s\", read back \"%s\"", what, track, a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static std::string folder = [] {
        std::string dir;
        BnGetWindowsDir(dir);
        return dir;
    }();
    const auto parts = fuzzsupport::SplitParts(data, size, 3);
    fuzzsupport::WriteFile(folder + "/" + CCdPlayerIni::kPlayerFile, parts[1]);
    fuzzsupport::WriteFile(folder + "/" + CCdPlayerIni::kExtFile, parts[2]);

    CCdPlayerIni store;
    auto written = Disc(parts[0]);
    FUZZ_CHECK(store.ReadFromIni(*written), "a disc with a media id must read");
    FUZZ_CHECK(store.WriteToIni(*written) == 1, "the store could not be written");

    auto read = Disc(parts[0]);
    FUZZ_CHECK(store.ReadFromIni(*read), "a disc with a media id must read");
    SameText("artist", 0, written->szArtist, read->szArtist);
    SameText("title", 0, written->szTitle, read->szTitle);
    SameText("category", 0, written->szCategory, read->szCategory);
    SameText("genre", 0, written->szGenre, read->szGenre);
    SameText("year", 0, written->szYear, read->szYear);
    SameText("extended disc text", 0, written->szExtD, read->szExtD);
    FUZZ_CHECK(written->byCategory == read->byCategory && written->byId3Genre == read->byId3Genre,
               "category/genre codes %d/%d read back as %d/%d", written->byCategory, written->byId3Genre,
               read->byCategory, read->byId3Genre);
    FUZZ_CHECK(written->nRevision == read->nRevision, "revision %d read back as %d", written->nRevision,
               read->nRevision);
    FUZZ_CHECK(written->bDataChanged == read->bDataChanged, "changed flag %d read back as %d",
               written->bDataChanged, read->bDataChanged);
    FUZZ_CHECK(read->byCategory < 11, "category index %d out of the table", read->byCategory);
    for (int i = 0; i < written->byTracks && i < 99; ++i) {
        SameText("track title", i + 1, written->track[i].szTitle, read->track[i].szTitle);
        if (written->track[i].bAudio) SameText("track text", i + 1, written->track[i].szExtT, read->track[i].szExtT);
    }
    return 0;
}
