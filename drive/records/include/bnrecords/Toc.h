#pragma once
// The table of contents of a disc with its CD information, exactly as it is
// handed between the program, its libraries and plug-ins (308,444 bytes), the
// decoded READ TOC answer and the decoded sub-channel position. All integers
// are 32-bit little-endian; texts are zero-terminated and fill their field at
// most to its size less one.
#include <bnrecords/Msf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

struct TOC_INDEX {
    CMSF msfStart;
    CMSF msfLength;
};

struct TOC_TRACK {
    std::uint8_t byEntry;       // position in TOC::track; n for the lead-out
    std::uint8_t byIndexCount;  // indexes known (0 = none)
    std::uint8_t pad1[2];
    std::uint32_t dwReserved;
    CMSF msfStart;   // first frame (absolute)
    CMSF msfEnd;     // last frame
    CMSF msfLength;  // msfEnd - msfStart + 1
    std::uint8_t byAdrCtrl;  // ADR in bits 7-4, control in bits 3-0
    std::uint8_t pad2[3];
    std::int32_t bAudio;
    std::int32_t bCopy;
    std::int32_t bIsrcValid;
    char szIsrc[13];
    char szTitle[101];
    char szExtT[501];
    // Entry k (1..byIndexCount) is index k; entry 0 is index 00 (the pre-gap)
    // of the following track, present when its length is not zero.
    TOC_INDEX index[100];
    std::uint8_t pad3;
};

struct TOC {
    std::uint8_t byTracks;  // last track number - first track number + 1
    std::uint8_t pad1[3];
    std::uint32_t dwCapacity;    // last block address + 150
    std::int32_t bDataChanged;   // edited and not yet submitted
    std::int32_t nCdLength;      // playing time in seconds
    char szDiscId[9];
    std::uint8_t pad2[3];
    std::int32_t nRevision;
    std::uint8_t byCategory;  // 9 ("rock") by default
    char szCategory[30];
    std::uint8_t byId3Genre;  // 17 by default
    char szGenre[30];
    char szYear[5];
    char szExtD[501];
    std::int32_t bAudio;     // at least one audio track
    std::int32_t bMcnValid;
    char szMcn[14];
    char szMediaId[17];
    char szArtist[101];
    char szTitle[101];
    std::uint8_t pad3[3];
    TOC_TRACK track[100];  // entry i is track i+1, entry byTracks the lead-out
};

struct TOC_RAW_ENTRY {
    std::uint8_t byReserved1;
    std::uint8_t byAdrCtrl;
    std::uint8_t byTrack;  // 0xAA for the lead-out
    std::uint8_t byReserved2;
    std::uint32_t dwAddress;  // big-endian address bytes read as one number
};

struct TOC_RAW {
    std::uint16_t wDataLength;  // TOC data length as reported by the drive
    std::uint8_t byFirstTrack;
    std::uint8_t byLastTrack;
    TOC_RAW_ENTRY entry[100];
};

struct SCSI_SQC_CURRENT_POSITION {
    std::uint8_t byAudioStatus;
    std::uint8_t byAdr;
    std::uint8_t byControl;
    std::uint8_t byTrack;
    std::uint8_t byIndex;
    std::uint8_t pad[3];
    std::uint32_t dwAbsolute;  // frames
    std::uint32_t dwRelative;  // frames
};

#pragma pack(pop)

static_assert(sizeof(TOC_INDEX) == 24);
static_assert(offsetof(TOC_INDEX, msfLength) == 12);

static_assert(sizeof(TOC_TRACK) == 3076);
static_assert(offsetof(TOC_TRACK, byEntry) == 0);
static_assert(offsetof(TOC_TRACK, byIndexCount) == 1);
static_assert(offsetof(TOC_TRACK, dwReserved) == 4);
static_assert(offsetof(TOC_TRACK, msfStart) == 8);
static_assert(offsetof(TOC_TRACK, msfEnd) == 20);
static_assert(offsetof(TOC_TRACK, msfLength) == 32);
static_assert(offsetof(TOC_TRACK, byAdrCtrl) == 44);
static_assert(offsetof(TOC_TRACK, bAudio) == 48);
static_assert(offsetof(TOC_TRACK, bCopy) == 52);
static_assert(offsetof(TOC_TRACK, bIsrcValid) == 56);
static_assert(offsetof(TOC_TRACK, szIsrc) == 60);
static_assert(offsetof(TOC_TRACK, szTitle) == 73);
static_assert(offsetof(TOC_TRACK, szExtT) == 174);
static_assert(offsetof(TOC_TRACK, index) == 675);

static_assert(sizeof(TOC) == 308444);
static_assert(offsetof(TOC, byTracks) == 0);
static_assert(offsetof(TOC, dwCapacity) == 4);
static_assert(offsetof(TOC, bDataChanged) == 8);
static_assert(offsetof(TOC, nCdLength) == 12);
static_assert(offsetof(TOC, szDiscId) == 16);
static_assert(offsetof(TOC, nRevision) == 28);
static_assert(offsetof(TOC, byCategory) == 32);
static_assert(offsetof(TOC, szCategory) == 33);
static_assert(offsetof(TOC, byId3Genre) == 63);
static_assert(offsetof(TOC, szGenre) == 64);
static_assert(offsetof(TOC, szYear) == 94);
static_assert(offsetof(TOC, szExtD) == 99);
static_assert(offsetof(TOC, bAudio) == 600);
static_assert(offsetof(TOC, bMcnValid) == 604);
static_assert(offsetof(TOC, szMcn) == 608);
static_assert(offsetof(TOC, szMediaId) == 622);
static_assert(offsetof(TOC, szArtist) == 639);
static_assert(offsetof(TOC, szTitle) == 740);
static_assert(offsetof(TOC, track) == 844);

static_assert(sizeof(TOC_RAW_ENTRY) == 8);
static_assert(offsetof(TOC_RAW_ENTRY, byAdrCtrl) == 1);
static_assert(offsetof(TOC_RAW_ENTRY, byTrack) == 2);
static_assert(offsetof(TOC_RAW_ENTRY, dwAddress) == 4);
static_assert(sizeof(TOC_RAW) == 804);
static_assert(offsetof(TOC_RAW, byFirstTrack) == 2);
static_assert(offsetof(TOC_RAW, byLastTrack) == 3);
static_assert(offsetof(TOC_RAW, entry) == 4);

static_assert(sizeof(SCSI_SQC_CURRENT_POSITION) == 16);
static_assert(offsetof(SCSI_SQC_CURRENT_POSITION, byIndex) == 4);
static_assert(offsetof(SCSI_SQC_CURRENT_POSITION, dwAbsolute) == 8);
static_assert(offsetof(SCSI_SQC_CURRENT_POSITION, dwRelative) == 12);

/// The number of tracks a READ TOC answer can describe: bounded by 99, by the
/// descriptors that the answer's data length covers (the lead-out needs one)
/// and by the 100 entries of the record; last < first means no tracks.
inline int TocRawTrackCount(const TOC_RAW& raw)
{
    if (raw.byLastTrack < raw.byFirstTrack) return 0;
    int tracks = raw.byLastTrack - raw.byFirstTrack + 1;
    // The data length counts the two track-number bytes and 8 bytes per descriptor.
    const int descriptors = raw.wDataLength >= 2 ? (raw.wDataLength - 2) / 8 : 0;
    if (tracks > descriptors - 1) tracks = descriptors - 1;
    if (tracks > 99) tracks = 99;
    return tracks < 0 ? 0 : tracks;
}

/// True for an audio track's control nibble: bits 3-2 are 00 (two channels)
/// or 10 (four channels).
inline bool TocControlIsAudio(std::uint8_t adrCtrl)
{
    const unsigned bits = (adrCtrl >> 2) & 3u;
    return bits == 0 || bits == 2;
}

/// True when the control nibble marks a data track (bits 3-2 are 01).
inline bool TocControlIsData(std::uint8_t adrCtrl) { return ((adrCtrl >> 2) & 3u) == 1; }

/// Frames between the sessions of a disc with an audio and a data session.
inline constexpr int kTocSessionGap = 11250;

/// Derives the track table of a TOC from a READ TOC answer in block form
/// (addresses are logical block addresses). The whole record is cleared first.
inline void TocFromRaw(const TOC_RAW& raw, TOC& toc)
{
    std::memset(static_cast<void*>(&toc), 0, sizeof toc);
    const int n = TocRawTrackCount(raw);
    toc.byTracks = static_cast<std::uint8_t>(n);
    if (n == 0) return;
    for (int i = 0; i <= n; ++i) {
        const TOC_RAW_ENTRY& e = raw.entry[i];
        TOC_TRACK& t = toc.track[i];
        t.byAdrCtrl = e.byAdrCtrl;
        t.bCopy = (e.byAdrCtrl & 0x02) ? 1 : 0;
        t.bAudio = TocControlIsAudio(e.byAdrCtrl) ? 1 : 0;
        t.byEntry = static_cast<std::uint8_t>(i);
        t.byIndexCount = 0;
        t.dwReserved = 0;
        t.msfStart.SetB(static_cast<long long>(e.dwAddress) + CMSF::kLeadIn);
        if (t.bAudio) toc.bAudio = 1;
    }
    // The answer is the drive's: an address beyond any disc, or a track that
    // does not end after it starts, gives that track no blocks (its end is its
    // start) rather than a length counted from the disc's start or a stale one.
    constexpr long long kMaxAddress = CMSF::kMaxBlocks - CMSF::kLeadIn;
    for (int i = 0; i < n; ++i) {
        TOC_TRACK& t = toc.track[i];
        long long end = static_cast<long long>(toc.track[i + 1].msfStart.GetB()) - 1;
        if (t.bAudio && TocControlIsData(toc.track[i + 1].byAdrCtrl)) end -= kTocSessionGap;
        if (raw.entry[i].dwAddress > kMaxAddress || raw.entry[i + 1].dwAddress > kMaxAddress ||
            end < static_cast<long long>(t.msfStart.GetB())) {
            t.msfEnd = t.msfStart;
            t.msfLength.SetB(0);
            continue;
        }
        t.msfEnd.SetB(end);
        t.msfLength.SetDiff(t.msfEnd, t.msfStart);
        t.msfLength.AddB(1);
    }
}

/// Copies text into a fixed field: at most size-1 bytes (cut at a UTF-8
/// character boundary), always terminated.
template <std::size_t N>
inline void TocSetText(char (&field)[N], const char* text)
{
    std::size_t len = text ? std::strlen(text) : 0;
    if (len > N - 1) {
        len = N - 1;
        // A character has at most three bytes after its first; a longer run
        // of such bytes is no UTF-8 and is cut where it stands, not emptied.
        const std::size_t floor = len > 3 ? len - 3 : 0;
        while (len > floor && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80) --len;
    }
    if (len) std::memcpy(field, text, len);
    field[len] = '\0';
}
