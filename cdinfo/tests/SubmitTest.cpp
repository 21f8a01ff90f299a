// Submission: the xmcd body and headers byte for byte, the refusals, and the
// server's verdict.
#include "CddbTestSupport.h"

using cddbtest::MakeToc;
using cddbtest::Server;

namespace {

// Each test starts from a record that passes all submission checks and then changes only what it
// is about. Edited() leaves the unedited disc in the client, so a test must hand the returned
// record over with SetToc before it submits.
class Submit : public cddbtest::ClientTest {
protected:
    // An edited three-track disc (id 1602ec03, 750 seconds).
    std::unique_ptr<TOC> Edited()
    {
        // At 75 frames per second the tracks start at seconds 2, 250 and 535, with digit sums 2 +
        // 7 + 13 = 22, hex 16. The lead-out at 750 less the start at 2 gives 748, hex 02ec. With 3
        // tracks the id is 1602ec03.
        auto toc = MakeToc({150, 18787, 40137}, 56255);
        client.SetToc(*toc);
        client.ComputeDiscId();
        // Fetches the record back with the id the client computed. Without a full id the
        // submission is refused.
        client.GetToc(*toc);
        TocSetText(toc->szArtist, "Caf\xC3\xA9 Band");
        TocSetText(toc->szTitle, "Greatest");
        TocSetText(toc->szYear, "1999");
        TocSetText(toc->szGenre, "Rock");
        toc->byId3Genre = 17;
        TocSetText(toc->szCategory, "rock");
        TocSetText(toc->szExtD, "Live");
        TocSetText(toc->track[0].szTitle, "One");
        TocSetText(toc->track[1].szTitle, "Two");
        TocSetText(toc->track[2].szTitle, "Three");
        TocSetText(toc->track[0].szExtT, "Note \xE2\x82\xAC");  // the euro sign has no ISO-8859-1 form
        toc->nRevision = 4;
        // Without this flag SubmitCdInfo refuses the record as unchanged.
        toc->bDataChanged = 1;
        return toc;
    }
};

}  // namespace

// Level 6 (the default) sends UTF-8 and says so; level 5 (stored setting)
// sends ISO-8859-1, where a character it cannot carry becomes "?".
TEST_F(Submit, BodyAndHeadersOnTheWire)
{
    // A null level means that nothing is stored, so the client uses its default.
    const struct {
        const char* level;
        const char* dtitle;
        const char* extt0;
        const char* charset;
    } levels[] = {
        {nullptr, "Caf\xC3\xA9 Band / Greatest", "Note \xE2\x82\xAC", "Charset: UTF-8"},
        {"5", "Caf\xE9 Band / Greatest", "Note ?", "Charset: ISO-8859-1"},
    };
    for (const auto& l : levels) {
        // The row without a level has to come first: a stored level stays in the profile for later
        // passes. Init must follow the write, because it reads the setting.
        if (l.level) BnProfile().WriteProfileString("Options\\Cddb", "ProtocolLevel", l.level);
        client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
        Server server("{}");
        Use(server);
        client.SetToc(*Edited());
        ASSERT_EQ(client.SubmitCdInfo(0), 1) << trace.All();
        ASSERT_EQ(server.RequestCount(), 1);
        const cddbtest::Request r = server.Get(1);
        // Revision 5 is the record's 4 plus one, and 750 seconds is 56255 / 75 rounded down. The
        // genre and year markers go in front of the existing EXTD text.
        const std::string body = "# xmcd CD database file\r\n#\r\n# Track frame offsets:\r\n#\t150\r\n#\t18787\r\n#\t40137\r\n"
                                 "#\r\n# Disc length: 750 seconds\r\n#\r\n# Revision: 5\r\n"
                                 "# Submitted via: Trovast " + client.GetVersion() + "\r\n#\r\n"
                                 "DISCID=1602ec03\r\nDTITLE=" + std::string(l.dtitle) + "\r\nDYEAR=1999\r\nDGENRE=Rock\r\n"
                                 "TTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\nEXTD=ID3G:  17 YEAR: 1999 Live\r\n"
                                 "EXTT0=" + std::string(l.extt0) + "\r\nEXTT1=\r\nEXTT2=\r\nPLAYORDER=\r\n";
        EXPECT_EQ(r.body, body);
        EXPECT_EQ(r.Line(), "POST /~cddb/submit.cgi HTTP/1.1");
        // Content-Length counts encoded bytes. The ISO-8859-1 body is three bytes shorter than the
        // UTF-8 one: one less for the accented letter, two less for the euro sign replaced by "?".
        for (const std::string& h : {std::string("Category: rock"), std::string("Discid: 1602ec03"),
                                     std::string("User-Email: user@example.org"), std::string("Submit-Mode: submit"),
                                     std::string("X-Cddbd-Note: Sent by Trovast - Questions: trovast@example.org"),
                                     "Content-Length: " + std::to_string(body.size()), std::string("User-Agent: Quennick"),
                                     std::string("Referer: 127.0.0.1"), std::string(l.charset)})
            EXPECT_TRUE(r.HasHeader(h)) << h << "\n" << r.head;
        EXPECT_EQ(r.CountHeader("Content-Length:"), 1);
        EXPECT_EQ(r.CountHeader("Expect:"), 0);
        EXPECT_EQ(r.CountHeader("Content-Type:"), 0);
        // Only the euro sign counts, as the accented letter has the form E9. Both passes share one
        // trace, so the check for absence works only while the UTF-8 pass runs first.
        EXPECT_EQ(trace.Has(" 1 character(s) cannot be sent in ISO-8859-1 and were replaced by '?'"), l.level != nullptr);
        EXPECT_TRUE(trace.Has("  Submit CD info successfully"));
    }

    // The markers stay in the record; the changed flag is cleared in it and in the store.
    auto back = MakeToc({}, 0);
    client.GetToc(*back);
    EXPECT_STREQ(back->szExtD, "ID3G:  17 YEAR: 1999 Live");
    EXPECT_EQ(back->bDataChanged, 0);
    // Submission writes just the flag to the store, not the whole record, so the section holds a
    // single entry.
    EXPECT_EQ(testfiles::ReadFile(BnPrivateProfilePath("cdplayerextcddb.ini")), "[12AB34CD]\r\nDataChanged=0\r\n\r\n");
}

TEST_F(Submit, LongValuesTestModeAndTheServersVerdict)
{
    BnProfile().WriteProfileString("Options\\Cddb", "ProtocolLevel", "5");  // lines counted in ISO-8859-1
    client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");
    struct {
        const char* answer;
        int result;
    } verdicts[] = {{"200 OK, submission has been sent.", 1},
                    {"210 OK", 1},
                    {"211 Hmm", 0},
                    {"500 Invalid DB submission: no track titles.", 0}};
    // A 2xx code alone is not enough: 200 and 210 count as accepted, 211 as a failure.
    for (const auto& v : verdicts) {
        Server server(std::string(R"({"submit_answer": ")") + v.answer + "\"}");
        Use(server);
        auto toc = Edited();
        // The first line holds 7 characters of "DTITLE=", 12 of artist and separator and 59 of the
        // title, 78 in all or 80 with the line end. The other 41 go into a second DTITLE line.
        TocSetText(toc->szTitle, std::string(100, 't').c_str());  // "Caf\xE9 Band / " + 100: two DTITLE lines
        toc->nRevision = 0;
        client.SetToc(*toc);
        EXPECT_EQ(client.SubmitCdInfo(1), v.result) << v.answer;
        const cddbtest::Request r = server.Get(1);
        EXPECT_TRUE(r.HasHeader("Submit-Mode: test"));
        // Revision 0 goes out as 0 in this test-mode submission, while the submit-mode test above
        // sent 4 as 5.
        EXPECT_NE(r.body.find("# Revision: 0\r\n"), std::string::npos);
        EXPECT_NE(r.body.find("DTITLE=Caf\xE9 Band / " + std::string(59, 't') + "\r\nDTITLE=" + std::string(41, 't') +
                              "\r\n"),
                  std::string::npos);
        client.GetToc(*toc);
        // An accepted answer clears the flag even in test mode. After a failure it stays set, so
        // the same record can be submitted again.
        EXPECT_EQ(toc->bDataChanged, v.result ? 0 : 1) << v.answer;
        if (!v.result) {
            EXPECT_EQ(trace.Lines().back(), "!ERROR: Submit CD info failed");
        }
    }
}

TEST_F(Submit, RefusalsSendNothing)
{
    Server server("{}");
    Use(server);
    struct {
        // Spoils one field of an otherwise valid record, so the message can only come from the
        // check for that field.
        void (*edit)(TOC&);
        const char* message;
    } cases[] = {
        {[](TOC& t) { t.bDataChanged = 0; }, "Unaible to submit data: CD Info has not changed.\nFirst edit the data!"},
        {[](TOC& t) { TocSetText(t.szDiscId, "1602ec0"); },
         "Unaible to submit data: CDDB ID is not valid!\nCDDB ID: '1602ec0'"},
        {[](TOC& t) { t.szArtist[0] = 0; }, "Unaible to submit data: Missing CD Artist!"},
        {[](TOC& t) { TocSetText(t.szArtist, "unknown artist"); }, "Unaible to submit data: CD Artist has not changed!"},
        {[](TOC& t) { t.szTitle[0] = 0; }, "Unaible to submit data: Missing CD Title!"},
        {[](TOC& t) { TocSetText(t.szTitle, "Unknown Title"); }, "Unaible to submit data: CD Title has not changed!"},
        {[](TOC& t) { t.szYear[0] = 0; }, "Unaible to submit data: Missing Year!"},
        {[](TOC& t) { t.szGenre[0] = 0; }, "Unaible to submit data: Missing Genre!"},
        {[](TOC& t) { t.track[1].szTitle[0] = 0; }, "Unaible to submit data: Missing Title of track 02!"},
        {[](TOC& t) { TocSetText(t.track[2].szTitle, "title 03"); },
         "Unaible to submit data: Title of track 03 has not changed!"},
        {[](TOC& t) { t.szCategory[0] = 0; }, "Unaible to submit data: Missing Category!"},
    };
    for (const auto& c : cases) {
        auto toc = Edited();
        c.edit(*toc);
        // The client checks the record it was given, so the edit has to be made before this call.
        client.SetToc(*toc);
        ui.AnswerBox(IDOK);
        EXPECT_EQ(client.SubmitCdInfo(0), -1) << c.message;
        EXPECT_EQ(ui.Boxes().back().text, c.message);
    }
    // One server serves all the cases, so a single count at the end covers every refusal.
    EXPECT_EQ(server.RequestCount(), 0);

    // The markers were added before the track check refused; a lower-case
    // "id3g:" does not count for this case-sensitive search.
    auto toc = Edited();
    TocSetText(toc->szExtD, "id3g: 17");
    toc->track[1].szTitle[0] = 0;
    client.SetToc(*toc);
    ui.AnswerBox(IDOK);
    client.SubmitCdInfo(0);
    client.GetToc(*toc);
    // Both markers are put in front of the old text, which is kept although it names the same
    // genre.
    EXPECT_STREQ(toc->szExtD, "ID3G:  17 YEAR: 1999 id3g: 17");

    // An invalid address stops before anything.
    client.SetEmail("none");
    ui.AnswerBox(IDOK);
    // The client still holds the record with the missing track title, yet the message is about the
    // address, so that check comes first. It returns 0, where a refused record returns -1.
    EXPECT_EQ(client.SubmitCdInfo(0), 0);
    EXPECT_EQ(ui.Boxes().back().text, "No valid E-Mail found. Please enter your E-Mail.");
}
