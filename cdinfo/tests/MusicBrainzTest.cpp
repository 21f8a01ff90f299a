// The MusicBrainz client: answers of every shape the service gives, the
// record a release fills, and lookups against a stand-in on 127.0.0.1
// (rate limit, a 503 with Retry-After, cut-off and oversized answers).
#include "CddbTestSupport.h"

#include <bncddb/MusicBrainz.h>
#include <bncommon/Clock.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace bncddb;

namespace {

const char* kDiscId = "49HHV7Eb8UKF3aQiNmu1GR8vKTY-";

// A release of two media; the disc is the second, one track by a guest.
const char* kDisc = R"({"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-","sectors":95462,"offset-count":6,
 "offsets":[150,15363,32314,46592,63414,80489],
 "releases":[{"id":"b2a1c3d4-0000-4000-8000-000000000001","title":"Songs","date":"1999-03-02","country":"GB",
  "barcode":"5012345678900","disambiguation":"",
  "artist-credit":[{"name":"Ann","joinphrase":" & "},{"name":"Bob","joinphrase":""}],
  "label-info":[{"catalog-number":"CAT 1","label":{"name":"Label One"}}],
  "cover-art-archive":{"artwork":true,"front":true,"count":1},
  "media":[{"position":1,"format":"CD","track-count":2,"discs":[{"id":"other-disc"}],"tracks":[]},
           {"position":2,"format":"CD","track-count":6,"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],
            "tracks":[{"position":2,"title":"Two","length":200000,"recording":{"title":"Two","isrcs":["GBAAA9900002"]}},
                      {"position":1,"title":"One","length":100000,"recording":{"title":"One","isrcs":["GBAAA9900001"]}},
                      {"position":3,"title":"Three","artist-credit":[{"name":"Guest","joinphrase":""}],"recording":{}},
                      {"position":4,"title":"\u05E9\u05DC\u05D5\u05DD","recording":{}},
                      {"position":5,"title":"Caf\u00e9","recording":{}},
                      {"position":6,"title":"Six","recording":{}}]}]}]})";

// Two pressings share the disc id, so neither can be preferred on that ground. Their dates have
// different precision, one a year and the other a year and month.
const char* kTwoReleases = R"({"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-","offsets":[150],"releases":[
 {"id":"11111111-0000-4000-8000-000000000001","title":"First Pressing","date":"1999","country":"XE",
  "artist-credit":[{"name":"Ann"}],"media":[{"position":1,"track-count":6,"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],"tracks":[]}]},
 {"id":"22222222-0000-4000-8000-000000000002","title":"Reissue","date":"2010-01","country":"US",
  "artist-credit":[{"name":"Ann"}],"media":[{"position":1,"track-count":6,"discs":[{"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-"}],"tracks":[]}]}]})";

// A stub has no list of releases: its fields stand at the top level, the artist is a plain string,
// and fields without a value are null.
const char* kStub = R"({"id":"49HHV7Eb8UKF3aQiNmu1GR8vKTY-","title":"Home Tape","artist":"Someone","barcode":null,
 "disambiguation":"","track-count":2,"tracks":[{"title":"A","artist":null,"length":1000},{"title":"B","artist":"Other","length":2000}]})";

// The answer to a search by TOC names no disc id, neither at the top nor in the medium. The track
// count of 6 is what is left for choosing a medium.
const char* kFuzzy = R"({"release-count":1,"release-offset":0,"releases":[{"id":"33333333-0000-4000-8000-000000000003",
 "title":"Near Match","artist-credit":[{"name":"Ann"}],"media":[{"position":1,"track-count":6,"discs":[],"tracks":[]}]}]})";

// Offsets and lead-out are those of kDisc, so the release fits this record track by track. The
// category "rock" expected later also comes from here, as no test sets it.
std::unique_ptr<TOC> SixTracks()
{
    auto toc = cddbtest::MakeToc({150, 15363, 32314, 46592, 63414, 80489}, 95462, {}, "AABBCCDD");
    CCdPlayerIni::SetDefaults(*toc);
    return toc;
}

}  // namespace

TEST(MusicBrainz, AnswersOfEveryShape)
{
    MbAnswer answer;
    std::string why;
    // The 6 is the number of tracks on the disc.
    ASSERT_TRUE(ParseMbAnswer(kDisc, kDiscId, 6, answer, &why)) << why;
    ASSERT_EQ(answer.releases.size(), 1u);
    EXPECT_FALSE(answer.fuzzy);
    const MbRelease& r = answer.releases[0];
    // Each name is followed by its own join phrase: "Ann", " & ", "Bob" and an empty one.
    EXPECT_EQ(r.artist, "Ann & Bob");
    EXPECT_EQ(r.label, "Label One");
    EXPECT_EQ(r.catalogNumber, "CAT 1");
    EXPECT_EQ(r.barcode, "5012345678900");
    EXPECT_TRUE(r.frontCover);
    EXPECT_EQ(r.mediumPosition, 2);  // the medium that carries the disc id
    EXPECT_EQ(r.mediumCount, 2);
    ASSERT_EQ(r.tracks.size(), 6u);
    // The answer lists track 2 before track 1, so the order has to come from the position field.
    EXPECT_EQ(r.tracks[0].title, "One");  // by position
    EXPECT_EQ(r.tracks[0].isrc, "GBAAA9900001");
    EXPECT_EQ(r.tracks[2].artist, "Guest");

    ASSERT_TRUE(ParseMbAnswer(kTwoReleases, kDiscId, 6, answer, &why)) << why;
    // The same answer object is used again. Two releases and not three show that a parse replaces
    // the earlier result.
    ASSERT_EQ(answer.releases.size(), 2u);
    EXPECT_EQ(answer.releases[1].title, "Reissue");
    EXPECT_EQ(answer.releases[1].country, "US");

    ASSERT_TRUE(ParseMbAnswer(kStub, kDiscId, 2, answer, &why)) << why;
    ASSERT_EQ(answer.releases.size(), 1u);
    EXPECT_TRUE(answer.releases[0].stub);
    EXPECT_EQ(answer.releases[0].tracks[1].artist, "Other");

    ASSERT_TRUE(ParseMbAnswer(kFuzzy, kDiscId, 6, answer, &why)) << why;
    EXPECT_TRUE(answer.fuzzy);
    EXPECT_EQ(answer.releases[0].title, "Near Match");

    // Hostile answers.
    for (std::string bad : {std::string(""), std::string("{"), std::string("[]"), std::string("{\"error\":\"x\"}"),
                             std::string(kDisc).substr(0, 300), std::string(100000, '[') + std::string(100000, ']'),
                             std::string(R"({"releases":[1,"x",null,{"title":5,"media":"no","artist-credit":{}}]})")}) {
        // A parse may succeed solely for the last text, where the number, the string and the null
        // are skipped and one release without a title is left. For the others, success would fail
        // the count or the title check.
        const bool parsed = ParseMbAnswer(bad, kDiscId, 6, answer, &why);
        if (parsed) {
            // Wrong types are read as absent: the release has no texts.
            ASSERT_EQ(answer.releases.size(), 1u) << bad.substr(0, 40);
            EXPECT_EQ(answer.releases[0].title, "");
        }
    }
    // The loop accepts either outcome of a parse, so the refusal of deep nesting is required here
    // explicitly.
    EXPECT_FALSE(ParseMbAnswer(std::string(100000, '[') + std::string(100000, ']'), kDiscId, 6, answer, &why));
}

TEST(MusicBrainz, AReleaseFillsTheRecord)
{
    MbAnswer answer;
    // The reason is optional: a null pointer is accepted in its place.
    ASSERT_TRUE(ParseMbAnswer(kDisc, kDiscId, 6, answer, nullptr));
    auto toc = SixTracks();
    // Stands for text already in the field. The ids must be added behind it and leave it intact.
    TocSetText(toc->szExtD, " ID3G:  17 YEAR: 1999");
    ApplyMbRelease(answer.releases[0], kDiscId, *toc);
    EXPECT_STREQ(toc->szArtist, "Ann & Bob");
    // The disc number is added because the release has two media and this disc is the second. The
    // year below is the first part of "1999-03-02".
    EXPECT_STREQ(toc->szTitle, "Songs (disc 2)");
    EXPECT_STREQ(toc->szYear, "1999");
    EXPECT_STREQ(toc->track[0].szTitle, "One");
    // The third track is credited to someone other than the release, so that name goes in front of
    // its title.
    EXPECT_STREQ(toc->track[2].szTitle, "Guest / Three");
    EXPECT_STREQ(toc->track[3].szTitle, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");  // right-to-left text kept as UTF-8
    EXPECT_STREQ(toc->track[4].szTitle, "Caf\xC3\xA9");
    EXPECT_STREQ(toc->szCategory, "rock");  // a stored category stays
    EXPECT_EQ(std::string(toc->szExtD), " ID3G:  17 YEAR: 1999 MBRELEASE: b2a1c3d4-0000-4000-8000-000000000001 MBDISCID: " + std::string(kDiscId));
    EXPECT_EQ(toc->bDataChanged, 1);
    // Applied again (another release chosen): the ids are replaced, not added.
    ApplyMbRelease(answer.releases[0], kDiscId, *toc);
    EXPECT_EQ(std::string(toc->szExtD), " ID3G:  17 YEAR: 1999 MBRELEASE: b2a1c3d4-0000-4000-8000-000000000001 MBDISCID: " + std::string(kDiscId));

    // A category that is none becomes "misc"; a data track keeps its title.
    auto mixed = cddbtest::MakeToc({150, 15363, 32314}, 46592, {0}, "11223344");
    CCdPlayerIni::SetDefaults(*mixed);
    TocSetText(mixed->szCategory, "nonsense");
    ApplyMbRelease(answer.releases[0], kDiscId, *mixed);
    EXPECT_STREQ(mixed->szCategory, "misc");
    EXPECT_STREQ(mixed->track[0].szTitle, CCdPlayerIni::kDataTrackTitle);
    EXPECT_STREQ(mixed->track[1].szTitle, "One");

    DiscLayout layout;
    layout.tracks = {{150, true}, {15363, true}, {32314, false}};
    layout.leadOut = 95462;
    // The fields are first track, last track, lead-out and offsets. The lead-out is that of the
    // audio session, not 95462: the gap of 11400 frames between sessions is taken from the start
    // of the data track, 32314 - 11400 = 20914.
    EXPECT_EQ(MbTocText(layout), "1 2 20914 150 15363");  // the data session left out
}

TEST(MusicBrainz, LookupsAgainstAStandIn)
{
    const std::string root = testfiles::MakeTempDir("mb-root");
    const std::string folder = root + "/ws/2/discid";
    std::filesystem::create_directories(folder);
    const std::string oneId = kDiscId;
    const std::string manyId = "IeldkVfIh1wep_M8CMuDvA0nQ7Q-";
    const std::string stubId = "ANJa4DGYN_ktpzOwvVPtcjwP7mE-";
    const std::string fuzzyId = "xUp1F2NkfP8s8jaeFn_Av3jNEI4-";
    const std::string busyId = "6RDuz0d7.M5SVMLe1z4DP0yaEC8-";
    const std::string cutId = "CnkXRItZOUxex7JwyWmHfdbFdqE-";
    const std::string hugeId = "TqvKjMu7dMliSfmVEBtrL7sBSno-";
    testfiles::WriteFile(folder + "/" + oneId, kDisc);
    testfiles::WriteFile(folder + "/" + manyId, kTwoReleases);
    testfiles::WriteFile(folder + "/" + stubId, kStub);
    testfiles::WriteFile(folder + "/" + fuzzyId, kFuzzy);
    testfiles::WriteFile(folder + "/" + busyId, kDisc);
    testfiles::WriteFile(folder + "/" + busyId + ".once", "503");
    testfiles::WriteFile(folder + "/" + busyId + ".headers", "Retry-After: 2");
    testfiles::WriteFile(folder + "/" + cutId, kDisc);
    testfiles::WriteFile(folder + "/" + cutId + ".cut", "");
    // 50 MiB of blanks, well over the 16 MiB that the request below allows.
    testfiles::WriteFile(folder + "/" + hugeId, std::string(std::size_t{50} << 20, ' '));
    const std::string cover = "\xFF\xD8\xFF\xE0 a front image";
    std::filesystem::create_directories(root + "/release/b2a1c3d4-0000-4000-8000-000000000001");
    testfiles::WriteFile(root + "/release/b2a1c3d4-0000-4000-8000-000000000001/front-500", cover);

    cddbtest::Server server("{\"root\": \"" + root + "\"}", "file_server.py");
    const std::string address = "http://127.0.0.1:" + std::to_string(server.Port());
    HttpGetRequest request;
    request.userAgent = "Trovast/1.0.0 ( https://trovast.example/contact )";
    request.totalSeconds = 20;
    request.maxBytes = std::size_t{16} << 20;

    // Waits go through the library clock: a manual one spends no time and
    // counts what was waited.
    CBnManualClock clock;
    // The clock is a local object, so it has to be taken out again before the function ends, and
    // before the part that measures real time.
    BnSetClock(&clock);
    MbClient client(address, request);
    MbAnswer answer;
    std::string why;
    // Same layout as MbTocText gives: first track, last track, lead-out, then the six offsets. An
    // empty string in its place makes a lookup by disc id alone.
    const std::string toc = "1 6 95462 150 15363 32314 46592 63414 80489";
    EXPECT_EQ(client.LookUp(oneId, toc, 6, answer, &why), MbLookup::kFound) << why;
    EXPECT_EQ(answer.releases.at(0).title, "Songs");
    EXPECT_EQ(client.LookUp(manyId, "", 6, answer, &why), MbLookup::kFound);
    EXPECT_EQ(answer.releases.size(), 2u);
    EXPECT_EQ(client.LookUp(stubId, "", 2, answer, &why), MbLookup::kFound);
    EXPECT_TRUE(answer.releases.at(0).stub);
    EXPECT_EQ(client.LookUp(fuzzyId, toc, 6, answer, &why), MbLookup::kFound);
    EXPECT_TRUE(answer.fuzzy);
    // There is no file for this id, so the server knows nothing of it. That is kNotFound, a
    // different result from a failed exchange.
    EXPECT_EQ(client.LookUp("AAAAAAAAAAAAAAAAAAAAAAAAAAA-", toc, 6, answer, &why), MbLookup::kNotFound);
    const std::uint64_t before = clock.Slept();
    EXPECT_EQ(client.LookUp(busyId, "", 6, answer, &why), MbLookup::kFound) << why;  // waited, asked again
    // The clock counts milliseconds, so the 2 seconds of Retry-After are at least 2000.
    EXPECT_GE(clock.Slept() - before, 2000u);
    // Emptied so that the check below sees the reason given by this call and not an older one.
    why.clear();
    EXPECT_EQ(client.LookUp(cutId, "", 6, answer, &why), MbLookup::kFailed);
    EXPECT_FALSE(why.empty());
    why.clear();
    EXPECT_EQ(client.LookUp(hugeId, "", 6, answer, &why), MbLookup::kFailed);
    EXPECT_NE(why.find("larger than"), std::string::npos) << why;
    std::string image;
    EXPECT_EQ(client.FrontCover(address, "b2a1c3d4-0000-4000-8000-000000000001", false, image, &why), MbLookup::kFound) << why;
    // The image has to come back byte for byte, including bytes that are not valid UTF-8.
    EXPECT_EQ(image, cover);
    // The id becomes part of a path, so one that is not in the form of a release id is a failure
    // and not merely unknown.
    EXPECT_EQ(client.FrontCover(address, "../../etc/passwd-000000000000000000000", false, image, &why), MbLookup::kFailed);
    BnSetClock(nullptr);

    // Every request named the program and asked for JSON with the incs; the
    // fuzzy lookup carried the TOC.
    const int requests = server.RequestCount();
    // Five plain lookups, two requests for the busy id, and one each for the cut answer, the
    // oversized one and the cover make ten.
    ASSERT_GE(requests, 10);
    for (int k = 1; k <= requests; ++k)
        EXPECT_TRUE(server.Get(k).HasHeader("User-Agent: Trovast/1.0.0 ( https://trovast.example/contact )")) << k;
    EXPECT_NE(server.Get(1).Line().find("/ws/2/discid/" + oneId + "?inc=artist-credits+recordings+labels+isrcs&fmt=json&toc=1+6+95462+150+15363"),
              std::string::npos)
        << server.Get(1).Line();
    // One second between requests: each wait made up what was missing.
    EXPECT_GE(clock.Slept(), 1000u * static_cast<unsigned>(requests - 2));

    // With the real clock the stand-in sees no two requests within a second.
    MbClient timed(address, request);
    for (int i = 0; i < 3; ++i) timed.LookUp(oneId, "", 6, answer, &why);
    std::vector<double> times;
    // requests was read before these lookups, so the loop covers the new ones alone.
    for (int k = requests + 1; k <= server.RequestCount(); ++k) {
        const std::string head = server.Get(k).head;
        times.push_back(std::stod(head.substr(head.rfind('\n') + 1)));
    }
    ASSERT_EQ(times.size(), 3u);
    // A little under one second is accepted, as the times are taken at the server and not where
    // the client waits.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], 0.99) << i;
}
