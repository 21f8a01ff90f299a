#pragma once
// Digital playback: the play commands of the main view served by reading the
// disc's audio with the drive's read command and handing it to the sound
// output, instead of the drive's own PLAY AUDIO. A reader thread reads ahead
// in small bursts into a bounded buffer, so no read runs on the user
// interface thread; the position comes from what the output has played.
#include <appcore/MainViewModel.h>
#include <trvextract/RecordRun.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

/// The sound output: 44,100 Hz, 16-bit, stereo little-endian, fed by the
/// player through Pull(). All calls come from the user-interface thread.
class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    /// Starts playing from an empty queue; false when no device can play.
    virtual bool Start() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void Stop() = 0;
    /// Microseconds of audio played since Start.
    virtual long long PlayedUSecs() const = 0;
};

class CDigitalPlayer : public IPlayBackend {
public:
    /// Blocks read per burst and the bound of the read-ahead buffer.
    static constexpr int kBurstBlocks = 13;
    static constexpr int kBufferBlocks = 150;  // two seconds
    static constexpr int kBlockBytes = 2352;

    /// `toc` gives the track and index numbers of the position (the view's
    /// record, which outlives the player).
    CDigitalPlayer(IRecordDrive& drive, IAudioOutput& output, const TOC& toc);
    ~CDigitalPlayer() override;
    CDigitalPlayer(const CDigitalPlayer&) = delete;
    CDigitalPlayer& operator=(const CDigitalPlayer&) = delete;

    // IPlayBackend
    int TestUnitReady() override;
    int PlayMsf(unsigned long start, unsigned long length) override;
    int StopPause(int resume) override;
    int ReadCurPos(SCSI_SQC_CURRENT_POSITION& position) override;
    void ShowScsiError(int status, const std::string& module, const std::string& function,
                       const std::string& command) override;

    /// Up to `max` bytes of audio for the output (any thread); fewer when the
    /// reader has not caught up, 0 at the end.
    std::size_t Pull(std::uint8_t* buffer, std::size_t max);
    /// Every block has been read (or a read failed) and handed out.
    bool Drained() const;
    /// Bytes waiting in the read-ahead buffer.
    std::size_t Buffered() const;
    /// Stops playing for good and releases the drive.
    void Stop();
    bool IsActive() const;
    /// Block reads issued so far (each of up to kBurstBlocks blocks).
    long long ReadCommands() const;

private:
    enum class State { Idle, Playing, Paused, Done, Failed };
    void ReaderLoop();
    void StopReader();

    IRecordDrive& m_drive;
    IAudioOutput& m_output;
    const TOC& m_toc;

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::thread m_reader;
    std::vector<std::uint8_t> m_ring;
    std::size_t m_head = 0;   // next byte to hand out
    std::size_t m_count = 0;  // bytes in the ring
    bool m_quit = false;
    bool m_paused = false;
    bool m_reading = false;   // a read command is in flight
    bool m_readDone = false;  // every block has been read
    bool m_readFailed = false;
    long long m_readCommands = 0;

    State m_state = State::Idle;
    bool m_completedReported = false;
    unsigned long m_start = 0;   // absolute block
    unsigned long m_length = 0;  // blocks
    unsigned long m_nextRead = 0;
    unsigned long long m_handedOut = 0;  // bytes given to the output
};
