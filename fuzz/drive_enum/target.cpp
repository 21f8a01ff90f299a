// Drive enumeration and typing: INQUIRY, the capabilities page (MODE SENSE
// 2Ah), the block length (MODE SENSE block descriptor) and whatever else
// DllInit and GetCdromType ask, answered from the input. Input: one byte
// for the manager, then the answers (see FakeDrive.h).
#include "../FakeDrive.h"

#include <bncommon/Profile.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    std::error_code ec;
    std::filesystem::remove(CBnProfile::DefaultPath(), ec);  // no drive data from an earlier input
    static fuzzsupport::FakeDriveRig rig;
    fuzzsupport::Bytes script(data, size);
    const std::uint8_t manager = script.U8() & 1;
    std::string record(1, static_cast<char>(manager));
    if (fuzzsupport::RecordPath()) rig.record = &record;
    else rig.Script(&script);

    CScsi scsi(rig.platform);
    scsi.DllInit(manager);
    FUZZ_CHECK(scsi.GetCdromCount() <= 26, "%d CD-ROM drives", scsi.GetCdromCount());
    for (const CDevice& d : scsi.Devices()) fuzzsupport::CheckDeviceTexts(d);
    for (CCdrom& cdrom : scsi.Cdroms()) {
        bool known = false;
        for (const CDevice& d : scsi.Devices()) known = known || cdrom.m_pDevice == &d;
        FUZZ_CHECK(known, "a CD-ROM drive without its device");
        scsi.GetCdromType(cdrom);
        scsi.GetSectorsize(cdrom);
        SCSI_MP2A page;
        scsi.GetMP2A(cdrom, page);
    }
    (void)scsi.HardwareSummary();
    scsi.DllExit();
    rig.Script(nullptr);
    if (rig.record) fuzzsupport::WriteFile(fuzzsupport::RecordPath(), record);
    rig.record = nullptr;
    return 0;
}
