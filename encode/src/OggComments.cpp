/*
 * Reads and rewrites the comment list of Ogg Vorbis and Opus files without touching the encoded
 * audio. PageReader delivers checked pages in file order, ReadHeaders joins them into header
 * packets, and ParseComments and BuildComments convert the comment packet to a list and back. For
 * a rewrite, Paginate lays the header packets out on new pages, and the audio pages follow with
 * adjusted sequence numbers. The reader keeps its place in the file, so the headers must be read
 * before the audio is copied. Damaged files and files with several streams are refused.
 */
#include <trvencode/OggComments.h>

#include <trvencode/FileReplace.h>

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

// Bytes of a page before its lacing table; the last of them, at offset 26, holds the number of
// table entries.
constexpr std::size_t kPageHeader = 27;
// All bits set, which Ogg uses for a page on which no packet ends.
constexpr std::uint64_t kNoGranule = ~std::uint64_t{0};

// The Ogg checksum: CRC-32, polynomial 0x04C11DB7, not reflected, start 0.
std::uint32_t OggCrc(const std::string& page)
{
    // Built on the first call and kept. Entry i is the remainder after pushing the byte i through
    // eight bit steps: entry 1 reaches the top bit after seven shifts, and the eighth yields
    // 0x04C11DB7.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        // Bytes 22 to 25 hold the checksum itself and count as zero. The result is therefore the
        // same whether the field is filled or not: Next can check a page as read, and a changed
        // page can be summed without clearing the field.
        const unsigned char c = i >= 22 && i < 26 ? 0 : static_cast<unsigned char>(page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ c) & 0xFF];
    }
    return crc;
}

// Least significant byte first: 2A 01 00 00 gives 298. The caller makes sure that four bytes exist
// at `at`.
std::uint32_t Le32(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

// Overwrites four existing bytes and leaves the length alone, for patching finished pages; PutLe32
// appends instead.
void SetLe32(std::string& b, std::size_t at, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) b[at + static_cast<std::size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

void PutLe32(std::string& b, std::uint32_t v)
{
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}

// The accessors decode the raw bytes on each call, so a patched field shows up at once. They check
// nothing: `bytes` must hold a page that Next accepted, and lacing needs an index below
// segments().
struct Page {
    std::string bytes;  // the whole page
    std::uint8_t flags() const { return static_cast<std::uint8_t>(bytes[5]); }
    std::uint32_t serial() const { return Le32(bytes, 14); }
    std::uint32_t sequence() const { return Le32(bytes, 18); }
    std::size_t segments() const { return static_cast<unsigned char>(bytes[26]); }
    unsigned lacing(std::size_t i) const { return static_cast<unsigned char>(bytes[kPageHeader + i]); }
    std::size_t bodyStart() const { return kPageHeader + segments(); }
};

// Reads the file page by page.
class PageReader {
public:
    // The descriptor is borrowed and stays open afterwards. Pages come from its current position,
    // so the reader cannot go back.
    explicit PageReader(int fd) : m_fd(fd) {}
    // 1 a page, 0 the end of the file at a page boundary, -1 a damaged or cut-off page.
    int Next(Page& page)
    {
        std::string& b = page.bytes;
        b.assign(kPageHeader, '\0');
        const int head = Read(b.data(), kPageHeader);
        if (head == 0) return 0;
        // The byte after the mark is the stream structure version, and 0 is the one accepted.
        if (head < 0 || std::memcmp(b.data(), "OggS", 4) != 0 || b[4] != 0) return -1;
        const std::size_t segs = static_cast<unsigned char>(b[26]);
        b.resize(kPageHeader + segs);
        if (segs && Read(b.data() + kPageHeader, segs) != 1) return -1;
        std::size_t body = 0;
        // The lacing values add up to the body length. At most 255 entries of 255 are possible, so
        // a damaged table cannot ask for more than 65,025 bytes.
        for (std::size_t i = 0; i < segs; ++i) body += static_cast<unsigned char>(b[kPageHeader + i]);
        b.resize(kPageHeader + segs + body);
        // At this point the end of the file (0) is as wrong as an error: the page has begun and
        // must be complete.
        if (body && Read(b.data() + kPageHeader + segs, body) != 1) return -1;
        // Checked over the whole page, header and lacing table included, so later code works on
        // fields that match their checksum.
        if (OggCrc(b) != Le32(b, 22)) return -1;
        return 1;
    }

private:
    // 1 all read, 0 nothing (end of file), -1 partly or an error.
    int Read(char* p, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            const ssize_t r = ::read(m_fd, p + got, n - got);
            // Interrupted by a signal; what has been read so far is kept.
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return -1;
            if (r == 0) return got == 0 ? 0 : -1;
            got += static_cast<std::size_t>(r);
        }
        return 1;
    }
    int m_fd;
};

// The header packets of the stream and where its audio pages begin.
struct Headers {
    OggCodec codec = OggCodec::None;
    std::uint32_t serial = 0;
    Page first;                        // the identification page, kept as it is
    std::vector<std::string> packets;  // the header packets after the first
    std::uint32_t nextSequence = 0;    // sequence number of the first audio page
};

// `error` may be null here, and the text is then dropped.
bool Fail(std::string* error, const std::string& text)
{
    if (error) *error = text;
    return false;
}

// On success `h.packets` holds the comment packet first, followed for Vorbis by the setup packet,
// and the reader stands at the first audio page. After a failure `h` may be partly filled and must
// not be used.
bool ReadHeaders(PageReader& reader, const std::string& path, Headers& h, std::string* error)
{
    const std::string damaged = path + ": not a whole Ogg Vorbis or Opus file";
    if (reader.Next(h.first) != 1) return Fail(error, damaged);
    const Page& p0 = h.first;
    // Bit 0x02 marks the first page of a logical stream.
    if (!(p0.flags() & 0x02) || p0.segments() == 0) return Fail(error, damaged);
    // The identification packet fills the first page alone.
    const std::string id = p0.bytes.substr(p0.bodyStart());
    // A last lacing value of 255 means that the packet goes on to the next page, which an
    // identification packet must not do.
    if (p0.lacing(p0.segments() - 1) == 255) return Fail(error, damaged);
    std::size_t wanted = 0;
    if (id.size() >= 7 && id.compare(0, 7, "\x01vorbis") == 0) {
        h.codec = OggCodec::Vorbis;
        wanted = 2;  // comments, setup
    } else if (id.size() >= 8 && id.compare(0, 8, "OpusHead") == 0) {
        h.codec = OggCodec::Opus;
        wanted = 1;  // comments
    } else {
        return Fail(error, path + ": not an Ogg Vorbis or Opus stream");
    }
    for (std::size_t i = 0; i + 1 < p0.segments(); ++i)
        if (p0.lacing(i) < 255) return Fail(error, damaged);  // a second packet on the first page
    h.serial = p0.serial();
    // The header pages must follow without a gap. RewriteOggComments relies on this numbering when
    // it renumbers the audio pages.
    std::uint32_t expected = p0.sequence() + 1;
    std::string partial;
    bool open = false;
    while (h.packets.size() < wanted) {
        Page p;
        if (reader.Next(p) != 1) return Fail(error, damaged);
        // A page of another stream means multiplexed content, which the renumbering in
        // RewriteOggComments does not handle.
        if (p.serial() != h.serial) return Fail(error, path + ": more than one stream; left as it is");
        if (p.sequence() != expected++) return Fail(error, damaged);
        // Bit 0x01 says that the page continues a packet. It has to agree with whether the page
        // before left one open, or parts of different packets would be joined.
        if (static_cast<bool>(p.flags() & 0x01) != open) return Fail(error, damaged);
        std::size_t at = p.bodyStart();
        for (std::size_t i = 0; i < p.segments(); ++i) {
            // The last header packet must end its page. Audio data behind it would be lost when
            // the header pages are replaced.
            if (h.packets.size() >= wanted) return Fail(error, damaged);  // audio on a header page
            const unsigned len = p.lacing(i);
            partial.append(p.bytes, at, len);
            at += len;
            // A packet ends at the first lacing value below 255: 300 bytes are stored as 255 and
            // 45, and 255 bytes as 255 and 0.
            open = len == 255;
            if (!open) {
                h.packets.push_back(std::move(partial));
                partial.clear();
            }
        }
    }
    if (open) return Fail(error, damaged);
    // `expected` has moved past the last header page. With the first page numbered 0 and header
    // pages 1 and 2, audio starts at 3.
    h.nextSequence = expected;
    return true;
}

// The comment packet's fields, bounds-checked against the packet.
struct CommentPacket {
    std::string vendor;
    std::vector<std::string> comments;
    std::string rest;  // what follows the list (Opus: kept binary data)
};

// Splits the packet into vendor, comments and trailing bytes. `at` never passes the end of the
// packet, so the expression packet.size() - at cannot wrap. False means that a length or mark does
// not fit, and `out` may then be half filled.
bool ParseComments(const std::string& packet, OggCodec codec, CommentPacket& out)
{
    // The length is given because the mark is seven bytes: the packet type 3 and the word.
    const std::string magic = codec == OggCodec::Vorbis ? std::string("\x03vorbis", 7) : std::string("OpusTags");
    if (packet.size() < magic.size() || packet.compare(0, magic.size(), magic) != 0) return false;
    std::size_t at = magic.size();
    // Reads one length-prefixed text and moves `at` behind it. The length is compared with the
    // bytes left before anything is copied.
    auto text = [&packet, &at](std::string& t) {
        if (packet.size() - at < 4) return false;
        const std::uint32_t len = Le32(packet, at);
        at += 4;
        if (packet.size() - at < len) return false;
        t.assign(packet, at, len);
        at += len;
        return true;
    };
    if (!text(out.vendor) || packet.size() - at < 4) return false;
    const std::uint32_t count = Le32(packet, at);
    at += 4;
    // Each comment takes at least its length field: a count beyond that is a lie.
    if (count > (packet.size() - at) / 4) return false;
    // The count is already limited by the packet's size, so a false value cannot cause a huge
    // allocation: with 100 bytes left at most 25 entries pass.
    out.comments.resize(count);
    for (std::string& c : out.comments)
        if (!text(c)) return false;
    out.rest = packet.substr(at);
    if (codec == OggCodec::Vorbis && (out.rest.empty() || !(out.rest[0] & 1))) return false;  // framing bit
    // Opus padding (first bit clear) may go; binary data (bit set) stays.
    if (codec == OggCodec::Opus && !out.rest.empty() && !(out.rest[0] & 1)) out.rest.clear();
    return true;
}

// The counterpart of ParseComments. Lengths and count are taken from the strings as they are now,
// so an edited list needs no other bookkeeping.
std::string BuildComments(const CommentPacket& c, OggCodec codec)
{
    std::string p = codec == OggCodec::Vorbis ? std::string("\x03vorbis", 7) : std::string("OpusTags");
    PutLe32(p, static_cast<std::uint32_t>(c.vendor.size()));
    p += c.vendor;
    PutLe32(p, static_cast<std::uint32_t>(c.comments.size()));
    for (const std::string& s : c.comments) {
        PutLe32(p, static_cast<std::uint32_t>(s.size()));
        p += s;
    }
    // Vorbis ends with one byte carrying the framing bit that ParseComments demands; Opus gets
    // back the bytes that were kept.
    p += codec == OggCodec::Vorbis ? std::string("\x01") : c.rest;
    return p;
}

// Lays packets out on pages from `sequence` on; the last page ends with the
// last packet. A page on which no packet ends has no granule position.
std::vector<std::string> Paginate(const std::vector<std::string>& packets, std::uint32_t serial,
                                  std::uint32_t& sequence)
{
    std::vector<std::string> pages;
    std::string lacing, body;
    // `continued` describes the start of the page being filled, `ended` whether a packet has
    // finished on it. flush turns them into the page's flag byte and granule position and then
    // prepares both for the next page.
    bool continued = false, ended = false;
    auto flush = [&](bool nextContinued) {
        std::string page("OggS\0", 5);
        page.push_back(static_cast<char>(continued ? 0x01 : 0x00));
        // A header page on which a packet ends has position 0, because no audio precedes it.
        const std::uint64_t granule = ended ? 0 : kNoGranule;
        for (int k = 0; k < 8; ++k) page.push_back(static_cast<char>((granule >> (8 * k)) & 0xFF));
        PutLe32(page, serial);
        PutLe32(page, sequence++);
        // Space for the checksum, which can only be computed once the page is complete.
        PutLe32(page, 0);
        page.push_back(static_cast<char>(lacing.size()));
        page += lacing;
        page += body;
        SetLe32(page, 22, OggCrc(page));
        pages.push_back(std::move(page));
        lacing.clear();
        body.clear();
        continued = nextContinued;
        ended = false;
    };
    for (const std::string& packet : packets) {
        std::size_t at = 0;
        for (;;) {
            // A packet whose length is a multiple of 255 gets a closing entry of 0: 510 bytes
            // become 255, 255, 0. Without it a reader would take the next packet for its
            // continuation.
            const std::size_t len = std::min<std::size_t>(255, packet.size() - at);
            lacing.push_back(static_cast<char>(len));
            body.append(packet, at, len);
            at += len;
            const bool last = len < 255;
            if (last) ended = true;
            // The entry count is one byte, so a page is full at 255 entries. If the packet has not
            // ended, the next page is marked as continuing it, even when just the closing 0 is
            // left for it.
            if (lacing.size() == 255) flush(!last);
            if (last) break;
        }
    }
    // Closes the last, partly filled page, so that audio starts on a page of its own as
    // ReadHeaders requires.
    if (!lacing.empty()) flush(false);
    return pages;
}

}  // namespace

// Judges by the first page alone, with its checksum verified. A missing file, a link, a special
// file or a damaged first page gives None, so None does not tell why.
OggCodec OggFileCodec(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return OggCodec::None;
    struct stat st {};
    OggCodec codec = OggCodec::None;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        PageReader reader(fd);
        Page p;
        if (reader.Next(p) == 1 && p.segments() > 0) {
            const std::string id = p.bytes.substr(p.bodyStart());
            if (id.compare(0, 7, "\x01vorbis") == 0) codec = OggCodec::Vorbis;
            if (id.compare(0, 8, "OpusHead") == 0) codec = OggCodec::Opus;
        }
    }
    ::close(fd);
    return codec;
}

// `comments` and `*vendor` are assigned only on success; after a failure they keep their old
// contents. `error` and `vendor` may both be null.
bool ReadOggComments(const std::string& path, std::vector<std::string>& comments, std::string* error,
                     std::string* vendor)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return Fail(error, BnFormat("can't open %s: %s", path.c_str(), std::strerror(errno)));
    PageReader reader(fd);
    Headers h;
    CommentPacket c;
    bool ok = ReadHeaders(reader, path, h, error);
    // After ReadHeaders succeeds, packets[0] exists and is the comment packet for both codecs.
    if (ok && !ParseComments(h.packets[0], h.codec, c)) ok = Fail(error, path + ": damaged comment header");
    ::close(fd);
    if (!ok) return false;
    comments = std::move(c.comments);
    if (vendor) *vendor = c.vendor;
    return true;
}

// `edit` is called once with the parsed list, before output starts, and may change it freely.
// Identification page, vendor text and, for Vorbis, the setup packet are carried over with their
// contents unchanged.
bool RewriteOggComments(const std::string& path, const std::function<void(std::vector<std::string>&)>& edit,
                        std::string* error)
{
    std::string local;
    if (!error) error = &local;
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = BnFormat("can't open %s: %s", path.c_str(), std::strerror(in < 0 ? errno : EINVAL));
        if (in >= 0) ::close(in);
        return false;
    }
    PageReader reader(in);
    Headers h;
    CommentPacket c;
    bool ok = ReadHeaders(reader, path, h, error);
    if (ok && !ParseComments(h.packets[0], h.codec, c)) ok = Fail(error, path + ": damaged comment header");
    if (!ok) {
        ::close(in);
        return false;
    }
    edit(c.comments);
    h.packets[0] = BuildComments(c, h.codec);
    ok = ReplaceThroughCopy(
        path,
        [&](int out, std::string* err) {
            // The identification page keeps its number, so the new header pages count on from it.
            std::uint32_t sequence = h.first.sequence() + 1;
            if (!BnWriteAll(out, h.first.bytes.data(), h.first.bytes.size()))
                return Fail(err, BnFormat("can't write beside %s: %s", path.c_str(), std::strerror(errno)));
            // Paginate advances `sequence` by reference; after the loop it is the number the first
            // audio page must get.
            for (const std::string& page : Paginate(h.packets, h.serial, sequence))
                if (!BnWriteAll(out, page.data(), page.size()))
                    return Fail(err, BnFormat("can't write beside %s: %s", path.c_str(), std::strerror(errno)));
            // The audio pages follow with their numbers moved by the pages the headers gained or lost.
            const std::uint32_t shift = sequence - h.nextSequence;
            Page p;
            int r;
            std::uint32_t expected = h.nextSequence;
            // Continues where ReadHeaders stopped. The pages are consumed on the way, so this
            // callback can deliver the audio only once.
            while ((r = reader.Next(p)) == 1) {
                if (p.serial() != h.serial) return Fail(err, path + ": more than one stream; left as it is");
                if (p.sequence() != expected++) return Fail(err, path + ": pages missing; left as it is");
                // With an unchanged page count the audio pages are copied byte for byte. Otherwise
                // the number must be patched before the checksum, because the checksum covers it.
                if (shift != 0) {
                    SetLe32(p.bytes, 18, p.sequence() + shift);
                    SetLe32(p.bytes, 22, OggCrc(p.bytes));
                }
                if (!BnWriteAll(out, p.bytes.data(), p.bytes.size()))
                    return Fail(err, BnFormat("can't write beside %s: %s", path.c_str(), std::strerror(errno)));
            }
            if (r < 0) return Fail(err, path + ": a damaged or cut-off page; left as it is");
            return true;
        },
        error);
    ::close(in);
    return ok;
}
