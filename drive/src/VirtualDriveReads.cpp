// The virtual drive's read commands: READ(6), READ(10), the NEC and Sony
// vendor reads and READ CD, with the formatted Q sub-channel.
#include <bnacmd/VirtualDrive.h>

#include "VirtualDriveSense.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace vdrive;

// Fills 16 bytes from the track layout, not from stored sub-channel data. A block outside any
// track leaves them all zero.
void CVirtualDrive::FormattedQ(int lba, std::uint8_t* q)
{
    std::memset(q, 0, 16);
    const DiscTrack* t = m_disc->TrackAt(lba);
    if (!t) return;
    q[0] = static_cast<std::uint8_t>(t->control << 4 | 0x01);
    q[1] = Bcd(t->number);
    q[2] = Bcd(m_disc->IndexAt(*t, lba));
    // In the pre-gap the distance to the track start counts down: with start 1000, block 925 gives
    // 75, or 00:01:00.
    const int rel = std::abs(lba - t->start);
    // 75 blocks make a second and 4500 a minute, so 10000 becomes 02:13:25.
    q[3] = Bcd(rel / 4500);
    q[4] = Bcd(rel / 75 % 60);
    q[5] = Bcd(rel % 75);
    // Absolute disc time begins two seconds before block 0, which is therefore 00:02:00.
    const int abs = lba + 150;
    q[7] = Bcd(abs / 4500);
    q[8] = Bcd(abs / 75 % 60);
    q[9] = Bcd(abs % 75);
}

// Each entry holds how many more times its block fails. A match uses up one attempt, so a block
// with 2 fails two reads and passes the third. Call it once per command: only the first match is
// counted down, and asking again would spend another.
bool CVirtualDrive::MediumErrorAt(int lba, int count, Reply& reply)
{
    for (auto& [at, attempts] : m_mediumErrors)
        if (attempts > 0 && at >= lba && at < lba + count) {
            --attempts;
            reply = Check(kSenseMediumError, static_cast<std::uint32_t>(at));
            return true;
        }
    return false;
}

namespace {

// Calls f(track, first block, block count) for each stretch of [lba, lba + count)
// that lies in one track (pre-gap included); stops at the first f that fails.
template <typename F>
bool ForEachTrackRun(const CDiscImage& disc, int lba, int count, F f)
{
    const auto& tracks = disc.Tracks();
    int at = lba;
    while (at < lba + count) {
        const DiscTrack* t = disc.TrackAt(at);
        if (!t) return false;
        // A track ends where the pre-gap of the next number in its session starts; the last one of
        // a session ends at that session's lead-out.
        int end = disc.SessionLeadOut(t->session);
        for (const DiscTrack& x : tracks)
            if (x.number == t->number + 1 && x.session == t->session) end = x.pregapStart;
        // Cuts the stretch at the end of the request: from 990 with count 30 and a track ending at
        // 1000, f gets 10 blocks and then 20. An empty stretch fails, as it would otherwise loop
        // forever.
        const int n = std::min(end, lba + count) - at;
        if (n <= 0 || !f(*t, at, n)) return false;
        at += n;
    }
    return true;
}

// Tells the readers where user data starts in a raw sector: 24 bytes in for mode 2, which has an
// 8-byte subheader after sync and header, and 16 otherwise. A null track counts as not mode 2.
bool IsMode2(const DiscTrack* t) { return t && (t->mode == CueTrackMode::Mode2_2336 || t->mode == CueTrackMode::Mode2_2352); }

}  // namespace

// READ(6), READ(10) and NEC D4h. The vendor command always reads audio; the
// standard ones read in the current block size: 2048 gives data sectors'
// user data, 2352 raw sectors (audio, with the drive's byte order). Sectors
// come from the image in one positioned read per run; a sector the image
// cannot deliver is a medium error, never silence.
ScsiReply CVirtualDrive::ReadBlocks(const ScsiRequest& r, int lba, int count, bool vendorAudio)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    // A zero count succeeds without data, but only after the medium was found ready.
    if (count == 0) return Reply();
    if (!m_disc->Readable(lba, count)) return Check(kSenseLbaOutOfRange);
    const std::uint32_t bs = vendorAudio ? 2352 : m_p.blockSize;
    if (MediumErrorAt(lba, count, reply)) return reply;
    const std::uint32_t need = static_cast<std::uint32_t>(count) * bs;
    if (r.length < need) return Check(kSenseInvalidField);
    int badLba = -1;
    // All stretches are checked before any sector is read, so a mode mismatch leaves the buffer
    // untouched.
    const bool modesOk = ForEachTrackRun(*m_disc, lba, count, [&](const DiscTrack& t, int at, int) {
        const bool audio = t.IsAudio();
        // Audio through a standard command also needs the selected density to equal audioDensity,
        // unless that is 0. Data sectors at 2352 pass and are returned raw.
        if ((vendorAudio && !audio) || (!vendorAudio && bs == 2048 && audio) ||
            (!vendorAudio && audio && m_p.audioDensity != 0 && m_p.density != m_p.audioDensity)) {
            badLba = at;
            return false;
        }
        return true;
    });
    // badLba is still negative when the walk stopped at a block without a track, before the check
    // could record an address; the start of the request is reported then.
    if (!modesOk) return Check(kSenseIllegalMode, static_cast<std::uint32_t>(badLba < 0 ? lba : badLba));
    if (bs == 2352) {
        if (!m_disc->ReadRawRun(lba, count, r.buffer, 2352, badLba))
            return Check(kSenseMediumError, static_cast<std::uint32_t>(badLba));
        m_bytesCopied += need;
        // Swaps the two bytes of each 16-bit value, in audio stretches only, because a raw read
        // may also cover data sectors, which must keep their order.
        if (!vendorAudio && m_p.philipsByteOrder)
            ForEachTrackRun(*m_disc, lba, count, [&](const DiscTrack& t, int at, int n) {
                if (!t.IsAudio()) return true;
                std::uint8_t* p = r.buffer + static_cast<std::size_t>(at - lba) * 2352;
                for (std::size_t k = 0; k < static_cast<std::size_t>(n) * 2352; k += 2) std::swap(p[k], p[k + 1]);
                return true;
            });
    } else {
        std::uint8_t raw[2352];
        for (int i = 0; i < count; ++i) {
            if (!m_disc->ReadRaw(lba + i, raw)) return Check(kSenseMediumError, static_cast<std::uint32_t>(lba + i));
            std::memcpy(r.buffer + static_cast<std::size_t>(i) * bs, raw + (IsMode2(m_disc->TrackAt(lba + i)) ? 24 : 16),
                        2048);
            // Counts both copies: the raw sector out of the image and the user data into the
            // caller's buffer.
            m_bytesCopied += 2352 + 2048;
        }
    }
    // Reached only on success, so a failed read leaves the head where it was.
    m_head = lba + count;
    return Deliver(r, r.buffer, need);
}

ScsiReply CVirtualDrive::ReadD8(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const int lba = static_cast<int>(Be32(r.cdb + 2));
    const std::uint32_t count32 = Be32(r.cdb + 6);
    const int sub = r.cdb[10];
    if (sub > 1) return Check(kSenseInvalidField);
    const std::uint32_t bs = sub == 1 ? 2368 : 2352;
    if (count32 == 0) return Reply();
    // Tested while still unsigned, so that a huge count cannot turn negative in the cast or
    // overflow the size computed below.
    if (count32 > static_cast<std::uint32_t>(kMaxDiscBlocks)) return Check(kSenseLbaOutOfRange);
    const int count = static_cast<int>(count32);
    if (!m_disc->Readable(lba, count)) return Check(kSenseLbaOutOfRange);
    if (MediumErrorAt(lba, count, reply)) return reply;
    if (r.length < count32 * bs) return Check(kSenseInvalidField);
    int badLba = -1;
    if (!ForEachTrackRun(*m_disc, lba, count, [&](const DiscTrack& t, int at, int) {
            // Recorded for every stretch before the test, so after a refusal it holds the start of
            // the stretch that is not audio.
            badLba = at;
            return t.IsAudio();
        }))
        return Check(kSenseIllegalMode, static_cast<std::uint32_t>(badLba));
    // With sub 1 the stride of 2368 leaves 16 bytes free behind each sector, which FormattedQ
    // fills afterwards.
    if (!m_disc->ReadRawRun(lba, count, r.buffer, bs, badLba))
        return Check(kSenseMediumError, static_cast<std::uint32_t>(badLba));
    if (sub == 1)
        for (int i = 0; i < count; ++i) FormattedQ(lba + i, r.buffer + static_cast<std::size_t>(i) * bs + 2352);
    m_bytesCopied += count32 * bs;
    m_head = lba + count;
    return Deliver(r, r.buffer, count32 * bs);
}

ScsiReply CVirtualDrive::ReadCd(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const int type = (r.cdb[1] >> 2) & 7;
    const int lba = static_cast<int>(Be32(r.cdb + 2));
    const int count = r.cdb[6] << 16 | r.cdb[7] << 8 | r.cdb[8];
    // The upper five bits select the main-channel parts. Three masks pass: 0x00 for none, 0x10 for
    // user data and 0xF8 for the whole sector.
    const std::uint8_t fields = r.cdb[9] & 0xF8;
    const int sub = r.cdb[10] & 7;
    const int errorField = (r.cdb[9] >> 1) & 3;
    if (type > 5 || (fields != 0x00 && fields != 0x10 && fields != 0xF8) || (sub != 0 && sub != 2))
        return Check(kSenseInvalidField);
    // Error pointers are accepted only if the configured drive offers C2, and the value 3 never
    // is.
    if (errorField == 3 || (errorField != 0 && !m_faults.c2)) return Check(kSenseInvalidField);
    if (count == 0) return Reply();
    // Must come before the Readable test below, which would refuse the blocks beyond the disc that
    // an overreading drive answers. When it returns false, reply has not been set and the command
    // goes on here.
    if (type <= 1 && (fields == 0x10 || fields == 0xF8) && FaultyRead(r, lba, count, sub, errorField, reply))
        return reply;
    if (errorField != 0) return Check(kSenseInvalidField);  // C2 pointers come with audio only
    if (!m_disc->Readable(lba, count)) return Check(kSenseLbaOutOfRange);
    if (MediumErrorAt(lba, count, reply)) return reply;
    // Bytes per block: the main channel part depends on the sector, so check
    // each track's stretch first.
    const std::uint32_t q = sub == 2 ? 16 : 0;
    int badLba = -1;
    bool uniform = true;  // every block has 2352 main-channel bytes
    const bool modesOk = ForEachTrackRun(*m_disc, lba, count, [&](const DiscTrack& t, int at, int) {
        const bool audio = t.IsAudio();
        const bool mode1 = t.mode == CueTrackMode::Mode1_2048 || t.mode == CueTrackMode::Mode1_2352;
        // Type 0 takes any track, 1 only audio, 2 only mode 1; 3 to 5 share one test and take
        // whatever is neither audio nor mode 1.
        if ((type == 1 && !audio) || (type == 2 && !mode1) || (type >= 3 && (audio || mode1))) {
            badLba = at;
            return false;
        }
        // User data of an audio block is all 2352 bytes, so the mask 0x10 still counts as uniform
        // on audio; one data stretch is enough to end that.
        if (!(fields == 0xF8 || (fields == 0x10 && audio))) uniform = false;
        return true;
    });
    if (!modesOk) return Check(kSenseIllegalMode, static_cast<std::uint32_t>(badLba));
    auto mainSize = [&](const DiscTrack* t) -> std::uint32_t {
        if (fields == 0x10) return t && t->IsAudio() ? 2352 : 2048;
        return fields == 0xF8 ? 2352 : 0;
    };
    std::uint32_t total = 0;
    if (uniform) {
        total = static_cast<std::uint32_t>(count) * (2352 + q);
    } else {
        // Sizes differ per track here: with mask 0x10 and Q, 10 audio and 5 data blocks need 10 *
        // 2368 + 5 * 2064 = 34000 bytes.
        ForEachTrackRun(*m_disc, lba, count, [&](const DiscTrack& t, int, int n) {
            total += static_cast<std::uint32_t>(n) * (mainSize(&t) + q);
            return true;
        });
    }
    if (r.length < total) return Check(kSenseInvalidField);
    if (uniform) {
        // Equal block sizes allow one run read straight into the caller's buffer, with the stride
        // leaving room for Q behind each sector.
        if (!m_disc->ReadRawRun(lba, count, r.buffer, 2352 + q, badLba))
            return Check(kSenseMediumError, static_cast<std::uint32_t>(badLba));
        if (q)
            for (int i = 0; i < count; ++i) FormattedQ(lba + i, r.buffer + static_cast<std::size_t>(i) * (2352 + q) + 2352);
        m_bytesCopied += total;
    } else {
        std::uint8_t raw[2352];
        std::uint8_t* out = r.buffer;
        for (int i = 0; i < count; ++i) {
            const DiscTrack* t = m_disc->TrackAt(lba + i);
            const std::uint32_t main = mainSize(t);
            // With no main-channel bytes wanted the image is not read at all, and only Q, if asked
            // for, is delivered.
            if (main != 0 && !m_disc->ReadRaw(lba + i, raw))
                return Check(kSenseMediumError, static_cast<std::uint32_t>(lba + i));
            if (main == 2352) {
                std::memcpy(out, raw, 2352);
            } else if (main == 2048) {
                std::memcpy(out, raw + (IsMode2(t) ? 24 : 16), 2048);
            }
            m_bytesCopied += main;
            if (q) FormattedQ(lba + i, out + main);
            // Blocks are packed without padding, so the output position has to be carried along
            // and cannot be computed from i.
            out += main + q;
        }
    }
    m_head = lba + count;
    return Deliver(r, r.buffer, total);
}
