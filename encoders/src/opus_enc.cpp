// The Opus encoder module: the Blade-style stream interface over libopusenc.
// libopusenc resamples to 48 kHz, writes the pre-skip into the header and
// ends the stream on the exact sample, so players know the true duration.
#include <trvenc/BladeApi.h>

#include <opus/opusenc.h>

#include <cstring>
#include <new>
#include <string>

namespace {

// Per channel: a stereo stream asks for 2048 x 2 = 4096 values per chunk, a mono stream for 2048.
constexpr std::uint32_t kChunkFrames = 2048;
constexpr std::uint32_t kOutBytes = 256 * 1024;

// The encoder pushes its output through OnWrite into `pending`, and the caller pulls it from there
// through Hand. The encoder is given this object's address, so the object must stay in place until
// the encoder is destroyed.
struct Stream {
    OggOpusEnc* encoder = nullptr;
    OggOpusComments* comments = nullptr;
    int channels = 2;
    bool drained = false;
    // Set by OnWrite and tested after the library calls that can produce output, next to their own
    // return codes.
    bool writeFailed = false;
    std::string pending;
};

Stream* FromHandle(HBE_STREAM h) { return reinterpret_cast<Stream*>(static_cast<std::uintptr_t>(h)); }

// Called by libopusenc from within its own functions whenever it has page data. An exception must
// not unwind through that C code, so running out of memory becomes a flag and a nonzero return,
// which tells the library that the write failed.
int OnWrite(void* user, const unsigned char* data, opus_int32 len)
{
    Stream& s = *static_cast<Stream*>(user);
    try {
        s.pending.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(len));
    } catch (const std::bad_alloc&) {
        s.writeFailed = true;
        return 1;
    }
    return 0;
}

// There is no file to close: the bytes stay in `pending` until they are handed out.
int OnClose(void*) { return 0; }

// Moves up to kOutBytes from the front of `pending` and keeps the rest in order. With 300000 bytes
// waiting, 262144 go out now and 37856 wait for the next call.
void Hand(Stream& s, std::uint8_t* out, std::uint32_t* outBytes)
{
    const std::size_t n = s.pending.size() < kOutBytes ? s.pending.size() : kOutBytes;
    if (n) std::memcpy(out, s.pending.data(), n);
    s.pending.erase(0, n);
    *outBytes = static_cast<std::uint32_t>(n);
}

// Also serves a half-built stream from beInitStream, hence the null tests. The Stream goes last
// because the encoder still refers to it as its callback data.
void Release(Stream* s)
{
    if (s->encoder) ope_encoder_destroy(s->encoder);
    if (s->comments) ope_comments_destroy(s->comments);
    delete s;
}

// `list` is a run of NUL-terminated "NAME=value" strings ended by an empty one, such as
// "TITLE=A\0ARTIST=B\0\0". Unusable entries are skipped; only a refusal by the library returns
// false.
bool AddComments(OggOpusComments* comments, const char* list)
{
    if (!list) return true;
    for (const char* p = list; *p; p += std::strlen(p) + 1) {
        const char* eq = std::strchr(p, '=');
        // Skips entries without '=', with an empty name ("=x") or with an empty value ("TITLE=").
        if (!eq || eq == p || eq[1] == '\0') continue;
        // Bytes above 0x7F fail on either kind of char: where it is signed they are negative and
        // so below 0x20, otherwise they exceed 0x7D.
        bool legal = true;  // field names are printable ASCII without '='
        for (const char* k = p; k < eq; ++k)
            if (*k < 0x20 || *k > 0x7D) legal = false;
        if (!legal) continue;
        if (ope_comments_add_string(comments, p) != OPE_OK) return false;
    }
    return true;
}

}  // namespace

// Each step runs only while `ok` holds, so a failure anywhere falls through to the single Release
// below. On success the header pages already wait in `pending` and go out with the first bytes
// handed over.
extern "C" __attribute__((visibility("default"))) BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                                                      std::uint32_t* outBufferSize, HBE_STREAM* stream)
{
    if (!config || !samplesPerChunk || !outBufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (config->dwConfig != BE_CONFIG_OPUS) return BE_ERR_INVALID_FORMAT;
    const BE_CONFIG_TAGGED_FORMAT& f = config->format.tagged;
    // Opus takes 6 to 510 kbit/s per stream.
    if (f.dwVersion < 1 || f.dwChannels < 1 || f.dwChannels > 2 || f.dwSampleRate < 8000 ||
        f.dwSampleRate > 192000 || f.dwBitrate > 510)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    Stream* s = new (std::nothrow) Stream;
    if (!s) return BE_ERR_NO_MORE_HANDLES;
    s->channels = static_cast<int>(f.dwChannels);
    s->comments = ope_comments_create();
    bool ok = s->comments && AddComments(s->comments, f.pszComments);
    if (ok) {
        // `s` is passed as the user pointer that OnWrite casts back. The 0 after the channel count
        // is the channel mapping family for mono and stereo, which fits the limit of two channels
        // checked above.
        OpusEncCallbacks callbacks = {OnWrite, OnClose};
        int error = OPE_OK;
        s->encoder = ope_encoder_create_callbacks(&callbacks, s, s->comments, static_cast<opus_int32>(f.dwSampleRate),
                                                  s->channels, 0, &error);
        ok = s->encoder && error == OPE_OK;
    }
    // A rate of 0 leaves the choice to the library. Others are raised to at least 6 and converted
    // to bit/s: 3 becomes 6000, 128 becomes 128000.
    if (ok && f.dwBitrate > 0) {
        const opus_int32 bps = static_cast<opus_int32>(f.dwBitrate < 6 ? 6 : f.dwBitrate) * 1000;
        ok = ope_encoder_ctl(s->encoder, OPUS_SET_BITRATE(bps)) == OPE_OK;
    }
    // Headers go out at once, so that an empty stream is still a valid file.
    if (ok) ok = ope_encoder_flush_header(s->encoder) == OPE_OK && !s->writeFailed;
    if (!ok) {
        Release(s);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *samplesPerChunk = kChunkFrames * f.dwChannels;
    *outBufferSize = kOutBytes;
    *stream = static_cast<HBE_STREAM>(reinterpret_cast<std::uintptr_t>(s));
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples,
                                                                       const std::int16_t* data, std::uint8_t* out,
                                                                       std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    // A drained encoder accepts no more audio, so chunks after beDeinitStream are refused.
    if (!s || !outBytes || !out || (!data && samples) || s->drained) return BE_ERR_INVALID_HANDLE;
    *outBytes = 0;
    const int frames = static_cast<int>(samples / static_cast<std::uint32_t>(s->channels));
    // The library may keep the samples and write nothing yet; Hand then reports 0 bytes, which is
    // still success.
    if (frames > 0 && (ope_encoder_write(s->encoder, data, frames) != OPE_OK || s->writeFailed))
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* out,
                                                                        std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !outBytes || !out) return BE_ERR_INVALID_HANDLE;
    *outBytes = 0;
    if (!s->drained) {
        // Set before the drain, so that it runs at most once even if it fails; a repeated call
        // goes straight to the bytes still pending.
        s->drained = true;
        if (ope_encoder_drain(s->encoder) != OPE_OK || s->writeFailed) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // The tail is handed out whole or not at all: above 262144 bytes `pending` stays untouched and
    // *outBytes stays 0.
    if (s->pending.size() > kOutBytes) return BE_ERR_BUFFER_TOO_SMALL;
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

// Works with or without a preceding beDeinitStream, but bytes still in `pending` are lost.
extern "C" __attribute__((visibility("default"))) BE_ERR beCloseStream(HBE_STREAM stream)
{
    Stream* s = FromHandle(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    Release(s);
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) void beVersion(BE_VERSION* version)
{
    if (!version) return;
    std::memset(version, 0, sizeof *version);
    version->byDLLMajorVersion = 1;
    version->byDLLMinorVersion = 0;
    // The encoder version is fixed at compile time by these macros, not asked from the library.
    version->byMajorVersion = TRV_OPUSENC_MAJOR;
    version->byMinorVersion = TRV_OPUSENC_MINOR;
    version->byDay = 15;
    version->byMonth = 12;
    version->wYear = 2026;
}
