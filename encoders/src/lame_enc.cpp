// The MP3 encoder module: the Blade-style stream interface over libmp3lame.
#include <trvenc/BladeApi.h>

#include <lame/lame.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// One LAME frame per chunk: 1152 samples per channel.
constexpr std::uint32_t kFrameSamples = 1152;
// Chunk sizes count both channels together, so a stereo stream asks for 1152 x 2 = 2304
// interleaved values per call and a mono stream for 1152.
constexpr std::uint32_t kChunkSamples = kFrameSamples * 2;
// The library's own bound for one call: 1.25 x samples + 7200 bytes.
constexpr std::uint32_t kOutBytes = kFrameSamples * 5 / 4 + 7200;

// Lives from beInitStream to beCloseStream; the handle the caller holds is simply its address. It
// owns `gf`, which LAME needs for encoding, flushing and the information frame alike.
struct Stream {
    lame_global_flags* gf = nullptr;
    int channels = 2;
};

// A zero handle comes back as null, which each caller tests before touching the stream.
Stream* FromHandle(HBE_STREAM h) { return reinterpret_cast<Stream*>(static_cast<std::uintptr_t>(h)); }

}  // namespace

// Sets LAME up in a fixed order: create, set all options, then lame_init_params, which checks and
// freezes them. The three output parameters are written only on success.
extern "C" __attribute__((visibility("default"))) BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                                                      std::uint32_t* outBufferSize, HBE_STREAM* stream)
{
    if (!config || !samplesPerChunk || !outBufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    // dwConfig says which member of `format` the caller filled, so it is tested before
    // `format.mp3` is read.
    if (config->dwConfig != BE_CONFIG_MP3) return BE_ERR_INVALID_FORMAT;
    const BE_CONFIG_MP3_FORMAT& f = config->format.mp3;
    if (f.dwSampleRate == 0 || f.wBitrate == 0) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    lame_global_flags* gf = lame_init();
    if (!gf) return BE_ERR_NO_MORE_HANDLES;
    const bool mono = f.byMode == BE_MP3_MODE_MONO;
    lame_set_num_channels(gf, mono ? 1 : 2);
    lame_set_in_samplerate(gf, static_cast<int>(f.dwSampleRate));
    // Pinning the output rate to the input rate stops LAME from choosing a lower one by itself at
    // low bit rates and resampling.
    lame_set_out_samplerate(gf, static_cast<int>(f.dwSampleRate));
    lame_set_brate(gf, f.wBitrate);
    // Constant bit rate, so that wBitrate holds for the stream as a whole.
    lame_set_VBR(gf, vbr_off);
    MPEG_mode mode = STEREO;
    switch (f.byMode) {
    case BE_MP3_MODE_JSTEREO: mode = JOINT_STEREO; break;
    case BE_MP3_MODE_DUALCHANNEL: mode = DUAL_CHANNEL; break;
    // Must agree with the channel count set above: both follow from the same byMode value.
    case BE_MP3_MODE_MONO: mode = MONO; break;
    default: mode = STEREO; break;
    }
    lame_set_mode(gf, mode);
    lame_set_error_protection(gf, f.bCRC ? 1 : 0);
    lame_set_copyright(gf, f.bCopyright ? 1 : 0);
    lame_set_original(gf, f.bOriginal ? 1 : 0);
    lame_set_extension(gf, f.bPrivate ? 1 : 0);
    // The first frame is reserved for the information frame that
    // beWriteInfoTag fills in once the file is complete.
    lame_set_bWriteVbrTag(gf, 1);
    // Has to come after the last setter and before the first encode call. A negative result means
    // LAME rejects the combination, for instance a bit rate it cannot use.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    // The nothrow form turns a failed allocation into an error code, so no exception crosses the C
    // interface. Until `s` exists nobody else owns `gf`, hence the lame_close on that path.
    Stream* s = new (std::nothrow) Stream;
    if (!s) {
        lame_close(gf);
        return BE_ERR_NO_MORE_HANDLES;
    }
    s->gf = gf;
    s->channels = mono ? 1 : 2;
    *samplesPerChunk = mono ? kFrameSamples : kChunkSamples;
    *outBufferSize = kOutBytes;
    *stream = static_cast<HBE_STREAM>(reinterpret_cast<std::uintptr_t>(s));
    return BE_ERR_SUCCESSFUL;
}

// Encodes at most one frame per channel. LAME buffers input, so success with 0 bytes is normal,
// above all for the first chunks; `out` must have room for the 8640 bytes beInitStream reported.
extern "C" __attribute__((visibility("default"))) BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples,
                                                                       const std::int16_t* data, std::uint8_t* out,
                                                                       std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !s->gf || !outBytes || (!data && samples)) return BE_ERR_INVALID_HANDLE;
    *outBytes = 0;
    // `samples` counts both channels: 2304 in stereo gives 1152 per channel.
    const std::uint32_t perChannel = samples / static_cast<std::uint32_t>(s->channels);
    // kOutBytes is computed for 1152 samples per channel, so a longer chunk would break the bound
    // given to LAME. In stereo 2304 passes, while 2306 gives 1153 and is refused.
    if (perChannel > kFrameSamples) return BE_ERR_BUFFER_TOO_SMALL;
    if (perChannel == 0) return BE_ERR_SUCCESSFUL;
    int n;
    // The interleaved call expects left/right pairs, so mono takes the other one, with the same
    // buffer as left and right; LAME ignores the right one when set to one channel.
    if (s->channels == 2)
        n = lame_encode_buffer_interleaved(s->gf, const_cast<short*>(reinterpret_cast<const short*>(data)),
                                           static_cast<int>(perChannel), out, static_cast<int>(kOutBytes));
    else
        n = lame_encode_buffer(s->gf, reinterpret_cast<const short*>(data), reinterpret_cast<const short*>(data),
                               static_cast<int>(perChannel), out, static_cast<int>(kOutBytes));
    if (n < 0) return BE_ERR_BUFFER_TOO_SMALL;
    *outBytes = static_cast<std::uint32_t>(n);
    return BE_ERR_SUCCESSFUL;
}

// Gets the samples LAME still holds out as final frames. It frees nothing: `gf` must survive for
// beWriteInfoTag, and beCloseStream releases it.
extern "C" __attribute__((visibility("default"))) BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* out,
                                                                        std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !s->gf || !outBytes) return BE_ERR_INVALID_HANDLE;
    const int n = lame_encode_flush(s->gf, out, static_cast<int>(kOutBytes));
    if (n < 0) {
        *outBytes = 0;
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    *outBytes = static_cast<std::uint32_t>(n);
    return BE_ERR_SUCCESSFUL;
}

// The last call for a handle. `gf` is closed first because its only pointer lives in the Stream
// deleted next.
extern "C" __attribute__((visibility("default"))) BE_ERR beCloseStream(HBE_STREAM stream)
{
    Stream* s = FromHandle(stream);
    if (!s) return BE_ERR_INVALID_HANDLE;
    if (s->gf) lame_close(s->gf);
    delete s;
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) void beVersion(BE_VERSION* version)
{
    if (!version) return;
    std::memset(version, 0, sizeof *version);
    version->byDLLMajorVersion = 1;
    version->byDLLMinorVersion = 0;
    // Asked from the linked library at run time, so it shows the LAME actually in use, while the
    // DLL version above is this module's own.
    lame_version_t v;
    get_lame_version_numerical(&v);
    version->byMajorVersion = static_cast<std::uint8_t>(v.major);
    version->byMinorVersion = static_cast<std::uint8_t>(v.minor);
    version->byDay = 15;
    version->byMonth = 12;
    version->wYear = 2026;
}

// Call it after beDeinitStream, when the frame totals are final and the file is fully written, and
// before beCloseStream, which destroys the `gf` that holds those totals.
extern "C" __attribute__((visibility("default"))) BE_ERR beWriteInfoTag(HBE_STREAM stream, const char* path)
{
    Stream* s = FromHandle(stream);
    if (!s || !s->gf || !path) return BE_ERR_INVALID_HANDLE;
    // "r+b" opens the existing file for reading and writing without truncating it; "wb" would
    // erase the audio just written.
    std::FILE* f = std::fopen(path, "r+b");
    if (!f) return BE_ERR_INVALID_HANDLE;
    lame_mp3_tags_fid(s->gf, f);
    // Buffered writes may fail only when fclose flushes them, for example on a full disk, so its
    // result decides the outcome.
    return std::fclose(f) == 0 ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}
