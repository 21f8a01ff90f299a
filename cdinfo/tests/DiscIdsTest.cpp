// The AccurateRip fingerprint and the MusicBrainz disc id: every published
// disc of the two protocols' test vectors (Enhanced CD and Mixed Mode
// included, with the wrong variants other tools produce), the CDDB id inside
// the fingerprint against the client's own, and libdiscid as an outside
// oracle for the disc id.
#include "CddbTestSupport.h"

#include <bncddb/DiscIds.h>

#include <discid/discid.h>

#include <cstdint>
#include <sstream>

using bncddb::DiscLayout;
using cddbtest::MakeToc;

namespace {

std::vector<int> Numbers(const std::string& text, int add = 0)
{
    std::vector<int> out;
    std::istringstream in(text);
    for (int v; in >> v;) out.push_back(v + add);
    return out;
}

// A layout from absolute frames; `data` holds the 0-based positions of data tracks.
DiscLayout Layout(const std::vector<int>& starts, int leadOut, const std::vector<int>& data = {}, int first = 1)
{
    DiscLayout disc;
    disc.firstTrack = first;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        bool audio = true;
        for (int d : data) audio = audio && static_cast<std::size_t>(d) != i;
        disc.tracks.push_back({static_cast<std::uint32_t>(starts[i]), audio});
    }
    disc.leadOut = static_cast<std::uint32_t>(leadOut);
    return disc;
}

// libdiscid's id of a TOC already reduced to its audio part, in absolute frames.
std::string LibDiscId(int first, const std::vector<int>& offsets, int leadOut)
{
    int table[100] = {};
    table[0] = leadOut;
    for (std::size_t i = 0; i < offsets.size(); ++i) table[first + static_cast<int>(i)] = offsets[i];
    DiscId* d = discid_new();
    std::string id;
    if (discid_put(d, first, first + static_cast<int>(offsets.size()) - 1, table)) id = discid_get_id(d);
    discid_free(d);
    return id;
}

}  // namespace

// Published AccurateRip test discs, given as block addresses as they were
// published (the first four and the CDTOC rows of the fingerprint library's
// tests, the Enhanced CDs of two rippers' tests, the Mixed Mode disc and the
// one-track discs of the verifier's tests), read through a TOC record.
TEST(DiscIds, AccurateRipIdsOfPublishedDiscs)
{
    const struct {
        const char* name;
        const char* audio;  // block addresses of the audio tracks
        int dataBefore;     // block address of a leading data track, -1: none
        int dataAfter;      // block address of a data track after the audio, -1: none
        int leadOut;
        const char* id;
    } cases[] = {
        {"Bach", "33 5225 7390 23380 35608 49820 69508 87733 106333 139495 157863 198495 213368 225320 234103", -1, -1,
         253038, "015-001b9178-014be24e-b40d2d0f"},
        {"Saint-Saens", "32 96985 166422", -1, -1, 264957, "003-0008100c-001ac008-190dcc03"},
        // Track 1 at block 0: its term in the second sum counts as 1.
        {"Bent",
         "0 29042 53880 58227 84420 94192 119165 123030 147500 148267 174602 208125 212705 239890 268705 272055 "
         "291720 319992",
         -1, -1, 332075, "018-00307c78-0281351d-27114b12"},
        {"Beethoven", "33", -1, -1, 233484, "001-0003902d-00072039-020c2901"},
        {"Ladyhawke (Enhanced)", "0 15537 31691 50866 66466 81202 99409 115920 133093 149847 161560 177682", -1,
         207106, 210385, "012-0013bd5a-00b8d489-c60af50d"},
        {"Liquid (Enhanced)", "0 12617 40337 63075 93260 117965 151715 184190 215110 247305", -1, 281585, 333651,
         "010-00164419-00b9f6e2-9e11600b"},
        {"13 tracks (CD-Extra)",
         "0 15047 30797 45995 60397 78942 94607 108395 125382 146117 162905 177397 194782", -1, 220352, 332850,
         "013-001802ed-00f8ee31-b611560e"},
        {"Mortal Kombat Trilogy (Mixed Mode)",
         "66578 76352 85813 93610 103898 115916 124593 134056 142766 151702 160570 169275 178581 188309 196561 "
         "206204 214695 223536 225596 226234 232518 239297 239781 244839 254114 259916 261072 261524",
         0, -1, 261826, "028-00517a54-05a845d2-af0da31d"},
        // CDTOC 4+96+2D2B+6256+B327+D84A (absolute hex starts and lead-out).
        {"CDTOC 4 tracks", "0 11413 25024 45713", -1, -1, 55220, "004-0002189a-00087f33-1f02e004"},
        // CDTOC 10+B6+5352+62AC+99D6+E218+12AC0+135E7+142E9+178B0+19D22+1B0D0+1E7FA+22882+247DB
        //       +27074+2A1BD+2C0FB.
        {"CDTOC 16 tracks",
         "32 21180 25110 39232 57730 76330 79185 82515 96282 105612 110650 124772 141292 149317 159710 172327", -1,
         -1, 180325, "016-0018be61-012232a8-d6096410"},
        {"one track", "0", -1, -1, 279037, "001-000441fd-000883fb-020e8801"},
        // One audio track of 90778 blocks, then a data session of 164721 blocks.
        {"one track and data", "0", -1, 90778 + 11400, 90778 + 11400 + 164721, "001-00041293-00082527-100de602"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> starts;
        std::vector<int> data;
        if (c.dataBefore >= 0) {
            data.push_back(0);
            starts.push_back(c.dataBefore + 150);
        }
        for (int a : Numbers(c.audio, 150)) starts.push_back(a);
        if (c.dataAfter >= 0) {
            data.push_back(static_cast<int>(starts.size()));
            starts.push_back(c.dataAfter + 150);
        }
        auto toc = MakeToc(starts, c.leadOut + 150, data);
        EXPECT_EQ(bncddb::AccurateRipId(*toc), c.id);

        // Its last field is the disc's CDDB id as the client computes it:
        // every track, data tracks included, up to the disc's lead-out.
        CConnectCddb client;
        client.SetToc(*toc);
        ASSERT_EQ(client.ComputeDiscId(), 1);
        client.GetToc(*toc);
        EXPECT_EQ(std::string(c.id).substr(22), toc->szDiscId);
    }
}

// Published MusicBrainz test discs, each as its published TOC ("first last
// lead-out offsets", absolute frames), plus the data track where the disc has
// one, so that the Enhanced CD rule has to find the published lead-out. Every
// expected id is also libdiscid's for the published TOC.
TEST(DiscIds, MusicBrainzIdsOfPublishedDiscs)
{
    const struct {
        const char* name;
        const char* toc;
        int dataAfter;  // absolute frame of the data track, -1: none
        int discLeadOut;
        bool dataFirst;  // track 1 (offset 150) is a data track
        const char* id;
    } cases[] = {
        {"22 tracks",
         "1 22 303602 150 9700 25887 39297 53795 63735 77517 94877 107270 123552 135522 148422 161197 174790 192022 "
         "205545 218010 228700 239590 255470 266932 288750",
         -1, 0, false, "xUp1F2NkfP8s8jaeFn_Av3jNEI4-"},
        {"6 tracks", "1 6 95462 150 15363 32314 46592 63414 80489", -1, 0, false, "49HHV7Eb8UKF3aQiNmu1GR8vKTY-"},
        {"Minimal", "1 1 44942 150", -1, 0, false, "ANJa4DGYN_ktpzOwvVPtcjwP7mE-"},
        {"Lunar (first track 2)", "2 11 225781 150 11512 34143 50747 63640 98491 123534 174410 195438 201127", -1, 0,
         false, "6RDuz0d7.M5SVMLe1z4DP0yaEC8-"},
        {"Korn (hidden track one audio)",
         "1 14 275749 5475 19645 34416 51655 68900 90015 111090 130510 158652 173635 189015 208122 224413 252866", -1,
         0, false, "CnkXRItZOUxex7JwyWmHfdbFdqE-"},
        {"Guano Apes (Enhanced, data track left out)",
         "1 15 258725 150 17510 33275 45910 57805 78310 94650 109580 132010 149160 165115 177710 203325 215555 "
         "235590",
         -1, 0, false, "TqvKjMu7dMliSfmVEBtrL7sBSno-"},
        {"Ladyhawke (Enhanced)",
         "1 12 195856 150 15687 31841 51016 66616 81352 99559 116070 133243 149997 161710 177832", 207256, 210535,
         false, "KnpGsLhvH.lPrNc1PBL21lb9Bg4-"},
        {"Liquid (Enhanced)", "1 10 270335 150 12767 40487 63225 93410 118115 151865 184340 215260 247455", 281735,
         281735 + 52066, false, "9AQWqQ0eCCwktwPPrIUIYkUw2Uo-"},
        {"13 tracks (CD-Extra)",
         "1 13 209102 150 15197 30947 46145 60547 79092 94757 108545 125532 146267 163055 177547 194932", 220502,
         333000, false, "ucgpiD84p.2iBxO4j3hdjSjhtnw-"},
        {"Heroes of Might and Magic II (Mixed Mode, data track kept)",
         "1 43 333596 150 123375 131930 140961 149299 168189 177170 188023 199274 208755 218170 227172 236945 245838 "
         "255523 266774 275152 284303 294203 296001 296616 297372 301823 302764 306951 307551 308151 308751 313729 "
         "314380 314980 315610 316243 316979 317579 318179 318844 319444 320064 320707 321307 321907 327904",
         -1, 0, true, "j2wJHXA1xXZj7Wkh_tKm4vLjqBk-"},
        {"Aerial, disc 2", "1 9 189343 150 6614 32287 54041 61236 88129 92729 115276 153877", -1, 0, false,
         "IeldkVfIh1wep_M8CMuDvA0nQ7Q-"},
        {"15 tracks",
         "1 15 325882 150 18791 34817 56500 77156 106244 125879 149935 169035 186060 205979 230292 246809 265764 "
         "289629",
         -1, 0, false, "MUtMmKN402WPj3_VFsgUelxpc8U-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> toc = Numbers(c.toc);
        const int first = toc[0];
        const int leadOut = toc[2];
        const std::vector<int> offsets(toc.begin() + 3, toc.end());
        ASSERT_EQ(static_cast<int>(offsets.size()), toc[1] - first + 1);
        EXPECT_EQ(LibDiscId(first, offsets, leadOut), c.id);

        std::vector<int> starts = offsets;
        std::vector<int> data;
        if (c.dataFirst) data.push_back(0);
        if (c.dataAfter >= 0) {
            data.push_back(static_cast<int>(starts.size()));
            starts.push_back(c.dataAfter);
        }
        const DiscLayout disc = Layout(starts, c.dataAfter >= 0 ? c.discLeadOut : leadOut, data, first);
        EXPECT_EQ(bncddb::MusicBrainzDiscId(disc), c.id);
        if (first == 1) {
            EXPECT_EQ(bncddb::MusicBrainzDiscId(*MakeToc(starts, static_cast<int>(disc.leadOut), data)), c.id);
        }
    }
}

// One TOC record of an Enhanced CD and of a Mixed Mode disc gives both ids;
// the variants that other tools compute from the same discs are not ours.
TEST(DiscIds, DataTracksFollowEachProtocolsRule)
{
    // Liquid: ten audio tracks, a data session from block 281585 to 333651.
    const std::vector<int> liquid = Numbers("0 12617 40337 63075 93260 117965 151715 184190 215110 247305", 150);
    std::vector<int> starts = liquid;
    starts.push_back(281585 + 150);
    auto enhanced = MakeToc(starts, 333651 + 150, {10});
    EXPECT_EQ(bncddb::AccurateRipId(*enhanced), "010-00164419-00b9f6e2-9e11600b");
    EXPECT_EQ(bncddb::MusicBrainzDiscId(*enhanced), "9AQWqQ0eCCwktwPPrIUIYkUw2Uo-");
    // Ending the audio at its session's end and leaving the data track out
    // gives the fingerprint that finds the disc's entry but no checksum.
    auto audioSession = MakeToc(liquid, 270185 + 150);
    EXPECT_EQ(bncddb::AccurateRipId(*audioSession), "010-00154c2f-00af4fd4-890e120a");
    EXPECT_NE(bncddb::AccurateRipId(*enhanced), bncddb::AccurateRipId(*audioSession));
    // For MusicBrainz that is the same disc.
    EXPECT_EQ(bncddb::MusicBrainzDiscId(*audioSession), "9AQWqQ0eCCwktwPPrIUIYkUw2Uo-");

    // Mortal Kombat Trilogy: track 1 is data, 28 audio tracks follow.
    const std::vector<int> audio =
        Numbers("66578 76352 85813 93610 103898 115916 124593 134056 142766 151702 160570 169275 178581 188309 "
                "196561 206204 214695 223536 225596 226234 232518 239297 239781 244839 254114 259916 261072 261524",
                150);
    starts = {150};
    starts.insert(starts.end(), audio.begin(), audio.end());
    auto mixed = MakeToc(starts, 261826 + 150, {0});
    const std::string id = bncddb::AccurateRipId(*mixed);
    EXPECT_EQ(id, "028-00517a54-05a845d2-af0da31d");
    // Counting the data track as track 1 gives the wrong second sum.
    auto kept = MakeToc(starts, 261826 + 150);
    EXPECT_EQ(bncddb::AccurateRipId(*kept).substr(13, 8), "05f9c027");
    // MusicBrainz keeps the data track in slot 1: libdiscid's id of all 29
    // tracks, not the id of the audio tracks numbered from 1.
    EXPECT_EQ(bncddb::MusicBrainzDiscId(*mixed), LibDiscId(1, starts, 261826 + 150));
    EXPECT_NE(bncddb::MusicBrainzDiscId(*mixed), LibDiscId(1, audio, 261826 + 150));
}

// TOCs made up here against libdiscid: track counts from 1 to 99, starts
// in every position of the frame.
TEST(DiscIds, MusicBrainzIdAgreesWithLibdiscid)
{
    std::uint32_t x = 2463534242u;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (int n : {1, 2, 7, 12, 33, 64, 98, 99}) {
        std::vector<int> starts;
        int pos = 150 + static_cast<int>(next() % 2000);
        for (int i = 0; i < n; ++i) {
            starts.push_back(pos);
            pos += 300 + static_cast<int>(next() % 3000);
        }
        SCOPED_TRACE(n);
        EXPECT_EQ(bncddb::MusicBrainzDiscId(Layout(starts, pos)), LibDiscId(1, starts, pos));
    }
}

TEST(DiscIds, UnusableTablesGiveNoId)
{
    // Lead-out before the last track's start (some copy-protected discs):
    // the track is dropped and the audio ends 11400 blocks before it.
    EXPECT_EQ(bncddb::MusicBrainzDiscId(Layout({150, 20000, 40000}, 30000)),
              LibDiscId(1, {150, 20000}, 40000 - 11400));
    // A start before the program area counts from its beginning.
    EXPECT_EQ(bncddb::MusicBrainzDiscId(Layout({0, 20000}, 30000)), LibDiscId(1, {150, 20000}, 30000));

    const std::uint32_t kHuge = 0xFFFFFFFFu;
    const struct {
        const char* name;
        DiscLayout disc;
        bool accurateRip;  // the fingerprint exists
    } cases[] = {
        {"no tracks", Layout({}, 30000), false},
        {"data only", Layout({150, 20000}, 30000, {0, 1}), false},
        {"100 tracks", Layout(std::vector<int>(100, 150), 30000), false},
        {"tracks going backwards", Layout({150, 20000, 10000}, 30000), true},
        {"lead-out past 90 minutes", Layout({150}, 405001), true},
        {"first track 0", Layout({150}, 30000, {}, 0), true},
        {"last track number past 99", Layout({150, 300}, 30000, {}, 99), true},
        {"every number at its largest", DiscLayout{1, {{kHuge, true}, {kHuge, true}}, kHuge}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bncddb::MusicBrainzDiscId(c.disc), "");
        EXPECT_EQ(bncddb::AccurateRipId(c.disc).empty(), !c.accurateRip);
    }
    // The limits themselves still have ids.
    EXPECT_EQ(bncddb::MusicBrainzDiscId(Layout({150}, 405000)), LibDiscId(1, {150}, 405000));
    EXPECT_EQ(bncddb::MusicBrainzDiscId(Layout({150}, 30000, {}, 99)), LibDiscId(99, {150}, 30000));

    // A record with no tracks or a broken count.
    auto toc = MakeToc({}, 0);
    EXPECT_EQ(bncddb::AccurateRipId(*toc), "");
    EXPECT_EQ(bncddb::MusicBrainzDiscId(*toc), "");
    toc->byTracks = 200;
    EXPECT_EQ(bncddb::AccurateRipId(*toc), "");
    EXPECT_EQ(bncddb::MusicBrainzDiscId(*toc), "");
}
