// AccurateRip checksums against the published vectors, the database's
// answers (published layouts and hostile ones), matching, and the lookup
// against a stand-in server on 127.0.0.1.
#include "CddbTestSupport.h"

#include <bncddb/AccurateRip.h>
#include <bncddb/DiscIds.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace bncddb;

namespace {

// Signal A: every sample -1. Signal B: word k = k * 2654435761 + 12345.
std::vector<std::uint8_t> Signal(char kind, int sectors)
{
    // A sector holds 2352 bytes, that is 588 stereo samples of 4 bytes.
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(sectors) * 2352);
    for (std::size_t k = 0; k < pcm.size() / 4; ++k) {
        // The product is cut to 32 bits, so signal B starts with 12345 and 2654448106 and wraps
        // from there on. A kind other than A or B gives silence.
        const std::uint32_t w = kind == 'A' ? 0xFFFFFFFFu : kind == 'B' ? static_cast<std::uint32_t>(k * 2654435761u + 12345u) : 0u;
        // The low byte goes first, so that the four bytes read as a little-endian word give w
        // again.
        for (int b = 0; b < 4; ++b) pcm[4 * k + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    return pcm;
}

// Fed in pieces that split samples, as reads of odd sizes would.
ArTrackChecksum Checksum(const std::vector<std::uint8_t>& pcm, bool first, bool last)
{
    // The sum is told the track's length in samples and whether the track is the first or the last
    // of the disc. 1001 bytes are 250 samples and one byte, so a sample is regularly split between
    // two Add calls and its bytes have to be carried over.
    ArTrackChecksum sum(pcm.size() / 4, first, last);
    for (std::size_t at = 0; at < pcm.size(); at += 1001) sum.Add(pcm.data() + at, std::min<std::size_t>(1001, pcm.size() - at));
    return sum;
}

// Turns pairs of hex digits into bytes and skips blanks between pairs. The pairs must be whole: a
// blank inside one breaks the conversion, and a single digit left at the end is dropped.
std::string Bytes(const char* hex)
{
    std::string out;
    for (const char* p = hex; p[0] && p[1];) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return out;
}

// A fingerprint that does not parse is reported as a test failure, but the test goes on with the
// key as it is.
ArDiscKey Key(const char* fingerprint)
{
    ArDiscKey key;
    EXPECT_TRUE(key.Parse(fingerprint)) << fingerprint;
    return key;
}

}  // namespace

TEST(AccurateRip, ChecksumsGiveThePublishedValues)
{
    // Signal A can be worked out by hand. Ten sectors are 5880 samples, each -1 and multiplied by
    // its position from 1. A middle track's V1 is minus 17290140 (the sum of 1 to 5880),
    // 0xfef82c64, and its V2 is -1 for each sample, -5880 or 0xffffe908. A first track counts from
    // sample 2940 on and a last one stops 2940 samples before its end, so for an only track just
    // sample 2940 remains: V1 is -2940 and V2 is -1.
    struct {
        char signal;
        int sectors;
        bool first, last;
        std::uint32_t v1, v2;
    } cases[] = {
        {'A', 10, false, false, 0xfef82c64, 0xffffe908},  // a middle track
        {'A', 10, true, false, 0xff3a18ae, 0xfffff483},   // the first
        {'A', 10, false, true, 0xffbe083a, 0xfffff484},   // the last
        {'A', 10, true, true, 0xfffff484, 0xffffffff},    // the only one
        {'B', 500, true, true, 0x5e3edae4, 0x4c793ba8},
        {'B', 500, true, false, 0x534b8756, 0x5b278a13},
        {'B', 500, false, false, 0x37f7e128, 0x3ff4d868},
        {'B', 500, false, true, 0x42eb34b6, 0x314689fd},
        {'0', 75, true, true, 0, 0},  // silence
    };
    for (const auto& c : cases) {
        const ArTrackChecksum sum = Checksum(Signal(c.signal, c.sectors), c.first, c.last);
        EXPECT_EQ(sum.V1(), c.v1) << c.signal << c.sectors << c.first << c.last;
        EXPECT_EQ(sum.V2(), c.v2) << c.signal << c.sectors << c.first << c.last;
        EXPECT_TRUE(sum.Complete());
    }
    // The frame 450 sum covers one sector and counts positions from 1 again: 1 to 588 add up to
    // 173166, and minus that is 0xfffd5b92.
    const ArTrackChecksum a = Checksum(Signal('A', 500), false, false);
    EXPECT_TRUE(a.HasFrame450());
    EXPECT_EQ(a.Frame450(), 0xfffd5b92u);
    EXPECT_EQ(Checksum(Signal('B', 500), true, true).Frame450(), 0x030a798au);
    // Sectors are counted from 0, so a track of 450 sectors ends with number 449 and has no frame
    // 450.
    EXPECT_FALSE(Checksum(Signal('B', 450), false, false).HasFrame450());

    // Bytes past the track's end are not counted; a track cut short is not complete.
    auto pcm = Signal('B', 10);
    // Both sums expect 9 of the 10 sectors; one is fed all 10 and the other exactly 9, and they
    // must agree.
    ArTrackChecksum longer(pcm.size() / 4 - 588, false, false), exact(pcm.size() / 4 - 588, false, false);
    longer.Add(pcm.data(), pcm.size());
    exact.Add(pcm.data(), pcm.size() - 2352);
    EXPECT_EQ(longer.V1(), exact.V1());
    ArTrackChecksum cut(pcm.size() / 4, false, false);
    // 1000 of the 23520 bytes that the sum was told to expect.
    cut.Add(pcm.data(), 1000);
    EXPECT_FALSE(cut.Complete());
}

TEST(AccurateRip, AnswersAreReadOrRefusedWhole)
{
    // The published answers (two blocks each).
    const ArDiscKey one = Key("001-000441fd-000883fb-020e8801");
    std::vector<ArBlock> blocks;
    std::string why;
    ASSERT_TRUE(ParseArAnswer(Bytes("01 fd410400 fb830800 01880e02 07 1e541627 6bcad507"
                                    "01 fd410400 fb830800 01880e02 06 86543480 00000000"),
                              one, blocks, &why))
        << why;
    ASSERT_EQ(blocks.size(), 2u);
    // A block is a track count byte, three 4-byte ids and 9 bytes for each track: confidence,
    // checksum and frame 450 checksum. Numbers are little-endian, so 1e 54 16 27 reads as
    // 0x2716541e.
    EXPECT_EQ(blocks[0].entries[0].confidence, 7);
    EXPECT_EQ(blocks[0].entries[0].crc, 0x2716541eu);
    EXPECT_EQ(blocks[0].entries[0].frame450, 0x07d5ca6bu);
    EXPECT_EQ(blocks[1].entries[0].crc, 0x80345486u);

    const ArDiscKey two = Key("002-0000f21c-00027ef8-05021002");
    // Two tracks make a block of 13 + 2 * 9 = 31 bytes, so this answer of two blocks has 62.
    const std::string published = Bytes("021cf20000f87e0200021002050c05c74f28a4f8973b142ef3c19cde0055"
                                        "dc021cf20000f87e02000210020507abf977dc0000000007c3d297dd00000000");
    ASSERT_TRUE(ParseArAnswer(published, two, blocks, &why)) << why;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].entries[1].confidence, 20);
    EXPECT_EQ(blocks[1].entries[1].crc, 0xdd97d2c3u);

    // Hostile answers: refused whole, nothing kept.
    struct {
        const char* what;
        std::string body;
    } refused[] = {
        {"empty", ""},
        {"cut off", published.substr(0, published.size() - 1)},
        {"a byte more", published + "x"},
        {"an html page", std::string("<html><body>Not here</body></html>") + std::string(97, ' ')},
        {"a block of another disc", published.substr(0, 31) + Bytes("021cf20000f87e0200021002060c05c74f28a4f8973b142ef3c19cde0055")},
        {"another track count", Bytes("03") + published.substr(1)},
    };
    for (const auto& r : refused) {
        // The list starts with one block in it, so finding it empty afterwards shows that the
        // parser cleared it and did not merely add nothing.
        blocks.assign(1, ArBlock{});
        why.clear();
        EXPECT_FALSE(ParseArAnswer(r.body, two, blocks, &why)) << r.what;
        EXPECT_TRUE(blocks.empty()) << r.what;
        EXPECT_FALSE(why.empty()) << r.what;
    }
}

TEST(AccurateRip, TracksMatchOnEitherVersion)
{
    const ArDiscKey two = Key("002-0000f21c-00027ef8-05021002");
    std::vector<ArBlock> blocks;
    ASSERT_TRUE(ParseArAnswer(Bytes("021cf20000f87e0200021002050c05c74f28a4f8973b142ef3c19cde0055"
                                    "dc021cf20000f87e02000210020507abf977dc0000000007c3d297dd00000000"),
                              two, blocks, nullptr));
    // In the first case V1 matches the first block's entry of confidence 12 and V2 the second
    // block's entry of confidence 7. The result names version 2 with confidence 7, while highest
    // is the greatest confidence of the track in any block, 12. A track without a match still
    // reports highest; a track the blocks do not have reports 0.
    struct {
        int track;
        std::uint32_t v1, v2;
        ArTrackResult::Status status;
        int version, confidence, highest;
    } cases[] = {
        {0, 0x284fc705, 0xdc77f9ab, ArTrackResult::kAccurate, 2, 7, 12},   // both match: v2 is named
        {1, 0x9cc1f32e, 0x11111111, ArTrackResult::kAccurate, 1, 20, 20},
        {1, 0x11111111, 0xdd97d2c3, ArTrackResult::kAccurate, 2, 7, 20},
        {0, 0x11111111, 0x22222222, ArTrackResult::kNotAccurate, 0, 0, 12},
        {2, 0x284fc705, 0xdc77f9ab, ArTrackResult::kNotPresent, 0, 0, 0},  // no such track
    };
    for (const auto& c : cases) {
        const ArTrackResult r = MatchArTrack(blocks, c.track, c.v1, c.v2);
        EXPECT_EQ(r.status, c.status) << c.track << " " << std::hex << c.v1;
        EXPECT_EQ(r.version, c.version) << c.track;
        EXPECT_EQ(r.confidence, c.confidence) << c.track;
        EXPECT_EQ(r.highest, c.highest) << c.track;
    }
    // An entry of checksum 0 and confidence 0 (a data track's slot) holds nothing.
    ArBlock empty;
    empty.disc = two;
    empty.entries = {{0, 0, 0}, {0, 0, 0}};
    // Both checksums are given as 0 here, so a plain comparison would call the empty entry a
    // match; it has to count as not present.
    EXPECT_EQ(MatchArTrack({empty}, 0, 0, 0).status, ArTrackResult::kNotPresent);
}

namespace {

// A disc stream of noise: track t covers [starts[t], starts[t + 1]) in samples.
struct ShiftDisc {
    std::vector<std::int64_t> starts;  // and the end of the last track
    std::vector<std::uint8_t> pcm;     // from sample starts[0]
    explicit ShiftDisc(const std::vector<int>& sectors, std::int64_t first = 150 * 588)
    {
        // Each bound is the previous one plus the track's length: {40, 8, 25} with the default
        // start gives 88200, 111720, 116424 and 131124. The last bound belongs to no track, which
        // is why Tracks() is one less than the size.
        starts.push_back(first);
        for (int n : sectors) starts.push_back(starts.back() + n * 588);
        pcm.resize(static_cast<std::size_t>(starts.back() - first) * 4);
        // A fixed seed makes the same noise on every run. It must not be 0, because the shifts and
        // exclusive-ors below would then yield only zeros.
        std::uint32_t x = 2463534242u;
        for (auto& b : pcm) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<std::uint8_t>(x);
        }
    }
    int Tracks() const { return static_cast<int>(starts.size()) - 1; }
    // Describes each track by start, length in samples, and whether it is the first or the last,
    // in the form ArShiftedSums takes.
    std::vector<ArShiftedSums::Track> Layout() const
    {
        std::vector<ArShiftedSums::Track> tracks;
        for (int t = 0; t < Tracks(); ++t)
            tracks.push_back({starts[static_cast<std::size_t>(t)],
                              static_cast<std::uint64_t>(starts[static_cast<std::size_t>(t) + 1] - starts[static_cast<std::size_t>(t)]),
                              t == 0, t == Tracks() - 1});
        return tracks;
    }
    // Track t's audio taken k samples later, silence outside the disc's audio.
    std::vector<std::uint8_t> Shifted(int t, int k) const
    {
        // With k = 1 output sample i is disc sample i + 1, and the last one comes from the next
        // track. Samples before the first track or after the last stay 0 from the fill of the
        // vector.
        const std::int64_t from = starts[static_cast<std::size_t>(t)] + k;
        const std::int64_t n = starts[static_cast<std::size_t>(t) + 1] - starts[static_cast<std::size_t>(t)];
        std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * 4, 0);
        for (std::int64_t i = 0; i < n; ++i) {
            const std::int64_t at = from + i - starts[0];
            if (at >= 0 && at < static_cast<std::int64_t>(pcm.size() / 4))
                std::copy_n(pcm.data() + at * 4, 4, out.data() + i * 4);
        }
        return out;
    }
    // Feeds track t's samples (and only them) in reads of `chunk` samples.
    void Feed(ArShiftedSums& sums, int t, std::size_t chunk) const
    {
        // Positions are absolute, while pcm begins at starts[0]; that is subtracted before the
        // index is multiplied by the 4 bytes of a sample. The last read is shortened to end at the
        // track's bound.
        const std::int64_t from = starts[static_cast<std::size_t>(t)], to = starts[static_cast<std::size_t>(t) + 1];
        for (std::int64_t at = from; at < to; at += static_cast<std::int64_t>(chunk)) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(chunk), to - at));
            sums.Add(at, pcm.data() + (at - starts[0]) * 4, n * 4);
        }
    }
};

}  // namespace

// Each shifted sum is compared with a checksum taken the long way: the audio is really moved and
// then run through ArTrackChecksum, so the two results come from separate calculations.
TEST(AccurateRip, ShiftedSumsEqualTheChecksumsOfShiftedAudio)
{
    // Long tracks (a middle summed as it goes by) and a short one (one window),
    // fed out of order in reads that do not fall on sector bounds.
    const ShiftDisc disc({40, 8, 25});
    ArShiftedSums sums(disc.Layout());
    // A read of 1777 samples is three sectors and 13 samples, so the read bounds drift across the
    // sector bounds. Track 2 comes before its neighbours, which shows that the order of the tracks
    // does not matter.
    for (int t : {2, 0, 1}) disc.Feed(sums, t, 1777);
    for (int t = 0; t < disc.Tracks(); ++t) {
        ASSERT_TRUE(sums.Ready(t)) << t;
        // 2940 samples, five sectors, is the greatest shift in either direction; the values next
        // to the limits and to 0 catch sums that are off by one sample.
        for (int k : {-2940, -2939, -1164, -1, 0, 1, 6, 667, 2000, 2939, 2940}) {
            const ArTrackChecksum c = Checksum(disc.Shifted(t, k), t == 0, t == disc.Tracks() - 1);
            EXPECT_EQ(sums.V1(t, k), c.V1()) << "track " << t << " shift " << k;
        }
    }
    EXPECT_EQ(sums.V1(0, 2941), 0u);  // out of range
    // One track alone: its neighbours' samples are missing, so nothing shifted can be told;
    // a disc of one track needs nothing but itself.
    ArShiftedSums alone(disc.Layout());
    // Track 1 lies in the middle, so its shifted sums need samples of both neighbours. Tracks 0
    // and 2 are not ready because they were not read at all.
    disc.Feed(alone, 1, 4096);
    for (int t = 0; t < disc.Tracks(); ++t) EXPECT_FALSE(alone.Ready(t)) << t;
    const ShiftDisc single({30});
    ArShiftedSums one(single.Layout());
    single.Feed(one, 0, 588);
    ASSERT_TRUE(one.Ready(0));
    // The 700 samples in front of the only track lie outside the disc and count as silence, just
    // as Shifted fills them with zeros.
    EXPECT_EQ(one.V1(0, -700), Checksum(single.Shifted(0, -700), true, true).V1());
    // A read that skips part of a track's middle leaves it not ready until it is read again from its start.
    ArShiftedSums gap(disc.Layout());
    disc.Feed(gap, 0, 588);
    disc.Feed(gap, 1, 588);
    // Sector 10 of track 2, which has 25 sectors: the ten before it have not been read.
    const std::int64_t from = disc.starts[2] + 10 * 588;
    gap.Add(from, disc.pcm.data() + (from - disc.starts[0]) * 4, 588 * 4);
    EXPECT_FALSE(gap.Ready(2));
    disc.Feed(gap, 2, 588);
    EXPECT_TRUE(gap.Ready(2));
}

TEST(AccurateRip, PressingOffsetIsTheShiftMostTracksAgreeOn)
{
    // Four tracks of equal length and one damaged entry: three tracks agree on a shift, and that
    // must be enough to name it.
    const ShiftDisc disc({30, 30, 30, 30});
    ArShiftedSums sums(disc.Layout());
    for (int t = 0; t < disc.Tracks(); ++t) disc.Feed(sums, t, 5000);
    // The database holds another pressing: its audio lies 694 samples later
    // than this disc's; track 3's entry belongs to a damaged rip.
    ArBlock block;
    block.disc.tracks = disc.Tracks();
    for (int t = 0; t < disc.Tracks(); ++t) {
        const ArTrackChecksum c = Checksum(disc.Shifted(t, 694), t == 0, t == disc.Tracks() - 1);
        // The confidences are 3, 4, 5 and 6, different for each track, so the check below can tell
        // whether a result took the entry of its own track. Flipping one bit spoils the third
        // entry.
        block.entries.push_back({t + 3, t == 2 ? c.V1() ^ 1 : c.V1(), 0});
    }
    std::vector<ArTrackResult> results(4);
    // At shift 0 nothing matches, and the check that follows makes sure of it; otherwise the
    // search would not have to find anything.
    for (int t = 0; t < 4; ++t) results[static_cast<std::size_t>(t)] = MatchArTrack({block}, t, sums.V1(t, 0), 0);
    for (const ArTrackResult& r : results) EXPECT_EQ(r.status, ArTrackResult::kNotAccurate);
    int offset = 0;
    // The list names the database entry for each track, here one to one, and -1 further down means
    // that a track has none. The return value is the number of tracks that match at the shift
    // found. Only their results are rewritten; the damaged track stays not accurate with offset 0.
    EXPECT_EQ(FindArPressingOffset({block}, sums, {0, 1, 2, 3}, results, &offset), 3);
    EXPECT_EQ(offset, 694);
    for (int t = 0; t < 4; ++t) {
        const ArTrackResult& r = results[static_cast<std::size_t>(t)];
        EXPECT_EQ(r.status, t == 2 ? ArTrackResult::kNotAccurate : ArTrackResult::kAccurate) << t;
        EXPECT_EQ(r.pressingOffset, t == 2 ? 0 : 694) << t;
        if (t != 2) {
            EXPECT_EQ(r.confidence, t + 3);
        }
    }
    // Entries of another disc's layout (no entry for a track) and a database that matches nothing.
    std::vector<ArTrackResult> none(4);
    EXPECT_EQ(FindArPressingOffset({block}, sums, {-1, -1, -1, -1}, none, &offset), 0);
    ArBlock other = block;
    // Flipping the top bit of all four checksums leaves no shift on which the tracks could agree.
    for (ArEntry& e : other.entries) e.crc ^= 0x80000000u;
    EXPECT_EQ(FindArPressingOffset({other}, sums, {0, 1, 2, 3}, none, &offset), 0);
}

TEST(AccurateRip, Frame450ShiftsFindTheReadOffset)
{
    // 470 sectors put sector 450 well inside the first track, so that shifting it reaches neither
    // end.
    const ShiftDisc disc({470, 10});
    const std::int64_t track = disc.starts[0];
    // Sectors 444 to 455 of the track as a drive reads them.
    const std::int64_t at = track + 444 * 588;
    const std::uint8_t* pcm = disc.pcm.data() + (at - disc.starts[0]) * 4;
    const std::size_t bytes = 12 * 2352;
    // The audio read holds six sectors before sector 450 and five after it. A window can therefore
    // move 6 * 588 = 3528 samples back and 5 * 588 = 2940 forward, and both limits are tried. The
    // result must hold the one shift and no other.
    for (int k : {-3528, -1164, 0, 6, 667, 2940}) {
        const ArTrackChecksum c = Checksum(disc.Shifted(0, k), true, false);
        ASSERT_TRUE(c.HasFrame450());
        EXPECT_EQ(ArFrame450Shifts(pcm, bytes, at, track, c.Frame450(), 3528), std::vector<int>{k}) << k;
    }
    // Shifts whose window leaves the audio read are not tried; 0 matches nothing.
    const ArTrackChecksum far = Checksum(disc.Shifted(0, 3528), true, false);
    EXPECT_TRUE(ArFrame450Shifts(pcm, bytes, at, track, far.Frame450(), 3528).empty());
    EXPECT_TRUE(ArFrame450Shifts(pcm, bytes, at, track, 0, 3528).empty());
    // 100 bytes are less than the one sector of 2352 bytes that a window needs.
    EXPECT_TRUE(ArFrame450Shifts(pcm, 100, at, track, far.Frame450(), 3528).empty());
}

TEST(AccurateRip, FingerprintsAndAddresses)
{
    // The bad forms include a last id one digit short, track counts of 0 and 100, upper-case hex
    // digits and a wrong separator.
    for (const char* bad : {"", "015-001b9178-014be24e-b40d2d0", "000-001b9178-014be24e-b40d2d0f",
                            "100-001b9178-014be24e-b40d2d0f", "015-001B9178-014be24e-b40d2d0f", "015_001b9178-014be24e-b40d2d0f"}) {
        ArDiscKey key;
        EXPECT_FALSE(key.Parse(bad)) << bad;
    }
    const ArDiscKey key = Key("015-001b9178-014be24e-b40d2d0f");
    EXPECT_EQ(key.Fingerprint(), "015-001b9178-014be24e-b40d2d0f");
    // The three directories are the last digits of the first id, the last one first: 0000f21c
    // gives c/1/2 and 0002189a gives a/9/8. The slash at the end of the server address must not be
    // doubled.
    EXPECT_EQ(ArAnswerUrl("http://db.example/accuraterip/", Key("002-0000f21c-00027ef8-05021002")),
              "http://db.example/accuraterip/c/1/2/dBAR-002-0000f21c-00027ef8-05021002.bin");
    EXPECT_EQ(ArAnswerUrl(kArDefaultServer, Key("004-0002189a-00087f33-1f02e004")),
              "http://www.accuraterip.com/accuraterip/a/9/8/dBAR-004-0002189a-00087f33-1f02e004.bin");
}

TEST(AccurateRip, LookupAgainstAStandIn)
{
    const std::string root = testfiles::MakeTempDir("ar-root");
    // Stores an answer below the server's root at the very path the client will ask for. A sidecar
    // is a second file with the same name plus a suffix.
    auto put = [&root](const ArDiscKey& key, const std::string& body, const char* sidecar = nullptr,
                       const std::string& sidecarText = "") {
        const std::string url = ArAnswerUrl("", key);  // "/c/1/2/dBAR-….bin"
        const std::string path = root + url;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testfiles::WriteFile(path, body);
        if (sidecar) testfiles::WriteFile(path + sidecar, sidecarText);
    };
    const std::string published = Bytes("021cf20000f87e0200021002050c05c74f28a4f8973b142ef3c19cde0055"
                                        "dc021cf20000f87e02000210020507abf977dc0000000007c3d297dd00000000");
    // The first ids differ in their last digits, so every key leads to a directory of its own.
    // Nothing is stored for the key called missing.
    const ArDiscKey found = Key("002-0000f21c-00027ef8-05021002");
    const ArDiscKey missing = Key("002-0000f21d-00027ef8-05021002");
    const ArDiscKey failing = Key("002-0000f21e-00027ef8-05021002");
    const ArDiscKey cut = Key("002-0000f21f-00027ef8-05021002");
    const ArDiscKey huge = Key("002-0000f220-00027ef8-05021002");
    const ArDiscKey other = Key("002-0000f221-00027ef8-05021002");
    put(found, published);
    put(failing, "busy", ".status", "503");
    put(cut, published, ".cut", "");
    // 5 << 20 is 5242880 bytes, which has to be above the size cap in force; the lookup must then
    // report the "larger than" text that HttpGet makes.
    put(huge, std::string(std::size_t{5} << 20, '\0'));
    // The file is found under this key's path, but the ids in its blocks are those of 0000f21c, so
    // the lookup has to compare them with the key.
    put(other, published);  // blocks for another disc

    cddbtest::Server server("{\"root\": \"" + root + "\"}", "file_server.py");
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());
    HttpGetRequest request;
    request.userAgent = "Trovast-test";
    request.totalSeconds = 10;
    std::vector<ArBlock> blocks;
    std::string why;
    EXPECT_EQ(LookUpAccurateRip(address, found, request, blocks, &why), ArLookup::kFound) << why;
    EXPECT_EQ(blocks.size(), 2u);
    // A disc without a file is an ordinary outcome with a status of its own, not a failure.
    EXPECT_EQ(LookUpAccurateRip(address, missing, request, blocks, &why), ArLookup::kNotInDatabase);
    struct {
        const ArDiscKey* key;
        const char* reason;
    } failures[] = {
        {&failing, "status 503"},
        {&cut, ""},
        {&huge, "larger than"},
        {&other, "another disc"},
    };
    // The list still holds the two blocks of the successful lookup or what a later one left, and
    // every failure has to leave it empty and give a reason.
    for (const auto& f : failures) {
        why.clear();
        EXPECT_EQ(LookUpAccurateRip(address, *f.key, request, blocks, &why), ArLookup::kFailed) << f.key->Fingerprint();
        EXPECT_TRUE(blocks.empty());
        EXPECT_NE(why.find(f.reason), std::string::npos) << why;
        EXPECT_FALSE(why.empty());
    }
    // The request names the program.
    EXPECT_NE(server.Get(1).head.find("User-Agent: Trovast-test"), std::string::npos);
    // Nothing listening: a failure, not a hang.
    why.clear();
    EXPECT_EQ(LookUpAccurateRip("http://127.0.0.1:1", found, request, blocks, &why), ArLookup::kFailed);
    EXPECT_FALSE(why.empty());
}
