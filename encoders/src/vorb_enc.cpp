// The Ogg Vorbis encoder module: the Blade-style stream interface over
// libvorbisenc and libogg.
#include <trvenc/BladeApi.h>

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#ifndef TRV_VORBIS_MAJOR
// Fallback for builds that do not define the version; beVersion reports it as the encoder's. Major
// and minor are guarded separately, so a build may set just one.
#define TRV_VORBIS_MAJOR 1
#endif
#ifndef TRV_VORBIS_MINOR
#define TRV_VORBIS_MINOR 3
#endif

namespace {

// Samples (both channels together) per chunk; small enough that the caller's
// remainder buffer of 4608 samples always holds one chunk.
constexpr std::uint32_t kChunkFrames = 2048;
// Pages the encoder produces per chunk are far below this; what does not fit
// stays queued for the next call.
constexpr std::uint32_t kOutBytes = 256 * 1024;

// The libvorbis states point at each other: `vd` keeps the address of `vi`, and `vb` that of `vd`.
// The object must therefore not be copied or moved once set up, and it is torn down in the reverse
// direction.
struct Stream {
    ogg_stream_state os;
    vorbis_info vi;
    vorbis_comment vc;
    vorbis_dsp_state vd;
    vorbis_block vb;
    int channels = 2;
    bool headersOut = false;
    std::string pending;  // encoded bytes not yet handed out
};

Stream* FromHandle(HBE_STREAM h) { return reinterpret_cast<Stream*>(static_cast<std::uintptr_t>(h)); }

// Null and empty values add no tag, so callers can pass optional fields unchecked.
void AddTag(vorbis_comment& vc, const char* key, const char* value)
{
    if (value && *value) vorbis_comment_add_tag(&vc, key, value);
}

// "comment;KEY=VALUE;KEY=VALUE": the first field is the comment itself.
void AddCommentFields(vorbis_comment& vc, const char* text)
{
    if (!text) return;
    std::string s(text);
    std::size_t pos = 0;
    bool first = true;
    // The `<=` lets the loop run once for an empty text and once more after a trailing ';'; both
    // give an empty field that adds nothing. The last field sets `pos` to size + 1, which ends the
    // loop.
    while (pos <= s.size()) {
        std::size_t semi = s.find(';', pos);
        if (semi == std::string::npos) semi = s.size();
        const std::string field = s.substr(pos, semi - pos);
        const std::size_t eq = field.find('=');
        // The first field is taken whole, even with a '=' in it. "Live;MOOD=Calm;x" gives
        // COMMENT=Live and MOOD=Calm, while "x" is dropped for lack of a '='.
        if (first) {
            AddTag(vc, "COMMENT", field.c_str());
        } else if (eq != std::string::npos && eq > 0) {
            // Split at the first '=', so a value may contain more of them: "KEY=a=b" stores "a=b"
            // under KEY.
            AddTag(vc, field.substr(0, eq).c_str(), field.substr(eq + 1).c_str());
        }
        first = false;
        pos = semi + 1;
    }
}

// Without `flush`, libogg releases a page only once enough data has gathered, which keeps page
// overhead low; with it, a partly filled page comes out too.
void PageOut(Stream& s, bool flush)
{
    ogg_page og;
    while (flush ? ogg_stream_flush(&s.os, &og) : ogg_stream_pageout(&s.os, &og)) {
        // The page points into memory owned by the ogg stream, so header and body are copied
        // before the next libogg call. Header first, then body, is the order in which a page is
        // stored.
        s.pending.append(reinterpret_cast<const char*>(og.header), static_cast<std::size_t>(og.header_len));
        s.pending.append(reinterpret_cast<const char*>(og.body), static_cast<std::size_t>(og.body_len));
    }
}

// Takes every complete block libvorbis can form from the samples submitted so far through
// analysis, packets and pages into `pending`. Samples that do not fill a block stay in `vd` for
// the next chunk.
void Drain(Stream& s)
{
    while (vorbis_analysis_blockout(&s.vd, &s.vb) == 1) {
        // The null packet means the result is fetched through the bitrate calls that follow, which
        // work whether or not bit rate management is active.
        vorbis_analysis(&s.vb, nullptr);
        vorbis_bitrate_addblock(&s.vb);
        ogg_packet op;
        while (vorbis_bitrate_flushpacket(&s.vd, &op)) {
            ogg_stream_packetin(&s.os, &op);
            PageOut(s, false);
        }
    }
}

// Moves at most 262144 bytes from the front of the queue and keeps the rest in order. With an
// empty queue `out` is not touched.
void Hand(Stream& s, std::uint8_t* out, std::uint32_t* outBytes)
{
    const std::size_t n = s.pending.size() < kOutBytes ? s.pending.size() : kOutBytes;
    if (n) std::memcpy(out, s.pending.data(), n);
    s.pending.erase(0, n);
    *outBytes = static_cast<std::uint32_t>(n);
}

// Needs all five states initialised. `vi` is cleared after `vd` and `vb`, which still refer to it
// during their own cleanup.
void Release(Stream* s)
{
    ogg_stream_clear(&s->os);
    vorbis_block_clear(&s->vb);
    vorbis_dsp_clear(&s->vd);
    vorbis_comment_clear(&s->vc);
    vorbis_info_clear(&s->vi);
    delete s;
}

}  // namespace

// Builds the stream in dependency order: encoder setup in `vi`, tags, analysis state, block, ogg
// stream, then the headers. A stereo caller is told to send 2048 x 2 = 4096 samples per chunk.
extern "C" __attribute__((visibility("default"))) BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                                                      std::uint32_t* outBufferSize, HBE_STREAM* stream)
{
    if (!config || !samplesPerChunk || !outBufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (config->dwConfig != BE_CONFIG_VORBIS) return BE_ERR_INVALID_FORMAT;
    const BE_CONFIG_VORBIS_FORMAT& f = config->format.vorbis;
    if (f.dwVersion < 1 || f.dwChannels < 1 || f.dwChannels > 2 || f.dwSampleRate == 0)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    Stream* s = new (std::nothrow) Stream;
    if (!s) return BE_ERR_NO_MORE_HANDLES;
    s->channels = static_cast<int>(f.dwChannels);
    vorbis_info_init(&s->vi);
    int rc;
    // dwBitrate is looked at only from structure version 2 on; version 1 callers, and those
    // passing 0, get the quality mode.
    if (f.dwVersion >= 2 && f.dwBitrate > 0) {
        // An average bit rate around the requested value, without the bit
        // reservoir's management (which costs several times the encoding
        // time and is only needed for hard upper or lower limits).
        rc = vorbis_encode_setup_managed(&s->vi, s->channels, static_cast<long>(f.dwSampleRate), -1,
                                         static_cast<long>(f.dwBitrate) * 1000, -1);
        // The null argument switches bit rate management off. It works only between the setup call
        // and vorbis_encode_setup_init, which fixes the settings.
        if (rc == 0) rc = vorbis_encode_ctl(&s->vi, OV_ECTL_RATEMANAGE2_SET, nullptr);
        if (rc == 0) rc = vorbis_encode_setup_init(&s->vi);
    } else {
        // Maps 1 to 10 onto 0.1 to 1.0, so 5 gives 0.5; other values, 0 included, fall back to
        // 0.4.
        const float q = f.dwQuality >= 1 && f.dwQuality <= 10 ? static_cast<float>(f.dwQuality) / 10.0f : 0.4f;
        rc = vorbis_encode_init_vbr(&s->vi, s->channels, static_cast<long>(f.dwSampleRate), q);
    }
    // Only `vi` is initialised at this point, so it is cleared by hand; Release would also clear
    // states that were never set up.
    if (rc != 0) {
        vorbis_info_clear(&s->vi);
        delete s;
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    vorbis_comment_init(&s->vc);
    // Tags must be complete before vorbis_analysis_headerout below, which packs them into the
    // comment header.
    AddTag(s->vc, "TITLE", f.pszTitle);
    AddTag(s->vc, "ALBUM", f.pszAlbum);
    AddTag(s->vc, "ARTIST", f.pszArtist);
    AddTag(s->vc, "GENRE", f.pszGenre);
    AddTag(s->vc, "DATE", f.pszDate);
    AddCommentFields(s->vc, f.pszComment);
    vorbis_analysis_init(&s->vd, &s->vi);
    vorbis_block_init(&s->vd, &s->vb);
    // The serial number only has to differ between streams of one file.
    ogg_stream_init(&s->os, static_cast<int>(std::time(nullptr) ^ reinterpret_cast<std::uintptr_t>(s)));
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&s->vd, &s->vc, &header, &comm, &code);
    // Vorbis requires its three headers in exactly this order: identification, comments,
    // codebooks. A decoder cannot start without them.
    ogg_stream_packetin(&s->os, &header);
    ogg_stream_packetin(&s->os, &comm);
    ogg_stream_packetin(&s->os, &code);
    PageOut(*s, true);  // audio starts on a fresh page
    *samplesPerChunk = kChunkFrames * static_cast<std::uint32_t>(s->channels);
    *outBufferSize = kOutBytes;
    *stream = static_cast<HBE_STREAM>(reinterpret_cast<std::uintptr_t>(s));
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples,
                                                                       const std::int16_t* data, std::uint8_t* out,
                                                                       std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !outBytes || (!data && samples)) return BE_ERR_INVALID_HANDLE;
    const int frames = static_cast<int>(samples / static_cast<std::uint32_t>(s->channels));
    // A count of 0 must not reach vorbis_analysis_wrote, because libvorbis takes it as the end of
    // the stream.
    if (frames > 0) {
        float** buf = vorbis_analysis_buffer(&s->vd, frames);
        // Splits the interleaved samples into one float array per channel and scales them to -1.0
        // up to just under 1.0: 16384 becomes 0.5. In stereo, data[3] lands in buf[1][1].
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < s->channels; ++c)
                buf[c][i] = static_cast<float>(data[i * s->channels + c]) / 32768.0f;
        vorbis_analysis_wrote(&s->vd, frames);
        Drain(*s);
    }
    // Runs even without new samples, so a call with 0 samples fetches bytes left in the queue.
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* out,
                                                                        std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !outBytes) return BE_ERR_INVALID_HANDLE;
    // The zero count marks the end of input, so it follows the last beEncodeChunk. Drain then gets
    // the remaining blocks, the final packet carrying the end mark, and the flush pushes out the
    // last, partly filled page.
    vorbis_analysis_wrote(&s->vd, 0);
    Drain(*s);
    PageOut(*s, true);
    // When the tail exceeds one output buffer nothing is handed out, and the bytes stay queued in
    // `pending`.
    if (s->pending.size() > kOutBytes) {
        *outBytes = 0;
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

// Ends the handle's life; encoded bytes not yet handed out are dropped with the stream.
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
    // Comes from the macros at the top of the file, so it is fixed when the module is built.
    version->byMajorVersion = TRV_VORBIS_MAJOR;
    version->byMinorVersion = TRV_VORBIS_MINOR;
    version->byDay = 15;
    version->byMonth = 12;
    version->wYear = 2026;
}
