/*
 * Plays CD sound on the system's default output. Start opens a sink and a timer, and each tick
 * pulls from the player as many frames as the sink has room for. Suspend and Resume halt and
 * continue both while keeping the sink; Stop drops it, and the position then reads 0 until the
 * next Start.
 */
#include "QtAudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <vector>

namespace {
QAudioFormat CdFormat()
{
    QAudioFormat f;
    f.setSampleRate(44100);
    f.setChannelCount(2);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}
}  // namespace

CQtAudioOutput::CQtAudioOutput(QObject* parent) : QObject(parent)
{
    m_feed.setInterval(20);
    connect(&m_feed, &QTimer::timeout, this, &CQtAudioOutput::Feed);
}

CQtAudioOutput::~CQtAudioOutput() { Stop(); }

bool CQtAudioOutput::DeviceAvailable()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return !device.isNull() && device.isFormatSupported(CdFormat());
}

bool CQtAudioOutput::Start()
{
    Stop();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return false;
    m_sink = std::make_unique<QAudioSink>(device, CdFormat());
    // 88200 bytes cover 25 ticks of the 20 ms timer, so a short delay on the user-interface thread
    // leaves no gap.
    m_sink->setBufferSize(44100 * 4 / 2);  // half a second
    m_device = m_sink->start();
    if (!m_device || m_sink->error() != QAudio::NoError) {
        m_sink.reset();
        m_device = nullptr;
        return false;
    }
    m_feed.start();
    return true;
}

void CQtAudioOutput::Feed()
{
    if (!m_sink || !m_device || !m_player) return;
    const qsizetype free = m_sink->bytesFree();
    if (free <= 0) return;
    // Whole frames only (4 bytes each).
    m_chunk.resize(static_cast<std::size_t>(free & ~qsizetype(3)));
    const std::size_t n = m_player->Pull(m_chunk.data(), m_chunk.size());
    if (n) m_device->write(reinterpret_cast<const char*>(m_chunk.data()), static_cast<qint64>(n));
}

void CQtAudioOutput::Suspend()
{
    m_feed.stop();
    if (m_sink) m_sink->suspend();
}

void CQtAudioOutput::Resume()
{
    if (m_sink) m_sink->resume();
    if (m_sink) m_feed.start();
}

void CQtAudioOutput::Stop()
{
    m_feed.stop();
    if (m_sink) m_sink->stop();
    m_sink.reset();
    // Dangles once the sink is gone; a repeated Stop finds nothing to do.
    m_device = nullptr;
}

long long CQtAudioOutput::PlayedUSecs() const
{
    if (!m_sink) return 0;
    // What the device has played: processed audio less what still waits in the sink's buffer.
    const long long processed = m_sink->processedUSecs();
    // 176400 is 44100 frames of 4 bytes, one second: 88200 waiting bytes count as 500000
    // microseconds.
    const long long queued = static_cast<long long>(m_sink->bufferSize() - m_sink->bytesFree()) * 1000000 / 176400;
    return processed > queued ? processed - queued : 0;
}
