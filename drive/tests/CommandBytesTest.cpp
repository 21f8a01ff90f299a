// Every drive command: the exact CDB the drive receives (from the virtual
// drive's log) and what the library makes of the answer.
#include "DriveRig.h"

#include <bncommon/Clock.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Track 1: 6000 audio blocks with an ISRC; track 2: 150-block pre-gap, then
// 500 audio blocks from 6150; track 3: 300 data blocks from 6650; lead-out 6950.
std::shared_ptr<CDiscImage> TableDisc()
{
    return CDiscImage::Synthetic({{6000, false, 0, "USTRV0300001"}, {500, false, 150, ""}, {300, true, 0, ""}}, 1,
                                 "0724357148923");
}

// One command under test. The callback may send several commands, but the three expectations below
// it are compared with the last one in the drive's log.
struct Row {
    const char* name;
    std::function<void(DriveRig&, CCdrom&)> run;  // sends the command and checks the decoded answer
    Bytes cdb;                                    // the last CDB sent
    ScsiDirection direction;
    std::uint32_t length;
};

}  // namespace

// The rows share one drive and run in array order, so state carries over: PlayMsf starts the audio
// that the two StopPause rows act on, AllowPrevent leaves the lock that the eject row finds, and
// the load row needs the tray that the eject row opened. Moving or removing a row can break later
// ones.
TEST(CommandBytes, EveryCommandSendsItsCdbAndDecodesTheAnswer)
{
    CBnManualClock clock;
    BnSetClock(&clock);
    const Row rows[] = {
        {"TestUnitReady", [](DriveRig& r, CCdrom& c) { EXPECT_EQ(r.scsi->TestUnitReady(c), SS_COMP); },
         {0x00, 0, 0, 0, 0, 0}, ScsiDirection::None, 0},
        {"Inquiry",
         [](DriveRig& r, CCdrom& c) {
             CDevice d;
             d.byHaId = c.m_pDevice->byHaId;
             d.byTarget = 0;
             d.byLun = 0;
             EXPECT_EQ(r.scsi->Inquiry(d), SS_COMP);
             // The decoded texts keep their blank padding, 8 characters for the vendor and 16 for
             // the product, so the trailing blanks count in the comparison.
             EXPECT_STREQ(d.szVendorId, "TROVAST ");
             EXPECT_STREQ(d.szProductId, "VIRTUAL CD-ROM  ");
             EXPECT_STREQ(d.szProductVer, "1.00");
             EXPECT_EQ(d.byAnsiVersion, 0);
             EXPECT_EQ(d.strAnsiVersion, "MMC/ ATAPI");
         },
         {0x12, 0, 0, 0, 0x38, 0}, ScsiDirection::In, 56},
        {"ReadTocRaw MSF from track 2",
         [](DriveRig& r, CCdrom& c) {
             // Room for the longest TOC: a 4-byte header and 100 descriptors of 8 bytes, 99 tracks
             // and the lead-out. The CDB carries the same 804 as 0x03, 0x24.
             std::uint8_t b[804];
             EXPECT_EQ(r.scsi->ReadTocRaw(c, b, 1, 0, 2), 1);
             // The header length 26 is 2 bytes for the first and last track numbers plus three
             // descriptors of 8: tracks 2 and 3 and the lead-out. Track 3 starts at 6650, so its
             // frame is 6800, or 01:30:50. The 20 bytes compared stop before the lead-out's
             // descriptor.
             EXPECT_EQ((Bytes{b, b + 20}),
                       (Bytes{0, 26, 1, 3, 0, 0x10, 2, 0, 0, 1, 24, 0, 0, 0x14, 3, 0, 0, 1, 30, 50}));
         },
         {0x43, 0x02, 0, 0, 0, 0, 2, 0x03, 0x24, 0}, ScsiDirection::In, 804},
        {"ReadTrackInfo by address",
         [](DriveRig& r, CCdrom& c) {
             std::uint8_t b[28] = {};
             // With 0 as last argument the number is a block address. 6200 lies inside track 2
             // (6150 to 6649), so the answer describes the whole track and not the block asked
             // for.
             EXPECT_EQ(r.scsi->ReadTrackInfo(c, b, 6200, 0), SS_COMP);
             EXPECT_EQ(b[2], 2);
             EXPECT_EQ((Bytes{b + 8, b + 12}), (Bytes{0, 0, 0x18, 0x06}));   // starts at 6150
             EXPECT_EQ((Bytes{b + 24, b + 28}), (Bytes{0, 0, 0x01, 0xF4}));  // 500 blocks
         },
         {0x52, 0, 0, 0, 0x18, 0x38, 0, 0, 0x1C, 0, 0, 0}, ScsiDirection::In, 28},
        {"ReadTrackInfo by number",
         [](DriveRig& r, CCdrom& c) {
             std::uint8_t b[28] = {};
             // With 1 as last argument the 3 is a track number, which shows as 0x01 in byte 1 of
             // the CDB.
             EXPECT_EQ(r.scsi->ReadTrackInfo(c, b, 3, 1), SS_COMP);
             EXPECT_EQ(b[5] & 0x0F, 4);  // data track
         },
         {0x52, 0x01, 0, 0, 0, 3, 0, 0, 0x1C, 0, 0, 0}, ScsiDirection::In, 28},
        {"ReadSC_CurPos MSF",
         [](DriveRig& r, CCdrom& c) {
             SCSI_SQC_CURRENT_POSITION p;
             EXPECT_EQ(r.scsi->ReadSC_CurPos(c, p, 1), SS_COMP);
             // Nothing has been played on this rig yet, so the status is not the 0x11 seen after
             // PlayMsf, and the position is block 0, reported as absolute frame 150. This row
             // therefore has to stay ahead of the play rows.
             EXPECT_EQ(p.byAudioStatus, 0x15);
             EXPECT_EQ(p.byTrack, 1);
             EXPECT_EQ(p.byAdr, 1);
             EXPECT_EQ(p.dwAbsolute, 150u);
         },
         {0x42, 0x02, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, ScsiDirection::In, 16},
        {"ReadSC format 7 asks for 4 bytes",
         [](DriveRig& r, CCdrom& c) {
             std::uint8_t b[4];
             // The call ends in an error, yet the command did reach the drive: the log still has
             // to show its CDB with the 4-byte length.
             EXPECT_EQ(r.scsi->ReadSC(c, b, 7, 0, 0), SS_ERR);
         },
         {0x42, 0, 0x40, 0x07, 0, 0, 0, 0, 4, 0}, ScsiDirection::In, 4},
        {"ReadSC_MCN",
         [](DriveRig& r, CCdrom& c) {
             TOC toc{};
             EXPECT_EQ(r.scsi->ReadSC_MCN(c, toc), SS_COMP);
             EXPECT_EQ(toc.bMcnValid, 1);
             EXPECT_STREQ(toc.szMcn, "0724357148923");
         },
         {0x42, 0, 0x40, 0x02, 0, 0, 0, 0, 24, 0}, ScsiDirection::In, 24},
        {"ReadSC_ISRC",
         [](DriveRig& r, CCdrom& c) {
             TOC toc{};
             // ReadSC_ISRC takes the track's start from the TOC, so the table must be filled
             // first. Its track argument counts from 0, while the CDB names track 1.
             ASSERT_EQ(r.scsi->ReadToc(c, toc), 1);
             EXPECT_EQ(r.scsi->ReadSC_ISRC(c, toc, 0), SS_COMP);
             EXPECT_EQ(toc.track[0].bIsrcValid, 1);
             EXPECT_STREQ(toc.track[0].szIsrc, "USTRV0300001");
             // The five-block read before it started at the track's msfStart block number.
             const auto& log = r.Drive().Log();
             // The last log entry is the ISRC query itself, which the row's own CDB checks, so the
             // read is the entry before it.
             EXPECT_EQ(log[log.size() - 2].cdb, (Bytes{0xBE, 0, 0, 0, 0, 150, 0, 0, 5, 0x10, 0, 0}));
         },
         {0x42, 0, 0x40, 0x03, 0, 0, 1, 0, 24, 0}, ScsiDirection::In, 24},
        {"ReadCdromCapacity",
         [](DriveRig& r, CCdrom& c) {
             TOC toc{};
             EXPECT_EQ(r.scsi->ReadCdromCapacity(c, toc), SS_COMP);
             // The last block is 6949, one before the lead-out at 6950; the stored capacity adds
             // the 150-frame offset to it.
             EXPECT_EQ(toc.dwCapacity, 6949u + 150u);
         },
         {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ScsiDirection::In, 8},
        {"PlayMsf 00:02.00 to 01:02.00",
         [](DriveRig& r, CCdrom& c) {
             // The second number is a length, not an end: 150 + 4500 = 4650 frames, which is
             // 01:02:00 in the CDB.
             EXPECT_EQ(r.scsi->PlayMsf(c, 150, 4500), SS_COMP);
             EXPECT_EQ(r.Drive().AudioStatus(), 0x11);
         },
         {0x47, 0, 0, 0, 2, 0, 1, 2, 0, 0}, ScsiDirection::None, 0},
        {"StopPause pauses",
         [](DriveRig& r, CCdrom& c) { EXPECT_EQ(r.scsi->StopPause(c, 0), 1); },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ScsiDirection::None, 0},
        {"StopPause resumes",
         [](DriveRig& r, CCdrom& c) {
             // Resuming brings back status 0x11 only because the two rows before this one started
             // and paused the audio.
             EXPECT_EQ(r.scsi->StopPause(c, 1), 1);
             EXPECT_EQ(r.Drive().AudioStatus(), 0x11);
         },
         {0x4B, 0, 0, 0, 0, 0, 0, 0, 1, 0}, ScsiDirection::None, 0},
        {"AllowPrevent", [](DriveRig& r, CCdrom& c) { EXPECT_EQ(r.scsi->AllowPrevent(c, 3), SS_COMP); },
         {0x1E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, ScsiDirection::None, 0},
        {"StopStartUnit uses bit 0 only", [](DriveRig& r, CCdrom& c) { EXPECT_EQ(r.scsi->StopStartUnit(c, 3), SS_COMP); },
         {0x1B, 0, 0, 0, 1, 0}, ScsiDirection::None, 0},
        {"ModeSense(10) of page 2Ah",
         [](DriveRig& r, CCdrom& c) {
             SCSI_MP2A p;
             EXPECT_EQ(r.scsi->GetMP2A(c, p), SS_COMP);
             EXPECT_EQ(p.bValid, 1);
             EXPECT_EQ(p.bCdrRead, 1);
             EXPECT_EQ(p.bCddaSupported, 1);
             EXPECT_EQ(p.bIsrc, 1);
             EXPECT_EQ(p.bBarcode, 0);
             // 7056 kB/s is 40 times the audio rate of 176.4 kB/s.
             EXPECT_EQ(p.wMaxSpeed, 7056);
             EXPECT_EQ(p.wBufferSize, 2048);
         },
         {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 38, 0}, ScsiDirection::In, 38},
        {"ModeSense(6) of page 01h",
         [](DriveRig& r, CCdrom& c) {
             // ModeType 0 selects the six-byte form of the command. It is set on a copy because
             // the later rows share c and must keep the drive's detected mode.
             CCdrom six = c;
             six.ModeType = 0;
             EXPECT_EQ(r.scsi->GetSectorsize(six), SS_COMP);
             EXPECT_EQ(six.orgSectorsize, 2048);
             EXPECT_EQ(six.OrgDensity, 0);
         },
         {0x1A, 0, 0x01, 0, 20, 0}, ScsiDirection::In, 20},
        {"SetCDSpeedMMC 4x is 706 kB/s",
         [](DriveRig& r, CCdrom& c) {
             // 4 x 176.4 = 705.6, rounded to 706 or 0x02C2. The CDB carries the value twice, for
             // the read and the write speed.
             EXPECT_EQ(r.scsi->SetCDSpeedMMC(c, 4), SS_COMP);
             EXPECT_EQ(r.Drive().ReadSpeedKBs(), 706);
         },
         {0xBB, 0, 0x02, 0xC2, 0x02, 0xC2, 0, 0, 0, 0, 0, 0}, ScsiDirection::None, 0},
        {"ReadCD_08 keeps all of bits 23-16",
         [](DriveRig& r, CCdrom& c) {
             std::vector<std::uint8_t> b(2352);
             // The address lies far beyond this disc, so the result is left unchecked and just the
             // CDB counts. 0x2A has bit 5 set, which would be lost if the address were cut to 21
             // bits.
             r.scsi->ReadCD_08(c, 0x2A0102, 1, b.data(), 2352);
         },
         {0x08, 0x2A, 0x01, 0x02, 1, 0}, ScsiDirection::In, 2352},
        {"ReadCD_28",
         [](DriveRig& r, CCdrom& c) {
             std::vector<std::uint8_t> b(2 * 2048);
             EXPECT_EQ(r.scsi->ReadCD_28(c, 6700, 2, b.data(), 2048), SS_COMP);  // data track, 2048-byte blocks
         },
         {0x28, 0, 0, 0, 0x1A, 0x2C, 0, 0, 2, 0}, ScsiDirection::In, 4096},
        {"ReadCD_D4",
         [](DriveRig& r, CCdrom& c) {
             std::vector<std::uint8_t> b(2 * 2352);
             EXPECT_EQ(r.scsi->ReadCD_D4(c, 300, 2, b.data(), 2352), SS_COMP);
         },
         {0xD4, 0, 0, 0, 0x01, 0x2C, 0, 0, 2, 0}, ScsiDirection::In, 4704},
        {"ReadCD_D8 with Q sub-channel",
         [](DriveRig& r, CCdrom& c) {
             // Each block is 2352 audio bytes followed by 16 bytes of Q, so the first Q starts at
             // offset 2352. Block 300 is 300 / 75 = 4 seconds into track 1 and 450 / 75 = 6
             // seconds in absolute time.
             std::vector<std::uint8_t> b(2 * 2368);
             EXPECT_EQ(r.scsi->ReadCD_D8(c, 300, 2, b.data(), 2368), SS_COMP);
             // Q of block 300: track 1, index 1, relative 00:04:00, absolute 00:06:00 (BCD).
             EXPECT_EQ((Bytes{b.data() + 2352, b.data() + 2362}), (Bytes{0x01, 0x01, 0x01, 0, 0x04, 0, 0, 0, 0x06, 0}));
         },
         {0xD8, 0, 0, 0, 0x01, 0x2C, 0, 0, 0, 2, 0x01, 0}, ScsiDirection::In, 4736},
        {"ReadCD_BE CD-DA only, formatted Q",
         [](DriveRig& r, CCdrom& c) {
             std::vector<std::uint8_t> b(2 * 2368);
             // The final 1 asks for CD-DA sectors only and becomes 0x04 in byte 1; the same
             // command in the ISRC row has 0 there.
             EXPECT_EQ(r.scsi->ReadCD_BE(c, 6150, 2, b.data(), 2368, 1), SS_COMP);
             // The first Q byte holds control and ADR, so the track number is one byte further on.
             EXPECT_EQ(b[2352 + 1], 0x02);  // track 2
         },
         {0xBE, 0x04, 0, 0, 0x18, 0x06, 0, 0, 2, 0x10, 0x02, 0}, ScsiDirection::In, 4736},
        {"EjectLoad ejects",
         [](DriveRig& r, CCdrom& c) {
             EXPECT_TRUE(r.Drive().Locked());  // from the row before last but one
             // The lock has to be released before the tray can open. This extra command is not
             // compared with the row, since the eject comes after it.
             EXPECT_EQ(r.scsi->AllowPrevent(c, 0), SS_COMP);
             EXPECT_EQ(r.scsi->EjectLoad(c, 0), SS_COMP);
             EXPECT_TRUE(r.Drive().TrayOpen());
         },
         {0x1B, 0, 0, 0, 0x02, 0}, ScsiDirection::None, 0},
        {"EjectLoad loads",
         [](DriveRig& r, CCdrom& c) {
             EXPECT_EQ(r.scsi->EjectLoad(c, 1), SS_COMP);
             EXPECT_FALSE(r.Drive().TrayOpen());
         },
         {0x1B, 0, 0, 0, 0x03, 0}, ScsiDirection::None, 0},
    };
    DriveRig rig({MakeDrive(TableDisc())});
    ASSERT_EQ(rig.initResult, 1);
    CCdrom cdrom = rig.Cdrom();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Entries of earlier rows must not satisfy this one: a row that sends nothing then fails
        // at the empty-log check, which also has to come before back().
        rig.Drive().ClearLog();
        row.run(rig, cdrom);
        ASSERT_FALSE(rig.Drive().Log().empty());
        const VirtualCdbLogEntry& last = rig.Drive().Log().back();
        EXPECT_EQ(last.cdb, row.cdb);
        EXPECT_EQ(last.direction, row.direction);
        EXPECT_EQ(last.length, row.length);
    }
    BnSetClock(nullptr);
}

// The speed codes halve the speed up to 32 and use 0xFF above it: 8 gives 4, 32 gives 0x10, 1
// gives 0, and 33 is the first value past the limit.
TEST(CommandBytes, SonySpeedPageAndTheModeSelectParameterLists)
{
    VirtualPersonality sony = VirtualPersonality::OnlyReadCommand(0xD8);
    sony.vendor = "SONY";
    sony.sonySpeedPage = true;
    DriveRig rig({MakeDrive(TableDisc(), sony)});
    CCdrom c = rig.Cdrom();
    // The vendor name and the one accepted read command must have led to this type, or SetCDSpeed
    // would not be expected to send the page tested below.
    ASSERT_EQ(c.CdrType, CDR_SONY);
    struct Case {
        std::uint8_t speed, code;
    } cases[] = {{40, 0xFF}, {8, 0x04}, {33, 0xFF}, {32, 0x10}, {1, 0x00}};
    for (const Case& k : cases) {
        rig.Drive().ClearLog();
        EXPECT_EQ(rig.scsi->SetCDSpeed(c, k.speed), 1);
        const auto& e = rig.Drive().Log().back();
        EXPECT_EQ(e.cdb, (Bytes{0x15, 0x10, 0, 0, 8, 0}));
        // Four zero header bytes announce no block descriptor, so page 0x31 with its length of 2
        // follows at once. The total of 8 bytes is the length in the CDB.
        EXPECT_EQ(e.dataOut, (Bytes{0, 0, 0, 0, 0x31, 0x02, k.code, 0})) << int(k.speed);
    }
    // A drive without the page refuses it, and the user is told.
    DriveRig plain({MakeDrive(TableDisc(), VirtualPersonality::OnlyReadCommand(0xD8))});
    ScriptedUiHost ui;
    // The answer is queued beforehand because the box is shown, and must be answered, inside the
    // call.
    ui.AnswerBox(IDOK);
    EXPECT_EQ(plain.scsi->SetCDSpeedSony(plain.Cdrom(), 8), SS_ERR);
    ASSERT_EQ(ui.Boxes().size(), 1u);
    EXPECT_NE(ui.Boxes()[0].text.find("Function: \tSetCDSpeedSony"), std::string::npos);
}

TEST(CommandBytes, ReadTrackInfoAddressBytesAndTheNotReadyAnswer)
{
    DriveRig rig({MakeDrive(TableDisc())});
    ScriptedUiHost ui;
    ui.AnswerBox(IDOK);
    std::uint8_t b[28];
    // Beyond the disc: the drive refuses and the error is shown.
    EXPECT_EQ(rig.scsi->ReadTrackInfo(rig.Cdrom(), b, 0x00012345, 0), SS_ERR);
    // The four address bytes all differ, so a wrong byte order or a dropped byte would show. Block
    // 0x12345 is 74565, well past the lead-out at 6950.
    EXPECT_EQ(rig.LastCdb(), (Bytes{0x52, 0, 0x00, 0x01, 0x23, 0x45, 0, 0, 0x1C, 0, 0, 0}));
    rig.Drive().SetNoMedium(true);
    // Without this the refused command above would still be counted. A single entry afterwards
    // proves that the track query is not sent when the drive has no disc.
    rig.Drive().ClearLog();
    EXPECT_EQ(rig.scsi->ReadTrackInfo(rig.Cdrom(), b, 3, 1), -2);
    EXPECT_EQ(rig.Drive().Log().size(), 1u);  // only the readiness test
}
