// Readiness, INQUIRY, playback, pause and resume, tray and spindle, reset.
#include <bnacmd/Scsi.h>
#include <bncommon/UiHost.h>

#include <cstring>

// Builds and sends the SCSI commands for identification, audio playback, tray and spindle. Apart
// from ResetDevice, the methods fill the shared block m_Srb and pass it to SendCmd, so a method
// that first runs another command, as StopPause and EjectLoad do, must finish with that before it
// starts on its own block. Callers get the command status back; the negative codes of StopPause
// and ResetDevice mean that the command itself was not sent.
std::uint32_t CScsi::TestUnitReady(CCdrom cdrom)
{
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_CDBLen = 6;
    m_Srb.CDBByte[0] = 0x00;
    return SendCmd(&m_Srb, 0);
}

// Works from a CDevice and not from a CCdrom, so it fills in the adapter, target and unit numbers
// itself instead of calling Init_SRB_ESC.
std::uint32_t CScsi::Inquiry(CDevice& device)
{
    std::uint8_t b[56] = {};
    std::memset(&m_Srb, 0, sizeof m_Srb);
    m_Srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_IN;
    m_Srb.SRB_HaId = device.byHaId;
    m_Srb.SRB_Target = device.byTarget;
    m_Srb.SRB_Lun = device.byLun;
    m_Srb.SRB_BufLen = sizeof b;
    m_Srb.SRB_BufPointer = b;
    m_Srb.SRB_SenseLen = SENSE_LEN;
    m_Srb.SRB_CDBLen = 6;
    m_Srb.CDBByte[0] = 0x12;
    m_Srb.CDBByte[4] = 0x38;
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    // b is a local array and m_Srb outlives this call, so the pointer must not stay behind.
    m_Srb.SRB_BufPointer = nullptr;
    if (status == SS_COMP) {
        std::memcpy(device.byInquiry, b, 8);
        // The text fields in the answer have fixed widths and no terminator, hence the zero
        // written after each copy.
        std::memcpy(device.szVendorId, b + 8, 8);
        device.szVendorId[8] = '\0';
        std::memcpy(device.szProductId, b + 16, 16);
        device.szProductId[16] = '\0';
        std::memcpy(device.szProductVer, b + 32, 4);
        device.szProductVer[4] = '\0';
        std::memcpy(device.szVendorSpecific, b + 36, 20);
        device.szVendorSpecific[20] = '\0';
        device.SetScsiVersion(b[2] & 7);
        device.bRelAdr = (b[7] >> 7) & 1;
        device.bWBus32 = (b[7] >> 6) & 1;
        device.bWBus16 = (b[7] >> 5) & 1;
        device.bSync = (b[7] >> 4) & 1;
        device.bLinked = (b[7] >> 3) & 1;
        device.bCmdQue = (b[7] >> 1) & 1;
        device.bSftRe = b[7] & 1;
    } else if (status != SS_NO_DEVICE) {
        ShowScsiError(status, "ScsiInfo", "Inquiry", "ExecSCSICmd");
    }
    return status;
}

std::uint32_t CScsi::PlayMsf(CCdrom cdrom, unsigned long start, unsigned long length)
{
    CMSF from, to;
    from.SetB(static_cast<long long>(start));
    to.SetB(static_cast<long long>(start + length));
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x47;
    m_Srb.CDBByte[3] = from.minutes;
    m_Srb.CDBByte[4] = from.seconds;
    m_Srb.CDBByte[5] = from.frames;
    m_Srb.CDBByte[6] = to.minutes;
    m_Srb.CDBByte[7] = to.seconds;
    m_Srb.CDBByte[8] = to.frames;
    return SendCmd(&m_Srb, 0);
}

// resume is 0 to pause and 1 to continue. The drive has to be playing (0x11) for the first and
// paused (0x12) for the second; otherwise -4 or -5 comes back without a message.
int CScsi::StopPause(CCdrom cdrom, std::uint8_t resume)
{
    if (TestUnitReady(cdrom) != SS_COMP) return -2;
    SCSI_SQC_CURRENT_POSITION pos;
    if (ReadSC_CurPos(cdrom, pos, 0) != SS_COMP) return -3;
    if (resume == 0 && pos.byAudioStatus != 0x11) return -4;
    if (resume == 1 && pos.byAudioStatus != 0x12) return -5;
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x4B;
    m_Srb.CDBByte[8] = resume;
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    if (status != SS_COMP) ShowScsiError(status, "Scsi", "StopPause", "ExecSCSICmd");
    return static_cast<int>(status);
}

std::uint32_t CScsi::AllowPrevent(CCdrom cdrom, std::uint8_t prevent)
{
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_CDBLen = 12;
    m_Srb.CDBByte[0] = 0x1E;
    m_Srb.CDBByte[4] = prevent & 1;
    return SendCmd(&m_Srb, 0);
}

std::uint32_t CScsi::StopStartUnit(CCdrom cdrom, std::uint8_t start)
{
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_CDBLen = 6;
    m_Srb.CDBByte[0] = 0x1B;
    m_Srb.CDBByte[4] = start & 1;
    return SendCmd(&m_Srb, 0);
}

std::uint32_t CScsi::EjectLoad(CCdrom cdrom, std::uint8_t load)
{
    // The result is ignored: a drive that is not playing gives -4, and the tray has to move all
    // the same.
    StopPause(cdrom, 0);
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_CDBLen = 6;
    m_Srb.CDBByte[0] = 0x1B;
    // Bit 1 asks for tray movement and bit 0 gives the direction: load 0 sends 2 and ejects, load
    // 1 sends 3 and closes.
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>((load & 1) + 2);
    return SendCmd(&m_Srb, 0);
}

int CScsi::ResetDevice(CCdrom cdrom)
{
    if (m_ScsiManager == 1) return 1;
    if (BnMessageBox("This function may cause your system to crash!!\n Are you sure you want to reset the device?",
                     MB_YESNO | MB_ICONWARNING, "Reset Device?") == IDNO)
        return -2;
    SRB_BusDeviceReset srb{};
    srb.SRB_Cmd = SC_RESET_DEV;
    srb.SRB_Flags = 0x50;
    if (cdrom.m_pDevice) {
        srb.SRB_HaId = cdrom.m_pDevice->byHaId;
        srb.SRB_Target = cdrom.m_pDevice->byTarget;
        srb.SRB_Lun = cdrom.m_pDevice->byLun;
    }
    // The layer completes the reset before it returns; no event is needed.
    const std::uint32_t status = SendAspi(&srb);
    if (status != SS_COMP) {
        // The reset used its own block, so its adapter status is copied into the shared one. The
        // sense bytes there belong to an earlier command and are cleared before the message.
        m_Srb.SRB_HaStat = srb.SRB_HaStat;
        std::memset(m_Srb.SenseArea, 0, sizeof m_Srb.SenseArea);
        ShowScsiError(status, "");
    }
    return static_cast<int>(status);
}
