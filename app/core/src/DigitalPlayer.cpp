/*
 * Plays a range of CD blocks: a background thread reads them into a ring buffer in bursts, and
 * Pull hands the bytes out in order. PlayMsf prepares the drive, the state, the output and then
 * the reader; Stop undoes this and also runs first in each new play. One mutex guards the ring and
 * its counters, and the condition variable wakes the reader and a caller waiting to pause.
 * ReadCurPos works out the position from the time the output has played, and it is also where the
 * end of a play is noticed.
 */
#include <appcore/DigitalPlayer.h>

#include <algorithm>
#include <cstring>

namespace {
constexpr int kStatusOk = 1;
// Audio status codes of the sub-channel position (as a drive reports them).
constexpr std::uint8_t kPlaying = 0x11;
constexpr std::uint8_t kPaused = 0x12;
constexpr std::uint8_t kCompleted = 0x13;
constexpr std::uint8_t kStoppedByError = 0x14;
constexpr std::uint8_t kNoStatus = 0x15;
}  // namespace

CDigitalPlayer::CDigitalPlayer(IRecordDrive& drive, IAudioOutput& output, const TOC& toc)
    : m_drive(drive), m_output(output), m_toc(toc)
{
    // Positions in the ring wrap by this size. It must hold at least one burst, or the reader
    // would wait for room forever.
    m_ring.resize(static_cast<std::size_t>(kBufferBlocks) * kBlockBytes);
}

CDigitalPlayer::~CDigitalPlayer() { Stop(); }

// Must be called without the mutex held, since the reader needs it to see m_quit and leave. The
// join also waits for a ReadCD in flight.
void CDigitalPlayer::StopReader()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_cv.notify_all();
    if (m_reader.joinable()) m_reader.join();
}

void CDigitalPlayer::Stop()
{
    // ReadCurPos sets Done or Failed before it calls Stop, so the state alone would miss a play
    // whose reader is still there to be joined.
    const bool wasActive = m_reader.joinable() || m_state == State::Playing || m_state == State::Paused;
    StopReader();
    if (wasActive) {
        m_output.Stop();
        m_drive.SetReadMode(0);  // give the drive back its own block size
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state = State::Idle;
    m_count = 0;
    m_head = 0;
}

bool CDigitalPlayer::IsActive() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state == State::Playing || m_state == State::Paused;
}

long long CDigitalPlayer::ReadCommands() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readCommands;
}

bool CDigitalPlayer::Drained() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_readDone && m_count == 0;
}

std::size_t CDigitalPlayer::Buffered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}

int CDigitalPlayer::TestUnitReady()
{
    // A new play follows: the reader lets go of the drive first.
    Stop();
    return m_drive.TestUnitReady();
}

int CDigitalPlayer::PlayMsf(unsigned long start, unsigned long length)
{
    Stop();
    // A start below the lead-in would wrap around when ReaderLoop subtracts kLeadIn, and a zero
    // length would leave nothing to read.
    if (start < static_cast<unsigned long>(CMSF::kLeadIn) || length == 0) return 0;
    const int mode = m_drive.SetReadMode(1);
    if (mode != kStatusOk) return mode;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_start = start;
        m_length = length;
        m_nextRead = start;
        m_handedOut = 0;
        m_head = m_count = 0;
        // m_quit is still set from the last StopReader; left so, the new reader would leave its
        // loop at once.
        m_quit = m_paused = m_reading = m_readDone = m_readFailed = false;
        m_completedReported = false;
        m_state = State::Playing;
    }
    if (!m_output.Start()) {
        m_drive.SetReadMode(0);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = State::Idle;
        return 0;
    }
    m_reader = std::thread(&CDigitalPlayer::ReaderLoop, this);
    return kStatusOk;
}

void CDigitalPlayer::ReaderLoop()
{
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kBurstBlocks) * kBlockBytes);
    std::unique_lock<std::mutex> lock(m_mutex);
    const std::size_t burstBytes = buffer.size();
    while (true) {
        // Room for a whole burst is awaited even when the last one is shorter. After m_readDone
        // the thread sleeps here until StopReader sets m_quit.
        m_cv.wait(lock, [&] { return m_quit || (!m_paused && !m_readDone && m_ring.size() - m_count >= burstBytes); });
        if (m_quit) break;
        const unsigned long end = m_start + m_length;
        const auto blocks = static_cast<std::uint32_t>(std::min<unsigned long>(kBurstBlocks, end - m_nextRead));
        const std::uint32_t lba = static_cast<std::uint32_t>(m_nextRead - CMSF::kLeadIn);
        m_reading = true;
        // Without the lock, Pull can go on emptying the ring during the read. The data goes to a
        // local buffer, and m_reading tells StopPause that the drive is in use.
        lock.unlock();
        const int status = m_drive.ReadCD(lba, blocks, buffer.data(), kBlockBytes);
        lock.lock();
        m_reading = false;
        ++m_readCommands;
        if (status != kStatusOk) {
            m_readFailed = true;
            m_readDone = true;
        } else {
            const std::size_t bytes = static_cast<std::size_t>(blocks) * kBlockBytes;
            // The free space may wrap: in a ring of 10 bytes with head 7 and count 2 the tail is
            // 9, so 4 new bytes go as 1 at 9 and 3 at 0.
            std::size_t tail = (m_head + m_count) % m_ring.size();
            for (std::size_t done = 0; done < bytes;) {
                const std::size_t n = std::min(bytes - done, m_ring.size() - tail);
                std::memcpy(m_ring.data() + tail, buffer.data() + done, n);
                done += n;
                tail = (tail + n) % m_ring.size();
            }
            m_count += bytes;
            m_nextRead += blocks;
            if (m_nextRead >= end) m_readDone = true;
        }
        m_cv.notify_all();
    }
}

std::size_t CDigitalPlayer::Pull(std::uint8_t* out, std::size_t max)
{
    std::size_t given = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state != State::Playing) return 0;
        const std::size_t n = std::min(max, m_count);
        while (given < n) {
            const std::size_t part = std::min(n - given, m_ring.size() - m_head);
            std::memcpy(out + given, m_ring.data() + m_head, part);
            given += part;
            m_head = (m_head + part) % m_ring.size();
        }
        m_count -= given;
        m_handedOut += given;
    }
    if (given) m_cv.notify_all();
    return given;
}

int CDigitalPlayer::StopPause(int resume)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (resume == 0) {
        if (m_state != State::Playing) return -4;
        m_paused = true;
        m_state = State::Paused;
        // The drive is free once the read in flight has ended.
        m_cv.wait(lock, [&] { return !m_reading; });
        lock.unlock();
        m_output.Suspend();
        return kStatusOk;
    }
    if (m_state != State::Paused) return -5;
    m_paused = false;
    m_state = State::Playing;
    lock.unlock();
    m_cv.notify_all();
    m_output.Resume();
    return kStatusOk;
}

int CDigitalPlayer::ReadCurPos(SCSI_SQC_CURRENT_POSITION& position)
{
    std::memset(&position, 0, sizeof position);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == State::Idle) {
        position.byAudioStatus = kNoStatus;
        return kStatusOk;
    }
    // What the output has played, never beyond what it was given.
    const long long playedBlocks = (m_output.PlayedUSecs() * CMSF::kFramesPerSecond + 500000) / 1000000;
    const auto handedBlocks = static_cast<long long>(m_handedOut / kBlockBytes);
    // The played time was rounded to the nearest block: at 75 blocks a second, 20,000 microseconds
    // are 1.5 blocks and count as 2. The clamp keeps rounding or a clock running ahead from
    // passing the blocks handed out or the length asked for.
    const long long blocks = std::clamp<long long>(playedBlocks, 0, std::min<long long>(handedBlocks, m_length));

    // The last block must have been played, not just handed out. After a failed read the full
    // length can't be reached, so an empty ring is enough.
    if (m_state == State::Playing && m_readDone && m_count == 0 &&
        (blocks >= static_cast<long long>(m_length) || m_readFailed)) {
        m_state = m_readFailed ? State::Failed : State::Done;
    }
    const unsigned long absolute = m_start + static_cast<unsigned long>(blocks);
    switch (m_state) {
    case State::Playing: position.byAudioStatus = kPlaying; break;
    case State::Paused: position.byAudioStatus = kPaused; break;
    case State::Failed: position.byAudioStatus = kStoppedByError; break;
    // Only Done gets here, as Idle returned above. Stop below then makes the state Idle, so the
    // next call reports kNoStatus.
    default:
        position.byAudioStatus = m_completedReported ? kNoStatus : kCompleted;
        m_completedReported = true;
        break;
    }
    position.dwAbsolute = static_cast<std::uint32_t>(absolute);
    // Track and index of the position, as the sub-channel would give them.
    for (int j = 0; j < m_toc.byTracks && j < 99; ++j) {
        const TOC_TRACK& t = m_toc.track[j];
        if (absolute < t.msfStart.GetB() || absolute > t.msfEnd.GetB()) continue;
        // The gap in index 0 of entry j counts for the track after it: inside the gap of entry 0
        // the position is track 2, index 0.
        const TOC_INDEX& pregap = t.index[0];
        const unsigned long gapStart = pregap.msfStart.GetB();
        if (pregap.msfLength.GetB() && absolute >= gapStart && absolute < gapStart + pregap.msfLength.GetB()) {
            position.byTrack = static_cast<std::uint8_t>(j + 2);
            position.byIndex = 0;
            position.dwRelative = 0;
            break;
        }
        position.byTrack = static_cast<std::uint8_t>(j + 1);
        position.byIndex = 1;
        for (int k = 1; k <= t.byIndexCount && k < 100; ++k) {
            const unsigned long s = t.index[k].msfStart.GetB();
            if (absolute >= s && absolute < s + t.index[k].msfLength.GetB()) position.byIndex = static_cast<std::uint8_t>(k);
        }
        position.dwRelative = static_cast<std::uint32_t>(absolute - t.msfStart.GetB());
        break;
    }
    const bool finished = m_state == State::Done || m_state == State::Failed;
    lock.unlock();
    // Stop takes the mutex and joins the reader, so it would deadlock with the lock still held.
    if (finished) Stop();
    return kStatusOk;
}

void CDigitalPlayer::ShowScsiError(int status, const std::string& module, const std::string& function,
                                   const std::string& command)
{
    m_drive.ShowScsiError(status, module.c_str(), function.c_str(), command.c_str());
}
