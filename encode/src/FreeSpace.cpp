/*
 * Answers free-space questions, through a replacement query if one is set and otherwise through
 * GetFreeDiskSpace.
 */
#include <trvencode/FreeSpace.h>

namespace {
BnFreeSpaceQuery g_query = nullptr;
}

void BnSetFreeSpaceQuery(BnFreeSpaceQuery query) { g_query = query; }

bool BnQueryFreeSpace(const std::string& path, std::int64_t* available)
{
    *available = -1;
    // The -1 set above remains when GetFreeDiskSpace fails; an unsigned result too large for the
    // signed type is cut to INT64_MAX below.
    if (g_query) return g_query(path, available);
    std::uint64_t bytes = 0;
    if (!GetFreeDiskSpace(path, bytes)) return false;
    *available = bytes > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(bytes);
    return true;
}

const char* BnMonthAbbrev(int month0)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return month0 >= 0 && month0 < 12 ? kMonths[month0] : "???";
}
