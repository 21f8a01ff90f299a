#pragma once
// One HTTP GET through libcurl, for the disc databases besides CDDB: a time
// limit on the whole exchange, a cap on the body, the client's proxy (else
// the one the environment names), no redirects to other schemes.
#include <cstddef>
#include <string>
#include <vector>

namespace bncddb {

struct HttpGetRequest {
    std::string url;                      // http:// or https://
    std::string proxy;                    // "host:port"; empty: the environment's http_proxy / no_proxy
    std::string userAgent;                // sent as it stands
    std::vector<std::string> headers;     // extra "Name: value" lines
    long connectSeconds = 20;
    long totalSeconds = 60;               // the whole exchange
    std::size_t maxBytes = std::size_t{4} << 20;  // a longer body fails the exchange
    int maxRedirects = 0;                 // redirects followed (to http:// or https:// only)
};

struct HttpGetAnswer {
    long status = 0;        // HTTP status when an answer came
    std::string body;
    long retryAfter = -1;   // seconds from a Retry-After header, -1 when none
    std::string error;      // why the exchange failed
};

/// True when the server answered (any status; the body is whole); false
/// with `error` set when it could not be reached, the time ran out, the
/// connection broke off or the body passed the cap.
bool HttpGet(const HttpGetRequest& request, HttpGetAnswer& answer);

}  // namespace bncddb
