// mkdemodisc: writes a small audio disc image (CUE + BIN) with generated music.
#include <bnacmd/DemoDisc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns 2 so that a bad argument can be answered with a plain return Usage(); the help option
// drops that value and exits with 0.
int Usage()
{
    std::fprintf(stderr,
                 "usage: mkdemodisc [--tracks N] [--seconds S1,S2,...] [--pregap FRAMES] [--name BASE] DIR\n"
                 "Writes DIR/BASE.cue and DIR/BASE.bin (BASE is \"demo\" by default): N tracks of\n"
                 "generated music (3 by default), a catalogue number and an ISRC per track.\n");
    return 2;
}

// Splits the list at commas and fails as a whole on one bad item. The items read before it stay in
// out, so out counts only when the result is true.
bool ParseSeconds(const std::string& list, std::vector<double>& out)
{
    out.clear();
    std::size_t start = 0;
    // The <= lets an empty last item be seen: for "10," the second round has start 3, equal to the
    // size, and the empty item is refused. After a proper last item start is size + 1 and the loop
    // ends.
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        const std::string item = list.substr(start, end - start);
        char* tail = nullptr;
        const double v = std::strtod(item.c_str(), &tail);
        if (item.empty() || *tail != '\0') return false;
        out.push_back(v);
        start = end + 1;
    }
    return !out.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    DemoDiscOptions o;
    std::string dir;
    int tracks = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Steps i onto the value, so the loop does not read it again as an argument; null when
        // nothing follows.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (a == "--tracks") {
            const char* v = value();
            if (!v || (tracks = std::atoi(v)) < 1 || tracks > 99) return Usage();
        } else if (a == "--seconds") {
            const char* v = value();
            if (!v || !ParseSeconds(v, o.trackSeconds)) return Usage();
        } else if (a == "--pregap") {
            const char* v = value();
            if (!v) return Usage();
            o.pregapFrames = std::atoi(v);
        } else if (a == "--name") {
            const char* v = value();
            if (!v) return Usage();
            o.baseName = v;
        } else if (a == "-h" || a == "--help") {
            Usage();
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else if (dir.empty()) {
            dir = a;
        } else {
            return Usage();
        }
    }
    if (dir.empty()) return Usage();
    if (tracks > 0) {
        // The copy keeps the lengths from before the resize, which are then repeated in turn:
        // --tracks 5 with --seconds 10,20 gives 10,20,10,20,10, while --tracks 1 keeps only the
        // 10.
        const std::vector<double> given = o.trackSeconds;
        o.trackSeconds.resize(static_cast<std::size_t>(tracks));
        for (int t = 0; t < tracks; ++t) o.trackSeconds[static_cast<std::size_t>(t)] = given[static_cast<std::size_t>(t) % given.size()];
    }
    DemoDiscResult result;
    std::string error;
    if (!MakeDemoDisc(dir, o, &result, &error)) {
        std::fprintf(stderr, "mkdemodisc: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", result.cuePath.c_str());
    return 0;
}
