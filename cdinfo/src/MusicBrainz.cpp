/*
 * Asks a MusicBrainz web service about a disc, reads its JSON into releases and writes a chosen
 * release into a TOC. LookUp builds the address from a disc id, a TOC text or both, sends it
 * through Get and hands the body to ParseMbAnswer; ApplyMbRelease is a separate step for the
 * caller. FrontCover goes through the same Get, so both kinds of request share the client's
 * one-second spacing. The JSON helpers answer a missing or mistyped field with an empty or
 * fallback value, so an incomplete release is still read.
 */
#include <bncddb/MusicBrainz.h>

#include <bncddb/CdPlayerIni.h>
#include <bncommon/Clock.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bncddb {
namespace {

using Json = nlohmann::json;

// Deeper nesting than any answer of the service has is refused before the
// (recursive) parser sees it.
bool NestingWithin(std::string_view text, int limit)
{
    // Only brackets outside strings count: {"a":"["} has depth 1. Text that closes more than it
    // opens passes here and is left to the parser to refuse.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash takes the next byte with it, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string Text(const Json& object, const char* key)
{
    if (!object.is_object()) return std::string();
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The range is checked before the cast because converting a double that does not fit the integer
// type is undefined. A fraction is cut off, and a JSON null counts as absent.
long Number(const Json& object, const char* key, long fallback)
{
    if (!object.is_object()) return fallback;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return fallback;
    const double v = it->get<double>();
    return v >= -1e12 && v <= 1e12 ? static_cast<long>(v) : fallback;
}

// Returns a reference into the given object, or to one shared null, so calls can be chained
// without checks. The object must outlive the reference.
const Json& Member(const Json& object, const char* key)
{
    static const Json kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// The display form of an artist credit: each name with its join phrase.
std::string Credit(const Json& credit)
{
    std::string out;
    if (!credit.is_array()) return out;
    for (const Json& part : credit) {
        // The name as credited on the release comes before the artist's own name. Parts "A" with
        // join phrase " & " and "B" without one give "A & B".
        std::string name = Text(part, "name");
        if (name.empty()) name = Text(Member(part, "artist"), "name");
        out += name + Text(part, "joinphrase");
    }
    return out;
}

// Title, artist and length are taken from the track itself and, where it has none, from its
// recording; a length known to neither is -1.
std::vector<MbTrack> Tracks(const Json& medium)
{
    std::vector<MbTrack> tracks;
    const Json& list = Member(medium, "tracks");
    if (!list.is_array()) return tracks;
    for (const Json& t : list) {
        MbTrack track;
        // A track without a position gets its place in the list: the third one read becomes 3.
        track.position = static_cast<int>(Number(t, "position", static_cast<long>(tracks.size()) + 1));
        const Json& recording = Member(t, "recording");
        track.title = Text(t, "title");
        if (track.title.empty()) track.title = Text(recording, "title");
        track.artist = Credit(Member(t, "artist-credit"));
        if (track.artist.empty()) track.artist = Credit(Member(recording, "artist-credit"));
        track.lengthMs = Number(t, "length", Number(recording, "length", -1));
        const Json& isrcs = Member(recording, "isrcs");
        if (isrcs.is_array() && !isrcs.empty() && isrcs[0].is_string()) track.isrc = isrcs[0].get<std::string>();
        tracks.push_back(std::move(track));
    }
    // Callers match tracks by order, so the list is sorted by position; the stable sort keeps the
    // service's order where two positions are equal.
    std::stable_sort(tracks.begin(), tracks.end(), [](const MbTrack& a, const MbTrack& b) { return a.position < b.position; });
    return tracks;
}

MbRelease Release(const Json& r, const std::string& discId, int trackCount)
{
    MbRelease release;
    release.id = Text(r, "id");
    release.title = Text(r, "title");
    release.artist = Credit(Member(r, "artist-credit"));
    release.date = Text(r, "date");
    release.country = Text(r, "country");
    release.barcode = Text(r, "barcode");
    release.disambiguation = Text(r, "disambiguation");
    const Json& labels = Member(r, "label-info");
    if (labels.is_array() && !labels.empty()) {
        release.label = Text(Member(labels[0], "label"), "name");
        release.catalogNumber = Text(labels[0], "catalog-number");
    }
    const Json& art = Member(r, "cover-art-archive");
    // The type is tested first because get<bool> throws on a value of another type.
    release.frontCover = Member(art, "front").is_boolean() && Member(art, "front").get<bool>();
    const Json& media = Member(r, "media");
    if (media.is_array() && !media.empty()) {
        release.mediumCount = static_cast<int>(media.size());
        // The medium that carries the disc id, else the first of the disc's length.
        const Json* chosen = nullptr;
        // With two media of 10 and 12 tracks and a 12-track disc, a matching disc id on the first
        // medium picks the first; without any match the track count picks the second. If neither
        // helps, the first medium is taken, so a release with media always has one chosen.
        for (const Json& m : media) {
            const Json& discs = Member(m, "discs");
            if (!discs.is_array()) continue;
            for (const Json& d : discs) {
                if (!discId.empty() && Text(d, "id") == discId) chosen = &m;
            }
            if (chosen) break;
        }
        for (const Json& m : media) {
            if (!chosen && Number(m, "track-count", -1) == trackCount) chosen = &m;
        }
        if (!chosen) chosen = &media[0];
        release.mediumPosition = static_cast<int>(Number(*chosen, "position", 1));
        release.mediumFormat = Text(*chosen, "format");
        release.tracks = Tracks(*chosen);
    }
    return release;
}

}  // namespace

// Refuses text that is too deep, is not a JSON object or has neither releases nor tracks, and then
// gives the reason if why is set. An empty release list is still a success; LookUp turns it into
// "not found". The answer is reset first, so nothing of an earlier one remains.
bool ParseMbAnswer(std::string_view text, const std::string& discId, int trackCount, MbAnswer& answer, std::string* why)
{
    answer = MbAnswer{};
    auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!NestingWithin(text, 64)) return refuse("the answer is nested too deeply");
    // The last argument turns exceptions off: broken JSON comes back as a discarded value, which
    // the next line tests.
    const Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return refuse("the answer is not a JSON object");
    const Json& releases = Member(json, "releases");
    if (releases.is_array()) {
        // A disc ("offsets" beside the releases) or the fuzzy release list.
        answer.fuzzy = !Member(json, "offsets").is_array();
        for (const Json& r : releases) {
            if (r.is_object()) answer.releases.push_back(Release(r, discId, trackCount));
        }
        return true;
    }
    if (Member(json, "tracks").is_array()) {
        // A CD stub: one pseudo release.
        MbRelease stub;
        stub.stub = true;
        stub.title = Text(json, "title");
        stub.artist = Text(json, "artist");
        stub.barcode = Text(json, "barcode");
        stub.disambiguation = Text(json, "disambiguation");
        // Stub tracks are numbered by their place in the list, from 1; a position field in them is
        // not read.
        int position = 0;
        for (const Json& t : Member(json, "tracks")) {
            MbTrack track;
            track.position = ++position;
            track.title = Text(t, "title");
            track.artist = Text(t, "artist");
            track.lengthMs = Number(t, "length", -1);
            stub.tracks.push_back(std::move(track));
        }
        answer.releases.push_back(std::move(stub));
        return true;
    }
    return refuse("the answer holds no releases and is no CD stub");
}

// Gives first track, last track, lead-out and the track offsets, separated by blanks, or an empty
// text for a disc without audio. Data tracks that stand before the last audio track stay in the
// list. Audio at 150 and 20000 followed by data at 100000 gives "1 2 88600 150 20000" when the
// first track is 1.
std::string MbTocText(const DiscLayout& disc)
{
    // The tracks the disc id counts: audio up to the last audio track, and
    // the audio end before an Enhanced CD's data session.
    int last = -1;
    for (std::size_t i = 0; i < disc.tracks.size(); ++i) {
        if (disc.tracks[i].audio) last = static_cast<int>(i);
    }
    if (last < 0) return std::string();
    std::uint32_t leadOut = disc.leadOut;
    // A track after the last audio track is data, so the audio session ends 11400 blocks before
    // it: 6750 of lead-out, 4500 of lead-in and 150 of pre-gap. In the example above that is
    // 100000 - 11400 = 88600.
    if (static_cast<std::size_t>(last) + 1 < disc.tracks.size())
        leadOut = disc.tracks[static_cast<std::size_t>(last) + 1].address - 11400;
    std::string text = std::to_string(disc.firstTrack) + " " + std::to_string(disc.firstTrack + last) + " " +
                       std::to_string(leadOut);
    for (int i = 0; i <= last; ++i) text += " " + std::to_string(disc.tracks[static_cast<std::size_t>(i)].address);
    return text;
}

// Overwrites artist, title and the titles of the audio tracks that the release covers, cut to the
// size of their fields. The year stays as it was unless the date starts with four digits, and
// audio tracks beyond the release's list keep their titles.
void ApplyMbRelease(const MbRelease& release, const std::string& discId, TOC& toc)
{
    // The text is cut to size - 1 bytes so that the copy, which takes the terminating zero along,
    // still fits the field.
    auto set = [](char* field, std::size_t size, const std::string& text) {
        const std::string cut = BnCutUtf8(text, size - 1);
        std::memcpy(field, cut.c_str(), cut.size() + 1);
    };
    set(toc.szArtist, sizeof toc.szArtist, release.artist.empty() ? CCdPlayerIni::kUnknownArtist : release.artist);
    std::string title = release.title.empty() ? CCdPlayerIni::kUnknownTitle : release.title;
    if (release.mediumCount > 1) title += " (disc " + std::to_string(release.mediumPosition) + ")";
    set(toc.szTitle, sizeof toc.szTitle, title);
    if (release.date.size() >= 4 && std::all_of(release.date.begin(), release.date.begin() + 4,
                                                [](char c) { return c >= '0' && c <= '9'; }))
        set(toc.szYear, sizeof toc.szYear, release.date.substr(0, 4));
    // Medium track k names the k-th audio track.
    std::size_t next = 0;
    const int n = toc.byTracks > 99 ? 99 : toc.byTracks;
    for (int i = 0; i < n && next < release.tracks.size(); ++i) {
        // A data track is skipped without using up a release track: on a disc whose track 1 is
        // data, the release's first track names track 2.
        if (!toc.track[i].bAudio) continue;
        const MbTrack& t = release.tracks[next++];
        // The track artist is put in front only where it differs from the release artist, as on a
        // compilation.
        const std::string text = !t.artist.empty() && t.artist != release.artist ? t.artist + " / " + t.title : t.title;
        set(toc.track[i].szTitle, sizeof toc.track[i].szTitle, text.empty() ? BnFormat(CCdPlayerIni::kTrackTitleFormat, i + 1) : text);
    }
    // The category must be a valid one before its index is looked up on the next line.
    if (!CCdPlayerIni::IsValidCategory(toc.szCategory)) set(toc.szCategory, sizeof toc.szCategory, "misc");
    toc.byCategory = CCdPlayerIni::GetCategoryIndex(toc.szCategory);
    // The ids, for names, tags and the log.
    std::string extd = toc.szExtD;
    // Replaces an earlier mark instead of adding a second one. Marking "x MBDISCID: a y" with b
    // first removes " MBDISCID: a", which leaves "x y", and then appends, giving "x y MBDISCID:
    // b". An empty value changes nothing, so an older mark then stays.
    auto mark = [&extd](const std::string& label, const std::string& value) {
        if (value.empty()) return;
        const std::size_t at = extd.find(label);
        if (at != std::string::npos) {
            // The old mark and the blank before it; what follows keeps its own.
            const std::size_t end = extd.find(' ', at + label.size() + 1);
            const std::size_t start = at > 0 && extd[at - 1] == ' ' ? at - 1 : at;
            extd.erase(start, end == std::string::npos ? std::string::npos : end - start);
        }
        if (!extd.empty() && extd.back() != ' ') extd += ' ';
        extd += label + " " + value;
    };
    mark("MBRELEASE:", release.id);
    mark("MBDISCID:", discId);
    set(toc.szExtD, sizeof toc.szExtD, extd);
    toc.bDataChanged = 1;
}

// Trailing slashes go because LookUp appends a path that starts with one. The request is kept as
// the pattern that Get copies for each attempt.
MbClient::MbClient(std::string server, HttpGetRequest request) : m_server(std::move(server)), m_request(std::move(request))
{
    while (!m_server.empty() && m_server.back() == '/') m_server.pop_back();
}

// True means that the server answered, with any status; a second 503 in a row is handed to the
// caller like any other answer.
bool MbClient::Get(const std::string& url, HttpGetAnswer& answer)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // At most one request a second.
        IBnClock& clock = BnClock();
        if (m_asked) {
            // The second is counted from the end of the previous request: if that was 300 ms ago,
            // this sleeps 700 ms. The first request of a client does not wait.
            const std::uint64_t since = clock.TickMs() - m_lastTick;
            if (since < 1000) clock.SleepMs(static_cast<unsigned>(1000 - since));
        }
        HttpGetRequest request = m_request;
        request.url = url;
        const bool answered = HttpGet(request, answer);
        // Noted before the result is looked at, so a failed request counts for the spacing too.
        m_asked = true;
        m_lastTick = clock.TickMs();
        if (!answered) return false;
        // Declined for the rate: once more, when the service said when (at most a minute).
        if (answer.status == 503 && attempt == 0 && answer.retryAfter >= 0 && answer.retryAfter <= 60) {
            clock.SleepMs(static_cast<unsigned>(answer.retryAfter * 1000));
            continue;
        }
        return true;
    }
    return true;
}

namespace {
// Encodes a query value: "1 2 88600" becomes "1+2+88600", and a byte 0xE9 becomes "%E9". The loop
// variable is unsigned so that c >> 4 stays within the 16 hex digits and isalnum gets a valid
// argument.
std::string UrlText(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A disc id is a 20-byte SHA-1 in the base64 of MusicBrainzBase64: 18 bytes give 24 characters,
// the last two give three and a "-", 28 in all. The test also keeps characters such as "/" and "?"
// out of the address path.
bool IsDiscId(const std::string& id)
{
    return id.size() == 28 && id.back() == '-' &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-'; });
}
}  // namespace

MbLookup MbClient::LookUp(const std::string& discId, const std::string& toc, int trackCount, MbAnswer& answer,
                          std::string* why)
{
    answer = MbAnswer{};
    // "-" stands in the path for an absent or malformed id; the service then has only the TOC to
    // go by, so without one the lookup fails before any request.
    const std::string id = IsDiscId(discId) ? discId : "-";
    if (id == "-" && toc.empty()) {
        if (why) *why = "no disc id and no TOC to look up";
        return MbLookup::kFailed;
    }
    std::string url = m_server + "/ws/2/discid/" + id + "?inc=artist-credits+recordings+labels+isrcs&fmt=json";
    if (!toc.empty()) url += "&toc=" + UrlText(toc);
    HttpGetAnswer got;
    if (!Get(url, got)) {
        if (why) *why = got.error;
        return MbLookup::kFailed;
    }
    // A 404 is a regular "not found", kept apart from failures, and leaves why untouched.
    if (got.status == 404) return MbLookup::kNotFound;
    if (got.status != 200) {
        if (why) *why = "the service answered with status " + std::to_string(got.status);
        return MbLookup::kFailed;
    }
    if (!ParseMbAnswer(got.body, discId, trackCount, answer, why)) return MbLookup::kFailed;
    return answer.releases.empty() ? MbLookup::kNotFound : MbLookup::kFound;
}

// Fetches the front cover, either the original or the 500-pixel version. The image is emptied
// first and filled only when the result is kFound.
MbLookup MbClient::FrontCover(const std::string& coverServer, const std::string& releaseId, bool original,
                              std::string& image, std::string* why)
{
    image.clear();
    // A release id is a UUID: nothing else goes into the address.
    const bool uuid = releaseId.size() == 36 && std::all_of(releaseId.begin(), releaseId.end(), [](char c) {
                          return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
                      });
    if (!uuid) {
        if (why) *why = "not a release id: " + releaseId;
        return MbLookup::kFailed;
    }
    std::string base = coverServer;
    while (!base.empty() && base.back() == '/') base.pop_back();
    HttpGetAnswer got;
    HttpGetRequest saved = m_request;
    // Get copies m_request, so the redirect limit is raised there for this one call. It is put
    // back before any return, and later lookups keep their own limit.
    m_request.maxRedirects = 5;
    const bool answered = Get(base + "/release/" + releaseId + (original ? "/front" : "/front-500"), got);
    m_request = saved;
    if (!answered) {
        if (why) *why = got.error;
        return MbLookup::kFailed;
    }
    if (got.status == 404) return MbLookup::kNotFound;
    if (got.status != 200) {
        if (why) *why = "the cover server answered with status " + std::to_string(got.status);
        return MbLookup::kFailed;
    }
    image = std::move(got.body);
    return MbLookup::kFound;
}

}  // namespace bncddb
