// CDDB sites answers: every host the client offers can stand in a request
// line as it is, and neither the default nor the retired host is offered.
#include "../TextChecks.h"

#include <CddbText.h>
#include <bncddb/ConnectCddb.h>

#include <strings.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const std::string answer = bncddb::Latin1ToUtf8(std::string(reinterpret_cast<const char*>(data), size));
    const auto sites =
        bncddb::ParseSites(answer, CConnectCddb::kDefaultServer, CConnectCddb::kLegacyCddbServer);
    for (const std::string& host : sites) {
        FUZZ_CHECK(!host.empty(), "an empty host");
        FUZZ_CHECK(fuzzsupport::NoControls(host) && host.find(' ') == std::string::npos,
                   "host \"%s\" holds a blank or control character", host.c_str());
        FUZZ_CHECK(::strcasecmp(host.c_str(), CConnectCddb::kDefaultServer) != 0 &&
                       ::strcasecmp(host.c_str(), CConnectCddb::kLegacyCddbServer) != 0,
                   "host \"%s\" is offered", host.c_str());
    }
    return 0;
}
