// The virtual drive: CUE sheets, playback on the injected clock, tray and
// lock, mode pages, and refusals with standard sense.
#include "DriveRig.h"

#include <bnacmd/DemoDisc.h>
#include <bncommon/Clock.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <cstring>

using Bytes = std::vector<std::uint8_t>;

namespace {

ScsiReply Send(CVirtualDrive& d, Bytes cdb, std::uint8_t* buf = nullptr, std::uint32_t len = 0,
               ScsiDirection dir = ScsiDirection::In)
{
    ScsiRequest r;
    r.cdb = cdb.data();
    r.cdbLen = static_cast<std::uint8_t>(cdb.size());
    r.buffer = buf;
    r.length = len;
    r.direction = buf ? dir : ScsiDirection::None;
    return d.Execute(r);
}

ScsiSense SenseOf(const ScsiReply& r) { return ScsiSense{static_cast<std::uint8_t>(r.sense[2] & 0x0F), r.sense[12], r.sense[13]}; }

std::string WaveHeader(std::uint32_t dataBytes, int channels = 2, int bits = 16, int rate = 44100)
{
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](int v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) + le32(rate) +
           le32(rate * channels * bits / 8) + le16(channels * bits / 8) + le16(bits) + "data" + le32(dataBytes);
}

}  // namespace

TEST(CueSheet, BadSheetsNameFileLineAndReason)
{
    const std::string dir = testfiles::MakeTempDir("bad");
    testfiles::WriteFile(dir + "/a.bin", std::string(2352 * 100, '\0'));
    testfiles::WriteFile(dir + "/w.wav", WaveHeader(4 * 100, 1) + std::string(400, '\0'));
    struct Case {
        const char* sheet;
        const char* error;  // after "<path>:"
    } cases[] = {
        {"TRACK 01 AUDIO\n", "1: TRACK before any FILE"},
        {"FILE \"a.bin\" MP3\n", "1: FILE type MP3 is not supported (BINARY or WAVE)"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 CDG\n", "2: track mode CDG is not supported"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", "4: track 03 does not follow track 1"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n  INDEX 01 00:00:75\n", "3: INDEX needs a number and mm:ss:ff"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n  INDEX 00 00:00:00\n", "2: track 1 has no INDEX 01"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n",
         "4: track 2 ends before its last INDEX (DIR/a.bin is too short)"},
        {"FILE \"none.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: cannot open DIR/none.bin"},
        {"FILE \"w.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: DIR/w.wav is not 16-bit 44.1 kHz stereo PCM"},
        {"CATALOG 12345\n", "1: CATALOG needs 13 digits"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nISRC US-ABC-01\n", "3: ISRC needs 12 letters or digits"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nPOSTGAP 00:02:00\n", "3: POSTGAP is not supported"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:10\nINDEX 02 00:00:05\n",
         "4: INDEX 02 does not lie after the index before it"},
        {"FILE \"a.bin\" BINARY\nBOGUS\n", "2: BOGUS before any TRACK"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nBOGUS 1\n", "3: unknown command BOGUS"},
        {"REM nothing\n", "0: the sheet names no TRACK"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.cue", c.sheet);
        std::string error;
        EXPECT_FALSE(CDiscImage::LoadCue(dir + "/x.cue", error)) << c.sheet;
        std::string want = dir + "/x.cue:" + c.error;
        for (std::size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
        EXPECT_EQ(error, want) << c.sheet;
    }
}

TEST(CueSheet, FilesPregapsIndexesAndWaveSamples)
{
    const std::string dir = testfiles::MakeTempDir("good");
    std::string audio(2352 * 300, '\0');
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 + i / 2352);
    testfiles::WriteFile(dir + "/one.bin", std::string(2048 * 200, 'D'));
    testfiles::WriteFile(dir + "/two.wav", WaveHeader(static_cast<std::uint32_t>(audio.size())) + audio);
    testfiles::WriteFile(dir + "/d.cue",
                         "CATALOG 0000000000017\n"
                         "FILE \"one.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                         "FILE \"two.wav\" WAVE\n  TRACK 02 AUDIO\n    FLAGS DCP PRE\n    PREGAP 00:01:00\n"
                         "    INDEX 01 00:00:00\n    INDEX 02 00:01:00\n  TRACK 03 AUDIO\n    ISRC GBAYE0000351\n"
                         "    INDEX 00 00:02:00\n    INDEX 01 00:02:50\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/d.cue", error);
    ASSERT_TRUE(disc) << error;
    const auto& t = disc->Tracks();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].start, 0);
    EXPECT_EQ(t[1].pregapStart, 200);  // PREGAP: 75 blocks of silence not in a file
    EXPECT_EQ(t[1].start, 275);
    EXPECT_EQ(t[1].indexes, (std::vector<int>{275, 350}));
    EXPECT_EQ(t[1].control, 0x03);
    EXPECT_EQ(t[2].pregapStart, 275 + 150);
    EXPECT_EQ(t[2].start, 275 + 200);
    EXPECT_EQ(t[2].isrc, "GBAYE0000351");
    EXPECT_EQ(disc->LeadOut(), 275 + 300);
    EXPECT_EQ(disc->Mcn(), "0000000000017");
    // Block 275 + 120 is byte 120 * 2352 of the WAVE data; pre-gap blocks are silent.
    std::uint8_t raw[2352];
    ASSERT_TRUE(disc->ReadRaw(275 + 120, raw));
    EXPECT_EQ(0, std::memcmp(raw, audio.data() + 120 * 2352, 2352));
    ASSERT_TRUE(disc->ReadRaw(230, raw));
    EXPECT_EQ(raw[0] | raw[1000] | raw[2351], 0);
    // A data block read with 2048-byte blocks gives the file's bytes; READ(10) of audio there is refused.
    CVirtualDrive drive(disc);
    std::uint8_t data[2048];
    EXPECT_EQ(Send(drive, {0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0}, data, 2048).status, 0);
    EXPECT_EQ(data[0], 'D');
    const ScsiReply refused = Send(drive, {0x28, 0, 0, 0, 1, 44, 0, 0, 1, 0}, data, 2048);
    EXPECT_EQ(SenseOf(refused), (ScsiSense{5, 0x64, 0}));
}

TEST(VirtualDrive, PlaybackFollowsTheClockAndReportsPosition)
{
    CBnManualClock clock;
    BnSetClock(&clock);
    DriveRig rig({MakeDrive(StandardDisc())});
    CCdrom c = rig.Cdrom();
    // Idle: pausing is refused before anything is sent.
    rig.Drive().ClearLog();
    EXPECT_EQ(rig.scsi->StopPause(c, 0), -4);
    ASSERT_EQ(rig.Drive().Log().size(), 2u);  // TEST UNIT READY and READ SUB-CHANNEL only
    EXPECT_EQ(rig.scsi->StopPause(c, 1), -5);

    ASSERT_EQ(rig.scsi->PlayMsf(c, 1150 + 150, 500), SS_COMP);  // track 2
    clock.Advance(2000);                                        // two seconds: 150 blocks
    SCSI_SQC_CURRENT_POSITION pos;
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x11);
    EXPECT_EQ(pos.byTrack, 2);
    EXPECT_EQ(pos.byIndex, 1);
    EXPECT_EQ(pos.dwAbsolute, 1300u);
    EXPECT_EQ(pos.dwRelative, 150u);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 1), SS_COMP);
    EXPECT_EQ(pos.dwAbsolute, 1450u);  // MSF form: absolute frames
    EXPECT_EQ(rig.scsi->StopPause(c, 0), SS_COMP);
    clock.Advance(5000);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x12);
    EXPECT_EQ(pos.dwAbsolute, 1300u);  // paused: no progress
    EXPECT_EQ(rig.scsi->StopPause(c, 1), SS_COMP);
    clock.Advance(10000);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x13);  // completed, reported once
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x15);

    // Beyond the lead-out the drive refuses to play.
    EXPECT_EQ(rig.scsi->PlayMsf(c, 150, 4500), SS_ERR);
    BnSetClock(nullptr);
}

TEST(VirtualDrive, EjectWhilePlayingPausesFirstAndALockedTrayStaysShut)
{
    CBnManualClock clock;
    BnSetClock(&clock);
    DriveRig rig({MakeDrive(StandardDisc())});
    CCdrom c = rig.Cdrom();
    ASSERT_EQ(rig.scsi->PlayMsf(c, 150, 900), SS_COMP);
    ASSERT_EQ(rig.scsi->AllowPrevent(c, 1), SS_COMP);
    rig.Drive().ClearLog();
    EXPECT_EQ(rig.scsi->EjectLoad(c, 0), SS_ERR);
    std::vector<Bytes> sent;
    for (const auto& e : rig.Drive().Log()) sent.push_back(e.cdb);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[2][0], 0x4B);  // pause
    EXPECT_EQ(sent[3], (Bytes{0x1B, 0, 0, 0, 2, 0}));
    SCSI_ERROR e;
    rig.scsi->GetScsiError(&e);
    EXPECT_EQ((ScsiSense{e.bySenseKey, e.byAsc, e.byAscq}), (ScsiSense{5, 0x53, 0x02}));
    EXPECT_FALSE(rig.Drive().TrayOpen());
    ASSERT_EQ(rig.scsi->AllowPrevent(c, 0), SS_COMP);
    EXPECT_EQ(rig.scsi->EjectLoad(c, 0), SS_COMP);
    EXPECT_TRUE(rig.Drive().TrayOpen());
    EXPECT_EQ(rig.scsi->TestUnitReady(c), SS_ERR);
    rig.scsi->GetScsiError(&e);
    EXPECT_EQ(e.byAsc, 0x3A);
    EXPECT_EQ(rig.scsi->EjectLoad(c, 1), SS_COMP);
    EXPECT_EQ(rig.scsi->TestUnitReady(c), SS_COMP);
    BnSetClock(nullptr);
}

TEST(VirtualDrive, RefusalsCarryStandardSense)
{
    CVirtualDrive d(StandardDisc());
    std::uint8_t buf[4800];
    struct Case {
        const char* name;
        Bytes cdb;
        ScsiSense sense;
    } cases[] = {
        {"unknown opcode", {0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {5, 0x20, 0}},
        {"mode page that does not exist", {0x1A, 0, 0x05, 0, 64, 0}, {5, 0x24, 0}},
        {"sony page on another drive", {0x1A, 0, 0x31, 0, 64, 0}, {5, 0x24, 0}},
        {"TOC from a track beyond the last", {0x43, 0, 0, 0, 0, 0, 7, 0, 64, 0}, {5, 0x24, 0}},
        {"buffer smaller than the blocks asked for", {0xD4, 0, 0, 0, 0, 0, 0, 0, 3, 0}, {5, 0x24, 0}},
        {"full TOC is not offered", {0x43, 0, 2, 0, 0, 0, 0, 0, 64, 0}, {5, 0x24, 0}},
        {"read beyond the lead-out", {0x28, 0, 0, 0, 0x07, 0x9E, 0, 0, 1, 0}, {5, 0x21, 0}},
        {"NEC read of a data block", {0xD4, 0, 0, 0, 0x06, 0x72, 0, 0, 1, 0}, {5, 0x64, 0}},
        {"READ CD asking for mode 1 on audio", {0xBE, 0x08, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0}, {5, 0x64, 0}},
        {"play of a data track", {0x47, 0, 0, 0, 24, 0, 0, 27, 25, 0}, {5, 0x64, 0}},
        {"resume when nothing is paused", {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, {5, 0x2C, 0}},
    };
    for (const Case& c : cases) {
        const ScsiReply r = Send(d, c.cdb, buf, sizeof buf);
        EXPECT_EQ(r.status, STATUS_CHKCOND) << c.name;
        EXPECT_EQ(SenseOf(r), c.sense) << c.name;
    }
    // Validate, then apply: a list with a bad block length changes nothing.
    std::uint8_t list[12] = {0, 0, 0, 8, 0x82, 0, 0, 0, 0, 0, 0x02, 0x00};  // 512-byte blocks
    ScsiReply r = Send(d, {0x15, 0x10, 0, 0, 12, 0}, list, 12, ScsiDirection::Out);
    EXPECT_EQ(SenseOf(r), (ScsiSense{5, 0x26, 0}));
    EXPECT_EQ(d.Personality().density, 0);
    EXPECT_EQ(d.Personality().blockSize, 2048);
    list[10] = 0x09;
    list[11] = 0x30;
    EXPECT_EQ(Send(d, {0x15, 0x10, 0, 0, 12, 0}, list, 12, ScsiDirection::Out).status, 0);
    EXPECT_EQ(d.Personality().blockSize, 2352);
    EXPECT_EQ(d.Personality().density, 0x82);
    // The block descriptor reports it.
    ASSERT_EQ(Send(d, {0x1A, 0, 0x01, 0, 64, 0}, buf, 64).status, 0);
    EXPECT_EQ((Bytes{buf + 3, buf + 12}), (Bytes{8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30}));
}

TEST(DemoDisc, OptionsAreCheckedAndTheSamplesAreTheFileBytes)
{
    const std::string dir = testfiles::MakeTempDir("demo");
    DemoDiscOptions o;
    std::string error;
    o.trackSeconds = {};
    EXPECT_FALSE(MakeDemoDisc(dir, o, nullptr, &error));
    o.trackSeconds = {2};
    EXPECT_FALSE(MakeDemoDisc(dir, o, nullptr, &error));
    EXPECT_EQ(error, "every track lasts 4 seconds to 74 minutes");
    o.trackSeconds = {5, 5};
    o.baseName = "../x";
    EXPECT_FALSE(MakeDemoDisc(dir, o, nullptr, &error));
    o.baseName = "demo";
    DemoDiscResult made;
    ASSERT_TRUE(MakeDemoDisc(dir, o, &made, &error)) << error;
    EXPECT_EQ(made.trackStarts, (std::vector<int>{0, 525}));
    EXPECT_EQ(made.leadOut, 900);
    auto disc = CDiscImage::LoadCue(made.cuePath, error);
    ASSERT_TRUE(disc) << error;
    EXPECT_EQ(disc->Tracks()[1].isrc, "XXTRV2600002");
    std::uint8_t raw[2352];
    ASSERT_TRUE(disc->ReadRaw(600, raw));
    short l, r;
    DemoDiscSample(o, 600, 100, l, r);
    EXPECT_EQ(static_cast<short>(raw[400] | raw[401] << 8), l);
    EXPECT_EQ(static_cast<short>(raw[402] | raw[403] << 8), r);
    EXPECT_NE(l, 0);
    // The command-line tool makes the same disc.
    int status = -1;
    const std::string out = testfiles::RunCommand(testfiles::BinDir() + "/mkdemodisc --seconds 5,5 '" + dir + "/cli' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(testfiles::ReadFile(dir + "/cli/demo.bin"), testfiles::ReadFile(made.binPath));
    testfiles::RunCommand(testfiles::BinDir() + "/mkdemodisc --tracks 0 x 2>/dev/null", &status);
    EXPECT_NE(status, 0);
}

TEST(VirtualDrive, ResetAsksFirstAndStopsPlayback)
{
    CBnManualClock clock;
    BnSetClock(&clock);
    DriveRig rig({MakeDrive(StandardDisc())});
    CCdrom c = rig.Cdrom();
    ASSERT_EQ(rig.scsi->PlayMsf(c, 150, 900), SS_COMP);
    {
        ScriptedUiHost ui;
        ui.AnswerBox(IDNO);
        EXPECT_EQ(rig.scsi->ResetDevice(c), -2);
        EXPECT_EQ(ui.Boxes().at(0).caption, "Reset Device?");
        EXPECT_EQ(ui.Boxes().at(0).type, MB_YESNO | MB_ICONWARNING);
        EXPECT_EQ(rig.Drive().AudioStatus(), 0x11);
        ui.AnswerBox(IDYES);
        EXPECT_EQ(rig.scsi->ResetDevice(c), 1);
        EXPECT_EQ(rig.Drive().AudioStatus(), 0x15);
    }
    DriveRig spti({MakeDrive(StandardDisc())}, 1);
    EXPECT_EQ(spti.scsi->ResetDevice(spti.Cdrom()), 1);  // nothing to ask, nothing sent
    EXPECT_TRUE(spti.Drive().Log().empty());
    BnSetClock(nullptr);
}

TEST(DiscDescription, GeneratedDiscFromAFewLines)
{
    const std::string dir = testfiles::MakeTempDir("desc");
    testfiles::WriteFile(dir + "/d.disc",
                         "# a disc for tests\nFIRST 3\nCATALOG 0724357148923\nAUDIO 00:10:00 ISRC USTRV0300001\n"
                         "audio 500 pregap 150\nDATA 300\n");
    std::string error;
    auto disc = CDiscImage::Load(dir + "/d.disc", error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 3u);
    EXPECT_EQ(disc->FirstTrack(), 3);
    EXPECT_EQ(disc->Tracks()[0].isrc, "USTRV0300001");
    EXPECT_EQ(disc->Tracks()[1].start, 750 + 150);
    EXPECT_FALSE(disc->Tracks()[2].IsAudio());
    EXPECT_EQ(disc->LeadOut(), 750 + 150 + 500 + 300);
    EXPECT_EQ(disc->Mcn(), "0724357148923");
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"AUDIO ten\n", ":1: AUDIO needs a length in blocks or mm:ss:ff"},
        {"AUDIO 10 ISRC short\n", ":1: ISRC needs 12 letters or digits"},
        {"AUDIO 10\nFIRST 2\n", ":2: FIRST needs a number and comes before the tracks"},
        {"FIRST 99\nAUDIO 10\nAUDIO 10\n", ":3: more tracks than numbers up to 99"},
        {"AUDIO 10 LOUD yes\n", ":1: unknown word LOUD"},
        {"# nothing\n", ":0: the description names no track"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.disc", c.text);
        EXPECT_FALSE(CDiscImage::Load(dir + "/x.disc", error));
        EXPECT_EQ(error, dir + "/x.disc" + c.error) << c.text;
    }
}

// Ripping a whole image sends tens of thousands of commands: the log keeps the
// recent ones and does not grow without bound.
TEST(VirtualDriveLog, KeepsTheRecentCommandsWithinABound)
{
    CVirtualDrive d(StandardDisc());
    std::uint8_t buf[8];
    const std::size_t total = 3 * CVirtualDrive::kLogKeep + 5;
    for (std::size_t i = 0; i < total; ++i) {
        const std::uint8_t tur[6] = {0, 0, 0, 0, static_cast<std::uint8_t>(i & 0xFF), 0};
        ScsiRequest r;
        r.cdb = tur;
        r.cdbLen = 6;
        r.buffer = buf;
        d.Execute(r);
    }
    EXPECT_GE(d.Log().size(), CVirtualDrive::kLogKeep);
    EXPECT_LT(d.Log().size(), 2 * CVirtualDrive::kLogKeep);
    EXPECT_EQ(d.Log().back().cdb[4], static_cast<std::uint8_t>((total - 1) & 0xFF));
    EXPECT_EQ(d.Log()[d.Log().size() - 2].cdb[4], static_cast<std::uint8_t>((total - 2) & 0xFF));
}
