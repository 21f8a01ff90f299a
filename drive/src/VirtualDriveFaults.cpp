// The virtual drive's faults: read offset, jitter, damaged sectors with C2
// error pointers, the read cache and the mechanism's delays. Audio read with
// READ CD goes through here when the drive has any fault.
#include <bnacmd/VirtualDrive.h>
#include <bncommon/Clock.h>

#include "VirtualDriveSense.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace vdrive;

namespace {

// Pure function of x: every step can be undone modulo 2^64, so two different inputs never collide.
// The added constant keeps an input of 0 from staying 0.
std::uint64_t Mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Rounds toward minus infinity for a positive b, where plain division rounds toward zero.
// FloorDiv(-1, 588) is -((1 + 587) / 588) = -1, so the sample just before block 0 lies in block
// -1, not in block 0.
long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Blocks the drive answers beyond either end of the disc when it overreads.
constexpr int kOverreadBlocks = 150;

}  // namespace

// Rebuilds the damage map and resets the read state, so the same seed, disc and commands replay
// the same faults. Scattered damage needs the disc's lead-out: with no disc set, only the explicit
// ranges are entered.
void CVirtualDrive::SetFaults(const DriveFaults& faults)
{
    m_faults = faults;
    m_rng = Mix(faults.seed);
    m_damaged.clear();
    const int leadOut = m_disc ? m_disc->LeadOut() : 0;
    if (faults.scatterPercent > 0 && leadOut > 0) {
        // Positions come from their own chain instead of m_rng, so the amount of scatter does not
        // shift the random draws made later by reads.
        std::uint64_t pick = Mix(faults.seed ^ 0x5CA77E5ULL);
        // Rounds to the nearest block, but at least one: 1 percent of 10 blocks gives 0.1 + 0.5,
        // cut to 0 and raised to 1.
        const long long wanted = std::max<long long>(1, static_cast<long long>(leadOut * faults.scatterPercent / 100.0 + 0.5));
        // The limit of 20 tries per wanted block ends the loop on a disc with little or no audio;
        // fewer blocks than wanted are then damaged.
        for (long long placed = 0, tries = 0; placed < wanted && tries < wanted * 20; ++tries) {
            pick = Mix(pick);
            const int block = static_cast<int>(pick % static_cast<std::uint64_t>(leadOut));
            const DiscTrack* t = m_disc->TrackAt(block);
            if (!t || !t->IsAudio() || m_damaged.count(block)) continue;
            m_damaged[block] = faults.scatterKind;
            ++placed;
        }
    }
    // Runs after the scatter so that an explicit range overrides a scattered kind; where ranges
    // overlap, the later one wins.
    for (const DamageRange& r : faults.damage)
        for (int b = r.first; b < r.first + std::min(r.count, kMaxDiscBlocks); ++b) m_damaged[b] = r.kind;
    m_nextRead = -1;
    m_jitterShift = 0;
    m_spunUp = false;
    m_delayDebtUs = 0;
    m_cache.clear();
    m_cacheOrder.clear();
    m_sectorsRead = 0;
    // The reported buffer size is a 16-bit field, hence the clamp. The cache model in FaultyRead
    // still uses the full cacheKiB.
    if (faults.cacheKiB > 0) m_p.bufferKB = static_cast<std::uint16_t>(std::min(faults.cacheKiB, 65535));
}

// Advances the one generator that jitter, flaky reads and C2 misses share. An extra call anywhere
// changes all draws after it.
std::uint64_t CVirtualDrive::Random()
{
    m_rng = Mix(m_rng);
    return m_rng;
}

void CVirtualDrive::Wait(int sectors)
{
    if (m_faults.spinUpMs > 0 && !m_spunUp) BnClock().SleepMs(static_cast<unsigned>(m_faults.spinUpMs));
    m_spunUp = true;
    // Sleeps have millisecond resolution, so the remainder is carried over: 10 sectors at 130 us
    // make 1300 us, which sleeps 1 ms and leaves 300 us for the next read.
    m_delayDebtUs += static_cast<std::uint64_t>(sectors) * static_cast<std::uint64_t>(m_faults.sectorDelayUs);
    if (m_delayDebtUs >= 1000) {
        BnClock().SleepMs(static_cast<unsigned>(m_delayDebtUs / 1000));
        m_delayDebtUs %= 1000;
    }
}

// Wrong samples of one read of a damaged block: 1 to 16 samples, places and
// values from the seed, the block and the read's nonce (0: the read is right).
// `wrong` gets 1 for every byte that differs from the disc.
void CVirtualDrive::Corrupt(int block, std::uint64_t nonce, std::uint8_t* sector, std::uint8_t* wrong) const
{
    if (nonce == 0) return;
    // Flips are gathered here first because two samples may hit the same place and cancel out;
    // only bytes that really end up changed get marked in `wrong`.
    std::uint8_t flip[2352] = {};
    // The same seed, block and nonce give the same wrong bytes, which lets the cache store a nonce
    // instead of sector data.
    std::uint64_t h = Mix(m_faults.seed ^ Mix(static_cast<std::uint64_t>(block) * 0x100000001B3ULL ^ nonce));
    const int samples = 1 + static_cast<int>(h % 16);
    for (int i = 0; i < samples; ++i) {
        h = Mix(h);
        const std::size_t at = static_cast<std::size_t>(h % 588) * 4;
        std::uint32_t x = static_cast<std::uint32_t>(h >> 24);
        // A zero mask would leave the sample right, so it becomes 1 and the hit flips at least one
        // bit.
        if (x == 0) x = 1;
        for (int k = 0; k < 4; ++k) flip[at + k] ^= static_cast<std::uint8_t>(x >> (8 * k));
    }
    for (std::size_t i = 0; i < sizeof flip; ++i)
        if (flip[i]) {
            sector[i] ^= flip[i];
            wrong[i] = 1;
        }
}

void CVirtualDrive::FuaRead(int lba, int count)
{
    if (!m_faults.fua || m_faults.cacheKiB <= 0) return;
    // A dropped block has no stored nonce, so the next read of a flaky one draws a new outcome.
    // The second bound keeps a huge count from walking past kMaxDiscBlocks.
    for (int b = lba; b < lba + count && b < lba + kMaxDiscBlocks; ++b) m_cache.erase(b);
}

// READ CD of audio on a drive with faults. Returns false when the command is
// not one this path serves (data sectors, a gap between sessions): the
// ordinary path answers it then.
bool CVirtualDrive::FaultyRead(const ScsiRequest& r, int lba, int count, int sub, int errorField, Reply& reply)
{
    if (!m_faults.Any()) return false;
    const int leadOut = m_disc->LeadOut();
    // Only the part on the disc has to be readable audio. For lba -10 and count 20 that is blocks
    // 0 to 9; the other ten are judged by the overread margin.
    const int inFirst = std::max(lba, 0), inEnd = std::min(lba + count, leadOut);
    if (inFirst < inEnd) {
        if (!m_disc->Readable(inFirst, inEnd - inFirst)) return false;
        for (int b = inFirst; b < inEnd; ++b) {
            const DiscTrack* t = m_disc->TrackAt(b);
            if (!t || !t->IsAudio()) return false;
        }
    }
    const int margin = m_faults.overread ? kOverreadBlocks : 0;
    // The sum is widened so that a large lba plus count cannot wrap and slip under the limit.
    if (lba < -margin || static_cast<long long>(lba) + count > static_cast<long long>(leadOut) + margin) {
        reply = Check(kSenseLbaOutOfRange);
        return true;
    }
    // Comes after the last `return false`, so a command handed back to the ordinary path has not
    // used up one of the pending errors.
    if (inFirst < inEnd && MediumErrorAt(inFirst, inEnd - inFirst, reply)) return true;
    // 294 bytes hold one bit for each of the 2352 audio bytes; 296 adds a summary byte and a zero
    // byte.
    const std::uint32_t c2Size = errorField == 1 ? 294 : errorField == 2 ? 296 : 0;
    const std::uint32_t qSize = sub == 2 ? 16 : 0;
    const std::uint32_t stride = 2352 + c2Size + qSize;
    const std::uint32_t total = static_cast<std::uint32_t>(count) * stride;
    if (r.length < total) {
        reply = Check(kSenseInvalidField);
        return true;
    }
    Wait(count);
    // Only a read that does not continue the previous one draws a new shift, so sequential reads
    // join without a break. Half the draws give 0; the rest spread over -jitter to +jitter, for a
    // jitter of 5 one of 11 values.
    if (m_faults.jitter > 0 && lba != m_nextRead) {
        const std::uint64_t span = static_cast<std::uint64_t>(m_faults.jitter) * 2 + 1;
        m_jitterShift = Random() % 2 == 0 ? 0 : static_cast<int>(Random() % span) - m_faults.jitter;
    }
    m_nextRead = static_cast<long long>(lba) + count;
    // Counted in samples, 588 to a block. With lba 10, offset 30 and no jitter, start is 5850, so
    // a one-block read runs to sample 6437 and touches blocks 9 and 10.
    const long long start = static_cast<long long>(lba) * 588 - m_faults.offset + m_jitterShift;
    const int firstPhys = static_cast<int>(FloorDiv(start, 588));
    const int lastPhys = static_cast<int>(FloorDiv(start + static_cast<long long>(count) * 588 - 1, 588));
    // Checks the blocks physically touched, so an unreadable neighbour reached only through the
    // offset fails the read too. The ordered map makes the lowest such block the one reported.
    for (auto it = m_damaged.lower_bound(firstPhys); it != m_damaged.end() && it->first <= lastPhys; ++it)
        if (it->second == DamageKind::Unreadable) {
            BnClock().SleepMs(static_cast<unsigned>(m_faults.errorDelayMs));
            m_nextRead = -1;
            reply = Check(kSenseMediumError, static_cast<std::uint32_t>(it->first));
            return true;
        }
    const std::size_t physCount = static_cast<std::size_t>(lastPhys - firstPhys + 1);
    // Zero filled, so blocks outside the disc come out as silence. `wrong` runs parallel to
    // `stream`, byte for byte.
    std::vector<std::uint8_t> stream(physCount * 2352, 0), wrong(physCount * 2352, 0);
    const int readFirst = std::max(firstPhys, 0), readLast = std::min(lastPhys, leadOut - 1);
    if (readFirst <= readLast) {
        int bad = -1;
        if (!m_disc->ReadRawRun(readFirst, readLast - readFirst + 1,
                                stream.data() + static_cast<std::size_t>(readFirst - firstPhys) * 2352, 2352, bad)) {
            reply = Check(kSenseMediumError, static_cast<std::uint32_t>(bad));
            return true;
        }
    }
    // Damaged blocks: a flaky one is served from the cache when a read kept it.
    std::vector<std::pair<int, std::uint64_t>> nonces;
    for (auto it = m_damaged.lower_bound(firstPhys); it != m_damaged.end() && it->first <= lastPhys; ++it) {
        if (it->first < 0 || it->first >= leadOut) continue;
        // Damage that is not flaky keeps this fixed nonce and so gives the same wrong bytes on
        // every read.
        std::uint64_t nonce = 1;
        if (it->second == DamageKind::Flaky) {
            // A stored 0 counts as well: a good read stays good while cached. A new bad draw is
            // forced odd so that it cannot be mistaken for 0.
            const auto cached = m_cache.find(it->first);
            if (cached != m_cache.end())
                nonce = cached->second;
            else
                nonce = static_cast<int>(Random() % 100) < m_faults.flakyReadsPercent ? (Random() | 1) : 0;
        }
        const std::size_t at = static_cast<std::size_t>(it->first - firstPhys) * 2352;
        Corrupt(it->first, nonce, stream.data() + at, wrong.data() + at);
        nonces.emplace_back(it->first, nonce);
    }
    if (m_faults.cacheKiB > 0) {
        // A block stays until the cache's size was read after it.
        const std::uint64_t keep = static_cast<std::uint64_t>(m_faults.cacheKiB) * 1024;
        // One pass is enough to match blocks with nonces, since both run in ascending block order.
        std::size_t n = 0;
        for (int b = readFirst; b <= readLast; ++b) {
            if (m_cache.count(b)) continue;  // answered from the cache
            ++m_sectorsRead;
            std::uint64_t nonce = 0;
            while (n < nonces.size() && nonces[n].first < b) ++n;
            if (n < nonces.size() && nonces[n].first == b) nonce = nonces[n].second;
            m_cache[b] = nonce;
            m_cacheOrder.emplace_back(b, m_sectorsRead);
        }
        // With 64 KiB, keep is 65536: 27 later sectors make 63504 bytes and the block stays, 28
        // make 65856 and it goes.
        while (!m_cacheOrder.empty() && (m_sectorsRead - m_cacheOrder.front().second) * 2352 >= keep) {
            m_cache.erase(m_cacheOrder.front().first);
            m_cacheOrder.pop_front();
        }
    }
    // Bytes from the start of firstPhys to the first wanted sample, 4 to a sample; in the example
    // of start 5850 that is (5850 - 5292) * 4 = 2232.
    const std::size_t skip = static_cast<std::size_t>(start - static_cast<long long>(firstPhys) * 588) * 4;
    m_blocksDelivered += static_cast<std::uint64_t>(count);
    for (int i = 0; i < count; ++i) {
        std::uint8_t* out = r.buffer + static_cast<std::size_t>(i) * stride;
        const std::size_t from = skip + static_cast<std::size_t>(i) * 2352;
        std::memcpy(out, stream.data() + from, 2352);
        if (c2Size) {
            std::uint8_t* c2 = out + 2352;
            std::memset(c2, 0, c2Size);
            // Bits run from the high end: wrong byte 10 sets 0x20 in c2[1]. Reading `wrong` at the
            // same shifted position as the audio keeps the pointers aligned with it, and each
            // wrong byte draws its own chance of being missed.
            for (std::size_t k = 0; k < 2352; ++k)
                if (wrong[from + k] && !(m_faults.c2MissPercent > 0 &&
                                         static_cast<int>(Random() % 100) < m_faults.c2MissPercent))
                    c2[k / 8] |= static_cast<std::uint8_t>(0x80 >> (k % 8));
            // Byte 294 is the OR of all pointer bytes; byte 295 keeps the zero from the memset.
            if (c2Size == 296)
                for (std::size_t k = 0; k < 294; ++k) c2[294] |= c2[k];
        }
        // Q is built for the requested address, so offset and jitter move the audio against it.
        if (qSize) FormattedQ(lba + i, out + 2352 + c2Size);
    }
    // An overread may end outside the disc, so the head position is clamped to it.
    m_head = std::max(0, std::min(lba + count, leadOut));
    m_bytesCopied += total;
    reply = Deliver(r, r.buffer, total);
    return true;
}
