// CDDB read answers (xmcd entries), as they come off the
// wire in ISO-8859-1: whatever an entry holds, the record it fills keeps
// every text inside its field, in UTF-8, without control characters, and
// with a category and genre from the tables.
#include "../TextChecks.h"

#include <CddbText.h>
#include <bncddb/CdPlayerIni.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const std::string raw(reinterpret_cast<const char*>(data), size);
    std::string text = bncddb::Latin1ToUtf8(raw);

    static std::unique_ptr<TOC> work = std::make_unique<TOC>();
    std::memset(static_cast<void*>(work.get()), 0, sizeof(TOC));
    TocSetText(work->szMediaId, "3B5C8A14");
    TocSetText(work->szDiscId, "1602ec03");
    TocSetText(work->szCategory, "rock");
    work->byCategory = CCdPlayerIni::GetCategoryIndex(work->szCategory);
    work->byTracks = 12;

    std::string line;
    bncddb::GetLine(text, line);
    std::string dtitle;
    const int t = bncddb::ParseXmcd(text, *work, dtitle, work->byTracks);
    FUZZ_CHECK(t >= 0 && t <= 100, "%d track titles", t);
    if (t == 0) return 0;
    bncddb::CompleteDiscFields(*work, dtitle);

    using fuzzsupport::CheckField;
    CheckField("artist", 0, work->szArtist);
    CheckField("title", 0, work->szTitle);
    CheckField("extended disc text", 0, work->szExtD);
    CheckField("category", 0, work->szCategory);
    CheckField("genre", 0, work->szGenre);
    CheckField("year", 0, work->szYear);
    CheckField("disc id", 0, work->szDiscId);
    for (int i = 0; i < 100; ++i) {
        CheckField("track title", i, work->track[i].szTitle);
        CheckField("track text", i, work->track[i].szExtT);
    }
    FUZZ_CHECK(CCdPlayerIni::IsValidGenre(work->szGenre), "genre \"%s\" is not in the table", work->szGenre);
    FUZZ_CHECK(CCdPlayerIni::GetGenreCode(work->szGenre) == work->byId3Genre, "genre \"%s\" with code %d",
               work->szGenre, work->byId3Genre);
    return 0;
}
