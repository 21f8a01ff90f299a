// Digital playback benchmark: one track of a virtual disc played in real
// time through the digital player into an output that takes 20 ms of audio
// every 20 ms (as the sound output's feed does), and the CPU the process
// used for it, as a share of one core. The peer is ffmpeg reading the same
// audio as raw PCM at its real-time pace ("-re") into its null output.
//
//   trovast_playback_bench [seconds=20] [folder]
#include <appcore/DigitalPlayer.h>
#include <trvextract/ScsiRecordDrive.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

class PacedOutput : public IAudioOutput {
public:
    bool Start() override
    {
        played = 0;
        return true;
    }
    void Suspend() override {}
    void Resume() override {}
    void Stop() override {}
    long long PlayedUSecs() const override { return played * 1000000 / 176400; }
    long long played = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string folder =
        argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "trovast-playback-bench").string();
    std::filesystem::create_directories(folder + "/sys");
    const int blocks = seconds * 75;

    auto disc = CDiscImage::Synthetic({{blocks, false, 0, ""}});
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = folder + "/sys";
    platform->openDevice = nullptr;
    platform->virtualDrivesFromSettings = false;
    platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
    CScsi scsi(platform);
    if (scsi.DllInit(0) != 1 || scsi.GetCdromCount() < 1) {
        std::fprintf(stderr, "no virtual drive\n");
        return 1;
    }
    CScsiRecordDrive drive(scsi, scsi.GetSelectedCdrom());
    TOC toc{};
    toc.byTracks = 1;
    toc.track[0].msfStart.SetB(150);
    toc.track[0].msfEnd.SetB(150 + blocks - 1);
    PacedOutput output;
    CDigitalPlayer player(drive, output, toc);

    std::vector<std::uint8_t> chunk(3528);  // 20 ms
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    if (player.PlayMsf(150, static_cast<unsigned long>(blocks)) != 1) return 1;
    auto next = t0;
    SCSI_SQC_CURRENT_POSITION pos{};
    int ticks = 0;
    while (true) {
        next += std::chrono::milliseconds(20);
        std::this_thread::sleep_until(next);
        output.played += static_cast<long long>(player.Pull(chunk.data(), chunk.size()));
        if (++ticks % 5 == 0) {  // the view's position timer: every 100 ms
            player.ReadCurPos(pos);
            if (pos.byAudioStatus != 0x11) break;
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    const double share = 100.0 * cpu / wall;
    std::printf("digital playback: %d s of audio in %.2f s, CPU %.3f s = %.2f %% of one core\n", seconds, wall, cpu,
                share);

    // The peer: ffmpeg pacing the same PCM at real time into its null output.
    const std::string raw = folder + "/track.raw";
    {
        std::ofstream f(raw, std::ios::binary);
        std::vector<std::uint8_t> sector(2352);
        for (int b = 0; b < blocks; ++b) {
            disc->ReadRaw(b, sector.data());
            f.write(reinterpret_cast<const char*>(sector.data()), static_cast<std::streamsize>(sector.size()));
        }
    }
    const double child0 = CpuSeconds(RUSAGE_CHILDREN);
    const auto p0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-loglevel", "error", "-re", "-f", "s16le", "-ar", "44100", "-ac",
               "2", "-i", raw.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double pwall = std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
    const double pcpu = CpuSeconds(RUSAGE_CHILDREN) - child0;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("peer (ffmpeg -re to null) not available\n");
        return 0;
    }
    const double pshare = 100.0 * pcpu / pwall;
    std::printf("peer ffmpeg -re to null: CPU %.3f s in %.2f s = %.2f %% of one core\n", pcpu, pwall, pshare);
    std::printf("ratio (digital playback / peer): %.2f\n", pshare > 0 ? share / pshare : 0.0);
    std::filesystem::remove(raw);
    return 0;
}
