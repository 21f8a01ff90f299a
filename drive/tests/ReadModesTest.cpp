// Drive typing, block-size switching and reading audio in every read mode.
#include "DriveRig.h"

#include <gtest/gtest.h>

#include <cstring>

using Bytes = std::vector<std::uint8_t>;

// Each row fills in a bare device record and types it, with no drive behind it. The rows pin the
// precedence: the same PLEXTOR strings give CDR_SONY without the page and CDR_MMC with it, and an
// ANSI version of 0 without the page gives CDR_ATAPI.
TEST(ReadModes, TypingFollowsCapabilitiesThenAnsiVersionThenIdentity)
{
    struct Case {
        const char* vendor;
        const char* product;
        std::uint8_t ansi;
        bool page;  // valid page with CD-R read and CD-DA support
        // SetReadMode goes by modeType: 1 selects the 10-byte MODE SELECT (55h), 0 the 6-byte one
        // (15h).
        std::uint8_t type, modeType;
        int changeSS, atapi;
        const char* text;
    } cases[] = {
        {"ANYONE  ", "ATAPI CDROM     ", 0, true, CDR_MMC, 1, 0, 0, "ReadMode MMC"},
        {"ANYONE  ", "ATAPI CDROM     ", 0, false, CDR_ATAPI, 1, 0, 1, "ReadMode ATAPI"},
        {"PHILIPS ", "CDD3610 CD-R    ", 2, false, CDR_PHILIPS2, 1, 1, 0, "ReadMode PHILIPS2"},
        {"philips ", "cdd3600         ", 2, false, CDR_PHILIPS2, 1, 1, 0, "ReadMode PHILIPS2"},
        {"PHILIPS ", "PCA80SC         ", 2, false, CDR_PHILIPS, 0, 1, 0, "ReadMode PHILIPS"},
        {"SCSI-CD ", "REWRITABLE-2X2X6", 2, false, CDR_PHILIPS2, 1, 1, 0, "ReadMode PHILIPS2"},
        {"MATSHITA", "CD-ROM CR-506   ", 2, false, CDR_PHILIPS, 0, 1, 0, "ReadMode PHILIPS"},
        {"TOSHIBA ", "CD-ROM XM-5701TA", 2, false, CDR_TOSHIBA, 0, 1, 0, "ReadMode TOSHIBA"},
        {"DEC     ", "RRD45           ", 2, false, CDR_TOSHIBA, 0, 1, 0, "ReadMode TOSHIBA"},
        {"YAMAHA  ", "CRW4416S        ", 2, false, CDR_YAMAHA, 0, 1, 0, "ReadMode YAMAHA"},
        {"NEC     ", "CD-ROM DRIVE:464", 2, false, CDR_NEC, 0, 0, 0, "ReadMode NEC"},
        {"NECTAR  ", "ANY             ", 2, false, CDR_NEC, 0, 0, 0, "ReadMode NEC"},  // vendor prefix
        {"PLEXTOR ", "CD-ROM PX-40TS  ", 2, false, CDR_SONY, 0, 0, 0, "ReadMode SONY"},
        {"PLEXTOR ", "CD-ROM PX-40TS  ", 2, true, CDR_MMC, 1, 0, 0, "ReadMode MMC"},
    };
    for (const Case& c : cases) {
        CDevice d;
        std::strcpy(d.szVendorId, c.vendor);
        std::strcpy(d.szProductId, c.product);
        d.SetScsiVersion(c.ansi);
        CCdrom drive;
        drive.m_pDevice = &d;
        SCSI_MP2A page;
        page.bValid = page.bCdrRead = page.bCddaSupported = c.page ? 1 : 0;
        // This call also sets the fields checked below, so it has to come first.
        EXPECT_EQ(drive.GetCdromType(page), c.type) << c.vendor << c.product;
        EXPECT_EQ(drive.ModeType, c.modeType) << c.vendor;
        EXPECT_EQ(drive.bChangeSS, c.changeSS) << c.vendor;
        EXPECT_EQ(drive.Atapi, c.atapi) << c.vendor;
        EXPECT_EQ(drive.m_ReadModeText, c.text) << c.vendor;
    }
    CCdrom unknown;
    unknown.SetCdromTypeStr(19);
    EXPECT_EQ(unknown.m_ReadModeText, "");
}

TEST(ReadModes, EveryModeReadsTheRightAudioFromADriveThatSpeaksOnlyItsCommand)
{
    // Two types share opcode 28h: the Philips drive differs in byte order, the Toshiba one in
    // needing density 82h for audio.
    struct Case {
        std::uint8_t cdrType;
        std::uint8_t opcode;
        bool philips;
        std::uint8_t audioDensity;
    } cases[] = {
        {CDR_NEC, 0xD4, false, 0},     {CDR_SONY, 0xD8, false, 0},    {CDR_TOSHIBA, 0x28, false, 0x82},
        {CDR_PHILIPS, 0x28, true, 0},  {CDR_YAMAHA, 0xD8, false, 0},  {CDR_PHILIPS2, 0xD8, false, 0},
        {CDR_ATAPI, 0xBE, false, 0},   {CDR_MMC, 0xBE, false, 0},     {CDR_MMC_CDDA, 0xBE, false, 0},
    };
    const int lba = 1234;
    std::vector<std::uint8_t> expected(27 * 2352);
    // Each block is generated from its own address, so data read from the wrong block does not
    // pass for the right one.
    for (int b = 0; b < 27; ++b) CDiscImage::SyntheticAudio(lba + b, expected.data() + b * 2352);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.cdrType));
        VirtualPersonality p = VirtualPersonality::OnlyReadCommand(c.opcode);
        p.philipsByteOrder = c.philips;
        p.audioDensity = c.audioDensity;
        DriveRig rig({MakeDrive(StandardDisc(), p)});
        CCdrom drive = rig.Cdrom();
        // Rows are found by type, not by position. If none matches, the loop changes nothing and
        // the assignment after it still sets the type.
        for (const CdrTypeRow& row : kCdrTypeRows)
            if (row.cdrType == c.cdrType) drive.ApplyCdrTypeRow(row);
        drive.CdrType = c.cdrType;
        // SetReadMode(drive, 0) sends OrgDensity back to a Toshiba drive, so it must hold the
        // density to restore.
        if (drive.CdrType == CDR_TOSHIBA) drive.OrgDensity = 0;  // as found at enumeration
        // The EEh fill makes bytes that ReadCD leaves unwritten show up in the comparison.
        std::vector<std::uint8_t> buf(27 * 2352, 0xEE);
        // The switch must precede the read: a drive that needs it still has 2048-byte blocks here.
        ASSERT_EQ(rig.scsi->SetReadMode(drive, 1), SS_COMP);
        EXPECT_EQ(rig.scsi->ReadCD(drive, lba, 27, buf.data(), 2352), SS_COMP);
        ASSERT_EQ(rig.scsi->SetReadMode(drive, 0), SS_COMP);
        EXPECT_TRUE(buf == expected);
        // Back to the block length found at enumeration.
        EXPECT_EQ(rig.Drive().Personality().blockSize, 2048);
    }
}

TEST(ReadModes, WrongModeForTheDriveFails)
{
    DriveRig rig({MakeDrive(StandardDisc(), VirtualPersonality::OnlyReadCommand(0xD8))});
    CCdrom drive = rig.Cdrom();
    // This type reads with D4h, while the drive accepts only D8h, so the command itself is
    // refused.
    drive.ApplyCdrTypeRow(kCdrTypeRows[0]);  // NEC
    std::vector<std::uint8_t> buf(2352);
    EXPECT_EQ(rig.scsi->ReadCD(drive, 0, 1, buf.data(), 2352), SS_ERR);
    SCSI_ERROR e;
    rig.scsi->GetScsiError(&e);
    EXPECT_EQ(e.strDescription, "INVALID COMMAND OPERATION CODE");
    // Toshiba mode without the switch to 2352 bytes: the drive reads 2048-byte data only.
    VirtualPersonality t = VirtualPersonality::OnlyReadCommand(0x28);
    t.audioDensity = 0x82;
    DriveRig toshiba({MakeDrive(StandardDisc(), t)});
    CCdrom td = toshiba.Cdrom();
    td.ApplyCdrTypeRow(kCdrTypeRows[2]);
    // Opcode 28h is accepted this time; the read fails because SetReadMode was not called first.
    EXPECT_EQ(toshiba.scsi->ReadCD(td, 0, 1, buf.data(), 2352), SS_ERR);
    toshiba.scsi->GetScsiError(&e);
    EXPECT_EQ(e.strDescription, "ILLEGAL MODE FOR THIS TRACK");
}

TEST(ReadModes, SetReadModeParameterLists)
{
    DriveRig rig({MakeDrive(StandardDisc())});
    CCdrom drive = rig.Cdrom();
    drive.bChangeSS = 1;
    // Both values must reappear when audio is switched off: 01h as the density, and 2048 as 08h
    // 00h at the end of the list.
    drive.OrgDensity = 0x01;
    drive.orgSectorsize = 2048;
    struct Case {
        std::uint8_t modeType, cdrType, audio;
        // The list is a mode header plus an 8-byte block descriptor: 8 + 8 = 16 bytes for 55h, 4 +
        // 8 = 12 for 15h. Its last bytes are the block length, so 09h 30h is 9 * 256 + 48 = 2352.
        Bytes cdb, list;
    } cases[] = {
        {1, CDR_PHILIPS2, 1, {0x55, 0, 0, 0, 0, 0, 0, 0, 16, 0},
         {0, 0, 0, 0, 0, 0, 0, 8, 0x00, 0, 0, 0, 0, 0, 0x09, 0x30}},
        {0, CDR_TOSHIBA, 1, {0x15, 0, 0, 0, 12, 0}, {0, 0, 0, 8, 0x82, 0, 0, 0, 0, 0, 0x09, 0x30}},
        {0, CDR_TOSHIBA, 0, {0x15, 0, 0, 0, 12, 0}, {0, 0, 0, 8, 0x01, 0, 0, 0, 0, 0, 0x08, 0x00}},
    };
    for (const Case& c : cases) {
        drive.ModeType = c.modeType;
        drive.CdrType = c.cdrType;
        // Drops what enumeration and earlier rows logged, so that entry 0 is this row's command.
        rig.Drive().ClearLog();
        EXPECT_EQ(rig.scsi->SetReadMode(drive, c.audio), SS_COMP);
        ASSERT_EQ(rig.Drive().Log().size(), 1u);
        EXPECT_EQ(rig.Drive().Log()[0].cdb, c.cdb);
        EXPECT_EQ(rig.Drive().Log()[0].dataOut, c.list);
        EXPECT_EQ(rig.Drive().Log()[0].direction, ScsiDirection::Out);
    }
    // Depends on the row order: the last row switches audio off and so puts OrgDensity back.
    EXPECT_EQ(rig.Drive().Personality().density, 0x01);
    // A drive that needs no switch is not asked.
    drive.bChangeSS = 0;
    rig.Drive().ClearLog();
    EXPECT_EQ(rig.scsi->SetReadMode(drive, 1), SS_COMP);
    EXPECT_TRUE(rig.Drive().Log().empty());
}

TEST(ReadModes, ModeSenseFailureZeroesTheHeaderAndSectorSizeFallsBack)
{
    VirtualPersonality p;
    p.accepted.reset(0x1A);  // refuses the 6-byte MODE SENSE
    p.hasPage2A = true;
    // With version 0 the drive would be typed CDR_ATAPI before its vendor counted.
    p.ansiVersion = 2;
    p.vendor = "TOSHIBA";
    DriveRig rig({MakeDrive(StandardDisc(), p)});
    // Typed with ModeType 0 at enumeration: no page, so the vendor rule decides.
    EXPECT_EQ(rig.Cdrom().CdrType, CDR_TOSHIBA);
    CCdrom drive = rig.Cdrom();
    std::uint8_t b[20];
    // A nonzero fill proves that the zeroes checked below were written by ModeSense.
    std::memset(b, 0xCC, sizeof b);
    EXPECT_EQ(rig.scsi->ModeSense(drive, 0x01, b, sizeof b), SS_ERR);
    EXPECT_EQ((Bytes{b, b + 4}), (Bytes{0, 0, 0, 0}));
    // The call reports the failure but still fills in both fields, so a later switch back has
    // values to send.
    EXPECT_EQ(rig.scsi->GetSectorsize(drive), SS_ERR);
    EXPECT_EQ(drive.OrgDensity, 0x83);
    EXPECT_EQ(drive.orgSectorsize, 2048);
}
