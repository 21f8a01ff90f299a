// "Record ALL" and "Get CD Info" end to end: a disc in the virtual drive,
// its CD information from the CDDB server stand-in, WAV files written by the
// extraction run, every question answered by the scripted UI host.
#include <appcore/Adapters.h>
#include <appcore/CdInfoCommands.h>
#include <appcore/RecordCommand.h>

#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/ConnectCddb.h>
#include <trvextract/ScsiRecordDrive.h>

#include "CddbTestSupport.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

#include <cstring>
#include <memory>

namespace {

// The main view's part that these commands need, over the real libraries.
class DiscView : public ICdInfoView, public IRecordView {
public:
    DiscView(CScsi& scsi, CConnectCddb& cddb) : m_scsi(scsi), m_cddb(cddb), m_toc(std::make_unique<TOC>()) {}

    // Returns 1 once the TOC is read and -1 when the drive gives none. The TOC, rows and selection
    // are emptied before the read, so a failed read leaves no rows of the previous disc behind.
    int ReadTocAndCdInfo() override
    {
        std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
        rows.clear();
        selected.clear();
        if (m_scsi.ReadToc(m_scsi.GetSelectedCdrom(), *m_toc) != 1) return -1;
        char mediaId[17] = {};
        CScsi::GetMediaIdToc(m_toc.get(), mediaId);  // "unknown" when it cannot be formed
        TocSetText(m_toc->szMediaId, mediaId);
        // The CDDB library works on a TOC of its own: it is handed the disc, computes the id,
        // looks in the local store, and the result is then fetched back. The tests can read
        // szDiscId from the view only after that last GetToc.
        if (m_toc->bAudio) {
            m_cddb.SetToc(*m_toc);
            m_cddb.ComputeDiscId();
            m_cddb.TocReadFromIni();
            m_cddb.GetToc(*m_toc);
        }
        BuildTocList();
        return 1;
    }
    // Data tracks get no row, so a row number is not a track index. With a data track first and
    // audio second, row 0 carries naming.track 1; code that needs the track must go through the
    // row.
    void BuildTocList() override
    {
        rows.clear();
        for (int i = 0; i < m_toc->byTracks; ++i)
            if (m_toc->track[i].bAudio)
                rows.push_back({{TOC_ROW_AUDIO, static_cast<std::uint8_t>(i), kNoIndex},
                                static_cast<int>(m_toc->track[i].msfLength.GetB())});
    }
    void SelectAll() override
    {
        selected.clear();
        for (std::size_t i = 0; i < rows.size(); ++i) selected.push_back(static_cast<int>(i));
    }
    TOC& Toc() override { return *m_toc; }
    const TOC& Toc() const override { return *m_toc; }
    int SelectedRow() const override { return m_selectedRow; }
    // Answers as if the user cancelled, so the TOC stays as the commands left it.
    int RunEditDialog(TOC&, int, int&) override { return IDCANCEL; }
    void SelectAfterEdit(int) override {}
    int Play(int) override { return 1; }
    void CloseMainWindow() override { closed = true; }

    void StopPlayTimer() override {}
    std::vector<int> SelectedRows() const override { return selected; }
    bool IsMultipleSelection() const override { return selected.size() > 1; }
    int SelectionStart() const override { return 0; }
    int SelectionEnd() const override { return 0; }
    // at() throws on a row outside the list, so a wrong index such as the initial -1 ends the test
    // instead of reading stray memory.
    TocRowInfo Row(int row) const override { return rows.at(row); }
    void SetSelectedRow(int row) override { m_selectedRow = row; }

    // Fills the job the extraction runner asks for. Indexes count from 0 and names from 1, so
    // track index 0 becomes "Track 01". The job keeps a bare pointer to the view's TOC, so the
    // view must outlive the run.
    void Describe(int row, RecordJob& job) const
    {
        const TocRowInfo& r = rows.at(row);
        job.strRowName = BnFormat("Track %02d", r.naming.track + 1);
        job.dwRowStart = m_toc->track[r.naming.track].msfStart.GetB();
        job.pToc = m_toc.get();
        job.nTrackIndex = r.naming.track;
    }

    std::vector<TocRowInfo> rows;
    std::vector<int> selected;
    bool closed = false;

private:
    // Held by reference: the fixture owns both, and they must outlive the view.
    CScsi& m_scsi;
    CConnectCddb& m_cddb;
    std::unique_ptr<TOC> m_toc;
    int m_selectedRow = -1;
};

class RecordAllEndToEnd : public cddbtest::Fresh {
protected:
    void SetUp() override
    {
        cddbtest::Fresh::SetUp();
        settings.RegisterAll();
        out = testfiles::MakeTempDir("music");
        settings.SetString(SET_DEFAULT_SAVE_PATH, out);
        settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
        // With this mode and the template below, track "One" of "Band / Live" is expected at
        // Band/One.wav under the save path.
        settings.SetInt(SET_FILENAME_MODE, 2);
        settings.SetString(SET_COMPILED_SAVE_NAME1, "%a%b%t");
        settings.SetInt(SET_ASK_CDDB, 1);
        settings.SetInt(SET_MODE_ASK, 0);
        settings.SetInt(SET_CONFIRM_ADD_NEW_ENTRY, 0);
        // Makes a successful "Record ALL" call CloseMainWindow, which the view only notes in
        // `closed`.
        settings.SetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, 1);

        // Three audio tracks of 2, 3 and 4 seconds.
        disc = CDiscImage::Synthetic({{150, false, 0, ""}, {225, false, 0, ""}, {300, false, 0, ""}});
        drive = std::make_shared<CVirtualDrive>(disc);
        // An empty folder takes the place of sysfs, so the drives of the machine running the test
        // do not turn up beside the virtual one. The platform is set up completely before CScsi
        // gets it and DllInit looks for drives.
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;
        platform->SetVirtualDrives({drive});
        scsi = std::make_unique<CScsi>(platform);
        ASSERT_EQ(scsi->DllInit(0), 1);
        ASSERT_GE(scsi->GetCdromCount(), 1);
        cddb.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
        cddb.SetEmail("user@example.org");
    }

    CSettings settings;
    std::string out;
    std::shared_ptr<CDiscImage> disc;
    std::shared_ptr<CVirtualDrive> drive;
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::unique_ptr<CScsi> scsi;
    CConnectCddb cddb;
    cddbtest::Trace trace;
    ScriptedUiHost ui;
};

TEST_F(RecordAllEndToEnd, FetchesTheTitlesAndWritesOneWavPerTrack)
{
    DiscView view(*scsi, cddb);
    // Has to come before the server starts: the id computed here is written into the server's
    // answer.
    ASSERT_EQ(view.ReadTocAndCdInfo(), 1);
    const std::string discId = view.Toc().szDiscId;
    ASSERT_EQ(discId.size(), 8u);
    // In a raw string \n stays a backslash and an n; the JSON reader turns it into the line breaks
    // of the xmcd entry.
    cddbtest::Server server(R"({"entries": [{"category": "rock", "discid": ")" + discId +
                            R"(", "dtitle": "Band / Live", "xmcd": "DISCID=)" + discId +
                            R"(\nDTITLE=Band / Live\nTTITLE0=One\nTTITLE1=Up/Down?\nTTITLE2=.."}]})");
    cddb.SetServer(server.Address());

    CScsiRecordDrive recordDrive(*scsi, scsi->GetSelectedCdrom());
    CRecordRun run(recordDrive, trace.Output());
    // The runner knows only row numbers; this callback turns each into a job from the view's
    // current TOC, so titles fetched just before are used.
    CExtractRunner runner(run, [&view](int row, RecordJob& job) { view.Describe(row, job); });
    CScsiCommandDrive commandDrive(*scsi);
    CSaveMp3EncoderCheck encoder;
    CAppFileOps files;
    struct : ISoundPlayer {
        void PlayAsync(const std::string&) override {}
    } sound;
    CRecordCommand record(settings, view, commandDrive, encoder, runner, files, sound, trace.Output());
    CCddbClient client(cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CCdInfoCommands commands(settings, view, client, dialup, commandDrive, trace.Output());
    // RecordAll fetches the CD information first and then calls this; the lambda holds `record` by
    // reference.
    commands.SetRecordCommand([&record] { return record.Run(); });

    EXPECT_GE(commands.RecordAll(), 0);
    EXPECT_TRUE(view.closed);
    EXPECT_EQ(server.RequestCount(), 2);  // query and read

    // A slash in a title does not make a folder; the third title ("..") names
    // no file, so the track takes its default name (it was once skipped).
    const std::string folder = out + "/Band/";
    // Block counts match the synthetic disc. In "Up/Down?" both the slash and the question mark
    // become underscores.
    const struct {
        const char* name;
        int blocks;
    } files_[] = {{"One.wav", 150}, {"Up_Down_.wav", 225}, {"Trovast03.wav", 300}};
    for (const auto& f : files_) {
        const std::string path = folder + f.name;
        ASSERT_TRUE(testfiles::Exists(path)) << path << "\n" << trace.All();
        int status = 0;
        // soxi counts the samples of the file independently of our WAV reader.
        const std::string samples = testfiles::RunCommand("soxi -s '" + path + "' 2>/dev/null", &status);
        ASSERT_EQ(status, 0) << "soxi failed on " << path;
        // A CD block holds 588 stereo samples (44100 / 75), so One.wav must have 150 * 588 =
        // 88200, exactly 2 seconds.
        EXPECT_EQ(std::stoi(samples), f.blocks * 588) << path;
    }
    // The name that the title ".." plus ".wav" would give.
    EXPECT_FALSE(testfiles::Exists(folder + "...wav"));
    EXPECT_TRUE(trace.Has("Get CD information succesfully.")) << trace.All();
    EXPECT_FALSE(trace.HasPrefix(" Skip row")) << trace.All();
    EXPECT_STREQ(view.Toc().track[2].szTitle, "..");  // the stored title stays
}

TEST_F(RecordAllEndToEnd, GetCdInfoUsesTheLocalEntryWithoutAskingTheServer)
{
    settings.SetInt(SET_MODE_ASK, 1);  // ask the server only without a local entry
    DiscView view(*scsi, cddb);
    ASSERT_EQ(view.ReadTocAndCdInfo(), 1);
    const std::string discId = view.Toc().szDiscId;
    cddbtest::Server server(R"({"entries": [{"category": "jazz", "discid": ")" + discId +
                            R"(", "dtitle": "Trio / Night", "xmcd": "DISCID=)" + discId +
                            R"(\nDTITLE=Trio / Night\nTTITLE0=A\nTTITLE1=B\nTTITLE2=C"}]})");
    cddb.SetServer(server.Address());
    CCddbClient client(cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CScsiCommandDrive commandDrive(*scsi);
    CCdInfoCommands commands(settings, view, client, dialup, commandDrive, trace.Output());

    // The store is still empty, so this call goes to the server with a query and a read.
    EXPECT_EQ(commands.GetCdInfo(), 1);
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_STREQ(view.Toc().szArtist, "Trio");
    EXPECT_STREQ(view.Toc().track[2].szTitle, "C");

    // Clears the TOC and refills it from the local store, so the title checked below cannot be
    // left over from the first call.
    view.ReadTocAndCdInfo();
    EXPECT_EQ(commands.GetCdInfo(), 1);  // the store has the disc now
    // The count is a running total: still 2 means the second call sent nothing.
    EXPECT_EQ(server.RequestCount(), 2);
    EXPECT_STREQ(view.Toc().szTitle, "Night");
}

TEST_F(RecordAllEndToEnd, ServerErrorRecordsNothing)
{
    DiscView view(*scsi, cddb);
    // Requests that match "query" get status 500, so the lookup fails at its first step.
    cddbtest::Server server(R"({"override": [{"match": "query", "status": 500, "body": "broken"}]})");
    cddb.SetServer(server.Address());
    CCddbClient client(cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CScsiCommandDrive commandDrive(*scsi);
    CCdInfoCommands commands(settings, view, client, dialup, commandDrive, trace.Output());
    int recorded = 0;
    // Counts its calls in place of a real recording, to show that a failed lookup never reaches
    // the record step.
    commands.SetRecordCommand([&recorded] { return ++recorded; });
    ui.AllowUnexpectedBoxes(true);  // the library reports the server error in its own box
    EXPECT_EQ(commands.RecordAll(), 0);
    EXPECT_EQ(recorded, 0);
    // The close setting is on in SetUp, yet a run that recorded nothing must leave the window
    // open.
    EXPECT_FALSE(view.closed);
    EXPECT_TRUE(trace.Has("Get CD information failed.")) << trace.All();
}

}  // namespace
