#pragma once
/// @file
/// Faults a virtual drive can be given so that it misbehaves like real drives:
/// a read offset, jitter, damaged sectors (with or without C2 error pointers),
/// a read cache and a slow mechanism. Every random choice comes from the seed,
/// so a run replays exactly.
#include <cstdint>
#include <string>
#include <vector>

/// What a damaged sector does when it is read.
enum class DamageKind {
    Flaky,       // random wrong samples on a share of the reads, different each time
    Wrong,       // the same wrong samples on every read
    Unreadable,  // MEDIUM ERROR (3/11h/00h) after a delay
};

struct DamageRange {
    int first = 0;  // block address (physical sector of the disc)
    int count = 1;
    DamageKind kind = DamageKind::Flaky;
};

struct DriveFaults {
    std::uint64_t seed = 1;
    /// Read offset in samples: positive means the drive delivers data from
    /// that many samples earlier than asked (the correction a ripper applies).
    int offset = 0;
    /// Reads of the lead-in (negative addresses) and the lead-out are answered
    /// (with silence and the audio the offset shifts into them).
    bool overread = false;
    /// A read that does not continue the previous one starts up to this many
    /// samples off (half of them exactly on the address, the others at a
    /// random distance); a continuing read keeps the previous one's position.
    int jitter = 0;
    std::vector<DamageRange> damage;
    /// Share of the disc's sectors (percent) damaged at random places, of the kind given.
    double scatterPercent = 0;
    DamageKind scatterKind = DamageKind::Flaky;
    /// Share (percent) of the reads of a flaky sector that come back wrong.
    int flakyReadsPercent = 50;
    /// The drive reports C2 error pointers; it misses this share (percent) of the wrong bytes.
    bool c2 = false;
    int c2MissPercent = 0;
    /// Read cache in KiB (0: none), and whether a FUA read bypasses it.
    int cacheKiB = 0;
    bool fua = false;
    /// Mechanism: microseconds per sector read, a spin-up delay before the
    /// first read, the time an unreadable sector takes to fail.
    int sectorDelayUs = 0;
    int spinUpMs = 0;
    int errorDelayMs = 200;

    /// True when any fault changes what a read delivers or how long it takes.
    bool Any() const
    {
        return offset != 0 || overread || jitter != 0 || !damage.empty() || scatterPercent > 0 || c2 ||
               cacheKiB != 0 || sectorDelayUs != 0 || spinUpMs != 0;
    }
};

/// Reads one fault statement (its words, the keyword first, any case):
///   SEED <n>
///   OFFSET <samples -3000..3000> [OVERREAD]
///   JITTER <samples 0..3000>
///   DAMAGE <first block> <blocks> FLAKY|WRONG|UNREADABLE    (blocks or mm:ss:ff)
///   SCATTER <percent> FLAKY|WRONG|UNREADABLE
///   FLAKYREADS <percent>
///   C2 [MISS <percent>]
///   CACHE <KiB> [FUA]
///   SPEED <factor>            (a sector takes 1/(75 x factor) s)
///   DELAY <microseconds per sector>
///   SPINUP <ms>
///   ERRORDELAY <ms>
/// False with a reason in `error`.
bool ParseDriveFaultStatement(const std::vector<std::string>& words, DriveFaults& faults, std::string& error);
/// Reads statements separated by ';' or new lines (the environment variable's form).
bool ParseDriveFaults(const std::string& text, DriveFaults& faults, std::string& error);
