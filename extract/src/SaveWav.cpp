/*
 * Writes 16-bit stereo PCM at 44100 Hz to a WAV file and can trim silence and apply fades. Open
 * writes a 46-byte header with expected sizes, Write appends audio at m_end, and Close trims,
 * fades, corrects the sizes and appends a LIST chunk. Because trimming at the end and fading work
 * on audio already in the file, they read it back through the same descriptor. m_end is the offset
 * just past the accepted audio, and the later steps measure from it. Discard and Remove abandon
 * the file without the work done in Close.
 */
#include <trvextract/SaveWav.h>

#include <bncommon/NewFile.h>

#include <trvencode/FreeSpace.h>

#include <bncommon/Clock.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void PutLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// Both trims default to on and both fades to off. The lower limit of 1 block keeps the divisor in
// FadeStep above zero; 75 blocks of 588 frames are 44100 frames, one second, so the upper limit of
// 750 is ten seconds.
WavTrimSettings ReadWavTrimSettings()
{
    const CBnProfile& p = BnProfile();
    const char* s = "Options\\Read";
    WavTrimSettings t;
    t.trimStart = p.GetProfileInt(s, "DeleteNullSamplesStart", 1) != 0;
    t.trimEnd = p.GetProfileInt(s, "DeleteNullSamplesEnd", 1) != 0;
    t.threshold = Clamp(p.GetProfileInt(s, "NullSamplesThreshold", 0), 0, 127);
    t.fadeIn = p.GetProfileInt(s, "FadeIn", 0) != 0;
    t.fadeInBlocks = Clamp(p.GetProfileInt(s, "FadeInBlocks", 75), 1, 750);
    t.fadeOut = p.GetProfileInt(s, "FadeOut", 0) != 0;
    t.fadeOutBlocks = Clamp(p.GetProfileInt(s, "FadeOutBlocks", 75), 1, 750);
    return t;
}

namespace wavdsp {

// Both channels must lie within the threshold. With threshold 2, the pair -2 and 1 is silent, but
// -3 and 0 is not; threshold 0 accepts only exact zeros. The samples are widened to int, so
// negating -32768 does not overflow.
bool IsSilentFrame(const std::uint8_t* f, int threshold)
{
    const int l = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[0] | (f[1] << 8)));
    const int r = static_cast<std::int16_t>(static_cast<std::uint16_t>(f[2] | (f[3] << 8)));
    return (l < 0 ? -l : l) <= threshold && (r < 0 ? -r : r) <= threshold;
}

// Gain is in units of 1/32768. The magnitude is scaled and the sign put back, so both polarities
// round toward zero: at gain 16384, 3 becomes 1 and -3 becomes -1.
std::int16_t ScaleSample(std::int16_t s, int gain)
{
    if (s == 0) return 0;
    // Widened before the negation, since 32768 does not fit in 16 bits. Even multiplied by a gain
    // of 32768 the product is 2^30, which fits in 32 bits.
    const std::int32_t mag = s < 0 ? -static_cast<std::int32_t>(s) : s;
    const std::int32_t scaled = mag * gain / 32768;
    return static_cast<std::int16_t>(s < 0 ? -scaled : scaled);
}

// Gain added per frame so that the ramp spans the whole fade. For 75 blocks it is 32768 / 44100,
// about 0.743; blocks must not be zero.
float FadeStep(int blocks) { return 32768.0f / static_cast<float>(blocks * 588); }

// Multiplies from the frame number instead of adding up steps, so rounding errors do not
// accumulate. With the 75-block step, frame 0 gives 0 and frame 44099 gives 32767.
int FadeGain(std::uint32_t k, float step)
{
    const float g = static_cast<float>(k) * step;  // single precision, as the step
    return static_cast<int>(g);
}

}  // namespace wavdsp

// m_bTrimStart is a working flag that Write clears at the first sound. Open does not set it again.
CSaveWav::CSaveWav(const WavTrimSettings& settings)
    : m_bTrimStart(settings.trimStart),
      m_bTrimEnd(settings.trimEnd),
      m_Threshold(settings.threshold),
      m_settings(settings)
{
}

// Closes the descriptor without finishing the file; the final sizes and the LIST chunk come from
// Close.
CSaveWav::~CSaveWav()
{
    if (m_fd >= 0) ::close(m_fd);
}

// pwrite may accept fewer bytes than asked, so the loop advances all three values and goes on. An
// interrupted call is repeated; any other error, or no progress, fails. The explicit offset leaves
// the descriptor's own position out of it.
bool CSaveWav::WriteAt(std::uint64_t offset, const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t w = ::pwrite(m_fd, p, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        offset += static_cast<std::uint64_t>(w);
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Succeeds only when all n bytes arrive. End of file counts as failure, so callers do not process
// a partly filled buffer.
bool CSaveWav::ReadAt(std::uint64_t offset, void* data, std::size_t n)
{
    auto* p = static_cast<std::uint8_t*>(data);
    while (n > 0) {
        const ssize_t r = ::pread(m_fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        offset += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return true;
}

bool CSaveWav::IsEnoughSpaceOnDisk(const std::string& path, std::int64_t needed, std::int64_t* available)
{
    BnQueryFreeSpace(path, available);
    // 4 GiB is enough for any size that fits the 32-bit m_FileSize, so the exact comparison
    // matters only below that.
    if (*available >= (std::int64_t{4} << 30)) return true;
    if (*available == -1) return false;
    return *available >= needed;
}

int CSaveWav::Open(const std::string& path, int blocks)
{
    m_Path = path;
    // Space for the header and untrimmed audio: 75 blocks give 75 * 2352 + 46 = 176446 bytes.
    m_FileSize = static_cast<std::uint32_t>(blocks) * 2352u + 46u;
    std::int64_t available = -1;
    if (!IsEnoughSpaceOnDisk(path, m_FileSize, &available)) {
        return ShowErrorBox("Save", "Open", "IsEnoughSpaceOnDisk", 1,
                            BnFormat("Not enough free memory on hard disk to save WAV-file\nFile: %s\n\nNecessary "
                                     "memory:\t%i bytes\nAvailable memory:\t%lld bytes",
                                     path.c_str(), static_cast<int>(m_FileSize), static_cast<long long>(available)));
    }
    // Opened for reading as well as writing, because TrimEnd and Fade read the audio back.
    m_fd = m_createNew ? BnCreateNewFile(path, O_RDWR, 0644)
                       : ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        // Saved at once, since the formatting calls below may change errno.
        const int err = errno;
        // A file that another program holds busy is this system's sharing violation.
        const std::string text =
            (err == ETXTBSY || err == EBUSY)
                ? BnFormat("Open file %s:\n\t\tFile is being used by another application and is unavailable.\n\n\t\t"
                           "Please close the other application!\n",
                           path.c_str())
                : std::string("Can't open WAV-file for saving.");
        return ShowErrorBox("Save", "Open", "mmioOpen", err, text);
    }
    // Set before the header is written, so that Remove also deletes a file whose header failed
    // part way.
    m_opened = true;
    std::uint8_t h[46];
    std::memcpy(h, "RIFF", 4);
    PutLe32(h + 4, m_FileSize - 8);  // the expected size; Close writes the real one
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    PutLe32(h + 16, 18);
    PutLe16(h + 20, 1);       // PCM
    PutLe16(h + 22, 2);       // channels
    PutLe32(h + 24, 44100);   // samples per second
    PutLe32(h + 28, 176400);  // bytes per second
    PutLe16(h + 32, 4);       // block align
    PutLe16(h + 34, 16);      // bits per sample
    PutLe16(h + 36, 0);       // extra size
    std::memcpy(h + 38, "data", 4);
    PutLe32(h + 42, m_FileSize - 46);
    // The header goes out in three pieces so that an error names the chunk it hit: 12 bytes of
    // RIFF and WAVE, 26 of format chunk (8 + 18), 8 of data chunk header.
    if (!WriteAt(0, h, 12)) return ShowErrorBox("Save", "Open", "mmioCreateChunk", -1, "Create RIFF chunk failed");
    if (!WriteAt(12, h + 12, 26))
        return ShowErrorBox("Save", "Open", "mmioWrite", -1, "Write data in format chunk failed");
    if (!WriteAt(38, h + 38, 8)) return ShowErrorBox("Save", "Open", "mmioCreateChunk", -1, "Create data chunk failed");
    m_end = 46;
    return 0;
}

int CSaveWav::Write(const void* data, std::size_t length)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    // Keeps whole 4-byte frames and drops the remainder: 2354 bytes become 2352. The scans in
    // TrimEnd rely on this alignment.
    length &= ~static_cast<std::size_t>(3);
    if (m_bTrimStart) {
        std::size_t skip = 0;
        while (skip < length && wavdsp::IsSilentFrame(p + skip, m_Threshold)) skip += 4;
        if (skip == length) return 0;  // silent throughout: the next buffer is examined the same way
        // From the first sound on, silence is part of the recording and is kept.
        m_bTrimStart = false;
        p += skip;
        length -= skip;
    }
    if (length == 0) return 0;
    if (m_fd < 0 || !WriteAt(m_end, p, length))
        return ShowErrorBox("Save", "mmioWrite", "Write audio data to data chunk", -1, "");
    // Advances only after a complete write, so audio from a failed one stays outside the counted
    // data.
    m_end += length;
    return 0;
}

// Cuts trailing silence by scanning backwards and truncating the file. A read failure leaves the
// audio as it was.
void CSaveWav::TrimEnd()
{
    using namespace wavdsp;
    const std::uint64_t begin = kHeaderBytes;
    if (m_end <= begin) return;
    std::uint8_t window[2048];
    std::uint64_t winEnd = m_end;
    bool found = false;
    // Windows of 2048 bytes from the end; the first one holding sound stops the scan.
    while (winEnd > begin) {
        // The window nearest the header may be shorter: 5000 bytes of audio give windows of 2048,
        // 2048 and 904 bytes. All are multiples of 4, so frames are not split.
        const std::uint64_t winStart = winEnd - begin >= 2048 ? winEnd - 2048 : begin;
        const std::size_t n = static_cast<std::size_t>(winEnd - winStart);
        if (!ReadAt(winStart, window, n)) return;
        for (std::size_t i = 0; i + 4 <= n; i += 4) {
            if (!IsSilentFrame(window + i, m_Threshold)) {
                found = true;
                break;
            }
        }
        if (found) {
            // Step back frame by frame from the window's end to the last sound.
            std::size_t i = n;
            while (i >= 4 && IsSilentFrame(window + i - 4, m_Threshold)) i -= 4;
            winEnd = winStart + i;
            break;
        }
        winEnd = winStart;
    }
    if (!found) winEnd = begin;  // silent throughout: an empty data chunk
    // m_end follows only a successful truncation, so it keeps matching the file's contents.
    if (winEnd < m_end && ::ftruncate(m_fd, static_cast<off_t>(winEnd)) == 0) m_end = winEnd;
}

// Applies a linear ramp in place, block by block, to the first or last blocks of the audio. A
// disabled fade returns 0; audio shorter than the fade is reported, left unchanged and returns 1.
int CSaveWav::Fade(int blocks, bool enabled, bool in)
{
    using namespace wavdsp;
    if (!enabled) return 0;
    const std::uint64_t audio = m_end - kHeaderBytes;
    if (blocks <= 0 || audio / kBlockBytes < static_cast<std::uint64_t>(blocks)) {
        const char* fn = in ? "FadeIn" : "FadeOut";
        ShowErrorBox("Save", fn,
                     BnFormat("Can't process function '%s'\n\t\tFile is shorter than %i blocks.", fn, blocks), 1, "");
        return 1;
    }
    const float step = FadeStep(blocks);
    const std::uint32_t frames = static_cast<std::uint32_t>(blocks) * kBlockFrames;
    const std::uint64_t regionStart = in ? kHeaderBytes : m_end - static_cast<std::uint64_t>(blocks) * kBlockBytes;
    std::uint8_t block[kBlockBytes];
    for (int b = 0; b < blocks; ++b) {
        const std::uint64_t off = regionStart + static_cast<std::uint64_t>(b) * kBlockBytes;
        if (!ReadAt(off, block, kBlockBytes)) return 0;
        for (std::uint32_t f = 0; f < kBlockFrames; ++f) {
            const std::uint32_t k = static_cast<std::uint32_t>(b) * kBlockFrames + f;
            // Fade-in counts up from 0; fade-out counts down from frames - 1, so the very last
            // frame gets gain 0.
            const int g = FadeGain(in ? k : frames - 1 - k, step);
            for (int c = 0; c < 2; ++c) {
                std::uint8_t* p = block + f * 4 + c * 2;
                const auto s = static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
                PutLe16(p, static_cast<std::uint16_t>(ScaleSample(s, g)));
            }
        }
        if (!WriteAt(off, block, kBlockBytes)) return 0;
    }
    return 0;
}

int CSaveWav::FadeIn(int blocks, bool enabled) { return Fade(blocks, enabled, true); }
int CSaveWav::FadeOut(int blocks, bool enabled) { return Fade(blocks, enabled, false); }

// Clearing m_fd makes a later Close return at once and stops the destructor from closing the
// descriptor twice.
void CSaveWav::Discard()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
}

void CSaveWav::Remove()
{
    Discard();
    // m_opened outlives Close, so a finished file can be removed too. Clearing it afterwards keeps
    // a second call from unlinking the path again.
    if (m_opened) ::unlink(m_Path.c_str());
    m_opened = false;
}

int CSaveWav::Close()
{
    if (m_fd < 0) return 0;
    // Trimming comes before the fades because FadeOut measures back from m_end; the other way
    // round, the trim could cut into the faded part. The sizes are taken after both.
    if (m_bTrimEnd) TrimEnd();
    FadeIn(m_settings.fadeInBlocks, m_settings.fadeIn);
    FadeOut(m_settings.fadeOutBlocks, m_settings.fadeOut);

    // Holds the result of the first failure. Later writes are skipped once it is set, but the
    // descriptor is still closed.
    int result = 0;
    const std::uint64_t audio = m_end - 46;
    std::uint8_t size[4];
    PutLe32(size, static_cast<std::uint32_t>(audio));
    if (!WriteAt(42, size, 4)) result = ShowErrorBox("Save", "mmioAscend", "Close data chunk", -1, "");
    std::uint64_t pos = m_end;
    if (audio & 1) {  // never with whole frames; kept for the chunk rule
        const std::uint8_t zero = 0;
        if (result == 0 && !WriteAt(pos, &zero, 1)) result = ShowErrorBox("Save", "mmioAscend", "Close data chunk", -1, "");
        ++pos;
    }

    // LIST/INFO with ISFT, ICRD, ISRF; each odd text is followed by one pad byte.
    std::time_t now = BnClock().Now();
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::string date = BnFormat("%04d-%s-%02d, %02d:%02d:%02d", tm.tm_year + 1900, BnMonthAbbrev(tm.tm_mon),
                                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    struct Sub {
        const char* id;
        std::string text;
    };
    const Sub subs[3] = {
        {"ISFT", "Trovast by Brannock"},
        {"ICRD", date},
        {"ISRF", "AUDIO-CD"},
    };
    std::vector<std::uint8_t> list;
    list.insert(list.end(), {'L', 'I', 'S', 'T', 0, 0, 0, 0, 'I', 'N', 'F', 'O'});
    for (const Sub& s : subs) {
        // Kept as an index, not a pointer, because the vector may reallocate while it grows.
        const std::size_t at = list.size();
        list.insert(list.end(), s.id, s.id + 4);
        list.resize(list.size() + 4);
        // The size covers the text without its pad byte. The 19-character ISFT text stores 19 but
        // takes 8 + 19 + 1 = 28 bytes; the 8-character ISRF text takes 16.
        PutLe32(list.data() + at + 4, static_cast<std::uint32_t>(s.text.size()));
        list.insert(list.end(), s.text.begin(), s.text.end());
        if (s.text.size() & 1) list.push_back(0);
    }
    // Chunk sizes leave out their own 8 bytes of id and size; the RIFF size below follows the same
    // rule.
    PutLe32(list.data() + 4, static_cast<std::uint32_t>(list.size() - 8));
    if (result == 0 && !WriteAt(pos, list.data(), list.size()))
        result = ShowErrorBox("Save", "mmioCreateChunk", "Create LIST chunk", -1, "");
    pos += list.size();
    if (result == 0) {
        PutLe32(size, static_cast<std::uint32_t>(pos - 8));
        if (!WriteAt(4, size, 4)) result = ShowErrorBox("Save", "mmioAscend", "Close RIFF chunk", -1, "");
    }
    // Ends the file exactly where the RIFF size says, dropping bytes a partly failed write may
    // have left beyond.
    if (result == 0 && ::ftruncate(m_fd, static_cast<off_t>(pos)) != 0)
        result = ShowErrorBox("Save", "mmioAscend", "Close RIFF chunk", errno, "");
    // close can report a delayed write error, so its result counts. m_fd is reset either way, as
    // the descriptor must not be closed again.
    if (::close(m_fd) != 0 && result == 0) result = ShowErrorBox("Save", "mmioClose", "Close WAV-file", errno, "");
    m_fd = -1;
    return result;
}
