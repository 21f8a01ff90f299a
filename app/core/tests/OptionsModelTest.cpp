/*
 * Drives the options model through the life of a dialog: Load copies the settings into plain
 * values, a test edits those as the pages would, and Close stores them or drops them. The checks
 * then read the settings or the raw profile to see what was really written. A recording client
 * stands in for the CD info service, and a scripted host answers the message and input boxes. The
 * static rules for enabling controls and checking ranges are tested with tables of values.
 */
#include <appcore/LanguageFile.h>
#include <appcore/OptionsModel.h>
#include <trvextract/SecureRead.h>

#include "AppTestUtil.h"

#include <bncommon/Paths.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>
#include <testsupport/TestFiles.h>

namespace {

// Writes each changing call down as one line of text, so a test can compare contents and order
// together. GetServer is not recorded, because reading the server has no effect that a test needs
// to see.
class FakeClient : public IOptionsCddbClient {
public:
    std::string GetServer() const override { return server; }
    void SetEmail(const std::string& e) override { calls.push_back("email " + e); }
    void SetServer(const std::string& s) override
    {
        server = s;
        calls.push_back("server " + s);
    }
    void SetProxy(int enable, const std::string& host, const std::string& port) override
    {
        calls.push_back("proxy " + std::to_string(enable) + " " + host + ":" + port);
    }
    // Fails with 0 unless a test has filled changeTo; on success the new name is found through
    // GetServer. The call is recorded in both cases.
    int ChangeServer() override
    {
        calls.push_back("change");
        if (changeTo.empty()) return 0;
        server = changeTo;
        return 1;
    }
    std::string server, changeTo;
    std::vector<std::string> calls;
};

// The profile is emptied before the settings are registered, so each test starts from the defaults
// and not from what an earlier test stored.
struct OptionsModelTest : ::testing::Test {
    void SetUp() override
    {
        ResetProfile();
        settings.RegisterAll();
    }
    // Reads the profile past the settings table, so a default cannot hide a missing key: -999
    // means that nothing was written.
    int Stored(const char* section, const char* key) { return settings.Profile().GetProfileInt(section, key, -999); }
    CSettings settings;
};

// The closing index and the first page, from the stored "OptionsActiveIndex".
TEST_F(OptionsModelTest, StartPageAndActiveIndex)
{
    COptionsModel fresh(settings);
    EXPECT_EQ(fresh.StartPage(), 0);  // fresh profile: Filename page
    // Page 9 does not exist and falls back to page 0, as does -1 below, while 7 is accepted. The
    // same model follows each change, so StartPage reads the setting when it is called.
    settings.SetInt(SET_OPTIONS_ACTIVE_INDEX, 9);
    EXPECT_EQ(fresh.StartPage(), 0);
    settings.SetInt(SET_OPTIONS_ACTIVE_INDEX, 7);
    EXPECT_EQ(fresh.StartPage(), 7);  // the secure reading page
    settings.SetInt(SET_OPTIONS_ACTIVE_INDEX, -1);
    EXPECT_EQ(fresh.StartPage(), 0);

    // The page that was open is remembered after Cancel as well as after OK.
    for (bool ok : {true, false}) {
        COptionsModel m(settings);
        m.Load(1);
        m.Close(ok, 3, nullptr);
        EXPECT_EQ(settings.GetInt(SET_OPTIONS_ACTIVE_INDEX), 3) << ok;
        EXPECT_EQ(m.StartPage(), 3);
    }
}

// Stored list values that the lists do not hold, and what an untouched list saves.
TEST_F(OptionsModelTest, ListValuesShownAndSaved)
{
    // The shown values are what the lists display, the saved ones what OK writes when nobody
    // touches them. An unknown bitrate or encoder is replaced for good: 100 becomes 128 and
    // encoder 7 becomes 1. An unknown speed is kept: 3 is displayed as index 0 but saved as 3.
    struct Row {
        int bitrate, encoder, speed;
        const char *shownRate, *shownEncoder;
        int shownSpeedIndex;
        int savedRate, savedEncoder, savedSpeed;
    } rows[] = {
        {100, 7, 3, "128", "BLADE", 0, 128, 1, 3},    // none in the lists
        {192, 1, 255, "192", "BLADE", 0, 192, 1, 255}, // defaults
        {320, 4, 32, "320", "VORBIS", 11, 320, 4, 32},
        {32, 2, 16, "32", "LAME", 8, 32, 2, 16},
        {0, 3, 0, "128", "GOGO", 0, 128, 3, 0},
        {128, 5, 255, "128", "FLAC", 0, 128, 5, 255},
        {160, 6, 255, "160", "OPUS", 0, 160, 6, 255},
        {-5, 0, -1, "128", "BLADE", 0, 128, 1, -1},
    };
    for (const Row& r : rows) {
        settings.SetInt(SET_MP3_BITRATE, r.bitrate);
        settings.SetInt(SET_MP3_ENCODER, r.encoder);
        settings.SetInt(SET_READING_SPEED, r.speed);
        COptionsModel m(settings);
        m.Load(1);
        EXPECT_EQ(m.Values().bitrateText, r.shownRate) << r.bitrate;
        EXPECT_EQ(m.Values().encoderText, r.shownEncoder) << r.encoder;
        EXPECT_EQ(COptionsModel::SpeedIndex(m.Values().readingSpeed), r.shownSpeedIndex) << r.speed;
        m.Close(true, 0, nullptr);
        EXPECT_EQ(settings.GetInt(SET_MP3_BITRATE), r.savedRate);
        EXPECT_EQ(settings.GetInt(SET_MP3_ENCODER), r.savedEncoder);
        EXPECT_EQ(settings.GetInt(SET_READING_SPEED), r.savedSpeed);
    }
    // Text without a number gives 192, which differs from the 128 used for a stored rate that the
    // list does not hold.
    EXPECT_EQ(COptionsModel::BitrateFromText(""), 192);
    EXPECT_EQ(COptionsModel::BitrateFromText("abc"), 192);
}

TEST_F(OptionsModelTest, OnlyPickingASpeedReplacesTheStoredNumber)
{
    settings.SetInt(SET_READING_SPEED, 3);
    struct Row {
        int pick;  // -1: untouched
        int stored;
    } rows[] = {{-1, 3}, {8, 16}, {0, 255}, {11, 32}};
    // The stored 3 already appears as index 0, so picking index 0 must still count as a choice and
    // store 255. Index 8 stores 16 and index 11 stores 32.
    for (const Row& r : rows) {
        settings.SetInt(SET_READING_SPEED, 3);
        COptionsModel m(settings);
        m.Load(1);
        if (r.pick >= 0) m.ChooseSpeed(r.pick);
        m.Close(true, 0, nullptr);
        EXPECT_EQ(settings.GetInt(SET_READING_SPEED), r.stored) << r.pick;
    }
}

TEST_F(OptionsModelTest, SavePathLosesItsTrailingSeparator)
{
    struct Row {
        // A lone separator is the root directory and has to stay, since removing it would leave an
        // empty path.
        const char *typed, *stored;
    } rows[] = {{"/music/", "/music"}, {"/", "/"}, {"", ""}};
    for (const Row& r : rows) {
        COptionsModel m(settings);
        m.Load(1);
        m.Values().defaultSavePath = r.typed;
        m.Close(true, 0, nullptr);
        // The fallback "?" tells a stored empty string from a key that is missing.
        EXPECT_EQ(settings.Profile().GetProfileString("Options\\Filename", "DefaultSavePath", "?"), r.stored)
            << r.typed;
    }
    std::string docs;
    BnGetSpecialDir(BN_CSIDL_PERSONAL, docs);
    // The last row left an empty path in the profile, and the setting then answers with its
    // default below the documents directory. Another row placed last would break this check.
    EXPECT_EQ(settings.GetString(SET_DEFAULT_SAVE_PATH), docs + "/Trovast");
}

TEST_F(OptionsModelTest, CancelWritesOnlyTheActivePage)
{
    COptionsModel m(settings);
    m.Load(0);
    m.Values().blocksPerRead = 5;
    m.Values().email = "x@example.org";
    FakeClient client;
    const OptionsCloseResult r = m.Close(false, 2, &client);
    // The edited value never reached the profile, not even as a copy of the default.
    EXPECT_EQ(Stored("Options\\Read", "BlocksPerRead"), -999);
    EXPECT_TRUE(client.calls.empty());
    // The result carries the 0 that was given to Load, as the caller keeps its own copy of this
    // flag.
    EXPECT_EQ(r.retryOnError, 0);
    EXPECT_FALSE(r.languageChanged);
}

TEST_F(OptionsModelTest, OkWritesEveryPageAndHandsServerValuesToTheClient)
{
    // Stored numbers outside the choices are corrected on loading: mode 9 selects button 0, and a
    // ModeAsk of 5 is cut to 2. The corrected 2 is also what OK stores.
    settings.SetInt(SET_MP3_MODE, 9);  // no such button: the first one
    settings.SetInt(SET_MODE_ASK, 5);
    COptionsModel m(settings);
    m.Load(0);
    EXPECT_EQ(m.Values().mp3ModeButton, 0);
    EXPECT_EQ(m.Values().modeAsk, 2);
    EXPECT_EQ(m.Values().retryOnError, 0);  // the view's copy, not the table's 1
    EXPECT_EQ(m.Values().digitalPlayback, 1);
    EXPECT_EQ(m.Values().singleInstance, 1) << "shown as start-up runs on a fresh profile";
    EXPECT_EQ(m.Values().replayGain, 1);
    EXPECT_EQ(m.Values().coverEmbed, 1);
    EXPECT_EQ(m.Values().coverMaxKiB, 1024);
    EXPECT_EQ(m.Values().mbOrder, CDINFO_MUSICBRAINZ_THEN_CDDB);
    EXPECT_EQ(m.Values().mbServer, "https://musicbrainz.org");
    EXPECT_EQ(m.Values().mbCover, 1);
    OptionsValues& v = m.Values();
    // Buttons count from 0 and stored modes from 1, so button 2 is saved as mode 3.
    v.mp3ModeButton = 2;
    v.retryOnError = 1;
    v.fadeInBlocks = 750;
    v.digitalPlayback = 0;
    v.singleInstance = 0;
    v.replayGain = 0;
    v.coverEmbed = 0;
    v.coverMaxKiB = 300;
    v.email = "me@example.org";
    v.server = "cd.example.org";
    v.proxy = 1;
    v.proxyServer = "proxy";
    v.proxyPort = "3128";
    v.mbOrder = CDINFO_CDDB_ONLY;
    v.mbServer = "http://127.0.0.1:5000";
    v.mbContact = "me@example.org";
    v.mbCover = 2;
    FakeClient client;
    const OptionsCloseResult r = m.Close(true, 1, &client);
    // The flag comes back in the result and is stored in the settings too, so the caller can
    // update its copy.
    EXPECT_EQ(r.retryOnError, 1);
    EXPECT_EQ(settings.GetInt(SET_MP3_MODE), 3);
    EXPECT_EQ(settings.GetInt(SET_RETRY_ON_ERROR), 1);
    EXPECT_EQ(settings.GetInt(SET_FADE_IN_BLOCKS), 750);
    EXPECT_EQ(Stored("Options\\Play", "DigitalPlayback"), 0);
    EXPECT_EQ(Stored("Options\\Misc", "SingleInstance"), 0);
    EXPECT_EQ(Stored("Options\\File", "ReplayGain"), 0);
    EXPECT_EQ(Stored("Options\\File", "CoverEmbed"), 0);
    EXPECT_EQ(Stored("Options\\File", "CoverMaxKiB"), 300);
    EXPECT_EQ(Stored("Options\\Cddb", "ModeAsk"), 2);
    // The order matters as well as the contents: email first, then server, then proxy.
    EXPECT_EQ(client.calls, (std::vector<std::string>{"email me@example.org", "server cd.example.org",
                                                      "proxy 1 proxy:3128"}));
    EXPECT_EQ(Stored("Options\\Cddb", "Proxy"), -999);  // the client stores those
    // MusicBrainz's part of the page is stored by the dialog itself.
    EXPECT_EQ(settings.GetInt(SET_CDINFO_ORDER), CDINFO_CDDB_ONLY);
    EXPECT_EQ(settings.GetString(SET_MB_SERVER), "http://127.0.0.1:5000");
    EXPECT_EQ(settings.GetString(SET_MB_CONTACT), "me@example.org");
    EXPECT_EQ(settings.GetInt(SET_MB_COVER), 2);
}

TEST_F(OptionsModelTest, EnableRules)
{
    // Rows three and four alternate the flags, so a control that followed its neighbour's flag
    // would fail. The language pair needs more than a flag: the check box depends on language
    // files being there, and the list needs both the files and the flag.
    struct Row {
        int saveMode, enableSpeed, startDrive, sound, closeDialup, proxy, lng;
        bool hasLanguages;
        OptionsEnables e;
    } rows[] = {
        {0, 0, 0, 0, 0, 0, 0, false, {false, false, false, false, false, false, false, false}},
        {1, 1, 1, 1, 1, 1, 1, true, {true, true, true, true, true, true, true, true}},
        {1, 0, 1, 0, 1, 0, 1, false, {true, false, true, false, true, false, false, false}},
        {0, 1, 0, 1, 0, 1, 0, true, {false, true, false, true, false, true, true, false}},
    };
    for (const Row& r : rows) {
        OptionsValues v;
        v.saveMode = r.saveMode;
        v.enableSpeed = r.enableSpeed;
        v.startDrive = r.startDrive;
        v.soundEnable = r.sound;
        v.closeDialup = r.closeDialup;
        v.proxy = r.proxy;
        v.lngEnable = r.lng;
        const OptionsEnables e = COptionsModel::Enables(v, r.hasLanguages);
        EXPECT_EQ(e.mp3Controls, r.e.mp3Controls);
        EXPECT_EQ(e.speedList, r.e.speedList);
        EXPECT_EQ(e.waitTime, r.e.waitTime);
        EXPECT_EQ(e.soundFile, r.e.soundFile);
        EXPECT_EQ(e.closeDialupAsk, r.e.closeDialupAsk);
        EXPECT_EQ(e.proxyFields, r.e.proxyFields);
        EXPECT_EQ(e.languageCheck, r.e.languageCheck);
        EXPECT_EQ(e.languageList, r.e.languageList);
    }
}

// The secure reading page: what it shows of the profile, what OK stores
// (the read offset in the selected drive's own section), and its enable rules.
TEST_F(OptionsModelTest, SecureReadingPage)
{
    const std::string drive = "SCSI\\010300";
    settings.Profile().WriteProfileInt("Options\\SecureRead", "Mode", 1);
    settings.Profile().WriteProfileInt("Options\\SecureRead", "AgreeingReads", 3);
    settings.Profile().WriteProfileInt(drive, "ReadOffset", 6);
    COptionsModel m(settings);
    // The section has to be known before Load, which takes the read offset from it; the other
    // values on the page do not depend on the drive.
    m.SetDriveSection(drive);
    m.Load(1);
    const OptionsValues& v = m.Values();
    EXPECT_EQ(v.srMode, 1);
    EXPECT_EQ(v.srAgreeing, 3);
    // This key was not written above, so the default of 32 shows.
    EXPECT_EQ(v.srMaxRereads, 32);
    EXPECT_EQ(v.readOffset, 6);
    EXPECT_EQ(v.writeLog, 0);
    EXPECT_EQ(v.cueLayout, 0);
    EXPECT_EQ(v.arVerify, 2);
    EXPECT_EQ(v.arServer, "http://www.accuraterip.com/accuraterip");

    m.Values().srMode = 2;
    m.Values().srAgreeing = 5;
    m.Values().srMaxRereads = 4;  // fewer than must agree: stored as the agreeing count
    m.Values().srTestCopy = 1;
    m.Values().srTrustC2 = 1;
    m.Values().readOffset = -1164;
    m.Values().writeLog = 1;
    m.Values().cueLayout = 2;
    m.Values().arVerify = 0;
    m.Values().arServer = "http://127.0.0.1:8080/ar";
    m.Close(true, 7, nullptr);
    EXPECT_EQ(Stored("Options\\SecureRead", "Mode"), 2);
    EXPECT_EQ(Stored("Options\\SecureRead", "AgreeingReads"), 5);
    EXPECT_EQ(Stored("Options\\SecureRead", "MaxRereads"), 5);
    EXPECT_EQ(Stored("Options\\SecureRead", "TestCopy"), 1);
    EXPECT_EQ(Stored("Options\\SecureRead", "TrustC2"), 1);
    // The offset goes to the drive's own section, so another drive would keep its own number.
    EXPECT_EQ(settings.Profile().GetProfileInt(drive, "ReadOffset", 0), -1164);
    EXPECT_EQ(Stored("Options\\RipLog", "Write"), 1);
    EXPECT_EQ(Stored("Options\\CueSheet", "Layout"), 2);
    EXPECT_EQ(Stored("Options\\AccurateRip", "Verify"), 0);
    EXPECT_EQ(settings.GetString(SET_AR_SERVER), "http://127.0.0.1:8080/ar");
    // What the read engine makes of the stored values.
    const SecureReadSettings read = SecureReadSettings::FromProfile(settings.Profile(), drive);
    EXPECT_EQ(read.mode, SecureReadMode::Paranoia);
    EXPECT_EQ(read.maxRereads, 5);
    EXPECT_EQ(read.offset, -1164);
    EXPECT_TRUE(read.trustC2);

    // Without a drive the offset is neither shown nor stored.
    COptionsModel none(settings);
    none.Load(1);
    EXPECT_EQ(none.Values().readOffset, 0);
    // A value that would be noticed if it were written: the drive's section must still hold -1164
    // after OK.
    none.Values().readOffset = 30;
    none.Close(true, 7, nullptr);
    EXPECT_EQ(settings.Profile().GetProfileInt(drive, "ReadOffset", 0), -1164);

    // The secure controls need a mode other than 0, the offset needs a drive, and the server field
    // needs a verify value other than 0. Trusting C2 needs both mode 1 and C2 in use, so the last
    // row has it off in spite of c2 being 1.
    struct Row {
        int mode, verify, c2;
        bool drive;
        bool secure, trust, offset, server;
    } rows[] = {
        {0, 0, 1, false, false, false, false, false},
        {1, 1, 1, true, true, true, true, true},
        {1, 1, 0, true, true, false, true, true},
        {2, 2, 1, false, true, false, false, true},  // paranoia reads without C2
    };
    for (const Row& r : rows) {
        OptionsValues x;
        x.srMode = r.mode;
        x.arVerify = r.verify;
        x.srUseC2 = r.c2;
        const OptionsEnables e = COptionsModel::Enables(x, false, r.drive);
        EXPECT_EQ(e.secureControls, r.secure);
        EXPECT_EQ(e.trustC2, r.trust);
        EXPECT_EQ(e.readOffset, r.offset);
        EXPECT_EQ(e.arServer, r.server);
    }
}

TEST_F(OptionsModelTest, RangesAreCheckedWhenTheDataAreTaken)
{
    COptionsModel m(settings);
    m.Load(1);
    EXPECT_EQ(m.FirstOutOfRange(), 0);
    // A member pointer lets one loop try different fields. The id is that of the control to go
    // back to, and 0 means that all values are in range.
    struct Row {
        int OptionsValues::*field;
        // Bad values lie just outside a limit and the good ones are in range, often at a limit:
        // 751 fails and 750 passes for the fades.
        int bad, good, id;
    } rows[] = {
        {&OptionsValues::blocksPerRead, 28, 1, 12200},  {&OptionsValues::startWaitTime, 0, 10, 12210},
        {&OptionsValues::nullThreshold, 128, 0, 12207}, {&OptionsValues::fadeInBlocks, 751, 1, 12214},
        {&OptionsValues::fadeOutBlocks, 0, 750, 12216}, {&OptionsValues::firstFrame, 7501, 7500, 12301},
        {&OptionsValues::lastFrame, 0, 1, 12304},       {&OptionsValues::backupCount, 6, 5, 12604},
        {&OptionsValues::flacLevel, 9, 8, 12117},       {&OptionsValues::flacLevel, -1, 0, 12117},
        {&OptionsValues::srAgreeing, 1, 8, 12703},      {&OptionsValues::srMaxRereads, 100, 2, 12705},
        {&OptionsValues::readOffset, -3001, 3000, 12709},
        {&OptionsValues::coverMaxKiB, 0, 1, 12122},     {&OptionsValues::coverMaxKiB, 16385, 16384, 12122},
    };
    for (const Row& r : rows) {
        m.Values().*r.field = r.bad;
        EXPECT_EQ(m.FirstOutOfRange(), r.id);
        // The good value stays for the rows that follow, so just one field is wrong at a time. It
        // also leaves srAgreeing at 8 when srMaxRereads becomes 2, and that passes: the two are
        // not compared here, the count is raised when it is stored.
        m.Values().*r.field = r.good;
        EXPECT_EQ(m.FirstOutOfRange(), 0);
    }
    EXPECT_EQ(COptionsModel::RangeMessage(*COptionsModel::RangeOf(12200)), "Please enter an integer between 1 and 27.");
}

TEST_F(OptionsModelTest, ChangeServerAndSetLocal)
{
    ScriptedUiHost host;
    COptionsModel m(settings);
    m.Load(1);
    m.Values().email = "me@example.org";
    m.Values().server = "old.example.org";

    FakeClient ok;
    // With a name to change to, the call succeeds and the model takes the new server over from the
    // client. The email has to reach the client before the change is asked for.
    ok.changeTo = "new.example.org";
    EXPECT_TRUE(m.ChangeServer(ok));
    EXPECT_EQ(m.Values().server, "new.example.org");
    EXPECT_EQ(ok.calls.back(), "change");
    EXPECT_EQ(ok.calls.front(), "email me@example.org");

    // An empty changeTo makes the client return 0, so the user gets a message and the server shown
    // stays as it was.
    FakeClient failing;
    host.AnswerBox(IDOK);
    EXPECT_FALSE(m.ChangeServer(failing));
    EXPECT_EQ(m.Values().server, "new.example.org");
    ASSERT_EQ(host.Boxes().size(), 1u);
    EXPECT_EQ(host.Boxes()[0].text, "Failed to change server");
    EXPECT_EQ(host.Boxes()[0].caption, "Trovast");

    // Set LOCAL: prefilled with the current server; Cancel or an empty text changes nothing.
    FakeClient local;
    // The answers are used up in this order, one for each call below. The first has text but was
    // cancelled, the second was confirmed without text, and the third is the one that counts.
    host.AnswerInputBox({false, "ignored", -1});
    host.AnswerInputBox({true, "", -1});
    host.AnswerInputBox({true, "localhost", -1});
    EXPECT_FALSE(m.SetLocalServer(&local));
    EXPECT_FALSE(m.SetLocalServer(&local));
    EXPECT_TRUE(m.SetLocalServer(&local));
    EXPECT_EQ(host.InputBoxes()[0].prompt, "Enter LOCAL CD Info server");
    EXPECT_EQ(host.InputBoxes()[0].value, "new.example.org");
    EXPECT_EQ(m.Values().server, "localhost");
    // The two refused calls left no trace at the client. The accepted one also switches the proxy
    // off and empties its host and port, which is why the text ends in a bare colon.
    EXPECT_EQ(local.calls, (std::vector<std::string>{"server localhost", "proxy 0 :"}));
}

TEST_F(OptionsModelTest, LanguageListAndRestartMessage)
{
    const std::string dir = testfiles::MakeTempDir("prog");
    // The language name is the middle part of the file name, and an empty file is enough to be
    // listed. GERMAN is made first, yet the list is expected in alphabetical order.
    testfiles::WriteFile(dir + "/lng/trv.GERMAN.lng", "");
    testfiles::WriteFile(dir + "/lng/trv.FRENCH.lng", "");
    CLanguageFile none;
    none.Setup(testfiles::MakeTempDir("empty"));
    settings.SetInt(SET_LNG_ENABLE, 1);
    {
        COptionsModel m(settings, &none);
        m.Load(1);
        EXPECT_FALSE(m.HasLanguages());
        EXPECT_EQ(m.Values().lngEnable, 0);  // no files: flag off
        m.Close(true, 0, nullptr);           // matches what is in use: no message
        // The flag was 1 before, so OK has written the corrected value back.
        EXPECT_EQ(settings.GetInt(SET_LNG_ENABLE), 0);
    }
    CLanguageFile lng;
    lng.Setup(dir);
    settings.SetString(SET_LNG_LNG, "SPANISH");
    COptionsModel m(settings, &lng);
    m.Load(1);
    EXPECT_EQ(m.Languages(), (std::vector<std::string>{"FRENCH", "GERMAN"}));
    EXPECT_EQ(m.Values().lng, "FRENCH");  // not offered: the first name

    ScriptedUiHost host;
    // The message depends on what is in use against what was chosen. With the flag off the chosen
    // name does not count, so English stays English without a message in the first row, while the
    // last row leaves GERMAN for English and gets one.
    struct Row {
        const char* loaded;  // nullptr: English in use
        int enable;
        const char* chosen;
        bool message;
    } rows[] = {
        {nullptr, 0, "FRENCH", false}, {nullptr, 1, "FRENCH", true}, {"GERMAN", 1, "GERMAN", false},
        {"GERMAN", 1, "FRENCH", true}, {"GERMAN", 0, "GERMAN", true},
    };
    for (const Row& r : rows) {
        // A new object for each row, so that a language loaded for one row is not still in use in
        // the next.
        CLanguageFile active;
        active.Setup(dir);
        if (r.loaded) {
            ASSERT_TRUE(active.Load(r.loaded));
        }
        COptionsModel mm(settings, &active);
        mm.Load(1);
        mm.Values().lngEnable = r.enable;
        mm.Values().lng = r.chosen;
        // Boxes from the row before are dropped, which makes the count below that of this row
        // alone. An answer is queued just where a box is expected.
        host.Clear();
        if (r.message) host.AnswerBox(IDOK);
        EXPECT_EQ(mm.Close(true, 0, nullptr).languageChanged, r.message);
        EXPECT_EQ(host.Boxes().size(), r.message ? 1u : 0u);
        if (r.message) {
            EXPECT_EQ(host.Boxes()[0].text, "You changed the language. Please close Trovast and start it again.");
        }
    }
}

}  // namespace
