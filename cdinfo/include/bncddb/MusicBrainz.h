#pragma once
// MusicBrainz as a source of CD information: the web service's answers for a
// disc id (the disc with its releases, a CD stub, or the releases a fuzzy
// lookup by TOC finds), the lookup itself with the service's rate limit, and
// how a release fills the CD information record.
#include <bncddb/DiscIds.h>
#include <bncddb/HttpGet.h>
#include <bnrecords/Toc.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bncddb {

struct MbTrack {
    int position = 0;
    std::string title;
    std::string artist;  // the track's artist credit
    long lengthMs = -1;
    std::string isrc;    // the recording's first ISRC
};

/// One release, with the medium that holds the disc.
struct MbRelease {
    std::string id;  // MBID; empty for a CD stub
    std::string title, artist, date, country, label, catalogNumber, barcode, disambiguation;
    int mediumPosition = 1, mediumCount = 1;
    std::string mediumFormat;
    std::vector<MbTrack> tracks;  // of that medium, by position
    bool frontCover = false;      // the Cover Art Archive has a front image
    bool stub = false;            // a CD stub: text users entered, not a release
};

struct MbAnswer {
    std::vector<MbRelease> releases;  // best first
    bool fuzzy = false;               // found by the TOC, not by the disc id
};

/// Reads an answer of the disc id lookup: a disc object, a CD stub or a
/// release list. `discId` picks each release's medium (else the first medium
/// with `trackCount` tracks). False (why) when it is not JSON of those shapes.
bool ParseMbAnswer(std::string_view json, const std::string& discId, int trackCount, MbAnswer& answer,
                   std::string* why);

/// "first last leadout offset…" in absolute frames for the fuzzy lookup, of
/// the tracks the disc id counts; empty when the disc has none.
std::string MbTocText(const DiscLayout& disc);

/// Fills the record from a release: the artist credit, the title (with
/// "(disc N)" when the release has several media), the year, each audio
/// track's title (as "Artist / Title" where its artist differs), and the
/// release and disc ids in the extended disc text. The category stays as it
/// is when it is a category, else "misc"; the genre stays.
void ApplyMbRelease(const MbRelease& release, const std::string& discId, TOC& toc);

/// The public service.
constexpr const char* kMbDefaultServer = "https://musicbrainz.org";

enum class MbLookup { kFound, kNotFound, kFailed };

/// A client of the web service: at most one request a second (waits through
/// the library clock), one retry after a 503 that says when to come back.
class MbClient {
public:
    /// `request` carries the proxy, user agent (the service requires one that
    /// names the program, its version and a contact) and limits.
    MbClient(std::string server, HttpGetRequest request);

    /// Looks the disc up by its id, with the TOC for the fuzzy fallback
    /// (`toc` may be empty). Not found: the service knows neither.
    MbLookup LookUp(const std::string& discId, const std::string& toc, int trackCount, MbAnswer& answer,
                    std::string* why);
    /// The front image of a release (500-pixel thumbnail, or the original
    /// when `original`), from the Cover Art Archive at `coverServer`.
    MbLookup FrontCover(const std::string& coverServer, const std::string& releaseId, bool original,
                        std::string& image, std::string* why);

private:
    bool Get(const std::string& url, HttpGetAnswer& answer);

    std::string m_server;
    HttpGetRequest m_request;
    bool m_asked = false;
    std::uint64_t m_lastTick = 0;
};

/// The public Cover Art Archive.
constexpr const char* kCoverArtDefaultServer = "https://coverartarchive.org";

}  // namespace bncddb
