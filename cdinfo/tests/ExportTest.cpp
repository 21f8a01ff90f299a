// Export of the store: XML (checked with xmllint) and text, stylesheet
// references, one disc or all, escaping of what the store holds.
#include "CddbTestSupport.h"
#include <filesystem>

using cddbtest::MakeToc;

namespace {

// Compares whole exported files and trace lines with expected text. The fixture seeds the store
// with one complete disc and one that lacks an artist. Run queues an answer for the save dialog,
// calls the client and hands back what then stands in the chosen file, so the answer must be
// queued before the export asks for it. Tests that need other data write over the ini files after
// SetUp, which takes the fixture's discs out of play. The client, the scripted UI and the trace
// are inherited, and the trace grows over the Run calls of one test.
class Export : public cddbtest::ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        // Disc 1: tracks 1-3 audio, track 4 data, awkward texts. Disc 2: no artist.
        auto toc = MakeToc({150, 15716, 30000, 45000}, 60000, {3}, "12AB34CD");
        // "]]>" would end a CDATA section, and "&" and "<" in the title are markup. The XML export
        // has to split the first and wrap the second, while the text export writes both as they
        // stand.
        TocSetText(toc->szArtist, "A ]]> B");
        TocSetText(toc->szTitle, "T & <U>");
        TocSetText(toc->track[0].szTitle, "One");
        TocSetText(toc->track[1].szTitle, "Two");
        TocSetText(toc->track[2].szTitle, "Caf\xC3\xA9");
        TocSetText(toc->szDiscId, "2f0d2804");
        TocSetText(toc->szCategory, "rock");
        TocSetText(toc->szGenre, "Rock");
        // The record gets a genre number and a year but no extension text. The expected " ID3G:
        // 17 YEAR: 1999" is therefore put together from these two values on the way through the
        // store.
        toc->byId3Genre = 17;
        TocSetText(toc->szYear, "1999");
        CCdPlayerIni().WriteToIni(*toc);
        // The section is appended as raw text, because a disc without an artist is wanted in the
        // store. The old content is read first and written back, since the first disc would be
        // lost otherwise.
        testfiles::WriteFile(BnPrivateProfilePath("cdplayer.ini"),
                             testfiles::ReadFile(BnPrivateProfilePath("cdplayer.ini")) +
                                 "[NOARTIST]\r\ntitle=X\r\nnumtracks=1\r\n0=Y\r\n\r\n");
        dir = testfiles::MakeTempDir("export");
    }
    // An empty mediaId exports the whole store. Filter 1 gives XML and 2 gives text. expect is the
    // return value wanted from the client, checked here so that callers can deal with the content
    // alone.
    std::string Run(const char* mediaId, int filter, const char* name, int expect = 1)
    {
        BnFileDialogResult r;
        r.outcome = BnFileDialogResult::Outcome::Ok;
        r.paths = {dir + "/" + name};
        r.filterIndex = filter;
        ui.AnswerFileDialog(r);
        EXPECT_EQ(client.WriteCdInfoToFile(mediaId), expect);
        // After a failed export there may be no file at all, and the caller then gets an empty
        // string instead of a read error.
        return testfiles::Exists(r.paths[0]) ? testfiles::ReadFile(r.paths[0]) : std::string();
    }
    std::string dir;
};

// Times are minutes:seconds.frames at 75 frames a second. Track 2 starts at 15716, which is 209
// seconds and 41 frames, so 03:29.41; track 1 lasts 15716 - 150 = 15566 frames, so 03:27.41. Track
// 3 ends where the data track starts: 45000 - 30000 is 200 seconds. numtracks stays 04 although
// three tracks are listed, as it counts the data track too. The "]]>" of the artist is cut between
// "]]" and ">" over two CDATA sections.
const char* kDisc1Xml =
    "\n <cd>"
    "\n  <mediaid>12AB34CD</mediaid>"
    "\n  <discid>2f0d2804</discid>"
    "\n  <artist><![CDATA[A ]]]]><![CDATA[> B]]></artist>"
    "\n  <title><![CDATA[T & <U>]]></title>"
    "\n  <extd><![CDATA[ ID3G:  17 YEAR: 1999]]></extd>"
    "\n  <category><![CDATA[rock]]></category>"
    "\n  <id3genre><![CDATA[Rock]]></id3genre>"
    "\n  <year><![CDATA[1999]]></year>"
    "\n  <numtracks>04</numtracks>"
    "\n  <tracks>"
    "\n   <track>\n    <tracknum>01</tracknum>\n    <ttitle><![CDATA[One]]></ttitle>\n    <extt><![CDATA[]]></extt>"
    "\n    <offset>00:02.00</offset>\n    <length>03:27.41</length>\n   </track>"
    "\n   <track>\n    <tracknum>02</tracknum>\n    <ttitle><![CDATA[Two]]></ttitle>\n    <extt><![CDATA[]]></extt>"
    "\n    <offset>03:29.41</offset>\n    <length>03:10.34</length>\n   </track>"
    "\n   <track>\n    <tracknum>03</tracknum>\n    <ttitle><![CDATA[Caf\xC3\xA9]]></ttitle>\n    <extt><![CDATA[]]></extt>"
    "\n    <offset>06:40.00</offset>\n    <length>03:20.00</length>\n   </track>"
    "\n  </tracks>"
    "\n </cd>";

}  // namespace

TEST_F(Export, XmlOfTheWholeStore)
{
    const std::string xml = Run("", 1, "list.xml");
    EXPECT_EQ(xml, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<catalog>") + kDisc1Xml + "\n</catalog>\n");
    // Starts at a value that fails the check below, so a command that sets no status does not pass
    // for a success.
    int status = -1;
    const std::string out = testfiles::RunCommand("xmllint --noout '" + dir + "/list.xml' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;

    // The trace counts tracks from 0: track 3 is the fourth one, the data track, which got no
    // title in SetUp. Losing a track does not cost the disc its entry.
    EXPECT_TRUE(trace.Has("!ERROR: (Media ID 12AB34CD). The entry 'title' of track 3 is empty. Skipping track."));
    EXPECT_TRUE(trace.Has("!ERROR: Can't write CD info (Media ID NOARTIST). The entry 'artist' is empty."));
    EXPECT_TRUE(trace.Has("!ERROR: Write CD info (Media ID NOARTIST) failed."));
    EXPECT_TRUE(trace.Has(" Write CD info (Media ID 12AB34CD)."));
    // The second number is the size of the store. The disc without an artist is skipped, and the
    // export as a whole still succeeds.
    EXPECT_TRUE(trace.Has(" Wrote 1 entries (of 2) to file '" + dir + "/list.xml'"));
    EXPECT_EQ(trace.Lines().back(), " Export Audio CD list successfully.");

    const BnFileDialogRequest& request = ui.FileDialogs().back();
    EXPECT_EQ(request.title, "Select location to save the Audio CD information list");
    EXPECT_EQ(request.fileName, "AudioCdList");
    EXPECT_TRUE(request.overwritePrompt);
    // Must hold before filters[1] is read. That index counts from 0, so it is the entry that Run
    // selects with filter 2.
    ASSERT_EQ(request.filters.size(), 2u);
    EXPECT_EQ(request.filters[1].pattern, "*.txt");
}

TEST_F(Export, TextOfOneDiscAndStylesheets)
{
    EXPECT_EQ(Run("12AB34CD", 2, "one.txt"),
              "Media ID|Disc ID|CD Artist|CD Title|CD Extension|CD Category|CD ID3Genre|CD Year|Track "
              "Number|Title|Extension|Start|Length\n"
              "12AB34CD|2f0d2804|A ]]> B|T & <U>| ID3G:  17 YEAR: 1999|rock|Rock|1999|01|One||00:02.00|03:27.41\n"
              "12AB34CD|2f0d2804|A ]]> B|T & <U>| ID3G:  17 YEAR: 1999|rock|Rock|1999|02|Two||03:29.41|03:10.34\n"
              "12AB34CD|2f0d2804|A ]]> B|T & <U>| ID3G:  17 YEAR: 1999|rock|Rock|1999|03|Caf\xC3\xA9||06:40.00|03:20.00\n");
    // One disc was asked for, yet the total still counts both discs in the store.
    EXPECT_TRUE(trace.Has(" Wrote 1 entries (of 2) to file '" + dir + "/one.txt'"));

    // The expected references show what becomes of the name: the extension goes whatever its case,
    // backslashes turn into slashes, and "_wd.xsl" and "_10.xsl" are added for the two groups of
    // browsers.
    BnProfile().WriteProfileString("Options", "XslName", "C:\\styles\\cds.XSL");
    // The chosen disc cannot be written, which leaves an empty catalog. The call still returns 1,
    // so the last trace line is what tells this from a good export.
    std::string xml = Run("NOARTIST", 1, "styled.xml");
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>"
                   "\n<!-- This will be used by IE 5 and IE 5.5 -->"
                   "\n<?xml-stylesheet type=\"text/xsl\" href=\"file://C:/styles/cds_wd.xsl\" ?>"
                   "\n<!-- This will be used by IE 6 and Mozilla/Netscape 6 -->"
                   "\n<?xml-stylesheet type=\"text/xsl\" href=\"file://C:/styles/cds_10.xsl\" ?>"
                   "\n<catalog>\n</catalog>\n");
    EXPECT_TRUE(trace.Has(" Wrote 0 entries (of 2) to file '" + dir + "/styled.xml'"));
    EXPECT_EQ(trace.Lines().back(), " Export Audio CD list failed.");

    // XslName is still set here; a zero in XslAdd alone is enough to drop the references.
    BnProfile().WriteProfileInt("Options", "XslAdd", 0);
    xml = Run("12AB34CD", 1, "plain.xml");
    EXPECT_EQ(xml, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<catalog>") + kDisc1Xml + "\n</catalog>\n");
}

TEST_F(Export, NothingToExportOrCancelled)
{
    ui.AnswerFileDialog({});  // cancelled
    EXPECT_EQ(client.WriteCdInfoToFile(""), 0);

    // The store stays missing for both runs below. The second one reports the file it cannot open
    // and not the missing entries, so the target is opened before the store is read.
    std::remove(BnPrivateProfilePath("cdplayer.ini").c_str());
    Run("", 1, "empty.xml", 0);
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Can't get entries from file 'cdplayer.ini'.");

    Run("", 1, "no-such-dir/x.xml", 0);
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Can't open file '" + dir + "/no-such-dir/x.xml'");
}

// An export that cannot be completed (the file-size limit stands in for a
// full disk) leaves the previous list as it was and nothing beside it.
TEST_F(Export, AFailedExportKeepsThePreviousList)
{
    testfiles::WriteFile(dir + "/list.xml", "the previous list");
    std::string kept;
    {
        // The limit has to fall inside the list: XML header and catalog tag take 49 bytes, so 64
        // is passed within the first disc. The block lifts the limit again before the checks and
        // the repeated export.
        testfiles::FileSizeLimit full(64);
        kept = Run("", 1, "list.xml", 0);
    }
    EXPECT_EQ(kept, "the previous list");
    // The failure shows up when the file is closed, and the trace names the chosen file.
    EXPECT_EQ(trace.Lines().back(), "!ERROR: Can't close file '" + dir + "/list.xml'");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"list.xml"});
    // Done again without the limit, it replaces the list.
    EXPECT_NE(Run("", 1, "list.xml").find("<catalog>"), std::string::npos);
}

TEST_F(Export, BoundsAndForbiddenCharacters)
{
    // Track titles are numbered from 0, so "98" is track 99, the last one allowed, and "99" lies
    // beyond it. numtracks=250 is cut to 99. The lone \xC3 before the line end starts a UTF-8
    // sequence that is not finished, so it counts as a single eight-bit character.
    testfiles::WriteFile(BnPrivateProfilePath("cdplayer.ini"),
                         "[BIG&<]\r\nartist=Bell\x07 Caf\xE9 \xC3\r\ntitle=T\r\nnumtracks=250\r\n0=\xC4rger\r\n"
                         "98=b\r\n99=beyond\r\n");
    const std::string xml = Run("", 1, "big.xml");
    int status = -1;
    const std::string out = testfiles::RunCommand("xmllint --noout '" + dir + "/big.xml' 2>&1", &status);
    EXPECT_EQ(status, 0) << out << xml;
    EXPECT_NE(xml.find("<mediaid>BIG&amp;&lt;</mediaid>"), std::string::npos);
    // Control characters go; bytes that are not UTF-8 (older stores hold
    // ISO-8859-1) are converted, not dropped.
    EXPECT_NE(xml.find("<artist><![CDATA[Bell Caf\xC3\xA9 \xC3\x83]]></artist>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<ttitle><![CDATA[\xC3\x84rger]]></ttitle>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<numtracks>99</numtracks>"), std::string::npos);
    // The text export reads the same bytes the same way (CP1252 where not UTF-8).
    testfiles::WriteFile(BnPrivateProfilePath("cdplayer.ini"),
                         "[12AB34CD]\r\nartist=Bj\xF6rk\r\ntitle=\x93Live\x94\r\nnumtracks=1\r\n0=J\xF3ga\r\n");
    // \x93 and \x94 are curly quotes in CP1252 but control characters in ISO-8859-1, so this title
    // shows which of the two tables is used.
    const std::string text = Run("12AB34CD", 2, "eight-bit.txt");
    EXPECT_NE(text.find("|Bj\xC3\xB6rk|\xE2\x80\x9CLive\xE2\x80\x9D|"), std::string::npos) << text;
    EXPECT_NE(text.find("|01|J\xC3\xB3ga|"), std::string::npos) << text;
    EXPECT_NE(xml.find("<tracknum>99</tracknum>"), std::string::npos);
    EXPECT_EQ(xml.find("beyond"), std::string::npos);
}

// A store edited by hand exports as the files read whole: a disc's section in
// two blocks (later lines win), the extension file in another order, names in
// other cases, a header alone, LF line ends and blanks.
TEST_F(Export, StoreEditedByHandExportsAsReadWhole)
{
    // "01" is no title key because of its leading zero, and "[D2]" within a value starts no
    // section. The header-only section is not counted as a disc, hence 2 of 2 below.
    testfiles::WriteFile(BnPrivateProfilePath("cdplayer.ini"),
                         "[EMPTY]\r\n\r\n"
                         "[D1]\nARTIST=Old\nnumtracks=2\n0=First\n\n"
                         "[D2]\r\nartist=Two\r\ntitle=Second\r\nnumtracks=1\r\n0=Only\r\n"
                         "[d1]\r\nartist=New\r\ntitle=Disc [D2]\r\n1=Last\r\n01=not a track\r\n");
    // Offsets use two digits counted from 0, so "0Offset" is passed over. EXTT1 belongs to track 2
    // for the same reason.
    testfiles::WriteFile(BnPrivateProfilePath("cdplayerextcddb.ini"),
                         "[D2]\r\nDiscId=00000002\r\nYear=2002\r\n\r\n"
                         "[D1]\r\ndiscid=00000001\r\n00offset=00:02.00\r\n01Offset=01:00.00\r\nEXTT1=x\r\n0Offset=no\r\n");
    EXPECT_EQ(Run("", 2, "all.txt"),
              "Media ID|Disc ID|CD Artist|CD Title|CD Extension|CD Category|CD ID3Genre|CD Year|Track "
              "Number|Title|Extension|Start|Length\n"
              "D1|00000001|New|Disc [D2]|||||01|First||00:02.00|\n"
              "D1|00000001|New|Disc [D2]|||||02|Last|x|01:00.00|\n"
              "D2|00000002|Two|Second||||2002|01|Only|||\n");
    EXPECT_TRUE(trace.Has(" Wrote 2 entries (of 2) to file '" + dir + "/all.txt'"));
}

// Sections in three blocks, interleaved with another's, in both files: every
// block counts, in file order (the last line of a name wins), and the discs
// come in the order of their first blocks.
TEST_F(Export, SectionsInManyBlocksJoinInFileOrder)
{
    // Disc A takes its title from the second block and its artist from the third. Its title lines
    // stand in the order 1, 0, yet the tracks come out by number.
    testfiles::WriteFile(BnPrivateProfilePath("cdplayer.ini"),
                         "[A]\r\nartist=first\r\n"
                         "[B]\r\nartist=B\r\ntitle=TB\r\nnumtracks=1\r\n0=b0\r\n"
                         "[a]\r\ntitle=TA\r\n"
                         "[b]\r\n0=b0 again\r\n"
                         "[A]\r\nnumtracks=2\r\n1=a1\r\n0=a0\r\nartist=A\r\n");
    testfiles::WriteFile(BnPrivateProfilePath("cdplayerextcddb.ini"),
                         "[B]\r\ndiscid=0000000b\r\n[a]\r\ndiscid=0000000a\r\n[b]\r\nyear=2000\r\n[A]\r\nEXTT1=x\r\n");
    EXPECT_EQ(Run("", 2, "blocks.txt"),
              "Media ID|Disc ID|CD Artist|CD Title|CD Extension|CD Category|CD ID3Genre|CD Year|Track "
              "Number|Title|Extension|Start|Length\n"
              "A|0000000a|A|TA|||||01|a0|||\n"
              "A|0000000a|A|TA|||||02|a1|x||\n"
              "B|0000000b|B|TB||||2000|01|b0 again|||\n");
}
