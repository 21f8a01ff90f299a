#include <trvextract/ScsiRecordDrive.h>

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
