#pragma once
/// @file
/// A software MMC drive that serves a disc image through the device seam,
/// and the disc image it serves (CUE sheets with BINARY or WAVE files).
#include <bnacmd/DriveFaults.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/Srb.h>

#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

class CFlacReader;

/// Track modes a CUE sheet may name.
enum class CueTrackMode { Audio, Mode1_2048, Mode1_2352, Mode2_2336, Mode2_2352 };

struct DiscTrack {
    int number = 0;              // 1..99
    CueTrackMode mode = CueTrackMode::Audio;
    std::uint8_t control = 0;    // Q control nibble: 4 data, 1 pre-emphasis, 2 copy permitted, 8 four channels
    int start = 0;               // block address of INDEX 01
    int pregapStart = 0;         // block address of INDEX 00 (or of the PREGAP); == start when none
    std::vector<int> indexes;    // block addresses of INDEX 01, 02, ...
    std::string isrc;            // 12 characters or empty
    int session = 1;             // 1..99
    // CD-Text of the track (empty when the image has none).
    std::string title, performer, songwriter;
    bool IsAudio() const { return mode == CueTrackMode::Audio; }
};

/// The disc's own CD-Text (pack types 80h-82h of block 0).
struct DiscCdText {
    std::string title, performer, songwriter;
};

/// The longest disc an image may describe: 100 minutes, what a TOC can address.
inline constexpr int kMaxDiscBlocks = 100 * 60 * 75;
/// Blocks between the end of one session's program area and the pre-gap of
/// the next session's first track: lead-out 6,750 plus lead-in 4,500.
inline constexpr int kSessionGapBlocks = 6750 + 4500;

/// A disc: its tracks, lead-out, catalogue number, and the sectors behind them.
class CDiscImage {
public:
    /// Reads a CUE sheet as other CD tools write them: a sheet that is not
    /// valid UTF-8 is read as CP1252; a FILE name not found as written is
    /// looked for with a backslash as the folder separator and then without regard
    /// to case (one match only); FILE ... WAVE may hold FLAC data (so may
    /// FILE ... FLAC); an ISRC written with hyphens is taken without them; a
    /// track's INDEX 00 may lie at the end of the previous FILE.
    /// On failure returns null and sets `error` to
    /// "<file>:<line>: <reason>" (line 0 when the fault is not on one line).
    static std::shared_ptr<CDiscImage> LoadCue(const std::string& cuePath, std::string& error);
    /// Reads a small text description of a disc with generated contents, one
    /// statement a line ("#" starts a comment):
    ///   FIRST <n>                      number of the first track (1 by default)
    ///   CATALOG <13 digits>
    ///   SESSION [<n>]                  the following tracks start a new session
    ///   AUDIO <length> [PREGAP <length>] [ISRC <12 characters>]
    ///   DATA <length> [PREGAP <length>]
    /// Lengths are blocks or mm:ss:ff. Errors read like those of LoadCue.
    static std::shared_ptr<CDiscImage> LoadDescription(const std::string& path, std::string& error);
    /// LoadCue for "*.cue" (any case), LoadDescription for anything else.
    static std::shared_ptr<CDiscImage> Load(const std::string& path, std::string& error);

    const std::vector<DiscTrack>& Tracks() const { return m_tracks; }
    int FirstTrack() const { return m_tracks.empty() ? 1 : m_tracks.front().number; }
    int LastTrack() const { return m_tracks.empty() ? 0 : m_tracks.back().number; }
    int LeadOut() const { return m_leadOut; }
    const std::string& Mcn() const { return m_mcn; }
    const std::string& Path() const { return m_path; }
    /// The disc's CD-Text; HasCdText() when the disc or any track has some.
    const DiscCdText& CdText() const { return m_cdText; }
    bool HasCdText() const;
    /// What the loader read over or repaired in the image (an ISRC it could
    /// not use, ...), one line each, for the trace.
    const std::vector<std::string>& Warnings() const { return m_warnings; }
    /// The faults the image asks its drive to have ("FAULT ..." lines of a
    /// description, "REM FAULT ..." lines of a CUE sheet).
    const DriveFaults& Faults() const { return m_faults; }
    /// Number of the last session (1 for a single-session disc).
    int LastSession() const { return m_tracks.empty() ? 1 : m_tracks.back().session; }
    /// Start of the lead-out of a session (the block after its last track).
    int SessionLeadOut(int session) const;
    /// The track that holds the block (its pre-gap included); null outside
    /// the program area and between two sessions.
    const DiscTrack* TrackAt(int lba) const;
    /// True when every block of [lba, lba + count) lies in a program area
    /// (not before the disc, past its end, or in the gap between sessions).
    bool Readable(int lba, int count) const;
    /// The index number of the block within its track (0 in the pre-gap).
    int IndexAt(const DiscTrack& track, int lba) const;
    /// Writes the raw 2352-byte sector of a block (audio little-endian;
    /// data sectors with sync and header). False outside the program area or
    /// when the file cannot deliver the whole sector (read error, file cut short).
    bool ReadRaw(int lba, std::uint8_t* out) const;
    /// Writes `count` raw sectors, `stride` bytes apart (2352 or more). A run
    /// of 2352-byte sectors from one file is read with one positioned read.
    /// On failure returns false with `failedLba` set to the first block that
    /// could not be read.
    bool ReadRawRun(int lba, int count, std::uint8_t* out, std::size_t stride, int& failedLba) const;

    /// Builds a disc in memory (tests): tracks with their lengths, audio
    /// generated from the block address.
    struct SyntheticTrack {
        int blocks = 0;
        bool data = false;
        int pregap = 0;
        std::string isrc;
        int session = 1;  // a track in a later session starts after the session gap
    };
    static std::shared_ptr<CDiscImage> Synthetic(const std::vector<SyntheticTrack>& tracks, int firstTrack = 1,
                                                 const std::string& mcn = std::string());
    /// The synthetic audio of a block: 588 stereo samples derived from the address.
    static void SyntheticAudio(int lba, std::uint8_t* out);

private:
    struct Extent {  // one run of blocks from one file
        int firstLba = 0;
        int blocks = 0;
        int fileIndex = -1;  // -1: silence (pre-gap not in a file) or synthetic
        long long offset = 0;
        int sectorSize = 2352;
        CueTrackMode mode = CueTrackMode::Audio;
        bool synthetic = false;
    };
    struct Fd {  // an open descriptor, closed with its owner
        int fd = -1;
        Fd() = default;
        explicit Fd(int f) : fd(f) {}
        Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
        Fd& operator=(Fd&& o) noexcept;
        Fd(const Fd&) = delete;
        Fd& operator=(const Fd&) = delete;
        ~Fd();
    };
    struct File {
        std::string path;
        Fd fd;                     // read with pread only, so readers need no lock
        long long dataOffset = 0;  // start of the samples (WAVE) or 0
        long long dataSize = 0;
        std::shared_ptr<CFlacReader> flac;  // set when the audio is FLAC: positioned reads decode it
    };
    const Extent* ExtentAt(int lba) const;
    static bool ReadFile(const File& f, std::uint8_t* out, std::size_t size, long long offset, std::size_t& got);
    std::vector<DiscTrack> m_tracks;
    std::vector<Extent> m_extents;
    std::vector<File> m_files;
    std::vector<int> m_sessionLeadOuts;  // [session - 1]
    int m_leadOut = 0;
    std::string m_mcn;
    std::string m_path;
    DiscCdText m_cdText;
    std::vector<std::string> m_warnings;
    DriveFaults m_faults;
    friend class CueSheetParser;
};

/// What a virtual drive presents itself as.
struct VirtualPersonality {
    std::string vendor = "TROVAST";
    std::string product = "VIRTUAL CD-ROM";
    std::string revision = "1.00";
    std::string vendorSpecific = "disc image";
    std::uint8_t ansiVersion = 0;      // 0 MMC/ATAPI
    std::uint8_t inquiryByte7 = 0x00;
    bool hasPage2A = true;
    // Contents of page 2Ah.
    bool cdrRead = true, audioPlay = true, cddaSupported = true, cddaAccurate = true;
    bool isrc = true, upc = true, barcode = false;
    std::uint16_t maxSpeedKBs = 7056, bufferKB = 2048;
    bool sonySpeedPage = false;        // page 31h
    bool philipsByteOrder = false;     // READ(10) audio comes big-endian
    std::uint8_t audioDensity = 0x00;  // density that READ(10) needs for audio (82h for some drives)
    std::uint16_t blockSize = 2048;    // current block length
    std::uint8_t density = 0x00;       // current density code
    /// Opcodes the drive accepts; all by default.
    std::bitset<256> accepted = std::bitset<256>().set();

    /// A personality that speaks one read command only: 0x08, 0x28, 0xD4, 0xD8 or 0xBE.
    static VirtualPersonality OnlyReadCommand(std::uint8_t opcode);
};

/// One CDB the drive received.
struct VirtualCdbLogEntry {
    std::vector<std::uint8_t> cdb;
    ScsiDirection direction = ScsiDirection::None;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> dataOut;  // the parameter list of a data-out command
};

/// The virtual MMC drive.
class CVirtualDrive {
public:
    explicit CVirtualDrive(std::shared_ptr<CDiscImage> disc, VirtualPersonality personality = {});

    /// Runs one command (the seam's Execute).
    ScsiReply Execute(const ScsiRequest& request);

    // Injected faults.
    /// The next `tests` TEST UNIT READY commands answer NOT READY with the
    /// given ASC/ASCQ (04h/01h: becoming ready); media commands meanwhile too.
    void FailNotReady(int tests, std::uint8_t asc = 0x04, std::uint8_t ascq = 0x01);
    /// No medium (tray closed, nothing in it) while set.
    void SetNoMedium(bool noMedium);
    /// Reads touching `lba` fail with MEDIUM ERROR for `attempts` commands.
    void FailMedium(int lba, int attempts);
    /// The next `commands` data-in answers deliver `missingBytes` fewer bytes than asked.
    void ShortAnswers(int commands, std::uint32_t missingBytes);
    /// Gives the drive a set of faults (replacing the image's own); the
    /// random state starts again from the seed.
    void SetFaults(const DriveFaults& faults);
    const DriveFaults& Faults() const { return m_faults; }
    /// Blocks that are damaged (sorted, from DAMAGE and SCATTER), with their kind.
    const std::map<int, DamageKind>& DamagedBlocks() const { return m_damaged; }

    // State.
    /// The most recent commands received, oldest first: at least the last
    /// kLogKeep of them (older ones are dropped, so that ripping a whole image
    /// does not grow the log without bound).
    static constexpr std::size_t kLogKeep = 1024;
    const std::vector<VirtualCdbLogEntry>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    VirtualPersonality& Personality() { return m_p; }
    const std::shared_ptr<CDiscImage>& Disc() const { return m_disc; }
    bool TrayOpen() const { return m_trayOpen; }
    bool Locked() const { return m_locked; }
    std::uint16_t ReadSpeedKBs() const { return m_readSpeed; }
    /// Bytes the drive has written into answer buffers and scratch blocks,
    /// counting every copy (a block read straight into the caller's buffer counts once).
    std::uint64_t BytesCopied() const { return m_bytesCopied; }
    /// Audio blocks READ CD delivered on a drive with faults (cache hits included).
    std::uint64_t BlocksDelivered() const { return m_blocksDelivered; }
    /// Audio status of sub-channel Q: 11h playing, 12h paused, 13h completed, 15h none.
    std::uint8_t AudioStatus();
    /// The current play or head position (block address).
    int Position();
    /// The host adapter, target and LUN the drive is listed under.
    IOCTL_DRIVE address{0, 0, 0};

private:
    using Reply = ScsiReply;
    struct Answer;
    Reply Dispatch(const ScsiRequest& r);
    Reply Check(ScsiSense sense, std::uint32_t info = 0);
    bool MediumReady(Reply& reply);
    void UpdatePlay();

    Reply Inquiry(const ScsiRequest& r);
    Reply TestUnitReady(const ScsiRequest& r);
    Reply ReadToc(const ScsiRequest& r);
    void FullToc(std::vector<std::uint8_t>& answer, int firstSession);
    Reply ReadSubChannel(const ScsiRequest& r);
    Reply ReadTrackInformation(const ScsiRequest& r);
    Reply ReadCapacity(const ScsiRequest& r);
    Reply ModeSense(const ScsiRequest& r, bool ten);
    Reply ModeSelect(const ScsiRequest& r, bool ten);
    Reply SetCdSpeed(const ScsiRequest& r);
    Reply ReadBlocks(const ScsiRequest& r, int lba, int count, bool vendorAudio);
    Reply ReadD8(const ScsiRequest& r);
    Reply ReadCd(const ScsiRequest& r);
    Reply PlayAudioMsf(const ScsiRequest& r);
    Reply PauseResume(const ScsiRequest& r);
    Reply PreventAllow(const ScsiRequest& r);
    Reply StartStopUnit(const ScsiRequest& r);

    std::vector<std::uint8_t> ModePage(std::uint8_t page);
    bool MediumErrorAt(int lba, int count, Reply& reply);
    void FormattedQ(int lba, std::uint8_t* q);
    Reply Deliver(const ScsiRequest& r, const std::uint8_t* data, std::uint32_t size);
    // Faults (VirtualDriveFaults.cpp).
    bool FaultyRead(const ScsiRequest& r, int lba, int count, int sub, int errorField, Reply& reply);
    void FuaRead(int lba, int count);
    void Wait(int sectors);
    std::uint64_t Random();
    void Corrupt(int block, std::uint64_t nonce, std::uint8_t* sector, std::uint8_t* wrong) const;

    std::shared_ptr<CDiscImage> m_disc;
    VirtualPersonality m_p;
    std::vector<VirtualCdbLogEntry> m_log;
    bool m_trayOpen = false;
    bool m_noMedium = false;
    bool m_locked = false;
    int m_notReadyTests = 0;
    ScsiSense m_notReadySense{2, 0x04, 0x01};
    std::map<int, int> m_mediumErrors;
    int m_shortCommands = 0;
    std::uint32_t m_shortBytes = 0;
    std::uint16_t m_readSpeed = 0xFFFF;
    std::uint8_t m_sonySpeedCode = 0xFF;
    // Play state.
    std::uint8_t m_audioStatus = 0x15;
    int m_playPos = 0;  // block address where playback (re)started or stopped
    int m_playEnd = 0;  // first block after the range
    std::uint64_t m_playTick = 0;
    int m_head = 0;
    std::uint64_t m_bytesCopied = 0;
    std::uint64_t m_blocksDelivered = 0;
    // Fault state.
    DriveFaults m_faults;
    std::map<int, DamageKind> m_damaged;
    std::uint64_t m_rng = 0;
    long long m_nextRead = -1;  // the address that continues the previous read
    int m_jitterShift = 0;
    bool m_spunUp = false;
    std::uint64_t m_delayDebtUs = 0;
    std::deque<std::pair<int, std::uint64_t>> m_cacheOrder;  // (block, m_sectorsRead when read), oldest first
    std::uint64_t m_sectorsRead = 0;
    std::unordered_map<int, std::uint64_t> m_cache;         // block -> nonce of the read it keeps
};

/// A seam handle on a virtual drive.
std::unique_ptr<IScsiDevice> OpenVirtualDevice(std::shared_ptr<CVirtualDrive> drive);
