// The virtual MMC drive: one handler per opcode, named sense values,
// validate-then-apply for MODE SELECT.
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Clock.h>

#include "VirtualDriveSense.h"

#include <algorithm>
#include <array>
#include <bnacmd/CdText.h>
#include <cstring>

using namespace vdrive;

// Answers SCSI command blocks the way a CD drive would, from a disc image. Execute logs a request,
// and Dispatch checks its opcode against the personality and picks the handler. Handlers that need
// the disc ask MediumReady first; they finish through Deliver, which limits the data to the host's
// buffer, or through Check, which builds the sense data of a failure. Playback has no thread:
// UpdatePlay works out the head position from BnClock when a command or caller needs it. Tray,
// lock, playback and mode settings persist between commands, so the order of commands matters.
VirtualPersonality VirtualPersonality::OnlyReadCommand(std::uint8_t opcode)
{
    VirtualPersonality p;
    // The read opcodes are all switched off before the wanted one goes back in, so a drive made
    // for 0xD8 refuses 0x28 and 0xBE.
    for (std::uint8_t op : {0x08, 0x28, 0xA8, 0xBE, 0xD4, 0xD8}) p.accepted.reset(op);
    p.accepted.set(opcode);
    if (opcode != 0xBE) {  // an older SCSI drive: no capabilities page, no MMC speed command
        p.hasPage2A = false;
        p.ansiVersion = 2;
        p.accepted.reset(0xBB);
    }
    return p;
}

// A null disc is allowed and makes a drive without a medium. The body must use m_disc, since disc
// has already been moved from.
CVirtualDrive::CVirtualDrive(std::shared_ptr<CDiscImage> disc, VirtualPersonality personality)
    : m_disc(std::move(disc)), m_p(std::move(personality))
{
    if (m_disc) SetFaults(m_disc->Faults());
}

// While the count lasts, every command that checks MediumReady fails with this sense, but only
// TEST UNIT READY uses the count up.
void CVirtualDrive::FailNotReady(int tests, std::uint8_t asc, std::uint8_t ascq)
{
    m_notReadyTests = tests;
    m_notReadySense = ScsiSense{0x02, asc, ascq};
}
void CVirtualDrive::SetNoMedium(bool noMedium) { m_noMedium = noMedium; }
void CVirtualDrive::FailMedium(int lba, int attempts) { m_mediumErrors[lba] = attempts; }
void CVirtualDrive::ShortAnswers(int commands, std::uint32_t missingBytes)
{
    m_shortCommands = commands;
    m_shortBytes = missingBytes;
}

// An info of 0 means none, so an error at block 0 carries no address.
ScsiReply CVirtualDrive::Check(ScsiSense sense, std::uint32_t info)
{
    ScsiReply r;
    r.status = 0x02;
    r.sense[0] = info ? 0xF0 : 0x70;  // current error, fixed format; valid bit when the information field is set
    r.sense[2] = sense.key;
    PutBe32(r.sense + 3, info);
    r.sense[7] = 10;
    r.sense[12] = sense.asc;
    r.sense[13] = sense.ascq;
    r.senseLen = 18;
    return r;
}

// Sends the smaller of the answer and the host's buffer and reports the rest as residual: 36 bytes
// for a buffer of 56 leave 20, or 24 when a short answer drops 4 more. Data that already lies in
// r.buffer is neither copied nor counted.
ScsiReply CVirtualDrive::Deliver(const ScsiRequest& r, const std::uint8_t* data, std::uint32_t size)
{
    ScsiReply reply;
    std::uint32_t n = std::min(size, r.length);
    if (m_shortCommands > 0 && r.direction == ScsiDirection::In) {
        --m_shortCommands;
        n = n > m_shortBytes ? n - m_shortBytes : 0;
    }
    if (n && r.buffer && data != r.buffer) {
        std::memmove(r.buffer, data, n);
        m_bytesCopied += n;
    }
    reply.residual = r.length - n;
    return reply;
}

void CVirtualDrive::UpdatePlay()
{
    // In any state but playing the head stays where it was, which is what holds the position
    // during a pause.
    if (m_audioStatus != 0x11) return;
    // Playback runs at single speed: 75 blocks a second of the injected clock.
    const std::uint64_t now = BnClock().TickMs();
    // The position is worked out from the starting point each time and m_playPos is left alone, so
    // rounding does not add up over many calls. After 2,000 ms the head is 2,000 * 75 / 1,000 =
    // 150 blocks further on.
    const int pos = m_playPos + static_cast<int>((now - m_playTick) * 75 / 1000);
    if (pos >= m_playEnd) {
        m_audioStatus = 0x13;
        m_head = m_playEnd;
        m_playPos = m_playEnd;
    } else {
        m_head = pos;
    }
}

std::uint8_t CVirtualDrive::AudioStatus()
{
    UpdatePlay();
    return m_audioStatus;
}

int CVirtualDrive::Position()
{
    UpdatePlay();
    return m_head;
}

// Writes reply only when it returns false. An open tray wins over a missing disc, and both win
// over the not-ready count.
bool CVirtualDrive::MediumReady(Reply& reply)
{
    if (m_trayOpen) {
        reply = Check(kSenseTrayOpen);
        return false;
    }
    if (m_noMedium || !m_disc) {
        reply = Check(kSenseNoMedium);
        return false;
    }
    if (m_notReadyTests > 0) {
        reply = Check(m_notReadySense);
        return false;
    }
    return true;
}

// The command is logged before it is judged, so refused ones show up in the log as well.
ScsiReply CVirtualDrive::Execute(const ScsiRequest& r)
{
    VirtualCdbLogEntry entry;
    entry.cdb.assign(r.cdb, r.cdb + r.cdbLen);
    entry.direction = r.direction;
    entry.length = r.length;
    if (r.direction == ScsiDirection::Out && r.buffer) entry.dataOut.assign(r.buffer, r.buffer + r.length);
    // Dropping kLogKeep entries in one go, once twice that many have gathered, keeps the newest
    // kLogKeep and avoids shifting the list for every command.
    if (m_log.size() >= 2 * kLogKeep) m_log.erase(m_log.begin(), m_log.begin() + kLogKeep);
    m_log.push_back(std::move(entry));
    if (r.cdbLen == 0 || !r.cdb) return Check(kSenseInvalidOpcode);
    return Dispatch(r);
}

ScsiReply CVirtualDrive::Dispatch(const ScsiRequest& r)
{
    const std::uint8_t op = r.cdb[0];
    // The personality decides before the switch, so an opcode can have a handler below and still
    // be refused.
    if (!m_p.accepted.test(op)) return Check(kSenseInvalidOpcode);
    // A FUA read goes past the cache (where the drive honours the bit), even
    // when the command itself then fails, as a read of audio in 2048-byte blocks does.
    if ((op == 0x28 || op == 0xA8) && (r.cdb[1] & 0x08) && r.cdbLen >= 10)
        FuaRead(static_cast<int>(Be32(r.cdb + 2)), op == 0x28 ? (r.cdb[7] << 8 | r.cdb[8]) : static_cast<int>(std::min<std::uint32_t>(Be32(r.cdb + 6), kMaxDiscBlocks)));
    switch (op) {
    case 0x00:
        return TestUnitReady(r);
    case 0x12:
        return Inquiry(r);
    case 0x43:
        return ReadToc(r);
    case 0x42:
        return ReadSubChannel(r);
    case 0x52:
        return ReadTrackInformation(r);
    case 0x25:
        return ReadCapacity(r);
    case 0x1A:
        return ModeSense(r, false);
    case 0x5A:
        return ModeSense(r, true);
    case 0x15:
        return ModeSelect(r, false);
    case 0x55:
        return ModeSelect(r, true);
    case 0xBB:
        return SetCdSpeed(r);
    case 0x08:
        // The six-byte read has a 21-bit address, and a count of 0 stands for 256 blocks.
        return ReadBlocks(r, (r.cdb[1] & 0x1F) << 16 | r.cdb[2] << 8 | r.cdb[3], r.cdb[4] ? r.cdb[4] : 256, false);
    case 0x28:
        return ReadBlocks(r, static_cast<int>(Be32(r.cdb + 2)), r.cdb[7] << 8 | r.cdb[8], false);
    case 0xD4:
        return ReadBlocks(r, static_cast<int>(Be32(r.cdb + 2)), r.cdb[7] << 8 | r.cdb[8], true);
    case 0xD8:
        return ReadD8(r);
    case 0xBE:
        return ReadCd(r);
    case 0x47:
        return PlayAudioMsf(r);
    case 0x4B:
        return PauseResume(r);
    case 0x1E:
        return PreventAllow(r);
    case 0x1B:
        return StartStopUnit(r);
    default:
        return Check(kSenseInvalidOpcode);
    }
}

// The reply is built before the count drops, so a count of 3 gives three failures and the fourth
// test finds the disc ready. An open tray or SetNoMedium leaves the count alone.
ScsiReply CVirtualDrive::TestUnitReady(const ScsiRequest&)
{
    Reply reply;
    const bool ready = MediumReady(reply);
    if (!ready && m_notReadyTests > 0 && !m_trayOpen && !m_noMedium) --m_notReadyTests;
    return reply;
}

ScsiReply CVirtualDrive::Inquiry(const ScsiRequest& r)
{
    if (r.cdb[1] & 0x01) return Check(kSenseInvalidField);  // no vital product data pages
    std::uint8_t b[56] = {};
    b[0] = 0x05;
    b[1] = 0x80;
    b[2] = m_p.ansiVersion;
    b[3] = 0x02;
    b[4] = sizeof b - 5;
    b[7] = m_p.inquiryByte7;
    Pad(b + 8, m_p.vendor, 8);
    Pad(b + 16, m_p.product, 16);
    Pad(b + 32, m_p.revision, 4);
    Pad(b + 36, m_p.vendorSpecific, 20);
    return Deliver(r, b, std::min<std::uint32_t>(sizeof b, r.cdb[4]));
}

ScsiReply CVirtualDrive::ReadToc(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const bool msf = r.cdb[1] & 0x02;
    // The format sits in byte 2; older drives took it from the top bits of byte 9.
    const int format = (r.cdb[2] & 0x0F) ? (r.cdb[2] & 0x0F) : (r.cdbLen >= 10 ? r.cdb[9] >> 6 : 0);
    const int start = r.cdb[6];
    const std::uint32_t alloc = static_cast<std::uint32_t>(r.cdb[7] << 8 | r.cdb[8]);
    std::vector<std::uint8_t> b(4);
    const auto& tracks = m_disc->Tracks();
    if (tracks.empty()) return Check(kSenseNoMedium);
    auto descriptor = [&](std::uint8_t adrCtl, int number, int lba) {
        // The position is kept as an index and not as a pointer, because the resize may move the
        // vector's storage.
        const std::size_t at = b.size();
        b.resize(at + 8);
        b[at + 1] = adrCtl;
        b[at + 2] = static_cast<std::uint8_t>(number);
        PutAddress(&b[at + 4], lba, msf);
    };
    if (format == 0) {
        // A start of 0xAA asks for the lead-out alone. Any other accepted start gives the tracks
        // from that number on, followed by the lead-out.
        if (start > m_disc->LastTrack() && start != 0xAA) return Check(kSenseInvalidField);
        for (const DiscTrack& t : tracks)
            if (t.number >= start && start != 0xAA) descriptor(static_cast<std::uint8_t>(0x10 | t.control), t.number, t.start);
        descriptor(static_cast<std::uint8_t>(0x10 | (tracks.back().control & 0x04)), 0xAA, m_disc->LeadOut());
        b[2] = static_cast<std::uint8_t>(m_disc->FirstTrack());
        b[3] = static_cast<std::uint8_t>(m_disc->LastTrack());
    } else if (format == 1) {  // the first track of the last session
        const DiscTrack* first = nullptr;
        for (const DiscTrack& t : tracks)
            if (t.session == m_disc->LastSession() && !first) first = &t;
        descriptor(static_cast<std::uint8_t>(0x10 | first->control), first->number, first->start);
        // In this format the two header bytes are the first and last session.
        // CScsi::LastSessionFirstTrack reads the last session from byte 3 and the track number
        // from byte 6.
        b[2] = 1;
        b[3] = static_cast<std::uint8_t>(m_disc->LastSession());
    } else if (format == 2) {
        FullToc(b, start);
    } else if (format == 5) {
        CdTextInfo text;
        text.disc = CdTextEntry{m_disc->CdText().title, m_disc->CdText().performer, m_disc->CdText().songwriter};
        for (const DiscTrack& t : tracks) text.tracks[t.number] = CdTextEntry{t.title, t.performer, t.songwriter};
        const auto packs = EncodeCdTextPacks(text, m_disc->FirstTrack(), m_disc->LastTrack());
        b.insert(b.end(), packs.begin(), packs.end());
    } else {
        return Check(kSenseInvalidField);
    }
    // The length leaves out its own two bytes and is set before the cut to alloc, so a host that
    // asks for only 4 bytes still learns the full size. Tracks 2 and 3 plus the lead-out give 4 +
    // 3 * 8 = 28 bytes and a length of 26.
    PutBe16(b.data(), static_cast<std::uint32_t>(b.size() - 2));
    return Deliver(r, b.data(), std::min<std::uint32_t>(static_cast<std::uint32_t>(b.size()), alloc));
}

// READ TOC format 2: the lead-in's Q entries of every session from `firstSession`
// on, addresses in binary minutes, seconds and frames. Each session has A0
// (first track, disc type), A1 (last track), A2 (its lead-out) and its tracks;
// a session followed by another adds B0 (the next program area) and the
// first one C0 (the first lead-in), as on a multi-session disc.
void CVirtualDrive::FullToc(std::vector<std::uint8_t>& b, int firstSession)
{
    const auto& tracks = m_disc->Tracks();
    const int last = m_disc->LastSession();
    // An entry is 11 bytes. msfZero fills the minute, second, frame and zero bytes, which only B0
    // and C0 use here.
    auto entry = [&](int session, std::uint8_t adrCtl, std::uint8_t point, int pmin, int psec, int pframe,
                     std::array<std::uint8_t, 4> msfZero = {}) {
        const std::uint8_t d[11] = {static_cast<std::uint8_t>(session), adrCtl, 0, point, msfZero[0], msfZero[1],
                                    msfZero[2], msfZero[3], static_cast<std::uint8_t>(pmin),
                                    static_cast<std::uint8_t>(psec), static_cast<std::uint8_t>(pframe)};
        b.insert(b.end(), d, d + 11);
    };
    // Adds the 150 frames that lie before block 0: block 10,000 becomes 10,150, which is 02:15:25.
    auto at = [&](int session, std::uint8_t adrCtl, std::uint8_t point, int lba) {
        const int abs = lba + 150;
        entry(session, adrCtl, point, abs / 4500, abs / 75 % 60, abs % 75);
    };
    // Session 0 is taken as 1, and a number above the last session leaves the answer with its
    // header only.
    for (int s = std::max(1, firstSession); s <= last; ++s) {
        std::vector<const DiscTrack*> in;
        for (const DiscTrack& t : tracks)
            if (t.session == s) in.push_back(&t);
        if (in.empty()) continue;
        const bool xa = std::any_of(in.begin(), in.end(), [](const DiscTrack* t) {
            return t->mode == CueTrackMode::Mode2_2336 || t->mode == CueTrackMode::Mode2_2352;
        });
        const auto ctl = [](const DiscTrack* t) { return static_cast<std::uint8_t>(0x10 | t->control); };
        // A0 carries the first track number in the minutes place and the disc type in the seconds
        // place, 0x20 when a track of the session is Mode 2.
        entry(s, ctl(in.front()), 0xA0, in.front()->number, xa ? 0x20 : 0x00, 0);
        entry(s, ctl(in.back()), 0xA1, in.back()->number, 0, 0);
        at(s, ctl(in.back()), 0xA2, m_disc->SessionLeadOut(s));
        for (const DiscTrack* t : in) at(s, ctl(t), static_cast<std::uint8_t>(t->number), t->start);
        if (s < last) {
            int next = m_disc->LeadOut();
            for (const DiscTrack& t : tracks)
                if (t.session == s + 1) {
                    next = t.pregapStart;
                    break;
                }
            const int abs = next + 150;
            // The fourth byte counts the entries of this kind: 2 in session 1, which also gets C0,
            // and 1 in later sessions.
            entry(s, 0x50, 0xB0, 79, 59, 71,
                  {static_cast<std::uint8_t>(abs / 4500), static_cast<std::uint8_t>(abs / 75 % 60),
                   static_cast<std::uint8_t>(abs % 75), static_cast<std::uint8_t>(s == 1 ? 2 : 1)});
            if (s == 1) entry(s, 0x50, 0xC0, 95, 0, 0, {0xA0, 0, 0, 0});
        }
    }
    b[2] = static_cast<std::uint8_t>(std::max(1, firstSession));
    b[3] = static_cast<std::uint8_t>(last);
}

ScsiReply CVirtualDrive::ReadSubChannel(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const bool msf = r.cdb[1] & 0x02;
    const bool subQ = r.cdb[2] & 0x40;
    const int format = r.cdb[3];
    const std::uint32_t alloc = static_cast<std::uint32_t>(r.cdb[7] << 8 | r.cdb[8]);
    std::uint8_t b[48] = {};
    // AudioStatus brings playback up to date first, so a piece that ended since the last command
    // turns up here as 0x13.
    std::uint8_t status = AudioStatus();
    b[1] = status;
    if (status == 0x13) m_audioStatus = 0x15;  // "completed" is reported once
    std::uint32_t size = 4;
    if (subQ) {
        if (format == 1) {
            const int pos = Position();
            // After playing to the very end of the disc the head equals the lead-out, one past the
            // last block, so the lookup uses the last block instead.
            const DiscTrack* t = m_disc->TrackAt(std::min(pos, m_disc->LeadOut() - 1));
            b[4] = 0x01;
            if (t) {
                b[5] = static_cast<std::uint8_t>(0x10 | t->control);
                b[6] = static_cast<std::uint8_t>(t->number);
                b[7] = static_cast<std::uint8_t>(m_disc->IndexAt(*t, pos));
                PutAddress(b + 8, pos, msf);
                // The minutes form takes the distance without its sign, so 10 blocks before the
                // start and 10 after it look the same. The block form keeps the sign as two's
                // complement: 10 before the start is 0xFFFFFFF6.
                if (msf)
                    PutMsf(b + 12, std::abs(pos - t->start) - 150);
                else
                    PutBe32(b + 12, static_cast<std::uint32_t>(pos - t->start));
            }
            size = 16;
        } else if (format == 2) {
            b[4] = 0x02;
            // Byte 8 gets the valid flag that CScsi::ReadSC_MCN tests. A number in the image must
            // have at least 13 characters, as 13 are copied.
            if (!m_disc->Mcn().empty()) {
                b[8] = 0x80;
                std::memcpy(b + 9, m_disc->Mcn().data(), 13);
            }
            size = 24;
        } else if (format == 3) {
            const int number = r.cdb[6];
            const DiscTrack* t = nullptr;
            for (const DiscTrack& x : m_disc->Tracks())
                if (x.number == number) t = &x;
            if (!t) return Check(kSenseInvalidField);
            b[4] = 0x03;
            b[5] = static_cast<std::uint8_t>(0x10 | t->control);
            b[6] = static_cast<std::uint8_t>(t->number);
            if (!t->isrc.empty()) {
                b[8] = 0x80;
                std::memcpy(b + 9, t->isrc.data(), 12);
            }
            size = 24;
        } else {
            return Check(kSenseInvalidField);
        }
    }
    PutBe16(b + 2, size - 4);
    return Deliver(r, b, std::min(size, alloc));
}

ScsiReply CVirtualDrive::ReadTrackInformation(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    const std::uint32_t value = Be32(r.cdb + 2);
    const std::uint32_t alloc = static_cast<std::uint32_t>(r.cdb[7] << 8 | r.cdb[8]);
    const DiscTrack* t = nullptr;
    // The low two bits tell what value means: 0 a block address, 1 a track number, 2 a session
    // number. Finding no track ends in an invalid-field error.
    switch (r.cdb[1] & 0x03) {
    case 0:
        t = m_disc->TrackAt(static_cast<int>(value));
        break;
    case 1:
        for (const DiscTrack& x : m_disc->Tracks())
            if (static_cast<std::uint32_t>(x.number) == value) t = &x;
        break;
    case 2:
        if (value == 1 && !m_disc->Tracks().empty()) t = &m_disc->Tracks().front();
        break;
    default:
        break;
    }
    if (!t) return Check(kSenseInvalidField);
    // A track runs to the next track's pregap in the same session, or else to the session's
    // lead-out. With a start of 0 and the next pregap at 9,850, the size is 9,850 and the last
    // block 9,849.
    int end = m_disc->SessionLeadOut(t->session);
    for (const DiscTrack& x : m_disc->Tracks())
        if (x.number == t->number + 1 && x.session == t->session) end = x.pregapStart;
    std::uint8_t b[36] = {};
    PutBe16(b, sizeof b - 2);
    b[2] = static_cast<std::uint8_t>(t->number);
    b[3] = static_cast<std::uint8_t>(t->session);
    b[5] = t->control & 0x0F;
    b[6] = t->IsAudio() ? 0x0F : (t->mode == CueTrackMode::Mode1_2048 || t->mode == CueTrackMode::Mode1_2352 ? 0x01 : 0x02);
    PutBe32(b + 8, static_cast<std::uint32_t>(t->start));
    PutBe32(b + 24, static_cast<std::uint32_t>(end - t->start));
    PutBe32(b + 28, static_cast<std::uint32_t>(end - 1));
    // CScsi::ReadTrackInfo asks for 28 bytes, so it receives the size at byte 24 but not the last
    // block at byte 28.
    return Deliver(r, b, std::min<std::uint32_t>(sizeof b, alloc));
}

ScsiReply CVirtualDrive::ReadCapacity(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    std::uint8_t b[8];
    // The last block is one before the lead-out. The block length reported next is 2048 even after
    // MODE SELECT has set 2352.
    PutBe32(b, static_cast<std::uint32_t>(m_disc->LeadOut() - 1));
    PutBe32(b + 4, 2048);
    return Deliver(r, b, sizeof b);
}

// An empty vector means that this drive does not have the page. The second byte of a page counts
// the bytes after it, so the 22 bytes of page 0x2A carry 0x14, which is 20.
std::vector<std::uint8_t> CVirtualDrive::ModePage(std::uint8_t page)
{
    switch (page) {
    case 0x01:
        return {0x01, 0x0A, 0x00, 0x05, 0, 0, 0, 0, 0x05, 0, 0, 0};
    case 0x0E:
        return {0x0E, 0x0E, 0x04, 0, 0, 0, 0, 0, 0x01, 0xFF, 0x02, 0xFF, 0, 0, 0, 0};
    case 0x2A: {
        if (!m_p.hasPage2A) return {};
        std::vector<std::uint8_t> p(22, 0);
        p[0] = 0x2A;
        p[1] = 0x14;
        p[2] = m_p.cdrRead ? 0x01 : 0x00;
        p[4] = m_p.audioPlay ? 0x01 : 0x00;
        p[5] = static_cast<std::uint8_t>((m_p.cddaSupported ? 0x01 : 0) | (m_p.cddaAccurate ? 0x02 : 0) |
                                         (m_faults.c2 ? 0x10 : 0) | (m_p.isrc ? 0x20 : 0) | (m_p.upc ? 0x40 : 0) |
                                         (m_p.barcode ? 0x80 : 0));
        p[6] = 0x29;  // lock, tray loader, eject
        PutBe16(&p[8], m_p.maxSpeedKBs);
        PutBe16(&p[10], 0x100);
        PutBe16(&p[12], m_p.bufferKB);
        // SetCdSpeed stores whatever the host asked for and the cap is applied here, so a request
        // of 0xFFFF reads back as the maximum.
        PutBe16(&p[14], std::min<std::uint32_t>(m_readSpeed, m_p.maxSpeedKBs));
        return p;
    }
    case 0x31:
        if (!m_p.sonySpeedPage) return {};
        return {0x31, 0x02, m_sonySpeedCode, 0x00};
    default:
        return {};
    }
}

ScsiReply CVirtualDrive::ModeSense(const ScsiRequest& r, bool ten)
{
    const bool dbd = r.cdb[1] & 0x08;
    const std::uint8_t page = r.cdb[2] & 0x3F;
    const std::uint32_t alloc = ten ? static_cast<std::uint32_t>(r.cdb[7] << 8 | r.cdb[8]) : r.cdb[4];
    std::vector<std::uint8_t> pages;
    // 0x3F asks for all pages, and those the drive lacks simply add nothing. A missing page asked
    // for by its own number is an error.
    if (page == 0x3F) {
        for (std::uint8_t p : {0x01, 0x0E, 0x2A, 0x31}) {
            const auto one = ModePage(p);
            pages.insert(pages.end(), one.begin(), one.end());
        }
    } else {
        pages = ModePage(page);
        if (pages.empty()) return Check(kSenseInvalidField);
    }
    const std::size_t header = ten ? 8 : 4;
    std::vector<std::uint8_t> b(header + (dbd ? 0 : 8), 0);
    if (!dbd) {
        std::uint8_t* d = &b[header];
        d[0] = m_p.density;
        d[5] = static_cast<std::uint8_t>(m_p.blockSize >> 16);
        d[6] = static_cast<std::uint8_t>(m_p.blockSize >> 8);
        d[7] = static_cast<std::uint8_t>(m_p.blockSize);
    }
    b.insert(b.end(), pages.begin(), pages.end());
    // Device-specific parameter: DPOFUA when the drive honours FUA on its cache.
    const std::uint8_t dpofua = m_faults.fua && m_faults.cacheKiB > 0 ? 0x10 : 0x00;
    b[ten ? 3 : 2] = dpofua;
    // The length excludes its own field, which is two bytes here and one in the short form. Page
    // 0x01 with a descriptor takes 8 + 8 + 12 = 28 bytes and gives 26; the short form takes 24 and
    // gives 23.
    if (ten) {
        PutBe16(b.data(), static_cast<std::uint32_t>(b.size() - 2));
        b[7] = dbd ? 0 : 8;
    } else {
        b[0] = static_cast<std::uint8_t>(b.size() - 1);
        b[3] = dbd ? 0 : 8;
    }
    return Deliver(r, b.data(), std::min<std::uint32_t>(static_cast<std::uint32_t>(b.size()), alloc));
}

ScsiReply CVirtualDrive::ModeSelect(const ScsiRequest& r, bool ten)
{
    const std::uint32_t listLen = ten ? static_cast<std::uint32_t>(r.cdb[7] << 8 | r.cdb[8]) : r.cdb[4];
    if (listLen == 0) return Reply();
    if (listLen > r.length || !r.buffer || r.direction != ScsiDirection::Out) return Check(kSenseInvalidField);
    const std::uint8_t* b = r.buffer;
    const std::size_t header = ten ? 8 : 4;
    if (listLen < header) return Check(kSenseInvalidParameter);
    const std::size_t bdLen = ten ? (b[6] << 8 | b[7]) : b[3];
    if ((bdLen != 0 && bdLen != 8) || header + bdLen > listLen) return Check(kSenseInvalidParameter);
    // Validate everything first, then apply.
    std::uint16_t blockSize = m_p.blockSize;
    std::uint8_t density = m_p.density;
    if (bdLen == 8) {
        const std::uint8_t* d = b + header;
        const std::uint32_t len = static_cast<std::uint32_t>(d[5] << 16 | d[6] << 8 | d[7]);
        if (len != 2048 && len != 2352) return Check(kSenseInvalidParameter);
        blockSize = static_cast<std::uint16_t>(len);
        density = d[0];
    }
    // Starting from the current value means that a list without page 0x31 leaves the speed code as
    // it is.
    std::uint8_t sonyCode = m_sonySpeedCode;
    // A page is two header bytes plus its stated length, and both must fit in the list. In a
    // short-form list with a descriptor, page 0x31 of length 2 starts at byte 12 and ends the list
    // at 16.
    for (std::size_t at = header + bdLen; at < listLen;) {
        if (at + 2 > listLen) return Check(kSenseInvalidParameter);
        const std::uint8_t code = b[at] & 0x3F;
        const std::size_t len = b[at + 1];
        if (at + 2 + len > listLen) return Check(kSenseInvalidParameter);
        // Pages 0x01 and 0x0E are accepted but their contents are not stored. Page 0x31 needs a
        // personality that has it and at least one data byte; the rest are refused.
        if (code == 0x31 && m_p.sonySpeedPage && len >= 1)
            sonyCode = b[at + 2];
        else if (code != 0x01 && code != 0x0E)
            return Check(kSenseInvalidParameter);
        at += 2 + len;
    }
    m_p.blockSize = blockSize;
    m_p.density = density;
    m_sonySpeedCode = sonyCode;
    return Reply();
}

// Needs no medium and checks nothing, so the stored speed may be higher than the drive's maximum.
ScsiReply CVirtualDrive::SetCdSpeed(const ScsiRequest& r)
{
    m_readSpeed = static_cast<std::uint16_t>(r.cdb[2] << 8 | r.cdb[3]);
    return Reply();
}

ScsiReply CVirtualDrive::PlayAudioMsf(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    // Converts to block addresses: 00:02:00 is 150 frames and gives block 0.
    const int start = (r.cdb[3] * 60 + r.cdb[4]) * 75 + r.cdb[5] - 150;
    const int end = (r.cdb[6] * 60 + r.cdb[7]) * 75 + r.cdb[8] - 150;
    if (r.cdb[4] > 59 || r.cdb[5] > 74 || r.cdb[7] > 59 || r.cdb[8] > 74) return Check(kSenseInvalidField);
    // Equal addresses succeed without disturbing a playback that is already running.
    if (start == end) return Reply();
    // The end is exclusive, so it may equal the lead-out.
    if (start < 0 || start > end || end > m_disc->LeadOut()) return Check(kSenseInvalidField);
    const DiscTrack* t = m_disc->TrackAt(start);
    if (!t || !t->IsAudio()) return Check(kSenseIllegalMode);
    m_audioStatus = 0x11;
    // m_playPos and m_playTick belong together: UpdatePlay measures from both, so one must not
    // change without the other while playing.
    m_playPos = start;
    m_playEnd = end;
    m_head = start;
    m_playTick = BnClock().TickMs();
    return Reply();
}

ScsiReply CVirtualDrive::PauseResume(const ScsiRequest& r)
{
    Reply reply;
    if (!MediumReady(reply)) return reply;
    // Playback that has run out in the meantime becomes 0x13 here, and a pause is then refused.
    // Otherwise this fixes m_head at the point where the pause begins.
    UpdatePlay();
    if (r.cdb[8] & 1) {
        if (m_audioStatus != 0x12) return Check(kSenseSequenceError);
        m_audioStatus = 0x11;
        // Playing goes on from where the head stood, with a fresh tick. With the old tick a pause
        // of 60 seconds would count as 4,500 played blocks.
        m_playPos = m_head;
        m_playTick = BnClock().TickMs();
    } else {
        if (m_audioStatus != 0x11) return Check(kSenseSequenceError);
        m_audioStatus = 0x12;
    }
    return Reply();
}

ScsiReply CVirtualDrive::PreventAllow(const ScsiRequest& r)
{
    m_locked = r.cdb[4] & 1;
    return Reply();
}

ScsiReply CVirtualDrive::StartStopUnit(const ScsiRequest& r)
{
    const bool start = r.cdb[4] & 1;
    const bool loej = r.cdb[4] & 2;
    // This settles m_head before the status changes, because UpdatePlay does nothing once the
    // status is no longer 0x11.
    UpdatePlay();
    // Tested before the status or tray changes, so a refused eject does not stop playback. Closing
    // the tray is allowed while locked.
    if (loej && !start && m_locked) return Check(kSenseRemovalPrevented);
    if (m_audioStatus == 0x11 || m_audioStatus == 0x12) m_audioStatus = 0x15;
    // A value of 2 in byte 4 opens the tray and 3 closes it, as CScsi::EjectLoad sends them.
    // Without bit 1 the tray stays as it is.
    if (loej) m_trayOpen = !start;
    return Reply();
}
