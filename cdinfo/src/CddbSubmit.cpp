// Submission: the record as an xmcd entry, posted to the server's submit program.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <strings.h>

#include <cstring>

namespace {

// Contact address in the note header of every submission.
constexpr const char* kContactAddress = "trovast@example.org";

// Shows why the record cannot be sent and returns -1, so that each check in SubmitCdInfo is a
// single return statement.
int Refuse(const std::string& text)
{
    BnMessageBox(text, MB_OK);
    return -1;
}

bool EqualsNoCase(const char* a, const std::string& b) { return strcasecmp(a, b.c_str()) == 0; }

}  // namespace

// Builds the body field by field and checks each required field on the way, so nothing is sent
// unless all of them pass. Returns 1 when the server accepts the entry, -1 when the record is
// refused here, and 0 when the e-mail check, the transfer or the server fails.
int CConnectCddb::SubmitCdInfo(int test)
{
    if (!IsValidEmail("")) return 0;
    if (!m_toc.bDataChanged) return Refuse("Unaible to submit data: CD Info has not changed.\nFirst edit the data!");

    Write("%s", "");
    Write("* Try to submit CD info");
    const int n = m_toc.byTracks > 99 ? 99 : m_toc.byTracks;
    // Level 5: every value is converted to ISO-8859-1 before the lines are
    // cut, so the 78-character lines count wire characters. Level 6 sends
    // UTF-8 and never cuts a line inside a character.
    const bool utf8 = m_protocolLevel != 5;
    // Shared by all calls of wire through the reference capture, so the total can be logged once
    // when the body is complete.
    int lost = 0;
    // Sanitize comes first because it expects UTF-8. It turns control characters into blanks, so a
    // line break inside a value cannot start a new line in the body or the headers.
    auto wire = [&lost, utf8](const std::string& text) {
        if (utf8) return bncddb::Sanitize(text);
        int missing = 0;
        std::string out = bncddb::Utf8ToLatin1(bncddb::Sanitize(text), &missing);
        lost += missing;
        return out;
    };
    // Repeats the keyword on each line that a long value needs. "DTITLE=" takes 7 of the 78
    // characters, so a value of 100 goes out as 71 and 29. An empty value still gives one line
    // with the bare keyword.
    auto lines = [utf8](const std::string& value, const std::string& keyword) {
        return bncddb::ShortExtension(value, keyword, utf8);
    };

    std::string body = "# xmcd CD database file\r\n#\r\n# Track frame offsets:\r\n";
    for (int i = 0; i < n; ++i) body += BnFormat("#\t%u\r\n", static_cast<unsigned>(bncddb::Frames(m_toc.track[i].msfStart)));
    body += BnFormat("#\r\n# Disc length: %u seconds\r\n#\r\n", static_cast<unsigned>(m_toc.nCdLength));
    body += BnFormat("# Revision: %d\r\n", m_toc.nRevision == 0 ? 0 : m_toc.nRevision + 1);
    // The xmcd format wants the submitting program's name and version here.
    body += BnFormat("# Submitted via: %s %s\r\n#\r\n", wire(strClientName).c_str(), wire(strVersion).c_str());

    if (std::strlen(m_toc.szDiscId) != 8)
        return Refuse(BnFormat("Unaible to submit data: CDDB ID is not valid!\nCDDB ID: '%s'", m_toc.szDiscId));
    body += lines(wire(m_toc.szDiscId), "DISCID=");

    if (!m_toc.szArtist[0]) return Refuse("Unaible to submit data: Missing CD Artist!");
    // The placeholder is what CompleteDiscFields fills in when an entry has no DTITLE, so it
    // counts as no artist at all. The title is checked the same way below.
    if (EqualsNoCase(m_toc.szArtist, CCdPlayerIni::kUnknownArtist))
        return Refuse("Unaible to submit data: CD Artist has not changed!");
    if (!m_toc.szTitle[0]) return Refuse("Unaible to submit data: Missing CD Title!");
    if (EqualsNoCase(m_toc.szTitle, CCdPlayerIni::kUnknownTitle))
        return Refuse("Unaible to submit data: CD Title has not changed!");
    // CompleteDiscFields splits at the first " / " when the entry is read back, so the blanks
    // around the slash matter.
    body += lines(wire(BnFormat("%s / %s", m_toc.szArtist, m_toc.szTitle)), "DTITLE=");

    if (!m_toc.szYear[0]) return Refuse("Unaible to submit data: Missing Year!");
    body += lines(wire(m_toc.szYear), "DYEAR=");
    // The mark goes in front, so the cut to 500 bytes takes the end of the old text and not the
    // year. This changes m_toc itself: 1999 and "Live" become "YEAR: 1999 Live".
    if (!std::strstr(m_toc.szExtD, "YEAR:"))
        TocSetText(m_toc.szExtD, BnCutUtf8(BnFormat("YEAR: %s %s", m_toc.szYear, m_toc.szExtD), 500).c_str());

    if (!m_toc.szGenre[0]) return Refuse("Unaible to submit data: Missing Genre!");
    body += lines(wire(m_toc.szGenre), "DGENRE=");
    // The width of 4 fits the reader, which takes the four bytes after "ID3G:". Code 17 is written
    // as "ID3G:  17 ".
    if (!std::strstr(m_toc.szExtD, "ID3G:"))
        TocSetText(m_toc.szExtD, BnCutUtf8(BnFormat("ID3G:%4d %s", m_toc.byId3Genre, m_toc.szExtD), 500).c_str());

    // Keys count from 0, while messages and placeholder titles count from 1: the third track is
    // TTITLE2 but is reported as 03.
    for (int i = 0; i < n; ++i) {
        const char* title = m_toc.track[i].szTitle;
        if (!title[0]) return Refuse(BnFormat("Unaible to submit data: Missing Title of track %02i!", i + 1));
        if (EqualsNoCase(title, BnFormat(CCdPlayerIni::kTrackTitleFormat, i + 1)))
            return Refuse(BnFormat("Unaible to submit data: Title of track %02i has not changed!", i + 1));
        body += lines(wire(title), BnFormat("TTITLE%u=", static_cast<unsigned>(i)));
    }
    // Written only now because the year and genre steps above may have added their marks to this
    // text.
    body += lines(wire(m_toc.szExtD), "EXTD=");
    for (int i = 0; i < n; ++i)
        body += lines(wire(m_toc.track[i].szExtT), BnFormat("EXTT%u=", static_cast<unsigned>(i)));
    body += "PLAYORDER=\r\n";

    if (!m_toc.szCategory[0]) return Refuse("Unaible to submit data: Missing Category!");
    if (lost) Write(" %i character(s) cannot be sent in ISO-8859-1 and were replaced by '?'", lost);

    std::string headers = BnFormat("Category: %s\r\n", wire(m_toc.szCategory).c_str());
    headers += BnFormat("Discid: %s\r\n", wire(m_toc.szDiscId).c_str());
    headers += BnFormat("User-Email: %s\r\n", wire(strEmail).c_str());
    headers += BnFormat("Submit-Mode: %s\r\n", test ? "test" : "submit");
    headers += BnFormat("Charset: %s\r\n", utf8 ? "UTF-8" : "ISO-8859-1");
    headers += BnFormat("X-Cddbd-Note: Sent by %s - Questions: %s\r\n", wire(strClientName).c_str(), kContactAddress);
    // Counts the bytes of the finished body, so the body must not change after this line. The
    // empty line ends the headers.
    headers += BnFormat("Content-Length: %i\r\n\r\n", static_cast<int>(body.size()));

    if (!HttpCmd(strServer, kSubmitCgi, 0, headers, body)) {
        WriteError("Submit CD info to %s failed", GetCdInfoProvider(strServer).c_str());
        return 0;
    }
    if (nRetCode >= 200 && nRetCode <= 210) {
        Write("  Submit CD info successfully");
        CIniFile ext;
        ext.SetPath(CCdPlayerIni::kExtFile);
        // An extension file that cannot be read is left alone rather than
        // replaced by this one entry.
        bool stored = ext.ReadFileForUpdate();
        if (stored) {
            ext.SetValueI(m_toc.szMediaId, "DataChanged", 0);
            stored = ext.WriteFile();
        }
        // Only logged: the server has already accepted the entry, so the result stays 1.
        if (!stored) WriteError("Unable to write the CD information store.");
        // Another submission is refused until the record is changed again.
        m_toc.bDataChanged = 0;
        return 1;
    }
    WriteError("Submit CD info failed");
    return 0;
}
