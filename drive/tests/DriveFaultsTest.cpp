// The virtual drive's faults: what READ CD returns compared with the image,
// the cache, the delays, and the fault statements in images and their refusals.
#include "DriveRig.h"

#include <bnacmd/DriveFaults.h>
#include <bncommon/Clock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "../src/VirtualDriveSense.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr int kBlocks = 3000;  // one audio track of 40 s

std::shared_ptr<CDiscImage> Disc() { return CDiscImage::Synthetic({CDiscImage::SyntheticTrack{kBlocks, false, 0, {}, 1}}); }

// The image's samples [sample, sample + n*588) as bytes; silence outside the disc.
Bytes ImageSamples(long long sample, int blocks)
{
    Bytes out(static_cast<std::size_t>(blocks) * 2352, 0);
    std::uint8_t sector[2352];
    for (std::size_t i = 0; i < out.size() / 4; ++i) {
        const long long s = sample + static_cast<long long>(i);
        if (s < 0 || s >= static_cast<long long>(kBlocks) * 588) continue;
        CDiscImage::SyntheticAudio(static_cast<int>(s / 588), sector);
        std::memcpy(&out[i * 4], sector + (s % 588) * 4, 4);
    }
    return out;
}

struct ReadResult {
    ScsiSense sense{0, 0, 0};
    Bytes audio, c2;
};

// READ CD of audio; errorField 1 asks for the 294 bytes of C2 pointers.
ReadResult ReadCd(CVirtualDrive& d, int lba, int count, int errorField = 0)
{
    const std::uint32_t stride = 2352 + (errorField == 1 ? 294 : 0);
    Bytes buf(static_cast<std::size_t>(count) * stride);
    std::uint8_t cdb[12] = {0xBE, 0x04, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(count),
                            static_cast<std::uint8_t>(0x10 | errorField << 1), 0, 0};
    vdrive::PutBe32(cdb + 2, static_cast<std::uint32_t>(lba));
    ScsiRequest r;
    r.cdb = cdb;
    r.cdbLen = 12;
    r.buffer = buf.data();
    r.length = static_cast<std::uint32_t>(buf.size());
    r.direction = ScsiDirection::In;
    const ScsiReply reply = d.Execute(r);
    ReadResult out;
    if (reply.status != 0) {
        out.sense = ScsiSense{static_cast<std::uint8_t>(reply.sense[2] & 0x0F), reply.sense[12], reply.sense[13]};
        return out;
    }
    for (int i = 0; i < count; ++i) {
        const std::uint8_t* p = buf.data() + static_cast<std::size_t>(i) * stride;
        out.audio.insert(out.audio.end(), p, p + 2352);
        if (errorField == 1) out.c2.insert(out.c2.end(), p + 2352, p + 2352 + 294);
    }
    return out;
}

std::shared_ptr<CVirtualDrive> Faulty(const std::string& text)
{
    auto drive = std::make_shared<CVirtualDrive>(Disc());
    DriveFaults f;
    std::string error;
    EXPECT_TRUE(ParseDriveFaults(text, f, error)) << error;
    drive->SetFaults(f);
    return drive;
}

// Bytes that differ, as a set of indexes.
std::set<std::size_t> Differences(const Bytes& a, const Bytes& b)
{
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i]) out.insert(i);
    return out;
}

std::set<std::size_t> C2Bytes(const Bytes& c2, std::size_t block)
{
    std::set<std::size_t> out;
    for (std::size_t k = 0; k < 2352; ++k)
        if (c2[block * 294 + k / 8] & (0x80 >> (k % 8))) out.insert(block * 2352 + k);
    return out;
}

}  // namespace

// Offsets: positive means data from that many samples earlier than asked;
// lead-in and lead-out answer only with overread.
TEST(DriveFaults, ReadOffsetShiftsTheAudioAndOverreadDecidesTheEnds)
{
    struct Case {
        const char* faults;
        int lba, count;
        long long expectSample;  // where the delivered audio starts on the disc; -1: refused
    } cases[] = {
        {"OFFSET 6", 10, 5, 10 * 588 - 6},
        {"OFFSET +667", 10, 5, 10 * 588 - 667},
        {"OFFSET -1164", 10, 5, 10 * 588 + 1164},
        {"OFFSET 2000", 0, 3, -2000},                              // the lead-in part is silence
        {"OFFSET 2000", kBlocks, 1, -1},                           // no overread: the lead-out is refused
        {"OFFSET 2000 OVERREAD", kBlocks, 4, kBlocks * 588 - 2000},  // the end of the audio, then silence
        {"OFFSET -1164", -1, 1, -1},
        {"OFFSET -1164 OVERREAD", -3, 3, -3 * 588 + 1164},
        {"OFFSET -1164 OVERREAD", kBlocks - 2, 2, (kBlocks - 2) * 588 + 1164},
    };
    for (const Case& c : cases) {
        auto d = Faulty(c.faults);
        const ReadResult r = ReadCd(*d, c.lba, c.count);
        SCOPED_TRACE(std::string(c.faults) + " at " + std::to_string(c.lba));
        if (c.expectSample == -1) {
            EXPECT_EQ(r.sense.key, 0x05);
            EXPECT_EQ(r.sense.asc, 0x21);
            continue;
        }
        ASSERT_EQ(r.sense.key, 0);
        EXPECT_TRUE(r.audio == ImageSamples(c.expectSample, c.count));
    }
}

TEST(DriveFaults, JitterMovesReadsThatDoNotContinueThePreviousOne)
{
    auto d = Faulty("JITTER 300\nSEED 7");
    std::set<long long> shifts;
    for (int i = 0; i < 40; ++i) {
        const int lba = 100 + 50 * (i % 5);
        const ReadResult r = ReadCd(*d, lba, 3);
        ASSERT_EQ(r.sense.key, 0);
        const Bytes around = ImageSamples(lba * 588LL - 300, 4);
        long long found = -99999;
        for (long long s = -300; s <= 300 && found == -99999; ++s)
            if (std::memcmp(r.audio.data(), around.data() + (s + 300) * 4, r.audio.size()) == 0) found = s;
        ASSERT_NE(found, -99999) << "read " << i << " is not the audio shifted by at most 300 samples";
        shifts.insert(found);
        // The read that continues it keeps its position.
        const ReadResult next = ReadCd(*d, lba + 3, 2);
        EXPECT_TRUE(next.audio == ImageSamples((lba + 3) * 588LL + found, 2));
    }
    EXPECT_TRUE(shifts.count(0));  // many reads land exactly
    EXPECT_GT(shifts.size(), 5u);  // the others anywhere in the range
}

// Damaged blocks: what each kind returns on repeated reads, and the C2
// pointers that mark (some of) the wrong bytes.
TEST(DriveFaults, DamagedBlocksAndTheirC2Pointers)
{
    const Bytes image = ImageSamples(200 * 588LL, 4);
    {  // consistently wrong: the same wrong bytes every time, only in the damaged block, all marked
        auto d = Faulty("DAMAGE 201 1 WRONG; C2");
        const ReadResult a = ReadCd(*d, 200, 4, 1), b = ReadCd(*d, 200, 4, 1);
        ASSERT_EQ(a.sense.key, 0);
        EXPECT_TRUE(a.audio == b.audio);
        const auto diff = Differences(a.audio, image);
        ASSERT_FALSE(diff.empty());
        EXPECT_GE(*diff.begin(), 2352u);
        EXPECT_LT(*diff.rbegin(), 2u * 2352);
        EXPECT_EQ(C2Bytes(a.c2, 1), diff);
        EXPECT_TRUE(C2Bytes(a.c2, 0).empty());
    }
    {  // flaky, every read wrong, no cache: different each time; half the C2 bits missing
        auto d = Faulty("DAMAGE 202 1 FLAKY; FLAKYREADS 100; C2 MISS 50");
        std::set<Bytes> seen;
        std::size_t wrongBytes = 0, marked = 0;
        for (int i = 0; i < 10; ++i) {
            const ReadResult r = ReadCd(*d, 200, 4, 1);
            seen.insert(r.audio);
            const auto diff = Differences(r.audio, image);
            const auto c2 = C2Bytes(r.c2, 2);
            for (std::size_t k : c2) EXPECT_TRUE(diff.count(k)) << "a C2 bit on a right byte";
            wrongBytes += diff.size();
            marked += c2.size();
        }
        EXPECT_EQ(seen.size(), 10u);
        EXPECT_GT(marked, wrongBytes / 4);
        EXPECT_LT(marked, wrongBytes * 3 / 4);
    }
    {  // flaky by default: some reads right, some wrong
        auto d = Faulty("DAMAGE 202 1 FLAKY");
        int right = 0;
        for (int i = 0; i < 20; ++i) right += ReadCd(*d, 200, 4).audio == image;
        EXPECT_GT(right, 2);
        EXPECT_LT(right, 18);
    }
    {  // unreadable: a medium error with the block's address, after the delay
        CBnManualClock clock;
        BnSetClock(&clock);
        auto d = Faulty("DAMAGE 00:02:53 2 UNREADABLE; ERRORDELAY 500");  // blocks 203, 204
        const ReadResult r = ReadCd(*d, 200, 4);
        EXPECT_EQ(r.sense.key, 0x03);
        EXPECT_EQ(r.sense.asc, 0x11);
        EXPECT_EQ(clock.Slept(), 500u);
        EXPECT_EQ(ReadCd(*d, 200, 3).sense.key, 0);  // the blocks before it read
        BnSetClock(nullptr);
    }
    {  // a drive without C2 pointers refuses the error field
        auto d = Faulty("DAMAGE 202 1 FLAKY");
        EXPECT_EQ(ReadCd(*d, 200, 1, 1).sense.asc, 0x24);
    }
}

// The cache answers a re-read with the same (wrong) data until the cache's
// size was read elsewhere or a FUA read went past it.
TEST(DriveFaults, CacheKeepsAFlakyReadUntilEvictedOrBypassed)
{
    auto d = Faulty("DAMAGE 500 1 FLAKY; FLAKYREADS 100; CACHE 64 FUA");
    const Bytes first = ReadCd(*d, 498, 4).audio;
    EXPECT_TRUE(ReadCd(*d, 498, 4).audio == first);  // from the cache
    ReadCd(*d, 1000, 26);  // with block 501, 27 blocks: less than 64 KiB read since block 500
    EXPECT_TRUE(ReadCd(*d, 499, 2).audio == Bytes(first.begin() + 2352, first.begin() + 3 * 2352));
    ReadCd(*d, 2000, 1);  // now 64 KiB read since the flaky block
    const Bytes afterEviction = ReadCd(*d, 498, 4).audio;
    EXPECT_FALSE(afterEviction == first);
    // READ(10) with FUA of the block, as audio in 2048-byte blocks it fails, but the cache lets go.
    Bytes buf(2048);
    std::uint8_t cdb[10] = {0x28, 0x08, 0, 0, 0x01, 0xF4, 0, 0, 1, 0};
    ScsiRequest r;
    r.cdb = cdb;
    r.cdbLen = 10;
    r.buffer = buf.data();
    r.length = 2048;
    r.direction = ScsiDirection::In;
    d->Execute(r);
    EXPECT_FALSE(ReadCd(*d, 498, 4).audio == afterEviction);

    // MODE SENSE(10) of page 2Ah: the buffer is the cache; DPOFUA set; no C2 pointers.
    Bytes page(64);
    std::uint8_t sense[10] = {0x5A, 0x08, 0x2A, 0, 0, 0, 0, 0, 64, 0};
    ScsiRequest m;
    m.cdb = sense;
    m.cdbLen = 10;
    m.buffer = page.data();
    m.length = 64;
    m.direction = ScsiDirection::In;
    ASSERT_EQ(d->Execute(m).status, 0);
    EXPECT_EQ(page[3], 0x10);
    EXPECT_EQ(page[8 + 12] << 8 | page[8 + 13], 64);
    EXPECT_EQ(page[8 + 5] & 0x10, 0);
    auto c2 = Faulty("C2");
    ASSERT_EQ(c2->Execute(m).status, 0);
    EXPECT_EQ(page[8 + 5] & 0x10, 0x10);
    EXPECT_EQ(page[3], 0x00);
}

TEST(DriveFaults, SlowDriveWaitsOnTheClockAndScatterIsDeterministic)
{
    CBnManualClock clock;
    BnSetClock(&clock);
    auto d = Faulty("SPEED 8; SPINUP 1500");
    ReadCd(*d, 0, 27);
    ReadCd(*d, 27, 27);
    // 54 blocks at 8x (1666 us each) plus the spin-up once.
    EXPECT_EQ(clock.Slept(), 1500u + 54u * 1666u / 1000u);
    BnSetClock(nullptr);

    auto a = Faulty("SCATTER 1 FLAKY; SEED 3"), b = Faulty("SCATTER 1 FLAKY; SEED 3"), c = Faulty("SCATTER 1 FLAKY; SEED 4");
    EXPECT_EQ(a->DamagedBlocks().size(), 30u);
    EXPECT_EQ(a->DamagedBlocks(), b->DamagedBlocks());
    EXPECT_NE(a->DamagedBlocks(), c->DamagedBlocks());
    for (int i = 0; i < 30; ++i) EXPECT_TRUE(ReadCd(*a, i * 100, 27).audio == ReadCd(*b, i * 100, 27).audio);
}

TEST(DriveFaults, StatementsInImagesAndTheirRefusals)
{
    const std::string dir = testfiles::MakeTempDir("faults");
    testfiles::WriteFile(dir + "/d.txt", "AUDIO 100\nFAULT offset -6\nFAULT JITTER 20\nFAULT DAMAGE 5 2 WRONG\n");
    std::string error;
    auto disc = CDiscImage::Load(dir + "/d.txt", error);
    ASSERT_TRUE(disc) << error;
    EXPECT_EQ(disc->Faults().offset, -6);
    EXPECT_EQ(disc->Faults().jitter, 20);
    ASSERT_EQ(disc->Faults().damage.size(), 1u);
    EXPECT_EQ(disc->Faults().damage[0].kind, DamageKind::Wrong);
    EXPECT_EQ(CVirtualDrive(disc).DamagedBlocks().size(), 2u);

    testfiles::WriteFile(dir + "/a.bin", std::string(2352 * 10, '\1'));
    testfiles::WriteFile(dir + "/a.cue", "REM FAULT CACHE 2048\nREM GENRE x\nFILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n"
                                         "REM FAULT C2 MISS 50\nINDEX 01 00:00:00\n");
    disc = CDiscImage::Load(dir + "/a.cue", error);
    ASSERT_TRUE(disc) << error;
    EXPECT_EQ(disc->Faults().cacheKiB, 2048);
    EXPECT_TRUE(disc->Faults().c2);
    EXPECT_EQ(disc->Faults().c2MissPercent, 50);

    testfiles::WriteFile(dir + "/bad.cue", "REM FAULT OFFSET 3001\nFILE \"a.bin\" BINARY\n");
    EXPECT_FALSE(CDiscImage::Load(dir + "/bad.cue", error));
    EXPECT_EQ(error, dir + "/bad.cue:1: OFFSET needs samples between -3000 and 3000");

    const char* hostile[] = {
        "OFFSET", "OFFSET 1e3", "OFFSET -3001", "OFFSET 5 UNDERREAD", "OFFSET 99999999999999999999",
        "JITTER -1", "DAMAGE 5 0 WRONG", "DAMAGE 5 2 BROKEN", "DAMAGE -5 2 WRONG", "DAMAGE 00:60:00 1 WRONG",
        "SCATTER 101 FLAKY", "SCATTER 1..0 FLAKY", "SCATTER nan FLAKY", "C2 MISS", "C2 MISS 150", "CACHE -1",
        "CACHE 65537", "CACHE 64 FAST", "SPEED 0", "DELAY +5", "FLAKYREADS 0", "SEED -1", "NOISE 3",
    };
    for (const char* text : hostile) {
        DriveFaults f;
        EXPECT_FALSE(ParseDriveFaults(text, f, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    DriveFaults f;
    ASSERT_TRUE(ParseDriveFaults("offset 667 overread;;\n jitter 300 ; scatter 0.1% unreadable", f, error)) << error;
    EXPECT_EQ(f.offset, 667);
    EXPECT_TRUE(f.overread);
    EXPECT_EQ(f.jitter, 300);
    EXPECT_DOUBLE_EQ(f.scatterPercent, 0.1);
    EXPECT_EQ(f.scatterKind, DamageKind::Unreadable);
}
