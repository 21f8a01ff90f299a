// The FLAC encoder module: the Blade-style stream interface over libFLAC.
//
// The caller writes what beEncodeChunk hands out straight to the file, so the
// module cannot seek in it. libFLAC still gets seek and tell callbacks over
// the module's own idea of the file position: what it writes at the end
// (the stream information with the sample count and the MD5 of the audio,
// and the filled seek table) lands in bytes the caller has already written,
// so those writes are kept as patches, and beWriteInfoTag puts them into the
// complete file. Until then the file is a valid stream with an unset MD5.
#include <trvenc/BladeApi.h>

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Sample frames per chunk; samples per chunk are twice this for stereo, well
// inside the caller's remainder buffer of 4608 samples.
constexpr std::uint32_t kChunkFrames = 2048;
constexpr std::uint32_t kOutBytes = 256 * 1024;
// One seek point every ten seconds, the spacing the reference tool uses.
constexpr unsigned kSeekSpacingSeconds = 10;
constexpr std::uint32_t kMaxPadding = 16 * 1024 * 1024;
// Where the seek table's points start: "fLaC", the stream information block
// (4-byte header, 34 bytes), the table's own header.
constexpr std::uint64_t kSeekTableBody = 4 + 4 + 34 + 4;

struct Patch {
    std::uint64_t offset;
    std::string bytes;
};

struct Stream {
    FLAC__StreamEncoder* encoder = nullptr;
    FLAC__StreamMetadata* blocks[4] = {};  // seek table (may be absent), comments, picture, padding
    unsigned blockCount = 0;
    int channels = 2;
    std::uint64_t handed = 0;  // bytes given to the caller
    std::uint64_t pos = 0;     // where libFLAC writes next
    std::string pending;       // bytes from `handed` on, not yet given out
    std::vector<Patch> patches;
    std::vector<FLAC__int32> wide;
    bool finished = false;
    bool writeFailed = false;
};

Stream* FromHandle(HBE_STREAM h) { return reinterpret_cast<Stream*>(static_cast<std::uintptr_t>(h)); }

FLAC__StreamEncoderWriteStatus OnWrite(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes, uint32_t,
                                       uint32_t, void* client)
{
    Stream& s = *static_cast<Stream*>(client);
    try {
        const char* data = reinterpret_cast<const char*>(buffer);
        std::size_t n = bytes;
        if (s.pos < s.handed) {
            // Bytes already handed out: kept for beWriteInfoTag.
            const std::size_t before = static_cast<std::size_t>(
                s.handed - s.pos < static_cast<std::uint64_t>(n) ? s.handed - s.pos : n);
            s.patches.push_back({s.pos, std::string(data, before)});
            s.pos += before;
            data += before;
            n -= before;
        }
        if (n > 0) {
            const std::size_t at = static_cast<std::size_t>(s.pos - s.handed);
            if (at + n > s.pending.size()) s.pending.resize(at + n);
            std::memcpy(s.pending.data() + at, data, n);
            s.pos += n;
        }
    } catch (const std::bad_alloc&) {
        s.writeFailed = true;
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus OnSeek(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client)
{
    Stream& s = *static_cast<Stream*>(client);
    if (offset > s.handed + s.pending.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    s.pos = offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus OnTell(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client)
{
    *offset = static_cast<Stream*>(client)->pos;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

void Hand(Stream& s, std::uint8_t* out, std::uint32_t* outBytes)
{
    // Only bytes libFLAC has moved past: it may still seek back into the rest.
    const std::size_t ready = static_cast<std::size_t>(s.pos - s.handed);
    const std::size_t n = ready < kOutBytes ? ready : kOutBytes;
    if (n) std::memcpy(out, s.pending.data(), n);
    s.pending.erase(0, n);
    s.handed += n;
    *outBytes = static_cast<std::uint32_t>(n);
}

void Release(Stream* s)
{
    if (s->encoder) FLAC__stream_encoder_delete(s->encoder);
    for (unsigned i = 0; i < s->blockCount; ++i) FLAC__metadata_object_delete(s->blocks[i]);
    delete s;
}

constexpr char kPictureKey[] = "METADATA_BLOCK_PICTURE=";

bool Base64Decode(const char* text, std::string& out)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    const std::size_t n = std::strlen(text);
    if (n % 4 != 0) return false;
    out.clear();
    for (std::size_t i = 0; i < n; i += 4) {
        const int pad = i + 4 == n ? (text[i + 3] == '=') + (text[i + 2] == '=') : 0;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = k >= 4 - pad ? 0 : value(text[i + static_cast<std::size_t>(k)]);
            if (d < 0) return false;
            v = v << 6 | static_cast<std::uint32_t>(d);
        }
        out.push_back(static_cast<char>(v >> 16));
        if (pad < 2) out.push_back(static_cast<char>(v >> 8 & 0xFF));
        if (pad < 1) out.push_back(static_cast<char>(v & 0xFF));
    }
    return true;
}

// The picture comment of an Ogg stream carries the body of a FLAC picture
// block; in FLAC it becomes the block itself. Null when the body does not
// hold together.
FLAC__StreamMetadata* PictureBlock(const char* base64)
{
    std::string b;
    if (!Base64Decode(base64, b)) return nullptr;
    std::size_t at = 0;
    auto u32 = [&b, &at](std::uint32_t& v) {
        if (b.size() - at < 4) return false;
        v = 0;
        for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(b[at++]);
        return true;
    };
    auto text = [&b, &at, &u32](std::string& t) {
        std::uint32_t len = 0;
        if (!u32(len) || b.size() - at < len) return false;
        t.assign(b, at, len);
        at += len;
        return true;
    };
    std::uint32_t type = 0, width = 0, height = 0, depth = 0, colors = 0, length = 0;
    std::string mime, description;
    if (!u32(type) || !text(mime) || !text(description) || !u32(width) || !u32(height) || !u32(depth) ||
        !u32(colors) || !u32(length) || b.size() - at != length || type > 20)
        return nullptr;
    FLAC__StreamMetadata* block = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PICTURE);
    if (!block) return nullptr;
    block->data.picture.type = static_cast<FLAC__StreamMetadata_Picture_Type>(type);
    block->data.picture.width = width;
    block->data.picture.height = height;
    block->data.picture.depth = depth;
    block->data.picture.colors = colors;
    const char* why = nullptr;
    if (!FLAC__metadata_object_picture_set_mime_type(block, mime.data(), true) ||
        !FLAC__metadata_object_picture_set_description(block, reinterpret_cast<FLAC__byte*>(description.data()),
                                                       true) ||
        !FLAC__metadata_object_picture_set_data(block, reinterpret_cast<FLAC__byte*>(b.data() + at), length, true) ||
        !FLAC__metadata_object_picture_is_legal(block, &why) ||
        block->length >= (1u << FLAC__STREAM_METADATA_LENGTH_LEN)) {  // a block's length has 24 bits
        FLAC__metadata_object_delete(block);
        return nullptr;
    }
    return block;
}

// The picture comment of the list, if any.
const char* FindPicture(const char* list)
{
    if (!list) return nullptr;
    for (const char* p = list; *p; p += std::strlen(p) + 1)
        if (std::strncmp(p, kPictureKey, sizeof kPictureKey - 1) == 0) return p + sizeof kPictureKey - 1;
    return nullptr;
}

bool AddComments(FLAC__StreamMetadata* block, const char* list)
{
    if (!list) return true;
    for (const char* p = list; *p; p += std::strlen(p) + 1) {
        if (std::strncmp(p, kPictureKey, sizeof kPictureKey - 1) == 0) continue;  // a block of its own
        const char* eq = std::strchr(p, '=');
        if (!eq || eq == p) continue;  // not KEY=VALUE
        if (eq[1] == '\0') continue;   // an empty value says nothing
        FLAC__StreamMetadata_VorbisComment_Entry entry;
        entry.entry = reinterpret_cast<FLAC__byte*>(const_cast<char*>(p));
        entry.length = static_cast<FLAC__uint32>(std::strlen(p));
        if (!FLAC__format_vorbiscomment_entry_is_legal(entry.entry, entry.length)) continue;
        if (!FLAC__metadata_object_vorbiscomment_append_comment(block, entry, true)) return false;
    }
    return true;
}

// Points the stream never reached (it ended before the length announced,
// after trimmed silence) still hold their template values with offset 0,
// which would send a seek to the first frame: they become placeholders, which
// decoders skip.
void SettleSeekTable(Stream& s)
{
    if (s.blockCount == 0 || s.blocks[0]->type != FLAC__METADATA_TYPE_SEEKTABLE) return;
    FLAC__StreamMetadata_SeekTable& table = s.blocks[0]->data.seek_table;
    bool changed = false;
    for (unsigned i = 0; i < table.num_points; ++i) {
        FLAC__StreamMetadata_SeekPoint& p = table.points[i];
        if (p.frame_samples == 0 && p.sample_number != FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER) {
            p.sample_number = FLAC__STREAM_METADATA_SEEKPOINT_PLACEHOLDER;
            p.stream_offset = 0;
            changed = true;
        }
    }
    if (!changed) return;
    FLAC__format_seektable_sort(&table);  // placeholders go last
    std::string bytes;
    for (unsigned i = 0; i < table.num_points; ++i) {
        const FLAC__StreamMetadata_SeekPoint& p = table.points[i];
        for (int b = 7; b >= 0; --b) bytes.push_back(static_cast<char>(p.sample_number >> (8 * b)));
        for (int b = 7; b >= 0; --b) bytes.push_back(static_cast<char>(p.stream_offset >> (8 * b)));
        bytes.push_back(static_cast<char>(p.frame_samples >> 8));
        bytes.push_back(static_cast<char>(p.frame_samples));
    }
    // The table is the first block after the stream information, and later
    // patches win over earlier ones.
    s.patches.push_back({kSeekTableBody, bytes});
}

bool WriteAllAt(int fd, std::uint64_t offset, const char* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::pwrite(fd, data, n, static_cast<off_t>(offset));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
        offset += static_cast<std::uint64_t>(w);
    }
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) BE_ERR beInitStream(BE_CONFIG* config, std::uint32_t* samplesPerChunk,
                                                                      std::uint32_t* outBufferSize, HBE_STREAM* stream)
{
    if (!config || !samplesPerChunk || !outBufferSize || !stream) return BE_ERR_INVALID_FORMAT_PARAMETERS;
    if (config->dwConfig != BE_CONFIG_FLAC) return BE_ERR_INVALID_FORMAT;
    const BE_CONFIG_TAGGED_FORMAT& f = config->format.tagged;
    if (f.dwVersion < 1 || f.dwChannels < 1 || f.dwChannels > 2 || f.dwSampleRate == 0 ||
        f.dwSampleRate > 655350 || f.dwLevel > 8 || f.dwPadding > kMaxPadding)
        return BE_ERR_INVALID_FORMAT_PARAMETERS;
    Stream* s = new (std::nothrow) Stream;
    if (!s) return BE_ERR_NO_MORE_HANDLES;
    s->channels = static_cast<int>(f.dwChannels);
    s->encoder = FLAC__stream_encoder_new();
    bool ok = s->encoder != nullptr;
    if (ok) {
        FLAC__StreamEncoder* e = s->encoder;
        ok = FLAC__stream_encoder_set_channels(e, f.dwChannels) &&
             FLAC__stream_encoder_set_bits_per_sample(e, 16) &&
             FLAC__stream_encoder_set_sample_rate(e, f.dwSampleRate) &&
             FLAC__stream_encoder_set_compression_level(e, f.dwLevel) &&
             FLAC__stream_encoder_set_verify(e, f.dwVerify != 0) &&
             FLAC__stream_encoder_set_total_samples_estimate(e, f.qwTotalFrames);
    }
    if (ok && f.qwTotalFrames > 0) {
        // The points are laid out now and filled by libFLAC as the frames go out.
        FLAC__StreamMetadata* table = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
        ok = table && FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                          table, kSeekSpacingSeconds * f.dwSampleRate, f.qwTotalFrames) &&
             FLAC__metadata_object_seektable_template_sort(table, true);
        if (table) s->blocks[s->blockCount++] = table;
    }
    if (ok) {
        FLAC__StreamMetadata* comments = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
        ok = comments && AddComments(comments, f.pszComments);
        if (comments) s->blocks[s->blockCount++] = comments;
    }
    if (ok) {
        // A picture that does not hold together is left out; the audio still counts.
        if (const char* picture = FindPicture(f.pszComments))
            if (FLAC__StreamMetadata* block = PictureBlock(picture)) s->blocks[s->blockCount++] = block;
    }
    if (ok && f.dwPadding > 0) {
        FLAC__StreamMetadata* padding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
        ok = padding != nullptr;
        if (padding) {
            padding->length = f.dwPadding;
            s->blocks[s->blockCount++] = padding;
        }
    }
    if (ok) ok = FLAC__stream_encoder_set_metadata(s->encoder, s->blocks, s->blockCount);
    if (ok)
        ok = FLAC__stream_encoder_init_stream(s->encoder, OnWrite, OnSeek, OnTell, nullptr, s) ==
             FLAC__STREAM_ENCODER_INIT_STATUS_OK;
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
    if (!s || !outBytes || !out || (!data && samples) || s->finished) return BE_ERR_INVALID_HANDLE;
    *outBytes = 0;
    // More than one chunk would not fit the output buffer at level 0.
    if (samples > kChunkFrames * static_cast<std::uint32_t>(s->channels)) return BE_ERR_BUFFER_TOO_SMALL;
    const std::uint32_t frames = samples / static_cast<std::uint32_t>(s->channels);
    if (frames > 0) {
        s->wide.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(s->channels));
        for (std::size_t i = 0; i < s->wide.size(); ++i) s->wide[i] = data[i];
        if (!FLAC__stream_encoder_process_interleaved(s->encoder, s->wide.data(), frames))
            return BE_ERR_INVALID_FORMAT_PARAMETERS;  // a write or verify failure
    }
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beDeinitStream(HBE_STREAM stream, std::uint8_t* out,
                                                                        std::uint32_t* outBytes)
{
    Stream* s = FromHandle(stream);
    if (!s || !outBytes || !out) return BE_ERR_INVALID_HANDLE;
    *outBytes = 0;
    if (!s->finished) {
        s->finished = true;
        // Writes the last frame, then seeks back for the stream information
        // and the seek table: those become patches.
        if (!FLAC__stream_encoder_finish(s->encoder)) return BE_ERR_INVALID_FORMAT_PARAMETERS;
        s->pos = s->handed + s->pending.size();
        SettleSeekTable(*s);
    }
    if (s->pending.size() > kOutBytes) {
        // The last frames at a high level: the caller asks again.
        Hand(*s, out, outBytes);
        return BE_ERR_BUFFER_TOO_SMALL;
    }
    Hand(*s, out, outBytes);
    return BE_ERR_SUCCESSFUL;
}

extern "C" __attribute__((visibility("default"))) BE_ERR beWriteInfoTag(HBE_STREAM stream, const char* path)
{
    Stream* s = FromHandle(stream);
    if (!s || !path || !s->finished || !s->pending.empty()) return BE_ERR_INVALID_HANDLE;
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return BE_ERR_INVALID_HANDLE;
    bool ok = true;
    for (const Patch& p : s->patches) {
        // Only ever bytes inside the stream this module wrote.
        if (p.offset + p.bytes.size() > s->handed || !WriteAllAt(fd, p.offset, p.bytes.data(), p.bytes.size())) {
            ok = false;
            break;
        }
    }
    if (ok && ::fdatasync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok ? BE_ERR_SUCCESSFUL : BE_ERR_INVALID_HANDLE;
}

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
    version->byMajorVersion = TRV_FLAC_MAJOR;
    version->byMinorVersion = TRV_FLAC_MINOR;
    version->byDay = 15;
    version->byMonth = 12;
    version->wYear = 2026;
}
