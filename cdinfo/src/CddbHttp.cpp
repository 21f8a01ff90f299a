// One HTTP exchange with a CDDB server (libcurl), with its progress box,
// cancel points, proxy use and error reports.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <curl/curl.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// The only exception type of the HTTP layer; it never leaves HttpCmd.
struct CHttpCmdException {
    // The catch in HttpCmd turns each number into its own trace line, so a new code needs a branch
    // there or it shows up only as "Exception#".
    int code;  // -1 URL cannot be parsed, -2 cancelled by the user
};

[[noreturn]] void ThrowHttpCmdException(int code) { throw CHttpCmdException{code}; }

// A failure of the HTTP layer, with its number and text.
struct HttpLayerError {
    // Holds a CURLcode as a plain int, either a result libcurl returned or one HttpCmd picks for a
    // failure it finds itself, such as CURLE_FILESIZE_EXCEEDED.
    int number;
    std::string text;
};

// libcurl reports 0 for success; the system reports 1. This is the one place
// where the two meet: a libcurl result becomes success or an HTTP-layer error.
void CheckCurl(CURLcode code, const char* errorBuffer)
{
    if (code == CURLE_OK) return;
    // The error buffer has the more exact wording but stays empty for some failures; the generic
    // text of the code stands in then.
    std::string text = errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    throw HttpLayerError{static_cast<int>(code), text.substr(0, 1024)};
}

// Ownership through these deleters matters because HttpCmd leaves its try block by exceptions at
// many points; the handle and the header list are released on each of those paths.
struct CurlEasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct CurlListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct ParsedUrl {
    std::string host;
    int port = 80;
};

// "http://host[:port][/object]"; the object is not used (the command is the object).
bool ParseHttpUrl(const std::string& url, ParsedUrl& out)
{
    if (url.compare(0, 7, "http://") != 0) return false;
    std::size_t pos = 7;
    std::size_t end = url.find_first_of(":/?#", pos);
    out.host = url.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (out.host.empty()) return false;
    for (char c : out.host) {
        // The host goes into the URL, the Referer and the request target, so only letters, digits,
        // '.', '-' and '_' pass. This also refuses "user@host" and bracketed IPv6 addresses.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
    }
    out.port = 80;
    if (end != std::string::npos && url[end] == ':') {
        std::size_t stop = url.find_first_of("/?#", end + 1);
        std::string port = url.substr(end + 1, stop == std::string::npos ? std::string::npos : stop - end - 1);
        if (port.empty() || port.size() > 5) return false;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        }
        out.port = std::stoi(port);
        if (out.port < 1 || out.port > 65535) return false;
    }
    return true;
}

// Guards curl_global_init, which must run before any handle is made; call_once keeps simultaneous
// first calls of HttpCmd from both running it.
std::once_flag g_curlInit;

// The proxy that the standard http_proxy / no_proxy environment names for a
// host, or empty. The request form depends on it (a proxy needs the whole
// address in the request line), so the client decides it, not libcurl.
std::string EnvironmentProxyFor(const std::string& host)
{
    const char* proxy = std::getenv("http_proxy");
    // A variable set to an empty string counts as unset, so the upper-case name is tried next.
    if (!proxy || !*proxy) proxy = std::getenv("HTTP_PROXY");
    if (!proxy || !*proxy) return std::string();
    const char* noProxy = std::getenv("no_proxy");
    if (!noProxy || !*noProxy) noProxy = std::getenv("NO_PROXY");
    std::string list = noProxy ? noProxy : "";
    std::string lowerHost = host;
    for (char& c : lowerHost) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::size_t pos = 0;
    // The <= lets an empty list pass through once as an empty entry, which is skipped. After the
    // last entry pos is list.size() + 1, which ends the loop.
    while (pos <= list.size()) {
        std::size_t end = list.find(',', pos);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(pos, end - pos);
        pos = end + 1;
        entry.erase(0, entry.find_first_not_of(' '));
        // For an entry of spaces only, the line above has already emptied it; find_last_not_of
        // then returns npos, and npos + 1 wraps to 0, so the erase is harmless.
        entry.erase(entry.find_last_not_of(' ') + 1);
        for (char& c : entry) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (entry == "*") return std::string();
        if (!entry.empty() && entry[0] == '.') entry.erase(0, 1);
        if (entry.empty()) continue;
        if (lowerHost == entry) return std::string();
        // An entry also covers the subdomains of its name, but only at a dot: "example.org"
        // matches "db.example.org" and not "myexample.org", where the character before the suffix
        // is 'y'.
        if (lowerHost.size() > entry.size() &&
            lowerHost.compare(lowerHost.size() - entry.size(), entry.size(), entry) == 0 &&
            lowerHost[lowerHost.size() - entry.size() - 1] == '.')
            return std::string();
    }
    return proxy;
}

}  // namespace

// State shared with the libcurl callbacks of one exchange.
struct HttpExchange {
    CConnectCddb* client = nullptr;
    std::string* response = nullptr;
    // Taken from the latest status line, so after an interim answer such as 100 the final one
    // replaces it. Body relies on it being set before the first body bytes arrive.
    long status = 0;
    bool receiving = false;
    // This flag and tooLarge tell HttpCmd why Body stopped the transfer, since libcurl reports
    // CURLE_WRITE_ERROR for both.
    bool cancelledInReceive = false;
    bool tooLarge = false;
    std::size_t total = 0;
};

struct CddbHttpCallbacks {
    static size_t Body(char* data, size_t size, size_t count, void* user)
    {
        auto* x = static_cast<HttpExchange*>(user);
        const std::size_t n = size * count;
        // Returning n reports the bytes as consumed, so the transfer of an error page runs to its
        // end and HttpCmd can report the HTTP status instead of a write error.
        if (x->status != 200) return n;  // only a 200 answer is read
        if (!x->receiving) {
            x->receiving = true;
            x->client->SetProgressStatus("Start to reveive data");
            x->client->Write("<- Sent data successfully, try to receive data");
        }
        // The answer is taken in pieces of at most 2048 bytes, as it always was.
        for (std::size_t off = 0; off < n; off += 2048) {
            const std::size_t piece = std::min<std::size_t>(2048, n - off);
            if (x->client->PollCancel()) {
                x->cancelledInReceive = true;
                return 0;
            }
            // Tested before the append, so the response never grows past the limit; an answer of
            // exactly kMaxAnswerBytes is still accepted. Returning 0 for a non-empty block makes
            // libcurl stop.
            if (x->total + piece > CConnectCddb::kMaxAnswerBytes) {
                x->tooLarge = true;
                return 0;
            }
            x->response->append(data + off, piece);
            x->total += piece;
            const std::string progress = BnFormat("Received %i bytes, totally reveived %i bytes",
                                                  static_cast<int>(piece), static_cast<int>(x->total));
            x->client->Write("<- %s", progress.c_str());
            x->client->SetProgressStatus(progress);
        }
        return n;
    }

    // libcurl calls this during connecting and waiting too, so Cancel works while no data arrives.
    // A nonzero return ends curl_easy_perform with CURLE_ABORTED_BY_CALLBACK.
    static int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        auto* x = static_cast<HttpExchange*>(user);
        return x->client->PollCancel() ? 1 : 0;
    }
};

void CConnectCddb::OpenProgressBox(const std::string& provider, const std::string& display)
{
    // The host may give no box; each use of m_cancelBox therefore tests it, and without a box
    // PollCancel reports no cancel.
    m_cancelBox = BnUiHost().CreateCancelBox();
    m_cancelFirstLine = BnFormat("Accessing provider: %s\nServer: %s", provider.c_str(), display.c_str());
    if (m_cancelBox) {
        m_cancelBox->ResetCancelled();
        m_cancelBox->SetTexts(m_cancelFirstLine, "");
        m_cancelBox->Show(true);
    }
}

void CConnectCddb::SetProgressStatus(const std::string& status)
{
    BnUiHost().PumpMessages();
    if (m_cancelBox) m_cancelBox->SetTexts(m_cancelFirstLine, status);
}

void CConnectCddb::CloseProgressBox()
{
    if (m_cancelBox) m_cancelBox->Show(false);
}

bool CConnectCddb::PollCancel()
{
    // Messages are pumped first so that a click still waiting in the queue is seen by the test
    // below.
    BnUiHost().PumpMessages();
    return m_cancelBox && m_cancelBox->IsCancelled();
}

// Sends one command and returns 1 only if the HTTP status is 200 and the answer starts with a
// positive CDDB code, left in nRetCode; any other outcome is traced and gives 0. Verb 1 is a GET,
// any other value a POST, and only the POST uses headers and body. Failures inside the try block
// arrive as one of the two exception types, except a cancel noticed in Body, which sets a flag.
int CConnectCddb::HttpCmd(const std::string& server, std::string command, int verb, const std::string& headers,
                          const std::string& body)
{
    std::call_once(g_curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    bool error = false;
    bool cancelled = false;
    long status = 200;
    std::string url = server.compare(0, 7, "http://") == 0 ? server : "http://" + server;
    // Declared outside the try block, so whatever arrived before a failure or cancel still reaches
    // strResponse and m_responseBytes at the end.
    std::string raw;  // the answer as it comes, in the protocol level's charset
    HttpExchange exchange;
    exchange.client = this;
    exchange.response = &raw;
    // A URL that cannot be parsed throws before a box is opened, and CloseProgressBox still runs
    // afterwards; it must not find the box of an earlier exchange.
    m_cancelBox.reset();
    m_responseBytes = 0;

    try {
        ParsedUrl parsed;
        if (!ParseHttpUrl(url, parsed)) ThrowHttpCmdException(-1);
        const std::string display =
            bProxy ? BnFormat("%s:%i, using proxy %s:%s", parsed.host.c_str(), parsed.port, strProxyServer.c_str(),
                              strProxyPort.c_str())
                   : BnFormat("%s:%i", parsed.host.c_str(), parsed.port);
        OpenProgressBox(GetCdInfoProvider(server), display);

        const std::string object = bncddb::Translate2CgiFormat(command);
        strResponse.clear();
        nRetCode = 0;

        Write("* Try to Send HTTP command");
        Write("-> Try to connect to server: %s", display.c_str());
        SetProgressStatus("Try to connect to server");
        std::unique_ptr<CURL, CurlEasyDeleter> curl(curl_easy_init());
        if (!curl) throw HttpLayerError{static_cast<int>(CURLE_FAILED_INIT), "Cannot start an HTTP session."};
        char errorBuffer[CURL_ERROR_SIZE] = {};
        CURL* c = curl.get();
        const std::string origin = parsed.port == 80 ? "http://" + parsed.host
                                                     : BnFormat("http://%s:%i", parsed.host.c_str(), parsed.port);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
        // The URL only tells libcurl where to connect; CURLOPT_REQUEST_TARGET below supplies what
        // the request line asks for.
        CheckCurl(curl_easy_setopt(c, CURLOPT_URL, (origin + "/").c_str()), errorBuffer);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        // A redirect is not followed: its status, say 302, reaches the check after the exchange
        // and is reported as a failure.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
        // Together with the next option this ends a transfer that stays below 1 byte per second
        // for m_stallTimeout seconds.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, m_stallTimeout);
        // The stall time-out misses an answer that keeps trickling in; this
        // bounds the whole exchange. Cancel still ends it earlier.
        curl_easy_setopt(c, CURLOPT_TIMEOUT, m_exchangeLimit);
        curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 2048L);

        Write("-> Try to open request: '%s'", object.c_str());
        SetProgressStatus("Try to open request");
        curl_easy_setopt(c, CURLOPT_REFERER, parsed.host.c_str());
        // The client's own proxy, else the one the environment names for the host.
        const std::string proxy = bProxy ? BnCutUtf8(strProxyServer + ":" + strProxyPort, 259)
                                         : EnvironmentProxyFor(parsed.host);
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.c_str());  // "" : no proxy at all
        // An empty list overrides the no_proxy environment, which libcurl would otherwise apply
        // itself, even to the client's own proxy. EnvironmentProxyFor has already made that
        // choice.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        // Through a proxy the request line names the whole address.
        const std::string target = proxy.empty() ? object : origin + object;
        curl_easy_setopt(c, CURLOPT_REQUEST_TARGET, target.c_str());

        if (PollCancel()) ThrowHttpCmdException(-2);
        SetProgressStatus("Try to send request");

        std::unique_ptr<curl_slist, CurlListDeleter> list;
        // curl_slist_append returns the head of the list, which is new for the first line, so
        // ownership is released before the call and taken back from its result.
        auto add = [&list](const std::string& line) { list.reset(curl_slist_append(list.release(), line.c_str())); };
        if (verb == 1) {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(c, CURLOPT_USERAGENT, strClientName.c_str());
            add("Accept: text/*");
        } else {
            // Header block and body are in the protocol level's charset; the trace holds UTF-8.
            Write("-> Try to POST data, header: '%s'", AnswerText(headers).c_str());
            Write("-> Body (%i bytes): '%s'", static_cast<int>(body.size()), AnswerText(body).c_str());
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            // libcurl keeps only the pointer here, so body must stay unchanged until
            // curl_easy_perform returns. The explicit size below lets it contain zero bytes.
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(c, CURLOPT_USERAGENT, "Quennick");
            // The caller's header lines as given; the length comes from the
            // body itself, so there is exactly one Content-Length.
            std::size_t pos = 0;
            // Splits at CRLF: for "A: 1\r\nB: 2" the first line ends at 4 and pos becomes 6; the
            // second has no CRLF, ends at 10, and pos 12 ends the loop. Empty lines are dropped.
            while (pos < headers.size()) {
                std::size_t end = headers.find("\r\n", pos);
                if (end == std::string::npos) end = headers.size();
                std::string line = bncddb::SanitizeLatin1(headers.substr(pos, end - pos));
                pos = end + 2;
                if (line.empty()) continue;
                if (line.size() >= 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) continue;
                add(line);
            }
            // A name with nothing after the colon makes libcurl leave out a header it would add
            // itself: here the form content type of a POST, and next the Expect that would wait
            // for a 100 answer.
            add("Content-Type:");
            add("Expect:");
        }
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
        // The unary plus turns the lambda into a plain function pointer, which the variadic
        // curl_easy_setopt needs.
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, +[](char* d, size_t s, size_t n, void* u) -> size_t {
            auto* x = static_cast<HttpExchange*>(u);
            const std::size_t len = s * n;
            if (len >= 12 && std::strncmp(d, "HTTP/", 5) == 0) {
                const char* sp = static_cast<const char*>(std::memchr(d, ' ', len));
                x->status = sp ? std::atol(sp + 1) : 0;
            }
            return len;
        });
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &CddbHttpCallbacks::Body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
        // Without this libcurl never calls the progress function, as progress reporting is off by
        // default.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CddbHttpCallbacks::Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &exchange);

        const CURLcode result = curl_easy_perform(c);
        if (result == CURLE_ABORTED_BY_CALLBACK) ThrowHttpCmdException(-2);
        if (result == CURLE_WRITE_ERROR && exchange.cancelledInReceive) {
            cancelled = true;
        } else if (result == CURLE_WRITE_ERROR && exchange.tooLarge) {
            throw HttpLayerError{static_cast<int>(CURLE_FILESIZE_EXCEEDED),
                                 BnFormat("The answer is larger than %u bytes.",
                                          static_cast<unsigned>(kMaxAnswerBytes))};
        } else {
            CheckCurl(result, errorBuffer);
        }
        // Catches a Cancel pressed after the last callback; one already noticed in Body is
        // reported further down, so it is not raised twice.
        if (PollCancel() && !cancelled) ThrowHttpCmdException(-2);
        long code = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &code);
        status = code;
        if (status == 200 && !cancelled) {
            // An empty 200 answer never reaches the receiving step in Body, so its two messages
            // are given here.
            if (!exchange.receiving) {
                SetProgressStatus("Start to reveive data");
                Write("<- Sent data successfully, try to receive data");
            }
            strResponse = AnswerText(raw);
            Write("<- Received totally %i bytes: '%s'", static_cast<int>(raw.size()), strResponse.c_str());
            SetProgressStatus(BnFormat("Received totally %i bytes", static_cast<int>(raw.size())));
        }
    } catch (const HttpLayerError& e) {
        WriteError("Sending HTTP command, Error# %i: %s", e.number, e.text.c_str());
        BnMessageBox(BnFormat("Error while sending HTTP command!\nError# %i: %s", e.number, e.text.c_str()), MB_OK);
        error = true;
    } catch (const CHttpCmdException& e) {
        if (e.code == -2)
            WriteError("Cancel button pressed. Terminating connection to CD info server.");
        else if (e.code == -1)
            WriteError("Can't parse URL: %s", url.c_str());
        else
            WriteError("Exception# %i", e.code);
        error = true;
    }
    CloseProgressBox();
    m_cancelBox.reset();
    // Protocol level 5 is ISO-8859-1 on the wire, level 6 UTF-8; everything else holds UTF-8.
    strResponse = AnswerText(raw);
    m_responseBytes = raw.size();

    if (error) return 0;
    if (cancelled) {
        WriteError("Cancel button pressed. Terminating connection to CD info server.");
        return 0;
    }
    if (status != 200) {
        WriteError("Can't access server, returning code: %i", static_cast<int>(status));
        return 0;
    }
    Write(" Send HTTP command successfully");
    // The answer opens with a three-digit code: "200 rock" gives 200. An HTTP success with an
    // empty body has no code and ends as a failure below.
    nRetCode = BnAtoi(strResponse.substr(0, 3));
    if (nRetCode > 0) return 1;
    WriteError("Can't get Returning Code Number.");
    return 0;
}
