#pragma once
// The front cover embedded into the files of a run: an image taken from the
// CD information (or a cover.jpg / folder.jpg the user keeps in the output
// folder), recognised by its bytes, capped in size, and laid out as a FLAC
// picture block (also the Ogg METADATA_BLOCK_PICTURE comment) or an ID3v2
// APIC frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Results of the cover functions: 0 taken, negative refused.
enum : int {
    COVER_OK = 0,
    COVER_NOT_IMAGE = -1,    // neither JPEG nor PNG, or a cut-off header
    COVER_TOO_LARGE = -2,    // over the cap
    COVER_UNREADABLE = -3,   // could not be opened or read
    COVER_NOT_REGULAR = -4,  // a folder, FIFO, device, … under the name
    COVER_MISSING = -5,      // no such file
    COVER_EMPTY = -6,        // no bytes at all
};

/// Plain words for a result, for the trace ("not a JPEG or PNG image", …).
const char* CoverStatusText(int status);

/// An image ready to embed.
struct CoverImage {
    std::string bytes;
    std::string mime;         // "image/jpeg" or "image/png"
    std::uint32_t width = 0;  // from the image's header; 0 when it does not say
    std::uint32_t height = 0;
    std::uint32_t depth = 0;  // bits per pixel
    std::uint32_t colors = 0; // palette entries of an indexed image, else 0
    bool Empty() const { return bytes.empty(); }
};

/// Default cap of an embedded image: 1 MiB ("CoverMaxKiB" 1024).
constexpr int kCoverMaxKiBDefault = 1024;

/// Takes `bytes` as the cover when they are a JPEG or PNG image of at most
/// `maxBytes`; fills type and size from the header. `out` is untouched on a refusal.
int CoverFromBytes(std::string bytes, std::size_t maxBytes, CoverImage& out);

/// Reads an image file. Anything but a regular file is refused without
/// waiting on it (a FIFO under the name never blocks), and so is a file over
/// the cap, before it is read.
int LoadCoverFile(const std::string& path, std::size_t maxBytes, CoverImage& out);

/// The cover of a run, in the order: the image the CD information supplied
/// (`fetched`, may be empty), else "cover.jpg", else "folder.jpg" in `folder`.
/// `notes` receives a line for each refused source and for the one taken.
int ChooseCover(const std::string& fetched, const std::string& folder, std::size_t maxBytes, CoverImage& out,
                std::vector<std::string>* notes);

/// The body of a FLAC picture block (front cover, type 3, no description).
std::string CoverPictureBlock(const CoverImage& image);
/// The comment an Ogg stream carries it in: "METADATA_BLOCK_PICTURE=<base64 of the block>".
std::string CoverPictureComment(const CoverImage& image);
/// The prefix of that comment.
inline constexpr std::string_view kPictureCommentKey = "METADATA_BLOCK_PICTURE=";
/// An ID3v2.3 APIC frame (header included): front cover, no description.
std::vector<std::uint8_t> CoverApicFrame(const CoverImage& image);

/// Base64 with padding, without line breaks.
std::string Base64Encode(std::string_view bytes);
