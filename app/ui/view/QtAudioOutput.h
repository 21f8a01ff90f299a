#pragma once
// The system's sound output for digital playback: a QAudioSink in push
// mode, fed every 20 ms on the user-interface thread from the player's
// read-ahead buffer (a copy of what is there; the reads run elsewhere).
#include <appcore/DigitalPlayer.h>

#include <QAudioDevice>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

class QAudioSink;
class QIODevice;

class CQtAudioOutput : public QObject, public IAudioOutput {
    Q_OBJECT
public:
    explicit CQtAudioOutput(QObject* parent = nullptr);
    ~CQtAudioOutput() override;

    /// True when the system has a device that plays 44.1 kHz 16-bit stereo.
    static bool DeviceAvailable();
    void SetSource(CDigitalPlayer* player) { m_player = player; }

    bool Start() override;
    void Suspend() override;
    void Resume() override;
    void Stop() override;
    long long PlayedUSecs() const override;

private:
    void Feed();

    CDigitalPlayer* m_player = nullptr;
    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr;  // owned by the sink
    QTimer m_feed;
    std::vector<std::uint8_t> m_chunk;
};
