/*
 * Turns image bytes into an accepted cover and packs it for audio tags. Bytes from memory or from
 * a file pass through CoverFromBytes, which checks the size cap, tells JPEG from PNG by the
 * leading signature and fills in the picture's dimensions. ChooseCover tries the fetched image
 * first and then the names in the album folder. The CoverImage it fills can then be serialised as
 * a picture block, as that block in Base64 text, or as an APIC frame. Refusals travel as status
 * codes, which CoverStatusText words for the notes.
 */
#include <trvencode/CoverArt.h>

#include <bncommon/UiHost.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kJpegMime[] = "image/jpeg";
constexpr char kPngMime[] = "image/png";
constexpr std::uint32_t kFrontCover = 3;  // picture type of both tag formats

// The casts through unsigned char stop bytes from 0x80 up being sign-extended. The bytes 01 2C
// give 300. The caller must make sure that at + 1 is inside the string.
std::uint32_t Be16(const std::string& b, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) << 8 | static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t Be32(const std::string& b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

// Most significant byte first, whatever the machine's own order: 3 is written as 00 00 00 03.
void PutBe32(std::string& out, std::uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
}

// A JPEG's size is in its start-of-frame segment, somewhere after the
// application segments; the walk stops at the scan or at the end of the
// bytes, and a cut-off header leaves the size unknown.
void JpegSize(const std::string& b, CoverImage& img)
{
    // Skips the two-byte start-of-image marker, which CoverFromBytes has matched already.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<unsigned char>(b[at]) != 0xFF) return;
        const unsigned marker = static_cast<unsigned char>(b[at + 1]);
        if (marker == 0xFF) {  // fill byte
            // Moves one byte only, so that the last 0xFF of a run is still read as the start of
            // the marker.
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return;  // end of image, start of scan
        // The length counts its own two bytes but not the marker, so it can't be below 2, and a
        // segment of length 16 moves the walk on by 18.
        const std::uint32_t len = Be16(b, at + 2);
        if (len < 2) return;
        // C4, C8 and CC lie inside the start-of-frame range but are not frame headers: Huffman
        // tables, a reserved code and arithmetic coding conditions.
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            // Eight bytes cover length (2), precision (1), height (2), width (2) and component
            // count (1); the last one read is at + 9.
            if (len < 8 || at + 2 + 8 > b.size()) return;
            const std::uint32_t precision = static_cast<unsigned char>(b[at + 4]);
            img.height = Be16(b, at + 5);
            img.width = Be16(b, at + 7);
            // Bits per pixel: precision 8 with 3 components gives 24.
            img.depth = precision * static_cast<unsigned char>(b[at + 9]);
            return;
        }
        at += 2 + len;
    }
}

// The PNG header chunk comes first: width, height, bit depth, colour type.
bool PngSize(const std::string& b, CoverImage& img)
{
    // 29 bytes are the signature, the chunk's length and type, and its 13 data bytes. The size
    // test must stay first, because the later tests and the reads up to offset 25 rely on it.
    if (b.size() < 8 + 8 + 13 || b.compare(12, 4, "IHDR") != 0 || Be32(b, 8) != 13) return false;
    const std::uint32_t w = Be32(b, 16), h = Be32(b, 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
    const std::uint32_t bits = static_cast<unsigned char>(b[24]);
    const unsigned type = static_cast<unsigned char>(b[25]);
    // Samples per pixel for each colour type. A palette image stores one index per pixel, hence 1;
    // type 6 is RGB with alpha, so 8 bits give a depth of 32.
    std::uint32_t channels = 0;
    switch (type) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return false;
    }
    if (bits == 0 || bits > 16) return false;
    img.width = w;
    img.height = h;
    img.depth = bits * channels;
    // The number of palette entries the bit depth can address, 256 for 8 bits; 0 marks an image
    // without a palette. The range check on bits above keeps the shift small.
    img.colors = type == 3 ? 1u << bits : 0;
    return true;
}

}  // namespace

const char* CoverStatusText(int status)
{
    switch (status) {
    case COVER_OK: return "taken";
    case COVER_NOT_IMAGE: return "not a JPEG or PNG image";
    case COVER_TOO_LARGE: return "larger than the cap";
    case COVER_UNREADABLE: return "can't be read";
    case COVER_NOT_REGULAR: return "not a regular file";
    case COVER_MISSING: return "not there";
    case COVER_EMPTY: return "empty";
    default: return "refused";
    }
}

// Writes out only on success, so a refused image leaves the caller's earlier value alone. A JPEG
// whose size can't be found is still accepted with its size fields as CoverImage sets them, while
// a PNG with a bad header is refused.
int CoverFromBytes(std::string bytes, std::size_t maxBytes, CoverImage& out)
{
    if (bytes.empty()) return COVER_EMPTY;
    if (bytes.size() > maxBytes) return COVER_TOO_LARGE;
    CoverImage img;
    static const char kPngSig[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        img.mime = kJpegMime;
        JpegSize(bytes, img);
    } else if (bytes.size() >= 8 && bytes.compare(0, 8, kPngSig, 8) == 0) {
        img.mime = kPngMime;
        if (!PngSize(bytes, img)) return COVER_NOT_IMAGE;
    } else {
        return COVER_NOT_IMAGE;
    }
    img.bytes = std::move(bytes);
    out = std::move(img);
    return COVER_OK;
}

int LoadCoverFile(const std::string& path, std::size_t maxBytes, CoverImage& out)
{
    // Non-blocking, so that a FIFO planted under the name does not wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // A missing file gets its own status because ChooseCover passes over it without a note, unlike
    // a file that is there but can't be opened.
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? COVER_MISSING : COVER_UNREADABLE;
    struct stat st {};
    int status = COVER_OK;
    // Asks the open descriptor, not the name, so the type and size belong to the very file that is
    // read below. The cap is tested before memory is set aside for the content.
    if (::fstat(fd, &st) != 0)
        status = COVER_UNREADABLE;
    else if (!S_ISREG(st.st_mode))
        status = COVER_NOT_REGULAR;
    else if (st.st_size == 0)
        status = COVER_EMPTY;
    else if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        status = COVER_TOO_LARGE;
    std::string bytes;
    if (status == COVER_OK) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A signal may interrupt the read before any byte arrives; that is tried again, while
            // end of file or another error ends the loop with got short.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != bytes.size()) status = COVER_UNREADABLE;  // shrank while read
    }
    ::close(fd);
    if (status != COVER_OK) return status;
    return CoverFromBytes(std::move(bytes), maxBytes, out);
}

// The first usable source wins: the fetched bytes, then cover.jpg, then folder.jpg. An empty
// fetched or folder argument skips that source, and notes may be null.
int ChooseCover(const std::string& fetched, const std::string& folder, std::size_t maxBytes, CoverImage& out,
                std::vector<std::string>* notes)
{
    auto note = [notes](const std::string& line) {
        if (notes) notes->push_back(line);
    };
    // Reads out for its message, so it may only run after a load has returned COVER_OK.
    auto taken = [&](const std::string& what) {
        note(BnFormat("Cover: %s embedded (%s, %ux%u, %zu bytes)", what.c_str(), out.mime.c_str(), out.width,
                      out.height, out.bytes.size()));
        return COVER_OK;
    };
    // Holds the most recent refusal worth reporting. If cover.jpg is too large and folder.jpg is
    // absent, the result is COVER_TOO_LARGE, not COVER_MISSING.
    int last = COVER_MISSING;
    if (!fetched.empty()) {
        last = CoverFromBytes(fetched, maxBytes, out);
        if (last == COVER_OK) return taken("the CD information's front cover");
        note(BnFormat("Cover: the CD information's front cover is not embedded: %s", CoverStatusText(last)));
    }
    if (folder.empty()) return last;
    for (const char* name : {"cover.jpg", "folder.jpg"}) {
        const std::string path = (folder.back() == '/' ? folder : folder + "/") + name;
        const int status = LoadCoverFile(path, maxBytes, out);
        if (status == COVER_OK) return taken(path);
        if (status != COVER_MISSING) {
            note(BnFormat("Cover: %s is not embedded: %s", path.c_str(), CoverStatusText(status)));
            last = status;
        }
    }
    return last;
}

std::string CoverPictureBlock(const CoverImage& image)
{
    std::string b;
    // 32 is the eight four-byte numbers: type, MIME length, description length, width, height,
    // depth, colours and data length.
    b.reserve(32 + image.mime.size() + image.bytes.size());
    PutBe32(b, kFrontCover);
    PutBe32(b, static_cast<std::uint32_t>(image.mime.size()));
    b += image.mime;
    PutBe32(b, 0);  // description
    PutBe32(b, image.width);
    PutBe32(b, image.height);
    PutBe32(b, image.depth);
    PutBe32(b, image.colors);
    PutBe32(b, static_cast<std::uint32_t>(image.bytes.size()));
    b += image.bytes;
    return b;
}

// The block is binary and a comment holds text, so it goes in as Base64 behind the key.
std::string CoverPictureComment(const CoverImage& image)
{
    return std::string(kPictureCommentKey) + Base64Encode(CoverPictureBlock(image));
}

std::vector<std::uint8_t> CoverApicFrame(const CoverImage& image)
{
    std::string body;
    body.push_back('\0');  // ISO-8859-1
    body += image.mime;
    body.push_back('\0');
    body.push_back(static_cast<char>(kFrontCover));
    body.push_back('\0');  // empty description
    body += image.bytes;
    std::string frame = "APIC";
    // The size leaves out the ten-byte frame header. A JPEG of 1000 bytes gives 1014: encoding
    // byte, ten MIME characters, terminator, picture type, empty description and the data.
    PutBe32(frame, static_cast<std::uint32_t>(body.size()));  // version 2.3: a plain 32-bit size
    frame.append(2, '\0');
    frame += body;
    return std::vector<std::uint8_t>(frame.begin(), frame.end());
}

std::string Base64Encode(std::string_view bytes)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes need (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                           static_cast<unsigned char>(bytes[i + 2]));
        for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
    }
    // One or two bytes are left over. Missing bits count as zero and '=' fills the group to four
    // characters, so the single byte "M" becomes "TQ==".
    if (i < bytes.size()) {
        std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
        if (i + 1 < bytes.size()) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}
