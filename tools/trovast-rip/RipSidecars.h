#pragma once
// The files a rip leaves beside its audio besides the playlist: the cue
// sheet and the rip log, made from what the run read and wrote.
#include <appcore/AccurateRipCheck.h>
#include <appcore/ConsoleViews.h>
#include <appcore/CueSheet.h>
#include <appcore/RipLog.h>
#include <appcore/RecordSeams.h>
#include <trvextract/GapFinder.h>

#include <string>
#include <vector>

struct TOC;

/// What the run knows when its files are written.
struct RipRunFacts {
    const TOC* toc = nullptr;
    const std::vector<TocRowInfo>* rows = nullptr;
    const std::vector<ConsoleJobResult>* results = nullptr;
    const std::vector<std::pair<int, TrackReadReport>>* reports = nullptr;
    std::vector<TrackGaps> gaps;
    int gapResult = -1;  // CGapFinder::Find's result; -1 not searched
};

/// "Artist-Title" as the playlist is named, fit for a file name.
std::string DiscBaseName(const TOC& toc);
/// The folder of the run's first file ("" when the run had none).
std::string RunFolder(const std::vector<ConsoleJobResult>& results);
/// The name of a result's file as it lies in its folder.
std::string ResultFileName(const ConsoleJobResult& r);

/// The disc of the tracks layout (files: the run's), or false with `why`
/// when the run's files cannot make one (a track not ripped, a data track
/// first).
bool TracksCueDisc(const RipRunFacts& run, const std::string& comment, CueDisc& disc, std::string& why);
/// The disc of the single-file layout for a file that begins with the
/// block `imageStart`.
bool SingleCueDisc(const RipRunFacts& run, const std::string& comment, const std::string& imageFile, int imageStart,
                   CueDisc& disc, std::string& why);
/// The block after the last audio track of the first run of audio tracks.
int AudioEnd(const TOC& toc);

/// The log's per-track part and TOC from the run; the caller fills drive,
/// settings and the disc's texts.
void FillRipLog(const RipRunFacts& run, const ArDiscCheck* ar, RipLogInput& log);

/// Writes a file beside the audio under the rule of the audio files: an
/// existing one is replaced only when `files` allows it. 1 written, 0 kept,
/// -1 failed (`why` says why).
int WriteSidecar(const std::string& path, const std::string& text, IAppFileOps& files, std::string& why);
