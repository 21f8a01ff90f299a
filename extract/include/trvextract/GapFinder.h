#pragma once
// Finds where each track's pre-gap (index 00) and its later indexes (02 and
// up) begin, and whether it was mastered with pre-emphasis, from the Q
// sub-channel the drive delivers with each block.
#include <trvextract/RecordRun.h>

#include <cstdint>
#include <vector>

struct TOC;

/// One track's indexes. Block addresses are counted from the start of the
/// program area (TOC start - 150).
struct TrackGaps {
    int track = 0;           // track number
    int start = 0;           // INDEX 01, from the TOC
    int pregapStart = 0;     // INDEX 00; equal to `start` when the track has no pre-gap
    std::vector<int> indexes;  // INDEX 02, 03, ... in order
    bool preEmphasis = false;  // the Q control bit of INDEX 01
    bool found = false;        // the Q sub-channel answered for this track
    int PregapBlocks() const { return start - pregapStart; }
};

/// The Q sub-channel as a drive delivers it (formatted, 16 bytes), decoded.
struct QPosition {
    int track = 0;
    int index = 0;
    int control = 0;
    int lba = 0;  // from the absolute time
};
/// False when the bytes carry no position (ADR other than 1, bad BCD).
bool DecodeQPosition(const std::uint8_t* q, QPosition& out);

class CGapFinder {
public:
    explicit CGapFinder(IRecordDrive& drive) : m_drive(drive) {}

    /// The indexes of every audio track of the disc. Returns 1 when the drive
    /// answered with Q for every audio track, 0 when it answered for none
    /// (the drive cannot read Q: every track keeps its TOC start, no pre-gap),
    /// 2 when some tracks could not be searched (those have `found` false).
    int Find(const TOC& toc, std::vector<TrackGaps>& out);
    /// Q reads the search sent (tests, the log).
    int Reads() const { return m_reads; }

private:
    // The Q of a block in [lo, hi], trying neighbours when a read fails or
    // carries no position; false when none of them answers.
    bool PositionNear(int lba, int lo, int hi, QPosition& q);
    // The first block of [lo, hi] for which `belongs` holds, given that it
    // holds for hi and, once it holds, for every later block. -1 when the
    // drive stopped answering.
    template <typename Pred>
    int FirstBlock(int lo, int hi, Pred belongs);

    IRecordDrive& m_drive;
    int m_reads = 0;
};
