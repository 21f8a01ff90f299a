/*
 * Adapts the SCSI layer to the drive interface that the secure reader uses, sending every request
 * to the one drive m_cdrom. Plain calls are forwarded with converted types, while reads with C2 or
 * Q data build their own READ CD command in the shared m_Srb. After a failed read, GetScsiError
 * supplies the sense data by which the reader tells a disc boundary from a damaged block.
 */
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

// READ CD (BEh) of CD-DA blocks: byte 9 the fields of each block, byte 10 the sub-channel.
int CScsiRecordDrive::SendReadCd(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint32_t bytes,
                                 std::uint8_t fields, std::uint8_t sub)
{
    // Prepares the shared request block for this drive first; the fields below are then filled in
    // on top.
    m_scsi.Init_SRB_ESC(m_cdrom);
    SRB_ExecSCSICmd& srb = m_scsi.m_Srb;
    srb.SRB_BufLen = bytes;
    srb.SRB_BufPointer = buffer;
    srb.SRB_CDBLen = 12;
    const auto address = static_cast<std::uint32_t>(lba);
    srb.CDBByte[0] = 0xBE;
    srb.CDBByte[1] = 0x04;
    // The address goes in high byte first. A negative one keeps its two's complement form: -150 is
    // sent as FF FF FF 6A.
    for (int i = 0; i < 4; ++i) srb.CDBByte[2 + i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    srb.CDBByte[6] = static_cast<std::uint8_t>(count >> 16);
    srb.CDBByte[7] = static_cast<std::uint8_t>(count >> 8);
    srb.CDBByte[8] = static_cast<std::uint8_t>(count);
    srb.CDBByte[9] = fields;
    srb.CDBByte[10] = sub;
    return static_cast<int>(m_scsi.SendCmd(&srb, 0));
}

int CScsiRecordDrive::ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, bool c2)
{
    if (!c2) return ReadCD(static_cast<std::uint32_t>(lba), count, buffer, 2352);
    // User data with the C2 error pointers (error field 01b: 294 bytes a block).
    return SendReadCd(lba, count, buffer, count * (2352 + 294), 0x12, 0);
}

int CScsiRecordDrive::ReadQ(std::int32_t lba, std::uint8_t* q)
{
    // One block: user data (byte 9 = 10h) and the formatted Q sub-channel
    // (byte 10 = 010b), 16 bytes after the 2352.
    std::uint8_t block[2352 + 16];
    const int status = SendReadCd(lba, 1, block, sizeof block, 0x10, 0x02);
    // q needs room for 16 bytes and is left untouched when the read fails.
    if (status == SS_COMP) std::memcpy(q, block + 2352, 16);
    return status;
}

bool CScsiRecordDrive::ReportsC2()
{
    SCSI_MP2A page;
    // A failed query or an invalid page counts as no C2 support.
    return m_scsi.GetMP2A(m_cdrom, page) == SS_COMP && page.bValid && page.bC2Pointers;
}

int CScsiRecordDrive::CacheKiB()
{
    SCSI_MP2A page;
    // 0 stands for an unknown size as well; CSecureReader then tracks no cached blocks.
    return m_scsi.GetMP2A(m_cdrom, page) == SS_COMP && page.bValid ? page.wBufferSize : 0;
}
