// The disc id: worked examples, independence from frames, a cross-check
// against libdiscid, and the record transfer.
#include "CddbTestSupport.h"

#include <discid/discid.h>

using cddbtest::MakeToc;

namespace {

struct IdCase {
    std::vector<int> starts;  // absolute frames
    int leadOut;
    const char* id;  // expected; nullptr: only the libdiscid cross-check
    int length;
};

std::string LibDiscId(const std::vector<int>& starts, int leadOut)
{
    std::vector<int> offsets{leadOut};
    offsets.insert(offsets.end(), starts.begin(), starts.end());
    DiscId* d = discid_new();
    discid_put(d, 1, static_cast<int>(starts.size()), offsets.data());
    std::string id = discid_get_freedb_id(d);
    discid_free(d);
    return id;
}

}  // namespace

TEST(DiscId, WorkedExamplesAndLibdiscid)
{
    const IdCase cases[] = {
        // 00:02.00, 04:10.37, 08:55.12, lead-out 12:30.05: digit sums 2+7+13.
        {{150, 18787, 40137}, 56255, "1602ec03", 750},
        // One track at 00:02.00, lead-out 03:02.00.
        {{150}, 13650, "0200b401", 182},
        // The protocol's example (ten tracks, 2260-second disc).
        {{150, 15095, 28530, 40556, 60479, 81952, 100762, 112675, 128656, 145954}, 169500, "6808d20a", 2260},
        // First track not on a whole second.
        {{182, 20000, 41234}, 70000, nullptr, 933},
        // Audio tracks and a data track in a second session.
        {{150, 22000, 45000, 90000}, 120000, nullptr, 1600},
    };
    for (const IdCase& c : cases) {
        auto toc = MakeToc(c.starts, c.leadOut);
        CConnectCddb client;
        client.SetToc(*toc);
        ASSERT_EQ(client.ComputeDiscId(), 1);
        client.GetToc(*toc);
        if (c.id) {
            EXPECT_STREQ(toc->szDiscId, c.id);
        }
        EXPECT_EQ(toc->szDiscId, LibDiscId(c.starts, c.leadOut));
        EXPECT_EQ(toc->nCdLength, c.length);
        EXPECT_EQ(client.IsDiscIdValid(), 1);

        // Frames never count: move every start within its second.
        auto moved = MakeToc(c.starts, c.leadOut);
        for (int i = 0; i <= moved->byTracks; ++i) moved->track[i].msfStart.frames = static_cast<std::uint8_t>(74 - i);
        client.SetToc(*moved);
        client.ComputeDiscId();
        client.GetToc(*moved);
        EXPECT_STREQ(moved->szDiscId, toc->szDiscId);
    }
}

TEST(DiscId, RefusesRecordsWithoutAudioOrTracks)
{
    cddbtest::Trace trace;
    CConnectCddb client;
    client.Init(nullptr, trace.Output(), "Trovast", "Options\\Cddb");

    auto data = MakeToc({150, 20000}, 40000, {0, 1});
    EXPECT_EQ(client.SetToc(*data), 0);  // replaced anyway
    EXPECT_EQ(client.ComputeDiscId(), 0);
    EXPECT_TRUE(trace.Has("!ERROR: Can't calculate CDDB ID. The CD is no AUDIO CD."));
    auto back = MakeToc({}, 0);
    client.GetToc(*back);
    EXPECT_EQ(back->byTracks, 2);
    EXPECT_EQ(back->szDiscId[0], '\0');
    EXPECT_EQ(client.IsDiscIdValid(), 0);

    auto empty = MakeToc({}, 0);
    empty->bAudio = 1;
    client.SetToc(*empty);
    EXPECT_EQ(client.ComputeDiscId(), 0);
    EXPECT_TRUE(trace.Has("!ERROR: TOC seems to be corrupted, track count: 0"));

    auto ok = MakeToc({150}, 13650);
    client.SetToc(*ok);
    client.ComputeDiscId();
    EXPECT_TRUE(trace.Has(" CDDB ID: 0200b401, Total length of CD: 182 sec"));
}

TEST(DiscId, Block2String)
{
    const struct {
        unsigned long blocks;
        const char* text;
    } cases[] = {{15566, "03:27.41"}, {0, "00:00.00"}, {4499, "00:59.74"}, {450000, "100:00.00"}};
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, 'x', sizeof buf);
        CConnectCddb::Block2String(buf, c.blocks);
        EXPECT_STREQ(buf, c.text);
        EXPECT_EQ(buf[11], '\0');
    }
}
