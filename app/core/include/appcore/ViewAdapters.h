#pragma once
// Adapters from the main view model's interfaces to the libraries: the
// selected drive of CScsi (reading the disc and its own PLAY AUDIO), the
// CD information store and the disc id of the CD information client.
#include <appcore/MainViewModel.h>
#include <bnacmd/CdText.h>
#include <bnacmd/Scsi.h>
#include <bncddb/CdPlayerIni.h>
#include <bncddb/ConnectCddb.h>

/// The selected drive: disc reading and the drive's analogue playback.
class CScsiViewDrive : public IViewDrive, public IPlayBackend {
public:
    explicit CScsiViewDrive(CScsi& scsi) : m_scsi(scsi) {}

    bool HasDrive() const override
    {
        return m_scsi.IsScsiInitialized() && m_scsi.GetSelectedCdromNr() < m_scsi.GetCdromCount();
    }
    int ReadToc(TOC& toc) override { return m_scsi.ReadToc(m_scsi.GetSelectedCdrom(), toc); }
    int GetMediaId(TOC& toc) override
    {
        char id[17] = {};
        const int result = m_scsi.GetMediaId(&toc, m_scsi.GetSelectedCdrom().DriveLetter, id);
        TocSetText(toc.szMediaId, id);
        return result;
    }
    void ReadIsrc(TOC& toc, int trackIndex) override
    {
        m_scsi.ReadSC_ISRC(m_scsi.GetSelectedCdrom(), toc, static_cast<std::uint8_t>(trackIndex));
    }
    int ReadCdText(CdTextInfo& text) override { return m_scsi.ReadCdText(m_scsi.GetSelectedCdrom(), text); }
    int FindHiddenAudio(const TOC& toc, int& blocks) override
    {
        return m_scsi.FindHiddenAudio(m_scsi.GetSelectedCdrom(), toc, blocks);
    }
    bool IsInitDone() const override { return m_scsi.IsScsiInitialized() != 0; }
    int SelectedDriveNumber() const override { return m_scsi.GetSelectedCdromNr(); }
    int DeviceSettingsDialog() override { return m_scsi.DlgDeviceSettings(); }
    std::vector<std::string> ImageWarnings() const override
    {
        return HasDrive() ? m_scsi.ImageWarnings(m_scsi.GetSelectedCdrom()) : std::vector<std::string>{};
    }
    void StopPauseDrive(int driveNumber) override
    {
        if (driveNumber >= 0 && driveNumber < m_scsi.GetCdromCount())
            m_scsi.StopPause(m_scsi.Cdroms()[static_cast<std::size_t>(driveNumber)], 0);
    }

    int TestUnitReady() override { return static_cast<int>(m_scsi.TestUnitReady(m_scsi.GetSelectedCdrom())); }
    int PlayMsf(unsigned long start, unsigned long length) override
    {
        return static_cast<int>(m_scsi.PlayMsf(m_scsi.GetSelectedCdrom(), start, length));
    }
    int StopPause(int resume) override
    {
        return m_scsi.StopPause(m_scsi.GetSelectedCdrom(), static_cast<std::uint8_t>(resume));
    }
    /// In MSF form, so that the absolute address is a disc address (LBA + 150).
    int ReadCurPos(SCSI_SQC_CURRENT_POSITION& position) override
    {
        return static_cast<int>(m_scsi.ReadSC_CurPos(m_scsi.GetSelectedCdrom(), position, 1));
    }
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override
    {
        m_scsi.ShowScsiError(static_cast<unsigned long>(status), module.c_str(), function.c_str(), command.c_str());
    }

private:
    CScsi& m_scsi;
};

/// The store entry of the disc and its disc id through the CD information client.
class CCddbViewCdInfo : public IViewCdInfo {
public:
    explicit CCddbViewCdInfo(CConnectCddb& cddb) : m_cddb(cddb) {}
    void ReadFromIni(TOC& toc) override { CCdPlayerIni().ReadFromIni(toc); }
    void ComputeDiscId(TOC& toc) override
    {
        m_cddb.SetToc(toc);
        m_cddb.ComputeDiscId();
        m_cddb.GetToc(toc);
    }

private:
    CConnectCddb& m_cddb;
};
