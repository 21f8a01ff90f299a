// The CD information store (cdplayer.ini and cdplayerextcddb.ini): a disc
// read from any pair of files, stored and read again, reads back as written;
// every other byte of both files stays as it was, and each section read on
// its own reads as the file read whole.
// Input: a line of control bytes (track count, audio flags), "~~~", the
// player file, "~~~", the extension file.
#include "../FuzzSupport.h"

#include <bncddb/CdPlayerIni.h>
#include <bncommon/IniFile.h>
#include <bncommon/WindowsDir.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Builds a zeroed record from the control bytes: the first gives the track count, the next four a
// mask of data tracks. The same bytes yield the same record, so the two discs made from them in
// one run can differ only through what the store does to them.
std::unique_ptr<TOC> Disc(const std::string& control)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    TocSetText(toc->szMediaId, "3B5C8A14");
    fuzzsupport::Bytes b(reinterpret_cast<const std::uint8_t*>(control.data()), control.size());
    // The remainder keeps the count within 0 to 100: a byte of 100 stays 100, 101 becomes 0 and
    // 255 becomes 53. Without control bytes the disc has 3 tracks.
    toc->byTracks = static_cast<std::uint8_t>(b.Empty() ? 3 : b.U8() % 101);
    const std::uint32_t dataMask = b.U32();
    // Runs one entry past the last track, so 3 tracks fill entries 0 to 3; the second bound stops
    // a count of 100 at entry 99.
    for (int i = 0; i <= toc->byTracks && i < 100; ++i) {
        // A set bit makes a data track: mask 5 marks entries 0 and 2. The test for 32 comes first
        // because shifting a 32-bit value that far is undefined; later entries are audio.
        toc->track[i].bAudio = i < 32 && (dataMask >> i & 1) ? 0 : 1;
        // Starts rise evenly: 150, 15150, 30150 and so on.
        toc->track[i].msfStart.SetB(150 + 15000LL * i);
    }
    toc->bAudio = 1;
    return toc;
}

void SameText(const char* what, int track, const char* a, const char* b)
{
    FUZZ_CHECK(std::strcmp(a, b) == 0, "%s (track %d): stored \"%s\", read back \"%s\"", what, track, a, b);
}

// Binary mode brings the bytes back untranslated, as the comparison needs. A file that can't be
// opened gives an empty string.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Each section read on its own (at most a few) has the values of the file read whole.
void SectionsReadAsWhole(const std::string& path, const std::string& text)
{
    CIniFile whole;
    whole.Parse(text);
    for (int k = 0; k < whole.GetNumKeys() && k < 8; ++k) {
        const std::string key = whole.GetKeyName(k);
        // A fresh object for each section, so nothing read for an earlier one can hide a
        // difference. It reads from disk, while the whole file was parsed from memory, so the path
        // must already hold that text.
        CIniFile one;
        one.SetPathAbsolute(path);
        FUZZ_CHECK(one.ReadSection(key), "section [%s] could not be read", key.c_str());
        // Equal counts are settled first, so that one index serves both objects in the loop below.
        FUZZ_CHECK(one.GetNumValues(key) == whole.GetNumValues(key), "section [%s]: %d values, whole file %d",
                   key.c_str(), one.GetNumValues(key), whole.GetNumValues(key));
        for (int v = 0; v < whole.GetNumValues(key); ++v) {
            const std::string name = whole.GetValueName(key, v);
            FUZZ_CHECK(one.GetValueName(key, v) == name && one.GetValue(key, name, "") == whole.GetValue(key, name, ""),
                       "section [%s] value %d differs from the file read whole", key.c_str(), v);
        }
    }
}

// The bytes outside the disc's section are the same, in the same order.
void OtherBytesKept(const std::string& before, const std::string& after, const std::string& key)
{
    const auto blocks = CIniText(before).FindBlocks(key);
    if (blocks.empty()) {
        // With no section for the disc beforehand, text may only be added at the end.
        FUZZ_CHECK(after.compare(0, before.size(), before) == 0, "a new section changed the bytes before it");
        return;
    }
    const std::string head = before.substr(0, blocks.front().first);
    std::string rest;
    // Joins what follows each block up to the next. For 100 bytes with blocks 20 to 40 and 60 to
    // 70, the head is 20 bytes and the rest is 20 + 30 = 50.
    for (std::size_t b = 0; b < blocks.size(); ++b)
        rest += before.substr(blocks[b].second, (b + 1 < blocks.size() ? blocks[b + 1].first : before.size()) - blocks[b].second);
    // The size test must come first: it keeps the unsigned subtraction from wrapping and the head
    // and rest from overlapping. Whatever lies between them counts as the section's new text,
    // which therefore has to stand where the first block stood.
    FUZZ_CHECK(after.size() >= head.size() + rest.size() && after.compare(0, head.size(), head) == 0 &&
                   after.compare(after.size() - rest.size(), rest.size(), rest) == 0,
               "bytes outside the section changed");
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

    const std::string player = folder + "/" + CCdPlayerIni::kPlayerFile;
    const std::string ext = folder + "/" + CCdPlayerIni::kExtFile;
    // Both files are checked before the store writes, while they still match the input parts.
    SectionsReadAsWhole(player, parts[1]);
    SectionsReadAsWhole(ext, parts[2]);

    CCdPlayerIni store;
    auto written = Disc(parts[0]);
    // Reading first fills the record with whatever the input files hold for this media id, so the
    // write below stores texts that came from the input.
    FUZZ_CHECK(store.ReadFromIni(*written), "a disc with a media id must read");
    FUZZ_CHECK(store.WriteToIni(*written) == 1, "the store could not be written");
    OtherBytesKept(parts[1], Contents(player), written->szMediaId);
    OtherBytesKept(parts[2], Contents(ext), written->szMediaId);

    // Starts again from the control bytes, not from the written record, so a value the store
    // failed to save shows up as a difference.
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
    // Stops at 99 tracks even when the count is 100. Messages number tracks from 1, entries from
    // 0.
    for (int i = 0; i < written->byTracks && i < 99; ++i) {
        SameText("track title", i + 1, written->track[i].szTitle, read->track[i].szTitle);
        // The extended text is compared for audio tracks only; titles are compared for data tracks
        // too.
        if (written->track[i].bAudio) SameText("track text", i + 1, written->track[i].szExtT, read->track[i].szExtT);
    }
    return 0;
}
