#pragma once
// The WAV file writer of an extraction run: 44.1 kHz, 16-bit stereo PCM,
// audio data at byte 46, a LIST/INFO chunk at the end. It drops leading
// silence while writing and, on closing, cuts trailing silence and applies
// the fades.
#include <cstdint>
#include <string>

/// The silence and fade settings of one file.
struct WavTrimSettings {
    bool trimStart = true;
    bool trimEnd = true;
    int threshold = 0;  // largest sample magnitude that counts as silence
    bool fadeIn = false;
    int fadeInBlocks = 75;
    bool fadeOut = false;
    int fadeOutBlocks = 75;
};

/// Reads the settings from "Options\\Read" of the profile.
WavTrimSettings ReadWavTrimSettings();

namespace wavdsp {
constexpr std::size_t kHeaderBytes = 46;
constexpr std::size_t kBlockBytes = 2352;
constexpr std::size_t kBlockFrames = 588;
/// Whether both samples of the 4-byte frame are within the threshold.
bool IsSilentFrame(const std::uint8_t* frame, int threshold);
/// sign(s) * floor(|s| * g / 32768), 0 stays 0.
std::int16_t ScaleSample(std::int16_t s, int gain);
/// The fade step for n blocks, in single precision.
float FadeStep(int blocks);
/// floor(k * step) in single precision.
int FadeGain(std::uint32_t k, float step);
}  // namespace wavdsp

class CSaveWav {
public:
    explicit CSaveWav(const WavTrimSettings& settings);
    ~CSaveWav();
    CSaveWav(const CSaveWav&) = delete;
    CSaveWav& operator=(const CSaveWav&) = delete;

    /// Open makes a new file only (no existing file or link may stand under
    /// the name): for part files in folders other users may write to.
    void SetCreateNew(bool createNew) { m_createNew = createNew; }
    /// 0 ok; otherwise the reported error number.
    int Open(const std::string& path, int blocks);
    /// Appends whole frames; 0 ok, -1 on a failed write (reported).
    int Write(const void* data, std::size_t length);
    /// Trims, fades, finishes the sizes and the INFO list; 0 ok, otherwise the
    /// reported error number. The file is closed in any case.
    int Close();

    /// Closes the file as it is, without trimming, fading or finishing it
    /// (for a file that is deleted next).
    void Discard();
    /// Discards the file and deletes it, but only when this writer opened it:
    /// a file that Open never reached (no room, busy, not writable) is left
    /// as it was.
    void Remove();

    /// 0 faded; 1 too short (reported). The file position is left at the end.
    int FadeIn(int blocks, bool enabled);
    int FadeOut(int blocks, bool enabled);
    /// Cuts trailing silence (never before the first audio byte).
    void TrimEnd();

    static bool IsEnoughSpaceOnDisk(const std::string& path, std::int64_t needed, std::int64_t* available);

    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_Path; }
    /// Audio bytes in the file so far.
    std::uint64_t AudioBytes() const { return m_end - wavdsp::kHeaderBytes; }

private:
    bool WriteAt(std::uint64_t offset, const void* data, std::size_t n);
    bool ReadAt(std::uint64_t offset, void* data, std::size_t n);
    int Fade(int blocks, bool enabled, bool in);

    int m_fd = -1;
    bool m_opened = false;  // Open created or truncated the file at m_Path
    bool m_createNew = false;
    std::uint32_t m_FileSize = 0;
    std::uint64_t m_end = 0;  // file length
    bool m_bTrimStart;
    bool m_bTrimEnd;
    int m_Threshold;
    WavTrimSettings m_settings;
    std::string m_Path;
};
