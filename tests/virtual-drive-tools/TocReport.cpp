// Prints what the project's own libraries read from a disc image through a
// virtual drive, one fact a line, for comparison with outside programs:
//   first N / last N / track N LBA audio|data / leadout LBA / audioend N LBA
//   mcn DIGITS / isrc N CODE / freedb ID / cdtext-title|performer N TEXT
// (track ends are the last block the program would rip: the Enhanced-CD rule applied).
#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/ConnectCddb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: toc-report IMAGE\n");
        return 2;
    }
    std::string error;
    auto disc = CDiscImage::Load(argv[1], error);
    if (!disc) {
        std::fprintf(stderr, "toc-report: %s\n", error.c_str());
        return 1;
    }
    char sys[] = "/tmp/toc-report.XXXXXX";
    if (!::mkdtemp(sys)) return 1;
    auto platform = std::make_shared<CScsiPlatform>();
    platform->sysfsRoot = sys;  // no real drives
    platform->openDevice = nullptr;
    platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
    CScsi scsi(platform);
    const int init = scsi.DllInit(0);
    ::rmdir(sys);
    if (init != 1 || scsi.GetCdromCount() != 1) return 1;
    const CCdrom c = scsi.Cdroms()[0];
    auto toc = std::make_unique<TOC>();
    if (scsi.ReadToc(c, *toc) != 1) return 1;
    std::uint8_t raw[804] = {};
    if (scsi.ReadTocRaw(c, raw, 0, 0, 0) != 1) return 1;
    const int first = raw[2];
    std::printf("first %d\nlast %d\n", first, first + toc->byTracks - 1);
    for (int i = 0; i < toc->byTracks; ++i) {
        const TOC_TRACK& t = toc->track[i];
        std::printf("track %d %u %s\n", first + i, t.msfStart.GetB() - 150, t.bAudio ? "audio" : "data");
        if (t.bAudio) std::printf("audioend %d %u\n", first + i, t.msfEnd.GetB() - 150);
    }
    std::printf("leadout %u\n", toc->track[toc->byTracks].msfStart.GetB() - 150);
    scsi.ReadSC_MCN(c, *toc);
    if (toc->bMcnValid) std::printf("mcn %s\n", toc->szMcn);
    for (int i = 0; i < toc->byTracks; ++i) {
        if (!toc->track[i].bAudio) continue;
        scsi.ReadSC_ISRC(c, *toc, static_cast<std::uint8_t>(i));
        if (toc->track[i].bIsrcValid) std::printf("isrc %d %s\n", first + i, toc->track[i].szIsrc);
    }
    CConnectCddb client;
    client.SetToc(*toc);
    if (client.ComputeDiscId() == 1) {
        client.GetToc(*toc);
        std::printf("freedb %s\n", toc->szDiscId);
    }
    CdTextInfo text;
    if (scsi.ReadCdText(c, text) == 1) {
        if (!text.disc.title.empty()) std::printf("cdtext-title 0 %s\n", text.disc.title.c_str());
        if (!text.disc.performer.empty()) std::printf("cdtext-performer 0 %s\n", text.disc.performer.c_str());
        for (const auto& [n, e] : text.tracks)
            if (!e.title.empty()) std::printf("cdtext-title %d %s\n", n, e.title.c_str());
    }
    int hidden = 0;
    if (scsi.FindHiddenAudio(c, *toc, hidden) == 1 && hidden > 0) std::printf("hidden %d\n", hidden);
    return 0;
}
