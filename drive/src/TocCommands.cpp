// TOC, sub-channel, track information, capacity and media id.
#include <bnacmd/Scsi.h>
#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// Asks the drive about the disc and turns its big-endian answers into the TOC structure. ReadToc
// runs the chain: ReadTocRaw fetches the bytes, FillTocRaw unpacks them, TocFromRaw builds the
// tracks, and ApplySessionGap corrects track ends with what LastSessionFirstTrack learns from the
// drive. ReadToc zeroes the whole TOC, so capacity, catalogue number and ISRCs must be read after
// it, and capacity before GetMediaIdToc when there is one track. The commands share the request
// block m_Srb. The size below is 4 header bytes plus 100 descriptors of 8 bytes.
constexpr int kTocAnswer = 804;
}

// The buffer must hold 804 bytes whatever the format. Returns SS_COMP, -2 when the unit did not
// become ready, or an error status; each failure shows a message.
int CScsi::ReadTocRaw(CCdrom cdrom, std::uint8_t* buffer, int msf, std::uint8_t format, std::uint8_t trackOrSession)
{
    // Clearing the length field first makes sure the emptiness test at the end does not see old
    // bytes of the caller's buffer.
    std::memset(buffer, 0, 4);
    std::uint32_t status = TestUnitReady(cdrom);
    SCSI_ERROR e;
    GetScsiError(&e);
    if (status != SS_COMP && e.byAsc == 0x04 && (e.byAscq == 0x01 || e.byAscq == 0x03)) {
        // A drive that is becoming ready gets ten more chances, half a second apart.
        for (int i = 0; i < 10 && status != SS_COMP; ++i) {
            BnClock().SleepMs(500);
            status = TestUnitReady(cdrom);
        }
    }
    if (status != SS_COMP) {
        ShowScsiError(status, "Scsi", "ReadTOC", "TestUnitReady");
        return -2;
    }
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = kTocAnswer;
    m_Srb.SRB_BufPointer = buffer;
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x43;
    m_Srb.CDBByte[1] = msf ? 0x02 : 0x00;
    m_Srb.CDBByte[2] = format & 0x0F;
    m_Srb.CDBByte[6] = trackOrSession;
    m_Srb.CDBByte[7] = static_cast<std::uint8_t>(kTocAnswer >> 8);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(kTocAnswer & 0xFF);
    status = SendCmd(&m_Srb, 0);
    if (status != SS_COMP) {
        ShowScsiError(status, "Scsi", "ReadTocRaw", "ExecSCSICmd");
        return static_cast<int>(status);
    }
    // A command that succeeds with a data length of zero brought no TOC. It is turned into an
    // error by writing sense key 3 and ASC 0x3A, medium not present, into the shared block before
    // the message is shown.
    if (buffer[0] == 0 && buffer[1] == 0) {
        m_Srb.SenseArea[2] = 0x03;
        m_Srb.SenseArea[12] = 0x3A;
        m_Srb.SenseArea[13] = 0x00;
        ShowScsiError(SS_ERR, "Scsi", "ReadTocRaw", "ExecSCSICmd");
        return SS_ERR;
    }
    return SS_COMP;
}

// Unpacks all 100 descriptors whatever the length field says, so the answer must be 804 bytes
// long, with zeros after the part the drive filled. ReadToc's zeroed array provides that.
void CScsi::FillTocRaw(TOC_RAW& raw, const std::uint8_t* answer)
{
    std::memset(&raw, 0, sizeof raw);
    raw.wDataLength = static_cast<std::uint16_t>(answer[0] << 8 | answer[1]);
    raw.byFirstTrack = answer[2];
    raw.byLastTrack = answer[3];
    for (int i = 0; i < 100; ++i) {
        const std::uint8_t* d = answer + 4 + i * 8;
        raw.entry[i].byReserved1 = d[0];
        raw.entry[i].byAdrCtrl = d[1];
        raw.entry[i].byTrack = d[2];
        raw.entry[i].byReserved2 = d[3];
        raw.entry[i].dwAddress = static_cast<std::uint32_t>(d[4]) << 24 | static_cast<std::uint32_t>(d[5]) << 16 |
                                 static_cast<std::uint32_t>(d[6]) << 8 | d[7];
    }
}

int CScsi::ReadToc(CCdrom cdrom, TOC& toc)
{
    std::memset(static_cast<void*>(&toc), 0, sizeof toc);
    std::uint8_t answer[kTocAnswer] = {};
    const int result = ReadTocRaw(cdrom, answer, 0, 0, 0);
    if (result != 1) return result;
    TOC_RAW raw;
    FillTocRaw(raw, answer);
    TocFromRaw(raw, toc);
    // This must follow TocFromRaw, because it replaces ends and lengths that are already in the
    // tracks.
    ApplySessionGap(raw, toc, LastSessionFirstTrack(cdrom, raw));
    return 1;
}

// The end of a track that a later session follows depends on the sessions,
// whatever the tracks hold: the next session's first track starts 11,400
// blocks after this session's lead-out (lead-out 6,750, lead-in 4,500, the
// track's pre-gap 150), so the track before it ends there. Within one
// session an audio track followed by a data track ends where the data starts
// (the record's rule takes a gap off there too, which a single-session disc
// does not have).
void CScsi::ApplySessionGap(const TOC_RAW& raw, TOC& toc, int lastSessionFirstTrack)
{
    constexpr long long kSessionGap = 6750 + 4500 + 150;
    for (int i = 0; i + 1 < toc.byTracks && i < 99; ++i) {
        TOC_TRACK& t = toc.track[i];
        const TOC_TRACK& next = toc.track[i + 1];
        const int number = raw.entry[i + 1].byTrack;
        // A first track of 1 or less means there is no later session, and 0xAA marks the lead-out
        // entry, which is not a track.
        const bool opensSession = lastSessionFirstTrack > 1 && number != 0xAA && number == lastSessionFirstTrack;
        const bool audioBeforeData = t.bAudio && TocControlIsData(next.byAdrCtrl);
        if (!opensSession && !audioBeforeData) continue;
        // Ends are inclusive. With the next track at block 30,000 the end is 29,999 within a
        // session and 18,599 across a session gap. Signed arithmetic lets a start that is too
        // small go negative, where the next test catches it.
        const long long end = static_cast<long long>(next.msfStart.GetB()) - 1 - (opensSession ? kSessionGap : 0);
        if (end < static_cast<long long>(t.msfStart.GetB())) continue;  // a malformed answer keeps what it had
        t.msfEnd.SetB(static_cast<int>(end));
        t.msfLength.SetDiff(t.msfEnd, t.msfStart);
        t.msfLength.AddB(1);
    }
}

// The first track of the last session when the disc has more than one
// (READ TOC format 1); 0 for a single session, a single track, or when the
// drive does not tell. No message: a drive without the format simply keeps
// the tracks' real ends.
int CScsi::LastSessionFirstTrack(CCdrom cdrom, const TOC_RAW& raw)
{
    if (TocRawTrackCount(raw) < 2) return 0;
    std::uint8_t b[12] = {};
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = sizeof b;
    m_Srb.SRB_BufPointer = b;
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x43;
    m_Srb.CDBByte[2] = 0x01;
    m_Srb.CDBByte[8] = sizeof b;
    if (SendCmd(&m_Srb, 0) != SS_COMP) return 0;
    // The 4-byte header and one 8-byte descriptor make 12 bytes, of which the length field counts
    // 10. Byte 3 is the last session's number and byte 6 the track number inside the descriptor.
    if ((b[0] << 8 | b[1]) < 10 || b[3] <= 1) return 0;
    return b[6];
}

// The buffer takes 28 bytes, and value is a track number or a block address depending on
// isTrackNumber. A unit that is not ready gives -2 without a message.
int CScsi::ReadTrackInfo(CCdrom cdrom, std::uint8_t* buffer, unsigned long value, int isTrackNumber)
{
    if (TestUnitReady(cdrom) != SS_COMP) return -2;
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = 28;
    m_Srb.SRB_BufPointer = buffer;
    m_Srb.SRB_CDBLen = 12;
    m_Srb.CDBByte[0] = 0x52;
    if (isTrackNumber) {
        m_Srb.CDBByte[1] = 0x01;
        m_Srb.CDBByte[5] = static_cast<std::uint8_t>(value);
    } else {
        m_Srb.CDBByte[2] = static_cast<std::uint8_t>(value >> 24);
        m_Srb.CDBByte[3] = static_cast<std::uint8_t>(value >> 16);
        m_Srb.CDBByte[4] = static_cast<std::uint8_t>(value >> 8);
        m_Srb.CDBByte[5] = static_cast<std::uint8_t>(value);
    }
    m_Srb.CDBByte[8] = 0x1C;
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    if (status != SS_COMP) ShowScsiError(status, "Scsi", "ReadTrackInfo", "ExecSCSICmd");
    return static_cast<int>(status);
}

// Shows no message; the caller gets the plain status. The buffer must hold the length chosen here,
// for example 16 bytes for the position and 24 for a catalogue number or ISRC.
std::uint32_t CScsi::ReadSC(CCdrom cdrom, std::uint8_t* buffer, std::uint8_t format, std::uint8_t track, int msf)
{
    const std::uint16_t length = format == 0 ? 48 : format == 1 ? 16 : (format == 2 || format == 3) ? 24 : 4;
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = length;
    m_Srb.SRB_BufPointer = buffer;
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x42;
    m_Srb.CDBByte[1] = msf ? 0x02 : 0x00;
    m_Srb.CDBByte[2] = 0x40;
    m_Srb.CDBByte[3] = format;
    if (format == 3) m_Srb.CDBByte[6] = track;
    m_Srb.CDBByte[7] = static_cast<std::uint8_t>(length >> 8);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(length & 0xFF);
    return SendCmd(&m_Srb, 0);
}

// The status only tells whether the command worked. A disc without a number can still give
// SS_COMP, so callers must look at bMcnValid.
std::uint32_t CScsi::ReadSC_MCN(CCdrom cdrom, TOC& toc)
{
    toc.bMcnValid = 0;
    std::memset(toc.szMcn, 0, sizeof toc.szMcn);
    std::uint8_t b[24] = {};
    const std::uint32_t status = ReadSC(cdrom, b, 2, 0, 0);
    // A catalogue number is 13 digits; anything else in the answer is not one
    // (it would reach file names and tags as it stands).
    const bool digits = std::all_of(b + 9, b + 22, [](std::uint8_t c) { return c >= '0' && c <= '9'; });
    if (status == SS_COMP && (b[8] & 0x80) && digits) {
        toc.bMcnValid = 1;
        std::memcpy(toc.szMcn, b + 9, 13);
        toc.szMcn[13] = '\0';
    }
    return status;
}

// trackIndex counts from 0 and the drive is asked for trackIndex + 1. As with the catalogue
// number, validity is in the flag and not in the status.
std::uint32_t CScsi::ReadSC_ISRC(CCdrom cdrom, TOC& toc, std::uint8_t trackIndex)
{
    if (trackIndex >= 100) return SS_ERR;
    TOC_TRACK& t = toc.track[trackIndex];
    t.bIsrcValid = 0;
    std::memset(t.szIsrc, 0, sizeof t.szIsrc);
    // Reading inside the track positions the drive there; the read's result does not matter.
    std::vector<std::uint8_t> blocks(5 * 2352);
    ReadCD(cdrom, t.msfStart.GetB(), 5, blocks.data(), 2352);
    std::uint8_t b[24] = {};
    const std::uint32_t status = ReadSC(cdrom, b, 3, static_cast<std::uint8_t>(trackIndex + 1), 0);
    // An ISRC is 12 letters and digits; anything else in the answer is not one.
    const bool alnum = std::all_of(b + 9, b + 21, [](std::uint8_t c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (status == SS_COMP && (b[8] & 0x80) && alnum) {
        t.bIsrcValid = 1;
        std::memcpy(t.szIsrc, b + 9, 12);
        t.szIsrc[12] = '\0';
    }
    return status;
}

std::uint32_t CScsi::ReadSC_CurPos(CCdrom cdrom, SCSI_SQC_CURRENT_POSITION& position, int msf)
{
    std::memset(&position, 0, sizeof position);
    std::uint8_t b[16] = {};
    const std::uint32_t status = ReadSC(cdrom, b, 1, 0, msf);
    if (status == SS_COMP) {
        position.byAudioStatus = b[1];
        position.byAdr = b[5] >> 4;
        position.byControl = b[5] & 0x0F;
        position.byTrack = b[6];
        position.byIndex = b[7];
        if (msf) {
            // A minute is 60 * 75 = 4,500 frames, so 01:02:03 gives 4,500 + 150 + 3 = 4,653.
            // Absolute times include the 150 frames before block 0, which the block form below
            // does not.
            position.dwAbsolute = b[9] * 4500u + b[10] * 75u + b[11];
            position.dwRelative = b[13] * 4500u + b[14] * 75u + b[15];
        } else {
            position.dwAbsolute = static_cast<std::uint32_t>(b[8]) << 24 | b[9] << 16 | b[10] << 8 | b[11];
            position.dwRelative = static_cast<std::uint32_t>(b[12]) << 24 | b[13] << 16 | b[14] << 8 | b[15];
        }
    }
    return status;
}

std::uint32_t CScsi::ReadCdromCapacity(CCdrom cdrom, TOC& toc)
{
    std::uint8_t b[8] = {};
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = sizeof b;
    m_Srb.SRB_BufPointer = b;
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x25;
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    // The drive names its last block; adding 150 makes that an absolute frame count, so 299,999
    // becomes 300,149. On failure the old capacity stays.
    if (status == SS_COMP)
        toc.dwCapacity = (static_cast<std::uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]) + 150;
    return status;
}

// Sums the track starts, each packed as minutes, seconds and frames in one byte apiece, and prints
// the sum in hex. Starts of 00:02:00 and 04:10:20 give 512 + 264,724 = 265,236, the text 40C14.
// mediaId needs room for 17 bytes.
int CScsi::GetMediaIdToc(TOC* toc, char* mediaId)
{
    std::memset(mediaId, 0, 17);
    std::strcpy(mediaId, "unknown");
    if (!toc || toc->byTracks == 0) return -12;
    std::uint32_t sum = 0;
    for (int i = 0; i < toc->byTracks && i < 100; ++i) {
        // The first two tracks count whatever they hold; from the third on, a data track ends the
        // sum.
        if (i >= 2 && !toc->track[i].bAudio) break;
        const CMSF& s = toc->track[i].msfStart;
        sum += s.minutes * 65536u + s.seconds * 256u + s.frames;
    }
    // A single start says little about a disc, so the capacity goes into the id as well.
    if (toc->byTracks < 2) sum += toc->dwCapacity;
    char text[32];
    std::snprintf(text, sizeof text, "%X", sum);
    std::memset(mediaId, 0, 17);
    std::memcpy(mediaId, text, std::min<std::size_t>(std::strlen(text), 16));
    return 0;
}

// The caller gets 0 or -10; the code from GetMediaIdToc appears only in the message box.
int CScsi::GetMediaId(TOC* toc, char driveLetter, char* mediaId)
{
    std::strcpy(mediaId, "unknown");
    char work[17];
    const int result = GetMediaIdToc(toc, work);
    std::memcpy(mediaId, work, 16);
    mediaId[16] = '\0';
    if (std::strstr(mediaId, "unknown")) {
        BnMessageBox(BnFormat("GetMediaId (drive %c) failed.\nReturning error code: %i\n\n", driveLetter, result) +
                         "Can't read the Media-ID, Edit CD Info is not possible.",
                     MB_OK);
        return -10;
    }
    return 0;
}

int CScsi::GetMediaIdVolInfo(char driveLetter, char* mediaId)
{
    std::strcpy(mediaId, "unknown");
    return driveLetter == '?' ? -11 : -1;
}

int CScsi::GetMediaIdMci(char driveLetter, char* mediaId)
{
    std::strcpy(mediaId, "unknown");
    return driveLetter == '?' ? -11 : -13;
}

int CScsi::GetMediaId21h(char driveLetter, char* mediaId)
{
    std::strcpy(mediaId, "unknown");
    return driveLetter == '?' ? -11 : -1;
}

// Returns 1 both for decoded text and for a disc without any, 0 when the packs do not decode, and
// the status when the command fails.
int CScsi::ReadCdText(CCdrom cdrom, CdTextInfo& text)
{
    text = CdTextInfo{};
    // Block 0 holds at most 256 packs of 18 bytes.
    std::vector<std::uint8_t> b(4 + 256 * 18);
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_BufLen = static_cast<std::uint32_t>(b.size());
    m_Srb.SRB_BufPointer = b.data();
    m_Srb.SRB_CDBLen = 10;
    m_Srb.CDBByte[0] = 0x43;
    m_Srb.CDBByte[2] = 0x05;
    m_Srb.CDBByte[7] = static_cast<std::uint8_t>(b.size() >> 8);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(b.size() & 0xFF);
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    if (status != SS_COMP) return static_cast<int>(status);
    const std::size_t length = static_cast<std::size_t>(b[0] << 8 | b[1]);
    if (length < 2) return 1;
    // The length field counts two reserved bytes besides the packs: 38 gives 36 bytes, which is
    // two packs. The claimed size is capped at the buffer and cut down to whole packs.
    const std::size_t packs = std::min(length - 2, b.size() - 4) / 18 * 18;
    return DecodeCdTextPacks(b.data() + 4, packs, text) ? 1 : 0;
}

// Samples are 16-bit little-endian, and both channels count alike. A value equal to the threshold
// is still silence, and an odd last byte is ignored.
bool CScsi::HoldsAudibleSamples(const std::uint8_t* pcm, std::size_t bytes, int threshold)
{
    for (std::size_t i = 0; i + 1 < bytes; i += 2) {
        const int v = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[i] | pcm[i + 1] << 8));
        if (v > threshold || v < -threshold) return true;
    }
    return false;
}

// Scans the area before the first track for sound. A result of 1 only means that no read failed;
// the finding is in blocks, which is the length of the whole area and not of the audible part.
int CScsi::FindHiddenAudio(CCdrom cdrom, const TOC& toc, int& blocks)
{
    blocks = 0;
    if (toc.byTracks == 0 || !toc.track[0].bAudio) return 1;
    const std::uint32_t start = toc.track[0].msfStart.GetB();
    if (start <= CMSF::kLeadIn) return 1;
    const std::uint32_t lbaEnd = start - CMSF::kLeadIn;
    constexpr std::uint32_t kBurst = 26;
    std::vector<std::uint8_t> buf(kBurst * 2352);
    for (std::uint32_t lba = 0; lba < lbaEnd; lba += kBurst) {
        // The last burst may be shorter: 60 blocks are read as 26, 26 and 8.
        const std::uint32_t n = std::min(kBurst, lbaEnd - lba);
        const std::uint32_t status = ReadCD(cdrom, lba, n, buf.data(), 2352);
        if (status != SS_COMP) return static_cast<int>(status);
        if (HoldsAudibleSamples(buf.data(), static_cast<std::size_t>(n) * 2352)) {
            blocks = static_cast<int>(lbaEnd);
            return 1;
        }
    }
    return 1;
}
