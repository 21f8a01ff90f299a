// The virtual drive's read commands: READ(6), READ(10), the NEC and Sony
// vendor reads and READ CD, with the formatted Q sub-channel.
#include <bnacmd/VirtualDrive.h>

#include "VirtualDriveSense.h"

#include <cstdlib>
#include <vector>

using namespace vdrive;

void CVirtualDrive::FormattedQ(int lba, std::uint8_t* q)
{
    std::memset(q, 0, 16);
    const DiscTrack* t = m_disc->TrackAt(lba);
    if (!t) return;
    q[0] = static_cast<std::uint8_t>(t->control << 4 | 0x01);
    q[1] = Bcd(t->number);
    q[2] = Bcd(m_disc->IndexAt(*t, lba));
    const int rel = std::abs(lba - t->start);
    q[3] = Bcd(rel / 4500);
    q[4] = Bcd(rel / 75 % 60);
    q[5] = Bcd(rel % 75);
    const int abs = lba + 150;
    q[7] = Bcd(abs / 4500);
    q[8] = Bcd(abs / 75 % 60);
    q[9] = Bcd(abs % 75);
}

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

// READ(6), READ(10) and NEC D4h. The vendor command always reads audio; the
// standard ones read in the current block size: 2048 gives data sectors'
// user data, 2352 raw sectors (audio, with the drive's byte order).
ScsiReply CVirtualDrive::ReadBlocks(const ScsiRequest& r, int lba, int count, bool vendorAudio)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    if (count == 0) return Reply();
    if (lba < 0 || lba + count > m_disc->LeadOut()) return Check(kSenseLbaOutOfRange);
    const std::uint32_t bs = vendorAudio ? 2352 : m_p.blockSize;
    if (MediumErrorAt(lba, count, reply)) return reply;
    const std::uint32_t need = static_cast<std::uint32_t>(count) * bs;
    if (r.length < need) return Check(kSenseInvalidField);
    std::uint8_t raw[2352];
    for (int i = 0; i < count; ++i) {
        const DiscTrack* t = m_disc->TrackAt(lba + i);
        std::uint8_t* out = r.buffer + static_cast<std::size_t>(i) * bs;
        const bool audio = t && t->IsAudio();
        if (vendorAudio && !audio) return Check(kSenseIllegalMode, static_cast<std::uint32_t>(lba + i));
        if (!vendorAudio && bs == 2048 && audio) return Check(kSenseIllegalMode, static_cast<std::uint32_t>(lba + i));
        if (!vendorAudio && audio && m_p.audioDensity != 0 && m_p.density != m_p.audioDensity)
            return Check(kSenseIllegalMode, static_cast<std::uint32_t>(lba + i));
        if (bs == 2352) {
            m_disc->ReadRaw(lba + i, out);
            m_bytesCopied += 2352;
            if (audio && !vendorAudio && m_p.philipsByteOrder)
                for (int k = 0; k < 2352; k += 2) std::swap(out[k], out[k + 1]);
        } else {
            m_disc->ReadRaw(lba + i, raw);
            const bool mode2 = t && (t->mode == CueTrackMode::Mode2_2336 || t->mode == CueTrackMode::Mode2_2352);
            std::memcpy(out, raw + (mode2 ? 24 : 16), 2048);
            m_bytesCopied += 2352 + 2048;
        }
    }
    m_head = lba + count;
    return Deliver(r, r.buffer, need);
}

ScsiReply CVirtualDrive::ReadD8(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const int lba = static_cast<int>(Be32(r.cdb + 2));
    const int count = static_cast<int>(Be32(r.cdb + 6));
    const int sub = r.cdb[10];
    if (sub > 1) return Check(kSenseInvalidField);
    const std::uint32_t bs = sub == 1 ? 2368 : 2352;
    if (count == 0) return Reply();
    if (lba < 0 || lba + count > m_disc->LeadOut()) return Check(kSenseLbaOutOfRange);
    if (MediumErrorAt(lba, count, reply)) return reply;
    if (r.length < static_cast<std::uint32_t>(count) * bs) return Check(kSenseInvalidField);
    for (int i = 0; i < count; ++i) {
        const DiscTrack* t = m_disc->TrackAt(lba + i);
        if (!t || !t->IsAudio()) return Check(kSenseIllegalMode, static_cast<std::uint32_t>(lba + i));
        std::uint8_t* out = r.buffer + static_cast<std::size_t>(i) * bs;
        m_disc->ReadRaw(lba + i, out);
        if (sub == 1) FormattedQ(lba + i, out + 2352);
        m_bytesCopied += bs;
    }
    m_head = lba + count;
    return Deliver(r, r.buffer, static_cast<std::uint32_t>(count) * bs);
}

ScsiReply CVirtualDrive::ReadCd(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const int type = (r.cdb[1] >> 2) & 7;
    const int lba = static_cast<int>(Be32(r.cdb + 2));
    const int count = r.cdb[6] << 16 | r.cdb[7] << 8 | r.cdb[8];
    const std::uint8_t fields = r.cdb[9] & 0xF8;
    const int sub = r.cdb[10] & 7;
    if (type > 5 || (fields != 0x00 && fields != 0x10 && fields != 0xF8) || (sub != 0 && sub != 2))
        return Check(kSenseInvalidField);
    if (count == 0) return Reply();
    if (lba < 0 || lba + count > m_disc->LeadOut()) return Check(kSenseLbaOutOfRange);
    if (MediumErrorAt(lba, count, reply)) return reply;
    // Bytes per block: the main channel part depends on the sector, so sum them up first.
    std::vector<std::uint32_t> sizes(static_cast<std::size_t>(count));
    std::uint32_t total = 0;
    for (int i = 0; i < count; ++i) {
        const DiscTrack* t = m_disc->TrackAt(lba + i);
        const bool audio = t && t->IsAudio();
        const bool mode1 = t && (t->mode == CueTrackMode::Mode1_2048 || t->mode == CueTrackMode::Mode1_2352);
        if ((type == 1 && !audio) || (type == 2 && !mode1) || (type >= 3 && (audio || mode1)))
            return Check(kSenseIllegalMode, static_cast<std::uint32_t>(lba + i));
        std::uint32_t main = 0;
        if (fields == 0x10) main = audio ? 2352 : 2048;
        if (fields == 0xF8) main = 2352;
        sizes[static_cast<std::size_t>(i)] = main + (sub == 2 ? 16 : 0);
        total += sizes[static_cast<std::size_t>(i)];
    }
    if (r.length < total) return Check(kSenseInvalidField);
    std::uint8_t raw[2352];
    std::uint8_t* out = r.buffer;
    for (int i = 0; i < count; ++i) {
        const DiscTrack* t = m_disc->TrackAt(lba + i);
        const bool audio = t && t->IsAudio();
        const std::uint32_t main = sizes[static_cast<std::size_t>(i)] - (sub == 2 ? 16 : 0);
        if (main == 2352) {
            m_disc->ReadRaw(lba + i, out);
            m_bytesCopied += 2352;
        } else if (main == 2048) {
            m_disc->ReadRaw(lba + i, raw);
            const bool mode2 = t && (t->mode == CueTrackMode::Mode2_2336 || t->mode == CueTrackMode::Mode2_2352);
            std::memcpy(out, raw + (mode2 ? 24 : 16), 2048);
            m_bytesCopied += 2352 + 2048;
        }
        (void)audio;
        if (sub == 2) {
            FormattedQ(lba + i, out + main);
            m_bytesCopied += 16;
        }
        out += sizes[static_cast<std::size_t>(i)];
    }
    m_head = lba + count;
    return Deliver(r, r.buffer, total);
}

