/*
 * Builds the texts of an About box and opens help or web pages. Memory figures go from
 * /proc/meminfo through the parser into a status, which a format string turns into one line; a
 * supplied format is used only if its conversions match the built-in ones. Help runs from a window
 * number to a page name, then to a file found below the program folder, and last to an encoded
 * file URL for CHyperLink::GotoURL. A result of 32 or less counts as a failure and is shown to the
 * user.
 */
#include <appcore/AboutHelp.h>
#include <bncommon/HyperLink.h>
#include <bncommon/UiHost.h>

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace {
// The newline put before both the text and the key ties a match to the start of a line, so
// "Cached" is not found inside "SwapCached".
bool ParseKiB(const std::string& text, const char* key, long long& value)
{
    const std::string k = std::string("\n") + key + ":";
    const size_t at = ("\n" + text).find(k);
    if (at == std::string::npos) return false;
    // The position counts the extra leading newline, which the original text lacks, hence the
    // minus one. For "MemTotal: 5" that is 0 + 10 - 1 = 9, the character right after the colon.
    const char* p = text.c_str() + at + k.size() - 1;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(p, &end, 10);
    // On a missing number, an overflow or a negative number the output keeps its old value; the
    // callers start theirs at 0.
    if (end == p || errno == ERANGE || v < 0) return false;
    value = v;
    return true;
}

bool HasConversions(const std::string& format, const char* builtIn)
{
    // Only a format whose conversions are the built-in ones, in order, is safe
    // to hand to the formatter.
    auto conversions = [](const std::string& f) {
        std::string out;
        for (size_t i = 0; i < f.size(); ++i) {
            if (f[i] != '%') continue;
            size_t j = i + 1;
            while (j < f.size() && std::string("0123456789.-+ #l").find(f[j]) != std::string::npos) ++j;
            // Width and flags belong to the signature: "%2ld%%" yields "%2ld|%%|", so a format
            // with "%3ld" in that place is turned down.
            if (j < f.size()) out += f.substr(i, j - i + 1) + "|";
            i = j;
        }
        return out;
    };
    return conversions(format) == conversions(builtIn);
}

bool IsFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

MemoryStatus ParseMeminfo(const std::string& text)
{
    MemoryStatus m;
    long long total = 0, avail = 0;
    if (!ParseKiB(text, "MemTotal", total) || total <= 0) return m;
    // When MemAvailable is absent it is estimated from three other fields. MemFree is required,
    // while Buffers and Cached count as 0 if they are missing.
    if (!ParseKiB(text, "MemAvailable", avail)) {
        long long freeKiB = 0, buffers = 0, cached = 0;
        if (!ParseKiB(text, "MemFree", freeKiB)) return m;
        ParseKiB(text, "Buffers", buffers);
        ParseKiB(text, "Cached", cached);
        avail = freeKiB + buffers + cached;
    }
    // Keeps the load from going negative when the reported or summed figure exceeds the total.
    if (avail > total) avail = total;
    m.ok = true;
    m.totalKiB = total > LONG_MAX ? LONG_MAX : static_cast<long>(total);
    m.availKiB = static_cast<long>(avail > LONG_MAX ? LONG_MAX : avail);
    // Integer division rounds down: a total of 3 with 1 available gives 66.
    m.loadPercent = static_cast<long>((total - avail) * 100 / total);
    return m;
}

MemoryStatus SystemMemoryStatus()
{
    std::ifstream in("/proc/meminfo");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseMeminfo(text.str());
}

std::string AboutMemoryText(const MemoryStatus& m, const std::string& format)
{
    const char* builtIn = "Memory used: %2ld%% [free: %ldK/ total: %ldK]";
    const std::string f = !format.empty() && HasConversions(format, builtIn) ? format : builtIn;
    return BnFormat(f.c_str(), m.loadPercent, m.availKiB, m.totalKiB);
}

std::string AboutVersionText(const std::string& version, const std::string& format)
{
    const char* builtIn = "Trovast, Version %s";
    const std::string f = !format.empty() && HasConversions(format, builtIn) ? format : builtIn;
    return BnFormat(f.c_str(), version.c_str());
}

std::string HelpIndexPath(const std::string& programDir)
{
    // The first candidate that is a regular file wins, so a help folder directly below the program
    // folder goes before the shared one.
    for (const char* rel : {"/help/index.html", "/../share/trovast/help/index.html"}) {
        const std::string path = programDir + rel;
        if (IsFile(path)) return path;
    }
    return {};
}

std::string HelpPageFor(int windowNumber)
{
    static const std::map<int, std::string> pages = {
        {101, "ripping.html"},      // main view
        {105, "cdinfo.html"},       // Edit CD information
        {108, "batch.html"},        // special record bar
        {109, "naming.html"},       // Compile filename
        {119, "options.html"},      // Options
        {120, "naming.html"},       {121, "options.html#save"}, {122, "options.html#read"},
        {123, "options.html#play"}, {124, "options.html#toc"},  {125, "cdinfo.html#server"},
        {126, "options.html#misc"}, {127, "secure.html#options"}, {150, "drives.html"},  // Device settings
    };
    const auto it = pages.find(windowNumber);
    return it == pages.end() ? "index.html" : it->second;
}

std::string LocalFileUrl(const std::string& path)
{
    // Everything but the unreserved characters and the separators is
    // percent-encoded (UTF-8 bytes included), as the desktop's URL parsers
    // decode it: a folder named "a #1" or "100%" stays one path.
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // The bytes must be unsigned: a negative char shifted right would index before the start of
    // the digit table.
    for (const unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            url += static_cast<char>(c);
        } else {
            // A space (0x20) becomes "%20" and '#' becomes "%23".
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

int OpenHelp(const std::string& programDir, int windowNumber)
{
    const std::string index = HelpIndexPath(programDir);
    if (index.empty()) {
        CHyperLink::ReportError(BN_LINK_FILE_NOT_FOUND);
        return BN_LINK_FILE_NOT_FOUND;
    }
    const std::string folder = index.substr(0, index.size() - std::string("index.html").size());
    std::string page = HelpPageFor(windowNumber);
    const std::string file = page.substr(0, page.find('#'));
    // If the page is not installed the index opens instead, and the page's fragment is dropped
    // with it.
    if (!IsFile(folder + file)) page = "index.html";
    const std::size_t hash = page.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : page.substr(hash);
    // The fragment is added after the encoding; encoded along with the path, its '#' would become
    // part of the file name.
    const int result = CHyperLink::GotoURL(LocalFileUrl(folder + page.substr(0, hash)) + fragment);
    if (result <= 32) CHyperLink::ReportError(result);
    return result;
}

int OpenWebPage(const std::string& url)
{
    const int result = CHyperLink::GotoURL(url);
    if (result <= 32) BnMessageBox(BnFormat("Can't go to Brannocks homepage.\nError# %i", result), MB_OK);
    return result;
}
