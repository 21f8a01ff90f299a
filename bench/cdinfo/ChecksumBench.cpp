// Checksum throughput: what a rip computes over every byte it reads (the
// copy CRC-32, AccurateRip v1 and v2 per track, and the v1 sums at every
// shift of a pressing offset), beside `cp` of the same bytes from the page
// cache. Usage: bench_checksums [MINUTES (default 20)] [FOLDER (default $TMPDIR)]
#include <bncddb/AccurateRip.h>
#include <trvextract/SecureRead.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Keeps the shortest run rather than the mean, since other load on the machine can only lengthen a
// run. With zero runs it would return the 1e30 start value.
double Best(int runs, const std::function<void()>& f)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-numeric argument parses as 0 and is raised to 1, so the layout has at least one track,
    // which sums.back() below relies on.
    const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = argc > 2 ? argv[2] : (tmp && *tmp ? tmp : "/tmp");
    const std::string file = folder + "/bench-checksums.pcm", copy = folder + "/bench-checksums.copy";
    const std::size_t sectors = static_cast<std::size_t>(minutes) * 60 * 75;
    // 20 minutes give 90,000 sectors and 211,680,000 bytes. A sector is 588 samples of 4 bytes, so
    // the fill loop's steps of 4 end exactly at the buffer's end.
    const std::size_t bytes = sectors * 2352;
    {
        std::vector<std::uint8_t> pcm(bytes);
        // A xorshift generator with a fixed seed gives the same data each time. The seed must not
        // be 0, because the shifts and XORs would then yield nothing but 0.
        std::uint32_t x = 2463534242u;
        for (std::size_t i = 0; i < bytes; i += 4) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            std::copy_n(reinterpret_cast<const std::uint8_t*>(&x), 4, pcm.data() + i);
        }
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(pcm.data()),
                                                    static_cast<std::streamsize>(bytes));
    }
    // Tracks of four minutes (the last one shorter).
    std::vector<bncddb::ArShiftedSums::Track> layout;
    for (std::size_t s = 0; s < sectors; s += 4 * 60 * 75) {
        const std::size_t n = std::min<std::size_t>(4 * 60 * 75, sectors - s);
        // Start and length count samples, not sectors or bytes. A disc of four minutes or less
        // gets one track that is both first and last.
        layout.push_back({static_cast<std::int64_t>(s) * 588, n * 588, s == 0, s + n == sectors});
    }
    std::vector<std::uint8_t> buffer(27 * 2352);
    // Reads the file as the rip does (27 blocks at a time) and hands each read to `take`.
    auto pass = [&](const std::function<void(std::size_t at, const std::uint8_t*, std::size_t)>& take) {
        std::FILE* f = std::fopen(file.c_str(), "rb");
        std::size_t at = 0, n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) {
            take(at, buffer.data(), n);
            at += n;
        }
        std::fclose(f);
    };
    const int runs = 3;
    const std::string cp = "cp '" + file + "' '" + copy + "'";
    const double tCp = Best(runs, [&] {
        if (std::system(cp.c_str()) != 0) std::perror("cp");
    });
    std::remove(copy.c_str());
    const double tRead = Best(runs, [&] { pass([](std::size_t, const std::uint8_t*, std::size_t) {}); });
    // Collects the results so that the compiler can't drop the checksum work as unused.
    std::uint32_t sink = 0;
    const double tCrc = Best(runs, [&] {
        std::uint32_t crc = 0;
        pass([&](std::size_t, const std::uint8_t* p, std::size_t n) { crc = Crc32(crc, p, n); });
        sink ^= crc;
    });
    // Builds fresh sums for each timed run, whatever the flags, so every row also pays for setting
    // up both kinds of checksum object.
    auto trackSums = [&](bool crc, bool ar, bool shifted) {
        std::uint32_t c = 0;
        std::vector<std::unique_ptr<bncddb::ArTrackChecksum>> sums;
        for (const auto& t : layout) sums.push_back(std::make_unique<bncddb::ArTrackChecksum>(t.samples, t.first, t.last));
        bncddb::ArShiftedSums shifts(layout);
        pass([&](std::size_t at, const std::uint8_t* p, std::size_t n) {
            if (crc) c = Crc32(c, p, n);
            if (shifted) shifts.Add(static_cast<std::int64_t>(at / 4), p, n);
            if (!ar) return;
            // A read may span two tracks.
            std::size_t done = 0;
            // Splits the read at track ends. With the first track ending at block 18,000, the read
            // starting at block 17,982 gives 18 blocks to track 0 and the other 9 to track 1.
            while (done < n) {
                const std::size_t sample = (at + done) / 4;
                std::size_t t = 0;
                while (t + 1 < layout.size() && static_cast<std::size_t>(layout[t + 1].start) <= sample) ++t;
                // The end is a byte offset in the file, like at + done. The sample found lies
                // before it, so k is above 0 and the loop moves on.
                const std::size_t end = (static_cast<std::size_t>(layout[t].start) + layout[t].samples) * 4;
                const std::size_t k = std::min(n - done, end - (at + done));
                sums[t]->Add(p + done, k);
                done += k;
            }
        });
        sink ^= c ^ sums.back()->V2() ^ shifts.V1(0, 1);
    };
    const double tAr = Best(runs, [&] { trackSums(false, true, false); });
    const double tShift = Best(runs, [&] { trackSums(false, false, true); });
    const double tAll = Best(runs, [&] { trackSums(true, true, true); });
    std::remove(file.c_str());
    const double mb = static_cast<double>(bytes) / 1e6;
    std::printf("%d minutes of audio, %.0f MB, page cache warm, best of %d\n", minutes, mb, runs);
    std::printf("%-44s %8s %10s %8s\n", "", "seconds", "MB/s", "x cp");
    auto row = [&](const char* what, double t) {
        std::printf("%-44s %8.3f %10.0f %8.2f\n", what, t, mb / t, t / tCp);
    };
    row("cp of the file", tCp);
    row("read in 27-block runs", tRead);
    row("read + CRC-32", tCrc);
    row("read + AccurateRip v1, v2, frame 450", tAr);
    row("read + v1 at every pressing-offset shift", tShift);
    row("read + all of them (what a rip computes)", tAll);
    // Using sink in the exit status makes the sums an observable result.
    return sink == 0x12345678u ? 1 : 0;
}
