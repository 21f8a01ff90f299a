/*
 * Drives one loaded encoder module through its stream functions, from resolving the symbols to
 * completing the output file. A stream passes through InitStream, repeated EncodeChunk calls and
 * FinishStream, and ConvertFile runs that whole sequence over one source. AbortStream is the way
 * out of a failure or a cancel. The steps share the module's stream handle, the flag that it is
 * open and the output buffer sized when the stream opens. Failures come back as return values,
 * mostly with the reason left in the error text.
 */
#include <trvencode/SaveMp3.h>

#include <bncommon/IniFile.h>
#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Loops because read may deliver fewer bytes than asked. An end of file before `n` bytes counts as
// a failure, the same as a read error, so a source shorter than announced is not taken as
// complete.
bool ReadAll(int fd, std::uint8_t* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t r = ::read(fd, data, n);
        // A signal that interrupts the call before any data arrives is no error; the read is
        // simply repeated.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        data += r;
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

}  // namespace

std::string EncoderLoadErrorText(int encoder)
{
    switch (encoder) {
    case ENCODER_GOGO:
        return "ERROR: Can't load GOGO.DLL\n"
               "Make sure GOGO.DLL is placed in WINDOWS, WINDOWS/SYSTEM or Trovast.exe-directory.\n\n"
               "The GOGO encoder is the work of its authors and is distributed under their licence.\n"
               "Please use a search-machine to get an URL to download the file.\n"
               "Encoder modules can be downloaded from their authors' pages.\n";
    case ENCODER_BLADE:
        return "ERROR: Can't load BLADEENC.DLL\n"
               "Make sure BLADEENC.DLL is placed in WINDOWS, WINDOWS/SYSTEM or Trovast.exe-directory.\n\n"
               "The BLADE encoder is the work of its authors and is distributed under their licence.\n"
               "Please use a search-machine to get an URL to download the file.\n"
               "Encoder modules can be downloaded from their authors' pages.\n";
    case ENCODER_VORBIS:
        return "ERROR: Can't load VORBIS_ENC.DLL\n"
               "Make sure VORB_ENC.DLL is placed in WINDOWS, WINDOWS/SYSTEM or Trovast.exe-directory.\n\n"
               "VORBIS is distributed under the GPL.\n"
               "The format is described on its home page.\n"
               "Encoder modules can be downloaded from their authors' pages.\n";
    case ENCODER_FLAC:
    case ENCODER_OPUS: {
        const char* module = encoder == ENCODER_FLAC ? "flac_enc.so" : "opus_enc.so";
        return BnFormat("ERROR: Can't load %s\n"
                        "Make sure %s is placed in the program's folder or on the library path.\n\n"
                        "The module is part of Trovast; reinstalling the program brings it back.\n",
                        module, module);
    }
    default:
        // Numbers without a case of their own get the LAME text, matching Load, which tries the
        // LAME modules for them too.
        return "ERROR: Can't load LAME_ENC.DLL\n"
               "Make sure LAMEENC.DLL is placed in WINDOWS, WINDOWS/SYSTEM or Trovast.exe-directory.\n\n"
               "The LAME encoder is the work of its authors and is distributed under their licence.\n"
               "It is a patch against the ISO MPEG2 dist10 demonstration source.\n"
               "Please use a search-machine to get an URL to download the file.\n"
               "Encoder modules can be downloaded from their authors' pages.\n";
    }
}

CBladeEncoder::~CBladeEncoder()
{
    AbortStream();
    Free();
}

// The stream has to be closed before the module is unloaded, because m_close points into the
// module. The cleared pointers then make InitStream refuse until the next successful Load.
void CBladeEncoder::Free()
{
    AbortStream();
    m_module.Free();
    m_init = nullptr;
    m_encode = nullptr;
    m_deinit = nullptr;
    m_close = nullptr;
    m_versionFn = nullptr;
    m_infoTag = nullptr;
}

// Drops the previous module first, so a failed load leaves no encoder usable. Bit rate, comments,
// picture and level are not touched and carry over to the new module.
int CBladeEncoder::Load(int encoder)
{
    Free();
    m_encoder = encoder;
    m_error.clear();
    m_fullName.clear();
    m_version.clear();
    std::memset(&m_versionRecord, 0, sizeof m_versionRecord);
    const char* name = "LAME";
    bool loaded = false;
    if (encoder == ENCODER_BLADE) {
        name = "BLADE";
        loaded = m_module.Load("bladeenc.so");
    } else if (encoder == ENCODER_VORBIS) {
        name = "VORBIS";
        // The second file name is tried only when the first does not load.
        loaded = m_module.Load("vorb_enc.so") || m_module.Load("vorbenc.so");
    } else if (encoder == ENCODER_FLAC) {
        name = "FLAC";
        loaded = m_module.Load("flac_enc.so");
    } else if (encoder == ENCODER_OPUS) {
        name = "OPUS";
        loaded = m_module.Load("opus_enc.so");
    } else {
        loaded = m_module.Load("lame_enc.so") || m_module.Load("lameenc.so");
    }
    if (!loaded) {
        m_error = EncoderLoadErrorText(encoder);
        return -1;
    }
    m_init = reinterpret_cast<BEINITSTREAM>(m_module.Symbol("beInitStream"));
    m_encode = reinterpret_cast<BEENCODECHUNK>(m_module.Symbol("beEncodeChunk"));
    m_deinit = reinterpret_cast<BEDEINITSTREAM>(m_module.Symbol("beDeinitStream"));
    m_close = reinterpret_cast<BECLOSESTREAM>(m_module.Symbol("beCloseStream"));
    m_versionFn = reinterpret_cast<BEVERSION>(m_module.Symbol("beVersion"));
    // These five are required. The info tag function is looked up afterwards and may stay null,
    // which FinishStream checks before calling it.
    if (!m_init || !m_encode || !m_deinit || !m_close || !m_versionFn) {
        Free();
        m_error = "Unable to get all necessary encoder functions.";
        return -2;
    }
    m_infoTag = reinterpret_cast<BEWRITEINFOTAG>(m_module.Symbol("beWriteInfoTag"));
    // BuildConfig reads this record to choose the Vorbis settings layout, so it must be filled
    // before a stream is opened.
    m_versionFn(&m_versionRecord);
    const BE_VERSION& v = m_versionRecord;
    m_fullName = BnFormat("%s (DLL: %u.%02u, Engine: %u.%02u)", name, v.byDLLMajorVersion, v.byDLLMinorVersion,
                          v.byMajorVersion, v.byMinorVersion);
    m_version = BnFormat("%u.%02u", v.byMajorVersion, v.byMinorVersion);
    return 0;
}

// The record receives bare pointers into `comment` and into m_tags. Both must stay alive and
// unchanged for as long as `config` is used.
void CBladeEncoder::BuildConfig(BE_CONFIG& config, std::vector<char>& comment) const
{
    std::memset(&config, 0, sizeof config);
    if (m_encoder == ENCODER_FLAC || m_encoder == ENCODER_OPUS) {
        BE_CONFIG_TAGGED_FORMAT& f = config.format.tagged;
        config.dwConfig = m_encoder == ENCODER_FLAC ? BE_CONFIG_FLAC : BE_CONFIG_OPUS;
        f.dwVersion = 1;
        f.dwChannels = 2;
        f.dwSampleRate = static_cast<std::uint32_t>(m_sampleRate);
        // Keeps the level within 0 to 8: -1 becomes 0 and 12 becomes 8.
        f.dwLevel = static_cast<std::uint32_t>(m_level < 0 ? 0 : m_level > 8 ? 8 : m_level);
        f.dwVerify = m_verify ? 1 : 0;
        f.dwBitrate = m_bitrate;
        f.qwTotalFrames = m_expectedFrames;
        f.dwPadding = kFlacPadding;
        // Each comment zero-terminated, the list ended by an empty one; a
        // comment with a zero byte inside cannot be told apart and stays out.
        comment.clear();
        auto add = [&comment](const std::string& c) {
            // An empty comment would read as the end of the list and hide the ones after it.
            if (c.empty() || c.find('\0') != std::string::npos) return;
            comment.insert(comment.end(), c.begin(), c.end());
            comment.push_back('\0');
        };
        for (const std::string& c : m_comments) add(c);
        add(m_picture);
        // "A=1" and "B=2" give A=1, zero, B=2, zero, zero: 9 bytes. Without comments this one byte
        // still forms a valid empty list.
        comment.push_back('\0');
        // Taken only after the last insertion, since growing the vector may move its storage.
        f.pszComments = comment.data();
        return;
    }
    if (m_encoder != ENCODER_VORBIS) {
        config.dwConfig = BE_CONFIG_MP3;
        config.format.mp3.dwSampleRate = static_cast<std::uint32_t>(m_sampleRate);
        config.format.mp3.byMode = BE_MP3_MODE_STEREO;
        config.format.mp3.wBitrate = static_cast<std::uint16_t>(m_bitrate);
        return;
    }
    BE_CONFIG_VORBIS_FORMAT& f = config.format.vorbis;
    config.dwConfig = BE_CONFIG_VORBIS;
    // Engines from 0.20 on take a managed bit rate; older ones only quality.
    const bool v2 = m_versionRecord.byMajorVersion >= 1 || m_versionRecord.byMinorVersion >= 20;
    // Engine 0.19 gets layout 1, while 0.20 and 1.00 get layout 2.
    f.dwVersion = v2 ? 2 : 1;
    f.dwChannels = 2;
    f.dwSampleRate = static_cast<std::uint32_t>(m_sampleRate);
    f.pszTitle = m_tags.szTitle;
    f.pszAlbum = m_tags.szAlbum;
    f.pszArtist = m_tags.szArtist;
    std::string fields = BnFormat("%s;TRACKNUMBER=%02i", m_tags.szComment, static_cast<int>(m_tags.byTrack));
    // Base64 holds no ';', so the picture is one field of its own.
    if (!m_picture.empty()) fields += ";" + m_picture;
    // `fields` ends with this function, so the text is copied into the caller's buffer before its
    // address is stored.
    comment.assign(fields.begin(), fields.end());
    comment.push_back('\0');
    f.pszComment = comment.data();
    f.pszGenre = m_tags.szGenre;
    // Players read DATE as the release year: the disc's year when it is
    // known, else the date of the recording.
    f.pszDate = m_tags.szYear[0] ? m_tags.szYear : m_tags.szDate;
    if (v2)
        f.dwBitrate = m_bitrate;
    else
        f.dwQuality = 0;
}

// Closes a stream that is still open before starting another. On each failure no stream is left
// open and m_error holds the reason.
bool CBladeEncoder::InitStream()
{
    AbortStream();
    if (!m_init) {
        m_error = "Unable to get all necessary encoder functions.";
        return false;
    }
    BE_CONFIG config;
    std::vector<char> comment;
    BuildConfig(config, comment);
    std::uint32_t samples = 0, outSize = 0;
    HBE_STREAM stream = 0;
    const BE_ERR err = m_init(&config, &samples, &outSize, &stream);
    if (err != BE_ERR_SUCCESSFUL) {
        m_error = BnFormat("Error opening encoding stream (%lu)", static_cast<unsigned long>(err));
        // m_streamOpen is still false here, so AbortStream would not close this handle; it is
        // closed directly.
        m_close(stream);
        return false;
    }
    if (samples == 0) {
        // Nothing would ever be consumed: a conversion would loop for ever.
        m_error = "Error opening encoding stream: the encoder takes 0 samples per chunk";
        m_close(stream);
        return false;
    }
    m_stream = stream;
    // Set before the buffer is allocated, so that AbortStream closes the stream if the allocation
    // fails.
    m_streamOpen = true;
    m_samplesPerChunk = samples;
    m_outSize = outSize;
    try {
        // At least one byte, so the module gets a real buffer address even when it reports an
        // output size of 0.
        m_out.assign(outSize ? outSize : 1, 0);
    } catch (const std::bad_alloc&) {
        m_error = "Can't allocate memory for pMP3Buffer!";
        AbortStream();
        return false;
    }
    return true;
}

// `samples` counts single 16-bit values, not stereo frames. An encoder error closes the stream
// here, but a write error leaves it open for the caller to abort or finish.
bool CBladeEncoder::EncodeChunk(const std::int16_t* data, std::uint32_t samples, int fd)
{
    if (!m_streamOpen) return false;
    std::uint32_t bytes = 0;
    const BE_ERR err = m_encode(m_stream, samples, data, m_out.data(), &bytes);
    if (err != BE_ERR_SUCCESSFUL) {
        m_error = BnFormat("fnEncodeChunk() failed (%lu)", static_cast<unsigned long>(err));
        AbortStream();
        return false;
    }
    // The reported size is compared with the buffer first, so the write never reads beyond m_out.
    if (bytes > m_out.size() || !BnWriteAll(fd, m_out.data(), bytes)) {
        m_error = "Write error";
        return false;
    }
    return true;
}

// Flushes, writes the remainder, completes the file and only then closes, because the completing
// call still needs the stream handle. An open stream is closed whether or not these steps succeed.
bool CBladeEncoder::FinishStream(int fd, const std::string& path)
{
    if (!m_streamOpen) {
        AbortStream();
        return false;
    }
    std::uint32_t bytes = 0;
    const BE_ERR err = m_deinit(m_stream, m_out.data(), &bytes);
    bool ok = true;
    if (err != BE_ERR_SUCCESSFUL) {
        m_error = BnFormat("fnDeinitStream failed (%lu)", static_cast<unsigned long>(err));
        ok = false;
    } else if (bytes > 0 && (bytes > m_out.size() || !BnWriteAll(fd, m_out.data(), bytes))) {
        m_error = "Write error";
        ok = false;
    }
    // The output went straight to the file, so the module can complete it now.
    // A FLAC file it could not complete would claim a wrong length.
    if (ok && m_infoTag && !path.empty() && m_infoTag(m_stream, path.c_str()) != BE_ERR_SUCCESSFUL &&
        m_encoder == ENCODER_FLAC) {
        // The encoder number is tested last in the condition, so any module with the function gets
        // the call, but only FLAC treats its failure as an error.
        m_error = BnFormat("Can't complete the stream information of %s", path.c_str());
        ok = false;
    }
    m_close(m_stream);
    m_streamOpen = false;
    m_out.clear();
    m_out.shrink_to_fit();
    return ok;
}

// May be called repeatedly: without an open stream it only clears the handle and buffer. It leaves
// m_error alone, so a reason set earlier survives.
void CBladeEncoder::AbortStream()
{
    if (m_streamOpen && m_close) m_close(m_stream);
    m_streamOpen = false;
    m_stream = 0;
    m_out.clear();
    m_out.shrink_to_fit();
}

// Reads `dataSize` bytes from the current position of `src` and returns 0 or -3. Both descriptors
// stay open and a partial output stays in place; they are the caller's to handle.
int CBladeEncoder::ConvertFile(int src, std::uint64_t dataSize, int dst, const std::string& srcPath,
                               const std::string& dstPath)
{
    const std::uint64_t start = BnClock().TickMs();
    m_elapsed = 0;
    if (!InitStream()) return -3;
    std::vector<std::uint8_t> buffer;
    try {
        // Two bytes per sample: 2304 samples per chunk need 4608 bytes.
        buffer.resize(static_cast<std::size_t>(m_samplesPerChunk) * 2);
    } catch (const std::bad_alloc&) {
        m_error = "Can't allocate memory for pBuffer!";
        AbortStream();
        return -3;
    }
    m_progress.Open(srcPath, dstPath, m_fullName, m_bitrate, dataSize);
    std::uint64_t done = 0;
    bool failed = false;
    bool cancelled = false;
    while (done < dataSize) {
        if (m_progress.IsCancelled()) {
            cancelled = true;
            break;
        }
        // The last block may be shorter: 10000 bytes with a 4608-byte buffer are read as 4608,
        // 4608 and 784, the last passed on as 392 samples.
        const std::size_t n = static_cast<std::size_t>(
            dataSize - done < buffer.size() ? dataSize - done : static_cast<std::uint64_t>(buffer.size()));
        if (!ReadAll(src, buffer.data(), n)) {
            m_error = "Read error";
            failed = true;
            break;
        }
        if (!EncodeChunk(reinterpret_cast<const std::int16_t*>(buffer.data()), static_cast<std::uint32_t>(n / 2),
                         dst)) {
            failed = true;
            break;
        }
        done += n;
        m_progress.Update(done);
    }
    m_progress.Close();
    buffer.clear();
    if (failed) {
        // Needed after a read or write error, where the stream is still open; after an encoder
        // error it is already closed and this does no harm.
        AbortStream();
        m_elapsed = static_cast<double>(BnClock().TickMs() - start) / 1000.0;
        return -3;
    }
    if (cancelled) {
        AbortStream();
        m_error = "Cancel-Button pressed";
        return -3;
    }
    // With a `dataSize` of 0 the loop is skipped and the stream is still finished normally. If
    // finishing fails, m_elapsed stays 0.
    if (!FinishStream(dst, dstPath)) return -3;
    m_elapsed = static_cast<double>(BnClock().TickMs() - start) / 1000.0;
    return 0;
}
