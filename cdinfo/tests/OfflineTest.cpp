// The offline list: adding, fetching in reverse order, renumbering, and
// entries a file cannot be trusted with.
#include "CddbTestSupport.h"

using cddbtest::MakeToc;
using cddbtest::Server;

namespace {

class Offline : public cddbtest::ClientTest {
protected:
    void Add(const char* mediaId, const std::vector<int>& starts, int leadOut)
    {
        auto toc = MakeToc(starts, leadOut, {}, mediaId);
        client.SetToc(*toc);
        client.ComputeDiscId();
        EXPECT_EQ(client.AddCdToOfflineList(), 1);
    }
    std::string List() { return testfiles::ReadFile(BnPrivateProfilePath("quennickoffline.ini")); }
};

// Entries for the first and third disc below; the second is unknown.
const char* kDatabase = R"({"entries": [
  {"category": "rock", "discid": "0200b401", "dtitle": "First / Disc", "xmcd": "DTITLE=First / Disc\nTTITLE0=F1"},
  {"category": "jazz", "discid": "10012c02", "dtitle": "Third / Disc", "xmcd": "DTITLE=Third / Disc\nTTITLE0=T1"}]})";

}  // namespace

TEST_F(Offline, AddTwiceKeepsOneEntry)
{
    auto invalid = MakeToc({150}, 13650);
    client.SetToc(*invalid);
    EXPECT_EQ(client.AddCdToOfflineList(), 0);  // no disc id yet

    Add("DISC1", {150}, 13650);
    Add("DISC1", {150}, 13650);
    EXPECT_EQ(List(), "[ToDo]\r\nCdCount=1\r\nCD01=DISC1\r\n\r\n"
                      "[DISC1]\r\nDiscId=0200b401\r\nnCDLength=182\r\nnTracks=1\r\nOffset00=150\r\nOffset01=13650\r\n\r\n");
    EXPECT_TRUE(trace.Has("  Add current CD to OFFLINE list successfully"));
}

TEST_F(Offline, FetchesLastFirstAndKeepsWhatTheUserKeeps)
{
    Server server(kDatabase);
    Use(server);
    Add("DISC1", {150}, 13650);            // 0200b401
    Add("DISC2", {150}, 20000);            // unknown to the server
    Add("DISC3", {150, 20000}, 22650);     // 10012c02
    // The client's own disc before the run.
    auto mine = MakeToc({150, 30000}, 60000, {}, "MINE");
    TocSetText(mine->szArtist, "Mine");
    client.SetToc(*mine);
    const int validBefore = client.IsDiscIdValid();

    ui.AnswerBox(IDOK);  // "No match found" for the second disc
    ui.AnswerBox(IDNO);  // keep it
    EXPECT_EQ(client.GetCdInfoOffline(0), 1) << trace.All();
    const auto& boxes = ui.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text, "Can't get CD info (Media ID: DISC2).\nShould I delete this entry nevertheless?\n"
                             "Cancel stops processing the OFFLINE list");
    EXPECT_EQ(boxes[1].caption, "Get CD info of OFFLINE entries");
    EXPECT_EQ(boxes[1].type, unsigned(MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2));
    // Third first, then second, then first.
    EXPECT_NE(server.Get(1).Line().find("cddb+query+10012c02"), std::string::npos) << server.Get(1).Line();
    EXPECT_EQ(List().rfind("[ToDo]\r\nCdCount=1\r\nCd01=DISC2\r\n\r\n[DISC2]\r\n", 0), 0u) << List();

    auto after = MakeToc({}, 0);
    client.GetToc(*after);
    EXPECT_STREQ(after->szMediaId, "MINE");
    EXPECT_STREQ(after->szArtist, "Mine");
    EXPECT_EQ(client.IsDiscIdValid(), validBefore);
    // The fetched discs are in the store (without track entries: no track is marked audio).
    auto stored = MakeToc({150}, 13650, {}, "DISC1");
    CCdPlayerIni().ReadFromIni(*stored);
    EXPECT_STREQ(stored->szArtist, "First");
}

TEST_F(Offline, BadEntriesAndCancel)
{
    Server server(kDatabase);
    Use(server);
    testfiles::WriteFile(BnPrivateProfilePath("quennickoffline.ini"),
                         "[ToDo]\r\nCdCount=3\r\nCD01=GOOD\r\nCD02=HUGE\r\nCD03=FORGED\r\n"
                         "[GOOD]\r\nDiscId=0200b401\r\nnCDLength=182\r\nnTracks=1\r\nOffset00=150\r\n"
                         "[HUGE]\r\nDiscId=0200b401\r\nnCDLength=182\r\nnTracks=250\r\n"
                         "[FORGED]\r\nDiscId=0200b4&x\r\nnCDLength=182\r\nnTracks=1\r\n");
    ui.AnswerBox(IDYES);     // FORGED: delete it
    ui.AnswerBox(IDCANCEL);  // HUGE: stop
    EXPECT_EQ(client.GetCdInfoOffline(0), 1);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_TRUE(trace.HasPrefix("!ERROR: The OFFLINE entry of Media ID 'HUGE' is not valid (track count 250"));
    const std::string list = List();
    EXPECT_NE(list.find("CdCount=2"), std::string::npos) << list;
    EXPECT_EQ(list.find("FORGED"), std::string::npos) << list;
    EXPECT_NE(list.find("[GOOD]"), std::string::npos);

    ui.AnswerBox(IDNO);  // HUGE: keep it
    EXPECT_EQ(client.GetCdInfoOffline(0), 1);
    EXPECT_EQ(server.RequestCount(), 2);  // GOOD: query and read, lead-out from its length
    EXPECT_EQ(List().rfind("[ToDo]\r\nCdCount=1\r\nCd01=HUGE\r\n", 0), 0u) << List();
}
