#pragma once
/// @file
/// Makes a small audio disc image (CUE sheet + raw BIN) with generated music,
/// a catalogue number and an ISRC per track: for demonstrations and tests.
#include <string>
#include <vector>

struct DemoDiscOptions {
    /// Length of every track in seconds (at least 4 s each); one entry per track.
    std::vector<double> trackSeconds{30.0, 20.0, 25.0};
    /// Frames of pre-gap (INDEX 00) in the file before every track after the first.
    int pregapFrames = 150;
    std::string catalog = "0724357148923";
    /// ISRCs are this 7-character prefix followed by the 5-digit track number.
    std::string isrcPrefix = "XXTRV26";
    std::string baseName = "demo";
    std::string title = "Trovast Demo Disc";
    std::string performer = "The Generated Band";
};

struct DemoDiscResult {
    std::string cuePath;
    std::string binPath;
    std::vector<int> trackStarts;  // block address of every INDEX 01
    int leadOut = 0;               // block address of the lead-out
};

/// Writes <dir>/<baseName>.cue and .bin (creating the folder). False with
/// `error` set when the options are bad or a file cannot be written.
bool MakeDemoDisc(const std::string& dir, const DemoDiscOptions& options, DemoDiscResult* result, std::string* error);

/// The 16-bit stereo sample pair that the demo disc holds at block `lba`,
/// sample `i` (0..587), for tests that check what was read.
void DemoDiscSample(const DemoDiscOptions& options, int lba, int i, short& left, short& right);
