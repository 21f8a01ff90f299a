#pragma once
// Pure text functions of the CDDB client: cutting answers into lines and
// elements, parsing query, read and site answers, building the request
// object and the submission body, and the ISO-8859-1 border of protocol
// level 5. Nothing here touches the network, the files or the user.
#include <bnrecords/Toc.h>

#include <string>
#include <vector>

namespace bncddb {

/// Cuts the first line off `text`. A line ends with CR LF or LF LF; a single
/// LF does not end it. Leading LFs are dropped first. Returns the line's
/// length (0 for an empty line or nothing left); -1 when no line end is left,
/// in which case the unterminated rest is discarded. Lines are taken whole.
int GetLine(std::string& text, std::string& line);
/// Cuts the first blank-separated element off `text`. A text that begins with
/// a blank yields no element and is emptied. Returns the element's length.
int GetElement(std::string& text, std::string& element);

/// Blank runs become one "+"; control bytes are written as %XX so that no
/// text can split the request. Everything else passes unchanged.
std::string Translate2CgiFormat(const std::string& text);

/// One value of a CGI query ("cmd", each word of "hello"): blank runs become
/// one "+", letters, digits and "-._~" pass, every other byte is written
/// as %XX, so that "+", "&", "#", "%" or "=" in a value reach the server as
/// themselves instead of changing the query.
std::string CgiValue(const std::string& text);

/// ISO-8859-1 (protocol level 5 on the wire) to UTF-8.
std::string Latin1ToUtf8(const std::string& text);
/// UTF-8 to ISO-8859-1; characters it cannot carry (and broken sequences)
/// become "?" and are counted in `lost`.
std::string Utf8ToLatin1(const std::string& text, int* lost = nullptr);
/// Control characters (CR, LF, tab, the rest below 0x20, DEL and the C1
/// controls U+0080 to U+009F) of UTF-8 text become blanks, so text from a
/// server can never add lines to a store file or reach a field as a
/// control character.
std::string Sanitize(const std::string& text);
/// The same for ISO-8859-1 text, where the C1 controls are the single bytes
/// 0x80 to 0x9F.
std::string SanitizeLatin1(const std::string& text);

/// 8 hexadecimal digits.
bool IsDiscIdText(const std::string& text);
/// Non-empty, no blanks, no control bytes, no characters that would change a
/// request's query ("&", "=", "?", "#", "%", "/", "+").
bool IsCategoryText(const std::string& text);

struct CdMatch {
    std::string discId;    // 8 characters kept
    std::string category;
    std::string title;     // "Artist / Title"
};

/// The matches of a query answer (UTF-8, status line included) with code
/// 200, 210 or 211. Lines whose category or disc id fail the checks above are
/// left out and counted in `rejected`.
std::vector<CdMatch> ParseQueryMatches(int code, const std::string& answer, int* rejected = nullptr);

/// True when the lines of a multi-line answer reach the line "." that ends
/// it; an answer whose connection closed early lacks it.
bool HasTerminatorLine(std::string text);

/// Parses the xmcd text of a read answer (UTF-8, status line already removed)
/// into `work`: titles, extended texts, DYEAR, DGENRE, revision. `dtitle`
/// receives the joined DTITLE value; returns the number of track titles
/// found (highest TTITLE index + 1). TTITLE and EXTT keys whose index is not
/// below `trackCount` (the disc's tracks) are ignored.
int ParseXmcd(std::string text, TOC& work, std::string& dtitle, int trackCount);

/// Artist and title from DTITLE, year and genre from the extended disc text
/// where the answer had no DYEAR/DGENRE, then a valid genre and its code.
void CompleteDiscFields(TOC& work, const std::string& dtitle);

/// Host names of the http sites of a sites answer (status line included),
/// without the given default and legacy hosts.
std::vector<std::string> ParseSites(const std::string& answer, const std::string& defaultServer,
                                    const std::string& legacyServer);

/// Splits a value into "keyword + chunk + CR LF" lines of at most 78
/// characters before the line end; an empty value gives the keyword alone.
std::string ShortExtension(const std::string& value, const std::string& keyword, bool utf8 = false);

/// The text a server's answer code stands for.
std::string CddbErrorText(int code);

/// Appends `text` to a fixed field, keeping at most `maxBytes` bytes in it
/// (cut at a UTF-8 character boundary).
template <std::size_t N>
void AppendField(char (&field)[N], const std::string& text, std::size_t maxBytes);

/// Number of frames of a disc time (lead-in included).
inline long Frames(const CMSF& msf) { return static_cast<long>(msf.GetB()); }

}  // namespace bncddb

#include <bncommon/Profile.h>
#include <cstring>

template <std::size_t N>
void bncddb::AppendField(char (&field)[N], const std::string& text, std::size_t maxBytes)
{
    std::string joined = std::string(field) + text;
    if (maxBytes > N - 1) maxBytes = N - 1;
    TocSetText(field, BnCutUtf8(joined, maxBytes).c_str());
}
