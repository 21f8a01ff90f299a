/*
 * Builds ID3 tags for MP3 files and stores them: a fixed 128-byte ID3v1 record goes at the end of
 * the file, an ID3v2.3 tag made of frames goes in front. Text from an EncoderTagInfo is cut at its
 * array size, turned from UTF-8 to Latin-1 and packed into a byte vector. A tag in front moves the
 * audio, so V2WriteTag streams tag and file into a temporary neighbour and renames that over the
 * original. V2ReplaceUserTexts exchanges a group of TXXX frames, in place when the old tag has
 * room for them and through a copy otherwise.
 */
#include <trvencode/Id3Tag.h>

#include <trvencode/FileReplace.h>
#include <trvencode/FreeSpace.h>

#include <bncommon/IniFile.h>
#include <bncommon/NewFile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// A char array filled to its last byte has no terminator, so the scan stops at `size` as well as
// at a zero byte. Reading the field as a plain C string could run on into whatever follows it.
std::string FieldText(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n]) ++n;
    return BnUtf8ToLatin1(std::string(field, n));
}

// N is taken from the array type, so the length cannot disagree with the declaration. A pointer
// argument does not compile here.
template <std::size_t N>
std::string Field(const char (&field)[N])
{
    return FieldText(field, N);
}

// Copies with a length limit; no terminator when the text fills the field.
void Put(std::vector<std::uint8_t>& rec, std::size_t offset, std::size_t size, const std::string& text)
{
    // `rec` must already reach offset + size. Longer text is cut; after shorter text the remaining
    // bytes keep the zeros V1BuildTag filled the record with.
    const std::size_t n = text.size() < size ? text.size() : size;
    std::memcpy(rec.data() + offset, text.data(), n);
}

// Most significant byte first, for frame sizes: 300 is appended as 0, 0, 1, 44. ID3v2.3 stores
// frame sizes with all eight bits of each byte, unlike the seven-bit size in the tag header.
void PutBE32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back(static_cast<std::uint8_t>(x >> 24));
    v.push_back(static_cast<std::uint8_t>(x >> 16));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
}

// `id` must have at least four characters, since exactly four are copied. `text` must already be
// Latin-1 because the encoding byte says so. An empty text still produces a frame, whose body is
// then the encoding byte alone.
void AddFrame(std::vector<std::uint8_t>& frames, const char* id, const std::string& text, bool comment)
{
    std::vector<std::uint8_t> body;
    body.push_back(0);  // ISO-8859-1
    if (comment) {
        body.insert(body.end(), {'e', 'n', 'g', 0});  // language, empty short description
    }
    body.insert(body.end(), text.begin(), text.end());
    frames.insert(frames.end(), id, id + 4);
    // The size counts the body without the ten-byte frame header: for the title "Abc" the body is
    // 1 + 3 = 4 bytes and the frame takes 14.
    PutBE32(frames, static_cast<std::uint32_t>(body.size()));
    // Two flag bytes, none set, complete the frame header.
    frames.push_back(0);
    frames.push_back(0);
    frames.insert(frames.end(), body.begin(), body.end());
}

// "song.mp3" gives ".", "/song.mp3" gives "/" and "/music/song.mp3" gives "/music". The root is
// handled apart because cutting at its slash would leave an empty name.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// Decodes one UTF-8 sequence per round and writes one Latin-1 byte for it, so the result is never
// longer than the input. Bytes that do not form a sequence pass through unchanged: a lone 0xE9
// followed by "t" stays 0xE9, which keeps such text readable when it was Latin-1 already.
std::string BnUtf8ToLatin1(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The leading bits of the first byte give the length; 0 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        // The length is compared with the text's end first, so the loop below does not read past
        // it when the text was cut inside a character.
        bool valid = len > 0 && i + static_cast<std::size_t>(len) <= text.size();
        for (int k = 1; valid && k < len; ++k)
            if ((static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0xC0) != 0x80) valid = false;
        if (!valid) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // The shift leaves just the payload bits of the first byte: mask 0x1F for two bytes, 0x0F
        // for three, 0x07 for four. "é" is C3 A9, so cp starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        unsigned cp = c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        // Latin-1 ends at 0xFF. The euro sign decodes to 0x20AC and becomes a single question
        // mark.
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// The record has fixed offsets, and zero bytes fill what the texts leave free.
std::vector<std::uint8_t> V1BuildTag(const EncoderTagInfo& info)
{
    std::vector<std::uint8_t> rec(128, 0);
    Put(rec, 0, 3, "TAG");
    Put(rec, 3, 30, Field(info.szTitle));
    Put(rec, 33, 30, Field(info.szArtist));
    Put(rec, 63, 30, Field(info.szAlbum));
    Put(rec, 93, 4, Field(info.szYear));
    // The fixed words take 20 of the 28 bytes, which leaves 8 for the encoder text; the rest of it
    // is cut by Put.
    Put(rec, 97, 28, "CD ripper: Trovast, " + Field(info.szEncoder));
    // In ID3v1.1 a zero here tells readers that the next byte is a track number and not the end of
    // the comment. The comment above is limited to 28 bytes so that it cannot reach this position.
    rec[125] = 0;
    rec[126] = info.byTrack;
    rec[127] = info.byId3Genre;
    return rec;
}

// O_APPEND puts the record behind whatever the file holds at that moment, so the audio must be
// complete before this call. An existing record is not looked for: calling twice leaves two.
// Failures are reported by the return value alone, without an error box.
bool V1WriteTag(const std::string& path, const EncoderTagInfo& info)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) return false;
    const std::vector<std::uint8_t> rec = V1BuildTag(info);
    const bool ok = BnWriteAll(fd, rec.data(), rec.size());
    // close runs even after a failed write, and its own result counts too, since a write error may
    // surface only there.
    return (::close(fd) == 0) && ok;
}

// Returns the complete tag: ten header bytes, the frames and the padding. `cover` may be null or
// empty, and the tag then has no picture.
std::vector<std::uint8_t> V2BuildTag(const EncoderTagInfo& info, const CoverImage* cover)
{
    std::vector<std::uint8_t> frames;
    AddFrame(frames, "TPE1", Field(info.szArtist), false);
    AddFrame(frames, "TALB", Field(info.szAlbum), false);
    AddFrame(frames, "TYER", Field(info.szYear), false);
    // Genre number in parentheses, then the name: number 17 with the name Rock becomes "(17)Rock".
    AddFrame(frames, "TCON", BnFormat("(%i)%s", static_cast<int>(info.byId3Genre), Field(info.szGenre).c_str()),
             false);
    AddFrame(frames, "TIT2", Field(info.szTitle), false);
    AddFrame(frames, "TRCK", BnFormat("%i", static_cast<int>(info.byTrack)), false);
    AddFrame(frames, "TRDA", Field(info.szDate), false);
    AddFrame(frames, "TENC", Field(info.szEncoder), false);
    AddFrame(frames, "TSSE", Field(info.szComment), false);
    AddFrame(frames, "COMM", Field(info.szComment), true);
    if (cover && !cover->Empty()) {
        const std::vector<std::uint8_t> apic = CoverApicFrame(*cover);
        frames.insert(frames.end(), apic.begin(), apic.end());
    }
    if (frames.empty()) return {};
    // Zero bytes up to the next multiple of 1024; a full 1024 when already a multiple.
    const std::size_t padded = (frames.size() / 1024 + 1) * 1024;
    frames.resize(padded, 0);
    std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
    const std::uint32_t size = static_cast<std::uint32_t>(padded);
    // The tag size is stored with seven bits per byte so that no size byte has its top bit set. It
    // leaves out the ten header bytes: 2048 is written as 0, 0, 16, 0, since 16 * 128 = 2048.
    tag.push_back(static_cast<std::uint8_t>((size >> 21) & 0x7F));
    tag.push_back(static_cast<std::uint8_t>((size >> 14) & 0x7F));
    tag.push_back(static_cast<std::uint8_t>((size >> 7) & 0x7F));
    tag.push_back(static_cast<std::uint8_t>(size & 0x7F));
    tag.insert(tag.end(), frames.begin(), frames.end());
    return tag;
}

// Copies the source from its first byte behind the new tag; a tag already present would be copied
// along as if it were audio. Until the rename the original is only read, so a failure before that
// leaves it as it was. Failures show an error box and return false.
bool V2WriteTag(const std::string& path, const EncoderTagInfo& info, const CoverImage* cover)
{
    const std::vector<std::uint8_t> tag = V2BuildTag(info, cover);
    if (tag.empty()) return false;
    const int src = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (src < 0) {
        ShowErrorBox("Id3Tag", "V2WriteTag", "Open source", errno,
                     BnFormat("Can't open MP3 file for reading.\nFile: %s", path.c_str()));
        return false;
    }
    struct stat st {};
    const bool haveStat = ::fstat(src, &st) == 0;
    const std::int64_t length = haveStat ? static_cast<std::int64_t>(st.st_size) : 0;
    // Reported with the file's folder, which is what a drive letter located.
    const std::string drive = FolderOf(path);
    std::int64_t available = -1;
    if (!BnQueryFreeSpace(path, &available)) {
        ::close(src);
        ShowErrorBox("Id3Tag", "V2WriteTag", "GetFreeDiskSpace", 0,
                     BnFormat("Can't add MP3V2 tag: Error detecting free disk space on drive %s.", drive.c_str()));
        return false;
    }
    // Original and copy exist side by side until the rename, so room for a whole second file is
    // needed. An MP3 of 5,000,000 bytes with a tag of 2058 bytes asks for 5,002,058.
    const std::int64_t needed = length + static_cast<std::int64_t>(tag.size());
    if (available < needed) {
        ::close(src);
        ShowErrorBox("Id3Tag", "V2WriteTag", "GetFreeDiskSpace", 0,
                     BnFormat("Can't add MP3V2 tag: Not enough free memory on drive %s.\n\nNecessary memory: %lld "
                              "bytes\nAvailable memory: %lld bytes",
                              drive.c_str(), static_cast<long long>(needed), static_cast<long long>(available)));
        return false;
    }
    // The file is rewritten where it really lies: through a symbolic link the
    // link stays and its target gets the tag (renaming onto the link's name
    // would replace the link by a copy). The temporary file beside it has a
    // name nobody can plant a link under beforehand.
    std::string target = path;
    // realpath allocates the result, which has to be freed. When it fails, the path is used as
    // given.
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string tmp;
    // Private while it is written; it takes the MP3 file's mode before it
    // replaces it, so that a 0600 file does not come back readable by all.
    const int dst = BnCreateTempFile(folder, "." + base + ".", ".tmp", O_WRONLY, 0600, tmp);
    if (dst < 0) {
        // Saved before close, which may change errno.
        const int err = errno;
        ::close(src);
        ShowErrorBox("Id3Tag", "V2WriteTag", "Open destination", err,
                     BnFormat("Can't create temporary MP3 file for writing.\nFile: %s", tmp.c_str()));
        return false;
    }
    // 07777 keeps the permission bits along with set-id and sticky bits. Without a stat result the
    // copy stays private to its owner.
    const mode_t mode = haveStat ? (st.st_mode & 07777) : static_cast<mode_t>(0600);
    bool ok = ::fchmod(dst, mode) == 0 && BnWriteAll(dst, tag.data(), tag.size());
    int err = ok ? 0 : errno;
    std::vector<std::uint8_t> block(16384);
    while (ok) {
        const ssize_t n = ::read(src, block.data(), block.size());
        if (n < 0) {
            // A signal interrupted the read before it delivered data; the same read is tried
            // again.
            if (errno == EINTR) continue;
            err = errno;
            ok = false;
            break;
        }
        if (n == 0) break;
        if (!BnWriteAll(dst, block.data(), static_cast<std::size_t>(n))) {
            err = errno;
            ok = false;
        }
    }
    ::close(src);
    // The data has to be on disk before the rename. Otherwise a crash could leave the MP3's name
    // pointing to an incomplete file.
    if (ok && ::fsync(dst) != 0) {
        err = errno;
        ok = false;
    }
    // A close error is recorded only when nothing failed earlier, so the message reports the first
    // cause.
    if (::close(dst) != 0 && ok) {
        err = errno;
        ok = false;
    }
    // The temporary file was created in the target's folder, so this stays within one directory
    // and swaps the file in a single step.
    if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
        ShowErrorBox("Id3Tag", "V2WriteTag", "Rename destination", err,
                     BnFormat("Can't replace the MP3 file by the temporary file.\nFile: %s", path.c_str()));
        return false;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        ShowErrorBox("Id3Tag", "V2WriteTag", "Write destination", err,
                     BnFormat("Can't write temporary MP3 file.\nFile: %s", tmp.c_str()));
        return false;
    }
    return true;
}

namespace {

// Reads the seven-bit size back: the bytes 0, 0, 16, 0 give 2048. Top bits are masked off here, so
// the caller checks beforehand that none is set.
std::uint32_t SyncSafe(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0] & 0x7F) << 21 | static_cast<std::uint32_t>(p[1] & 0x7F) << 14 |
           static_cast<std::uint32_t>(p[2] & 0x7F) << 7 | static_cast<std::uint32_t>(p[3] & 0x7F);
}

// Header of an ID3v2.3 tag without flags. `size` excludes these ten bytes and must fit in 28 bits;
// higher bits would be lost without notice.
std::vector<std::uint8_t> TagHeader(std::uint32_t size)
{
    return {'I', 'D', '3', 3, 0, 0, static_cast<std::uint8_t>((size >> 21) & 0x7F),
            static_cast<std::uint8_t>((size >> 14) & 0x7F), static_cast<std::uint8_t>((size >> 7) & 0x7F),
            static_cast<std::uint8_t>(size & 0x7F)};
}

// `error` must not be null. The constant false lets callers report and return in one statement.
bool Fail(std::string* error, const std::string& text)
{
    *error = text;
    return false;
}

}  // namespace

// Drops the TXXX frames whose description starts with `prefix`, ignoring case, and appends one
// frame for each pair in `texts`. Other frames keep their bytes and their order. Tags it cannot
// parse are refused before anything is written. `error` may be null.
bool V2ReplaceUserTexts(const std::string& path, const std::string& prefix,
                        const std::vector<std::pair<std::string, std::string>>& texts, std::string* error)
{
    std::string local;
    if (!error) error = &local;
    // A symbolic link as the last part of the path is refused, and O_NONBLOCK keeps the open from
    // waiting on a special file before the check below turns it away.
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = fd < 0 ? errno : EINVAL;
        if (fd >= 0) ::close(fd);
        return Fail(error, BnFormat("can't open %s for writing: %s", path.c_str(), std::strerror(err)));
    }
    // The tag as it stands: header, frames, padding.
    std::uint8_t header[10] = {};
    std::uint64_t oldSize = 0;  // bytes after the header
    std::vector<std::uint8_t> body;
    bool hasTag = false;
    const ssize_t got = ::pread(fd, header, sizeof header, 0);
    // A file shorter than ten bytes or without the mark counts as untagged, and its whole content
    // is then audio.
    if (got == 10 && std::memcmp(header, "ID3", 3) == 0) {
        hasTag = true;
        // Accepts major version 3 without header flags, so the frame loop need not deal with an
        // extended header or unsynchronisation. The size bytes must have clear top bits before
        // SyncSafe masks them.
        if (header[3] != 3 || header[5] != 0 || (header[6] | header[7] | header[8] | header[9]) & 0x80) {
            ::close(fd);
            return Fail(error, path + ": an ID3v2 tag in a form this program does not write; left as it is");
        }
        oldSize = SyncSafe(header + 6);
        // Checked before the size is used to allocate the body or to locate the audio.
        if (10 + oldSize > static_cast<std::uint64_t>(st.st_size)) {
            ::close(fd);
            return Fail(error, path + ": the ID3v2 tag is longer than the file; left as it is");
        }
        body.resize(static_cast<std::size_t>(oldSize));
        if (oldSize && ::pread(fd, body.data(), body.size(), 10) != static_cast<ssize_t>(body.size())) {
            const int err = errno;
            ::close(fd);
            return Fail(error, BnFormat("can't read %s: %s", path.c_str(), std::strerror(err)));
        }
    }
    // Its frames without the ones replaced.
    std::vector<std::uint8_t> frames;
    // A zero where a frame name should start means padding. Fewer than ten bytes cannot hold a
    // frame header and end the walk too.
    for (std::size_t at = 0; at + 10 <= body.size() && body[at] != 0;) {
        const std::uint32_t len = static_cast<std::uint32_t>(body[at + 4]) << 24 |
                                  static_cast<std::uint32_t>(body[at + 5]) << 16 |
                                  static_cast<std::uint32_t>(body[at + 6]) << 8 | body[at + 7];
        // The loop condition guarantees at + 10 <= body.size(), so the subtraction cannot wrap,
        // and a huge length is caught before it moves `at`.
        if (len > body.size() - at - 10) {
            ::close(fd);
            return Fail(error, path + ": a damaged ID3v2 frame; left as it is");
        }
        bool drop = false;
        if (std::memcmp(body.data() + at, "TXXX", 4) == 0 && len > 1) {
            // Ten bytes of frame header and one encoding byte precede the description.
            const char* desc = reinterpret_cast<const char*>(body.data() + at + 11);
            const std::size_t n = len - 1;
            // The length test keeps the comparison inside this frame; a shorter text cannot carry
            // the prefix.
            drop = n >= prefix.size() && strncasecmp(desc, prefix.c_str(), prefix.size()) == 0;
        }
        if (!drop) frames.insert(frames.end(), body.begin() + static_cast<std::ptrdiff_t>(at),
                                 body.begin() + static_cast<std::ptrdiff_t>(at + 10 + len));
        at += 10 + len;
    }
    // A TXXX body is the encoding byte, the description, a zero and the value.
    // "REPLAYGAIN_TRACK_GAIN" with "-3.50 dB" gives 1 + 21 + 1 + 8 = 31 bytes, 41 with the frame
    // header.
    for (const auto& [desc, value] : texts) {
        std::vector<std::uint8_t> b;
        b.push_back(0);  // ISO-8859-1
        const std::string d = BnUtf8ToLatin1(desc), v = BnUtf8ToLatin1(value);
        b.insert(b.end(), d.begin(), d.end());
        b.push_back(0);
        b.insert(b.end(), v.begin(), v.end());
        frames.insert(frames.end(), {'T', 'X', 'X', 'X'});
        PutBE32(frames, static_cast<std::uint32_t>(b.size()));
        frames.push_back(0);
        frames.push_back(0);
        frames.insert(frames.end(), b.begin(), b.end());
    }
    // With 2048 bytes in the old tag, frames of up to 2048 bytes fit. The size in the header then
    // stays correct and the audio does not move.
    if (hasTag && frames.size() <= oldSize) {
        // The padding takes up the difference: only the tag's bytes change.
        frames.resize(static_cast<std::size_t>(oldSize), 0);
        bool ok = ::pwrite(fd, frames.data(), frames.size(), 10) == static_cast<ssize_t>(frames.size());
        int err = ok ? 0 : errno;
        if (ok && ::fsync(fd) != 0) {
            err = errno;
            ok = false;
        }
        ::close(fd);
        return ok || Fail(error, BnFormat("can't write the tag of %s: %s", path.c_str(), std::strerror(err)));
    }
    const std::size_t padded = (frames.size() / 1024 + 1) * 1024;
    // The largest value that four bytes of seven bits can hold.
    if (padded > 0x0FFFFFFF) {
        ::close(fd);
        return Fail(error, path + ": the ID3v2 tag would be too large");
    }
    frames.resize(padded, 0);
    const std::vector<std::uint8_t> head = TagHeader(static_cast<std::uint32_t>(padded));
    // First byte to copy behind the new tag: 2058 for an old tag of 2048 bytes, 0 when there was
    // none.
    const off_t audio = hasTag ? static_cast<off_t>(10 + oldSize) : 0;
    const bool ok = ReplaceThroughCopy(
        path,
        [&](int out, std::string* err) {
            if (!BnWriteAll(out, head.data(), head.size()) || !BnWriteAll(out, frames.data(), frames.size()))
                return Fail(err, BnFormat("can't write beside %s: %s", path.c_str(), std::strerror(errno)));
            std::vector<char> block(1 << 16);
            // The offset is passed to pread explicitly, so the descriptor's own position plays no
            // part. An interrupted read repeats at the same offset.
            for (off_t at = audio;;) {
                const ssize_t n = ::pread(fd, block.data(), block.size(), at);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) return Fail(err, BnFormat("can't read %s: %s", path.c_str(), std::strerror(errno)));
                if (n == 0) break;
                if (!BnWriteAll(out, block.data(), static_cast<std::size_t>(n)))
                    return Fail(err, BnFormat("can't write beside %s: %s", path.c_str(), std::strerror(errno)));
                at += n;
            }
            return true;
        },
        error);
    ::close(fd);
    return ok;
}
