// The virtual drive: CUE sheets, playback on the injected clock, tray and
// lock, mode pages, and refusals with standard sense.
#include "DriveRig.h"

#include <bnacmd/CdText.h>
#include <bnacmd/DemoDisc.h>
#include <bncommon/Clock.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <map>

#include "../src/VirtualDriveSense.h"

using Bytes = std::vector<std::uint8_t>;

namespace {

// The CDB is taken by value so that its bytes outlive the pointer stored in the request. Without a
// buffer the direction becomes None whatever dir says, so commands without data can leave out the
// last three arguments.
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

// Fixed-format sense: the key is the low four bits of byte 2, whose upper bits are flags, and
// bytes 12 and 13 are ASC and ASCQ.
ScsiSense SenseOf(const ScsiReply& r) { return ScsiSense{static_cast<std::uint8_t>(r.sense[2] & 0x0F), r.sense[12], r.sense[13]}; }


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
        {"FILE \"a.bin\" MP3\n", "1: FILE type MP3 is not supported (BINARY, WAVE or FLAC)"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 CDG\n", "2: track mode CDG is not supported"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 03 AUDIO\n", "4: track 03 does not follow track 1"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n  INDEX 01 00:00:75\n", "3: INDEX needs a number and mm:ss:ff"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n  INDEX 00 00:00:00\n", "2: track 1 has no INDEX 01"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n",
         "4: track 2 ends before its last INDEX (DIR/a.bin is too short)"},
        {"FILE \"none.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: cannot open DIR/none.bin"},
        {"FILE \"w.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: DIR/w.wav is not 16-bit 44.1 kHz stereo PCM"},
        {"CATALOG 12345\n", "1: CATALOG needs 13 digits"},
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
        // The expected texts say DIR because the temporary directory is not known until the test
        // runs.
        for (std::size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
        EXPECT_EQ(error, want) << c.sheet;
    }
}

TEST(CueSheet, FilesPregapsIndexesAndWaveSamples)
{
    const std::string dir = testfiles::MakeTempDir("good");
    std::string audio(2352 * 300, '\0');
    // Byte o of sector s is 7o + 81s modulo 256. Since 81 is odd, the pattern does not return to
    // the same phase within 256 sectors, so a read from a neighbouring sector is noticed.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 7 + i / 2352);
    testfiles::WriteFile(dir + "/one.bin", std::string(2048 * 200, 'D'));
    testfiles::WriteFile(dir + "/two.wav", WaveHeader(static_cast<std::uint32_t>(audio.size())) + audio);
    // Times in a sheet count from the start of the current FILE. The loader has to add the 200
    // blocks of one.bin and the 75 blocks of PREGAP to get disc addresses, so block 0 of two.wav
    // lies at 275.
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
    // INDEX 02 at 00:01:00 is 75 blocks into the file: 275 + 75 = 350.
    EXPECT_EQ(t[1].indexes, (std::vector<int>{275, 350}));
    // Control bits of the Q channel: DCP (copying permitted) is 2 and PRE (pre-emphasis) is 1.
    EXPECT_EQ(t[1].control, 0x03);
    // INDEX 00 at 00:02:00 is 150 blocks into the file, and INDEX 01 at 00:02:50 is 2 * 75 + 50 =
    // 200. This pre-gap is stored in the file, unlike that of track 2, so it adds no blocks to the
    // disc.
    EXPECT_EQ(t[2].pregapStart, 275 + 150);
    EXPECT_EQ(t[2].start, 275 + 200);
    EXPECT_EQ(t[2].isrc, "GBAYE0000351");
    EXPECT_EQ(disc->LeadOut(), 275 + 300);
    EXPECT_EQ(disc->Mcn(), "0000000000017");
    // Block 275 + 120 is byte 120 * 2352 of the WAVE data; pre-gap blocks are silent.
    std::uint8_t raw[2352];
    ASSERT_TRUE(disc->ReadRaw(275 + 120, raw));
    EXPECT_EQ(0, std::memcmp(raw, audio.data() + 120 * 2352, 2352));
    // Block 230 lies between 200 and 274, in the PREGAP that no file backs.
    ASSERT_TRUE(disc->ReadRaw(230, raw));
    EXPECT_EQ(raw[0] | raw[1000] | raw[2351], 0);
    // A data block read with 2048-byte blocks gives the file's bytes; READ(10) of audio there is refused.
    CVirtualDrive drive(disc);
    std::uint8_t data[2048];
    EXPECT_EQ(Send(drive, {0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0}, data, 2048).status, 0);
    EXPECT_EQ(data[0], 'D');
    // The address bytes 1 and 44 make block 300, inside audio track 2. Sense 5/64/00 is "illegal
    // mode for this track".
    const ScsiReply refused = Send(drive, {0x28, 0, 0, 0, 1, 44, 0, 0, 1, 0}, data, 2048);
    EXPECT_EQ(SenseOf(refused), (ScsiSense{5, 0x64, 0}));
}

TEST(VirtualDrive, PlaybackFollowsTheClockAndReportsPosition)
{
    CBnManualClock clock;
    // The clock is process-wide and this one is a local object, so the pointer is set back to null
    // before the test ends.
    BnSetClock(&clock);
    DriveRig rig({MakeDrive(StandardDisc())});
    CCdrom c = rig.Cdrom();
    // Idle: pausing is refused before anything is sent.
    rig.Drive().ClearLog();
    // Pausing needs a playing drive and resuming a paused one. StopPause asks the drive for its
    // state first and gives -4 or -5 without sending the pause or resume command.
    EXPECT_EQ(rig.scsi->StopPause(c, 0), -4);
    ASSERT_EQ(rig.Drive().Log().size(), 2u);  // TEST UNIT READY and READ SUB-CHANNEL only
    EXPECT_EQ(rig.scsi->StopPause(c, 1), -5);

    // PlayMsf takes an absolute frame and a length in blocks. Track 2 starts at block 1150, which
    // is frame 1300 once the 150 frames of lead-in offset are added, and 500 blocks end the play
    // at block 1650.
    ASSERT_EQ(rig.scsi->PlayMsf(c, 1150 + 150, 500), SS_COMP);  // track 2
    clock.Advance(2000);                                        // two seconds: 150 blocks
    SCSI_SQC_CURRENT_POSITION pos;
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x11);
    EXPECT_EQ(pos.byTrack, 2);
    EXPECT_EQ(pos.byIndex, 1);
    // Start 1150 plus 150 blocks played. The relative position counts from the start of the track,
    // hence 150.
    EXPECT_EQ(pos.dwAbsolute, 1300u);
    EXPECT_EQ(pos.dwRelative, 150u);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 1), SS_COMP);
    EXPECT_EQ(pos.dwAbsolute, 1450u);  // MSF form: absolute frames
    EXPECT_EQ(rig.scsi->StopPause(c, 0), SS_COMP);
    clock.Advance(5000);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x12);
    EXPECT_EQ(pos.dwAbsolute, 1300u);  // paused: no progress
    // Resuming goes on from block 1300, not from where the clock would have got to. The 350 blocks
    // left take under 5 seconds, so the next 10 seconds run past the end.
    EXPECT_EQ(rig.scsi->StopPause(c, 1), SS_COMP);
    clock.Advance(10000);
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    EXPECT_EQ(pos.byAudioStatus, 0x13);  // completed, reported once
    ASSERT_EQ(rig.scsi->ReadSC_CurPos(c, pos, 0), SS_COMP);
    // 0x15 means that there is no audio status to report; reading 0x13 once has used it up.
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
    // Clearing here leaves the commands of EjectLoad alone in the log, so the positions below can
    // be checked.
    rig.Drive().ClearLog();
    EXPECT_EQ(rig.scsi->EjectLoad(c, 0), SS_ERR);
    std::vector<Bytes> sent;
    for (const auto& e : rig.Drive().Log()) sent.push_back(e.cdb);
    ASSERT_EQ(sent.size(), 4u);
    // The pause has to come before the eject command. It is sent even though the locked tray then
    // makes the eject fail.
    EXPECT_EQ(sent[2][0], 0x4B);  // pause
    // START STOP UNIT with byte 4 set to 2: the load/eject bit without the start bit, which opens
    // the tray.
    EXPECT_EQ(sent[3], (Bytes{0x1B, 0, 0, 0, 2, 0}));
    SCSI_ERROR e;
    rig.scsi->GetScsiError(&e);
    // 5/53/02 is "medium removal prevented".
    EXPECT_EQ((ScsiSense{e.bySenseKey, e.byAsc, e.byAscq}), (ScsiSense{5, 0x53, 0x02}));
    EXPECT_FALSE(rig.Drive().TrayOpen());
    ASSERT_EQ(rig.scsi->AllowPrevent(c, 0), SS_COMP);
    EXPECT_EQ(rig.scsi->EjectLoad(c, 0), SS_COMP);
    EXPECT_TRUE(rig.Drive().TrayOpen());
    EXPECT_EQ(rig.scsi->TestUnitReady(c), SS_ERR);
    rig.scsi->GetScsiError(&e);
    // ASC 0x3A is "medium not present": an open tray looks like a drive without a disc. Loading
    // the tray makes the same disc ready again.
    EXPECT_EQ(e.byAsc, 0x3A);
    EXPECT_EQ(rig.scsi->EjectLoad(c, 1), SS_COMP);
    EXPECT_EQ(rig.scsi->TestUnitReady(c), SS_COMP);
    BnSetClock(nullptr);
}

TEST(VirtualDrive, RefusalsCarryStandardSense)
{
    CVirtualDrive d(StandardDisc());
    // Room for two raw blocks (4,704 bytes) but not for three (7,056), which the buffer-size case
    // relies on.
    std::uint8_t buf[4800];
    // The addresses fit the standard disc: its data track begins at block 0x0672 = 1650, and
    // 0x079E = 1950 is past the end. The play case starts at 00:24:00, frame 1800, which is block
    // 1650 again. All cases share one drive, so a refusal must not leave anything behind that
    // changes the next answer.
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
        {"no PMA on a pressed disc", {0x43, 0, 3, 0, 0, 0, 0, 0, 64, 0}, {5, 0x24, 0}},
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
    // MODE SELECT(6) with a 4-byte header and one 8-byte block descriptor. Density is byte 4 of
    // the list and the block length is bytes 9 to 11, here 0x000200.
    ScsiReply r = Send(d, {0x15, 0x10, 0, 0, 12, 0}, list, 12, ScsiDirection::Out);
    EXPECT_EQ(SenseOf(r), (ScsiSense{5, 0x26, 0}));
    // The density in the list was acceptable and comes before the bad length, yet it must not have
    // been stored.
    EXPECT_EQ(d.Personality().density, 0);
    EXPECT_EQ(d.Personality().blockSize, 2048);
    // 0x0930 is 2352, the raw audio block size.
    list[10] = 0x09;
    list[11] = 0x30;
    EXPECT_EQ(Send(d, {0x15, 0x10, 0, 0, 12, 0}, list, 12, ScsiDirection::Out).status, 0);
    EXPECT_EQ(d.Personality().blockSize, 2352);
    EXPECT_EQ(d.Personality().density, 0x82);
    // The block descriptor reports it.
    ASSERT_EQ(Send(d, {0x1A, 0, 0x01, 0, 64, 0}, buf, 64).status, 0);
    // Byte 3 of the MODE SENSE header is the descriptor length, 8, and the descriptor follows it.
    // Density and length come back as they were set.
    EXPECT_EQ((Bytes{buf + 3, buf + 12}), (Bytes{8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30}));
}

TEST(DemoDisc, OptionsAreCheckedAndTheSamplesAreTheFileBytes)
{
    const std::string dir = testfiles::MakeTempDir("demo");
    DemoDiscOptions o;
    std::string error;
    // An empty track list, a track under 4 seconds and a base name that leads out of the directory
    // must each be refused. The null result pointer is fine for calls that are expected to fail.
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
    // Five seconds are 375 blocks. Track 2 starts at 525, which leaves 150 blocks between the
    // tracks, and 525 + 375 = 900 is the lead-out.
    EXPECT_EQ(made.trackStarts, (std::vector<int>{0, 525}));
    EXPECT_EQ(made.leadOut, 900);
    auto disc = CDiscImage::LoadCue(made.cuePath, error);
    ASSERT_TRUE(disc) << error;
    EXPECT_EQ(disc->Tracks()[1].isrc, "XXTRV2600002");
    std::uint8_t raw[2352];
    ASSERT_TRUE(disc->ReadRaw(600, raw));
    short l, r;
    // Computes sample pair 100 of block 600 without the file. A pair takes 4 bytes, so it sits at
    // byte 400 of the raw block, left before right, low byte first.
    DemoDiscSample(o, 600, 100, l, r);
    EXPECT_EQ(static_cast<short>(raw[400] | raw[401] << 8), l);
    EXPECT_EQ(static_cast<short>(raw[402] | raw[403] << 8), r);
    // Guards the comparison above: two silent samples would match without proving anything.
    EXPECT_NE(l, 0);
    // The command-line tool makes the same disc.
    int status = -1;
    const std::string out = testfiles::RunCommand(testfiles::BinDir() + "/mkdemodisc --seconds 5,5 '" + dir + "/cli' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // Both ways of making the disc must give identical bytes, so the tool's --seconds 5,5 has to
    // mean the same as trackSeconds {5, 5}.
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
        // Answering No gives -2, and playback goes on (0x11). With Yes the reset is carried out
        // and the audio status falls back to 0x15.
        EXPECT_EQ(rig.scsi->ResetDevice(c), -2);
        EXPECT_EQ(ui.Boxes().at(0).caption, "Reset Device?");
        EXPECT_EQ(ui.Boxes().at(0).type, MB_YESNO | MB_ICONWARNING);
        EXPECT_EQ(rig.Drive().AudioStatus(), 0x11);
        ui.AnswerBox(IDYES);
        EXPECT_EQ(rig.scsi->ResetDevice(c), 1);
        EXPECT_EQ(rig.Drive().AudioStatus(), 0x15);
    }
    DriveRig spti({MakeDrive(StandardDisc())}, 1);
    // The scripted host went out of scope with the block above, so a question asked here would
    // have no queued answer. The SPTI manager reports success without touching the drive.
    EXPECT_EQ(spti.scsi->ResetDevice(spti.Cdrom()), 1);  // nothing to ask, nothing sent
    EXPECT_TRUE(spti.Drive().Log().empty());
    BnSetClock(nullptr);
}

TEST(DiscDescription, GeneratedDiscFromAFewLines)
{
    const std::string dir = testfiles::MakeTempDir("desc");
    // Keywords work in either case, and lengths may be block counts or mm:ss:ff. 00:10:00 is 750
    // blocks.
    testfiles::WriteFile(dir + "/d.disc",
                         "# a disc for tests\nFIRST 3\nCATALOG 0724357148923\nAUDIO 00:10:00 ISRC USTRV0300001\n"
                         "audio 500 pregap 150\nDATA 300\n");
    std::string error;
    auto disc = CDiscImage::Load(dir + "/d.disc", error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 3u);
    EXPECT_EQ(disc->FirstTrack(), 3);
    EXPECT_EQ(disc->Tracks()[0].isrc, "USTRV0300001");
    // The pre-gap lies between the end of track 1 at 750 and the start of track 2, and it counts
    // towards the lead-out too: 750 + 150 + 500 + 300 = 1700.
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
    // Well past twice kLogKeep, so the log must have been trimmed by the time it is checked.
    const std::size_t total = 3 * CVirtualDrive::kLogKeep + 5;
    for (std::size_t i = 0; i < total; ++i) {
        // Byte 4 carries the low byte of the counter, which makes the commands distinguishable.
        // The array is gone after each pass, so the log has to hold its own copy of the CDB.
        const std::uint8_t tur[6] = {0, 0, 0, 0, static_cast<std::uint8_t>(i & 0xFF), 0};
        ScsiRequest r;
        r.cdb = tur;
        r.cdbLen = 6;
        r.buffer = buf;
        d.Execute(r);
    }
    // The size may vary between the two bounds, so callers can count on the last kLogKeep commands
    // but not on an exact length. The last two entries show that the newest are kept, in order.
    EXPECT_GE(d.Log().size(), CVirtualDrive::kLogKeep);
    EXPECT_LT(d.Log().size(), 2 * CVirtualDrive::kLogKeep);
    EXPECT_EQ(d.Log().back().cdb[4], static_cast<std::uint8_t>((total - 1) & 0xFF));
    EXPECT_EQ(d.Log()[d.Log().size() - 2].cdb[4], static_cast<std::uint8_t>((total - 2) & 0xFF));
}

// Values from outside the program: times and sizes that would wrap an int,
// NUL bytes, files that are not regular files, RIFF chunk sizes near 4 GiB.
TEST(CueSheet, HostileSheetsAreRefusedWithAReason)
{
    const std::string dir = testfiles::MakeTempDir("hostile");
    testfiles::WriteFile(dir + "/a.bin", std::string(2352 * 100, '\0'));
    // Opening a FIFO without a writer for reading normally blocks, so the loader has to find out
    // the file type without waiting on it, or this test would hang.
    ASSERT_EQ(::mkfifo((dir + "/fifo.bin").c_str(), 0600), 0);
    ::mkdir((dir + "/folder").c_str(), 0700);
    // A sparse 20 GiB file: 9 million sectors, far more than a disc holds.
    {
        const int fd = ::open((dir + "/huge.bin").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        // Sets the size without writing data, so the file takes next to no disk space. The LL
        // suffix is needed because 20 << 30 does not fit in an int.
        ASSERT_EQ(::ftruncate(fd, 20LL << 30), 0);
        ::close(fd);
    }
    // RIFF sizes are little-endian, so the lowest byte comes first.
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // Adding the 8-byte chunk header to 0xFFFFFFF8 gives 0 in 32 bits. 0xFFFFFFF7 is odd, so its
    // pad byte leads to the same sum. A reader adding in 32 bits would not move past the chunk.
    // The last hex digit names the files wrap7.wav and wrap8.wav.
    for (std::uint32_t size : {0xFFFFFFF7u, 0xFFFFFFF8u})
        testfiles::WriteFile(dir + "/wrap" + std::to_string(size & 0xF) + ".wav",
                             "RIFF" + le32(100) + "WAVE" + "LIST" + le32(size) + std::string(64, '\0'));
    const std::string head = "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n";
    struct Case {
        // A std::string, because some sheets hold a NUL byte. Those are built with an explicit
        // length (22 and 19), since a plain literal would end at the NUL.
        std::string sheet;
        const char* error;  // after "<path>:"
    } cases[] = {
        {head + "INDEX 01 477219:00:00\n", "3: INDEX time 477219:00:00 lies beyond 100 minutes"},
        {head + "PREGAP 1504294967295:59:74\n", "3: PREGAP time 1504294967295:59:74 lies beyond 100 minutes"},
        {head + "INDEX 01 -1:00:00\n", "3: INDEX needs a number and mm:ss:ff"},
        {head + "PREGAP 99:00:00\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 60:00:00\nINDEX 01 00:00:50\n",
         "5: the disc is longer than 100 minutes"},
        {"FILE \"huge.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "2: the disc is longer than 100 minutes"},
        {std::string("FILE \"a.bin\0x\" BINARY\n", 22) + "TRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "1: the line holds a NUL byte"},
        {head + std::string("INDEX 01 00:00\0:00\n", 19), "3: the line holds a NUL byte"},
        {"FILE \"fifo.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: DIR/fifo.bin is not a regular file"},
        {"FILE \"folder\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: DIR/folder is not a regular file"},
        {"FILE \"/dev/zero\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", "1: /dev/zero is not a regular file"},
        {"FILE \"wrap7.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "1: DIR/wrap7.wav has a chunk that runs past the end of the file"},
        {"FILE \"wrap8.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
         "1: DIR/wrap8.wav has a chunk that runs past the end of the file"},
        {head + "INDEX 01 00:00:00\nREM SESSION 03\n", "4: session 03 does not follow session 1"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.cue", c.sheet);
        std::string error;
        EXPECT_FALSE(CDiscImage::LoadCue(dir + "/x.cue", error)) << c.sheet;
        std::string want = dir + "/x.cue:" + c.error;
        for (std::size_t at; (at = want.find("DIR")) != std::string::npos;) want.replace(at, 3, dir);
        EXPECT_EQ(error, want) << c.sheet;
    }
    // The sheet itself and a description must be regular files too.
    ASSERT_EQ(::mkfifo((dir + "/fifo.cue").c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(CDiscImage::Load(dir + "/fifo.cue", error));
    EXPECT_EQ(error, dir + "/fifo.cue:0: " + dir + "/fifo.cue is not a regular file");
    EXPECT_FALSE(CDiscImage::Load(dir + "/folder", error));
    EXPECT_EQ(error, dir + "/folder:0: " + dir + "/folder is not a regular file");
}

TEST(DiscDescription, HostileLinesAreRefusedWithAReason)
{
    const std::string dir = testfiles::MakeTempDir("hostiledesc");
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"AUDIO 477219:00:00\n", ":1: the disc is longer than 100 minutes"},
        {"AUDIO 10 PREGAP 99999999\n", ":1: the disc is longer than 100 minutes"},
        {"AUDIO 60:00:00\nAUDIO 40:00:01\n", ":2: the disc is longer than 100 minutes"},
        {"AUDIO 99:00:00\nSESSION\nDATA 100\n", ":3: the disc is longer than 100 minutes"},
        {std::string("AUDIO 10\0 ISRC x\n", 17), ":1: the line holds a NUL byte"},
        {"SESSION\nAUDIO 10\n", ":1: SESSION comes after the tracks of the session before it"},
        {"AUDIO 10\nSESSION 3\n", ":2: SESSION takes the number that follows session 1"},
        {"AUDIO 10\nSESSION\n", ":2: the last session has no track"},
    };
    for (const Case& c : cases) {
        testfiles::WriteFile(dir + "/x.disc", c.text);
        std::string error;
        // Sessions have to hold tracks: SESSION is refused before the first track as well as when
        // nothing follows it.
        EXPECT_FALSE(CDiscImage::Load(dir + "/x.disc", error)) << c.text;
        EXPECT_EQ(error, dir + "/x.disc" + c.error) << c.text;
    }
}

// An image that shrinks under the drive (or cannot be read) gives a medium
// error for the sectors it lacks, so a rip retries and fails instead of
// writing silence; the sectors it still has read as before.
TEST(VirtualDrive, SectorsMissingFromTheImageAreMediumErrors)
{
    const std::string dir = testfiles::MakeTempDir("short");
    std::string audio(2352 * 100, '\0');
    // Here sectors differ by 113 modulo 256, an odd step again, so neighbouring sectors never look
    // alike.
    for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<char>(i * 13 + i / 2352);
    testfiles::WriteFile(dir + "/a.bin", audio);
    testfiles::WriteFile(dir + "/a.cue", "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/a.cue", error);
    ASSERT_TRUE(disc) << error;
    // The cut comes after loading, so the disc still claims 100 blocks while the file has 50 and a
    // piece of 1,000 bytes. Block 50 is incomplete and must count as missing rather than be
    // padded.
    ASSERT_EQ(::truncate((dir + "/a.bin").c_str(), 2352 * 50 + 1000), 0);
    CVirtualDrive drive(disc);
    std::vector<std::uint8_t> buf(20 * 2352);
    // READ CD, the Sony and NEC reads and READ(10) in 2352-byte blocks: all the same answer.
    drive.Personality().blockSize = 2352;
    // All four ask for blocks 40 to 59, so they start on good sectors and run into the missing
    // ones. The count sits in different bytes: 6 to 8 for READ CD, 6 to 9 for 0xD8, and 7 to 8 for
    // 0xD4 and READ(10).
    const Bytes cdbs[] = {
        {0xBE, 0x04, 0, 0, 0, 40, 0, 0, 20, 0x10, 0, 0},
        {0xD8, 0, 0, 0, 0, 40, 0, 0, 0, 20, 0, 0},
        {0xD4, 0, 0, 0, 0, 40, 0, 0, 20, 0},
        {0x28, 0, 0, 0, 0, 40, 0, 0, 20, 0},
    };
    for (const Bytes& cdb : cdbs) {
        const ScsiReply reply = Send(drive, cdb, buf.data(), static_cast<std::uint32_t>(buf.size()));
        EXPECT_EQ(reply.status, 2) << std::hex << int(cdb[0]);
        EXPECT_EQ(SenseOf(reply), (ScsiSense{3, 0x11, 0})) << std::hex << int(cdb[0]);
        // The top bit of byte 0 says that the information field, bytes 3 to 6, is valid. Its low
        // byte is 50, the first block not wholly present and not the start of the request.
        EXPECT_EQ(reply.sense[0] & 0x80, 0x80);  // the information field names the first missing block
        EXPECT_EQ(reply.sense[6], 50);
    }
    // One read across the intact part gives the file's bytes.
    ASSERT_EQ(Send(drive, {0xBE, 0x04, 0, 0, 0, 10, 0, 0, 20, 0x10, 0, 0}, buf.data(), 20 * 2352).status, 0);
    EXPECT_EQ(0, std::memcmp(buf.data(), audio.data() + 10 * 2352, 20 * 2352));
    // Through the library the read fails and says why.
    DriveRig rig({MakeDrive(disc)});
    CCdrom c = rig.Cdrom();
    // Blocks 45 to 54 cross the cut at 50, so the call must fail even though half of the data
    // could be read.
    EXPECT_EQ(rig.scsi->ReadCD(c, 45, 10, buf.data(), 2352), SS_ERR);
    SCSI_ERROR e;
    rig.scsi->GetScsiError(&e);
    EXPECT_EQ(e.bySenseKey, 3);
    EXPECT_EQ(e.byAsc, 0x11);
}

// A sheet with two sessions and CD-Text: the data track starts 11,400 blocks
// after the audio session's lead-out; READ TOC formats 1, 2 and 5 and READ
// TRACK INFORMATION say so, and the gap between the sessions cannot be read.
TEST(VirtualDrive, SessionsFullTocAndCdTextFromASheet)
{
    const std::string dir = testfiles::MakeTempDir("cdx");
    testfiles::WriteFile(dir + "/a.bin", std::string(2352 * 500, '\x01'));
    testfiles::WriteFile(dir + "/d.bin", std::string(2048 * 300, 'D'));
    // Session 1 is 500 blocks of audio with track 2 at block 150. The 300 data blocks start 11,400
    // blocks after its lead-out, at 11,900, and the disc ends at 12,200.
    testfiles::WriteFile(dir + "/x.cue",
                         "REM SESSION 01\nPERFORMER \"The Band\"\nTITLE \"Caf\xC3\xA9 Songs\"\n"
                         "FILE \"a.bin\" BINARY\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                         "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    SONGWRITER \"Writer\"\n    INDEX 01 00:02:00\n"
                         "REM SESSION 02\nFILE \"d.bin\" BINARY\n  TRACK 03 MODE1/2048\n    INDEX 01 00:00:00\n");
    std::string error;
    auto disc = CDiscImage::LoadCue(dir + "/x.cue", error);
    ASSERT_TRUE(disc) << error;
    ASSERT_EQ(disc->Tracks().size(), 3u);
    EXPECT_EQ(disc->LastSession(), 2);
    EXPECT_EQ(disc->SessionLeadOut(1), 500);
    EXPECT_EQ(disc->Tracks()[2].session, 2);
    EXPECT_EQ(disc->Tracks()[2].start, 500 + 11400);
    EXPECT_EQ(disc->LeadOut(), 500 + 11400 + 300);
    EXPECT_EQ(disc->CdText().title, "Caf\xC3\xA9 Songs");
    EXPECT_EQ(disc->Tracks()[1].songwriter, "Writer");
    CVirtualDrive drive(disc);
    std::uint8_t b[2048] = {};
    // Format 1: the last session and its first track.
    ASSERT_EQ(Send(drive, {0x43, 0, 1, 0, 0, 0, 0, 0, 12, 0}, b, 12).status, 0);
    EXPECT_EQ(b[3], 2);
    EXPECT_EQ(b[6], 3);
    EXPECT_EQ(vdrive::Be32(b + 8), 500u + 11400);
    // Format 2: A0/A1/A2 and the points of each session, B0 and C0 in the first.
    ASSERT_EQ(Send(drive, {0x43, 2, 2, 0, 0, 0, 1, 0x08, 0, 0}, b, 2048).status, 0);
    // The length field does not count its own two bytes, so the answer ends at len + 2. Entries of
    // 11 bytes follow the 4-byte header.
    const int len = b[0] << 8 | b[1];
    std::map<std::pair<int, int>, std::array<int, 3>> points;  // (session, point) -> PMIN, PSEC, PFRAME
    for (int at = 4; at + 11 <= len + 2; at += 11) points[{b[at], b[at + 3]}] = {b[at + 8], b[at + 9], b[at + 10]};
    // Converts a block address to minute, second and frame with the 150-frame offset. The lead-out
    // of session 1 at block 500 becomes frame 650, or 00:08:50.
    auto msf = [](int lba) { return std::array<int, 3>{(lba + 150) / 4500, (lba + 150) / 75 % 60, (lba + 150) % 75}; };
    // Session 1 has A0, A1, A2 and two tracks, plus B0 and C0; session 2 has A0, A1, A2 and one
    // track. The size is checked first because looking up an absent key with [] would add it to
    // the map.
    EXPECT_EQ(points.size(), 5u + 2 + 4u);
    // For A0 and A1 the minute field holds a track number, the first and the last of the session.
    // For A2 it is part of the lead-out time.
    EXPECT_EQ((points[{1, 0xA0}][0]), 1);
    EXPECT_EQ((points[{1, 0xA1}][0]), 2);
    EXPECT_EQ((points[{1, 0xA2}]), msf(500));
    EXPECT_EQ((points[{1, 2}]), msf(150));
    EXPECT_TRUE((points.count({1, 0xB0}) && points.count({1, 0xC0})));
    EXPECT_EQ((points[{2, 0xA0}][0]), 3);
    EXPECT_EQ((points[{2, 0xA2}]), msf(500 + 11400 + 300));
    EXPECT_EQ((points[{2, 3}]), msf(500 + 11400));
    // Format 5: the texts come back through the library's decoder.
    ASSERT_EQ(Send(drive, {0x43, 0, 5, 0, 0, 0, 0, 0x08, 0, 0}, b, 2048).status, 0);
    CdTextInfo text;
    std::string why;
    // Packs start after the 4-byte header. The length field counts two header bytes behind it,
    // which are taken off.
    ASSERT_TRUE(DecodeCdTextPacks(b + 4, static_cast<std::size_t>((b[0] << 8 | b[1]) - 2), text, &why)) << why;
    EXPECT_EQ(text.disc.title, "Caf\xC3\xA9 Songs");
    EXPECT_EQ(text.disc.performer, "The Band");
    EXPECT_EQ(text.tracks[1].title, "One");
    EXPECT_EQ(text.tracks[2].songwriter, "Writer");
    // The sheet gives track 3 no texts, so it must not turn up as an empty entry.
    EXPECT_FALSE(text.tracks.count(3));
    // Packs are 18 bytes long, so this flips a bit in byte 5 of the second one, inside its text.
    // The error counts packs from 0 and therefore names pack 1.
    b[4 + 18 + 5] ^= 1;  // a damaged pack is refused
    EXPECT_FALSE(DecodeCdTextPacks(b + 4, static_cast<std::size_t>((b[0] << 8 | b[1]) - 2), text, &why));
    EXPECT_EQ(why, "pack 1 has a wrong CRC");
    // Track information knows the session; the gap between the sessions is no place to read.
    ASSERT_EQ(Send(drive, {0x52, 1, 0, 0, 0, 3, 0, 0, 36, 0}, b, 36).status, 0);
    EXPECT_EQ(b[3], 2);
    std::vector<std::uint8_t> raw(2352 * 2);
    EXPECT_EQ(SenseOf(Send(drive, {0xBE, 0, 0, 0, 0x01, 0xF3, 0, 0, 2, 0xF8, 0, 0}, raw.data(), 2352 * 2)),
              (ScsiSense{5, 0x21, 0}));  // blocks 499 and 500: the second lies in the lead-out
    // Blocks 498 and 499 are the last two of session 1, so the same read one block earlier
    // succeeds. That places the border exactly at the session's lead-out.
    EXPECT_EQ(Send(drive, {0xBE, 0, 0, 0, 0x01, 0xF2, 0, 0, 2, 0xF8, 0, 0}, raw.data(), 2352 * 2).status, 0);
}
