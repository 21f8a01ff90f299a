// Extraction benchmark: a whole 74-minute virtual disc extracted to WAV with
// silence trimming and fades on, as a multiple of real time; and the peak
// memory of a run of one minute against one of 74 minutes (it must not grow
// with the track's length).
//
//   trovast_extract_bench [minutes=74] [folder]
#include <trvextract/RecordRun.h>
#include <trvextract/ScsiRecordDrive.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

struct Rig {
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    std::unique_ptr<CScsiRecordDrive> drive;
};

bool MakeRig(Rig& rig, int blocks, const std::string& folder)
{
    auto disc = CDiscImage::Synthetic({{blocks, false, 0, ""}});
    rig.platform->sysfsRoot = folder + "/sys";
    std::filesystem::create_directories(rig.platform->sysfsRoot);
    rig.platform->openDevice = nullptr;
    rig.platform->virtualDrivesFromSettings = false;
    rig.platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
    rig.scsi = std::make_unique<CScsi>(rig.platform);
    if (rig.scsi->DllInit(0) != 1 || rig.scsi->GetCdromCount() < 1) return false;
    rig.drive = std::make_unique<CScsiRecordDrive>(*rig.scsi, rig.scsi->Cdroms()[0]);
    return true;
}

// Runs one extraction of `blocks` blocks; returns the result and the seconds taken.
int RunOnce(int blocks, const std::string& folder, double* seconds)
{
    Rig rig;
    if (!MakeRig(rig, blocks, folder)) return -1000;
    RecordJob job;
    job.strFile = folder + "/disc.wav";
    job.nStart = 0;
    job.nLength = blocks;
    job.strRowName = "Disc";
    job.dwRowStart = 150;
    CRecordProgressDlg progress;
    job.pProgress = &progress;
    CRecordRun run(*rig.drive, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    const int r = run.Record(job);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::filesystem::remove(job.strFile);
    return r;
}

// Peak resident size (KiB) of a child that extracts `blocks` blocks.
long PeakKiB(int blocks, const std::string& folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        double s = 0;
        _exit(RunOnce(blocks, folder, &s) == 0 ? 0 : 1);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return ru.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    const int minutes = argc > 1 ? std::atoi(argv[1]) : 74;
    std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string() + "/trovast-bench";
    std::filesystem::create_directories(folder);
    // A profile of its own: trimming and fades on (one second each).
    const std::string home = folder + "/config";
    std::filesystem::create_directories(home);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    const char* s = "Options\\Read";
    BnProfile().WriteProfileInt(s, "DeleteNullSamplesStart", 1);
    BnProfile().WriteProfileInt(s, "DeleteNullSamplesEnd", 1);
    BnProfile().WriteProfileInt(s, "FadeIn", 1);
    BnProfile().WriteProfileInt(s, "FadeOut", 1);
    CBnHeadlessUiHost ui;
    BnSetUiHost(&ui);

    const int blocks = minutes * 60 * 75;
    // Peak memory first, in children of a process that has not extracted yet.
    const long small = PeakKiB(60 * 75, folder);
    const long large = PeakKiB(blocks, folder);
    double seconds = 0;
    const int r = RunOnce(blocks, folder, &seconds);
    if (r < 0) {
        std::fprintf(stderr, "extraction failed: %d\n", r);
        return 1;
    }
    const double audioSeconds = blocks / 75.0;
    std::printf("extraction: %d min of audio (%.0f MB) to WAV with trimming and fades in %.2f s\n", minutes,
                blocks * 2352.0 / 1e6, seconds);
    std::printf("extraction: %.0fx real time (target: 500x or more)\n", audioSeconds / seconds);
    std::printf("peak memory: %ld KiB for 1 min, %ld KiB for %d min: ratio %.3f (must not grow with length)\n", small,
                large, minutes, small > 0 ? static_cast<double>(large) / small : 0.0);
    return 0;
}
