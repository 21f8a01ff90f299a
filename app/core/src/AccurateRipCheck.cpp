/*
 * Checks a rip against the AccurateRip database and words the outcome. The disc id made from the
 * TOC keys a lookup that fills a list of stored blocks, and the checksums of each valid track
 * report are matched against them. If no track matches, a second pass looks for one pressing
 * offset that explains the difference. The text functions then turn the finished check into report
 * lines.
 */
#include <appcore/AccurateRipCheck.h>

#include <bncddb/DiscIds.h>
#include <bncommon/UiHost.h>

bool ArCheckWanted(const CSettings& settings, SecureReadMode mode)
{
    const int verify = settings.GetInt(SET_AR_VERIFY);
    // With the secure reading setting, a mode other than Burst is enough to ask for the check.
    return verify == AR_VERIFY_ON || (verify == AR_VERIFY_WITH_SECURE_READING && mode != SecureReadMode::Burst);
}

ArDiscCheck LookUpArDisc(const CSettings& settings, const TOC& toc, const std::string& userAgent,
                         std::vector<bncddb::ArBlock>& blocks)
{
    ArDiscCheck check;
    blocks.clear();
    check.fingerprint = bncddb::AccurateRipId(toc);
    bncddb::ArDiscKey key;
    // Without a usable disc id the function returns before any request, with the outcome as it was
    // initialised and the block list empty.
    if (check.fingerprint.empty() || !key.Parse(check.fingerprint)) return check;
    bncddb::HttpGetRequest request;
    request.userAgent = userAgent;
    if (settings.GetInt(SET_CDDB_PROXY)) {
        const std::string host = settings.GetString(SET_CDDB_PROXY_SERVER);
        const std::string port = settings.GetString(SET_CDDB_PROXY_PORT);
        // A proxy needs both parts; with the host or the port missing the request goes out without
        // one.
        if (!host.empty() && !port.empty()) request.proxy = host + ":" + port;
    }
    request.totalSeconds = 60;
    // Caps the reply at 4 * 1048576 = 4194304 bytes.
    request.maxBytes = std::size_t{4} << 20;
    switch (bncddb::LookUpAccurateRip(settings.GetString(SET_AR_SERVER), key, request, blocks, &check.why)) {
    case bncddb::ArLookup::kFailed: check.outcome = ArDiscCheck::kFailed; break;
    case bncddb::ArLookup::kNotInDatabase: check.outcome = ArDiscCheck::kNotInDatabase; break;
    case bncddb::ArLookup::kFound: check.outcome = ArDiscCheck::kChecked; break;
    }
    return check;
}

ArDiscCheck CheckAccurateRip(const CSettings& settings, const TOC& toc,
                             const std::vector<std::pair<int, TrackReadReport>>& reports, const std::string& userAgent,
                             const bncddb::ArShiftedSums* shifted, const std::vector<int>& shiftedTracks)
{
    bool any = false;
    for (const auto& [track, report] : reports) any = any || report.arValid;
    // With no valid checksum there is nothing to compare, so the network is left alone and just
    // the disc id is filled in.
    if (!any) {
        ArDiscCheck check;
        check.fingerprint = bncddb::AccurateRipId(toc);
        return check;
    }
    std::vector<bncddb::ArBlock> blocks;
    ArDiscCheck check = LookUpArDisc(settings, toc, userAgent, blocks);
    if (check.outcome != ArDiscCheck::kChecked) return check;
    bool anyAccurate = false;
    for (const auto& [track, report] : reports) {
        if (!report.arValid) continue;
        // Reports without valid checksums were skipped above, so the track list can be shorter
        // than the list of reports.
        check.tracks.push_back({track, bncddb::MatchArTrack(blocks, report.arEntry, report.arV1, report.arV2)});
        anyAccurate = anyAccurate || check.tracks.back().result.status == bncddb::ArTrackResult::kAccurate;
    }
    // The offset search is a fallback: a single direct match proves the pressing is known and ends
    // the check here.
    if (anyAccurate || !shifted || check.tracks.empty()) return check;
    // Nothing matched as read: another pressing of the disc, its audio shifted.
    std::vector<bncddb::ArTrackResult> results(static_cast<std::size_t>(shifted->Tracks()));
    // The results are ordered like the shifted sums, and shiftedTracks translates a position into
    // a track index. With {2, 5} the result of track index 5 goes to position 1; a position with
    // no matching report keeps its default result.
    for (std::size_t t = 0; t < results.size() && t < shiftedTracks.size(); ++t)
        for (const ArTrackCheck& c : check.tracks)
            if (c.track == shiftedTracks[t]) results[t] = c.result;
    int offset = 0;
    if (bncddb::FindArPressingOffset(blocks, *shifted, shiftedTracks, results, &offset) == 0) return check;
    // Just the tracks the search made accurate are copied back; the others keep the result of the
    // direct comparison.
    for (ArTrackCheck& c : check.tracks)
        for (std::size_t t = 0; t < results.size() && t < shiftedTracks.size(); ++t)
            if (c.track == shiftedTracks[t] && results[t].status == bncddb::ArTrackResult::kAccurate) c.result = results[t];
    return check;
}

std::string ArResultText(const bncddb::ArTrackResult& r)
{
    switch (r.status) {
    case bncddb::ArTrackResult::kAccurate:
        // An offset of 0 means the track matched as read, so it is left out of the text.
        if (r.pressingOffset != 0)
            return BnFormat("accurate with pressing offset %+d (v%d, confidence %d of %d)", r.pressingOffset, r.version,
                            r.confidence, r.highest);
        return BnFormat("accurate (v%d, confidence %d of %d)", r.version, r.confidence, r.highest);
    case bncddb::ArTrackResult::kNotAccurate:
        return BnFormat("not accurate (stored rips with confidence up to %d)", r.highest);
    default: return "not present in the database";
    }
}

// A disc without an id gives no lines at all, so a caller must cope with an empty list.
std::vector<std::string> ArCheckLines(const ArDiscCheck& check)
{
    std::vector<std::string> lines;
    switch (check.outcome) {
    case ArDiscCheck::kNoId: break;
    case ArDiscCheck::kFailed:
        lines.push_back("AccurateRip: the lookup failed (" + check.why + "); the rip is not verified");
        break;
    case ArDiscCheck::kNotInDatabase:
        lines.push_back("AccurateRip: disc " + check.fingerprint + " is not in the database");
        break;
    case ArDiscCheck::kChecked: {
        int accurate = 0, pressing = 0;
        for (const ArTrackCheck& t : check.tracks) {
            accurate += t.result.status == bncddb::ArTrackResult::kAccurate ? 1 : 0;
            // The summary line takes its offset from the last accurate track in the list; 0 leaves
            // the offset out.
            if (t.result.status == bncddb::ArTrackResult::kAccurate) pressing = t.result.pressingOffset;
            // Track indices count from 0, the printed numbers from 1.
            lines.push_back(BnFormat("Track %02d: AccurateRip %s", t.track + 1, ArResultText(t.result).c_str()));
        }
        lines.push_back(BnFormat("AccurateRip: %d of %zu tracks accurate%s (disc %s)", accurate, check.tracks.size(),
                                 pressing ? BnFormat(" with pressing offset %+d", pressing).c_str() : "",
                                 check.fingerprint.c_str()));
        break;
    }
    }
    return lines;
}
