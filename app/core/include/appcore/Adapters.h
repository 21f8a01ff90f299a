#pragma once
// Adapters from the command interfaces to the libraries' classes. The ones
// for libraries that are not part of the build are left out (see
// TROVAST_CORE_HAS_DRIVE and TROVAST_CORE_HAS_CDINFO).
#include <appcore/CdInfoCommands.h>
#include <appcore/RecordCommand.h>
#include <bncommon/Ras.h>

/// The dial-up layer of the common library.
class CRasDialup : public IDialup {
public:
    explicit CRasDialup(CBnRas& ras) : m_ras(ras) {}
    int HangUp(int ask) override { return m_ras.HangUp(ask); }

private:
    CBnRas& m_ras;
};

#if defined(TROVAST_CORE_HAS_CDINFO)
#include <bncddb/ConnectCddb.h>

/// The CD information client of the CD information library.
class CCddbClient : public ICdInfoClient {
public:
    explicit CCddbClient(CConnectCddb& cddb) : m_cddb(cddb) {}
    int SetToc(const TOC& toc) override { return m_cddb.SetToc(toc); }
    void GetToc(TOC& toc) override { m_cddb.GetToc(toc); }
    int IsDataAvailable(int modeAsk) override { return m_cddb.IsDataAvailable(static_cast<unsigned char>(modeAsk)); }
    int IsValidEmail(const std::string& email) override { return m_cddb.IsValidEmail(email); }
    int GetCdInfo(int confirm) override { return m_cddb.GetCdInfo(confirm); }
    int SubmitCdInfo(int flags) override { return m_cddb.SubmitCdInfo(flags); }
    /// The client writes its own copy, which GetToc has just handed over.
    int TocWriteToIni(const TOC&) override
    {
        m_cddb.TocWriteToIni();
        return 1;
    }

private:
    CConnectCddb& m_cddb;
};
#endif

#if defined(TROVAST_CORE_HAS_DRIVE)
#include <bnacmd/Scsi.h>

/// The selected drive of the drive library.
class CScsiCommandDrive : public ICommandDrive {
public:
    explicit CScsiCommandDrive(CScsi& scsi) : m_scsi(scsi) {}
    int StopPause() override { return m_scsi.StopPause(m_scsi.GetSelectedCdrom(), 0); }
    int TestUnitReady() override { return static_cast<int>(m_scsi.TestUnitReady(m_scsi.GetSelectedCdrom())); }
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override
    {
        m_scsi.ShowScsiError(static_cast<unsigned long>(status), module.c_str(), function.c_str(), command.c_str());
    }
    int EjectLoad(int load) override
    {
        return static_cast<int>(m_scsi.EjectLoad(m_scsi.GetSelectedCdrom(), static_cast<std::uint8_t>(load)));
    }

private:
    CScsi& m_scsi;
};
#endif
