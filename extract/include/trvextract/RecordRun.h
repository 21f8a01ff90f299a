#pragma once
// The extraction run: one row of the disc's table into one audio file.
#include <trvextract/RecordProgressDlg.h>
#include <trvextract/SecureRead.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct TOC;
class COutput;
namespace bncddb {
class ArShiftedSums;
}
class CReplayGainMeter;
struct CoverImage;

/// What the run needs from the drive. Statuses follow the drive library: 1 =
/// done, anything else failed.
class IRecordDrive {
public:
    virtual ~IRecordDrive() = default;
    virtual int TestUnitReady() = 0;
    virtual int SetCDSpeed(std::uint8_t speed) = 0;
    /// audio 1: 2352-byte audio blocks; 0: back to the drive's own block size.
    virtual int SetReadMode(std::uint8_t audio) = 0;
    virtual int ReadCD(std::uint32_t lba, std::uint32_t count, std::uint8_t* buffer, std::uint16_t blockSize) = 0;
    /// The decoded sense data of the last command.
    virtual RecordReadError GetScsiError() = 0;
    /// Shows the decoded error of the last command in the drive library's box.
    virtual void ShowScsiError(int status, const char* module, const char* function, const char* action) = 0;
    /// A virtual drive serves an image: always ready, so the spin-up wait is skipped.
    virtual bool IsVirtual() { return false; }
    /// READ CD of audio at a signed address (negative: the lead-in), with the
    /// 294 bytes of C2 error pointers after each block's 2352 when `c2`.
    virtual int ReadAudio(std::int32_t lba, std::uint32_t count, std::uint8_t* buffer, bool c2)
    {
        return c2 ? 0 : ReadCD(static_cast<std::uint32_t>(lba), count, buffer, 2352);
    }
    /// What the drive's capabilities page reports: C2 error pointers, and its buffer in KiB.
    virtual bool ReportsC2() { return false; }
    virtual int CacheKiB() { return 0; }
    /// The drive's own profile section (its read offset lives there); empty when none.
    virtual std::string ProfileSection() { return {}; }
    /// The formatted Q sub-channel (16 bytes) of an audio block, read with
    /// it by READ CD; 1 when the drive delivered it.
    virtual int ReadQ(std::int32_t /*lba*/, std::uint8_t* /*q*/) { return 0; }
};

/// Results of Record besides the count of failed reads.
enum : int {
    RECORD_CANCEL = -1,
    RECORD_CANCEL_ALL = -2,
    RECORD_ERROR = -3,
    RECORD_CANT_CREATE_WAV = -4,
    RECORD_TEST_READ_FAILED = -5,
    RECORD_ENCODER_OPEN = -102,
    RECORD_ENCODER_ERROR = -103,
    RECORD_ENCODER_CLOSE = -104,
};

/// One job of the run.
struct RecordJob {
    CRecordProgressDlg* pProgress = nullptr;  // owned by the caller
    std::string strFile;                      // full path of the output file
    std::int32_t nStart = 0;                  // first block, counted from the row's start
    std::int32_t nLength = 0;                 // blocks to read
    std::int32_t nRow = 0;                    // row of the table
    std::uint8_t byMode = 0;     // 0 WAV; 1 encode while reading; 2 WAV then encode; 3 as 2, then delete the WAV
    std::uint8_t byEncoder = 2;  // 1 BLADE, 2 LAME, 3 GOGO, 4 VORBIS
    std::int32_t nBitrate = 192;
    std::int32_t bStartDrive = 0;
    std::int32_t nTrackNo = 1;
    std::int32_t nTrackCount = 0;
    bool bNewFile = false;       // the output (and the encoded file) must be new: part files
    // What the table knows of the row.
    std::string strRowName;          // e.g. "Track 03"
    std::uint32_t dwRowStart = 150;  // the row's absolute start frame
    const TOC* pToc = nullptr;       // the disc, for the tags (may be null)
    int nTrackIndex = 0;             // the row's track entry
    CReplayGainMeter* pGain = nullptr;  // hears every sample read (may be null)
    const CoverImage* pCover = nullptr;  // the front cover the encoded file embeds (may be null)
};

/// The disc's audio tracks as AccurateRip counts them (start and length in
/// samples, first and last), and each one's index in the TOC.
std::vector<int> ArAudioTracks(const TOC& toc, std::vector<std::int64_t>* starts = nullptr,
                               std::vector<std::uint64_t>* samples = nullptr);

class CRecordRun {
public:
    /// `trace` may be null.
    CRecordRun(IRecordDrive& drive, COutput* trace);
    ~CRecordRun();

    /// 0 or more: success, the number of failed reads; negative: RECORD_*.
    int Record(const RecordJob& job);

    /// How the audio is read; without this, the profile decides (section
    /// "Options\SecureRead" and the drive's own section for its read offset).
    void SetSecureSettings(const SecureReadSettings& settings)
    {
        m_secure = settings;
        m_secureSet = true;
    }
    /// What the last Record read: CRCs, peak, re-reads, suspicious ranges.
    const TrackReadReport& LastReport() const { return m_report; }
    /// Rows read since construction whose audio could not all be read with
    /// certainty (suspicious ranges or a test & copy CRC mismatch), with their report.
    const std::vector<std::pair<std::string, TrackReadReport>>& Untrustworthy() const { return m_untrustworthy; }
    /// Every row recorded since construction: its track index in the TOC and its report.
    const std::vector<std::pair<int, TrackReadReport>>& Reports() const { return m_reports; }
    /// The v1 checksums of the audio tracks read so far at every shift of a
    /// pressing offset (null before a row of a disc was read), and the TOC
    /// index of each of its tracks.
    const bncddb::ArShiftedSums* ShiftedSums() const { return m_shifted.get(); }
    const std::vector<int>& ShiftedTracks() const { return m_shiftedTracks; }

    /// Bytes of the read buffer: 27 blocks.
    static constexpr std::size_t kBufferBytes = 27 * 2352;
    /// Whether a failed read with this sense data is not worth a retry.
    static bool IsFinalReadError(const RecordReadError& e);

private:
    void Trace(const std::string& line);

    IRecordDrive& m_drive;
    COutput* m_trace;
    SecureReadSettings m_secure;
    bool m_secureSet = false;
    TrackReadReport m_report;
    std::vector<std::pair<std::string, TrackReadReport>> m_untrustworthy;
    std::vector<std::pair<int, TrackReadReport>> m_reports;
    std::unique_ptr<bncddb::ArShiftedSums> m_shifted;
    std::vector<int> m_shiftedTracks;
    std::vector<std::int64_t> m_shiftedStarts;
};
