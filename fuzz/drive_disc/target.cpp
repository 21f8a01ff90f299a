// The disc commands: READ TOC (formats 0, 1, 2), READ SUB-CHANNEL (position,
// catalogue number, ISRC), READ TRACK INFORMATION, READ CAPACITY, the media
// id, MODE SENSE/SELECT of the read mode and the five audio read commands,
// answered from the input. The drive is found and typed by a virtual drive;
// then every answer comes from the input. Input: manager, read mode, block
// address and count, position format, speed, then the answers (see FakeDrive.h).
#include "../FakeDrive.h"
#include "../TextChecks.h"

#include <bncommon/Profile.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    std::error_code ec;
    std::filesystem::remove(CBnProfile::DefaultPath(), ec);
    static fuzzsupport::FakeDriveRig rig;
    fuzzsupport::Bytes script(data, size);
    const std::uint8_t manager = script.U8() & 1;
    const CdrTypeRow& mode = kCdrTypeRows[script.U8() % 8];
    const unsigned long lba = script.U32() % 400000;
    const unsigned long count = 1 + script.U8() % 4;
    const int msf = script.U8() & 1;
    const std::uint8_t speed = script.U8();

    rig.Script(nullptr);
    CScsi scsi(rig.platform);
    FUZZ_CHECK(scsi.DllInit(manager) == 1 && scsi.GetCdromCount() == 1, "the drive was not found");
    CCdrom cdrom = scsi.Cdroms().front();
    cdrom.ApplyCdrTypeRow(mode);
    std::string record(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 9));
    if (fuzzsupport::RecordPath()) rig.record = &record;
    else rig.Script(&script);

    auto toc = std::make_unique<TOC>();
    if (scsi.ReadToc(cdrom, *toc) == 1) {
        FUZZ_CHECK(toc->byTracks <= 99, "%d tracks", toc->byTracks);
    }
    std::uint8_t raw[2048] = {};
    scsi.ReadTocRaw(cdrom, raw, 1, 1, 0);
    scsi.ReadTocRaw(cdrom, raw, 0, 2, 1);
    scsi.ReadSC_MCN(cdrom, *toc);
    if (toc->bMcnValid) fuzzsupport::CheckField("catalogue number", 0, toc->szMcn);
    for (std::uint8_t i = 0; i < 3 && i < toc->byTracks; ++i) {
        scsi.ReadSC_ISRC(cdrom, *toc, i);
        if (toc->track[i].bIsrcValid) fuzzsupport::CheckField("ISRC", i, toc->track[i].szIsrc);
    }
    SCSI_SQC_CURRENT_POSITION position;
    scsi.ReadSC_CurPos(cdrom, position, msf);
    std::uint8_t info[28] = {};
    scsi.ReadTrackInfo(cdrom, info, 1, 1);
    scsi.ReadCdromCapacity(cdrom, *toc);
    auto mediaId = std::make_unique<char[]>(17);  // the record's field size
    scsi.GetMediaId(toc.get(), cdrom.DriveLetter, mediaId.get());
    scsi.GetSectorsize(cdrom);
    scsi.SetReadMode(cdrom, 1);
    // Exactly the blocks asked for, so that a longer write is caught.
    auto audio = std::make_unique<std::uint8_t[]>(count * 2352);
    scsi.ReadCD(cdrom, lba, count, audio.get(), 2352);
    scsi.SetReadMode(cdrom, 0);
    scsi.SetCDSpeed(cdrom, speed);
    scsi.TestUnitReady(cdrom);
    scsi.DllExit();
    rig.Script(nullptr);
    if (rig.record) fuzzsupport::WriteFile(fuzzsupport::RecordPath(), record);
    rig.record = nullptr;
    return 0;
}
