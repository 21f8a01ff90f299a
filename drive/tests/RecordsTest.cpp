#include <bnrecords/Toc.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

CMSF Msf(int blocks)
{
    CMSF m;
    m.SetB(blocks);
    return m;
}

TEST(Msf, ConversionAndText)
{
    struct Case {
        int blocks;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00.00"},
        {150, "00:02.00"},
        {3 * 4500 + 25 * 75 + 10, "03:25.10"},
        {CMSF::kMaxBlocks, "255:59.74"},
    };
    for (const Case& c : cases) {
        CMSF m = Msf(c.blocks);
        EXPECT_EQ(m.GetB(), static_cast<std::uint32_t>(c.blocks));
        EXPECT_EQ(m.GetTimeCStr(), c.text);
    }
    // The 9-byte buffer holds 8 characters: a time of 100 minutes or more is cut, never overrun.
    CMSF big = Msf(CMSF::kMaxBlocks);
    EXPECT_STREQ(big.GetTimeStr(), "255:59.7");
    EXPECT_EQ(big.GetTimeStr(), big.timeText);
}

TEST(Msf, OutOfRangeValuesLeaveTheValueUnchanged)
{
    CMSF m = Msf(1234);
    m.SetB(-1);
    EXPECT_EQ(m.GetB(), 1234u);
    m.SetB(CMSF::kMaxBlocks + 1);
    EXPECT_EQ(m.GetB(), 1234u);
    m = -5;
    EXPECT_EQ(m.GetB(), 1234u);
    m = 75;
    EXPECT_EQ(m.GetB(), 75u);
}

TEST(Msf, Arithmetic)
{
    CMSF m;
    m.SetMSF(1, 0, 0);
    m.AddS(-1);
    EXPECT_EQ(m.GetTimeCStr(), "00:59.00");
    m.SetMSF(0, 0, 74);
    m.AddF(75);
    EXPECT_EQ(m.GetTimeCStr(), "00:01.74");
    m.SetMSF(0, 59, 0);
    m.AddM(2);
    EXPECT_EQ(m.GetTimeCStr(), "02:59.00");
    m.AddM(-3);  // would be negative: unchanged
    EXPECT_EQ(m.GetTimeCStr(), "02:59.00");
    m.AddB(76);
    EXPECT_EQ(m.GetTimeCStr(), "03:00.01");
    m.Add(Msf(4500));
    EXPECT_EQ(m.GetTimeCStr(), "04:00.01");

    // Parts stored as given, without normalising; arithmetic normalises.
    m.SetMSF(0, 70, 80);
    EXPECT_EQ(m.GetS(), 70);
    m.AddB(0);
    EXPECT_EQ(m.GetTimeCStr(), "01:11.05");

    CMSF d = Msf(7);
    d.SetDiff(Msf(100), Msf(300));  // earlier minus later: unchanged
    EXPECT_EQ(d.GetB(), 7u);
    d.SetDiff(Msf(300), Msf(300));
    EXPECT_EQ(d.GetB(), 0u);
    d.SetDiff(Msf(4600), Msf(150));
    EXPECT_EQ(d.GetB(), 4450u);

    // Assignment copies the time, not the text buffer.
    CMSF a = Msf(150);
    a.GetTimeStr();
    CMSF b;
    b.timeText[0] = 'Z';
    b = a;
    EXPECT_EQ(b.timeText[0], 'Z');
    EXPECT_EQ(b.GetB(), 150u);
}

// A READ TOC answer in block form: (track, adr/control, lba) descriptors, lead-out last.
TOC_RAW Raw(std::uint8_t first, std::uint8_t last, std::initializer_list<std::tuple<int, int, std::uint32_t>> d)
{
    TOC_RAW raw {};
    raw.byFirstTrack = first;
    raw.byLastTrack = last;
    int i = 0;
    for (auto [track, ctrl, lba] : d) {
        raw.entry[i].byTrack = static_cast<std::uint8_t>(track);
        raw.entry[i].byAdrCtrl = static_cast<std::uint8_t>(ctrl);
        raw.entry[i].dwAddress = lba;
        ++i;
    }
    raw.wDataLength = static_cast<std::uint16_t>(2 + 8 * i);
    return raw;
}

TEST(Toc, DerivedFromAnAnswerWithAFirstTrackOtherThanOne)
{
    TOC_RAW raw = Raw(3, 5, {{3, 0x10, 0}, {4, 0x12, 15000}, {5, 0x10, 30000}, {0xAA, 0x10, 45000}});
    auto toc = std::make_unique<TOC>();
    TocFromRaw(raw, *toc);
    EXPECT_EQ(toc->byTracks, 3);
    EXPECT_EQ(toc->bAudio, 1);
    EXPECT_EQ(toc->track[0].byEntry, 0);
    EXPECT_EQ(toc->track[0].msfStart.GetB(), 150u);
    EXPECT_EQ(toc->track[0].msfEnd.GetB(), 15149u);
    EXPECT_EQ(toc->track[0].msfLength.GetB(), 15000u);
    EXPECT_EQ(toc->track[1].bCopy, 1);
    EXPECT_EQ(toc->track[3].byEntry, 3);  // the lead-out
    EXPECT_EQ(toc->track[3].msfStart.GetB(), 45150u);
    EXPECT_EQ(toc->track[4].msfStart.GetB(), 0u);
}

// Hostile answers: a track that does not start before the next one, an
// address beyond any disc, or a session gap larger than the track gives
// that track no blocks; the other tracks keep their lengths.
TEST(Toc, MalformedAddressesGiveTheTrackNoBlocks)
{
    const struct {
        const char* what;
        TOC_RAW raw;
        std::vector<std::uint32_t> lengths;
    } cases[] = {
        {"next track starts earlier", Raw(1, 3, {{1, 0x10, 0}, {2, 0x10, 20000}, {3, 0x10, 15000}, {0xAA, 0x10, 40000}}),
         {20000, 0, 25000}},
        {"same start twice", Raw(1, 2, {{1, 0x10, 0}, {2, 0x10, 0}, {0xAA, 0x10, 900}}), {0, 900}},
        {"lead-out beyond any disc", Raw(1, 2, {{1, 0x10, 0}, {2, 0x10, 1000}, {0xAA, 0x10, 0xFFFFFFF0u}}),
         {1000, 0}},
        {"track address beyond any disc", Raw(1, 2, {{1, 0x10, 0}, {2, 0x10, 0x80000000u}, {0xAA, 0x10, 5000}}),
         {0, 0}},
        {"session gap larger than the track", Raw(1, 2, {{1, 0x10, 0}, {2, 0x14, 5000}, {0xAA, 0x14, 9000}}),
         {0, 4000}},
    };
    for (const auto& c : cases) {
        auto toc = std::make_unique<TOC>();
        TocFromRaw(c.raw, *toc);
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_EQ(toc->track[i].msfLength.GetB(), c.lengths[i]) << c.what << " track " << i + 1;
            EXPECT_GE(toc->track[i].msfEnd.GetB(), toc->track[i].msfStart.GetB()) << c.what;
        }
    }
}

TEST(Toc, AudioTrackBeforeADataTrackEndsBeforeTheSessionGap)
{
    TOC_RAW raw = Raw(1, 2, {{1, 0x10, 0}, {2, 0x14, 30000}, {0xAA, 0x14, 40000}});
    auto toc = std::make_unique<TOC>();
    TocFromRaw(raw, *toc);
    EXPECT_EQ(toc->track[0].bAudio, 1);
    EXPECT_EQ(toc->track[1].bAudio, 0);
    EXPECT_EQ(toc->track[0].msfEnd.GetB(), 30150u - 1 - 11250);
    EXPECT_EQ(toc->track[1].msfEnd.GetB(), 40149u);
    EXPECT_EQ(toc->track[1].msfLength.GetB(), 10000u);
    // Four-channel audio (control bits 3-2 = 10) counts as audio.
    EXPECT_TRUE(TocControlIsAudio(0x18));
    EXPECT_FALSE(TocControlIsAudio(0x04));
}

TEST(Toc, MalformedAnswersNeverWritePastTheRecord)
{
    auto toc = std::make_unique<TOC>();
    // 99 tracks use all 100 entries.
    TOC_RAW raw {};
    raw.byFirstTrack = 1;
    raw.byLastTrack = 99;
    for (int i = 0; i < 100; ++i) raw.entry[i].dwAddress = static_cast<std::uint32_t>(i * 1000);
    raw.wDataLength = 2 + 8 * 100;
    TocFromRaw(raw, *toc);
    EXPECT_EQ(toc->byTracks, 99);
    EXPECT_EQ(toc->track[99].msfStart.GetB(), 99150u);

    struct Case {
        int first, last, dataLength, tracks;
    };
    const Case cases[] = {
        {1, 255, 2 + 8 * 100, 99},  // more tracks than the table holds
        {5, 4, 2 + 8 * 3, 0},       // last before first: no tracks
        {1, 10, 2 + 8 * 4, 3},      // the answer only covers three tracks and the lead-out
        {1, 10, 0, 0},              // no descriptors at all
        {0, 99, 2 + 8 * 100, 99},
    };
    for (const Case& c : cases) {
        raw.byFirstTrack = static_cast<std::uint8_t>(c.first);
        raw.byLastTrack = static_cast<std::uint8_t>(c.last);
        raw.wDataLength = static_cast<std::uint16_t>(c.dataLength);
        TocFromRaw(raw, *toc);
        EXPECT_EQ(toc->byTracks, c.tracks) << c.first << "-" << c.last;
    }
}

TEST(Toc, TextFieldsAreAlwaysTerminated)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 'x', sizeof(TOC));
    TocSetText(toc->szYear, "2003");
    EXPECT_STREQ(toc->szYear, "2003");
    TocSetText(toc->szYear, "123456789");
    EXPECT_STREQ(toc->szYear, "1234");
    TocSetText(toc->szYear, "12\xc3\xa4");  // exactly the four bytes of room
    EXPECT_STREQ(toc->szYear, "12\xc3\xa4");
    TocSetText(toc->szYear, "123\xc3\xa4");
    EXPECT_STREQ(toc->szYear, "123");
    TocSetText(toc->szYear, nullptr);
    EXPECT_STREQ(toc->szYear, "");
}

}  // namespace
