#pragma once
// The Blade-style stream interface that encoder modules export and the
// encoder adapters call: beInitStream, beEncodeChunk, beDeinitStream,
// beCloseStream, beVersion.
//
// The records have one fixed 64-bit (LP64) layout: every integer has an
// explicit width, pointers are 8 bytes, and the records are packed, so a
// module and the program agree byte for byte. The offsets are asserted below.
#include <cstddef>
#include <cstdint>

#ifdef __cplusplus
extern "C" {
#endif

typedef std::uint64_t HBE_STREAM;  // opaque stream handle
typedef std::uint32_t BE_ERR;      // 0 = success

enum : std::uint32_t {
    BE_ERR_SUCCESSFUL = 0x00000000,
    BE_ERR_INVALID_FORMAT = 0x00000001,
    BE_ERR_INVALID_FORMAT_PARAMETERS = 0x00000002,
    BE_ERR_NO_MORE_HANDLES = 0x00000003,
    BE_ERR_INVALID_HANDLE = 0x00000004,
    BE_ERR_BUFFER_TOO_SMALL = 0x00000005,
};

enum : std::uint32_t {
    BE_CONFIG_MP3 = 0,       // MPEG layer 3 (BLADE, LAME)
    BE_CONFIG_VORBIS = 512,  // Ogg Vorbis
    BE_CONFIG_FLAC = 1024,   // FLAC (lossless)
    BE_CONFIG_OPUS = 1025,   // Ogg Opus
};

enum : std::uint8_t {
    BE_MP3_MODE_STEREO = 0,
    BE_MP3_MODE_JSTEREO = 1,
    BE_MP3_MODE_DUALCHANNEL = 2,
    BE_MP3_MODE_MONO = 3,
};

#pragma pack(push, 1)

/// MP3 part of the configuration (record bytes 4-27).
struct BE_CONFIG_MP3_FORMAT {
    std::uint32_t dwSampleRate;  // Hz
    std::uint8_t byMode;         // BE_MP3_MODE_*
    std::uint16_t wBitrate;      // kbit/s
    std::uint32_t bPrivate;
    std::uint32_t bCRC;
    std::uint32_t bCopyright;
    std::uint32_t bOriginal;
};

/// Ogg Vorbis part of the configuration. Version 1 asks for variable bit rate
/// at the quality in dwQuality (0 = the module's default); version 2 asks for
/// a managed bit rate around dwBitrate kbit/s. The text pointers point at
/// zero-terminated texts that only have to last until beInitStream returns.
/// pszComment is "comment;KEY=VALUE;..." - the first field is the comment,
/// every further KEY=VALUE field becomes a comment of its own.
struct BE_CONFIG_VORBIS_FORMAT {
    std::uint32_t dwVersion;     // 1 or 2
    std::uint32_t dwChannels;    // 2
    std::uint32_t dwSampleRate;  // Hz
    const char* pszTitle;
    const char* pszReserved1;    // null
    const char* pszAlbum;
    const char* pszArtist;
    const char* pszReserved2;    // null
    const char* pszComment;
    const char* pszGenre;
    const char* pszDate;
    std::uint32_t dwReserved3[2];
    std::uint32_t dwQuality;     // version 1 only: 0 (default quality) or 1-10
    std::uint32_t dwReserved4[2];
    std::uint32_t dwBitrate;     // version 2 only: kbit/s
};

/// FLAC and Opus part of the configuration. pszComments is a list of
/// "KEY=VALUE" comments, each terminated by a zero byte, the list by an empty
/// one ("TITLE=x\0ARTIST=y\0\0"); it only has to last until beInitStream
/// returns. The module writes every comment as given (values may hold any
/// byte but zero, ';' included).
struct BE_CONFIG_TAGGED_FORMAT {
    std::uint32_t dwVersion;        // 1
    std::uint32_t dwChannels;       // 2
    std::uint32_t dwSampleRate;     // Hz
    std::uint32_t dwLevel;          // FLAC: compression level 0-8
    std::uint32_t dwVerify;         // FLAC: 1 decodes every frame again and compares it
    std::uint32_t dwBitrate;        // Opus: kbit/s
    std::uint64_t qwTotalFrames;    // sample frames the stream will hold (0: unknown)
    std::uint32_t dwPadding;        // FLAC: bytes of padding kept for later tag edits
    const char* pszComments;
};

struct BE_CONFIG {
    std::uint32_t dwConfig;  // BE_CONFIG_MP3, BE_CONFIG_VORBIS, BE_CONFIG_FLAC or BE_CONFIG_OPUS
    union {
        BE_CONFIG_MP3_FORMAT mp3;
        BE_CONFIG_VORBIS_FORMAT vorbis;
        BE_CONFIG_TAGGED_FORMAT tagged;
        std::uint8_t raw[361];
    } format;
};

/// What beVersion fills: the module's (DLL) and the engine's versions first.
struct BE_VERSION {
    std::uint8_t byDLLMajorVersion;
    std::uint8_t byDLLMinorVersion;
    std::uint8_t byMajorVersion;  // engine
    std::uint8_t byMinorVersion;
    std::uint8_t byDay;
    std::uint8_t byMonth;
    std::uint16_t wYear;
    char zHomepage[257];
};

#pragma pack(pop)

typedef BE_ERR (*BEINITSTREAM)(BE_CONFIG* config, std::uint32_t* samplesPerChunk, std::uint32_t* outBufferSize,
                               HBE_STREAM* stream);
/// samples: count of 16-bit samples (both channels together).
typedef BE_ERR (*BEENCODECHUNK)(HBE_STREAM stream, std::uint32_t samples, const std::int16_t* data,
                                std::uint8_t* out, std::uint32_t* outBytes);
typedef BE_ERR (*BEDEINITSTREAM)(HBE_STREAM stream, std::uint8_t* out, std::uint32_t* outBytes);
typedef BE_ERR (*BECLOSESTREAM)(HBE_STREAM stream);
typedef void (*BEVERSION)(BE_VERSION* version);
/// Optional: after beDeinitStream and once the caller has written all output
/// to `path`, rewrites the stream's information frame at the file's start
/// (length and encoder delay, so that players know the exact duration; for
/// FLAC the stream information with its sample count and MD5, and the seek
/// table). A module without this function needs nothing rewritten.
typedef BE_ERR (*BEWRITEINFOTAG)(HBE_STREAM stream, const char* path);

#ifdef __cplusplus
}
#endif

static_assert(sizeof(BE_CONFIG_MP3_FORMAT) == 23);
static_assert(offsetof(BE_CONFIG, format) == 4);
static_assert(offsetof(BE_CONFIG, format.mp3.dwSampleRate) == 4);
static_assert(offsetof(BE_CONFIG, format.mp3.byMode) == 8);
static_assert(offsetof(BE_CONFIG, format.mp3.wBitrate) == 9);
static_assert(offsetof(BE_CONFIG, format.mp3.bPrivate) == 11);
static_assert(offsetof(BE_CONFIG, format.mp3.bCRC) == 15);
static_assert(offsetof(BE_CONFIG, format.mp3.bCopyright) == 19);
static_assert(offsetof(BE_CONFIG, format.mp3.bOriginal) == 23);
static_assert(offsetof(BE_CONFIG, format.vorbis.dwVersion) == 4);
static_assert(offsetof(BE_CONFIG, format.vorbis.dwChannels) == 8);
static_assert(offsetof(BE_CONFIG, format.vorbis.dwSampleRate) == 12);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszTitle) == 16);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszAlbum) == 32);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszArtist) == 40);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszComment) == 56);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszGenre) == 64);
static_assert(offsetof(BE_CONFIG, format.vorbis.pszDate) == 72);
static_assert(offsetof(BE_CONFIG, format.vorbis.dwQuality) == 88);
static_assert(offsetof(BE_CONFIG, format.vorbis.dwBitrate) == 100);
static_assert(offsetof(BE_CONFIG, format.tagged.dwLevel) == 16);
static_assert(offsetof(BE_CONFIG, format.tagged.dwBitrate) == 24);
static_assert(offsetof(BE_CONFIG, format.tagged.qwTotalFrames) == 28);
static_assert(offsetof(BE_CONFIG, format.tagged.dwPadding) == 36);
static_assert(offsetof(BE_CONFIG, format.tagged.pszComments) == 40);
static_assert(sizeof(BE_CONFIG) == 365);
static_assert(sizeof(BE_VERSION) == 265);
