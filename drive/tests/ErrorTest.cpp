// Decoding of failed requests and the texts the user sees.
#include "DriveRig.h"

#include <bncommon/UiHost.h>
#include <gtest/gtest.h>
#include <testsupport/ScriptedUiHost.h>

namespace {

// Makes the object's own request look like a failed command, with sense data in the fixed format:
// key in byte 2, ASC in byte 12, ASCQ in byte 13. Clearing it first keeps one case's data out of
// the next.
void SetSense(CScsi& scsi, std::uint8_t key, std::uint8_t asc, std::uint8_t ascq)
{
    std::memset(&scsi.m_Srb, 0, sizeof scsi.m_Srb);
    // Target status 2 is CHECK CONDITION, the status that announces sense data.
    scsi.m_Srb.SRB_TargStat = 2;
    // 0xF0 is error code 0x70 with the valid bit set; the report prints 70.
    scsi.m_Srb.SenseArea[0] = 0xF0;
    scsi.m_Srb.SenseArea[2] = key;
    scsi.m_Srb.SenseArea[12] = asc;
    scsi.m_Srb.SenseArea[13] = ascq;
}

}  // namespace

TEST(ScsiError, BoxShowsTheHintOrTheFullReport)
{
    const std::string heading = "Modul: \t\tScsi\nFunction: \tReadTocRaw\nAction: \t\tExecSCSICmd\n\n";
    // Builds the long report. The ASPI status 04 comes from the SS_ERR argument, since SetSense
    // leaves the request's own status at zero. Without a description the last line is dropped.
    auto full = [&](const char* key, const char* asc, const char* ascq, const char* description) {
        std::string t = heading + "An error occured during execution of an ASPI command!\n\n" +
                        "ASPI Status:   \t04\nTarget Status: \t02\n\nError Code:    \t70\n" + "Sense Key:     \t" +
                        key + "\nASC:           \t" + asc + "\nASCQ:          \t" + ascq + "\n\n";
        if (*description) t += std::string("Error Description:\t") + description;
        return t;
    };
    // The ASCQ can decide between hint and report: 04/01 and 04/03 give hints, 04/02 the report.
    // Key 15 has no name, so its line ends after the dash.
    struct Case {
        std::uint8_t key, asc, ascq;
        std::string text;
    } cases[] = {
        {3, 0x11, 0x00, full("03 - Medium Error", "11", "00", "UNRECOVERED READ ERROR")},
        {2, 0x3A, 0x02, "No CD-ROM in drive"},
        {2, 0x04, 0x01, "Logical unit is in process of becoming ready.\nTry again later!"},
        {2, 0x04, 0x03, "Logical unit not ready.\nTry again later!"},
        {2, 0x04, 0x02, full("02 - Not Ready", "04", "02", "")},
        {6, 0x28, 0x00, "Not ready to ready transition (medium may have changed)\nTry again later!"},
        {6, 0x28, 0x01, full("06 - Unit Attention", "28", "01", "")},
        {5, 0x64, 0x00, full("05 - Illegal Request", "64", "00", "ILLEGAL MODE FOR THIS TRACK")},
        {15, 0x99, 0x00, full("0F - ", "99", "00", "")},
    };
    // No DllInit is needed, as the texts depend only on the request and the arguments.
    CScsi scsi(std::make_shared<CScsiPlatform>());
    for (const Case& c : cases) {
        // A new host for each case, so that exactly one box is counted.
        ScriptedUiHost ui;
        ui.AnswerBox(IDOK);
        SetSense(scsi, c.key, c.asc, c.ascq);
        scsi.ShowScsiError(SS_ERR, "Scsi", "ReadTocRaw", "ExecSCSICmd");
        ASSERT_EQ(ui.Boxes().size(), 1u);
        EXPECT_EQ(ui.Boxes()[0].text, c.text);
        EXPECT_EQ(ui.Boxes()[0].caption, "BnAspiCmd detected an error");
        EXPECT_EQ(ui.Boxes()[0].type, MB_OK | MB_ICONERROR);
    }
}

TEST(ScsiError, DecodesEveryFieldOfAGivenRequest)
{
    // Passed in explicitly; the object's own m_Srb is not filled here, so the results must come
    // from this one.
    SRB_ExecSCSICmd srb{};
    srb.SRB_TargStat = 2;
    srb.SenseArea[0] = 0xF0;
    srb.SenseArea[2] = 0x25;  // only the low nibble is the key
    srb.SenseArea[12] = 0x24;
    srb.SenseArea[13] = 0x00;
    CScsi scsi(std::make_shared<CScsiPlatform>());
    SCSI_ERROR e;
    scsi.GetScsiError(&e, srb);
    // The valid bit is masked off: 0xF0 becomes 0x70.
    EXPECT_EQ(e.byErrorCode, 0x70);
    EXPECT_EQ(e.bySenseKey, 5);
    EXPECT_EQ(e.strSenseKey, "Illegal Request");
    EXPECT_EQ(e.strDescription, "INVALID FIELD IN CDB");
    EXPECT_EQ(e.byTargetStatus, 2);
    // Some codes have one text whatever the ASCQ, as 3A/07 shows; 24/01 has none and gives an
    // empty string, not the text of 24/00.
    EXPECT_EQ(ScsiAscDescription(0x3A, 0x07), "MEDIUM NOT PRESENT");
    EXPECT_EQ(ScsiAscDescription(0x24, 0x01), "");
    const char* names[] = {"No Sense",     "Recovered Error", "Not Ready",       "Medium Error",
                           "Hardware Error", "Illegal Request", "Unit Attention", "Data Protect",
                           "Blank Check",  "Vendor Specific", "Copy Aborted",    "Aborted Command",
                           "Equal",        "Volume Overflow", "Miscompare",      ""};
    // Covers all values of the four-bit key; the index in the table is the key.
    for (int k = 0; k < 16; ++k) EXPECT_STREQ(ScsiSenseKeyName(static_cast<std::uint8_t>(k)), names[k]);
}
