#include <trvextract/SecureRead.h>

#include <zlib.h>

#include <trvextract/RecordRun.h>

#include <bncommon/Output.h>
#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <tuple>

namespace {

constexpr int kBlock = 2352;
constexpr int kC2 = 294;
constexpr int kChunk = 27;             // blocks per command
constexpr int kParanoiaMargin = 2;     // blocks read beyond a chunk on each side to align it
// Paranoia reads a chunk as commands that continue each other (a drive's
// reads only start off when they do not continue the previous one), so the
// margins are paid once for four commands' worth of blocks.
constexpr int kParanoiaChunk = 4 * kChunk;
constexpr int kProbeSamples = 256;     // samples a probe compares when aligning
constexpr int kAheadWindows = 4;       // windows read ahead at most

constexpr const char* kSection = "Options\\SecureRead";

long long FloorDiv(long long a, long long b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool OutsideDisc(const RecordReadError& e) { return e.senseKey == 5 && e.asc == 0x21; }

std::string Frames(std::uint64_t sample)
{
    const std::uint64_t f = sample / 588;
    return BnFormat("%02u:%02u.%02u", static_cast<unsigned>(f / 4500), static_cast<unsigned>(f / 75 % 60),
                    static_cast<unsigned>(f % 75));
}

}  // namespace

const char* SecureReadModeName(SecureReadMode mode)
{
    switch (mode) {
    case SecureReadMode::Secure: return "secure";
    case SecureReadMode::Paranoia: return "paranoia";
    default: return "burst";
    }
}

bool ParseSecureReadMode(const std::string& word, SecureReadMode& mode)
{
    for (SecureReadMode m : {SecureReadMode::Burst, SecureReadMode::Secure, SecureReadMode::Paranoia})
        if (word == SecureReadModeName(m)) {
            mode = m;
            return true;
        }
    return false;
}

void SecureReadSettings::Clamp()
{
    agreeingReads = std::clamp(agreeingReads, 2, 8);
    maxRereads = std::clamp(maxRereads, agreeingReads, 99);
    offset = std::clamp(offset, -3000, 3000);
}

SecureReadSettings SecureReadSettings::FromProfile(const CBnProfile& p, const std::string& driveSection)
{
    SecureReadSettings s;
    const int mode = p.GetProfileInt(kSection, "Mode", 0);
    s.mode = mode == 1 ? SecureReadMode::Secure : mode == 2 ? SecureReadMode::Paranoia : SecureReadMode::Burst;
    s.agreeingReads = p.GetProfileInt(kSection, "AgreeingReads", 2);
    s.maxRereads = p.GetProfileInt(kSection, "MaxRereads", 32);
    s.useC2 = p.GetProfileInt(kSection, "UseC2", 1) != 0;
    s.trustC2 = p.GetProfileInt(kSection, "TrustC2", 0) != 0;
    s.defeatCache = p.GetProfileInt(kSection, "DefeatCache", 1) != 0;
    s.testCopy = p.GetProfileInt(kSection, "TestCopy", 0) != 0;
    if (!driveSection.empty()) s.offset = p.GetProfileInt(driveSection.c_str(), "ReadOffset", 0);
    s.Clamp();
    return s;
}

std::string SuspiciousRange::Text() const { return Frames(first) + "-" + Frames(end > first ? end - 1 : first); }

std::string TrackReadReport::PeakText() const { return BnFormat("%.1f", peak * 100.0 / 32768.0); }

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size)
{
    // zlib's CRC-32 (the same polynomial, start and end), several bytes a step.
    return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

// One command's worth of blocks of a window and what the reads of them gave.
struct CSecureReader::Chunk {
    struct Candidate {
        std::vector<std::uint8_t> bytes;
        int count = 0;
        int clean = 0;  // reads without C2 bits
        std::vector<std::uint8_t> c2;  // the C2 bits of its first read that had any
    };
    int first = 0, count = 0;             // drive addresses
    std::vector<std::vector<Candidate>> blocks;
    std::vector<int> reads;               // reads of each block (errors included)
    std::vector<char> outside;            // beyond the disc, and the drive does not overread
    std::vector<char> settled;
    // Paranoia: the first read with its margins, the shifts seen, reads held until the shift of the true position is known.
    std::vector<std::uint8_t> reference;
    std::map<long long, int> shifts;
    bool based = false;
    long long base = 0;
    std::vector<std::pair<long long, std::vector<std::uint8_t>>> held;

    // One read of block i (c2: its C2 bits, or null).
    void Add(int i, const std::uint8_t* bytes, const std::uint8_t* c2)
    {
        bool clean = true;
        if (c2)
            for (int k = 0; k < kC2 && clean; ++k) clean = c2[k] == 0;
        auto& cands = blocks[static_cast<std::size_t>(i)];
        auto it = std::find_if(cands.begin(), cands.end(), [&](const Candidate& x) {
            return std::memcmp(x.bytes.data(), bytes, kBlock) == 0;
        });
        if (it == cands.end()) {
            cands.push_back(Candidate{std::vector<std::uint8_t>(bytes, bytes + kBlock), 0, 0, {}});
            it = cands.end() - 1;
        }
        ++it->count;
        it->clean += clean ? 1 : 0;
        if (!clean && it->c2.empty()) it->c2.assign(c2, c2 + kC2);
    }
};

// One read of the whole chunk as the drive answered it.
void CSecureReader::AddRead(Chunk& c, int pass, const std::uint8_t* data)
{
    const std::size_t stride = kBlock + (m_c2 ? kC2 : 0);
    for (int i = 0; i < c.count; ++i) {
        if (c.settled[static_cast<std::size_t>(i)] && pass > 0) continue;
        ++c.reads[static_cast<std::size_t>(i)];
        c.Add(i, data + static_cast<std::size_t>(i) * stride, m_c2 ? data + static_cast<std::size_t>(i) * stride + kBlock : nullptr);
    }
}

CSecureReader::CSecureReader(IRecordDrive& drive, const SecureReadSettings& settings, bool c2, int cacheKiB)
    : m_drive(drive), m_s(settings)
{
    m_s.Clamp();
    m_c2 = c2 && m_s.useC2 && m_s.mode == SecureReadMode::Secure;
    m_cacheBlocks = m_s.defeatCache && cacheKiB > 0 ? (cacheKiB * 1024 + kBlock - 1) / kBlock : 0;
    // A window read again reaches past the cache: its first chunk is re-read
    // only after at least the cache's size of other blocks. In whole chunks,
    // so that the chunks read ahead for the next window are its own.
    const int chunk = m_s.mode == SecureReadMode::Paranoia ? kParanoiaChunk : kChunk;
    m_window = m_s.mode == SecureReadMode::Burst ? kChunk * 4 : std::max(kChunk * 4, m_cacheBlocks + 2 * chunk);
    m_window = (m_window + kChunk - 1) / kChunk * kChunk;
    m_io.resize(static_cast<std::size_t>(std::max(kChunk, kParanoiaChunk + 2 * kParanoiaMargin)) * (kBlock + kC2));
}

CSecureReader::~CSecureReader() = default;

void CSecureReader::AddSuspicious(std::uint64_t first, std::uint64_t end)
{
    if (!m_suspicious.empty() && m_suspicious.back().end >= first) {
        m_suspicious.back().end = std::max(m_suspicious.back().end, end);
        return;
    }
    m_suspicious.push_back(SuspiciousRange{first, end});
}

int CSecureReader::Read(int lba, int count, std::uint8_t* out)
{
    const long long want = static_cast<long long>(lba) * 588 + m_s.offset;  // drive sample that holds disc sample lba*588
    const int first = static_cast<int>(FloorDiv(want, 588));
    const int frac = static_cast<int>(want - static_cast<long long>(first) * 588);
    const int blocks = count + (frac ? 1 : 0);
    std::vector<std::uint8_t> data(static_cast<std::size_t>(blocks) * kBlock);
    std::vector<char> suspicious(static_cast<std::size_t>(blocks), 0);
    m_fatalStatus = 1;
    // Chunks read ahead serve this window when it starts where they do; others are dropped.
    while (!m_ahead.empty() && m_ahead.front().first < first) m_ahead.pop_front();
    if (!m_ahead.empty() && m_ahead.front().first != first) m_ahead.clear();
    m_next = first + count;
    SecureSectors(first, blocks, data.data(), suspicious);
    std::memcpy(out, data.data() + static_cast<std::size_t>(frac) * 4, static_cast<std::size_t>(count) * kBlock);
    // Suspicious drive blocks as disc samples within what was asked.
    const long long lo = static_cast<long long>(lba) * 588, hi = lo + static_cast<long long>(count) * 588;
    for (int i = 0; i < blocks; ++i) {
        if (!suspicious[static_cast<std::size_t>(i)]) continue;
        const long long s0 = std::max(lo, static_cast<long long>(first + i) * 588 - m_s.offset);
        const long long s1 = std::min(hi, static_cast<long long>(first + i + 1) * 588 - m_s.offset);
        if (s0 < s1) AddSuspicious(static_cast<std::uint64_t>(s0), static_cast<std::uint64_t>(s1));
    }
    return m_fatalStatus;
}

int CSecureReader::ReadAudio(int lba, int count, std::uint8_t* out, bool c2)
{
    const int status = m_drive.ReadAudio(lba, static_cast<std::uint32_t>(count), out, c2);
    if (status == 1 && m_cacheBlocks > 0) {
        // The drive keeps what it read from the disc, the oldest block going
        // first; a block it holds is answered from the cache and changes nothing.
        for (int b = lba; b < lba + count; ++b) {
            if (!m_cached.insert(b).second) continue;
            m_cacheOrder.push_back(b);
            if (m_cacheOrder.size() > static_cast<std::size_t>(m_cacheBlocks)) {
                m_cached.erase(m_cacheOrder.front());
                m_cacheOrder.pop_front();
            }
        }
    }
    return status;
}

bool CSecureReader::Cached(int first, int count) const
{
    for (int b = first; b < first + count; ++b)
        if (m_cached.count(b)) return true;
    return false;
}

// Reads blocks the drive does not hold, outside the window [first, first +
// count), until it no longer holds [from, from + n): walking back from the
// window, else forward from after the chunks read ahead, else over those
// chunks again (the oldest of them are no longer held).
void CSecureReader::ReadElsewhere(int first, int count, int from, int n)
{
    auto walk = [&](int at, int step, int end) {
        for (; at >= 0 && at < end && Cached(from, n); at += step) {
            if ((at < first + count && at + kChunk > first) || Cached(at, kChunk)) continue;  // would not reach the disc
            if (ReadAudio(at, kChunk, m_io.data(), false) != 1) return;  // the disc's end
        }
    };
    const int aheadEnd = m_ahead.empty() ? first + count : std::max(first + count, m_ahead.back().first + kChunk);
    walk(first - kChunk, -kChunk, first);
    walk(aheadEnd, kChunk, INT_MAX - kChunk);
    walk(first + count, kChunk, aheadEnd);
}

// Secure: reads until the drive no longer holds the blocks [from, from + n)
// in its cache: the next window's chunks (kept for it), or when there are no
// more to read ahead, blocks elsewhere.
void CSecureReader::ReachPastCache(int first, int count, int from, int n)
{
    const int limit = kAheadWindows * m_window;  // blocks ahead kept at most
    while (Cached(from, n)) {
        const int at = m_ahead.empty() ? m_next : m_ahead.back().first + kChunk;
        if (at < m_next || at + kChunk - m_next > limit) break;
        const std::size_t stride = kBlock + (m_c2 ? kC2 : 0);
        Ahead a;
        a.first = at;
        a.data.resize(static_cast<std::size_t>(kChunk) * stride);
        if (ReadAudio(at, kChunk, a.data.data(), m_c2) != 1) break;  // the disc's end, a damaged block: elsewhere
        m_ahead.push_back(std::move(a));
    }
    if (Cached(from, n)) ReadElsewhere(first, count, from, n);
}

// Takes the chunk's first read from the chunks read ahead, when they hold it.
bool CSecureReader::TakeAhead(Chunk& c)
{
    while (!m_ahead.empty() && m_ahead.front().first < c.first) m_ahead.pop_front();  // skipped
    if (m_ahead.empty() || m_ahead.front().first != c.first) return false;  // a chunk ahead is kChunk blocks, no fewer than any
    AddRead(c, 0, m_ahead.front().data.data());
    m_ahead.pop_front();
    return true;
}

// Finds d with a[i] == b[i + d] for samples, |d| <= range; false when no
// probe finds exactly one place (a block that differs, silence that matches
// anywhere). Where probes match in several places the reads agree where they
// stand (d = 0), unless a `unique` place is asked for.
static bool Align(const std::uint8_t* a, const std::uint8_t* b, long long samples, long long range, long long& d,
                  bool unique = false)
{
    bool ambiguousAtZero = false;
    for (long long probe = samples / 2 - kProbeSamples / 2, tries = 0; tries < 24; ++tries) {
        const long long at = probe + (tries % 2 ? -1 : 1) * (tries / 2) * 173;
        if (at < 0 || at + kProbeSamples > samples) continue;
        int found = 0;
        long long where = 0;
        for (long long k = -range; k <= range && found < 2; ++k) {
            if (at + k < 0 || at + k + kProbeSamples > samples) continue;
            if (std::memcmp(a + at * 4, b + (at + k) * 4, kProbeSamples * 4) == 0) {
                ++found;
                where = k;
            }
        }
        if (found == 1) {
            d = where;
            return true;
        }
        // Several places (silence, a repeated pattern): keep looking; when
        // nothing better turns up, the reads agree where they stand.
        if (found > 1 && std::memcmp(a + at * 4, b + at * 4, kProbeSamples * 4) == 0) ambiguousAtZero = true;
    }
    if (ambiguousAtZero && !unique) {
        d = 0;
        return true;
    }
    return false;
}

// One read of a chunk (with margins in paranoia mode); adds what it gave to the chunk's blocks.
void CSecureReader::ReadChunk(Chunk& c, int pass)
{
    const bool paranoia = m_s.mode == SecureReadMode::Paranoia;
    const int margin = paranoia ? kParanoiaMargin : 0;
    const int total = c.count + 2 * margin;
    if (!paranoia) {
        const int status = ReadAudio(c.first, c.count, m_io.data(), m_c2);
        if (status == 1) {
            AddRead(c, pass, m_io.data());
            return;
        }
    } else {
        // Paranoia: the chunk with its margins in one command. Margins beyond
        // the disc that the drive refuses are left silent.
        // One run of commands of at most kChunk blocks, each continuing the last.
        auto readRun = [this](int from, int to) {
            for (int at = from; at < to; at += kChunk) {
                const int n = std::min(kChunk, to - at);
                const int status = ReadAudio(at, n, m_io.data() + static_cast<std::size_t>(at - from) * kBlock, false);
                if (status != 1) return status;
            }
            return 1;
        };
        int lo = c.first - margin, hi = c.first + c.count + margin;
        int status = readRun(lo, hi);
        if (status != 1 && OutsideDisc(m_drive.GetScsiError()) && lo < 0 && c.first >= 0) {
            lo = c.first;
            status = readRun(lo, hi);
        }
        if (status != 1 && OutsideDisc(m_drive.GetScsiError())) {
            hi = c.first + c.count;
            status = readRun(lo, hi);
        }
        if (status == 1) {
            std::vector<std::uint8_t> got(static_cast<std::size_t>(total) * kBlock, 0);
            std::memcpy(got.data() + static_cast<std::size_t>(lo - (c.first - margin)) * kBlock, m_io.data(),
                        static_cast<std::size_t>(hi - lo) * kBlock);
            for (int i = 0; i < c.count; ++i) ++c.reads[static_cast<std::size_t>(i)];
            long long d = 0;  // this read's shift from the chunk's first read
            if (c.reference.empty()) {
                c.reference = got;
            } else if (!Align(got.data(), c.reference.data(), static_cast<long long>(total) * 588, 2LL * margin * 588,
                              d)) {
                return;  // nothing to align it on: the read counts but gives nothing
            }
            ++c.shifts[d];
            if (!c.based && !m_anchor.empty()) {
                // Settled blocks just before the chunk, inside this read: they
                // say where the read really started.
                const long long at = static_cast<long long>(m_anchorFirst - (c.first - margin)) * 588;
                const long long n = static_cast<long long>(m_anchor.size() / 4);
                long long jitter = 0;
                if (at >= 0 && at + n <= static_cast<long long>(total) * 588 &&
                    Align(got.data() + at * 4, m_anchor.data(), n, n, jitter, true)) {
                    c.base = d - jitter;
                    c.based = true;
                }
            }
            c.held.emplace_back(d, std::move(got));
            if (!c.based) {
                // Half the reads of a jittery drive land exactly: the shift most
                // reads share is the true one. Two agreeing reads place a chunk
                // of a steady drive; once reads have disagreed, three, so that
                // two reads off by the same amount cannot place it wrongly.
                int best = 0;
                for (const auto& [shift, n] : c.shifts)
                    if (n > best) {
                        best = n;
                        c.base = shift;
                    }
                if (best < (c.shifts.size() > 1 ? 3 : 2)) return;
                c.based = true;
            }
            for (auto& [d, bytes] : c.held) {
                const long long j = d - c.base;  // this read's distance from the true position
                for (int i = 0; i < c.count; ++i) {
                    if (c.settled[static_cast<std::size_t>(i)]) continue;
                    const long long from = static_cast<long long>(margin + i) * 588 - j;
                    if (from < 0 || from + 588 > static_cast<long long>(total) * 588) continue;
                    c.Add(i, bytes.data() + from * 4, nullptr);
                }
            }
            c.held.clear();
            return;
        }
        const RecordReadError e = m_drive.GetScsiError();
        if (!OutsideDisc(e) && CRecordRun::IsFinalReadError(e)) {
            for (int i = 0; i < c.count; ++i) ++c.reads[static_cast<std::size_t>(i)];
            m_fatalStatus = status;
            return;
        }
        // A medium error in the chunk or its margins: block by block below,
        // so that only the blocks that fail are lost. Single reads cannot be
        // aligned, but a jittery drive lands exactly on half of them, and
        // only reads that agree settle a block.
    }
    // Block by block, to find the ones that fail.
    int status = 1;
    RecordReadError e;
    for (int i = 0; i < c.count; ++i) {
        const auto si = static_cast<std::size_t>(i);
        if (c.outside[si] || (c.settled[si] && pass > 0)) continue;
        status = ReadAudio(c.first + i, 1, m_io.data(), m_c2);
        if (status == 1) {
            ++c.reads[si];
            c.Add(i, m_io.data(), m_c2 ? m_io.data() + kBlock : nullptr);
            continue;
        }
        e = m_drive.GetScsiError();
        if (OutsideDisc(e)) {
            c.outside[si] = 1;
        } else {
            ++c.reads[si];
            if (CRecordRun::IsFinalReadError(e)) m_fatalStatus = status;
        }
    }
}

void CSecureReader::SecureSectors(int first, int count, std::uint8_t* out, std::vector<char>& suspicious)
{
    const bool burst = m_s.mode == SecureReadMode::Burst;
    const bool paranoia = m_s.mode == SecureReadMode::Paranoia;
    // Trusting the drive's C2 pointers, a read without C2 bits needs no other read to agree.
    const int needed = burst || (m_c2 && m_s.trustC2) ? 1 : m_s.agreeingReads;
    const int maxReads = burst ? 5 : 1 + m_s.maxRereads;
    std::vector<Chunk> chunks;
    const int chunkBlocks = paranoia ? kParanoiaChunk : kChunk;
    for (int at = first; at < first + count; at += chunkBlocks) {
        Chunk c;
        c.first = at;
        c.count = std::min(chunkBlocks, first + count - at);
        const auto n = static_cast<std::size_t>(c.count);
        c.blocks.resize(n);
        c.reads.assign(n, 0);
        c.outside.assign(n, 0);
        c.settled.assign(n, 0);
        chunks.push_back(std::move(c));
    }
    auto settle = [&](Chunk& c) {
        bool all = true;
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            if (c.settled[i]) continue;
            bool ok = c.outside[i] != 0;
            for (const auto& x : c.blocks[i])
                if (x.count >= needed && (!m_c2 || x.clean >= 1)) ok = true;
            // With C2: a read without C2 bits is confirmed by another read that
            // agrees with it on every byte that read does not flag.
            if (m_c2 && needed == 2 && !ok)
                for (const auto& x : c.blocks[i]) {
                    if (x.clean < 1) continue;
                    for (const auto& y : c.blocks[i]) {
                        if (&y == &x || y.c2.empty()) continue;
                        bool agree = true;
                        for (int k = 0; k < kBlock && agree; ++k)
                            agree = x.bytes[static_cast<std::size_t>(k)] == y.bytes[static_cast<std::size_t>(k)] ||
                                    (y.c2[static_cast<std::size_t>(k / 8)] & (0x80 >> (k % 8)));
                        ok = ok || agree;
                    }
                }
            if (burst && c.reads[i] > 0 && !c.blocks[i].empty()) ok = true;
            c.settled[i] = ok;
            all = all && ok;
        }
        return all;
    };
    for (int pass = 0; pass < maxReads; ++pass) {
        bool any = false;
        for (const Chunk& c : chunks)
            for (std::size_t i = 0; i < c.settled.size(); ++i)
                any = any || (!c.settled[i] && c.reads[i] < maxReads);
        if (!any) break;
        // Paranoia: a chunk's reads reach into its neighbours, so the cache
        // is judged for the whole window: none of it is held when it is read
        // again (a whole window read again needs nothing more when it is larger
        // than the cache).
        if (paranoia && pass > 0 && (pass >= needed || count < m_cacheBlocks + chunkBlocks))
            ReadElsewhere(first, count, first, count);
        for (Chunk& c : chunks) {
            bool need = false;
            for (std::size_t i = 0; i < c.settled.size(); ++i)
                need = need || (!c.settled[i] && c.reads[i] < maxReads);
            if (need) {
                const std::vector<int> before = c.reads;
                if (pass == 0 && !burst && !paranoia && TakeAhead(c)) continue;
                // Secure: a chunk is read again only once the drive's cache no
                // longer holds it; the chunks ahead are read for that, so the
                // time goes to blocks that are needed.
                if (pass > 0 && !burst && !paranoia) ReachPastCache(first, count, c.first, c.count);
                ReadChunk(c, pass);
                if (m_fatalStatus != 1) return;
                for (std::size_t i = 0; i < c.reads.size(); ++i)
                    if (c.reads[i] > before[i] && c.reads[i] > needed) m_reReads += c.reads[i] - before[i];
            }
            if (paranoia) {
                // The chunk's last blocks, once settled, place the next chunk's reads.
                settle(c);
                const int n = std::min(kParanoiaMargin, c.count);
                bool ready = true;
                for (int i = c.count - n; i < c.count && ready; ++i)
                    ready = c.settled[static_cast<std::size_t>(i)] && !c.outside[static_cast<std::size_t>(i)] &&
                            !c.blocks[static_cast<std::size_t>(i)].empty();
                if (ready && c.first + c.count - n >= m_anchorFirst) {
                    m_anchor.clear();
                    for (int i = c.count - n; i < c.count; ++i) {
                        const Chunk::Candidate* best = nullptr;
                        for (const auto& x : c.blocks[static_cast<std::size_t>(i)])
                            if (!best || x.count > best->count) best = &x;
                        m_anchor.insert(m_anchor.end(), best->bytes.begin(), best->bytes.end());
                    }
                    m_anchorFirst = c.first + c.count - n;
                }
            }
        }
        for (Chunk& c : chunks) settle(c);
    }
    // The copy kept: the majority read (reads without C2 bits first); silence when none came.
    // With C2 a read that came without C2 bits wins over any number of flagged ones.
    auto rank = [this](const Chunk::Candidate& x) {
        return std::make_tuple(m_c2 && x.clean > 0, x.count, x.clean);
    };
    for (const Chunk& c : chunks)
        for (int i = 0; i < c.count; ++i) {
            const auto si = static_cast<std::size_t>(i);
            std::uint8_t* dst = out + static_cast<std::size_t>(c.first - first + i) * kBlock;
            const Chunk::Candidate* best = nullptr;
            for (const auto& x : c.blocks[si])
                if (!best || rank(x) > rank(*best)) best = &x;
            if (best) std::memcpy(dst, best->bytes.data(), kBlock);
            else std::memset(dst, 0, kBlock);
            if (!c.settled[si]) suspicious[static_cast<std::size_t>(c.first - first + i)] = 1;
        }
}
