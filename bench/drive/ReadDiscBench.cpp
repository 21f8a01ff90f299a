// Reads a whole 74-minute virtual disc with ReadCD in 27-block bursts, the
// way an extraction run does, through the full library path (request block,
// back end, device seam, virtual drive). Reports the speed as a multiple of
// real time (75 blocks a second) and the bytes the drive copies per block.
//
//   bench_drive                      synthetic disc (no file I/O)
//   bench_drive --image=<dir>        also a CUE/BIN demo disc made in <dir>
#include <bnacmd/DemoDisc.h>
#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr int kBlocks74Minutes = 74 * 60 * 75;  // 333,000
std::string g_imageDir;

void ReadWholeDisc(benchmark::State& state, std::shared_ptr<CDiscImage> disc)
{
    auto drive = std::make_shared<CVirtualDrive>(disc);
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = "/nonexistent";
    platform->SetVirtualDrives({drive});
    CScsi scsi(platform);
    if (scsi.DllInit(0) != 1) {
        state.SkipWithError("no virtual drive");
        return;
    }
    const CCdrom cdrom = scsi.Cdroms()[0];
    std::vector<std::uint8_t> buffer(27 * 2352);
    const int blocks = disc->LeadOut();
    std::uint64_t read = 0;
    const std::uint64_t copiedBefore = drive->BytesCopied();
    for (auto _ : state) {
        for (int lba = 0; lba < blocks; lba += 27) {
            const int n = std::min(27, blocks - lba);
            if (scsi.ReadCD(cdrom, static_cast<unsigned long>(lba), static_cast<unsigned long>(n), buffer.data(), 2352) !=
                SS_COMP) {
                state.SkipWithError("read failed");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
            read += static_cast<std::uint64_t>(n);
        }
    }
    const double audioSeconds = static_cast<double>(read) / 75.0;
    state.counters["x_real_time"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
    state.counters["bytes_copied_per_block"] =
        static_cast<double>(drive->BytesCopied() - copiedBefore) / static_cast<double>(read);
    state.SetBytesProcessed(static_cast<std::int64_t>(read * 2352));
}

void BM_ReadCD_Synthetic74Min(benchmark::State& state)
{
    ReadWholeDisc(state, CDiscImage::Synthetic({{kBlocks74Minutes, false, 0, ""}}));
}
BENCHMARK(BM_ReadCD_Synthetic74Min)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadCD_CueBin74Min(benchmark::State& state)
{
    if (g_imageDir.empty()) {
        state.SkipWithError("pass --image=<dir> to read a CUE/BIN image");
        return;
    }
    DemoDiscOptions o;
    o.trackSeconds = {20 * 60, 20 * 60, 20 * 60, 14 * 60 - 4};  // 74 minutes with the pre-gaps
    DemoDiscResult made;
    std::string error;
    if (access((g_imageDir + "/demo.cue").c_str(), R_OK) != 0 && !MakeDemoDisc(g_imageDir, o, &made, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto disc = CDiscImage::LoadCue(g_imageDir + "/demo.cue", error);
    if (!disc) {
        state.SkipWithError(error.c_str());
        return;
    }
    ReadWholeDisc(state, disc);
}
BENCHMARK(BM_ReadCD_CueBin74Min)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--image=", 8) == 0) {
            g_imageDir = argv[i] + 8;
            for (int j = i; j < argc - 1; ++j) argv[j] = argv[j + 1];
            --argc;
            --i;
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
