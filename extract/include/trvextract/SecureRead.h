#pragma once
// Secure reading: audio read until reads agree, with C2 error pointers,
// defeating the drive's cache, correcting the drive's read offset and
// jitter, and reporting where it could not be sure. Used by the extraction
// run; streams window by window, so memory does not grow with the track.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class IRecordDrive;
class CBnProfile;

enum class SecureReadMode { Burst = 0, Secure = 1, Paranoia = 2 };

/// "burst", "secure", "paranoia".
const char* SecureReadModeName(SecureReadMode mode);
/// False for another word.
bool ParseSecureReadMode(const std::string& word, SecureReadMode& mode);

struct SecureReadSettings {
    SecureReadMode mode = SecureReadMode::Burst;
    int agreeingReads = 2;  // reads that must agree (2..8)
    int maxRereads = 32;    // reads of a block after the first at most (agreeingReads..99)
    bool useC2 = true;      // when the drive reports C2 error pointers
    bool trustC2 = false;   // with C2: a read without C2 bits stands alone (no confirming read)
    bool defeatCache = true;
    int offset = 0;         // read offset correction in samples, -3000..3000
    bool testCopy = false;  // each track read twice, CRCs compared

    /// Profile section "Options\SecureRead" (Mode, AgreeingReads, MaxRereads,
    /// UseC2, TrustC2, DefeatCache, TestCopy) and the drive's own section (ReadOffset);
    /// values out of range are brought into it.
    static SecureReadSettings FromProfile(const CBnProfile& profile, const std::string& driveSection);
    void Clamp();
};

/// Samples [first, end) counted from the start of the track.
struct SuspiciousRange {
    std::uint64_t first = 0, end = 0;
    /// "MM:SS.FF-MM:SS.FF": the frames (1/75 s) of the first and last sample.
    std::string Text() const;
};

/// What the run yields per track.
struct TrackReadReport {
    SecureReadMode mode = SecureReadMode::Burst;
    std::uint32_t copyCrc = 0;  // CRC-32 of the audio as written
    std::uint32_t testCrc = 0;  // test & copy: of the test pass
    bool tested = false;
    int peak = 0;               // highest absolute sample value, 0..32768
    long long reReads = 0;      // block reads beyond those the mode needs
    std::vector<SuspiciousRange> suspicious;
    // AccurateRip checksums, when the row is one whole audio track of the disc.
    bool arValid = false;
    int arEntry = 0;  // the track's entry in the database's answer (its index in the TOC)
    std::uint32_t arV1 = 0, arV2 = 0, arFrame450 = 0;
    bool arHasFrame450 = false;
    bool Trustworthy() const { return suspicious.empty() && (!tested || testCrc == copyCrc); }
    /// Peak as a percentage with one decimal ("98.4").
    std::string PeakText() const;
};

/// CRC-32 (reflected 0xEDB88320, the zlib one) continued over `size` bytes; start with 0.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

/// Reads audio of one drive securely.
class CSecureReader {
public:
    /// `c2` and `cacheKiB` describe the drive (what its capabilities page says).
    CSecureReader(IRecordDrive& drive, const SecureReadSettings& settings, bool c2, int cacheKiB);
    ~CSecureReader();

    /// Blocks Read() takes at most: enough that reading a window again
    /// reaches the disc past the drive's cache.
    int WindowBlocks() const { return m_window; }
    /// Reads the disc's blocks [lba, lba + count) as the disc holds them
    /// (offset corrected) into out (count x 2352 bytes). Samples outside the
    /// disc are silence when the drive cannot overread. Returns 1, or the
    /// status of the read when the drive refused for good (not a medium error).
    int Read(int lba, int count, std::uint8_t* out);

    /// Since construction or ResetCounts: re-reads, and suspicious disc samples (absolute).
    long long ReReads() const { return m_reReads; }
    const std::vector<SuspiciousRange>& Suspicious() const { return m_suspicious; }
    void ResetCounts()
    {
        m_reReads = 0;
        m_suspicious.clear();
    }
    bool UsesC2() const { return m_c2; }

private:
    struct Chunk;
    // A chunk of the next window, read ahead to reach past the cache.
    struct Ahead {
        int first = 0;  // kChunk blocks from here
        std::vector<std::uint8_t> data;  // as the drive answered (with C2 bits when used)
    };
    void SecureSectors(int first, int count, std::uint8_t* out, std::vector<char>& suspicious);
    void ReadChunk(Chunk& chunk, int pass);
    void AddRead(Chunk& chunk, int pass, const std::uint8_t* data);
    bool TakeAhead(Chunk& chunk);
    void ReachPastCache(int first, int count, int from, int n);
    bool Cached(int first, int count) const;
    void ReadElsewhere(int first, int count, int from, int n);
    int ReadAudio(int lba, int count, std::uint8_t* out, bool c2);
    void AddSuspicious(std::uint64_t first, std::uint64_t end);

    IRecordDrive& m_drive;
    SecureReadSettings m_s;
    bool m_c2 = false;
    int m_cacheBlocks = 0;
    int m_window = 27;
    int m_fatalStatus = 1;
    long long m_reReads = 0;
    std::vector<SuspiciousRange> m_suspicious;
    std::vector<std::uint8_t> m_io;  // one command's answer
    // What the drive's cache holds, as far as the reads tell (when it is to
    // be defeated): the blocks read from the disc last, oldest first.
    std::deque<int> m_cacheOrder;
    std::unordered_set<int> m_cached;
    // Secure mode reaches past the cache by reading the next window's first
    // chunks ahead (they are its first reads), rather than blocks it throws away.
    int m_next = 0;  // the drive block the next window most likely starts at
    std::deque<Ahead> m_ahead;  // consecutive chunks from m_ahead.front().first
    // Paranoia: the last blocks already settled before the chunk being read
    // (their first drive block and bytes). A read that covers them is placed
    // by them: the audio stays continuous from chunk to chunk.
    int m_anchorFirst = 0;
    std::vector<std::uint8_t> m_anchor;
};
