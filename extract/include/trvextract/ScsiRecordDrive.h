#pragma once
// The extraction run's drive on the drive command library: one drive of a
// CScsi object (a real drive or a virtual one).
#include <trvextract/RecordRun.h>

#include <bnacmd/Scsi.h>

class CScsiRecordDrive : public IRecordDrive {
public:
    /// `cdrom` is copied, as every library call takes the drive by value.
    CScsiRecordDrive(CScsi& scsi, const CCdrom& cdrom) : m_scsi(scsi), m_cdrom(cdrom) {}

    int TestUnitReady() override;
    int SetCDSpeed(std::uint8_t speed) override;
    int SetReadMode(std::uint8_t audio) override;
    int ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t blockSize) override;
    RecordReadError GetScsiError() override;
    void ShowScsiError(int status, const char* module, const char* function, const char* action) override;
    bool IsVirtual() override { return m_scsi.IsVirtualDrive(m_cdrom); }
    int ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, bool c2) override;
    bool ReportsC2() override;
    int CacheKiB() override;
    std::string ProfileSection() override { return m_cdrom.m_Section; }
    int ReadQ(std::int32_t lba, std::uint8_t* q) override;

    CCdrom& Cdrom() { return m_cdrom; }

private:
    int SendReadCd(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint32_t bytes,
                   std::uint8_t fields, std::uint8_t sub);

    CScsi& m_scsi;
    CCdrom m_cdrom;
};
