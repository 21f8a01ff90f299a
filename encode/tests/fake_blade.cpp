// A stand-in encoder module with the Blade-style stream interface. It
// "encodes" by copying the samples, and logs every call, with the values it
// was given, to the file named by FAKE_ENC_LOG. Behaviour switches:
// FAKE_ENGINE=<major>.<minor>, FAKE_CHUNK=<samples>, FAKE_INIT_FAIL=1,
// FAKE_ENCODE_FAIL_AT=<n-th call>.
#include <trvenc/BladeApi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Set back by beInitStream, so the n-th call of FAKE_ENCODE_FAIL_AT is counted within one stream.
int g_encodeCalls = 0;

// Opens and closes the file for each line, so the log is complete up to the last call even if the
// process dies, and several streams append to one log. Without the variable nothing is logged.
void Log(const std::string& line)
{
    const char* path = std::getenv("FAKE_ENC_LOG");
    if (!path) return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::uint32_t Chunk()
{
    const char* c = std::getenv("FAKE_CHUNK");
    return c ? static_cast<std::uint32_t>(std::atoi(c)) : 1152;
}

// Passing a null pointer to %s is undefined, so it is turned into visible text.
std::string Text(const char* p) { return p ? p : "(null)"; }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BE_ERR beInitStream(BE_CONFIG* cfg, std::uint32_t* samples,
                                                            std::uint32_t* outSize, HBE_STREAM* stream)
{
    // snprintf cuts a longer line to fit, so very long tags end early in the log.
    char line[1024];
    if (cfg->dwConfig == BE_CONFIG_VORBIS) {
        // dwConfig decides which member of `format` the caller has filled in.
        const BE_CONFIG_VORBIS_FORMAT& v = cfg->format.vorbis;
        std::snprintf(line, sizeof line,
                      "init vorbis version=%u channels=%u rate=%u bitrate=%u quality=%u title=%s album=%s artist=%s "
                      "comment=%s genre=%s date=%s r1=%p r2=%p",
                      v.dwVersion, v.dwChannels, v.dwSampleRate, v.dwBitrate, v.dwQuality, Text(v.pszTitle).c_str(),
                      Text(v.pszAlbum).c_str(), Text(v.pszArtist).c_str(), Text(v.pszComment).c_str(),
                      Text(v.pszGenre).c_str(), Text(v.pszDate).c_str(), static_cast<const void*>(v.pszReserved1),
                      static_cast<const void*>(v.pszReserved2));
    } else {
        const BE_CONFIG_MP3_FORMAT& m = cfg->format.mp3;
        std::snprintf(line, sizeof line, "init mp3 config=%u rate=%u mode=%u bitrate=%u", cfg->dwConfig,
                      m.dwSampleRate, m.byMode, m.wBitrate);
    }
    // Logged ahead of the failure switch, so a refused init leaves its line too.
    Log(line);
    g_encodeCalls = 0;
    // Only the variable's presence counts; even FAKE_INIT_FAIL=0 makes the call fail.
    if (std::getenv("FAKE_INIT_FAIL")) {
        *stream = 0;
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    }
    *samples = Chunk();
    *outSize = Chunk() * 2;
    *stream = 42;
    return BE_ERR_SUCCESSFUL;
}

__attribute__((visibility("default"))) BE_ERR beEncodeChunk(HBE_STREAM stream, std::uint32_t samples,
                                                             const std::int16_t* data, std::uint8_t* out,
                                                             std::uint32_t* outBytes)
{
    ++g_encodeCalls;
    Log("encode " + std::to_string(samples));
    const char* failAt = std::getenv("FAKE_ENCODE_FAIL_AT");
    // The counter has already been raised, so a value of 3 fails the third call.
    if (failAt && std::atoi(failAt) == g_encodeCalls) return 7;
    // Fewer samples than a chunk are accepted, which lets a short last chunk through.
    if (stream != 42 || samples > Chunk()) return BE_ERR_INVALID_HANDLE;
    // Two bytes per sample: a full chunk of 1152 gives 2304 bytes, exactly the output size
    // announced at init.
    std::memcpy(out, data, samples * 2);
    *outBytes = samples * 2;
    return BE_ERR_SUCCESSFUL;
}

__attribute__((visibility("default"))) BE_ERR beDeinitStream(HBE_STREAM, std::uint8_t* out, std::uint32_t* outBytes)
{
    Log("deinit");
    // Four bytes without the terminating zero, a mark by which a test can see that the closing
    // output was written.
    std::memcpy(out, "END!", 4);
    *outBytes = 4;
    return BE_ERR_SUCCESSFUL;
}

__attribute__((visibility("default"))) BE_ERR beCloseStream(HBE_STREAM stream)
{
    Log("close " + std::to_string(stream));
    return BE_ERR_SUCCESSFUL;
}

#ifndef FAKE_NO_VERSION
// A build with FAKE_NO_VERSION does not export this symbol at all, so a caller has to cope with a
// failed lookup.
__attribute__((visibility("default"))) void beVersion(BE_VERSION* v)
{
    std::memset(v, 0, sizeof *v);
    v->byDLLMajorVersion = 1;
    v->byDLLMinorVersion = 5;
    v->byMajorVersion = 3;
    v->byMinorVersion = 97;
    if (const char* e = std::getenv("FAKE_ENGINE")) {
        unsigned major = 0, minor = 0;
        // Parts that do not parse stay 0, so "4" means 4.0.
        std::sscanf(e, "%u.%u", &major, &minor);
        v->byMajorVersion = static_cast<std::uint8_t>(major);
        v->byMinorVersion = static_cast<std::uint8_t>(minor);
    }
    Log("version");
}
#endif
}
