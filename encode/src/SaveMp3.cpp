/*
 * Turns 16-bit stereo PCM into an encoded audio file, either from blocks a caller feeds in or from
 * whole WAV files. SetEncoder loads one of two backends: m_gogo for GOGO, m_blade for the other
 * encoders, and later calls branch on m_encoder. Streaming runs OpenStream, WriteSamples,
 * CloseStream, then AddTags, with m_samples carrying leftovers between blocks. File conversion
 * runs ConvertWav, ConvertFiles, ConvertOne and bypasses that buffer. Both paths share
 * m_outputPath, m_dst and m_error, so one object handles one job at a time.
 */
#include <trvencode/SaveMp3.h>

#include <trvencode/Id3Tag.h>

#include <bncommon/Clock.h>
#include <bncommon/FileDialog.h>
#include <bncommon/NewFile.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>
#include <bnrecords/Toc.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <strings.h>

namespace {

// Profile section for the overwrite prompt, the ID3 switches and the FLAC settings. The default
// save folder is read from "Options\\Filename" instead.
constexpr const char* kFileSection = "Options\\File";

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Whether the file at a path is not the one a snapshot describes: another
// file, another size, or written (or truncated) since.
bool ChangedSince(const struct stat& before, const struct stat& after)
{
    // One difference is enough. An in-place rewrite keeps the inode, and one of equal length keeps
    // the size too, so both timestamps are compared down to the nanosecond.
    return before.st_dev != after.st_dev || before.st_ino != after.st_ino || before.st_size != after.st_size ||
           before.st_mtim.tv_sec != after.st_mtim.tv_sec || before.st_mtim.tv_nsec != after.st_mtim.tv_nsec ||
           before.st_ctim.tv_sec != after.st_ctim.tv_sec || before.st_ctim.tv_nsec != after.st_ctim.tv_nsec;
}

// Reads four little-endian bytes on a host of either byte order: 44 AC 00 00 gives 0xAC44, which
// is 44100. Each byte is widened to unsigned before its shift, because a top byte of 0x80 or more
// shifted by 24 would not fit a signed int.
std::uint32_t Le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Fills the whole buffer or fails, looping because pread may return fewer bytes than asked. pread
// leaves the descriptor's own offset alone, so header parsing does not disturb the file position.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buf + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0 && errno == EINTR) continue;
        // Zero means end of file; treating it as failure keeps a request past the end from looping
        // forever.
        if (r <= 0) return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Opens a RIFF WAVE file and positions it at its audio data. 0 ok; otherwise
// the error text is set.
int OpenWavSource(const std::string& path, int* fdOut, std::uint64_t* dataSize, int* rate, std::string& error)
{
    // Built up front because the bad header, the rejected format and the missing data chunk all
    // report this same text.
    const std::string wrong = BnFormat(
        "Can't open wave-file %s.\nWrong format! Only 16-bit, stereo, 44100Hz or 48000Hz sample-rate is a valid "
        "format.",
        path.c_str());
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = BnFormat("Can't open wave-file %s for reading! Error# %i", path.c_str(), errno);
        return -1;
    }
    struct stat st;
    // If fstat fails the size becomes 0, the chunk loop below never runs, and the file is rejected
    // as a wrong format.
    const std::uint64_t fileSize = ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::uint8_t head[12];
    if (!ReadAt(fd, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        ::close(fd);
        error = wrong;
        return -1;
    }
    // Skips "RIFF", the 4-byte RIFF size and "WAVE". The RIFF size is not consulted; the real file
    // size bounds the walk.
    std::uint64_t pos = 12;
    bool haveFmt = false;
    // Each pass reads an 8-byte chunk header, then steps over the payload and a pad byte if the
    // size is odd. An unknown chunk of 5 bytes at 12 puts the next header at 12 + 8 + 5 + 1 = 26.
    // Every break leads to the common close and wrong-format error at the end.
    while (pos + 8 <= fileSize) {
        std::uint8_t ck[8];
        if (!ReadAt(fd, pos, ck, 8)) break;
        const std::uint32_t size = Le32(ck + 4);
        if (std::memcmp(ck, "fmt ", 4) == 0) {
            std::uint8_t fmt[18] = {};
            if (size < 16 || !ReadAt(fd, pos + 8, fmt, 16)) break;
            const std::uint16_t tag = Le16(fmt), channels = Le16(fmt + 2), bits = Le16(fmt + 14);
            const std::uint32_t sr = Le32(fmt + 4);
            // Tag 1 is plain PCM. A file with the extensible format tag is refused even if its
            // samples are 16-bit stereo PCM.
            if (tag != 1 || channels != 2 || bits != 16 || (sr != 44100 && sr != 48000)) break;
            *rate = static_cast<int>(sr);
            haveFmt = true;
        } else if (std::memcmp(ck, "data", 4) == 0) {
            // The format must be known before the audio is accepted, so a data chunk ahead of "fmt
            // " is rejected.
            if (!haveFmt) break;
            const std::uint64_t start = pos + 8;
            // The loop condition guarantees start <= fileSize, so the subtraction below cannot
            // wrap. Clearing the low bit afterwards leaves whole 16-bit samples: 1001 bytes become
            // 1000.
            std::uint64_t n = size;
            if (start + n > fileSize) n = fileSize - start;  // a cut file: what is there
            *dataSize = n & ~static_cast<std::uint64_t>(1);
            // The reads so far used pread, so the offset is still 0. Without this seek the
            // descriptor would be handed over pointing at the RIFF header. On success the caller
            // owns it; the failure paths close it here.
            if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0) {
                ::close(fd);
                error = BnFormat("Can't open wave-file %s for reading!", path.c_str());
                return -1;
            }
            *fdOut = fd;
            return 0;
        }
        // In 64 bits: a size near 4 GiB must move past the end, not wrap to 0.
        pos += 8 + static_cast<std::uint64_t>(size) + (size & 1u);
    }
    ::close(fd);
    error = wrong;
    return -1;
}

// Drops the folder and the last extension only: "/music/a.b.wav" gives "a.b".
std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Gives "." for a bare file name and "/" for a file in the root, so the result is never empty:
// "/music/a.wav" gives "/music".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The path up to its last "." (of the file name) followed by "." and `ext`.
std::string WithExtension(const std::string& path, const std::string& ext)
{
    // A dot before the last slash belongs to a folder, so "/rips.old/track" with "flac" becomes
    // "/rips.old/track.flac" rather than "/rips.flac".
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + "." + ext;
    return path.substr(0, dot) + "." + ext;
}

}  // namespace

// Gives the encoder a default set of comments without a TOC, so a conversion that never calls
// SetTagInfo, such as the one in ConvertWavCommand, still has them.
CSaveMp3::CSaveMp3() : m_blade(m_tags)
{
    std::memset(&m_tags, 0, sizeof m_tags);
    TagSetText(m_tags.szComment, "CD ripper: Trovast");
    m_blade.SetComments(EncoderComments(m_tags, nullptr, 0));
}

// Releases descriptors and modules but does not finish a stream: samples still waiting in
// m_samples are lost unless CloseStream ran first.
CSaveMp3::~CSaveMp3()
{
    CloseHandles();
    m_blade.Free();
    m_gogo.Free();
}

// Resetting to -1 makes repeated calls harmless. The results of close are ignored here, which is
// why CloseStream and ConvertOne close m_dst themselves when a write error matters.
void CSaveMp3::CloseHandles()
{
    if (m_src >= 0) ::close(m_src);
    if (m_dst >= 0) ::close(m_dst);
    m_src = -1;
    m_dst = -1;
}

// Switches backend, freeing the one not needed, and returns whether the module loaded. Name and
// extension are set even when loading fails, while full name and version then stay empty. A value
// that matches no known encoder is treated as LAME.
bool CSaveMp3::SetEncoder(int encoder, bool showMessage)
{
    m_encoder = static_cast<std::uint8_t>(encoder);
    m_error.clear();
    m_name.clear();
    m_fullName.clear();
    m_version.clear();
    int result;
    if (encoder == ENCODER_GOGO) {
        m_extension = "MP3";
        m_blade.Free();
        m_name = "GOGO";
        result = m_gogo.Load();
        m_error = m_gogo.ErrorText();
        if (result == 0) {
            m_fullName = m_gogo.FullName();
            m_version = m_gogo.Version();
        }
    } else {
        m_extension = encoder == ENCODER_VORBIS ? "OGG"
                      : encoder == ENCODER_FLAC ? "flac"
                      : encoder == ENCODER_OPUS ? "opus"
                                                : "MP3";
        m_gogo.Free();
        m_name = encoder == ENCODER_BLADE    ? "BLADE"
                 : encoder == ENCODER_VORBIS ? "VORBIS"
                 : encoder == ENCODER_FLAC   ? "FLAC"
                 : encoder == ENCODER_OPUS   ? "OPUS"
                                             : "LAME";
        result = m_blade.Load(encoder);
        m_error = m_blade.ErrorText();
        if (result == 0) {
            m_fullName = m_blade.FullName();
            m_version = m_blade.Version();
        }
    }
    // Both backends get the remembered values, so SetBitrate may be called before or after
    // SetEncoder.
    m_blade.SetBitrate(m_bitrate, m_sampleRate);
    m_gogo.SetBitrate(m_bitrate, m_sampleRate);
    if (result != 0 && showMessage) {
        std::string text = m_error;
        // The legal lines concern the MP3 and Vorbis encoders users fetch themselves.
        if (result == -1 && encoder != ENCODER_FLAC && encoder != ENCODER_OPUS)
            text += "You may download and use the encoders only if you do NOT violate the patent law in your "
                    "country!.\n\n"
                    "Pay attention to the copyright of the owner of the codec and the patent law in your country!\n"
                    "The author of Trovast claims no responsibility of copyright and patent law violations!";
        BnMessageBox(text, MB_OK);
    }
    return result == 0;
}

namespace {
// Works without loading anything. The strings match the ones SetEncoder puts in m_name, so a new
// encoder has to be added in both places.
const char* EncoderNameOf(int encoder)
{
    switch (encoder) {
    case ENCODER_BLADE: return "BLADE";
    case ENCODER_GOGO: return "GOGO";
    case ENCODER_VORBIS: return "VORBIS";
    case ENCODER_FLAC: return "FLAC";
    case ENCODER_OPUS: return "OPUS";
    default: return "LAME";
    }
}
}  // namespace

// MissingModuleText only prints this name; the loading itself goes through the backend's Load,
// which is given the encoder number.
std::string CSaveMp3::ModuleName(int encoder)
{
    switch (encoder) {
    case ENCODER_BLADE: return "bladeenc.so";
    case ENCODER_GOGO: return "gogo.so";
    case ENCODER_VORBIS: return "vorb_enc.so";
    case ENCODER_FLAC: return "flac_enc.so";
    case ENCODER_OPUS: return "opus_enc.so";
    default: return "lame_enc.so";
    }
}

// Finds out by really loading each module, without message boxes. The result keeps the order of
// the list, LAME first.
std::vector<std::string> CSaveMp3::InstalledEncoders()
{
    std::vector<std::string> names;
    for (const int encoder : {ENCODER_LAME, ENCODER_VORBIS, ENCODER_FLAC, ENCODER_OPUS, ENCODER_BLADE, ENCODER_GOGO}) {
        // A fresh object per pass, so its destructor frees the module before the next one is
        // tried.
        CSaveMp3 probe;
        if (probe.SetEncoder(encoder, false)) names.emplace_back(EncoderNameOf(encoder));
    }
    return names;
}

std::string CSaveMp3::MissingModuleText(int encoder)
{
    std::string installed;
    for (const std::string& name : InstalledEncoders()) installed += (installed.empty() ? "" : ", ") + name;
    return BnFormat("The %s encoder needs the module %s, which is not installed.\nInstalled encoders: %s.",
                    EncoderNameOf(encoder), ModuleName(encoder).c_str(), installed.empty() ? "none" : installed.c_str());
}

// Stores the values for SetEncoder to reapply and forwards them to both backends, whichever is in
// use.
void CSaveMp3::SetBitrate(unsigned bitrate, int sampleRate)
{
    m_bitrate = static_cast<std::uint16_t>(bitrate);
    m_sampleRate = sampleRate;
    m_blade.SetBitrate(bitrate, sampleRate);
    m_gogo.SetBitrate(bitrate, sampleRate);
}

// Uses EncoderText() and the clock as they stand at this call; SetEncoder does not refill m_tags
// afterwards. The same tags feed the encoder's comments here and the ID3 writers in AddTags.
void CSaveMp3::SetTagInfo(const TOC& toc, int trackIndex)
{
    FillEncoderTagInfo(m_tags, toc, trackIndex, EncoderText(), BnClock().Now());
    m_blade.SetComments(EncoderComments(m_tags, &toc, trackIndex));
}

// Keeps the pointer, not a copy, so the image must outlive its last use in AddTags. Null or an
// empty image removes the cover from both the ID3 and the comment route.
void CSaveMp3::SetCover(const CoverImage* cover)
{
    m_cover = cover && !cover->Empty() ? cover : nullptr;
    m_blade.SetPictureComment(m_cover ? CoverPictureComment(*m_cover) : std::string());
}

// Prepares in a fixed order: overwrite question, settings, encoder, output file, buffer. maxBytes
// is the largest block the caller means to pass to WriteSamples. m_open turns true only at the
// very end, so after a failure WriteSamples refuses data.
bool CSaveMp3::OpenStream(const std::string& path, std::size_t maxBytes, unsigned bitrate)
{
    m_open = false;
    m_streamFailed = false;
    // The output gets the encoder's extension; a path that has it already (in
    // any case) is kept as the caller named it. GOGO writes the path as given.
    std::string output = path;
    if (m_encoder != ENCODER_GOGO) {
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash) &&
                            strcasecmp(path.c_str() + dot + 1, m_extension.c_str()) == 0;
        if (!hasExt) output = WithExtension(path, m_extension);
    }
    // Tests the final name, after the extension was settled, because that is the file that would
    // be overwritten.
    if (BnProfile().GetProfileInt(kFileSection, "SafetyRequestMP3Exist", 1) && FileExists(output) &&
        !CBnFileDialog::OverwriteExistingFile(output)) {
        m_error = BnFormat("Cant't open destination. The file '%s' already exists.", output.c_str());
        return false;
    }
    m_elapsed = 0;
    // Streams are always 44100 Hz here; only ConvertOne takes its rate from the source. This also
    // replaces the remembered m_bitrate and m_sampleRate.
    SetBitrate(bitrate, 44100);
    ApplyLosslessSettings();
    std::size_t reserve = 4608;
    if (m_encoder == ENCODER_GOGO) {
        if (!m_gogo.OpenStream(output)) {
            m_error = m_gogo.ErrorText();
            return false;
        }
    } else {
        CloseHandles();
        // The stream opens first, so that a module that refuses the settings
        // leaves no empty file behind.
        if (!m_blade.InitStream()) {
            m_error = m_blade.ErrorText();
            return false;
        }
        // Without m_createNew an existing file is emptied at this moment, so the overwrite
        // question has to come earlier.
        m_dst = m_createNew ? BnCreateNewFile(output, O_WRONLY, 0644)
                            : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (m_dst < 0) {
            // The encoder stream is already running, so it must be ended before returning.
            m_blade.AbortStream();
            m_error = BnFormat("Can't create file %s.\nPerhaps an other application uses this file!", output.c_str());
            return false;
        }
        // WriteSamples leaves at most one chunk behind, so space for one chunk plus one announced
        // block is enough without growing the buffer.
        reserve = std::max<std::size_t>(reserve, m_blade.SamplesPerChunk());
    }
    try {
        // Counted in 16-bit samples, both channels together: 9408 bytes with a reserve of 4608
        // give 4704 + 4608 = 9312 entries.
        m_samples.assign(maxBytes / 2 + reserve, 0);
    } catch (const std::bad_alloc&) {
        m_error = "Can't allocate memory for the sample buffer!";
        if (m_encoder != ENCODER_GOGO) m_blade.AbortStream();
        CloseHandles();
        return false;
    }
    m_buffered = 0;
    // Recorded only after everything opened. A declined overwrite leaves the previous value, so
    // DeleteOutput is not pointed at the file the user wanted to keep.
    m_outputPath = output;
    m_open = true;
    return true;
}

// Appends the block to what was left over, encodes as much as the backend takes, and moves the
// rest to the front. After one failure every further call returns false until the next OpenStream.
bool CSaveMp3::WriteSamples(const void* buffer, std::size_t bytes)
{
    if (!m_open || m_streamFailed) return false;
    const std::size_t n = bytes / 2;
    if (m_buffered + n > m_samples.size()) m_samples.resize(m_buffered + n);  // a caller beyond its announced size
    std::memcpy(m_samples.data() + m_buffered, buffer, n * 2);
    m_buffered += n;
    std::size_t consumed = 0;
    bool ok = true;
    if (m_encoder == ENCODER_GOGO) {
        std::size_t bytesDone = 0;
        ok = m_gogo.ProcessFrames(reinterpret_cast<const std::uint8_t*>(m_samples.data()), m_buffered * 2,
                                  &bytesDone);
        // The module reports progress in bytes, while the buffer is counted in 16-bit samples.
        consumed = bytesDone / 2;
        if (!ok) m_error = m_gogo.ErrorText();
    } else {
        const std::size_t chunk = m_blade.SamplesPerChunk();
        // The strict comparison holds back a last full chunk so that CloseStream has samples to
        // end with. With a chunk of 1000 and 2000 buffered, one chunk is encoded and 1000 stay. A
        // chunk size of 0 encodes nothing here and leaves everything to CloseStream.
        while (chunk && consumed + chunk < m_buffered) {
            if (!m_blade.EncodeChunk(m_samples.data() + consumed, static_cast<std::uint32_t>(chunk), m_dst)) {
                m_error = m_blade.ErrorText();
                ok = false;
                break;
            }
            consumed += chunk;
        }
    }
    if (!ok) {
        m_streamFailed = true;
        return false;
    }
    // Source and target overlap when more remains than was consumed, so memcpy would not do.
    std::memmove(m_samples.data(), m_samples.data() + consumed, (m_buffered - consumed) * 2);
    m_buffered -= consumed;
    return true;
}

// Flushes the remainder, ends the encoder and releases file and buffer, whatever happened before.
// It does not delete a partial file; that is left to DeleteOutput.
bool CSaveMp3::CloseStream()
{
    bool ok = true;
    if (m_encoder == ENCODER_GOGO) {
        // The coder is always ended; the caller has already seen any failure.
        if (m_open) m_gogo.CloseStream(reinterpret_cast<const std::uint8_t*>(m_samples.data()), m_buffered * 2);
        m_error = m_gogo.ErrorText();
        ok = m_open;
    } else if (m_open && !m_streamFailed) {
        // This last piece may be shorter than a chunk; WriteSamples keeps it from being longer
        // unless the chunk size is 0.
        if (m_buffered > 0)
            ok = m_blade.EncodeChunk(m_samples.data(), static_cast<std::uint32_t>(m_buffered), m_dst);
        if (ok)
            ok = m_blade.FinishStream(m_dst, m_outputPath);
        else
            m_blade.AbortStream();
        if (!ok) m_error = m_blade.ErrorText();
    } else {
        // A stream that failed or never opened is dropped, not finished. m_error keeps the text of
        // the original failure.
        m_blade.AbortStream();
        ok = false;
    }
    // The system may report a delayed write failure only at close. The close runs in any case, but
    // its error is recorded only if nothing failed earlier, so the first cause stays visible.
    if (m_dst >= 0 && ::close(m_dst) != 0 && ok) {
        m_error = "Write error";
        ok = false;
    }
    // Must precede CloseHandles, which would otherwise close the same descriptor number a second
    // time.
    m_dst = -1;
    CloseHandles();
    m_samples.clear();
    m_samples.shrink_to_fit();
    m_buffered = 0;
    m_open = false;
    return ok;
}

// Call it after CloseStream: an ID3v1 tag sits at the very end of the file, and audio written
// later would follow it. Both tags are on by default, and the cover goes only into the ID3v2 one.
void CSaveMp3::AddTags(const std::string& path)
{
    // Vorbis, FLAC and Opus carry their tags inside the stream.
    if (m_encoder == ENCODER_VORBIS || m_encoder == ENCODER_FLAC || m_encoder == ENCODER_OPUS) return;
    if (BnProfile().GetProfileInt(kFileSection, "AddMp3V1Tag", 1)) V1WriteTag(path, m_tags);
    if (BnProfile().GetProfileInt(kFileSection, "AddMp3V2Tag", 1)) V2WriteTag(path, m_tags, m_cover);
}

void CSaveMp3::ApplyLosslessSettings()
{
    // Read anew for every stream or file, so a changed option applies to the next one. A level
    // outside 0 to 8 falls back to the default and is not clamped: 12 gives kFlacLevelDefault, not
    // 8.
    const int level = BnProfile().GetProfileInt(kFileSection, "FlacLevel", kFlacLevelDefault);
    m_blade.SetLossless(level >= 0 && level <= 8 ? level : kFlacLevelDefault,
                        BnProfile().GetProfileInt(kFileSection, "FlacVerify", 1) != 0);
}

void CSaveMp3::DeleteOutput()
{
    // The path is empty until OpenStream succeeds or ConvertOne starts.
    if (!m_outputPath.empty()) ::unlink(m_outputPath.c_str());
}

// Converts one file, returning 0 or a nonzero error with m_error set. On failure `began` tells
// ConvertFiles whether the destination is now this run's own product and may be deleted; an
// unreadable source or a declined overwrite leaves it false.
int CSaveMp3::ConvertOne(const std::string& source, const std::string& destination, bool* began)
{
    *began = false;
    // Without a destination the output lands beside the source: "/rips/a.wav" becomes
    // "/rips/a.flac" for FLAC.
    const std::string dst = destination.empty() ? WithExtension(source, m_extension) : destination;
    m_outputPath = dst;
    if (m_encoder == ENCODER_GOGO) {
        // The module opens the destination itself, at a moment we do not see.
        // A destination it never touched (input missing, a refused setting)
        // is the user's and stays; one it created or rewrote is its own.
        struct stat before {};
        const bool existed = ::stat(dst.c_str(), &before) == 0;
        const int r = m_gogo.ConvertFile(source, dst);
        m_elapsed = m_gogo.Elapsed();
        if (r != 0) {
            m_error = m_gogo.ErrorText();
            struct stat after {};
            *began = ::stat(dst.c_str(), &after) == 0 && (!existed || ChangedSince(before, after));
        }
        return r;
    }
    CloseHandles();
    int rate = 44100;
    // The source is checked before the destination is touched, so an unsuitable WAV cannot empty
    // an existing output file.
    if (OpenWavSource(source, &m_src, &m_srcDataSize, &rate, m_error) != 0) return -1;
    if (m_askOverwrite && BnProfile().GetProfileInt(kFileSection, "SafetyRequestMP3Exist", 1) && FileExists(dst) &&
        !CBnFileDialog::OverwriteExistingFile(dst)) {
        m_error = BnFormat("Cant't encode WAV file. The destination file already exists (%s).", dst.c_str());
        CloseHandles();
        return -1;
    }
    m_dst = m_createNew ? BnCreateNewFile(dst, O_WRONLY, 0644)
                        : ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_dst < 0) {
        m_error = BnFormat("Can't create file %s.\nPerhaps an other application uses this file!", dst.c_str());
        CloseHandles();
        return -1;
    }
    *began = true;
    // A 48 kHz source is encoded at its own rate, never played back slow.
    m_blade.SetBitrate(m_bitrate, rate);
    // A stereo 16-bit frame takes 4 bytes: 1,764,000 bytes are 441,000 frames, or 10 seconds at
    // 44100 Hz.
    m_blade.SetExpectedFrames(m_srcDataSize / 4);
    ApplyLosslessSettings();
    int r = m_blade.ConvertFile(m_src, m_srcDataSize, m_dst, source, dst);
    // Undoes the per-file frame count and rate, so a later stream on this object does not inherit
    // them.
    m_blade.SetExpectedFrames(0);
    m_blade.SetBitrate(m_bitrate, m_sampleRate);
    if (r != 0) m_error = m_blade.ErrorText();
    m_elapsed = m_blade.Elapsed();
    // Checked because a write failure can surface at close; an earlier encoder error keeps its own
    // text and code.
    if (::close(m_dst) != 0 && r == 0) {
        m_error = "Write error";
        r = -3;
    }
    m_dst = -1;
    CloseHandles();
    return r;
}

// Converts in order and stops at the first failure, leaving files already finished in place. A
// source without a matching destination gets a name derived from its own. An empty list returns 0.
int CSaveMp3::ConvertFiles(IConvertDocument* document, const std::vector<std::string>& sources,
                           const std::vector<std::string>& destinations, bool showMessages)
{
    int result = 0;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        bool began = false;
        const std::string dst = i < destinations.size() ? destinations[i] : std::string();
        result = ConvertOne(sources[i], dst, &began);
        if (document) document->SetTitle(std::string());
        if (result != 0) {
            // Removes the partial output only if this run created or rewrote it.
            if (began) ::unlink(m_outputPath.c_str());
            m_lastMessage = BnFormat("Convert WAV -> %s stopped because an error occured:\n%s", m_extension.c_str(),
                                     m_error.c_str());
            if (showMessages) BnMessageBox(m_lastMessage, MB_OK | MB_ICONEXCLAMATION);
            return result;
        }
        m_lastMessage = BnFormat("Convert WAV -> %s successfully in %1.0f s", m_extension.c_str(), m_elapsed);
        // A batch shows no box per file on success, but a failure is shown whatever the count.
        if (showMessages && sources.size() == 1) BnMessageBox(m_lastMessage, MB_OK | MB_ICONINFORMATION);
    }
    return result;
}

// With a source it converts directly; with an empty one it asks for files through dialogs.
// Cancelling any dialog returns -1 without a message and with m_error empty.
int CSaveMp3::ConvertWav(IConvertDocument* document, const std::string& source, const std::string& destination,
                         bool showMessages)
{
    m_error.clear();
    m_askOverwrite = true;
    if (!source.empty()) return ConvertFiles(document, {source}, {destination}, showMessages);

    const std::string startFolder = BnProfile().GetProfileString("Options\\Filename", "DefaultSavePath", "");
    BnFileDialogRequest open;
    open.mode = BnFileDialogRequest::Mode::OpenMultiselect;
    open.initialFolder = startFolder;
    open.title = "Select file (16bit, stereo, 44.1 KHz) to encode";
    open.filters = BnParseFileFilter("WAVE file|*.wav||");
    open.defaultExt = "WAV";
    const BnFileDialogResult chosen = BnUiHost().FileDialog(open);
    if (chosen.outcome != BnFileDialogResult::Outcome::Ok || chosen.paths.empty()) return -1;

    std::vector<std::string> destinations;
    // One file gets a save dialog with a free choice of name; several get only a target folder and
    // keep their base names.
    if (chosen.paths.size() == 1) {
        BnFileDialogRequest save;
        save.mode = BnFileDialogRequest::Mode::Save;
        save.initialFolder = startFolder;
        save.fileName = BnFormat("%s.%s", BaseName(chosen.paths[0]).c_str(), m_extension.c_str());
        save.title = BnFormat("Set filename to save encoded file (%s)", m_extension.c_str());
        save.filters = BnParseFileFilter(BnFormat("%s file|*.%s||", m_extension.c_str(), m_extension.c_str()));
        save.defaultExt = m_extension;
        save.overwritePrompt = BnProfile().GetProfileInt(kFileSection, "SafetyRequestMP3Exist", 1) != 0;
        const BnFileDialogResult saved = BnUiHost().FileDialog(save);
        if (saved.outcome != BnFileDialogResult::Outcome::Ok || saved.paths.empty()) return -1;
        destinations.push_back(saved.paths[0]);
        m_askOverwrite = false;  // the save dialog asked already
    } else {
        // The browser starts in the folder of the first chosen file, and the same variable then
        // supplies the target folder.
        std::string folder = FolderOf(chosen.paths[0]);
        if (!BnUiHost().BrowseForFolder(folder, "Select folder to save encoded files")) return -1;
        for (const std::string& src : chosen.paths)
            destinations.push_back(BnFormat("%s/%s.%s", folder.c_str(), BaseName(src).c_str(), m_extension.c_str()));
    }
    const int r = ConvertFiles(document, chosen.paths, destinations, showMessages);
    // Restored so that a later ConvertFiles on this object asks before overwriting again.
    m_askOverwrite = true;
    return r;
}

// Uses a writer of its own, so the module is freed on return. SetEncoder has already shown its
// message when loading fails, and -1 can also mean a cancelled dialog.
int ConvertWavCommand(int encoder, IConvertDocument* document)
{
    CSaveMp3 writer;
    if (!writer.SetEncoder(encoder, true)) return -1;
    return writer.ConvertWav(document, std::string(), std::string(), true);
}
