// The pure text functions: line and element cutting, the request object,
// the ISO-8859-1 border, query, read and site answers, submission lines.
#include "CddbText.h"

#include <bncddb/CdPlayerIni.h>

#include <bncommon/TextCodec.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace bncddb;

TEST(CddbText, GetLineAndGetElement)
{
    struct {
        const char* text;
        int result;
        const char* line;
        const char* rest;
    } lines[] = {
        {"200 OK\r\nnext", 6, "200 OK", "next"},
        {"a\n\nb", 1, "a", "b"},             // LF LF ends a line
        {"\n\n\nabc\r\n", 3, "abc", ""},     // leading LFs dropped
        {"\r\nx", 0, "", "x"},               // empty line
        {"one\ntwo\n", -1, "", ""},          // a single LF ends nothing: all discarded
        {"tail", -1, "", ""},
        {"", 0, "", ""},
        {"\n\n", 0, "", ""},
    };
    for (const auto& c : lines) {
        std::string text = c.text, line = "old";
        EXPECT_EQ(GetLine(text, line), c.result) << c.text;
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    // Lines are taken whole, however long.
    std::string longText = std::string(300, 'x') + "\r\n";
    std::string line;
    EXPECT_EQ(GetLine(longText, line), 300);

    struct {
        const char* text;
        int result;
        const char* element;
        const char* rest;
    } elements[] = {
        {"rock 1602ec03 A / B", 4, "rock", "1602ec03 A / B"},
        {" rock 1602ec03", 0, "", ""},  // leading blank: nothing taken, text emptied
        {"single", 6, "single", ""},
        {"a  b", 1, "a", " b"},          // exactly one blank consumed
    };
    for (const auto& c : elements) {
        std::string text = c.text, element;
        EXPECT_EQ(GetElement(text, element), c.result) << c.text;
        EXPECT_EQ(element, c.element);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(CddbText, RequestObjectAndCharset)
{
    EXPECT_EQ(Translate2CgiFormat("cddb query  1602ec03 3"), "cddb+query+1602ec03+3");
    EXPECT_EQ(Translate2CgiFormat("/~cddb/cddb.cgi?cmd=x&hello=a b&proto=5"), "/~cddb/cddb.cgi?cmd=x&hello=a+b&proto=5");
    EXPECT_EQ(Translate2CgiFormat("a\r\nHost: x\t\x7f"), "a%0D%0AHost:+x%09%7F");
    EXPECT_EQ(Translate2CgiFormat("caf\xC3\xA9"), "caf\xC3\xA9");  // other bytes pass unchanged

    EXPECT_EQ(Latin1ToUtf8("Caf\xE9 \xC4"), "Caf\xC3\xA9 \xC3\x84");
    int lost = 0;
    EXPECT_EQ(Utf8ToLatin1("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xFF", &lost), "Caf\xE9 ? ? ?");
    EXPECT_EQ(lost, 3);
    EXPECT_EQ(Sanitize("a\rb\nc\td\x01"), "a b c d ");
    // The C1 controls (0x80-0x9F in ISO-8859-1) are control characters too;
    // the letters and the no-break space around them are not.
    EXPECT_EQ(Sanitize("a\xC2\x85" "b\xC2\x9F" "c\xC2\xA0" "d\xC3\xA9\xC2\x80"), "a b c\xC2\xA0" "d\xC3\xA9 ");
    EXPECT_EQ(SanitizeLatin1("a\x85" "b\x9F" "c\xA0" "d\xE9\x80\r"), "a b c\xA0" "d\xE9  ");

    // A CGI value: blank runs become one "+", everything but letters, digits
    // and "-._~" is written as %XX (so "+" is no blank, "&" no new parameter).
    struct {
        const char* value;
        const char* encoded;
    } cgi[] = {
        {"cddb query  1602ec03 3", "cddb+query+1602ec03+3"},
        {"john+cd", "john%2Bcd"},
        {"a&b=c", "a%26b%3Dc"},
        {"x#y%z?", "x%23y%25z%3F"},
        {"Trovast-1.0_x~", "Trovast-1.0_x~"},
        {"caf\xC3\xA9/\r", "caf%C3%A9%2F%0D"},
    };
    for (const auto& c : cgi) EXPECT_EQ(CgiValue(c.value), c.encoded) << c.value;

    EXPECT_TRUE(IsDiscIdText("1602ec03"));
    EXPECT_FALSE(IsDiscIdText("1602ec0"));
    EXPECT_FALSE(IsDiscIdText("1602ec0g"));
    EXPECT_TRUE(IsCategoryText("rock"));
    EXPECT_FALSE(IsCategoryText("rock&cmd=sites"));
    EXPECT_FALSE(IsCategoryText(""));
}

TEST(CddbText, QueryMatches)
{
    auto one = ParseQueryMatches(200, "200 rock 1602ec03 Some Artist / Some Title\r\n");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].category, "rock");
    EXPECT_EQ(one[0].discId, "1602ec03");
    EXPECT_EQ(one[0].title, "Some Artist / Some Title");

    int rejected = 0;
    auto list = ParseQueryMatches(211,
                                  "211 Found inexact matches\r\nrock 1602ec03 A / B\r\nblues 1602ec04 C / D\r\n"
                                  "rock&cmd=sites 1602ec05 E\r\njazz 16\r\n.\r\nmisc 1602ec06 after the end\r\n",
                                  &rejected);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].title, "C / D");
    EXPECT_EQ(rejected, 2);
    EXPECT_TRUE(ParseQueryMatches(211, "211 none\r\n.\r\n").empty());
    EXPECT_TRUE(ParseQueryMatches(202, "202 No match\r\n").empty());

    // Answers a server (or a cut connection) gets wrong: a list without its
    // "." line is incomplete and names no match; an exact match is the status
    // line alone, whatever follows it.
    const struct {
        int code;
        const char* answer;
        std::size_t matches;
    } odd[] = {
        {211, "211 Found inexact matches\r\nrock 1602ec03 A / B\r\n", 0},
        {210, "210 Found exact matches\r\nrock 1602ec03 A / B\r\nblues 1602ec03 C / D\r\n", 0},
        {210, "210 Found exact matches\r\nrock 1602ec03 A / B\r\n.\r\n", 1},
        {200, "200 rock 1602ec03 A / B\r\nblues 1602ec04 C / D\r\njazz 1602ec05 E / F\r\n.\r\n", 1},
        {200, "200 rock 1602ec03 A / B", 0},
    };
    for (const auto& o : odd) EXPECT_EQ(ParseQueryMatches(o.code, o.answer).size(), o.matches) << o.answer;
    EXPECT_EQ(ParseQueryMatches(200, "200 rock 1602ec03 A / B\r\nblues 1602ec04 C / D\r\n")[0].category, "rock");
}

namespace {

std::unique_ptr<TOC> Work(const char* category)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    TocSetText(toc->szCategory, category);
    return toc;
}

}  // namespace

TEST(CddbText, ReadAnswerFields)
{
    auto w = Work("rock");
    std::string dtitle;
    const int t = ParseXmcd("# xmcd\r\n# Revision: 4\r\nDISCID=1602ec03\r\nDTITLE=A/B Band \r\nDTITLE=/ Greatest\r\n"
                            "DYEAR=1999\r\nDGENRE=Classical\r\nTTITLE0=First\r\nTTITLE12=Twelve\r\n"
                            "TTITLE3=Part one, \r\nTTITLE3=part two\r\nEXTD=Live\r\nEXTT0=Note\r\n"
                            "PLAYORDER=\r\n.\r\nTTITLE5=after the end\r\n",
                            *w, dtitle, 13);
    EXPECT_EQ(t, 13);
    EXPECT_EQ(w->nRevision, 4);
    EXPECT_STREQ(w->track[0].szTitle, "First");
    EXPECT_STREQ(w->track[1].szTitle, "");        // TTITLE12 is not track 1
    EXPECT_STREQ(w->track[12].szTitle, "Twelve");
    EXPECT_STREQ(w->track[3].szTitle, "Part one, part two");
    EXPECT_STREQ(w->track[5].szTitle, "");
    EXPECT_STREQ(w->track[0].szExtT, "Note");
    CompleteDiscFields(*w, dtitle);
    EXPECT_STREQ(w->szArtist, "A/B Band");  // split at " / ": a slash inside the artist stays
    EXPECT_STREQ(w->szTitle, "Greatest");
    EXPECT_STREQ(w->szGenre, "Classical");
    EXPECT_EQ(w->byId3Genre, 32);
    EXPECT_STREQ(w->szYear, "1999");

    // Control bytes and overlong values cannot reach the store.
    auto x = Work("rock");
    dtitle.clear();
    ParseXmcd("DTITLE=Evil\r[other]\x01 / T\r\nTTITLE0=" + std::string(150, 'y') + "\r\n", *x, dtitle, 1);
    EXPECT_EQ(dtitle, "Evil [other]  / T");
    EXPECT_EQ(std::strlen(x->track[0].szTitle), 100u);
}

// A key whose index is not below the disc's track count names no track of
// this disc: it neither takes a title nor widens the list.
TEST(CddbText, KeysBeyondTheDiscAreIgnored)
{
    const std::string answer = "TTITLE0=A\r\nTTITLE1=B\r\nTTITLE12=Twelve\r\nTTITLE99=Last\r\nEXTT12=x\r\n.\r\n";
    struct {
        int trackCount;
        int titles;
    } cases[] = {{2, 2}, {12, 2}, {13, 13}, {99, 13}, {250, 13}, {0, 0}, {-1, 0}};  // a record holds 99 tracks
    for (const auto& c : cases) {
        auto w = Work("rock");
        std::string dtitle;
        EXPECT_EQ(ParseXmcd(answer, *w, dtitle, c.trackCount), c.titles) << c.trackCount;
        EXPECT_STREQ(w->track[1].szTitle, c.trackCount >= 2 ? "B" : "") << c.trackCount;
        EXPECT_STREQ(w->track[12].szTitle, c.trackCount > 12 ? "Twelve" : "") << c.trackCount;
        EXPECT_STREQ(w->track[12].szExtT, c.trackCount > 12 ? "x" : "") << c.trackCount;
    }

    // The closing "." line, or a connection that ended before it.
    struct {
        const char* text;
        bool complete;
    } ends[] = {
        {"TTITLE0=A\r\n.\r\n", true},
        {"TTITLE0=A\r\n\r\nEXTD=\r\n.\r\n", true},  // an empty line is no end
        {"TTITLE0=A\r\n", false},
        {"TTITLE0=A\r\nTTITLE1=B", false},
        {"TTITLE0=A\r\n.", false},  // the "." line itself cut off
        {"", false},
    };
    for (const auto& e : ends) EXPECT_EQ(HasTerminatorLine(e.text), e.complete) << e.text;
}

TEST(CddbText, CompletingFromTheExtendedText)
{
    struct {
        const char* category;
        const char* dtitle;
        const char* extd;
        const char* year;   // DYEAR as read
        const char* genre;  // DGENRE as read
        const char* wantArtist;
        const char* wantTitle;
        const char* wantYear;
        const char* wantGenre;
        int wantCode;
    } cases[] = {
        {"rock", "Various", "YEAR: 1999 ID3G:  32", "", "", "Various", "Various", "1999", "Classical", 32},
        {"rock", "", "ID3Y:2001 id3g:   8", "", "", "Unknown Artist", "Unknown Title", "2001", "Jazz", 8},
        {"jazz", "A / B", "ID3G:   0", "", "", "A", "B", "", "jazz", 8},  // code 0 is not taken
        {"newage", "A / B", "", "", "", "A", "B", "", "Rock", 17},        // "newage" is no genre
        {"soundtrack", "A / B", "", "", "", "A", "B", "", "soundtrack", 24},
        {"rock", "A / B", "ID3G: 300", "0000", "", "A", "B", "", "rock", 17},  // beyond the table; year 0
        {"misc", "A / B", "", "1999", "Hard Rock", "A", "B", "1999", "Hard Rock", 79},
        {"misc", "A / B", "", "", "Polka Punk", "A", "B", "", "Rock", 17},  // unknown genre text
        {"rock", "AC/DC / Live / 1991", "", "", "", "AC/DC", "Live / 1991", "", "rock", 17},
        {"rock", "A/B", "", "", "", "A", "B", "", "rock", 17},  // no " / ": the first "/" splits
    };
    for (const auto& c : cases) {
        auto w = Work(c.category);
        TocSetText(w->szExtD, c.extd);
        TocSetText(w->szYear, c.year);
        TocSetText(w->szGenre, c.genre);
        CompleteDiscFields(*w, c.dtitle);
        EXPECT_STREQ(w->szArtist, c.wantArtist) << c.extd;
        EXPECT_STREQ(w->szTitle, c.wantTitle) << c.extd;
        EXPECT_STREQ(w->szYear, c.wantYear) << c.extd;
        EXPECT_STREQ(w->szGenre, c.wantGenre) << c.extd;
        EXPECT_EQ(w->byId3Genre, c.wantCode) << c.extd;
    }
}

TEST(CddbText, SubmissionLinesSitesAndMessages)
{
    const std::string value(120, 'v');
    EXPECT_EQ(ShortExtension(value, "DTITLE="),
              "DTITLE=" + std::string(71, 'v') + "\r\nDTITLE=" + std::string(49, 'v') + "\r\n");
    EXPECT_EQ(ShortExtension("", "EXTT0="), "EXTT0=\r\n");
    EXPECT_EQ(ShortExtension(std::string(71, 'v'), "DTITLE="), "DTITLE=" + std::string(71, 'v') + "\r\n");
    // Level 6: a line never ends inside a UTF-8 character ("\xC3\xA9" at bytes 70 and 71).
    const std::string accented = std::string(70, 'v') + "\xC3\xA9" + "w";
    EXPECT_EQ(ShortExtension(accented, "DTITLE=", true),
              "DTITLE=" + std::string(70, 'v') + "\r\nDTITLE=\xC3\xA9w\r\n");
    EXPECT_EQ(ShortExtension(accented, "DTITLE="), "DTITLE=" + std::string(70, 'v') + "\xC3\r\nDTITLE=\xA9w\r\n");

    for (const auto& [text, utf8] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", true}, {"Caf\xE9", false},
             {"\xC3", false}, {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false},
             {"\xE2\x82", false}, {"\x80", false}})
        EXPECT_EQ(BnIsUtf8(text), utf8) << text;

    auto sites = ParseSites("210 OK\r\nfreedb.freedb.org http 80 /~cddb/cddb.cgi N000.00 W000.00 Default\r\n"
                            "a.example.org cddbp 8880 - N037.21 W121.55 Somewhere\r\n"
                            "b.example.org http 80 /~cddb/cddb.cgi N037.21 W121.55 Somewhere\r\n"
                            "CDDB.CDDB.COM HTTP 80 /~cddb/cddb.cgi N0 W0 Legacy\r\n"
                            "c.example.org HTTP 80 /~cddb/cddb.cgi N0 W0 Other\r\n.\r\n",
                            "freedb.freedb.org", "cddb.cddb.com");
    EXPECT_EQ(sites, (std::vector<std::string>{"b.example.org", "c.example.org"}));
    // A list cut before its "." line is no list.
    EXPECT_TRUE(ParseSites("210 OK\r\nb.example.org http 80 /~cddb/cddb.cgi N0 W0 X\r\n", "", "").empty());

    EXPECT_EQ(CddbErrorText(202), "Can't get data from CDDB\nReturning code: 202 (No match found)");
    EXPECT_EQ(CddbErrorText(417),
              "Can't get data from CDDB\nReturning code: 417 (Access limit exceeded, explanation follows)");
    EXPECT_EQ(CddbErrorText(999), "Can't get data from CDDB\nReturning code: 999 (Unknown error)");
    EXPECT_EQ(CddbErrorText(210), "Returning code: 210 (OK, prepare to read data from the server)");
}
