/*
 * Fetches one http or https address with libcurl and fills an answer with the status, the body, a
 * Retry-After delay or an error text. HttpGet sets up a handle for a single transfer; while
 * curl_easy_perform runs, libcurl hands headers to OnHeader and the body to OnBody, which reach
 * the answer and the size cap through one shared Transfer. A true result means that an exchange
 * took place, whatever its status, so callers still have to look at the status.
 */
#include <bncddb/HttpGet.h>

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace bncddb {
namespace {

struct Transfer {
    HttpGetAnswer* answer;
    std::size_t maxBytes;
    bool tooLarge = false;
};

// libcurl may call this many times for one body, so the cap is checked against the bytes gathered
// so far plus the new piece. Taking fewer bytes than offered makes curl_easy_perform fail, and
// tooLarge then tells HttpGet that the cap was the reason.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t->answer->body.size() + bytes > t->maxBytes) {
        t->tooLarge = true;
        return 0;  // ends the transfer
    }
    t->answer->body.append(data, bytes);
    return bytes;
}

// Header names are compared without regard to case: "Retry-After: 30" sets retryAfter to 30. The
// full byte count is returned for other headers too, since a smaller one would end the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    static constexpr char kName[] = "retry-after:";
    constexpr std::size_t n = sizeof kName - 1;
    if (bytes > n) {
        bool same = true;
        for (std::size_t i = 0; i < n && same; ++i)
            same = std::tolower(static_cast<unsigned char>(data[i])) == kName[i];
        if (same) {
            // Only the delta-seconds form; a date is taken as absent.
            std::string value(data + n, bytes - n);
            std::size_t i = value.find_first_not_of(" \t");
            long seconds = 0;
            bool digits = false;
            for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
                digits = true;
                // Once the value has reached 1000000 further digits are read but not added, so it
                // stays at 9999999 or less and cannot overflow.
                if (seconds < 1000000) seconds = seconds * 10 + (value[i] - '0');
            }
            if (digits) t->answer->retryAfter = seconds;
        }
    }
    return bytes;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

bool HttpGet(const HttpGetRequest& request, HttpGetAnswer& answer)
{
    answer = HttpGetAnswer{};
    if (request.url.rfind("http://", 0) != 0 && request.url.rfind("https://", 0) != 0) {
        answer.error = "Not an http:// or https:// address: " + request.url;
        return false;
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        answer.error = "The HTTP library could not be started.";
        return false;
    }
    CURL* c = curl.get();
    Transfer transfer{&answer, request.maxBytes};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, request.maxRedirects > 0 ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, request.connectSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, request.totalSeconds);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // A declared length over the cap ends the exchange before the body comes.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (!request.proxy.empty()) curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str());
    if (!request.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const std::string& h : request.headers) {
        curl_slist* next = curl_slist_append(headers.get(), h.c_str());
        if (!next) break;
        // curl_slist_append returns the head of the list, which is the pointer already held once
        // the list has an entry; without the release, reset would free the list just extended.
        headers.release();
        headers.reset(next);
    }
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        answer.error = "The answer is larger than " + std::to_string(request.maxBytes) + " bytes.";
        answer.body.clear();
        return false;
    }
    if (code != CURLE_OK) {
        answer.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        answer.body.clear();
        return false;
    }
    return true;
}

}  // namespace bncddb
