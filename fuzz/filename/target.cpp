// Output file names: whatever the CD information (from a server or the
// store) and the naming settings hold, a name the naming accepts stays
// inside the output folder.
#include "../FuzzSupport.h"

#include <appcore/FileNaming.h>
#include <appcore/Settings.h>

#include <memory>

namespace {

// Settings are the user's own text, typed in a dialog: one line, no NUL.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static const std::string dir = fuzzsupport::CleanDir("filename");
    static CBnProfile profile(dir + "/Trovast.ini");
    static CSettings settings = [] {
        CSettings s(&profile);
        s.RegisterAll();
        return s;
    }();
    static std::unique_ptr<TOC> toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));

    // Control bytes, then template, default name, strings 1-3, artist, disc
    // title, category, track title, ISRC.
    const auto parts = fuzzsupport::SplitParts(data, size, 11);
    fuzzsupport::Bytes control(reinterpret_cast<const std::uint8_t*>(parts[0].data()), parts[0].size());
    const int mode = control.U8() % 4;
    SaveNameRow row;
    row.type = static_cast<std::uint8_t>(1 + control.U8() % 4);
    row.track = row.type == TOC_ROW_WHOLE_CD ? kWholeCdTrack : static_cast<std::uint8_t>(control.U8() % 100);
    row.index = row.type == TOC_ROW_INDEX ? control.U8() : kNoIndex;

    settings.SetInt(SET_FILENAME_MODE, mode);
    settings.SetString(SET_COMPILED_SAVE_NAME1, OneLine(parts[1]));
    settings.SetString(SET_DEFAULT_SAVE_NAME, OneLine(parts[2]));
    settings.SetString(SET_STRING1, OneLine(parts[3]));
    settings.SetString(SET_STRING2, OneLine(parts[4]));
    settings.SetString(SET_STRING3, OneLine(parts[5]));
    toc->byTracks = 99;
    TocSetText(toc->szArtist, parts[6].c_str());
    TocSetText(toc->szTitle, parts[7].c_str());
    TocSetText(toc->szCategory, parts[8].c_str());
    if (row.track < 100) {
        TOC_TRACK& t = toc->track[row.track];
        TocSetText(t.szTitle, parts[9].c_str());
        TocSetText(t.szIsrc, parts[10].c_str());
        t.bIsrcValid = !parts[10].empty();
        t.bAudio = 1;
    }

    const SaveName made = MakeSaveName(settings, *toc, row);
    if (!made.ok) return 0;
    const std::string folder = "/home/u/music";
    const std::string path = folder + "/" + made.subFolder + made.name + ".wav";
    FUZZ_CHECK(made.name.find('/') == std::string::npos, "name \"%s\" holds a separator", made.name.c_str());
    FUZZ_CHECK(made.subFolder.empty() || made.subFolder.back() == '/', "sub-folder \"%s\"", made.subFolder.c_str());
    FUZZ_CHECK(path.find('\0') == std::string::npos, "a NUL byte in \"%s\"", path.c_str());
    FUZZ_CHECK(PathLiesUnder(path, folder), "\"%s\" leaves the output folder", path.c_str());
    // Component by component: nothing empty, "." or "..".
    std::string rest = made.subFolder + made.name;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        FUZZ_CHECK(!part.empty() && part != "." && part != "..", "component \"%s\" of \"%s\"", part.c_str(),
                   rest.c_str());
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return 0;
}
