#pragma once
// The check of a rip against the AccurateRip database: the disc looked up
// once at the end of the run, each whole track's checksums compared.
#include <appcore/Settings.h>
#include <bncddb/AccurateRip.h>
#include <bnrecords/Toc.h>
#include <trvextract/RecordRun.h>
#include <trvextract/SecureRead.h>

#include <string>
#include <utility>
#include <vector>

struct ArTrackCheck {
    int track = 0;  // index in the TOC
    bncddb::ArTrackResult result;
};

struct ArDiscCheck {
    enum Outcome { kChecked, kNotInDatabase, kFailed, kNoId } outcome = kNoId;
    std::string fingerprint;
    std::string why;  // kFailed: what went wrong
    std::vector<ArTrackCheck> tracks;
};

/// Whether the settings ask for the check with this read mode.
bool ArCheckWanted(const CSettings& settings, SecureReadMode mode);

/// Looks the disc up under the settings' server (proxy, time limit, 4 MiB
/// cap): kChecked with `blocks` filled, or why not. No tracks are compared.
ArDiscCheck LookUpArDisc(const CSettings& settings, const TOC& toc, const std::string& userAgent,
                         std::vector<bncddb::ArBlock>& blocks);

/// Looks the disc up under the settings' server and compares every report
/// that holds a whole track's checksums. When no track matches as read and
/// `shifted` holds the tracks' checksums at the shifts of a pressing offset
/// (`shiftedTracks`: the TOC index of each of its tracks), the shift most
/// tracks agree on makes them accurate with that pressing offset.
ArDiscCheck CheckAccurateRip(const CSettings& settings, const TOC& toc,
                             const std::vector<std::pair<int, TrackReadReport>>& reports, const std::string& userAgent,
                             const bncddb::ArShiftedSums* shifted = nullptr, const std::vector<int>& shiftedTracks = {});

/// "accurate (v2, confidence 7 of 12)", "not accurate (confidence of the
/// stored rips up to 12)", "not present in the database".
std::string ArResultText(const bncddb::ArTrackResult& result);
/// One line for the trace or the console per track and for the disc.
std::vector<std::string> ArCheckLines(const ArDiscCheck& check);
