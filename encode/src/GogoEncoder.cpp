/*
 * Drives a GOGO encoder module loaded at run time, either on a stream of samples or on a whole
 * file. Load must succeed first, since it fetches the function pointers both ways depend on. For a
 * stream, OpenStream configures the module, ProcessFrames feeds it whole frames and CloseStream
 * ends it; the module pulls samples back through PullInput and the process-wide hand-over area.
 * ConvertFile lets the module open both files itself and shows progress with a Cancel button.
 */
#include <trvencode/SaveMp3.h>

#include <bncommon/Clock.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <sys/stat.h>

#include <cstring>

namespace {

// The input hand-over area of a GOGO stream. The module pulls its input
// through a plain function, so the area is one per process: at most one GOGO
// stream is open at a time.
struct HandOver {
    // Borrowed from the caller's buffer; nothing here frees it.
    const std::uint8_t* pos = nullptr;
    std::size_t left = 0;
};
HandOver g_handOver;

// Copies what is there and leaves the rest zero, which is silence. It doesn't move the position:
// the frame loops do that after each m_processFrame call.
MERET PullInput(void* buffer, unsigned long length)
{
    std::memset(buffer, 0, length);
    const std::size_t n = g_handOver.left < length ? g_handOver.left : length;
    if (n) std::memcpy(buffer, g_handOver.pos, n);
    return g_handOver.left < length ? ME_EMPTYSTREAM : ME_NOERR;
}

// Lives for the whole process because the module is given its address, not its content.
MCP_INPDEV_USERFUNC g_callbackRecord;

}  // namespace

CGogoEncoder::~CGogoEncoder() { Free(); }

void CGogoEncoder::Free()
{
    m_module.Free();
    // These point into the module's code and are no good once it is unloaded, so they are cleared
    // with it. A null m_initializeWork is also how the other methods notice that nothing is
    // loaded.
    m_initializeWork = nullptr;
    m_setConfigure = nullptr;
    m_getConfigure = nullptr;
    m_detectConfigure = nullptr;
    m_processFrame = nullptr;
    m_closeCoder = nullptr;
    m_endCoder = nullptr;
    m_getVersion = nullptr;
}

// Returns 0, -1 when no module could be loaded, or -2 when one lacks a function; m_error holds the
// text for both failures.
int CGogoEncoder::Load()
{
    Free();
    m_error.clear();
    m_fullName.clear();
    m_version.clear();
    if (!m_module.Load("gogo.so")) {
        // An installation of its own records where the module lives.
        const std::string path = BnProfile().GetProfileString("Software\\MarineCat\\GOGO_DLL", "INSTPATH", "");
        if (!path.empty()) m_module.LoadPath(path);
    }
    if (!m_module.IsLoaded()) {
        m_error = EncoderLoadErrorText(ENCODER_GOGO);
        return -1;
    }
    m_initializeWork = reinterpret_cast<MPGE_INITIALIZEWORK>(m_module.Symbol("MPGE_initializeWork"));
    m_setConfigure = reinterpret_cast<MPGE_SETCONFIGURE>(m_module.Symbol("MPGE_setConfigure"));
    m_getConfigure = reinterpret_cast<MPGE_GETCONFIGURE>(m_module.Symbol("MPGE_getConfigure"));
    m_detectConfigure = reinterpret_cast<MPGE_DETECTCONFIGURE>(m_module.Symbol("MPGE_detectConfigure"));
    m_processFrame = reinterpret_cast<MPGE_PROCESSFRAME>(m_module.Symbol("MPGE_processFrame"));
    m_closeCoder = reinterpret_cast<MPGE_CLOSECODER>(m_module.Symbol("MPGE_closeCoder"));
    m_endCoder = reinterpret_cast<MPGE_ENDCODER>(m_module.Symbol("MPGE_endCoder"));
    m_getVersion = reinterpret_cast<MPGE_GETVERSION>(m_module.Symbol("MPGE_getVersion"));
    // All or nothing: with one function missing the module is released again, so no later call
    // meets a partly filled set.
    if (!m_initializeWork || !m_setConfigure || !m_getConfigure || !m_detectConfigure || !m_processFrame ||
        !m_closeCoder || !m_endCoder || !m_getVersion) {
        Free();
        m_error = "Unable to get all necessary GOGO-functions.";
        return -2;
    }
    m_fullName = "GOGO";
    unsigned long version = 0;
    char text[260] = {};
    if (m_getVersion(&version, text) == ME_NOERR) {
        // The version is printed in hexadecimal, high part before the dot: 0x0313 becomes "3.13".
        m_version = BnFormat("%lx.%02lx", version >> 8, version & 0xFF);
        m_fullName = BnFormat("GOGO (Engine: %s)", m_version.c_str());
    }
    return 0;
}

// Shared by stream and file encoding; both call it after m_initializeWork and before
// m_detectConfigure.
void CGogoEncoder::CommonSettings()
{
    m_setConfigure(MC_USEPSY, 0, 0);
    m_setConfigure(MC_ENCODEMODE, MC_MODE_STEREO, 0);
    m_setConfigure(MC_BITRATE, m_bitrate, 0);
}

bool CGogoEncoder::OpenStream(const std::string& path)
{
    if (!m_initializeWork) {
        m_error = "Unable to get all necessary GOGO-functions.";
        return false;
    }
    const MERET init = m_initializeWork();
    if (init != ME_NOERR) {
        m_error = BnFormat("Error m_Gogo_init(): %i", static_cast<int>(init));
        return false;
    }
    g_callbackRecord.pUserFunc = &PullInput;
    g_callbackRecord.nSize = 0xFFFFFFFFu;
    g_callbackRecord.nBit = 16;
    g_callbackRecord.nFreq = static_cast<std::uint32_t>(m_sampleRate);
    g_callbackRecord.nChn = 2;
    m_setConfigure(MC_INPUTFILE, MC_INPDEV_USERFUNC, reinterpret_cast<std::uintptr_t>(&g_callbackRecord));
    std::memset(m_outPath, 0, sizeof m_outPath);
    // The buffer is zeroed and its last byte is held back, so the text is always terminated. It is
    // a member because the module receives its address.
    std::strncpy(m_outPath, path.c_str(), sizeof m_outPath - 1);
    m_setConfigure(MC_OUTPUTFILE, MC_OUTDEV_FILE, reinterpret_cast<std::uintptr_t>(m_outPath));
    CommonSettings();
    const MERET detect = m_detectConfigure();
    if (detect != ME_NOERR) {
        m_error = detect == ME_INFILE_NOFOUND ? std::string("Can't open infile.")
                                              : BnFormat("Error# %i in configuration of GOGO.", static_cast<int>(detect));
        return false;
    }
    unsigned long samples = 0;
    m_getConfigure(MC_SAMPLE_PER_FRAME, &samples);
    // Four bytes are one 16-bit sample for each of two channels, so 1152 samples per frame make
    // 4608 bytes.
    m_frameBytes = static_cast<std::size_t>(samples) * 4;
    if (m_frameBytes == 0) {
        // No frame would ever be taken: the samples would pile up unencoded.
        m_error = "Error# 0 in configuration of GOGO: 0 samples per frame.";
        // Configuration has succeeded by now, so the coder is shut down before the failure is
        // returned.
        m_closeCoder();
        m_endCoder();
        return false;
    }
    return true;
}

// Encodes whole frames only and reports how much it took. With 4608-byte frames, 10000 bytes give
// a consumed count of 9216, and the caller must pass the other 784 again with later data.
bool CGogoEncoder::ProcessFrames(const std::uint8_t* buffer, std::size_t bytes, std::size_t* consumed)
{
    g_handOver.pos = buffer;
    g_handOver.left = bytes;
    *consumed = 0;
    bool ok = true;
    while (m_frameBytes && g_handOver.left >= m_frameBytes) {
        const MERET r = m_processFrame();
        // Moves on even when the frame failed, so consumed includes the failed one and the caller
        // doesn't send it twice.
        g_handOver.pos += m_frameBytes;
        g_handOver.left -= m_frameBytes;
        *consumed += m_frameBytes;
        if (r != ME_NOERR) {
            ok = false;
            break;
        }
    }
    return ok;
}

bool CGogoEncoder::CloseStream(const std::uint8_t* buffer, std::size_t bytes)
{
    g_handOver.pos = buffer;
    g_handOver.left = bytes;
    while (m_frameBytes && g_handOver.left >= m_frameBytes) {
        const MERET r = m_processFrame();
        g_handOver.pos += m_frameBytes;
        g_handOver.left -= m_frameBytes;
        if (r != ME_NOERR) break;
    }
    if (g_handOver.left > 0 && m_frameBytes) {
        std::vector<std::uint8_t> last(m_frameBytes, 0);
        std::memcpy(last.data(), g_handOver.pos, g_handOver.left);
        g_handOver.pos = last.data();
        g_handOver.left = m_frameBytes;
        m_processFrame();
    }
    // Drops the pointer, which may refer to the caller's buffer or to the local one that has just
    // gone.
    g_handOver = HandOver{};
    m_closeCoder();
    m_endCoder();
    return true;
}

// Returns 0 on success and -3 on every failure, with the reason in m_error. m_elapsed stays 0 when
// the run fails before the first frame.
int CGogoEncoder::ConvertFile(const std::string& src, const std::string& dst)
{
    const std::uint64_t start = BnClock().TickMs();
    m_elapsed = 0;
    if (!m_initializeWork) {
        m_error = "Unable to get all necessary GOGO-functions.";
        return -3;
    }
    const MERET init = m_initializeWork();
    if (init != ME_NOERR) {
        m_error = BnFormat("Error m_Gogo_init(): %i", static_cast<int>(init));
        return -3;
    }
    m_setConfigure(MC_INPUTFILE, MC_INPDEV_FILE, reinterpret_cast<std::uintptr_t>(src.c_str()));
    m_setConfigure(MC_OUTPUTFILE, MC_OUTDEV_FILE, reinterpret_cast<std::uintptr_t>(dst.c_str()));
    CommonSettings();
    const MERET detect = m_detectConfigure();
    if (detect != ME_NOERR) {
        m_error = detect == ME_INFILE_NOFOUND
                      ? BnFormat("Can't open input file:\n%s", src.c_str())
                      : BnFormat("Error# %i in configuration of GOGO.", static_cast<int>(detect));
        return -3;
    }
    unsigned long frames = 0;
    m_getConfigure(MC_GETFRAMES, &frames);
    m_progress.Open(src, dst, m_fullName, m_bitrate, frames);
    // A module that never reports the end of its input would loop until
    // Cancel: no input holds more frames than its bytes allow at the
    // smallest frame (576 samples of 4 bytes), whatever the module says.
    struct stat st {};
    const std::uint64_t inputBytes = ::stat(src.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    // An input of 2304000 bytes allows 1000 of the smallest frames, and 64 spare ones make the
    // limit 1064. If the size can't be read, only the 64 remain.
    const std::uint64_t limit = inputBytes / (576 * 4) + 64;
    std::uint64_t count = 0;
    MERET r = ME_NOERR;
    bool cancelled = false;
    bool endless = false;
    do {
        r = m_processFrame();
        ++count;
        // Update also pumps the messages at intervals, so it comes before the question whether
        // Cancel was pressed.
        m_progress.Update(count);
        cancelled = m_progress.IsCancelled();
        endless = r == ME_NOERR && count >= limit;
    } while (r == ME_NOERR && !cancelled && !endless);
    m_progress.Close();
    m_closeCoder();
    m_endCoder();
    m_elapsed = static_cast<double>(BnClock().TickMs() - start) / 1000.0;
    // Cancel and the frame limit are tested first, because both can leave r at ME_NOERR, which the
    // last test would report as an encoding error.
    if (cancelled) {
        m_error = "Cancel-Button pressed";
        return -3;
    }
    if (endless) {
        m_error = BnFormat("The GOGO module did not report the end of the input after %llu frames.",
                           static_cast<unsigned long long>(count));
        return -3;
    }
    // Running out of input is how a complete run ends; any other result is an error.
    if (r != ME_EMPTYSTREAM) {
        m_error = BnFormat("Error# %d during encoding", static_cast<int>(r));
        return -3;
    }
    return 0;
}
