// Query and read: fetch a disc's information from the server into the record
// and the store.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/IniFile.h>
#include <bncommon/InputBox.h>
#include <bncommon/UiHost.h>

#include <strings.h>

#include <cstring>
#include <memory>

namespace {

// Disc ids are hexadecimal; a server may write them in capitals.
bool SameDiscId(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

std::string CConnectCddb::GetCddbError(int code) const { return bncddb::CddbErrorText(code); }

// Logs and shows the text for the last return code. The result is always -1, so a caller can
// return it directly as its own failure.
int CConnectCddb::ReportCddbError()
{
    const std::string text = GetCddbError(nRetCode);
    Write("%s", text.c_str());
    BnMessageBox(text, MB_OK);
    return -1;
}

// Returns 1 when the stored information is enough and 0 when the server should be asked. Mode 0
// skips the store and gives 0, mode 2 lets the user decide about an existing entry, and other
// modes accept an existing entry without asking.
int CConnectCddb::IsDataAvailable(unsigned char mode)
{
    Write("* Try to detect if CD info exist.");
    int answer = 0;
    if (mode != 0) {
        CIniFile ext;
        ext.SetPath(CCdPlayerIni::kExtFile);
        ext.ReadFile();
        // An entry counts as present only with both values; a section that holds just one of them
        // leads to a new request.
        const bool exists = !ext.GetValue(m_toc.szMediaId, "DiscId", "").empty() &&
                            !ext.GetValue(m_toc.szMediaId, "Category", "").empty();
        if (exists) {
            if (mode == 2) {
                const int id = BnMessageBox(
                    "Found existing CD info.\nShould the request to the CD database server be send nevertheless?",
                    MB_YESNO);
                // Yes means "send the request nevertheless", hence 0.
                answer = id == IDYES ? 0 : 1;
            } else {
                answer = 1;
            }
        }
    }
    Write(answer ? " CD info still exists." : " CD info does not exist.");
    return answer;
}

// Sends a query to find the matching entry, then a read to fetch it. Returns -1 when the e-mail
// check, the server or its answer fails, 0 when the disc id is not valid or the user cancels, and
// otherwise the result of TocWriteToIni. Until the answer has been checked and confirmed, only the
// working copy is filled, so each earlier return leaves m_toc as it was.
int CConnectCddb::GetCdInfo(int confirm)
{
    if (!IsValidEmail("")) return -1;
    if (!bDiscIdValid) {
        WriteError("Wrong parameters, CDDB ID: %s, Track count: %i", m_toc.szDiscId, m_toc.byTracks);
        return 0;
    }
    const int n = m_toc.byTracks > 99 ? 99 : m_toc.byTracks;
    Write("%s", "");
    Write("* Try to get CD information");

    // The query lists the disc id, the track count, the start frame of each track and the length
    // in seconds. Two tracks at 150 and 15000 on a 400 second disc end the command with "2 150
    // 15000 400".
    std::string query = BnFormat("cddb query %s %d ", m_toc.szDiscId, n);
    for (int i = 0; i < n; ++i) query += BnFormat("%d ", static_cast<int>(bncddb::Frames(m_toc.track[i].msfStart)));
    query += BnFormat("%d", m_toc.nCdLength);
    // The whole CDDB command is one CGI value, so it is encoded in one go: its blanks become '+',
    // while the '&' and '=' around it stay plain as separators.
    std::string command = BnFormat("%s?cmd=%s&%s&%s", kCddbCgi, bncddb::CgiValue(query).c_str(),
                                   GetHello(strServer).c_str(), ProtoParam().c_str());

    Write("- Try to send QUERY command (Media ID: %s)", m_toc.szMediaId);
    if (!HttpCmd(strServer, command, 1, "", "")) {
        WriteError("Send QUERY command failed");
        return -1;
    }
    // 200 carries one match in the status line; 210 and 211 announce a list. Other codes, 202 for
    // no match among them, end here with a message.
    if (nRetCode != 200 && nRetCode != 210 && nRetCode != 211) return ReportCddbError();
    // The limit counts the bytes as received; the conversion to UTF-8 may
    // lengthen the text but does not make the answer larger.
    if (m_responseBytes >= kResponseBufferSize) {
        WriteError("The answer to the query is too large (%i bytes).", static_cast<int>(m_responseBytes));
        return -1;
    }

    // Needs its start value: ParseQueryMatches leaves it untouched when it returns early, for
    // example on a list without its closing "." line.
    int rejected = 0;
    std::vector<bncddb::CdMatch> matches = bncddb::ParseQueryMatches(nRetCode, strResponse, &rejected);
    if (rejected) WriteError("Ignored %i match line(s) with an invalid category or CDDB ID.", rejected);
    if (matches.empty()) {
        WriteError("The server named no usable match.");
        return -1;
    }
    bncddb::CdMatch match = matches.front();
    // One exact match is an answer for this disc, or no answer at all.
    if (nRetCode == 200 && !SameDiscId(match.discId, m_toc.szDiscId)) {
        WriteError("The server answered for CDDB ID %s instead of %s.", match.discId.c_str(), m_toc.szDiscId);
        return -1;
    }
    // A list that holds a single usable match is taken without asking.
    if (matches.size() > 1) {
        CBnInputBox box;
        box.Init("More than one possible entries are found.\nPlease select the proper one.", BN_INPUT_LIST);
        for (const bncddb::CdMatch& m : matches) box.AddString("%s; %s", m.title.c_str(), m.category.c_str());
        if (box.DoModal() != IDOK) return 0;
        // OK without a usable selection is treated like Cancel, and the index is checked before it
        // reaches the vector.
        if (box.m_nIndex < 0 || static_cast<std::size_t>(box.m_nIndex) >= matches.size()) return 0;
        match = matches[static_cast<std::size_t>(box.m_nIndex)];
    }
    matches.clear();

    // A fresh record, so that a failed or cancelled read leaves the client's untouched.
    auto work = std::make_unique<TOC>();
    // The fields have to start empty: CompleteDiscFields takes a zero first byte in the year or
    // genre as "not supplied" and then looks for a substitute.
    std::memset(static_cast<void*>(work.get()), 0, sizeof(TOC));
    TocSetText(work->szMediaId, m_toc.szMediaId);
    // The id of the chosen match, which for an entry from a list may differ from the id of the
    // disc itself. The read command and the check of its answer both use this one.
    TocSetText(work->szDiscId, match.discId.c_str());
    TocSetText(work->szCategory, BnCutUtf8(match.category, 29).c_str());
    work->byCategory = CCdPlayerIni::GetCategoryIndex(work->szCategory);

    Write("- Try to send READ command");
    const std::string read = BnFormat("cddb read %s %s", work->szCategory, work->szDiscId);
    command = BnFormat("%s?cmd=%s&%s&%s", kCddbCgi, bncddb::CgiValue(read).c_str(), GetHello(strServer).c_str(),
                       ProtoParam().c_str());
    if (!HttpCmd(strServer, command, 1, "", "")) {
        WriteError("Read CD information failed");
        return -1;
    }
    if (nRetCode != 210) return ReportCddbError();
    if (m_responseBytes >= kResponseBufferSize) {
        BnMessageBox("Internal ERROR: buffer to save CD info is to small.\nPlease send me an email.", MB_OK);
        return -1;
    }
    // GetLine removes each line it returns, so the parsing works on a copy of the response.
    std::string text = strResponse;
    std::string line;
    bncddb::GetLine(text, line);
    // "210 <category> <disc id> ...": an entry of another disc is not stored
    // under this one.
    std::string status = line, word, answered;
    // GetElement cuts the first word off status each time: the first two calls drop the code and
    // the category, and the third leaves the disc id in answered.
    bncddb::GetElement(status, word);
    bncddb::GetElement(status, word);
    bncddb::GetElement(status, answered);
    if (!SameDiscId(answered, work->szDiscId)) {
        WriteError("The server answered for CDDB ID %s instead of %s.", answered.c_str(), work->szDiscId);
        return -1;
    }
    // Without the closing "." the connection ended early: titles may be
    // missing or cut, so nothing of the answer is taken.
    if (!bncddb::HasTerminatorLine(text)) {
        WriteError("The answer to the READ command is incomplete.");
        return -1;
    }
    std::string dtitle;
    // t is one more than the highest TTITLE number accepted, not the number of titles: TTITLE0 and
    // TTITLE4 alone give 5. It cannot exceed n, and 0 means that the entry named no track.
    const int t = bncddb::ParseXmcd(text, *work, dtitle, n);
    if (t == 0) return -1;
    // Has to follow the parsing, because DTITLE and EXTD may be spread over several lines and are
    // split and searched here as a whole.
    bncddb::CompleteDiscFields(*work, dtitle);

    if (confirm) {
        CBnInputBox box;
        box.Init("Add data to the 'cdplayer.ini'?", BN_INPUT_LIST);
        box.AddString("Media ID:\t%s", work->szMediaId);
        box.AddString("CDDB ID:\t%s", work->szDiscId);
        box.AddString("CD Artist:\t\t%s", work->szArtist);
        box.AddString("CD Title:\t\t%s", work->szTitle);
        box.AddString("Category:\t\t%s", work->szCategory);
        box.AddString("ID3 Genre:\t%s", work->szGenre);
        box.AddString("Year:\t\t%s", work->szYear);
        box.AddString("Extended CD Title:\t%s", work->szExtD);
        box.AddString("%s", std::string(100, '-').c_str());
        for (int i = 0; i < t; ++i) {
            box.AddString("Track %02i:\t%s", i + 1, work->track[i].szTitle);
            if (work->track[i].szExtT[0]) box.AddString("  Extended Title:\t%s", work->track[i].szExtT);
        }
        if (box.DoModal() != IDOK) return 0;
    }

    // Only the descriptive fields are taken over. Media id, disc id, offsets and length stay those
    // of the disc, even when the chosen match has another id.
    TocSetText(m_toc.szArtist, work->szArtist);
    TocSetText(m_toc.szTitle, work->szTitle);
    TocSetText(m_toc.szExtD, work->szExtD);
    TocSetText(m_toc.szCategory, work->szCategory);
    m_toc.byCategory = work->byCategory;
    TocSetText(m_toc.szGenre, work->szGenre);
    m_toc.byId3Genre = work->byId3Genre;
    TocSetText(m_toc.szYear, work->szYear);
    m_toc.nRevision = work->nRevision;
    // The record now agrees with the server's entry, and SubmitCdInfo refuses it until this flag
    // is set again.
    m_toc.bDataChanged = 0;
    for (int i = 0; i < t; ++i) {
        TocSetText(m_toc.track[i].szTitle, work->track[i].szTitle);
        TocSetText(m_toc.track[i].szExtT, work->track[i].szExtT);
    }

    Write("%s", "");
    Write("CD Info dump");
    Write("MediaID: %s", m_toc.szMediaId);
    Write("CDDB ID (DiscID): %s", m_toc.szDiscId);
    Write("DTitle: %s", dtitle.c_str());
    Write("CDArtist: %s", m_toc.szArtist);
    Write("CDTitle: %s", m_toc.szTitle);
    Write("DGenre: %s (%i)", m_toc.szGenre, m_toc.byId3Genre);
    Write("DYear: %s", m_toc.szYear);
    Write("ExtD: %s", m_toc.szExtD);
    Write("Category: %s (%i)", m_toc.szCategory, m_toc.byCategory);
    Write("Revision: %i", m_toc.nRevision);
    Write("TrackCount: %i, nTracks: %i", t, m_toc.byTracks);
    for (int i = 0; i < n; ++i) {
        Write(" %02i. Track: %s", i + 1, m_toc.track[i].szTitle);
        if (m_toc.track[i].szExtT[0]) Write("  Extension: %s", m_toc.track[i].szExtT);
    }
    // Information that could not be stored is not reported as fetched.
    return TocWriteToIni();
}
