/*
 * Looks up a CD at a MusicBrainz server and fills the TOC from the release found. The constructor
 * prepares one client from the settings; GetCdInfo derives the disc id, asks the server, lets the
 * user pick among several releases, applies the choice and may fetch a front cover. The release,
 * the answer list and the cover stay in the object until the next lookup. SaveCoverImage is
 * independent of that state and writes image bytes to a folder.
 */
#include <appcore/MusicBrainzSource.h>

#include <bncommon/IniFile.h>
#include <bncommon/InputBox.h>
#include <bncommon/UiHost.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

std::string MbReleaseLine(const bncddb::MbRelease& r)
{
    std::string line;
    // Skips empty parts and puts the separator only between filled ones: a title, no artist and
    // the date 1999 give "Title; 1999".
    auto add = [&line](const std::string& text) {
        if (text.empty()) return;
        if (!line.empty()) line += "; ";
        line += text;
    };
    add(r.stub ? r.title + " (CD stub)" : r.title);
    add(r.artist);
    add(r.date);
    add(r.country);
    add(r.label);
    add(r.barcode);
    if (!r.stub)
        add(BnFormat("%s %d/%d", r.mediumFormat.empty() ? "Medium" : r.mediumFormat.c_str(), r.mediumPosition,
                     r.mediumCount));
    return line;
}

std::string MbUserAgent(const std::string& version, const std::string& contact)
{
    return "Trovast/" + version + " ( " + contact + " )";
}

CMbSource::CMbSource(const CSettings& settings, COutput* trace, std::string version) : m_settings(settings), m_trace(trace)
{
    bncddb::HttpGetRequest request;
    // Agent, proxy and server are read only here, so a change to them needs a new object. The
    // cover settings are read at each lookup.
    request.userAgent = MbUserAgent(version, settings.GetString(SET_MB_CONTACT));
    if (settings.GetInt(SET_CDDB_PROXY)) {
        const std::string host = settings.GetString(SET_CDDB_PROXY_SERVER);
        const std::string port = settings.GetString(SET_CDDB_PROXY_PORT);
        // Host and port are both required; with one missing the proxy field keeps its default.
        if (!host.empty() && !port.empty()) request.proxy = host + ":" + port;
    }
    request.connectSeconds = 20;
    request.totalSeconds = 60;
    request.maxBytes = std::size_t{16} << 20;
    request.headers = {"Accept: application/json"};
    m_client = std::make_unique<bncddb::MbClient>(settings.GetString(SET_MB_SERVER), request);
}

void CMbSource::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

// Returns 1 when the TOC was filled, 0 when the disc has no id or is unknown, and -1 when the
// lookup failed or no release was chosen. Old results are dropped first, so a failure cannot leave
// the previous disc's data behind.
int CMbSource::GetCdInfo(TOC& toc)
{
    m_chosen.reset();
    m_cover.clear();
    m_releases.clear();
    const bncddb::DiscLayout layout = bncddb::DiscLayoutOfToc(toc);
    const std::string discId = bncddb::MusicBrainzDiscId(layout);
    const std::string tocText = bncddb::MbTocText(layout);
    if (discId.empty()) {
        Trace("MusicBrainz: the disc has no MusicBrainz disc id.");
        return 0;
    }
    int audio = 0;
    for (int i = 0; i < toc.byTracks && i < 99; ++i) audio += toc.track[i].bAudio ? 1 : 0;
    Trace("* Try to get CD information from MusicBrainz (disc id " + discId + ")");
    bncddb::MbAnswer answer;
    std::string why;
    const bncddb::MbLookup result = m_client->LookUp(discId, tocText, audio, answer, &why);
    if (result == bncddb::MbLookup::kNotFound) {
        Trace(" MusicBrainz does not know the disc.");
        return 0;
    }
    if (result == bncddb::MbLookup::kFailed) {
        Trace("!ERROR: MusicBrainz: " + why);
        return -1;
    }
    // Kept before the user chooses, so the list remains available even after a cancel.
    m_releases = answer.releases;
    std::size_t index = 0;
    if (answer.releases.size() > 1) {
        CBnInputBox box;
        box.Init("More than one possible entries are found.\nPlease select the proper one.", BN_INPUT_LIST);
        for (const bncddb::MbRelease& r : answer.releases) box.AddString("%s", MbReleaseLine(r).c_str());
        // The index is checked against the list before it is used; a cancel leaves the TOC as it
        // was.
        if (box.DoModal() != IDOK || box.m_nIndex < 0 || static_cast<std::size_t>(box.m_nIndex) >= answer.releases.size()) {
            Trace(" MusicBrainz: no release chosen.");
            return -1;
        }
        index = static_cast<std::size_t>(box.m_nIndex);
    }
    const bncddb::MbRelease& release = answer.releases[index];
    bncddb::ApplyMbRelease(release, discId, toc);
    Trace(std::string(" CD information from MusicBrainz") + (answer.fuzzy ? " (found by the TOC)" : "") + ": " +
          MbReleaseLine(release) + (release.id.empty() ? "" : " [" + release.id + "]"));
    m_chosen = std::make_unique<bncddb::MbRelease>(release);

    const int cover = m_settings.GetInt(SET_MB_COVER);
    // The cover is an extra: a failed download is only traced and the result stays 1, since the
    // TOC is already filled.
    if (cover > 0 && release.frontCover && !release.id.empty()) {
        std::string image;
        const bncddb::MbLookup got =
            m_client->FrontCover(m_settings.GetString(SET_MB_COVER_SERVER), release.id, cover == 2, image, &why);
        if (got == bncddb::MbLookup::kFound) {
            m_cover = std::move(image);
            Trace(BnFormat(" Front cover: %zu bytes", m_cover.size()));
        } else if (got == bncddb::MbLookup::kFailed) {
            Trace("!ERROR: Front cover: " + why);
        }
    }
    return 1;
}

int SaveCoverImage(const std::string& folder, const std::string& image, bool overwrite, std::string* why,
                   std::string* pathOut)
{
    // The format is judged by the leading bytes, so the file extension matches the content.
    const bool jpeg = image.size() > 3 && image.compare(0, 3, "\xFF\xD8\xFF") == 0;
    const bool png = image.size() > 8 && image.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0;
    if (!jpeg && !png) {
        if (why) *why = "the image is neither JPEG nor PNG";
        return -1;
    }
    const std::string path = folder + (png ? "/cover.png" : "/cover.jpg");
    if (pathOut) *pathOut = path;
    struct stat st {};
    // Returns 0 for an existing entry that is kept, with pathOut already set. lstat examines a
    // link itself, so even a link with no target counts as existing.
    if (::lstat(path.c_str(), &st) == 0 && !overwrite) return 0;
    // Reached for an existing entry only with overwrite on; a directory or device of that name is
    // refused.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        if (why) *why = path + " is not a file";
        return -1;
    }
    std::string error;
    if (!BnWriteFileAtomically(path, image, &error)) {
        if (why) *why = error;
        return -1;
    }
    return 1;
}
