#include "CddbText.h"

#include <bncddb/CdPlayerIni.h>
#include <bncommon/IniFile.h>
#include <bncommon/TextCodec.h>
#include <bncommon/UiHost.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bncddb {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

std::string Upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    std::size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    std::size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The value of an entry line: what follows its keyword and the one character
// after it (the "="). The line is UTF-8 by now, so when that character is not
// an "=" but a letter of several bytes, all of its bytes go, and the value
// never starts inside a character.
std::string ValueAfter(const std::string& line, std::size_t keyword)
{
    std::size_t at = keyword + 1;
    while (at < line.size() && (static_cast<unsigned char>(line[at]) & 0xC0) == 0x80) ++at;
    return at < line.size() ? line.substr(at) : std::string();
}

}  // namespace

int GetLine(std::string& text, std::string& line)
{
    line.clear();
    if (text.empty()) return 0;
    if (text[0] == '\n') {
        std::size_t n = text.find_first_not_of('\n');
        if (n == std::string::npos) {
            text.clear();
            return 0;
        }
        text.erase(0, n);
    }
    for (std::size_t p = 0; p + 1 < text.size(); ++p) {
        if ((text[p] == '\n' || text[p] == '\r') && text[p + 1] == '\n') {
            line.assign(text, 0, p);
            text.erase(0, p + 2);
            return static_cast<int>(p);
        }
    }
    text.clear();
    return -1;
}

int GetElement(std::string& text, std::string& element)
{
    element.clear();
    if (text.empty()) return 0;
    if (text[0] == ' ') {
        text.clear();
        return 0;
    }
    std::size_t blank = text.find(' ');
    if (blank == std::string::npos) {
        element.swap(text);
        text.clear();
    } else {
        element.assign(text, 0, blank);
        text.erase(0, blank + 1);
    }
    return static_cast<int>(element.size());
}

namespace {

// One CGI encoding loop: runs of blanks become one '+', bytes that `keep`
// accepts pass unchanged, every other byte becomes %XX.
template <typename Keep>
std::string PercentEncode(const std::string& text, Keep keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += '+';
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
        } else if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

} // namespace

std::string Translate2CgiFormat(const std::string& text)
{
    return PercentEncode(text, [](unsigned char c) { return !IsControl(c); });
}

std::string CgiValue(const std::string& text)
{
    return PercentEncode(text, [](unsigned char c) {
        return (std::isalnum(c) && c < 0x80) || c == '-' || c == '.' || c == '_' || c == '~';
    });
}

std::string Latin1ToUtf8(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string Utf8ToLatin1(const std::string& text, int* lost)
{
    std::string out;
    out.reserve(text.size());
    int missing = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Length and value of a well-formed sequence; anything else is one lost byte.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        unsigned long cp = len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
        for (int k = 1; ok && k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        if (ok && cp >= 0x80 && cp <= 0xFF && len == 2) {
            out += static_cast<char>(cp);
        } else {
            out += '?';
            ++missing;
        }
        i += ok ? static_cast<std::size_t>(len) : 1;
    }
    if (lost) *lost = missing;
    return out;
}

std::string Sanitize(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8: one blank for both bytes.
        if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
            out += ' ';
            ++i;
        } else {
            out += IsControl(c) ? ' ' : static_cast<char>(c);
        }
    }
    return out;
}

std::string SanitizeLatin1(const std::string& text)
{
    std::string out = text;
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsControl(c) || (c >= 0x80 && c <= 0x9F)) ch = ' ';
    }
    return out;
}

bool IsDiscIdText(const std::string& text)
{
    if (text.size() != 8) return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsCategoryText(const std::string& text)
{
    if (text.empty()) return false;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == ' ' || IsControl(c) || std::strchr("&=?#%/+", c)) return false;
    }
    return true;
}

std::vector<CdMatch> ParseQueryMatches(int code, const std::string& answer, int* rejected)
{
    std::vector<CdMatch> matches;
    int bad = 0;
    std::string text = answer;
    std::string line;
    if (code == 200) {
        // The one match is the status line; lines after it are no matches.
        std::string status;
        if (GetLine(text, status) <= 0) return matches;
        GetElement(status, line);  // the code itself; the rest of the status line is the match
        text = status + "\r\n";
    } else if (code == 210 || code == 211) {
        // A list is whole only with its "." line: a cut answer names no match.
        if (!HasTerminatorLine(text)) return matches;
        GetLine(text, line);
    } else {
        return matches;
    }
    while (GetLine(text, line) > 0 && line[0] != '.') {
        CdMatch m;
        std::string rest = line;
        GetElement(rest, m.category);
        GetElement(rest, m.discId);
        m.title = Sanitize(rest);
        if (!IsCategoryText(m.category) || !IsDiscIdText(m.discId)) {
            ++bad;
            continue;
        }
        matches.push_back(std::move(m));
    }
    if (rejected) *rejected = bad;
    return matches;
}

bool HasTerminatorLine(std::string text)
{
    std::string line;
    while (!text.empty()) {
        if (GetLine(text, line) < 0) return false;
        if (!line.empty() && line[0] == '.') return true;
    }
    return false;
}

int ParseXmcd(std::string text, TOC& work, std::string& dtitle, int trackCount)
{
    // A record holds at most 99 tracks and the lead-out.
    const int limit = std::clamp(trackCount, 0, 99);
    int tracks = 0;
    std::string line;
    while (GetLine(text, line) > 0) {
        line = Sanitize(line);
        if (line[0] == '.') break;
        if (line[0] == '#') {
            if (StartsWith(line, "# Revision: ")) work.nRevision = BnAtoi(line.substr(12));
            continue;
        }
        if (StartsWith(line, "DTITLE")) {
            if (line.size() > 7) dtitle += ValueAfter(line, 6);
        } else if (StartsWith(line, "EXTD")) {
            if (line.size() > 5) AppendField(work.szExtD, ValueAfter(line, 4), 500);
        } else if (StartsWith(line, "DYEAR")) {
            if (line.size() > 6) AppendField(work.szYear, ValueAfter(line, 5), 4);
        } else if (StartsWith(line, "DGENRE")) {
            if (line.size() > 7) AppendField(work.szGenre, ValueAfter(line, 6), 29);
        } else if (StartsWith(line, "TTITLE")) {
            // A key beyond the disc's tracks names no track of this disc; it
            // must not widen the list and so blank the titles in between.
            for (int i = 0; i < limit; ++i) {
                const std::string key = BnFormat("TTITLE%i=", i);
                if (!StartsWith(line, key.c_str())) continue;
                AppendField(work.track[i].szTitle, line.substr(key.size()), 100);
                if (i + 1 > tracks) tracks = i + 1;
                break;
            }
        } else if (StartsWith(line, "EXTT")) {
            for (int i = 0; i < limit; ++i) {
                const std::string key = BnFormat("EXTT%i=", i);
                if (!StartsWith(line, key.c_str())) continue;
                AppendField(work.track[i].szExtT, line.substr(key.size()), 500);
                break;
            }
        }
    }
    return tracks;
}

void CompleteDiscFields(TOC& work, const std::string& dtitle)
{
    if (dtitle.empty()) {
        TocSetText(work.szArtist, CCdPlayerIni::kUnknownArtist);
        TocSetText(work.szTitle, CCdPlayerIni::kUnknownTitle);
    } else {
        // The protocol separates artist and title by " / ", so an artist such
        // as "AC/DC" keeps its slash; a bare "/" splits only when no " / " exists.
        std::size_t slash = dtitle.find(" / ");
        std::size_t width = 3;
        if (slash == std::string::npos) {
            slash = dtitle.find('/');
            width = 1;
        }
        std::string artist = Trim(slash == std::string::npos ? dtitle : dtitle.substr(0, slash));
        std::string title = Trim(slash == std::string::npos ? dtitle : dtitle.substr(slash + width));
        TocSetText(work.szArtist, BnCutUtf8(artist, 100).c_str());
        TocSetText(work.szTitle, BnCutUtf8(title, 100).c_str());
    }

    const std::string extd = Upper(work.szExtD);
    if (!work.szYear[0] && !extd.empty()) {
        std::string year;
        std::size_t p = extd.find("ID3Y:");
        // The rest of the text is cut to 4 bytes at a character boundary, so a
        // character after the digits is never split.
        if (p != std::string::npos) {
            year = extd.substr(p + 5);
        } else if ((p = extd.find("YEAR:")) != std::string::npos) {
            year = extd.substr(std::min(p + 6, extd.size()));
        }
        TocSetText(work.szYear, BnCutUtf8(year, 4).c_str());
    }
    if (BnAtoi(work.szYear) == 0) work.szYear[0] = '\0';

    if (!work.szGenre[0] && !extd.empty()) {
        std::size_t p = extd.find("ID3G:");
        if (p != std::string::npos) {
            const int code = BnAtoi(extd.substr(p + 5, 4));
            // Only the codes the genre table can hold; others count as not found.
            if (code > 0 && code <= 255)
                TocSetText(work.szGenre, CCdPlayerIni::GetGenreName(static_cast<unsigned char>(code)).c_str());
        }
    }
    if (!work.szGenre[0]) TocSetText(work.szGenre, work.szCategory);
    work.byId3Genre = CCdPlayerIni::GetGenreCode(work.szGenre);
    if (!CCdPlayerIni::IsValidGenre(work.szGenre) || work.byId3Genre == 255) {
        work.byId3Genre = 17;
        TocSetText(work.szGenre, "Rock");
    }
}

std::vector<std::string> ParseSites(const std::string& answer, const std::string& defaultServer,
                                    const std::string& legacyServer)
{
    std::vector<std::string> sites;
    std::string text = answer.substr(0, 102400);
    std::string line, host, protocol;
    if (!HasTerminatorLine(text)) return sites;  // a cut list is no list
    GetLine(text, line);
    while (GetLine(text, line) > 0 && line[0] != '.') {
        std::string rest = Sanitize(line);
        GetElement(rest, host);
        GetElement(rest, protocol);
        if (host.empty() || Upper(protocol.substr(0, 4)) != "HTTP") continue;
        if (CIniFile::NamesEqual(host, defaultServer) || CIniFile::NamesEqual(host, legacyServer)) continue;
        sites.push_back(host);
    }
    return sites;
}

std::string ShortExtension(const std::string& value, const std::string& keyword, bool utf8)
{
    const std::size_t width = keyword.size() < 78 ? 78 - keyword.size() : 1;
    std::string result;
    std::size_t pos = 0;
    do {
        std::size_t take = std::min(width, value.size() - pos);
        // A UTF-8 line ends before a character that would not fit whole
        // (at most three continuation bytes are stepped over).
        if (utf8 && pos + take < value.size())
            for (int back = 0; back < 3 && take > 1 &&
                               (static_cast<unsigned char>(value[pos + take]) & 0xC0) == 0x80;
                 ++back)
                --take;
        result += keyword + value.substr(pos, take) + "\r\n";
        pos += take;
    } while (pos < value.size());
    return result;
}

std::string CddbErrorText(int code)
{
    const char* text = nullptr;
    switch (code) {
    case 200: return BnFormat("Returning code: %i (OK, command successful. No action necessary.)", code);
    case 210: return BnFormat("Returning code: %i (OK, prepare to read data from the server)", code);
    case 211: return BnFormat("Returning code: %i (Found inexact matches, list follows)", code);
    case 202: text = "No match found"; break;
    case 401: text = "Specified CDDB entry not found"; break;
    case 402: text = "Server error"; break;
    case 403: text = "Database entry is corrupt"; break;
    case 409: text = "No handshake"; break;
    case 417: text = "Access limit exceeded, explanation follows"; break;
    default: text = "Unknown error"; break;
    }
    return BnFormat("Can't get data from CDDB\nReturning code: %i (%s)", code, text);
}

}  // namespace bncddb
