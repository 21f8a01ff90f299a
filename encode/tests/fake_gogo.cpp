// A stand-in GOGO module. It logs every call to FAKE_ENC_LOG and "encodes" by
// copying what it pulls (from the callback, or from the input file) into the
// output file. FAKE_GOGO_FRAME sets the samples per frame (default 1152);
// FAKE_GOGO_FAIL_AT=<n> makes the n-th processFrame of a coder fail;
// FAKE_GOGO_ENDLESS=1 never reports the end of the input file.
#include <trvenc/GogoApi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Shared by all the MPGE_ calls: setConfigure stores the paths or the callback, detectConfigure
// opens the files, processFrame moves the data and closeCoder closes them.
struct State {
    std::uintptr_t inputDevice = 0;
    MCP_INPDEV_USERFUNC callback{};
    std::string inputPath;
    std::string outputPath;
    FILE* in = nullptr;
    FILE* out = nullptr;
    // Set by detectConfigure for file input only; with callback input it stays 0.
    unsigned long frames = 0;
    int processed = 0;
};
State g;

void Log(const std::string& line)
{
    const char* path = std::getenv("FAKE_ENC_LOG");
    if (!path) return;
    // Opened and closed for each line, so an entry is in the file as soon as the call returns.
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

unsigned long FrameSamples()
{
    const char* c = std::getenv("FAKE_GOGO_FRAME");
    return c ? std::strtoul(c, nullptr, 10) : 1152;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) MERET MPGE_initializeWork()
{
    Log("initializeWork");
    // Also restarts the processFrame count. It closes no files, so closeCoder has to come before
    // the next initializeWork.
    g = State{};
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_setConfigure(std::uint32_t mode, std::uintptr_t v1,
                                                                std::uintptr_t v2)
{
    if (mode == MC_INPUTFILE) {
        g.inputDevice = v1;
        if (v1 == MC_INPDEV_USERFUNC) {
            // The record is copied, so the caller's own need not outlive this call.
            g.callback = *reinterpret_cast<const MCP_INPDEV_USERFUNC*>(v2);
            Log("setConfigure 1 2 size=" + std::to_string(g.callback.nSize) + " bit=" +
                std::to_string(g.callback.nBit) + " freq=" + std::to_string(g.callback.nFreq) +
                " chn=" + std::to_string(g.callback.nChn));
        } else {
            g.inputPath = reinterpret_cast<const char*>(v2);
            Log("setConfigure 1 0 " + g.inputPath);
        }
        return ME_NOERR;
    }
    if (mode == MC_OUTPUTFILE) {
        g.outputPath = reinterpret_cast<const char*>(v2);
        Log("setConfigure 2 0 " + g.outputPath);
        return ME_NOERR;
    }
    // Other modes are only logged and change nothing.
    Log("setConfigure " + std::to_string(mode) + " " + std::to_string(v1) + " " + std::to_string(v2));
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_getConfigure(std::uint32_t mode, void* value)
{
    Log("getConfigure " + std::to_string(mode));
    // The caller must pass an unsigned long; for modes other than these two it is left untouched.
    if (mode == MC_SAMPLE_PER_FRAME) *static_cast<unsigned long*>(value) = FrameSamples();
    if (mode == MC_GETFRAMES) *static_cast<unsigned long*>(value) = g.frames;
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_detectConfigure()
{
    Log("detectConfigure");
    if (g.inputDevice == MC_INPDEV_FILE) {
        g.in = std::fopen(g.inputPath.c_str(), "rb");
        // Returns before the output is opened, so a missing input creates no output file.
        if (!g.in) return ME_INFILE_NOFOUND;
        std::fseek(g.in, 0, SEEK_END);
        const long size = std::ftell(g.in) - 44;
        std::fseek(g.in, 44, SEEK_SET);
        const long frameBytes = static_cast<long>(FrameSamples() * 4);
        // Rounds up so that a partial last frame counts: with 4608-byte frames, 10000 bytes give
        // (10000 + 4607) / 4608 = 3.
        g.frames = static_cast<unsigned long>((size + frameBytes - 1) / frameBytes);
    }
    g.out = std::fopen(g.outputPath.c_str(), "wb");
    return g.out ? MERET{ME_NOERR} : MERET{2};
}

__attribute__((visibility("default"))) MERET MPGE_processFrame()
{
    Log("processFrame");
    const char* failAt = std::getenv("FAKE_GOGO_FAIL_AT");
    // The count advances only while the variable is set. With 3, the third call returns 9 before
    // it pulls or writes anything.
    if (failAt && std::atoi(failAt) == ++g.processed) return 9;
    const std::size_t bytes = FrameSamples() * 4;
    std::vector<std::uint8_t> buf(bytes);
    if (g.inputDevice == MC_INPDEV_USERFUNC) {
        // The whole zero-filled buffer is written whatever the callback returns, so bytes it
        // leaves untouched in a short last block come out as zeros.
        const MERET r = g.callback.pUserFunc(buf.data(), bytes);
        std::fwrite(buf.data(), 1, bytes, g.out);
        return r;
    }
    const std::size_t n = std::fread(buf.data(), 1, bytes, g.in);
    // A short read still succeeds; the end shows on the next call. 10000 bytes go out as 4608,
    // 4608 and 784, and the fourth call reports the end.
    if (n == 0) return std::getenv("FAKE_GOGO_ENDLESS") ? MERET{ME_NOERR} : MERET{ME_EMPTYSTREAM};
    std::fwrite(buf.data(), 1, n, g.out);
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_closeCoder()
{
    Log("closeCoder");
    if (g.in) std::fclose(g.in);
    if (g.out) std::fclose(g.out);
    // Cleared so that a repeated call does not close them twice.
    g.in = g.out = nullptr;
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_endCoder()
{
    Log("endCoder");
    return ME_NOERR;
}

__attribute__((visibility("default"))) MERET MPGE_getVersion(unsigned long* version, char* text)
{
    Log("getVersion");
    *version = 0x0312;
    // The caller's buffer needs at least five bytes, with the terminator.
    std::strcpy(text, "fake");
    return ME_NOERR;
}
}
