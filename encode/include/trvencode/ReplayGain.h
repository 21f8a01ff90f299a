#pragma once
// Loudness of the tracks of a run (ReplayGain 2.0: reference -18 LUFS,
// integrated loudness after the broadcast loudness standard), measured from
// the samples as they are read, and the gain tags written into the finished
// files once the whole run, and with it the album, is known.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

/// What a track carries: its own gain and peak and the album's.
struct ReplayGainValues {
    double trackGain = 0;  // dB
    double trackPeak = 0;  // largest sample, 1.0 = full scale
    double albumGain = 0;
    double albumPeak = 0;
    bool hasAlbum = false;
};

/// The loudness of one track, fed with 16-bit little-endian stereo samples.
/// The measuring runs on a thread of its own beside the reading and the
/// encoding; every question about the result waits for it to catch up.
class CReplayGainMeter {
public:
    explicit CReplayGainMeter(unsigned sampleRate = 44100, unsigned channels = 2);
    ~CReplayGainMeter();
    CReplayGainMeter(const CReplayGainMeter&) = delete;
    CReplayGainMeter& operator=(const CReplayGainMeter&) = delete;

    /// Starts the track over (a track read again).
    void Reset();
    /// `bytes` of interleaved samples; a partial frame at the end is ignored.
    void Add(const void* samples, std::size_t bytes);
    /// Waits until every sample handed in is measured and ends the thread.
    void Finish() const;
    /// Whether the meter works and has heard enough to give a loudness.
    bool Valid() const;
    std::uint64_t Frames() const
    {
        Finish();
        return m_frames;
    }
    /// Integrated loudness in LUFS (-HUGE_VAL for silence).
    double Loudness() const;
    double Peak() const;
    /// The measuring library's state, for the album over several tracks.
    void* State() const
    {
        Finish();
        return m_state;
    }

private:
    void Work();

    unsigned m_rate;
    unsigned m_channels;
    void* m_state = nullptr;  // ebur128_state
    std::uint64_t m_frames = 0;
    bool m_failed = false;
    // The thread's queue: read bursts waiting to be measured.
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    mutable bool m_stop = false;
    mutable std::thread m_worker;
};

/// The meters of a run, one per row of the table.
class CAlbumGain {
public:
    /// The meter of `row`, started over.
    CReplayGainMeter& Track(int row);
    /// Forgets `row` (a failed read): it counts neither for itself nor for the album.
    void Drop(int row) { m_tracks.erase(row); }
    /// The values of `row` with the album's over every measured track; false
    /// when the row was not measured or gave no loudness.
    bool Values(int row, ReplayGainValues& values) const;
    bool Empty() const { return m_tracks.empty(); }

private:
    std::map<int, std::unique_ptr<CReplayGainMeter>> m_tracks;
};

/// The gain a loudness needs to reach the reference (-18 LUFS).
double ReplayGainFor(double loudness);

/// What became of the gain tags of one file of a run.
struct GainTagResult {
    int row = 0;
    std::string file;
    ReplayGainValues values;
    bool ok = false;
    std::string error;
};

/// Writes the gain tags into the files of a run (`files` pairs a row with a
/// finished file); files of other types and rows without a loudness are
/// left out of the result.
std::vector<GainTagResult> WriteRunGainTags(const CAlbumGain& gain,
                                            const std::vector<std::pair<int, std::string>>& files);

/// The trace line of one file: the values written, or why not (a warning).
std::string GainTraceLine(const GainTagResult& result, const std::string& rowName);

/// Whether the file is of a type whose gain tags are written here (FLAC,
/// Ogg Vorbis, Ogg Opus, MP3), judged by its first bytes.
bool TakesReplayGainTags(const std::string& path);

/// Writes the gain tags into a finished file, replacing earlier ones: FLAC
/// and Ogg Vorbis REPLAYGAIN_TRACK_GAIN, …_PEAK, REPLAYGAIN_ALBUM_GAIN, …_PEAK
/// comments; Opus R128_TRACK_GAIN and R128_ALBUM_GAIN; MP3 the same four as
/// ID3v2 TXXX frames. FLAC and MP3 in place in the padding when it has room;
/// otherwise (and always for Ogg) through a copy that replaces the file only
/// once complete. A failure leaves the file as it was and sets `error`. A
/// format without gain tags here is an error too.
bool WriteReplayGainTags(const std::string& path, const ReplayGainValues& values, std::string* error);
