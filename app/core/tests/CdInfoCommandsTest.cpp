#include <appcore/CdInfoCommands.h>

#include "CommandFakes.h"

#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

namespace {

class CdInfoCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
        TocSetText(view.toc->szMediaId, "4A3B2C1D");
        cmds.SetRecordCommand([this] {
            view.log.push_back("record");
            return 1;
        });
    }
    CSettings settings;
    FakeView view{{300, 1000, 300}};
    FakeClient client;
    FakeDialup dialup;
    FakeDrive drive;
    TestTrace trace;
    CCdInfoCommands cmds{settings, view, client, dialup, drive, &trace};
};

TEST_F(CdInfoCommands, InquiryFetchesStoresAndRebuilds)
{
    EXPECT_EQ(cmds.GetCdInfo(), 1);
    EXPECT_EQ(client.log, (std::vector<std::string>{"SetToc", "IsDataAvailable 2", "IsValidEmail", "GetCdInfo 1",
                                                    "GetToc", "TocWriteToIni"}));
    EXPECT_STREQ(view.toc->szTitle, "From server");
    EXPECT_EQ(view.log, (std::vector<std::string>{"build list", "read toc"}));
    EXPECT_EQ(trace.Lines(),
              (std::vector<std::string>{"Trying to get CD information.", "Get CD information succesfully."}));
}

TEST_F(CdInfoCommands, LocalEntryMeansNoServerRequest)
{
    settings.SetInt(SET_MODE_ASK, 1);
    client.localEntry = 1;
    EXPECT_EQ(cmds.GetCdInfo(), 1);
    EXPECT_EQ(client.log, (std::vector<std::string>{"SetToc", "IsDataAvailable 1"}));
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc"}));  // the TOC is read again
}

TEST_F(CdInfoCommands, BadEmailFailsButStillOffersToHangUp)
{
    settings.SetInt(SET_CLOSE_DIALUP, 1);
    client.emailOk = 0;
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.GetCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[0].text,
              "Can't get CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter a "
              "valid EMail.");
    EXPECT_EQ(dialup.asks, (std::vector<int>{1}));
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"Trying to get CD information.", "Get CD information failed.",
                                                       "Terminated Dial-Up connection successfully."}));
    EXPECT_TRUE(view.log.empty());  // the list stays as it was
}

TEST_F(CdInfoCommands, ShowEditAfterASuccessfulInquiry)
{
    settings.SetInt(SET_SHOW_EDIT, 1);
    EXPECT_EQ(cmds.QueryCdInfo(), 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"build list", "edit dialog", "build list", "select 2"}));
    EXPECT_STREQ(view.toc->szTitle, "Edited");
    EXPECT_TRUE(trace.Has("Edit CD info done"));
}

TEST_F(CdInfoCommands, EditAndSubmit)
{
    view.editAnswer = IDCANCEL;
    EXPECT_EQ(cmds.EditCdInfo(), 0);
    EXPECT_TRUE(trace.Has("Edit CD info canceled"));
    EXPECT_STREQ(view.toc->szTitle, "");

    TocSetText(view.toc->szMediaId, "unknown");
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.EditCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[0].text, "No Media ID found, can't edit CD info!");

    EXPECT_EQ(cmds.SubmitCdInfo(), 1);
    EXPECT_EQ(client.log, (std::vector<std::string>{"IsValidEmail", "SetToc", "SubmitCdInfo 0", "GetToc"}));
    client.emailOk = 0;
    ui.AnswerBox(IDOK);
    EXPECT_EQ(cmds.SubmitCdInfo(), 0);
    EXPECT_EQ(ui.Boxes()[1].text,
              "Can't submit CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter "
              "a valid EMail.");
}

TEST_F(CdInfoCommands, RecordAllSequence)
{
    settings.SetInt(SET_ASK_CDDB, 1);
    settings.SetInt(SET_AFTER_RECORD_ALL_OPEN_TRAY, 1);
    settings.SetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, 1);
    EXPECT_EQ(cmds.RecordAll(), 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc", "build list", "read toc", "select all", "record",
                                                  "close"}));
    EXPECT_EQ(drive.log, (std::vector<std::string>{"eject 0"}));
}

TEST_F(CdInfoCommands, RecordAllStopsOnDataDiscReadFailureAndServerError)
{
    view.toc->bAudio = 0;
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        EXPECT_EQ(cmds.RecordAll(), 0);
        EXPECT_EQ(ui.Boxes()[0].text, "Can't execute 'Record All', no AUDIO CD is inserted!");
    }
    view.toc->bAudio = 1;
    view.readResult = -1;
    EXPECT_EQ(cmds.RecordAll(), -1);
    view.readResult = 1;
    settings.SetInt(SET_ASK_CDDB, 1);
    client.serverResult = 0;
    view.log.clear();
    EXPECT_EQ(cmds.RecordAll(), 0);
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc"}));  // nothing recorded
}

TEST_F(CdInfoCommands, RecordAllRecordsEveryTrackWithTheFetchedTitles)
{
    settings.SetInt(SET_ASK_CDDB, 1);
    settings.SetString(SET_DEFAULT_SAVE_PATH, "/out");
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);
    // The store answers the reread with the titles the inquiry wrote.
    view.onRead = [this](TOC& toc) {
        if (client.log.size() > 1) TocSetText(toc.track[1].szTitle, "Second");
    };
    FakeEncoder encoder;
    FakeRunner runner;
    FakeFiles files;
    FakeSound sound;
    CRecordCommand record(settings, view, drive, encoder, runner, files, sound, &trace);
    cmds.SetRecordCommand([&] { return record.Run(); });
    EXPECT_EQ(cmds.RecordAll(), 1);
    ASSERT_EQ(runner.jobs.size(), 3u);
    EXPECT_EQ(runner.jobs[0].file, "/out/Trovast01.wav");
    EXPECT_EQ(runner.jobs[1].file, "/out/Second.wav");
    EXPECT_EQ(runner.jobs[2].file, "/out/Trovast03.wav");
    EXPECT_EQ(runner.jobs[2].length, 300);
    EXPECT_EQ(runner.jobs[2].trackCount, 3);
    EXPECT_TRUE(trace.Has("Get CD information succesfully."));
}

TEST_F(CdInfoCommands, PlayFromTheCommandLine)
{
    EXPECT_EQ(cmds.PlayFromCommandLine(), 1);
    EXPECT_EQ(view.log, (std::vector<std::string>{"read toc", "select all", "play 1"}));
}

}  // namespace

#include <appcore/Adapters.h>

namespace {

TEST(Adapters, DialupWithoutAServiceHangsUpNothing)
{
    CBnRas ras;
    CRasDialup dialup(ras);
    ScriptedUiHost ui;  // no question may be asked
    EXPECT_NE(dialup.HangUp(1), 1);
}

}  // namespace
