// Times the CD information store at two sizes beside tools that only read or
// copy the same files, and prints both as ratios: each operation against its
// peer (reading one disc against `grep -F` for its section header, writing
// one disc against `cp` of the store followed by `sync` of the copy, the XML
// export against `cat` of the store), and the growth from the smaller to the
// larger store. Runs in a temporary data folder; the page cache is warm.
//
//   bench_cdinfo_store [small=10000] [large=100000]
#include <bncddb/CdPlayerIni.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Wall time and the process's CPU time; on a shared machine the CPU time is
// the steadier figure (the wall time also holds the waits for the disk).
struct Stamp {
    Clock::time_point wall;
    double cpu;
};
Stamp Now()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return {Clock::now(), ts.tv_sec * 1e3 + ts.tv_nsec / 1e6};
}
struct Span {
    double wall;
    double cpu;
};
Span Since(const Stamp& a)
{
    const Stamp b = Now();
    return {std::chrono::duration<double, std::milli>(b.wall - a.wall).count(), b.cpu - a.cpu};
}

// Answers the export's file dialog with a fixed path, in XML form.
class BenchHost : public CBnHeadlessUiHost {
public:
    std::string path;
    BnFileDialogResult FileDialog(const BnFileDialogRequest&) override
    {
        BnFileDialogResult r;
        r.outcome = BnFileDialogResult::Outcome::Ok;
        r.paths = {path};
        r.filterIndex = 1;
        return r;
    }
};

std::unique_ptr<TOC> Disc(int k)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    const int n = 12;
    toc->byTracks = n;
    toc->bAudio = 1;
    for (int i = 0; i <= n; ++i) {
        toc->track[i].msfStart.SetB(150 + i * 18000 + k % 75);
        toc->track[i].bAudio = 1;
        std::snprintf(toc->track[i].szTitle, sizeof toc->track[i].szTitle, "Track %d of disc %d", i + 1, k);
    }
    std::snprintf(toc->szMediaId, sizeof toc->szMediaId, "%08X", 0x10000000 + k);
    std::snprintf(toc->szArtist, sizeof toc->szArtist, "Artist %d", k);
    std::snprintf(toc->szTitle, sizeof toc->szTitle, "Title %d", k);
    std::snprintf(toc->szDiscId, sizeof toc->szDiscId, "%08x", 0x9a0b0c0d + k);
    std::strcpy(toc->szCategory, "rock");
    std::strcpy(toc->szGenre, "Rock");
    toc->byId3Genre = 17;
    std::strcpy(toc->szYear, "1999");
    return toc;
}

// Builds a store of `discs` discs by writing the first one through the store
// and repeating its sections as text (writing 10,000 discs one by one would
// time the generator, not the store).
void MakeStore(int discs, const std::string& dir)
{
    std::filesystem::remove(dir + "/cdplayer.ini");
    std::filesystem::remove(dir + "/cdplayerextcddb.ini");
    std::string player, ext;
    for (int k = 0; k < discs; ++k) {
        CIniFile a, b;
        auto toc = Disc(k);
        // One section of each file, rendered by the INI file class.
        a.SetValue(toc->szMediaId, "artist", toc->szArtist);
        a.SetValue(toc->szMediaId, "title", toc->szTitle);
        a.SetValueI(toc->szMediaId, "numtracks", toc->byTracks);
        a.SetValueI(toc->szMediaId, "numplay", toc->byTracks);
        for (int i = 0; i < toc->byTracks; ++i) a.SetValue(toc->szMediaId, std::to_string(i), toc->track[i].szTitle);
        b.SetValue(toc->szMediaId, "DiscId", toc->szDiscId);
        for (const char* name : {"Revision", "DataChanged"}) b.SetValue(toc->szMediaId, name, "0");
        b.SetValue(toc->szMediaId, "Category", "rock");
        b.SetValue(toc->szMediaId, "Genre", "Rock");
        b.SetValue(toc->szMediaId, "Year", "1999");
        b.SetValue(toc->szMediaId, "ExtD", " ID3G:  17 YEAR: 1999");
        for (int i = 0; i < toc->byTracks; ++i) {
            b.SetValue(toc->szMediaId, "EXTT" + std::to_string(i), "");
            b.SetValue(toc->szMediaId, BnFormat("%02dOffset", i), toc->track[i].msfStart.GetTimeCStr());
            b.SetValue(toc->szMediaId, BnFormat("%02dLength", i), "04:00.00");
        }
        player += a.Serialize();
        ext += b.Serialize();
    }
    BnWriteFileAtomically(dir + "/cdplayer.ini", player);
    BnWriteFileAtomically(dir + "/cdplayerextcddb.ini", ext);
}

struct Figures {
    Span read{}, write{}, exportAll{};
    Span grep{}, copy{}, cat{};
    std::uintmax_t bytes = 0;
};

Span Median(std::vector<Span> v)
{
    std::vector<double> w, c;
    for (const Span& s : v) {
        w.push_back(s.wall);
        c.push_back(s.cpu);
    }
    std::sort(w.begin(), w.end());
    std::sort(c.begin(), c.end());
    return {w[w.size() / 2], c[c.size() / 2]};
}

// Runs a shell line and times it, start of the shell included (as a user
// running the tool would see it). The CPU figure is the children's.
Span Run(const std::string& line)
{
    const char* argv[] = {"sh", "-c", line.c_str(), nullptr};
    timespec before{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    rusage r0{};
    getrusage(RUSAGE_CHILDREN, &r0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return {0, 0};
    int status = 0;
    waitpid(pid, &status, 0);
    timespec after{};
    clock_gettime(CLOCK_MONOTONIC, &after);
    rusage r1{};
    getrusage(RUSAGE_CHILDREN, &r1);
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    const double cpu = ms(r1.ru_utime) + ms(r1.ru_stime) - ms(r0.ru_utime) - ms(r0.ru_stime);
    return {(after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6, cpu};
}

Figures Measure(int discs, const std::string& dir)
{
    MakeStore(discs, dir);
    Figures f;
    const std::string player = dir + "/cdplayer.ini";
    const std::string ext = dir + "/cdplayerextcddb.ini";
    f.bytes = std::filesystem::file_size(player) + std::filesystem::file_size(ext);
    CCdPlayerIni store;
    std::vector<Span> reads, writes, exports, greps, copies, cats;
    for (int rep = 0; rep < 7; ++rep) {
        auto toc = Disc(discs / 2);
        Stamp t0 = Now();
        store.ReadFromIni(*toc);
        reads.push_back(Since(t0));
        auto w = Disc(discs / 2 + rep);
        t0 = Now();
        store.WriteToIni(*w);
        writes.push_back(Since(t0));
        // The peers over both files, as the store reads and writes both.
        greps.push_back(Run(BnFormat("grep -F '[%s]' '%s' '%s' >/dev/null", w->szMediaId, player.c_str(), ext.c_str())));
        copies.push_back(Run(BnFormat("cp '%s' '%s/copy1' && cp '%s' '%s/copy2' && sync '%s/copy1' '%s/copy2'",
                                      player.c_str(), dir.c_str(), ext.c_str(), dir.c_str(), dir.c_str(), dir.c_str())));
    }
    CConnectCddb client;
    for (int rep = 0; rep < 5; ++rep) {
        const Stamp t0 = Now();
        if (client.WriteCdInfoToFile("") != 1) std::fprintf(stderr, "export failed\n");
        exports.push_back(Since(t0));
        cats.push_back(Run(BnFormat("cat '%s' '%s' >'%s/cat.out'", player.c_str(), ext.c_str(), dir.c_str())));
    }
    std::filesystem::remove(dir + "/copy1");
    std::filesystem::remove(dir + "/copy2");
    std::filesystem::remove(dir + "/cat.out");
    f.read = Median(reads);
    f.write = Median(writes);
    f.exportAll = Median(exports);
    f.grep = Median(greps);
    f.copy = Median(copies);
    f.cat = Median(cats);
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    const int small = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int large = argc > 2 ? std::atoi(argv[2]) : 100000;
    char tmpl[] = "/tmp/trovast-bench-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string root = tmpl;
    setenv("XDG_DATA_HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", root.c_str(), 1);
    std::string dir;
    BnGetWindowsDir(dir);

    BenchHost host;
    host.SetEcho(false);
    host.path = root + "/AudioCdList.xml";
    BnSetUiHost(&host);

    const Figures a = Measure(small, dir);
    const Figures b = Measure(large, dir);
    std::printf("median wall ms (cpu ms)      %8d discs %5.0f MB       | %8d discs %5.0f MB       | growth\n", small,
                a.bytes / 1e6, large, b.bytes / 1e6);
    auto row = [](const char* name, Span x, Span px, Span y, Span py, double target) {
        std::printf("%-28s %7.2f (%6.2f) %6.2fx | %7.2f (%6.2f) %6.2fx | %5.2fx  (target: <= %.0fx the peer, growth <= 11x)\n",
                    name, x.wall, x.cpu, x.wall / px.wall, y.wall, y.cpu, y.wall / py.wall, y.wall / x.wall, target);
    };
    auto peer = [](const char* name, Span x, Span y) {
        std::printf("  %-26s %7.2f (%6.2f)         | %7.2f (%6.2f)         | %5.2fx\n", name, x.wall, x.cpu, y.wall,
                    y.cpu, y.wall / x.wall);
    };
    row("read one disc", a.read, a.grep, b.read, b.grep, 2);
    peer("grep -F its header", a.grep, b.grep);
    row("write one disc", a.write, a.copy, b.write, b.copy, 2);
    peer("cp store, sync copy", a.copy, b.copy);
    row("export whole store (XML)", a.exportAll, a.cat, b.exportAll, b.cat, 5);
    peer("cat store", a.cat, b.cat);
    double load[3] = {};
    if (getloadavg(load, 3) > 0) std::printf("load average %.2f\n", load[0]);
    BnSetUiHost(nullptr);
    if (!std::getenv("KEEP")) std::filesystem::remove_all(root); else std::printf("kept %s\n", root.c_str());
    return 0;
}
