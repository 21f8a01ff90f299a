#include <trvextract/ScsiRecordDrive.h>

#include <cstring>

int CScsiRecordDrive::TestUnitReady() { return static_cast<int>(m_scsi.TestUnitReady(m_cdrom)); }

int CScsiRecordDrive::SetCDSpeed(std::uint8_t speed) { return m_scsi.SetCDSpeed(m_cdrom, speed); }

int CScsiRecordDrive::SetReadMode(std::uint8_t audio) { return static_cast<int>(m_scsi.SetReadMode(m_cdrom, audio)); }

int CScsiRecordDrive::ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t blockSize)
{
    return static_cast<int>(m_scsi.ReadCD(m_cdrom, lba, count, buffer, blockSize));
}

RecordReadError CScsiRecordDrive::GetScsiError()
{
    SCSI_ERROR e;
    m_scsi.GetScsiError(&e);
    return RecordReadError{e.byErrorCode, e.bySenseKey, e.byAsc, e.byAscq};
}

void CScsiRecordDrive::ShowScsiError(int status, const char* module, const char* function, const char* action)
{
    m_scsi.ShowScsiError(static_cast<unsigned long>(status), module, function, action);
}

int CScsiRecordDrive::ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, bool c2)
{
    if (!c2) return ReadCD(static_cast<std::uint32_t>(lba), count, buffer, 2352);
    // READ CD of CD-DA, user data with the C2 error pointers (error field 01b: 294 bytes a block).
    m_scsi.Init_SRB_ESC(m_cdrom);
    SRB_ExecSCSICmd& srb = m_scsi.m_Srb;
    srb.SRB_BufLen = count * (2352 + 294);
    srb.SRB_BufPointer = buffer;
    srb.SRB_CDBLen = 12;
    const auto address = static_cast<std::uint32_t>(lba);
    srb.CDBByte[0] = 0xBE;
    srb.CDBByte[1] = 0x04;
    for (int i = 0; i < 4; ++i) srb.CDBByte[2 + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    srb.CDBByte[6] = static_cast<std::uint8_t>(count >> 16);
    srb.CDBByte[7] = static_cast<std::uint8_t>(count >> 8);
    srb.CDBByte[8] = static_cast<std::uint8_t>(count);
    srb.CDBByte[9] = 0x12;
    return static_cast<int>(m_scsi.SendCmd(&srb, 0));
}

int CScsiRecordDrive::ReadQ(std::int32_t lba, std::uint8_t* q)
{
    // READ CD of one CD-DA block: user data (byte 9 = 10h) and the formatted
    // Q sub-channel (byte 10 = 010b), 16 bytes after the 2352.
    std::uint8_t block[2352 + 16];
    m_scsi.Init_SRB_ESC(m_cdrom);
    SRB_ExecSCSICmd& srb = m_scsi.m_Srb;
    srb.SRB_BufLen = sizeof block;
    srb.SRB_BufPointer = block;
    srb.SRB_CDBLen = 12;
    const auto address = static_cast<std::uint32_t>(lba);
    srb.CDBByte[0] = 0xBE;
    srb.CDBByte[1] = 0x04;
    for (int i = 0; i < 4; ++i) srb.CDBByte[2 + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    srb.CDBByte[8] = 1;
    srb.CDBByte[9] = 0x10;
    srb.CDBByte[10] = 0x02;
    const int status = static_cast<int>(m_scsi.SendCmd(&srb, 0));
    if (status == SS_COMP) std::memcpy(q, block + 2352, 16);
    return status;
}

bool CScsiRecordDrive::ReportsC2()
{
    SCSI_MP2A page;
    return m_scsi.GetMP2A(m_cdrom, page) == SS_COMP && page.bValid && page.bC2Pointers;
}

int CScsiRecordDrive::CacheKiB()
{
    SCSI_MP2A page;
    return m_scsi.GetMP2A(m_cdrom, page) == SS_COMP && page.bValid ? page.wBufferSize : 0;
}
