// The client object: construction, settings, trace wrappers, the record and
// the disc id.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/GetFileInfo.h>
#include <bncommon/IniFile.h>
#include <bncommon/InputBox.h>
#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <bncommon/TextCodec.h>
#include <bncommon/UiHost.h>

#include <cctype>
#include <cstdarg>
#include <cstring>

namespace {

// Shown by ReadIniSettings and SetServer when GetCdInfoProvider classes the host as "CDDB", just
// before that host is replaced by the default server.
constexpr const char* kCddbRetired = "CDDB support is no longer available. Set CD info provider to freedb";

}  // namespace

// The version is read once here and kept in strVersion, which GetHello sends as the last word of
// each hello.
CConnectCddb::CConnectCddb() : strVersion(CGetFileInfo("libBnCddb.so").GetFileInfoShort(BN_FI_FILEVERSION))
{
    // The record is cleared bytewise, so bAudio starts at 0 and ComputeDiscId refuses to work
    // until SetToc has supplied an audio disc.
    std::memset(static_cast<void*>(&m_toc), 0, sizeof m_toc);
}

CConnectCddb::~CConnectCddb() = default;

// The order matters: strIniSection must be set before ReadIniSettings, which looks up its keys
// under it, and SetProxy is then fed the values just read. It turns bProxy into 0 or 1 and writes
// the result back to the profile.
void CConnectCddb::Init(void* parent, COutput* output, const std::string& clientName, const std::string& iniSection)
{
    pParent = parent;
    pOutput = output;
    strIniSection = iniSection;
    ReadIniSettings();
    SetProxy(bProxy, strProxyServer, strProxyPort);
    strClientName = clientName;
}

// Without an output the call does nothing. The text is formatted first and handed on through "%s",
// so a percent sign in a server answer or file name is not taken as a format a second time.
void CConnectCddb::Write(const char* format, ...)
{
    if (!pOutput) return;
    std::va_list args;
    va_start(args, format);
    std::string text = BnFormatV(format, args);
    va_end(args);
    pOutput->Write("%s", text.c_str());
}

void CConnectCddb::WriteError(const char* format, ...)
{
    if (!pOutput) return;
    std::va_list args;
    va_start(args, format);
    std::string text = BnFormatV(format, args);
    va_end(args);
    pOutput->Write("!ERROR: %s", text.c_str());
}

// --- settings ------------------------------------------------------------------

void CConnectCddb::ReadIniSettings()
{
    const CBnProfile& profile = BnProfile();
    strServer = profile.GetProfileString(strIniSection, "Host", kDefaultServer);
    // A retired host is replaced in memory and in the profile, so the next start does not read it
    // again.
    if (GetCdInfoProvider(strServer) == "CDDB") {
        BnMessageBox(kCddbRetired, MB_OK);
        SelectProvider(strServer);
        profile.WriteProfileString(strIniSection, "Host", strServer);
    }
    strEmail = profile.GetProfileString(strIniSection, "Email", "");
    // 5 is the one stored value that is honoured on its own; a 4 or a missing entry, for example,
    // gives the default level. AnswerText relies on this to choose the character set.
    m_protocolLevel = profile.GetProfileInt(strIniSection, "ProtocolLevel", kDefaultProtocolLevel) == 5
                          ? 5
                          : kDefaultProtocolLevel;
    bProxy = profile.GetProfileInt(strIniSection, "Proxy", 0);
    strProxyServer = profile.GetProfileString(strIniSection, "ProxyServer", "");
    strProxyPort = profile.GetProfileString(strIniSection, "ProxyPort", "");
    // An enabled proxy without host or port is switched off silently here. SetProxy, which Init
    // calls next, would otherwise stop the start with a message box.
    if (bProxy && strProxyServer.empty()) {
        bProxy = 0;
        profile.WriteProfileInt(strIniSection, "Proxy", 0);
    }
    if (bProxy && strProxyPort.empty()) {
        bProxy = 0;
        profile.WriteProfileInt(strIniSection, "Proxy", 0);
    }
}

// Offers no choice: it overwrites the argument with the default server and returns 1. Callers pass
// strServer to have it replaced in place.
int CConnectCddb::SelectProvider(std::string& server) const
{
    server = kDefaultServer;
    return 1;
}

// The host is checked before it is stored, so the profile receives the replacement and not the
// retired name.
void CConnectCddb::SetServer(const std::string& server)
{
    strServer = server;
    if (GetCdInfoProvider(strServer) == "CDDB") {
        BnMessageBox(kCddbRetired, MB_OK);
        SelectProvider(strServer);
    }
    BnProfile().WriteProfileString(strIniSection, "Host", strServer);
}

void CConnectCddb::SetEmail(const std::string& email)
{
    strEmail = email;
    BnProfile().WriteProfileString(strIniSection, "Email", strEmail);
}

// An empty host or port means "keep the current one", so the proxy can be switched on or off
// without repeating its address. The settings are written after the checks, so the profile
// receives Proxy=1 only together with a host and a port.
void CConnectCddb::SetProxy(int enable, const std::string& host, const std::string& port)
{
    bProxy = enable ? 1 : 0;
    if (!host.empty()) strProxyServer = host;
    if (!port.empty()) strProxyPort = port;
    if (bProxy && strProxyServer.empty()) {
        BnMessageBox("Can't enable PROXY server, server is not set.", MB_OK);
        bProxy = 0;
    }
    if (bProxy && strProxyPort.empty()) {
        bProxy = 0;
        BnMessageBox("Can't enable PROXY server, port is not set.", MB_OK);
    }
    const CBnProfile& profile = BnProfile();
    profile.WriteProfileInt(strIniSection, "Proxy", bProxy);
    profile.WriteProfileString(strIniSection, "ProxyServer", strProxyServer);
    profile.WriteProfileString(strIniSection, "ProxyPort", strProxyPort);
}

// Zero or negative values select the defaults of 30 and 60 seconds, so a timeout cannot be
// switched off here.
void CConnectCddb::SetHttpTimeouts(long connectSeconds, long stallSeconds)
{
    m_connectTimeout = connectSeconds > 0 ? connectSeconds : 30;
    m_stallTimeout = stallSeconds > 0 ? stallSeconds : 60;
}

void CConnectCddb::SetExchangeLimit(long seconds) { m_exchangeLimit = seconds > 0 ? seconds : kDefaultExchangeLimit; }

// An empty argument checks the stored address. A failure opens a message box, so this is not a
// silent test.
int CConnectCddb::IsValidEmail(const std::string& email)
{
    const std::string address = email.empty() ? strEmail : email;
    const std::size_t at = address.find('@');
    // At least one character is needed on both sides of the first "@": "a@b" passes (at 1, size
    // 3), while "@b" fails on at > 0 and "a@" fails because at + 1 equals the size.
    bool valid = !address.empty() && at != std::string::npos && at > 0 && at + 1 < address.size();
    // The address goes into a request header and the hello: no blanks or control bytes.
    for (char ch : address) {
        // Where char is signed, bytes from 0x80 up would be negative and count as control bytes
        // without this cast.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) valid = false;
    }
    if (!valid) {
        BnMessageBox("No valid E-Mail found. Please enter your E-Mail.", MB_OK);
        return 0;
    }
    return 1;
}

std::string CConnectCddb::GetCdInfoProvider(const std::string& server)
{
    std::string lower = server;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // "freedb" is tested first, so a host name that contains both words is not treated as retired.
    if (lower.find("freedb") != std::string::npos) return "freedb";
    if (lower.find("cddb") != std::string::npos) return "CDDB";
    return "CD Database provider";
}

std::string CConnectCddb::ProtoParam() const { return BnFormat("proto=%d", m_protocolLevel); }

std::string CConnectCddb::AnswerText(const std::string& raw) const
{
    // Level 5 answers are ISO-8859-1 by the protocol; level 6 ones are UTF-8,
    // and an entry that is not is read as CP1252, like any other 8-bit text.
    if (m_protocolLevel == 5) return bncddb::Latin1ToUtf8(raw);
    return BnStoredToUtf8(raw);
}

// Builds user, host, client and version from the stored address, cut at its first "@". For
// "jo+x@host" the first two words are "jo%2Bx" and "host". An invalid address brings up the
// message of IsValidEmail, and the hello then goes out as anonymous at localhost.
std::string CConnectCddb::GetHello(const std::string& server)
{
    const std::string client = GetCdInfoProvider(server) == "CDDB" ? "Quennick" : strClientName;
    // Each word is encoded on its own, so that a "+", "&" or "%" of an
    // address stays inside its word; the blanks between the words become
    // "+" with the rest of the request.
    using bncddb::CgiValue;
    if (IsValidEmail("")) {
        const std::size_t at = strEmail.find('@');
        return BnFormat("hello=%s %s %s %s", CgiValue(strEmail.substr(0, at)).c_str(),
                        CgiValue(strEmail.substr(at + 1)).c_str(), CgiValue(client).c_str(),
                        CgiValue(strVersion).c_str());
    }
    return BnFormat("hello=%s %s %s %s", "anonymous", "localhost", CgiValue(client).c_str(),
                    CgiValue(strVersion).c_str());
}

// --- the record and the disc id -------------------------------------------------

int CConnectCddb::SetToc(const TOC& toc)
{
    // A bytewise copy of the whole record, which requires TOC to stay a flat structure without
    // members that own memory. GetToc copies it back the same way.
    std::memcpy(static_cast<void*>(&m_toc), &toc, sizeof m_toc);
    return m_toc.bAudio ? 1 : 0;
}

void CConnectCddb::GetToc(TOC& toc) const { std::memcpy(static_cast<void*>(&toc), &m_toc, sizeof toc); }

// Needs the record from SetToc. The flag, length and id are cleared first, so a failed call leaves
// no id of an earlier disc behind.
int CConnectCddb::ComputeDiscId()
{
    bDiscIdValid = 0;
    m_toc.nCdLength = 0;
    std::memset(m_toc.szDiscId, 0, sizeof m_toc.szDiscId);
    Write("* Try to calculate CDDB ID");
    if (!m_toc.bAudio) {
        WriteError("Can't calculate CDDB ID. The CD is no AUDIO CD.");
        return 0;
    }
    const int n = m_toc.byTracks;
    // 100 entries hold at most 99 tracks and the lead-out.
    if (n == 0 || n > 99) {
        WriteError("TOC seems to be corrupted, track count: %i", n);
        return 0;
    }
    unsigned sum = 0;
    for (int i = 0; i < n; ++i) {
        // Adds the decimal digits of each track's start in seconds: a start at 3:25 is 205 seconds
        // and adds 2 + 0 + 5 = 7.
        unsigned s = m_toc.track[i].msfStart.minutes * 60u + m_toc.track[i].msfStart.seconds;
        while (s > 0) {
            sum += s % 10;
            s /= 10;
        }
    }
    // The lead-out sits directly behind the last track, at index n; with 99 tracks that is the
    // last of the 100 entries.
    const CMSF& leadOut = m_toc.track[n].msfStart;
    const CMSF& first = m_toc.track[0].msfStart;
    // total counts from the start of the disc and becomes nCdLength; t leaves out the time before
    // the first track and goes into the id.
    const int total = leadOut.minutes * 60 + leadOut.seconds;
    const int t = total - (first.minutes * 60 + first.seconds);
    // Digit sum modulo 255 in the top byte, seconds in the middle two, track count in the lowest.
    // Tracks at 0:02 and 3:25 with the lead-out at 10:00 give sum 2 + 7 = 9, t = 600 - 2 = 598
    // (0x256) and n = 2, so the id is 09025602.
    const std::uint32_t id = ((sum % 255u) << 24) | (static_cast<std::uint32_t>(t) << 8) | static_cast<std::uint32_t>(n);
    // The padding keeps leading zeros, since IsDiscIdText expects exactly 8 digits.
    std::snprintf(m_toc.szDiscId, sizeof m_toc.szDiscId, "%08x", id);
    m_toc.nCdLength = total;
    Write(" CDDB ID: %s, Total length of CD: %i sec", m_toc.szDiscId, m_toc.nCdLength);
    bDiscIdValid = 1;
    return 1;
}

// Reports failure for every drive: the record is emptied, the error is written and 0 is returned.
// Callers must not expect the previous disc to survive the call.
int CConnectCddb::ReadTocMci(const char* drive)
{
    // A null pointer must not reach the "%s" below.
    const char* name = drive ? drive : "";
    Write("* Try to read TOC (Table of content) of drive %s", name);
    bDiscIdValid = 0;
    std::memset(static_cast<void*>(&m_toc), 0, sizeof m_toc);
    Write("Execute operation MCI_OPEN/ MCI_DEVTYPE_CD_AUDIO");
    WriteError("MCI_OPEN failed, Error# %i, %s", 263, "The CD audio device is not available on this system.");
    return 0;
}

// dest must have room for 12 bytes. All of them are zeroed and at most 11 are filled, so the text
// stays terminated even when it is cut.
void CConnectCddb::Block2String(char* dest, unsigned long blocks)
{
    if (!dest) return;
    std::memset(dest, 0, 12);
    const std::string text = CCdPlayerIni::BlockText(blocks);
    std::memcpy(dest, text.data(), std::min<std::size_t>(text.size(), 11));
}

int CConnectCddb::TocWriteToIni()
{
    if (m_cdPlayerIni.WriteToIni(m_toc)) return 1;
    WriteError("Unable to write the CD information store.");
    return 0;
}

void CConnectCddb::TocReadFromIni() { m_cdPlayerIni.ReadFromIni(m_toc); }

// --- sites and the old extension file --------------------------------------------

int CConnectCddb::ChangeServer()
{
    // Checked before anything is sent, so a user without a valid address is asked for one and
    // GetHello does not fall back to the anonymous hello.
    if (!IsValidEmail("")) return 0;
    std::string server;
    SelectProvider(server);
    Write("%s", "");
    Write("* Try to query the server %s for alternative sites", server.c_str());
    const std::string command = BnFormat("%s?cmd=sites&%s&%s", kCddbCgi, GetHello(server).c_str(), ProtoParam().c_str());
    // nRetCode and strResponse, used from here on, belong to this request and count only when
    // HttpCmd succeeded.
    if (!HttpCmd(server, command, 1, "", "")) return 0;
    if (nRetCode == 401) {
        WriteError("No site information available");
        return 0;
    }
    if (nRetCode != 210) {
        WriteError("Unknown SERVER_ERROR, RetCode: %i", nRetCode);
        return 0;
    }
    // Tested after the code, because only a 210 answer carries a list. A cut-off list is refused
    // as a whole rather than offered in part.
    if (!bncddb::HasTerminatorLine(strResponse)) {
        WriteError("The list of sites is incomplete (no line \".\" at its end).");
        return 0;
    }
    Write(" Query for alternative sites successfully");
    const std::vector<std::string> sites = bncddb::ParseSites(strResponse, server, kLegacyCddbServer);
    Write(" Found %i Site(s)", static_cast<int>(sites.size()));
    CBnInputBox box;
    box.Init("Select new CD database server.", BN_INPUT_LIST);
    // The choices are added in the order of sites, so m_nIndex can select from sites directly. The
    // ":80" is for display; SetServer receives the bare host name.
    for (const std::string& site : sites) {
        box.AddString("%s:80", site.c_str());
        Write("  %s", box.m_arrChoices.back().c_str());
    }
    // A confirmed empty list (no line chosen) changes nothing.
    if (box.DoModal() == IDOK && box.m_nIndex >= 0 && static_cast<std::size_t>(box.m_nIndex) < sites.size())
        SetServer(sites[static_cast<std::size_t>(box.m_nIndex)]);
    // 1 means the list was fetched and shown, not that the server changed; cancelling the box
    // returns 1 too.
    return 1;
}

// Returns true when there was nothing to convert or the new file was written, false when the user
// declined or the extension file could not be read or written.
bool CConnectCddb::CheckOldIniFile()
{
    CIniFile oldIni;
    oldIni.SetPath(kOldExtFile);
    oldIni.ReadFile();
    const int sections = oldIni.GetNumKeys();
    if (sections < 1) return true;
    const std::string question = BnFormat("Detected old '%s' file!\nShould I convert it to the '%s' file?",
                                          kOldExtFile, CCdPlayerIni::kExtFile);
    if (BnMessageBox(question, MB_YESNO) != IDYES) return false;
    Write("* Try to convert old '%s' file.", kOldExtFile);
    CIniFile ext;
    ext.SetPath(CCdPlayerIni::kExtFile);
    // An extension file that exists but cannot be read would be replaced by
    // the converted entries alone: convert nothing.
    if (!ext.ReadFileForUpdate()) {
        WriteError("Can't read file '%s'. Nothing converted.", CCdPlayerIni::kExtFile);
        return false;
    }
    int converted = 0;
    // Each pass takes section 0, because deleting it moves the next one to the front. The count
    // taken at the start bounds the loop even if a section could not be deleted.
    for (int pass = 0; pass < sections && oldIni.GetNumKeys() > 0; ++pass) {
        const std::string section = oldIni.GetKeyName(0);
        Write("Try to convert entries of Media ID '%s'.", section.c_str());
        // Tries the names 00Offset and 00Length up to 99Offset and 99Length. Missing or empty
        // values are skipped, so they do not overwrite an entry already in the extension file.
        for (int i = 0; i < 100; ++i) {
            for (const char* format : {"%02dOffset", "%02dLength"}) {
                const std::string name = BnFormat(format, i);
                const std::string value = oldIni.GetValue(section, name, "");
                if (!value.empty()) ext.SetValue(section, name, value);
            }
        }
        // This changes the loaded copy only; the file on disk keeps the section until
        // oldIni.WriteFile below.
        oldIni.DeleteKey(section);
        ++converted;
    }
    // The old file loses its sections only once the new file holds them.
    if (!ext.WriteFile()) {
        WriteError("Can't write file '%s'. Nothing converted.", CCdPlayerIni::kExtFile);
        return false;
    }
    // A failure here is reported but does not change the result, since the new file already holds
    // the entries.
    if (!oldIni.WriteFile()) WriteError("Can't write file '%s'.", kOldExtFile);
    Write("  Converted %i entries to file '%s'", converted, CCdPlayerIni::kExtFile);
    return true;
}
