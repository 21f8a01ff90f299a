/*
 * Decodes 16-bit stereo FLAC on demand and hands it out as PCM by byte position. Open binds a
 * libFLAC decoder to the caller's descriptor and reads the metadata, which fixes the length that
 * Read checks against. Read serves what it can from m_buffer and otherwise seeks or decodes single
 * frames, each of which comes back through the Write callback into that buffer. m_bufferFirst is
 * the stream position of the buffer's first sample, and both must change together. The callbacks
 * run inside the decoder calls on the same thread, so the lock taken in Read covers them as well.
 */
#include "FlacReader.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

// libFLAC reads through these callbacks from our own descriptor with
// positioned reads, so the file is never reopened by name.
struct CFlacReader::Callbacks {
    static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* p)
    {
        auto* r = static_cast<CFlacReader*>(p);
        for (;;) {
            // The position is kept in m_filePos, so the descriptor's own offset is neither used
            // nor moved.
            const ssize_t n = ::pread(r->m_fd, buffer, *bytes, static_cast<off_t>(r->m_filePos));
            // A signal interrupted the read before any data came; try again rather than abort the
            // decoding.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
            *bytes = static_cast<size_t>(n);
            r->m_filePos += n;
            return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
        }
    }
    static FLAC__StreamDecoderSeekStatus Seek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* p)
    {
        auto* r = static_cast<CFlacReader*>(p);
        // The end of the file itself is a valid target; only positions beyond it fail.
        if (offset > static_cast<FLAC__uint64>(r->m_fileSize)) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
        r->m_filePos = static_cast<long long>(offset);
        return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
    }
    static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* p)
    {
        *offset = static_cast<FLAC__uint64>(static_cast<CFlacReader*>(p)->m_filePos);
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* p)
    {
        *length = static_cast<FLAC__uint64>(static_cast<CFlacReader*>(p)->m_fileSize);
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool Eof(const FLAC__StreamDecoder*, void* p)
    {
        auto* r = static_cast<CFlacReader*>(p);
        return r->m_filePos >= r->m_fileSize;
    }
    static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                const FLAC__int32* const channels[], void* p)
    {
        auto* r = static_cast<CFlacReader*>(p);
        // Checked for every frame, since a frame header can differ from the STREAMINFO that Open
        // accepted.
        if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 || frame->header.sample_rate != 44100) {
            r->m_error = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // libFLAC gives the write callback a sample number even for streams that number their
        // frames.
        const long long first = static_cast<long long>(frame->header.number.sample_number);
        if (r->m_buffer.empty()) r->m_bufferFirst = first;
        // The buffer must stay one unbroken run. With m_bufferFirst 1000 and 4096 samples held,
        // the next frame has to start at 5096; any other start discards the old samples.
        if (first != r->m_bufferFirst + static_cast<long long>(r->m_buffer.size() / 2)) {  // after a seek
            r->m_buffer.clear();
            r->m_bufferFirst = first;
        }
        const unsigned n = frame->header.blocksize;
        for (unsigned i = 0; i < n; ++i) {
            r->m_buffer.push_back(static_cast<std::int16_t>(channels[0][i]));
            r->m_buffer.push_back(static_cast<std::int16_t>(channels[1][i]));
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }
    static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* p)
    {
        auto* r = static_cast<CFlacReader*>(p);
        if (m->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        const auto& info = m->data.stream_info;
        r->m_formatOk = info.channels == 2 && info.bits_per_sample == 16 && info.sample_rate == 44100;
        r->m_samples = static_cast<long long>(info.total_samples);
    }
    // The decoder may carry on after such an error, so it is only noted here; Read looks at the
    // flag after each decoding step.
    static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* p)
    {
        static_cast<CFlacReader*>(p)->m_error = true;
    }
};

// Deleter of m_decoder. It leaves the descriptor open, as that belongs to the caller.
void CFlacReader::Delete(FLAC__StreamDecoder* d)
{
    if (d) {
        FLAC__stream_decoder_finish(d);
        FLAC__stream_decoder_delete(d);
    }
}

CFlacReader::~CFlacReader() = default;

std::unique_ptr<CFlacReader> CFlacReader::Open(int fd, const std::string& path, std::string& why)
{
    std::unique_ptr<CFlacReader> r(new CFlacReader);
    r->m_fd = fd;
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        why = "cannot read " + path;
        return nullptr;
    }
    // Seek, Length and Eof answer from this size, so it must be set before the decoder starts.
    r->m_fileSize = static_cast<long long>(st.st_size);
    r->m_decoder.reset(FLAC__stream_decoder_new());
    if (!r->m_decoder) {
        why = "cannot decode " + path;
        return nullptr;
    }
    // The MD5 sum covers the whole stream, which positioned reads do not decode from start to end.
    FLAC__stream_decoder_set_md5_checking(r->m_decoder.get(), false);
    // The callbacks get the raw object pointer. It stays valid when the unique_ptr is returned,
    // because the object itself does not move.
    if (FLAC__stream_decoder_init_stream(r->m_decoder.get(), &Callbacks::Read, &Callbacks::Seek, &Callbacks::Tell,
                                         &Callbacks::Length, &Callbacks::Eof, &Callbacks::Write, &Callbacks::Metadata,
                                         &Callbacks::Error, r.get()) != FLAC__STREAM_DECODER_INIT_STATUS_OK ||
        !FLAC__stream_decoder_process_until_end_of_metadata(r->m_decoder.get())) {
        why = path + " holds FLAC data that cannot be decoded";
        return nullptr;
    }
    if (!r->m_formatOk) {
        why = path + " is not 16-bit 44.1 kHz stereo FLAC";
        return nullptr;
    }
    // STREAMINFO uses a total of 0 for an unknown length, and PcmBytes needs a real one.
    if (r->m_samples <= 0) {
        why = path + " is a FLAC stream that does not give its length";
        return nullptr;
    }
    r->m_error = false;
    return r;
}

bool CFlacReader::Read(std::uint8_t* out, std::size_t size, long long offset)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A stereo sample takes 4 bytes, so offset 8 with size 4 means sample 2 alone. Reads are never
    // shortened: one that runs past the end fails as a whole.
    if (offset < 0 || offset % 4 != 0 || size % 4 != 0 || offset + static_cast<long long>(size) > PcmBytes())
        return false;
    long long sample = offset / 4;
    const long long end = sample + static_cast<long long>(size / 4);
    FLAC__StreamDecoder* d = m_decoder.get();
    // Far from what is buffered or decoded next: seek there (the seek's
    // frame lands in the buffer through the write callback).
    const long long buffered = m_bufferFirst + static_cast<long long>(m_buffer.size() / 2);
    // Going back before the buffer needs a seek. Going forward by up to 88200 samples, two
    // seconds, is done by decoding on and dropping what is passed.
    if (sample < m_bufferFirst || sample > buffered + 44100 * 2) {
        m_buffer.clear();
        m_error = false;
        if (!FLAC__stream_decoder_seek_absolute(d, static_cast<FLAC__uint64>(sample))) {
            // After a failed seek libFLAC stays in an error state until it is flushed or reset.
            FLAC__stream_decoder_flush(d);
            return false;
        }
    }
    int idle = 0;
    while (sample < end) {
        const long long have = m_bufferFirst + static_cast<long long>(m_buffer.size() / 2);
        if (sample >= m_bufferFirst && sample < have) {
            // Copies the part of the request that is buffered; the loop then decodes more for the
            // rest.
            const long long n = std::min(end, have) - sample;
            std::memcpy(out, m_buffer.data() + (sample - m_bufferFirst) * 2, static_cast<std::size_t>(n) * 4);
            out += n * 4;
            sample += n;
            continue;
        }
        // Keep at most what the next read may still need: drop what lies before `sample`.
        if (sample >= have) {
            m_buffer.clear();
            // The position moves on to where the next frame should start, so that Write sees it as
            // contiguous.
            m_bufferFirst = have;
        }
        m_error = false;
        const bool ok = FLAC__stream_decoder_process_single(d) && !m_error;
        // Compares end positions rather than buffer sizes, because the buffer may just have been
        // emptied.
        const bool grew = m_bufferFirst + static_cast<long long>(m_buffer.size() / 2) > have;
        idle = grew ? 0 : idle + 1;
        // A damaged stream: an error, its end before the samples it promised,
        // or calls that decode nothing (bounded, so no input spins for ever).
        if (!ok || idle > 64 || (!grew && FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_END_OF_STREAM)) {
            m_buffer.clear();
            FLAC__stream_decoder_flush(d);
            return false;
        }
    }
    // Drop samples before the end of this read; keep the rest of the frame.
    const long long drop = std::min<long long>(end - m_bufferFirst, static_cast<long long>(m_buffer.size() / 2));
    if (drop > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + drop * 2);
        m_bufferFirst += drop;
    }
    return true;
}
