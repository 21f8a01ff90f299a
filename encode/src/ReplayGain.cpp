/*
 * Measures loudness and peak while audio is read and writes the resulting gains as tags into FLAC,
 * Ogg and MP3 files. CReplayGainMeter queues sample bursts for a worker thread that feeds
 * libebur128; its result methods first wait for that thread. CAlbumGain keeps one meter per row
 * and combines the valid ones into album values, so these are final only after the last track has
 * been read. For writing, the file's first bytes select the format: FLAC goes through libFLAC, the
 * others through OggComments and Id3Tag.
 */
#include <trvencode/ReplayGain.h>

#include <trvencode/Id3Tag.h>
#include <trvencode/OggComments.h>

#include <bncommon/UiHost.h>

#include <FLAC/metadata.h>
#include <ebur128.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr double kReferenceLoudness = -18.0;  // LUFS

ebur128_state* St(void* p) { return static_cast<ebur128_state*>(p); }

}  // namespace

// The distance to the reference in dB: a track at -10.5 LUFS gets -7.5, one at -23 gets +5.
double ReplayGainFor(double loudness) { return kReferenceLoudness - loudness; }

CReplayGainMeter::CReplayGainMeter(unsigned sampleRate, unsigned channels) : m_rate(sampleRate), m_channels(channels)
{
    Reset();
}

// The worker uses the measuring state, so it must have ended before the state is destroyed.
CReplayGainMeter::~CReplayGainMeter()
{
    Finish();
    if (m_state) {
        ebur128_state* st = St(m_state);
        ebur128_destroy(&st);
    }
}

// Starts a new measurement on the same object. Finish lets the worker work off its queue on the
// old state before that state is replaced.
void CReplayGainMeter::Reset()
{
    Finish();
    if (m_state) {
        ebur128_state* st = St(m_state);
        ebur128_destroy(&st);
    }
    m_state = ebur128_init(m_channels, m_rate, EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK);
    // Without a state the meter stays in the failed condition: Add ignores samples and Valid
    // returns false.
    m_failed = m_state == nullptr;
    m_frames = 0;
}

// Expects interleaved 16-bit samples and copies them, so the caller may reuse its buffer at once.
// It can block while the queue is full. Failures are only remembered in m_failed, so that the
// reading itself goes on.
void CReplayGainMeter::Add(const void* samples, std::size_t bytes)
{
    if (m_channels == 0) return;
    // Bytes per frame are two per channel: 2352 bytes of stereo are 588 frames. An incomplete
    // frame at the end is dropped.
    const std::size_t frames = bytes / (2 * m_channels);
    if (frames == 0) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_failed) return;
    // A few bursts ahead at most: a slow measure holds the reading back
    // rather than filling the memory.
    m_changed.wait(lock, [this] { return m_queue.size() < 16; });
    try {
        m_queue.emplace_back(static_cast<const char*>(samples), frames * 2 * m_channels);
        // The thread starts with the first burst, and again with the next one after Finish has
        // joined it. m_stop must be cleared first, or the new thread would end as soon as its
        // queue ran empty.
        if (!m_worker.joinable()) {
            m_stop = false;
            m_worker = std::thread([this] { Work(); });
        }
    } catch (const std::exception&) {
        m_failed = true;  // no memory or no thread: no tags, the reading goes on
        return;
    }
    m_frames += frames;
    // Add and Work wait on the same condition variable for different things, so all waiters are
    // woken and check their own condition.
    m_changed.notify_all();
}

void CReplayGainMeter::Work()
{
    // The samples are little-endian, as read from the disc; this build is too.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // A stop request ends the thread only once the queue is empty, so bursts already accepted
        // still count.
        m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty()) return;  // stopped and drained
        std::string burst = std::move(m_queue.front());
        m_queue.pop_front();
        // A place in the queue is free again, which may release a waiting Add.
        m_changed.notify_all();
        // Measuring happens without the lock so that Add can queue meanwhile. The state needs no
        // lock of its own: the result methods, Reset and the destructor join this thread before
        // they touch it.
        lock.unlock();
        const bool ok = ebur128_add_frames_short(St(m_state), reinterpret_cast<const short*>(burst.data()),
                                                 burst.size() / (2 * m_channels)) == EBUR128_SUCCESS;
        lock.lock();
        // The loop goes on after a failure. The queue must keep draining, or an Add waiting for
        // room would never return.
        if (!ok) m_failed = true;
    }
}

// Waits until the queued bursts are measured and the thread has ended; without a thread it returns
// at once, so repeated calls cost little. After the join the caller sees the worker's last changes
// to the state and to m_failed.
void CReplayGainMeter::Finish() const
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_worker.joinable()) return;
        m_stop = true;
        m_changed.notify_all();
    }
    // Joined outside the lock, because Work needs the mutex to drain the queue and would otherwise
    // never finish.
    m_worker.join();
}

// True when there is a usable loudness. Digital silence measures as minus infinity, for which no
// gain can be given, so it counts as not valid.
bool CReplayGainMeter::Valid() const
{
    Finish();
    if (m_failed || m_frames == 0) return false;
    const double l = Loudness();
    return std::isfinite(l);
}

double CReplayGainMeter::Loudness() const
{
    Finish();
    // Minus infinity stands for a failure too, so the finite test in Valid covers both cases.
    double out = -HUGE_VAL;
    if (m_failed || ebur128_loudness_global(St(m_state), &out) != EBUR128_SUCCESS) return -HUGE_VAL;
    return out;
}

// The largest sample value over the channels, on a scale where 1.0 is full scale. A failed meter
// gives 0.
double CReplayGainMeter::Peak() const
{
    Finish();
    double peak = 0;
    if (m_failed) return 0;
    for (unsigned c = 0; c < m_channels; ++c) {
        double p = 0;
        if (ebur128_sample_peak(St(m_state), c, &p) == EBUR128_SUCCESS && p > peak) peak = p;
    }
    return peak;
}

// Returns the meter for a row, emptied if the row was measured before, so that reading a track
// again does not add to its old values. Meters are allocated one by one, and the reference stays
// valid while other rows are added.
CReplayGainMeter& CAlbumGain::Track(int row)
{
    // One track is read at a time: the others' threads can end.
    for (auto& [r, meter] : m_tracks) meter->Finish();
    auto& slot = m_tracks[row];
    if (slot)
        slot->Reset();
    else
        slot = std::make_unique<CReplayGainMeter>();
    return *slot;
}

// Returns false and leaves `values` alone when the row has no valid measurement. Album values
// cover the rows measured up to this call, so asking before the last track is read gives the gain
// of a part of the album.
bool CAlbumGain::Values(int row, ReplayGainValues& values) const
{
    const auto it = m_tracks.find(row);
    if (it == m_tracks.end() || !it->second->Valid()) return false;
    values = ReplayGainValues{};
    values.trackGain = ReplayGainFor(it->second->Loudness());
    values.trackPeak = it->second->Peak();
    std::vector<ebur128_state*> states;
    double peak = 0;
    for (const auto& [r, meter] : m_tracks) {
        // Silent or failed tracks are left out and do not stop the others from getting an album
        // value.
        if (!meter->Valid()) continue;
        states.push_back(St(meter->State()));
        if (meter->Peak() > peak) peak = meter->Peak();
    }
    double album = -HUGE_VAL;
    // The library combines the measured blocks of the states. Averaging the track gains would give
    // a different result, because tracks differ in length and gating. If this fails, hasAlbum
    // stays unset and the track values still hold.
    if (ebur128_loudness_global_multiple(states.data(), states.size(), &album) == EBUR128_SUCCESS &&
        std::isfinite(album)) {
        values.albumGain = ReplayGainFor(album);
        values.albumPeak = peak;
        values.hasAlbum = true;
    }
    return true;
}

namespace {

// Texts of the form KEY=value, used as they are for FLAC and Vorbis and split at the equals sign
// for MP3. A gain of -7.5 becomes "REPLAYGAIN_TRACK_GAIN=-7.50 dB".
std::vector<std::string> GainComments(const ReplayGainValues& v)
{
    std::vector<std::string> list;
    list.push_back(BnFormat("REPLAYGAIN_TRACK_GAIN=%.2f dB", v.trackGain));
    list.push_back(BnFormat("REPLAYGAIN_TRACK_PEAK=%.6f", v.trackPeak));
    if (v.hasAlbum) {
        list.push_back(BnFormat("REPLAYGAIN_ALBUM_GAIN=%.2f dB", v.albumGain));
        list.push_back(BnFormat("REPLAYGAIN_ALBUM_PEAK=%.6f", v.albumPeak));
    }
    return list;
}

// The I/O callbacks of libFLAC's metadata chain over stdio.
size_t ReadCb(void* ptr, size_t size, size_t n, FLAC__IOHandle h) { return std::fread(ptr, size, n, static_cast<FILE*>(h)); }
// The handle passed through libFLAC is the FILE pointer given by WriteThroughCopy.
size_t WriteCb(const void* ptr, size_t size, size_t n, FLAC__IOHandle h)
{
    return std::fwrite(ptr, size, n, static_cast<FILE*>(h));
}
int SeekCb(FLAC__IOHandle h, FLAC__int64 offset, int whence)
{
    return ::fseeko(static_cast<FILE*>(h), static_cast<off_t>(offset), whence);
}
FLAC__int64 TellCb(FLAC__IOHandle h) { return ::ftello(static_cast<FILE*>(h)); }
int EofCb(FLAC__IOHandle h) { return std::feof(static_cast<FILE*>(h)); }

bool IsFlac(const std::string& path)
{
    // Non-blocking: a FIFO under the name must not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    char magic[4] = {};
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, magic, 4) == 4 &&
                    std::memcmp(magic, "fLaC", 4) == 0;
    ::close(fd);
    return ok;
}

// The comments block of the chain, made when the file has none.
FLAC__StreamMetadata* CommentBlock(FLAC__Metadata_Chain* chain)
{
    FLAC__Metadata_Iterator* it = FLAC__metadata_iterator_new();
    if (!it) return nullptr;
    FLAC__metadata_iterator_init(it, chain);
    FLAC__StreamMetadata* found = nullptr;
    do {
        if (FLAC__metadata_iterator_get_block_type(it) == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            found = FLAC__metadata_iterator_get_block(it);
            break;
        }
    } while (FLAC__metadata_iterator_next(it));
    if (!found) {
        // The search left the iterator at the last block. Stream information must remain the first
        // block of a FLAC file, so the new one is inserted right behind it.
        FLAC__metadata_iterator_init(it, chain);  // at the stream information
        FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        if (block && FLAC__metadata_iterator_insert_block_after(it, block))
            found = block;
        else if (block)
            FLAC__metadata_object_delete(block);
    }
    // Frees the iterator alone; the chain and its blocks live on.
    FLAC__metadata_iterator_delete(it);
    return found;
}

// Writes the whole file again into a new file beside it and puts that in
// its place; the old file stays until the new one is complete.
bool WriteThroughCopy(FLAC__Metadata_Chain* chain, const std::string& path, const struct stat& st, std::string* error)
{
    FILE* in = std::fopen(path.c_str(), "rbe");
    if (!in) {
        *error = BnFormat("can't open %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    // mkostemp replaces the six X in this string with the name it chose, so `temp` is the real
    // file name afterwards. Being in the same folder is what lets the rename work.
    std::string temp = path + ".gainXXXXXX";
    const int tfd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (tfd < 0) {
        *error = BnFormat("can't create a file beside %s: %s", path.c_str(), std::strerror(errno));
        std::fclose(in);
        return false;
    }
    FILE* out = ::fdopen(tfd, "wb");
    bool ok = out != nullptr;
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it; only after a
    // failure must it be closed directly.
    if (!out) ::close(tfd);
    // The close callback is left null, since both files are closed below.
    const FLAC__IOCallbacks cb = {ReadCb, WriteCb, SeekCb, TellCb, EofCb, nullptr};
    if (ok)
        ok = FLAC__metadata_chain_write_with_callbacks_and_tempfile(chain, true, in, cb, out, cb);
    if (!ok) *error = BnFormat("can't write %s: %s", temp.c_str(), FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]);
    // The order matters: fflush hands the buffered data to the system, and only then can fsync put
    // it on disk. The mode is set before the rename, so the file does not appear under its final
    // name with the private mode of a temporary one.
    if (ok && (std::fflush(out) != 0 || ::fchmod(::fileno(out), st.st_mode & 07777) != 0 || ::fsync(::fileno(out)) != 0)) {
        *error = BnFormat("can't write %s: %s", temp.c_str(), std::strerror(errno));
        ok = false;
    }
    // The file is closed after failures as well, but an error here is recorded only if nothing
    // went wrong before.
    if (out && std::fclose(out) != 0 && ok) {
        *error = BnFormat("can't write %s: %s", temp.c_str(), std::strerror(errno));
        ok = false;
    }
    std::fclose(in);
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = BnFormat("can't replace %s: %s", path.c_str(), std::strerror(errno));
        ok = false;
    }
    // Also removes the copy when only the rename failed. After a successful rename the temporary
    // name no longer exists.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// Replaces the four gain entries and keeps the other metadata. `error` must not be null;
// WriteReplayGainTags sees to that.
bool WriteFlacTags(const std::string& path, const ReplayGainValues& values, std::string* error)
{
    // The file must be one this user may write: the copy below would
    // otherwise replace a read-only file through its folder.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = BnFormat("can't open %s for writing: %s", path.c_str(), std::strerror(fd < 0 ? errno : EINVAL));
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    FLAC__Metadata_Chain* chain = FLAC__metadata_chain_new();
    if (!chain) {
        *error = "out of memory";
        return false;
    }
    bool ok = FLAC__metadata_chain_read(chain, path.c_str());
    if (!ok) *error = BnFormat("can't read the tags of %s", path.c_str());
    FLAC__StreamMetadata* block = ok ? CommentBlock(chain) : nullptr;
    if (ok && !block) {
        *error = "out of memory";
        ok = false;
    }
    if (ok) {
        // The four keys are removed even if no album values follow, so an album gain from an
        // earlier run does not remain beside a new track gain.
        for (const char* key : {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN",
                                "REPLAYGAIN_ALBUM_PEAK"})
            FLAC__metadata_object_vorbiscomment_remove_entries_matching(block, key);
        for (const std::string& c : GainComments(values)) {
            FLAC__StreamMetadata_VorbisComment_Entry entry;
            entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(c.c_str()));
            entry.length = static_cast<FLAC__uint32>(c.size());
            // The last argument asks libFLAC to copy the text. This is needed because `entry`
            // points into `c`, which is gone after this loop.
            if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) {
                *error = "out of memory";
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        // True means that the metadata cannot be fitted in by using the padding, so the audio
        // would have to move.
        if (!FLAC__metadata_chain_check_if_tempfile_needed(chain, true)) {
            // The padding takes up the difference: only the tag bytes change.
            ok = FLAC__metadata_chain_write(chain, true, true);
            if (!ok)
                *error = BnFormat("can't write the tags of %s: %s", path.c_str(),
                                  FLAC__Metadata_ChainStatusString[FLAC__metadata_chain_status(chain)]);
        } else {
            ok = WriteThroughCopy(chain, path, st, error);
        }
    }
    FLAC__metadata_chain_delete(chain);
    return ok;
}

}  // namespace

// Files of another type and rows without a valid measurement are passed over and get no result. A
// file whose writing failed does get one, with `ok` false and the reason in `error`, and the
// remaining files are still handled.
std::vector<GainTagResult> WriteRunGainTags(const CAlbumGain& gain,
                                            const std::vector<std::pair<int, std::string>>& files)
{
    std::vector<GainTagResult> results;
    for (const auto& [row, file] : files) {
        GainTagResult r;
        r.row = row;
        r.file = file;
        if (!TakesReplayGainTags(file) || !gain.Values(row, r.values)) continue;
        r.ok = WriteReplayGainTags(file, r.values, &r.error);
        results.push_back(std::move(r));
    }
    return results;
}

// One trace line per result: the values after a successful write, a warning with the reason
// otherwise.
std::string GainTraceLine(const GainTagResult& g, const std::string& rowName)
{
    if (!g.ok) return BnFormat("%s: warning: no ReplayGain tags: %s", rowName.c_str(), g.error.c_str());
    return BnFormat("%s: ReplayGain track %.2f dB, peak %.6f; album %.2f dB, peak %.6f", rowName.c_str(),
                    g.values.trackGain, g.values.trackPeak, g.values.albumGain, g.values.albumPeak);
}

namespace {

// Accepts a leading ID3v2 tag or the eleven set bits that begin an MPEG audio frame: FF FB passes,
// since FB & E0 is E0. A file shorter than three bytes does not count as MP3.
bool IsMp3(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    unsigned char magic[3] = {};
    struct stat st {};
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::read(fd, magic, 3) == 3 &&
                    (std::memcmp(magic, "ID3", 3) == 0 || (magic[0] == 0xFF && (magic[1] & 0xE0) == 0xE0));
    ::close(fd);
    return ok;
}

// Opus keeps its gains apart from ReplayGain: R128_TRACK_GAIN and
// R128_ALBUM_GAIN, in 1/256 dB towards -23 LUFS, which players apply on top
// of the header's output gain (0 here); no peaks.
std::string R128Gain(double replayGain)
{
    // ReplayGain here aims at -18 LUFS and R128 at -23, hence 5 dB less. A gain of -7.5 dB becomes
    // -12.5 * 256 = -3200. The text must fit a signed 16-bit number, so extreme values are clamped
    // in the next line.
    const double q = std::round((replayGain - 5.0) * 256.0);
    return std::to_string(static_cast<int>(q < -32768 ? -32768 : q > 32767 ? 32767 : q));
}

// Opus gets the R128 keys, Vorbis the ReplayGain ones.
bool WriteOggTags(const std::string& path, OggCodec codec, const ReplayGainValues& values, std::string* error)
{
    std::vector<std::string> add;
    if (codec == OggCodec::Opus) {
        add.push_back("R128_TRACK_GAIN=" + R128Gain(values.trackGain));
        if (values.hasAlbum) add.push_back("R128_ALBUM_GAIN=" + R128Gain(values.albumGain));
    } else {
        add = GainComments(values);
    }
    return RewriteOggComments(
        path,
        [&add](std::vector<std::string>& comments) {
            std::vector<std::string> kept;
            // Both key families are dropped for either codec, ignoring case, so that no outdated
            // gain of the other kind is left to compete with the new one. The remaining comments
            // keep their order, and the new ones go at the end.
            for (std::string& c : comments)
                if (strncasecmp(c.c_str(), "REPLAYGAIN_", 11) != 0 && strncasecmp(c.c_str(), "R128_", 5) != 0)
                    kept.push_back(std::move(c));
            kept.insert(kept.end(), add.begin(), add.end());
            comments = std::move(kept);
        },
        error);
}

// Turns each KEY=value text into a pair of description and value. The shared prefix makes
// V2ReplaceUserTexts drop earlier gain frames, including album frames that are not written this
// time.
bool WriteMp3Tags(const std::string& path, const ReplayGainValues& values, std::string* error)
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (const std::string& c : GainComments(values)) {
        const std::size_t eq = c.find('=');
        texts.emplace_back(c.substr(0, eq), c.substr(eq + 1));
    }
    return V2ReplaceUserTexts(path, "REPLAYGAIN_", texts, error);
}

}  // namespace

// Decides by content and not by the file name's extension. The tests match the ones in
// WriteReplayGainTags, so a new format has to be added in both places.
bool TakesReplayGainTags(const std::string& path)
{
    return IsFlac(path) || OggFileCodec(path) != OggCodec::None || IsMp3(path);
}

bool WriteReplayGainTags(const std::string& path, const ReplayGainValues& values, std::string* error)
{
    std::string local;
    // The format helpers write through this pointer without checking it, so a null from the caller
    // is replaced by a local string.
    if (!error) error = &local;
    if (IsFlac(path)) return WriteFlacTags(path, values, error);
    const OggCodec codec = OggFileCodec(path);
    if (codec != OggCodec::None) return WriteOggTags(path, codec, values, error);
    if (IsMp3(path)) return WriteMp3Tags(path, values, error);
    *error = BnFormat("%s: no gain tags for this file type", path.c_str());
    return false;
}
