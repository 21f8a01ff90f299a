#pragma once
// Adapters from the command interfaces to the libraries' classes.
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
    int TocWriteToIni(const TOC&) override { return m_cddb.TocWriteToIni(); }

private:
    CConnectCddb& m_cddb;
};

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

#include <appcore/RunCover.h>
#include <trvencode/ReplayGain.h>
#include <trvencode/SaveMp3.h>
#include <trvextract/RecordRun.h>

#include <functional>
#include <memory>

/// The encoder check through the encoder writer, which is destroyed again
/// (freeing the encoder library) before the check returns.
class CSaveMp3EncoderCheck : public IEncoderCheck {
public:
    bool SetEncoder(int encoder, bool showMessage, std::string& extension) override
    {
        CSaveMp3 writer;
        const bool ok = writer.SetEncoder(encoder, showMessage);
        extension = writer.Extension();
        return ok;
    }
    std::string MissingModuleText(int encoder) override { return CSaveMp3::MissingModuleText(encoder); }
};

/// The extraction run with one progress dialog for a whole command.
/// `describeRow` fills what the TOC list knows of a row (name, absolute
/// start, TOC, track entry).
class CExtractRunner : public IRecordRunner {
public:
    using RowDescriber = std::function<void(int row, RecordJob& job)>;
    CExtractRunner(CRecordRun& run, RowDescriber describeRow, IRecordProgressView* view = nullptr,
                   CRecordProgressDlg::TextLookup text = nullptr)
        : m_run(run), m_describe(std::move(describeRow)), m_view(view), m_text(std::move(text))
    {
    }
    /// Called with the progress model once it exists (before it shows) and
    /// with null once it is gone: a view that shows the model takes it there.
    void SetProgressHook(std::function<void(CRecordProgressDlg*)> hook) { m_hook = std::move(hook); }
    void CreateProgress() override
    {
        m_progress = std::make_unique<CRecordProgressDlg>(m_view, m_text);
        if (m_hook) m_hook(m_progress.get());
        m_progress->ShowModeless();
    }
    void DestroyProgress() override
    {
        if (m_progress) m_progress->DestroyDialog();
        if (m_hook) m_hook(nullptr);
        m_progress.reset();
    }
    int Record(const RecordJobRequest& r) override
    {
        RecordJob job;
        job.pProgress = m_progress.get();
        job.strFile = r.file;
        job.nStart = r.start;
        job.nLength = r.length;
        job.nRow = r.row;
        job.byMode = static_cast<std::uint8_t>(r.mode);
        job.byEncoder = static_cast<std::uint8_t>(r.encoder);
        job.nBitrate = r.bitrate;
        job.bStartDrive = r.startDrive ? 1 : 0;
        job.nTrackNo = r.trackNo;
        job.nTrackCount = r.trackCount;
        job.bNewFile = r.newFile;
        if (m_describe) m_describe(r.row, job);
        if (m_gain) job.pGain = &m_gain->Track(r.row);
        if (m_cover && r.mode != 0) job.pCover = m_cover->ForFile(r.file);
        const int result = m_run.Record(job);
        if (m_gain && result < 0) m_gain->Drop(r.row);
        if (result >= 0) {
            // Encoded after the WAV file (modes 2 and 3): the encoded file
            // beside it. Never a file of that name when this run made none.
            m_gainFiles.emplace_back(r.row, r.file);
            if (r.mode >= 2 && r.file.size() > 3)
                m_gainFiles.emplace_back(r.row, r.file.substr(0, r.file.size() - 3) + EncodedExtension(r.encoder));
        }
        return result;
    }
    CRecordProgressDlg* Progress() { return m_progress.get(); }
    /// Measures the loudness of every row read into `gain` (null: none).
    void SetAlbumGain(CAlbumGain* gain) { m_gain = gain; }
    /// Gives the encoded files of the run their front cover (null: none).
    void SetCover(CRunCover* cover) { m_cover = cover; }
    /// The files the run wrote under the names it was given, by row (the
    /// program's runs, whose files are not renamed afterwards); a WAV file
    /// encoded afterwards comes with the encoded file's name beside it.
    const std::vector<std::pair<int, std::string>>& GainFiles() const { return m_gainFiles; }

private:
    CRecordRun& m_run;
    RowDescriber m_describe;
    IRecordProgressView* m_view;
    CRecordProgressDlg::TextLookup m_text;
    std::unique_ptr<CRecordProgressDlg> m_progress;
    std::function<void(CRecordProgressDlg*)> m_hook;
    CAlbumGain* m_gain = nullptr;
    CRunCover* m_cover = nullptr;
    std::vector<std::pair<int, std::string>> m_gainFiles;
};
