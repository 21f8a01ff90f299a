#pragma once
// Positioned reads of the PCM inside a FLAC file, for disc images whose
// audio is kept compressed. Thread-safe: the drive's readers may share it.
#include <FLAC/stream_decoder.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CFlacReader {
public:
    /// Opens the stream behind `fd` (kept open by the caller for the
    /// reader's lifetime). Null with `why` set when the file is no FLAC
    /// stream of 16-bit 44.1 kHz stereo with a known length.
    static std::unique_ptr<CFlacReader> Open(int fd, const std::string& path, std::string& why);
    ~CFlacReader();
    CFlacReader(const CFlacReader&) = delete;
    CFlacReader& operator=(const CFlacReader&) = delete;

    /// Bytes of 16-bit little-endian stereo PCM the stream holds.
    long long PcmBytes() const { return m_samples * 4; }
    /// Reads `size` bytes of PCM at `offset` (multiples of 4); false on a
    /// decoding error or past the end.
    bool Read(std::uint8_t* out, std::size_t size, long long offset);

private:
    CFlacReader() = default;
    static void Delete(FLAC__StreamDecoder* d);
    struct Callbacks;
    int m_fd = -1;
    long long m_fileSize = 0;
    long long m_filePos = 0;
    long long m_samples = 0;
    bool m_formatOk = false;
    bool m_error = false;
    std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> m_decoder{nullptr, &Delete};
    // Decoded samples not handed out yet: frames from m_bufferFirst on.
    std::vector<std::int16_t> m_buffer;  // interleaved left, right
    long long m_bufferFirst = 0;
    std::mutex m_lock;
};
