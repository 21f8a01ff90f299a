#pragma once
// The CD information client: the one object through which a program uses the
// CD information library. It holds one TOC record (the disc it works on), the
// client's settings (server, e-mail address, proxy) and the last server
// answer, and speaks the CDDB protocol over HTTP: level 6 (UTF-8 texts) by
// default, level 5 (ISO-8859-1) where the setting "ProtocolLevel" asks for it.
//
// Results follow the system's convention: non-zero (usually 1) for success,
// 0 for failure, -1 where an operation lists it. No exception leaves the class.
#include <bncddb/CdPlayerIni.h>
#include <bnrecords/Toc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

struct BnStoreEntryTexts;
class BnExportWriter;
class COutput;
class IBnCancelBox;

class CConnectCddb {
public:
    /// Host of the public server used by default and asked for the site list
    /// (it answers the protocol over HTTP at kCddbCgi, level 6 with UTF-8).
    static constexpr const char* kDefaultServer = "gnudb.gnudb.org";
    /// The protocol level asked for unless the settings store 5.
    static constexpr int kDefaultProtocolLevel = 6;
    /// Host of the retired CDDB service, never offered as a site.
    static constexpr const char* kLegacyCddbServer = "cddb.cddb.com";
    /// Paths of the two CGI programs on a server.
    static constexpr const char* kCddbCgi = "/~cddb/cddb.cgi";
    static constexpr const char* kSubmitCgi = "/~cddb/submit.cgi";
    /// Offline list and the extension file of earlier versions (data folder).
    static constexpr const char* kOfflineFile = "quennickoffline.ini";
    static constexpr const char* kOldExtFile = "cdplayerextquennick.ini";
    /// Largest answer body accepted; a longer one fails as a transport error.
    static constexpr std::size_t kMaxAnswerBytes = 4u * 1024u * 1024u;
    /// Size of the working buffer the answers of query, read and sites fit in.
    static constexpr std::size_t kResponseBufferSize = 102400;

    CConnectCddb();
    virtual ~CConnectCddb();
    CConnectCddb(const CConnectCddb&) = delete;
    CConnectCddb& operator=(const CConnectCddb&) = delete;

    // --- object and settings -------------------------------------------------
    /// Binds the client to its parent window (opaque, may be null), trace
    /// output (may be null: no trace), client name and settings section
    /// (e.g. "Options\\Cddb"), reads the settings and re-applies the proxy.
    void Init(void* pParent, COutput* pOutput, const std::string& clientName, const std::string& iniSection);
    std::string GetIniSection() const { return strIniSection; }
    std::string GetServer() const { return strServer; }
    std::string GetEmail() const { return strEmail; }
    int GetProxy() const { return bProxy; }
    std::string GetProxyServer() const { return strProxyServer; }
    std::string GetProxyPort() const { return strProxyPort; }
    std::string GetClientName() const { return strClientName; }
    std::string GetVersion() const { return strVersion; }
    /// 6 (UTF-8 on the wire) unless the settings store "ProtocolLevel" 5 (ISO-8859-1).
    int GetProtocolLevel() const { return m_protocolLevel; }
    /// Stores the server; a server of the retired CDDB provider is refused
    /// (message) and the default server stored instead.
    void SetServer(const std::string& server);
    /// Stores the address unchecked.
    void SetEmail(const std::string& email);
    /// Enables or disables the proxy; empty host or port keep the stored ones.
    /// The proxy stays off (message) when host or port is missing.
    void SetProxy(int enable, const std::string& host, const std::string& port);
    /// Asks the default server for its sites and lets the user pick one.
    /// 1 when the list was shown (chosen or not), 0 on failure.
    int ChangeServer();
    /// Trace line / error trace line ("!ERROR: " prefix); nothing without output.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteError(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // --- the record and the disc id ------------------------------------------
    /// Copies the record in; 1 when its bAudio is set, else 0 (copied anyway).
    int SetToc(const TOC& toc);
    void GetToc(TOC& toc) const;
    /// Computes szDiscId and nCdLength of the record; 1 on success.
    int ComputeDiscId();
    /// The operating system's CD audio device is not available on this
    /// platform: clears the record, traces the failure and returns 0.
    int ReadTocMci(const char* drive);
    /// Clears 12 bytes of `dest` and writes the block text ("03:27.41").
    static void Block2String(char* dest, unsigned long blocks);
    /// 1 when both store files were written; 0 (and an error trace line) otherwise.
    int TocWriteToIni();
    void TocReadFromIni();
    int IsDiscIdValid() const { return bDiscIdValid; }

    // --- CDDB operations -------------------------------------------------------
    /// 1 = use the local entry (no query), 0 = ask the server. Mode 0 always
    /// asks, 1 asks only without a local entry, 2 lets the user decide.
    int IsDataAvailable(unsigned char mode);
    /// Query, choose, read and store the disc's information.
    /// 1 fetched and stored, 0 not computed or cancelled by the user, -1 failure.
    int GetCdInfo(int confirm);
    /// Posts the record as an xmcd entry. 1 accepted, 0 invalid e-mail /
    /// transport failure / rejected, -1 refused before sending (message shown).
    int SubmitCdInfo(int test);
    /// Checks an address (empty: the stored one); tells the user when it fails.
    int IsValidEmail(const std::string& email = std::string());

    // --- offline list and export ------------------------------------------------
    int AddCdToOfflineList();
    int GetCdInfoOffline(int confirm);
    /// Exports every disc (empty or null media id) or one disc as XML or text.
    int WriteCdInfoToFile(const char* mediaId);

    // --- last exchange -------------------------------------------------------
    int GetRetCode() const { return nRetCode; }
    const std::string& GetResponse() const { return strResponse; }
    /// Bytes of the last answer body as received (before a conversion of
    /// level 5's ISO-8859-1 to UTF-8 lengthens it).
    std::size_t GetResponseBytes() const { return m_responseBytes; }
    /// Connect and stall time-outs of an exchange in seconds (30 and 60 by default).
    void SetHttpTimeouts(long connectSeconds, long stallSeconds);
    /// Longest time one exchange may take as a whole, in seconds; an answer
    /// that trickles in slower than the stall time-out notices ends there.
    /// Values below 1 restore the default.
    void SetExchangeLimit(long seconds);
    long GetExchangeLimit() const { return m_exchangeLimit; }
    static constexpr long kDefaultExchangeLimit = 120;

private:
    friend struct CddbClientAccess;   // tests of the private steps
    friend struct CddbHttpCallbacks;  // the transfer callbacks of HttpCmd

    // transport
    int HttpCmd(const std::string& server, std::string command, int verb, const std::string& headers,
                const std::string& body);
    std::string GetHello(const std::string& server);
    static std::string GetCdInfoProvider(const std::string& server);
    /// The answer as UTF-8: level 5 answers are ISO-8859-1; a level 6 answer
    /// that is not valid UTF-8 (an old entry) is read as ISO-8859-1 too.
    std::string AnswerText(const std::string& raw) const;
    /// "proto=<level>" of a request.
    std::string ProtoParam() const;
    void OpenProgressBox(const std::string& provider, const std::string& display);
    void SetProgressStatus(const std::string& status);
    void CloseProgressBox();
    bool PollCancel();

    // query and read
    std::string GetCddbError(int code) const;
    int ReportCddbError();

    // settings
    void ReadIniSettings();
    int SelectProvider(std::string& server) const;
    bool CheckOldIniFile();

    // offline list
    void DeleteOfflineListEntry(int position);

    // export
    bool WriteCdEntry(BnExportWriter& out, int text, const std::string& mediaId, const BnStoreEntryTexts& entry);

    TOC m_toc;
    int bDiscIdValid = 0;
    std::string strVersion;
    std::unique_ptr<IBnCancelBox> m_cancelBox;
    std::string m_cancelFirstLine;
    CCdPlayerIni m_cdPlayerIni;
    void* pParent = nullptr;
    COutput* pOutput = nullptr;
    std::string strIniSection = "Cddb";
    std::string strServer = kDefaultServer;
    std::string strEmail;
    std::string strProxyServer;
    std::string strProxyPort;
    int bProxy = 0;
    std::string strClientName = "Quennick";
    int nRetCode = 0;
    std::string strResponse;
    long m_connectTimeout = 30;
    long m_stallTimeout = 60;
    long m_exchangeLimit = kDefaultExchangeLimit;
    std::size_t m_responseBytes = 0;
    int m_protocolLevel = kDefaultProtocolLevel;
};
