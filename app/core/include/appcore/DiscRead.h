#pragma once
// Reading a disc for "Read CDInfo", shared by the main view and the console
// ripper: the TOC, the media id, the ISRCs, the store's entry and the disc ids
// in the view's order, and what the disc tells beyond them: its CD-Text for a
// disc the store does not know, and audio hidden before track 1.
#include <appcore/MainViewModel.h>
#include <bnacmd/CdText.h>

/// What a read found besides the record itself.
struct DiscReadResult {
    bool mediaIdOk = false;
    /// Blocks of audio before track 1, counted from the disc's first block; 0: none.
    int hiddenBlocks = 0;
    /// The record's artist and titles came from the disc's CD-Text.
    bool cdTextUsed = false;
};

/// Reads the disc into `toc`. 1 when the TOC was read; -1 when not (the
/// drive library has reported it; `toc` is zeroed).
int ReadDiscAndCdInfo(const CSettings& settings, IViewDrive& drive, IViewCdInfo& cdInfo, TOC& toc,
                      COutput* trace, DiscReadResult& result);

/// True when the record holds nothing but the store's defaults ("Unknown
/// Artist", "Unknown Title", "Title NN"): the store has no entry for the disc,
/// or one the user never filled in.
bool HoldsDefaultCdInfo(const TOC& toc);

/// Takes the disc's performer and title and the audio tracks' titles from
/// CD-Text into the record (cut to the fields; control characters become
/// blanks) and marks the record changed, so that it may be saved and
/// submitted. Texts the CD-Text lacks keep their defaults. False when the
/// CD-Text holds none of these texts (the record is unchanged).
bool TakeCdTextAsCdInfo(TOC& toc, const CdTextInfo& text);
