// Query and read against the server stand-in: one match, a choice among
// several, server errors, the confirmation, and what reaches the store.
#include "CddbTestSupport.h"

using cddbtest::MakeToc;
using cddbtest::Server;

namespace {

class Query : public cddbtest::ClientTest {
protected:
    // The worked example disc: id 1602ec03, 750 seconds.
    void LoadDisc(int tracks = 3)
    {
        std::vector<int> starts{150, 18787, 40137};
        while (static_cast<int>(starts.size()) < tracks) starts.push_back(starts.back() + 1000);
        auto toc = MakeToc(starts, 56255);
        client.SetToc(*toc);
        ASSERT_EQ(client.ComputeDiscId(), 1);
        // Longer discs keep the example's id, so the stand-in knows them.
        client.GetToc(*toc);
        TocSetText(toc->szDiscId, "1602ec03");
        client.SetToc(*toc);
    }
    std::unique_ptr<TOC> Record()
    {
        auto toc = MakeToc({}, 0);
        client.GetToc(*toc);
        return toc;
    }
};

// The stand-in's database: the disc in "rock", an inexact match in "blues"
// and "jazz", ISO-8859-1 text and an extended text with markers.
const char* kDatabase = R"({"entries": [
  {"category": "rock", "discid": "1602ec03", "dtitle": "Some Artist / Some Title",
   "xmcd": "# xmcd\n#\n# Revision: 3\nDISCID=1602ec03\nDTITLE=Caf\u00e9 Band / Some Title\nTTITLE0=One\nTTITLE1=Two\nTTITLE2=Three\nEXTD=YEAR: 1999 ID3G:  32\nEXTT0=First note\nEXTT1=\nPLAYORDER="},
  {"category": "blues", "discid": "1602ec10", "dtitle": "Blues Artist / Blues Title", "inexact_for": ["1602ec99"],
   "xmcd": "DISCID=1602ec10\nDTITLE=Blues Artist / Blues Title\nDGENRE=Blues\nTTITLE0=B1"},
  {"category": "jazz", "discid": "1602ec11", "dtitle": "Jazz Artist / Jazz Title", "inexact_for": ["1602ec99"],
   "xmcd": "DISCID=1602ec11\nDTITLE=Jazz Artist / Jazz Title\nDYEAR=2001\nTTITLE0=J1\nTTITLE1=J2"},
  {"category": "misc", "discid": "1602ec12", "dtitle": "No / Titles", "inexact_for": ["1602ec98"],
   "xmcd": "DISCID=1602ec12\nDTITLE=No / Titles"},
  {"category": "soundtrack", "discid": "1602ec13", "dtitle": "Orphan / Entry", "inexact_for": ["1602ec98"],
   "xmcd": "DISCID=1602ec13"}
]})";

}  // namespace

TEST_F(Query, OneExactMatchIsReadAndStored)
{
    Server server(kDatabase);
    Use(server);
    LoadDisc();
    ASSERT_EQ(client.GetCdInfo(0), 1) << trace.All();

    ASSERT_EQ(server.RequestCount(), 2);
    const std::string hello = "hello=user+example.org+Trovast+" + client.GetVersion() + "&proto=6 HTTP/1.1";
    EXPECT_EQ(server.Get(1).Line(), "GET /~cddb/cddb.cgi?cmd=cddb+query+1602ec03+3+150+18787+40137+750&" + hello);
    EXPECT_EQ(server.Get(2).Line(), "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+1602ec03&" + hello);
    EXPECT_TRUE(ui.InputBoxes().empty());

    auto toc = Record();
    EXPECT_STREQ(toc->szArtist, "Caf\xC3\xA9 Band");  // UTF-8 on the wire (level 6) and in the record
    EXPECT_STREQ(toc->szTitle, "Some Title");
    EXPECT_STREQ(toc->track[2].szTitle, "Three");
    EXPECT_STREQ(toc->track[0].szExtT, "First note");
    EXPECT_STREQ(toc->szYear, "1999");
    EXPECT_STREQ(toc->szGenre, "Classical");
    EXPECT_EQ(toc->byId3Genre, 32);
    EXPECT_STREQ(toc->szCategory, "rock");
    EXPECT_EQ(toc->nRevision, 3);
    EXPECT_EQ(toc->bDataChanged, 0);
    EXPECT_STREQ(toc->szDiscId, "1602ec03");

    // The store has the disc now, so a query is no longer needed.
    EXPECT_EQ(client.IsDataAvailable(1), 1);
    auto stored = MakeToc({150, 18787, 40137}, 56255);
    CCdPlayerIni().ReadFromIni(*stored);
    EXPECT_STREQ(stored->szArtist, "Caf\xC3\xA9 Band");
    EXPECT_STREQ(stored->szGenre, "Classical");

    for (const char* line : {"- Try to send QUERY command (Media ID: 12AB34CD)", "- Try to send READ command",
                             "CD Info dump", "CDDB ID (DiscID): 1602ec03", "DTitle: Caf\xC3\xA9 Band / Some Title",
                             "DGenre: Classical (32)", "Category: rock (9)", "TrackCount: 3, nTracks: 3",
                             " 01. Track: One", "  Extension: First note"})
        EXPECT_TRUE(trace.Has(line)) << line;
}

TEST_F(Query, SeveralMatchesLetTheUserChoose)
{
    Server server(kDatabase);
    Use(server);
    auto toc = MakeToc({150, 18787}, 56255);
    client.SetToc(*toc);
    client.ComputeDiscId();
    // Ask for an id the stand-in only knows inexactly.
    client.GetToc(*toc);
    TocSetText(toc->szDiscId, "1602ec99");
    client.SetToc(*toc);

    ui.AnswerInputBox({true, "", 1});
    ASSERT_EQ(client.GetCdInfo(0), 1) << trace.All();
    ASSERT_EQ(ui.InputBoxes().size(), 1u);
    EXPECT_EQ(ui.InputBoxes()[0].prompt, "More than one possible entries are found.\nPlease select the proper one.");
    EXPECT_EQ(ui.InputBoxes()[0].mode, 2);
    EXPECT_EQ(ui.InputBoxes()[0].choices,
              (std::vector<std::string>{"Blues Artist / Blues Title; blues", "Jazz Artist / Jazz Title; jazz"}));
    EXPECT_EQ(server.Get(2).Line().rfind("GET /~cddb/cddb.cgi?cmd=cddb+read+jazz+1602ec11&", 0), 0u);
    client.GetToc(*toc);
    EXPECT_STREQ(toc->track[1].szTitle, "J2");
    EXPECT_STREQ(toc->szYear, "2001");
    EXPECT_STREQ(toc->szGenre, "jazz");  // no genre in the answer: the category
    EXPECT_STREQ(toc->szDiscId, "1602ec99");  // the record keeps its own id

    // Cancelling the choice changes nothing.
    ui.AnswerInputBox({false, "", -1});
    TocSetText(toc->szArtist, "Before");
    client.SetToc(*toc);
    EXPECT_EQ(client.GetCdInfo(0), 0);
    client.GetToc(*toc);
    EXPECT_STREQ(toc->szArtist, "Before");
}

TEST_F(Query, ServerErrorsAndUnusableAnswers)
{
    Server server(R"({"entries": [{"category": "rock", "discid": "1602ec03", "dtitle": "A / B",
                                   "xmcd": "DISCID=1602ec03\nDTITLE=A / B"}],
                      "override": [{"match": "query+0200b401", "body": "200 rock&cmd=sites 0200b401 Forged\r\n"},
                                   {"match": "query+0300b401", "body": "211 close\r\n.\r\n"},
                                   {"match": "query+0400b401", "body": "200 rock 0400b401 A / B\r\n"},
                                   {"match": "read+rock+0400b401", "body": "401 rock 0400b401 No such CD entry in database.\r\n"}]})");
    Use(server);
    LoadDisc();
    // The entry has no track title: nothing is taken, no message.
    EXPECT_EQ(client.GetCdInfo(0), -1);
    EXPECT_TRUE(ui.Boxes().empty());

    struct {
        const char* discId;
        const char* message;  // nullptr: none
        const char* trace;
    } cases[] = {
        {"1602ec04", "Can't get data from CDDB\nReturning code: 202 (No match found)",
         "Can't get data from CDDB\nReturning code: 202 (No match found)"},
        {"0400b401", "Can't get data from CDDB\nReturning code: 401 (Specified CDDB entry not found)",
         "Can't get data from CDDB\nReturning code: 401 (Specified CDDB entry not found)"},
        {"0200b401", nullptr, "!ERROR: The server named no usable match."},  // a forged category
        {"0300b401", nullptr, "!ERROR: The server named no usable match."},  // nothing to choose from
    };
    for (const auto& c : cases) {
        auto toc = MakeToc({150}, 13650);
        client.SetToc(*toc);
        client.ComputeDiscId();
        client.GetToc(*toc);
        TocSetText(toc->szDiscId, c.discId);
        client.SetToc(*toc);
        if (c.message) ui.AnswerBox(IDOK);
        const std::size_t boxes = ui.Boxes().size();
        EXPECT_EQ(client.GetCdInfo(0), -1) << c.discId;
        if (c.message) {
            ASSERT_EQ(ui.Boxes().size(), boxes + 1);
            EXPECT_EQ(ui.Boxes().back().text, c.message);
        }
        EXPECT_EQ(trace.Lines().back(), c.trace) << c.discId;
    }
    // A forged category never reached the server as a request.
    for (int k = 1; k <= server.RequestCount(); ++k) EXPECT_EQ(server.Get(k).Line().find("sites"), std::string::npos);

    // Nothing was stored by any of these.
    EXPECT_FALSE(testfiles::Exists(BnPrivateProfilePath("cdplayer.ini")));

    // Without a computed id, or without an e-mail address, nothing is sent.
    const int requests = server.RequestCount();
    CConnectCddb fresh;
    fresh.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
    EXPECT_EQ(fresh.GetCdInfo(0), 0);
    EXPECT_TRUE(trace.HasPrefix("!ERROR: Wrong parameters, CDDB ID: , Track count: 0"));
    client.SetEmail("");
    ui.AnswerBox(IDOK);
    EXPECT_EQ(client.GetCdInfo(0), -1);
    EXPECT_EQ(server.RequestCount(), requests);
}

TEST_F(Query, ConfirmationShowsTheEntryAndCanBeDeclined)
{
    Server server(kDatabase);
    Use(server);
    LoadDisc(12);  // 12 tracks; the answer names three
    auto before = Record();
    TocSetText(before->track[10].szTitle, "Eleven");
    client.SetToc(*before);

    ui.AnswerInputBox({false, "", -1});
    EXPECT_EQ(client.GetCdInfo(1), 0);
    ASSERT_EQ(ui.InputBoxes().size(), 1u);
    const auto& box = ui.InputBoxes()[0];
    EXPECT_EQ(box.prompt, "Add data to the 'cdplayer.ini'?");
    const std::vector<std::string> head{"Media ID:\t12AB34CD",
                                        "CDDB ID:\t1602ec03",
                                        "CD Artist:\t\tCaf\xC3\xA9 Band",
                                        "CD Title:\t\tSome Title",
                                        "Category:\t\trock",
                                        "ID3 Genre:\tClassical",
                                        "Year:\t\t1999",
                                        "Extended CD Title:\tYEAR: 1999 ID3G:  32",
                                        std::string(100, '-'),
                                        "Track 01:\tOne",
                                        "  Extended Title:\tFirst note",
                                        "Track 02:\tTwo",
                                        "Track 03:\tThree"};
    EXPECT_EQ(box.choices, head);
    EXPECT_STREQ(Record()->szArtist, "");  // declined: the record is untouched
    EXPECT_FALSE(testfiles::Exists(BnPrivateProfilePath("cdplayer.ini")));

    ui.AnswerInputBox({true, "", 0});
    EXPECT_EQ(client.GetCdInfo(1), 1);
    auto after = Record();
    EXPECT_STREQ(after->track[2].szTitle, "Three");
    EXPECT_STREQ(after->track[10].szTitle, "Eleven");  // tracks the answer does not name stay
}

TEST_F(Query, IsDataAvailableByMode)
{
    testfiles::WriteFile(BnPrivateProfilePath("cdplayerextcddb.ini"),
                         "[FULL]\r\nDiscId=1602ec03\r\nCategory=rock\r\n\r\n[HALF]\r\nDiscId=1602ec03\r\nCategory=\r\n");
    struct {
        const char* mediaId;
        unsigned char mode;
        int answer;  // to the question, 0: none asked
        int result;
    } cases[] = {
        {"FULL", 0, 0, 0}, {"FULL", 1, 0, 1}, {"FULL", 2, IDYES, 0}, {"FULL", 2, IDNO, 1},
        {"HALF", 1, 0, 0}, {"HALF", 2, 0, 0}, {"NONE", 1, 0, 0},
    };
    for (const auto& c : cases) {
        auto toc = MakeToc({150}, 13650, {}, c.mediaId);
        client.SetToc(*toc);
        if (c.answer) ui.AnswerBox(c.answer);
        const std::size_t boxes = ui.Boxes().size();
        EXPECT_EQ(client.IsDataAvailable(c.mode), c.result) << c.mediaId << " " << int(c.mode);
        EXPECT_EQ(ui.Boxes().size(), boxes + (c.answer ? 1 : 0));
        EXPECT_EQ(trace.Lines().back(), c.result ? " CD info still exists." : " CD info does not exist.");
    }
    EXPECT_EQ(ui.Boxes().back().text,
              "Found existing CD info.\nShould the request to the CD database server be send nevertheless?");
}

// Addresses with "+", "&", "#", "%" or "=" reach the server as they are:
// each hello word is percent-encoded, the words stay joined by "+".
TEST_F(Query, AddressesWithReservedCharactersReachTheServer)
{
    Server server(kDatabase);
    Use(server);
    LoadDisc();
    struct {
        const char* email;
        const char* words;  // user and host as sent
    } cases[] = {
        {"john+cd@example.org", "john%2Bcd+example.org"},
        {"a&b@example.org", "a%26b+example.org"},
        {"x#y@example.org", "x%23y+example.org"},
        {"100%@example.org", "100%25+example.org"},
        {"a=b@mail.example.org", "a%3Db+mail.example.org"},
    };
    for (const auto& c : cases) {
        client.SetEmail(c.email);
        EXPECT_EQ(client.GetCdInfo(0), 1) << c.email << "\n" << trace.All();
        const std::string hello =
            std::string("&hello=") + c.words + "+Trovast+" + client.GetVersion() + "&proto=6 HTTP/1.1";
        EXPECT_EQ(server.Get(server.RequestCount() - 1).Line(),
                  "GET /~cddb/cddb.cgi?cmd=cddb+query+1602ec03+3+150+18787+40137+750" + hello)
            << c.email;
        EXPECT_EQ(server.Get(server.RequestCount()).Line(), "GET /~cddb/cddb.cgi?cmd=cddb+read+rock+1602ec03" + hello)
            << c.email;
    }
}

// Level 6 (UTF-8) by default; level 5 (ISO-8859-1) where the settings ask
// for it; a level 6 answer that is not UTF-8 (an old entry) is read as
// ISO-8859-1 rather than stored as broken text.
TEST_F(Query, ProtocolLevelAndTheCharsetOfTheAnswer)
{
    const struct {
        const char* stored;  // "ProtocolLevel", nullptr: not stored
        const char* proto;
    } cases[] = {{nullptr, "proto=6"}, {"5", "proto=5"}, {"6", "proto=6"}, {"4", "proto=6"}, {"x", "proto=6"}};
    for (const auto& c : cases) {
        if (c.stored) BnProfile().WriteProfileString("Options\\Cddb", "ProtocolLevel", c.stored);
        client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
        Server server(kDatabase);
        Use(server);
        LoadDisc();
        ASSERT_EQ(client.GetCdInfo(0), 1) << trace.All();
        EXPECT_NE(server.Get(1).Line().find(std::string("&") + c.proto + " HTTP/1.1"), std::string::npos)
            << server.Get(1).Line();
        EXPECT_STREQ(Record()->szArtist, "Caf\xC3\xA9 Band") << (c.stored ? c.stored : "-");
    }
    BnProfile().WriteProfileString("Options\\Cddb", "ProtocolLevel", "6");
    client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
    Server old(R"({"override": [
        {"match": "query+1602ec03", "body": "200 rock 1602ec03 A / B\r\n"},
        {"match": "read+rock+1602ec03", "body": "210 rock 1602ec03 entry\r\nDTITLE=Caf\u00e9 / B\r\nTTITLE0=One\r\n.\r\n"}]})");
    Use(old);
    LoadDisc();
    ASSERT_EQ(client.GetCdInfo(0), 1) << trace.All();
    EXPECT_STREQ(Record()->szArtist, "Caf\xC3\xA9");
}

// A read answer that is cut off, or that is for another disc, is refused:
// the record and the store stay as they were.
TEST_F(Query, IncompleteOrForeignAnswersAreNotStored)
{
    Server server(R"({"override": [
        {"match": "query+0a000001", "body": "200 rock 0a000001 A / B\r\n"},
        {"match": "read+rock+0a000001", "body": "210 rock 0a000001 entry\r\nDTITLE=A / B\r\nTTITLE0=One\r\nTTITLE1=Tw"},
        {"match": "query+0a000002", "body": "200 rock 0a000002 A / B\r\n"},
        {"match": "read+rock+0a000002", "body": "210 rock 0a000002 entry\r\nDTITLE=A / B\r\nTTITLE0=One\r\n"},
        {"match": "query+0a000003", "body": "200 rock 0a000003 A / B\r\n"},
        {"match": "read+rock+0a000003", "body": "210 rock 0b0b0b0b entry\r\nDTITLE=C / D\r\nTTITLE0=Other\r\n.\r\n"},
        {"match": "query+0a000004", "body": "200 rock 0b0b0b0b C / D\r\n"},
        {"match": "read+rock+0b0b0b0b", "body": "210 rock 0b0b0b0b entry\r\nDTITLE=C / D\r\nTTITLE0=Other\r\n.\r\n"}]})");
    Use(server);
    struct {
        const char* discId;
        int requests;  // sent for this disc
        const char* trace;
    } cases[] = {
        {"0a000001", 2, "!ERROR: The answer to the READ command is incomplete."},  // cut inside a line
        {"0a000002", 2, "!ERROR: The answer to the READ command is incomplete."},  // no "." line
        {"0a000003", 2, "!ERROR: The server answered for CDDB ID 0b0b0b0b instead of 0a000003."},
        {"0a000004", 1, "!ERROR: The server answered for CDDB ID 0b0b0b0b instead of 0a000004."},
    };
    for (const auto& c : cases) {
        LoadDisc();
        auto toc = Record();
        TocSetText(toc->szDiscId, c.discId);
        TocSetText(toc->track[0].szTitle, "Mine");
        client.SetToc(*toc);
        const int before = server.RequestCount();
        EXPECT_EQ(client.GetCdInfo(0), -1) << c.discId;
        EXPECT_EQ(server.RequestCount(), before + c.requests) << c.discId;
        EXPECT_EQ(trace.Lines().back(), c.trace) << c.discId;
        EXPECT_STREQ(Record()->track[0].szTitle, "Mine") << c.discId;
    }
    EXPECT_TRUE(ui.Boxes().empty());
    EXPECT_FALSE(testfiles::Exists(BnPrivateProfilePath("cdplayer.ini")));
    EXPECT_FALSE(testfiles::Exists(BnPrivateProfilePath("cdplayerextcddb.ini")));
}

// Titles beyond the disc's tracks never erase the titles between; C1
// control characters of the ISO-8859-1 answer become blanks.
TEST_F(Query, AnswerFitsTheDisc)
{
    Server server(R"({"entries": [{"category": "rock", "discid": "1602ec03", "dtitle": "A / B",
        "xmcd": "DTITLE=A\u0085B / T\nTTITLE0=One\nTTITLE1=Two\u009fThree\nTTITLE12=Beyond\nTTITLE99=Last\nEXTT12=x"}]})");
    Use(server);
    LoadDisc(12);
    auto toc = Record();
    TocSetText(toc->track[2].szTitle, "Mine");
    TocSetText(toc->track[10].szTitle, "Eleven");
    TocSetText(toc->track[11].szTitle, "Twelve");
    client.SetToc(*toc);
    ASSERT_EQ(client.GetCdInfo(0), 1) << trace.All();
    toc = Record();
    EXPECT_STREQ(toc->szArtist, "A B");
    EXPECT_STREQ(toc->track[1].szTitle, "Two Three");
    EXPECT_STREQ(toc->track[2].szTitle, "Mine");  // not named by the answer
    EXPECT_STREQ(toc->track[10].szTitle, "Eleven");
    EXPECT_STREQ(toc->track[11].szTitle, "Twelve");
    EXPECT_TRUE(trace.Has("TrackCount: 2, nTracks: 12")) << trace.All();
}

// The 102,400-byte limit of a read answer counts the bytes received; the
// longer UTF-8 form of ISO-8859-1 text does not count against it.
TEST_F(Query, ReadLimitCountsTheBytesReceived)
{
    // The answer for `discId`, `total` bytes on the wire: one comment line of
    // "e acute" characters (one byte each in ISO-8859-1, two in UTF-8) fills it.
    auto answer = [](const std::string& discId, std::size_t total) {
        const std::string head = "210 rock " + discId + " entry\r\nTTITLE0=One\r\n#";
        const std::string tail = "\r\n.\r\n";
        std::string json;  // as a JSON string for the stand-in
        for (char c : head + std::string(total - head.size() - tail.size(), '\x01') + tail) {
            if (c == '\r')
                json += "\\r";
            else if (c == '\n')
                json += "\\n";
            else if (c == '\x01')
                json += "\\u00e9";
            else
                json += c;
        }
        return json;
    };
    Server server(R"({"override": [{"match": "read+rock+1602ec0a", "body": ")" + answer("1602ec0a", 102399) + R"("},
                                   {"match": "read+rock+1602ec0b", "body": ")" + answer("1602ec0b", 102400) + R"("},
                                   {"match": "query+1602ec0a", "body": "200 rock 1602ec0a A / B\r\n"},
                                   {"match": "query+1602ec0b", "body": "200 rock 1602ec0b A / B\r\n"}]})");
    Use(server);
    struct {
        const char* discId;
        int result;
    } cases[] = {{"1602ec0a", 1}, {"1602ec0b", -1}};
    for (const auto& c : cases) {
        LoadDisc();
        auto toc = Record();
        TocSetText(toc->szDiscId, c.discId);
        client.SetToc(*toc);
        if (c.result < 0) ui.AnswerBox(IDOK);
        EXPECT_EQ(client.GetCdInfo(0), c.result) << c.discId << "\n" << trace.Lines().back();
        EXPECT_EQ(client.GetResponseBytes(), c.result > 0 ? 102399u : 102400u);
    }
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_EQ(ui.Boxes()[0].text, "Internal ERROR: buffer to save CD info is to small.\nPlease send me an email.");
}
