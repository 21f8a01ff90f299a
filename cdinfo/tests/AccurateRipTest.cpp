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
    std::vector<std::uint8_t> pcm(static_cast<std::size_t>(sectors) * 2352);
    for (std::size_t k = 0; k < pcm.size() / 4; ++k) {
        const std::uint32_t w = kind == 'A' ? 0xFFFFFFFFu : kind == 'B' ? static_cast<std::uint32_t>(k * 2654435761u + 12345u) : 0u;
        for (int b = 0; b < 4; ++b) pcm[4 * k + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    return pcm;
}

// Fed in pieces that split samples, as reads of odd sizes would.
ArTrackChecksum Checksum(const std::vector<std::uint8_t>& pcm, bool first, bool last)
{
    ArTrackChecksum sum(pcm.size() / 4, first, last);
    for (std::size_t at = 0; at < pcm.size(); at += 1001) sum.Add(pcm.data() + at, std::min<std::size_t>(1001, pcm.size() - at));
    return sum;
}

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

ArDiscKey Key(const char* fingerprint)
{
    ArDiscKey key;
    EXPECT_TRUE(key.Parse(fingerprint)) << fingerprint;
    return key;
}

}  // namespace

TEST(AccurateRip, ChecksumsGiveThePublishedValues)
{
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
    const ArTrackChecksum a = Checksum(Signal('A', 500), false, false);
    EXPECT_TRUE(a.HasFrame450());
    EXPECT_EQ(a.Frame450(), 0xfffd5b92u);
    EXPECT_EQ(Checksum(Signal('B', 500), true, true).Frame450(), 0x030a798au);
    EXPECT_FALSE(Checksum(Signal('B', 450), false, false).HasFrame450());

    // Bytes past the track's end are not counted; a track cut short is not complete.
    auto pcm = Signal('B', 10);
    ArTrackChecksum longer(pcm.size() / 4 - 588, false, false), exact(pcm.size() / 4 - 588, false, false);
    longer.Add(pcm.data(), pcm.size());
    exact.Add(pcm.data(), pcm.size() - 2352);
    EXPECT_EQ(longer.V1(), exact.V1());
    ArTrackChecksum cut(pcm.size() / 4, false, false);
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
    EXPECT_EQ(blocks[0].entries[0].confidence, 7);
    EXPECT_EQ(blocks[0].entries[0].crc, 0x2716541eu);
    EXPECT_EQ(blocks[0].entries[0].frame450, 0x07d5ca6bu);
    EXPECT_EQ(blocks[1].entries[0].crc, 0x80345486u);

    const ArDiscKey two = Key("002-0000f21c-00027ef8-05021002");
    const std::string whipper = Bytes("021cf20000f87e0200021002050c05c74f28a4f8973b142ef3c19cde0055"
                                      "dc021cf20000f87e02000210020507abf977dc0000000007c3d297dd00000000");
    ASSERT_TRUE(ParseArAnswer(whipper, two, blocks, &why)) << why;
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].entries[1].confidence, 20);
    EXPECT_EQ(blocks[1].entries[1].crc, 0xdd97d2c3u);

    // Hostile answers: refused whole, nothing kept.
    struct {
        const char* what;
        std::string body;
    } refused[] = {
        {"empty", ""},
        {"cut off", whipper.substr(0, whipper.size() - 1)},
        {"a byte more", whipper + "x"},
        {"an html page", std::string("<html><body>Not here</body></html>") + std::string(97, ' ')},
        {"a block of another disc", whipper.substr(0, 31) + Bytes("021cf20000f87e0200021002060c05c74f28a4f8973b142ef3c19cde0055")},
        {"another track count", Bytes("03") + whipper.substr(1)},
    };
    for (const auto& r : refused) {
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
    EXPECT_EQ(MatchArTrack({empty}, 0, 0, 0).status, ArTrackResult::kNotPresent);
}

TEST(AccurateRip, FingerprintsAndAddresses)
{
    for (const char* bad : {"", "015-001b9178-014be24e-b40d2d0", "000-001b9178-014be24e-b40d2d0f",
                            "100-001b9178-014be24e-b40d2d0f", "015-001B9178-014be24e-b40d2d0f", "015_001b9178-014be24e-b40d2d0f"}) {
        ArDiscKey key;
        EXPECT_FALSE(key.Parse(bad)) << bad;
    }
    const ArDiscKey key = Key("015-001b9178-014be24e-b40d2d0f");
    EXPECT_EQ(key.Fingerprint(), "015-001b9178-014be24e-b40d2d0f");
    EXPECT_EQ(ArAnswerUrl("http://db.example/accuraterip/", Key("002-0000f21c-00027ef8-05021002")),
              "http://db.example/accuraterip/c/1/2/dBAR-002-0000f21c-00027ef8-05021002.bin");
    EXPECT_EQ(ArAnswerUrl(kArDefaultServer, Key("004-0002189a-00087f33-1f02e004")),
              "http://www.accuraterip.com/accuraterip/a/9/8/dBAR-004-0002189a-00087f33-1f02e004.bin");
}

TEST(AccurateRip, LookupAgainstAStandIn)
{
    const std::string root = testfiles::MakeTempDir("ar-root");
    auto put = [&root](const ArDiscKey& key, const std::string& body, const char* sidecar = nullptr,
                       const std::string& sidecarText = "") {
        const std::string url = ArAnswerUrl("", key);  // "/c/1/2/dBAR-….bin"
        const std::string path = root + url;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testfiles::WriteFile(path, body);
        if (sidecar) testfiles::WriteFile(path + sidecar, sidecarText);
    };
    const std::string whipper = Bytes("021cf20000f87e0200021002050c05c74f28a4f8973b142ef3c19cde0055"
                                      "dc021cf20000f87e02000210020507abf977dc0000000007c3d297dd00000000");
    const ArDiscKey found = Key("002-0000f21c-00027ef8-05021002");
    const ArDiscKey missing = Key("002-0000f21d-00027ef8-05021002");
    const ArDiscKey failing = Key("002-0000f21e-00027ef8-05021002");
    const ArDiscKey cut = Key("002-0000f21f-00027ef8-05021002");
    const ArDiscKey huge = Key("002-0000f220-00027ef8-05021002");
    const ArDiscKey other = Key("002-0000f221-00027ef8-05021002");
    put(found, whipper);
    put(failing, "busy", ".status", "503");
    put(cut, whipper, ".cut", "");
    put(huge, std::string(std::size_t{5} << 20, '\0'));
    put(other, whipper);  // blocks for another disc

    cddbtest::Server server("{\"root\": \"" + root + "\"}", "file_server.py");
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());
    HttpGetRequest request;
    request.userAgent = "Trovast-test";
    request.totalSeconds = 10;
    std::vector<ArBlock> blocks;
    std::string why;
    EXPECT_EQ(LookUpAccurateRip(address, found, request, blocks, &why), ArLookup::kFound) << why;
    EXPECT_EQ(blocks.size(), 2u);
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
