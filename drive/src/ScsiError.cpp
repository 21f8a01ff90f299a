// Decoding of a failed request into readable texts, and the error box.
#include <bnacmd/Scsi.h>
#include <bncommon/UiHost.h>

#include <cstring>

// The mask keeps the index within the 16 names: 0x25 reads as 5, "Illegal Request". The text is
// static and must not be freed.
const char* ScsiSenseKeyName(std::uint8_t key)
{
    static const char* const kNames[16] = {"No Sense",        "Recovered Error", "Not Ready",       "Medium Error",
                                           "Hardware Error",  "Illegal Request", "Unit Attention",  "Data Protect",
                                           "Blank Check",     "Vendor Specific", "Copy Aborted",    "Aborted Command",
                                           "Equal",           "Volume Overflow", "Miscompare",      ""};
    return kNames[key & 0x0F];
}

// Returns an empty string for a code without a rule, and FormatScsiError then drops the
// description line.
std::string ScsiAscDescription(std::uint8_t asc, std::uint8_t ascq)
{
    struct Rule {
        std::uint8_t asc;
        int ascq;  // -1: any
        const char* text;
    };
    // Tested in this order; a later match replaces an earlier one.
    static const Rule kRules[] = {
        {0x02, 0x00, "NO SEEK COMPLETE"},
        {0x11, 0x00, "UNRECOVERED READ ERROR"},
        {0x20, 0x00, "INVALID COMMAND OPERATION CODE"},
        {0x24, 0x00, "INVALID FIELD IN CDB"},
        {0x3A, -1, "MEDIUM NOT PRESENT"},
        {0x64, 0x00, "ILLEGAL MODE FOR THIS TRACK"},
    };
    std::string text;
    for (const Rule& r : kRules)
        if (r.asc == asc && (r.ascq < 0 || r.ascq == ascq)) text = r.text;
    return text;
}

// Reads fixed-format sense data: the code in byte 0 without its top bit, the key in the low half
// of byte 2, ASC and ASCQ in bytes 12 and 13. With 0xF0, 0x05, 0x24 and 0x00 there, the result is
// code 0x70, "Illegal Request" and "INVALID FIELD IN CDB".
void CScsi::GetScsiError(SCSI_ERROR* error, SRB_ExecSCSICmd srb)
{
    error->byErrorCode = srb.SenseArea[0] & 0x7F;
    error->bySenseKey = srb.SenseArea[2] & 0x0F;
    error->byAsc = srb.SenseArea[12];
    error->byAscq = srb.SenseArea[13];
    error->byTargetStatus = srb.SRB_TargStat;
    error->strSenseKey = ScsiSenseKeyName(error->bySenseKey);
    error->strDescription = ScsiAscDescription(error->byAsc, error->byAscq);
}

void CScsi::GetScsiError(SCSI_ERROR* error) { GetScsiError(error, m_Srb); }

// Works on m_Srb and m_LastSysError, so it must run before another command or Init_SRB_ESC
// replaces them. The status argument is printed and checked for a failed open; the other values
// come from the request block.
std::string CScsi::FormatScsiError(unsigned long status, const std::string& heading)
{
    SCSI_ERROR e;
    GetScsiError(&e);
    // These everyday conditions return a short text at once, without the heading and the codes.
    if (e.byAsc == 0x04 && e.byAscq == 0x01) return "Logical unit is in process of becoming ready.\nTry again later!";
    if (e.byAsc == 0x04 && e.byAscq == 0x03) return "Logical unit not ready.\nTry again later!";
    if (e.byAsc == 0x28 && e.byAscq == 0x00)
        return "Not ready to ready transition (medium may have changed)\nTry again later!";
    // ASCQ is ignored here, since its values merely detail why the medium is missing.
    if (e.byAsc == 0x3A) return "No CD-ROM in drive";

    std::string text = heading + "An error occured during execution of an ASPI command!\n\n";
    text += BnFormat("ASPI Status:   \t%02X\n", static_cast<unsigned>(status));
    text += BnFormat("Target Status: \t%02X\n\n", e.byTargetStatus);
    text += BnFormat("Error Code:    \t%02X\n", e.byErrorCode);
    text += BnFormat("Sense Key:     \t%02X - %s\n", e.bySenseKey, e.strSenseKey.c_str());
    text += BnFormat("ASC:           \t%02X\n", e.byAsc);
    text += BnFormat("ASCQ:          \t%02X\n\n", e.byAscq);
    if (!e.strDescription.empty()) text += BnFormat("Error Description:\t%s", e.strDescription.c_str());

    // Faults that never reach the drive carry no sense data; say what the
    // system reported instead, so that a refused command is not a mystery.
    const std::uint8_t ha = m_Srb.SRB_HaStat;
    std::string system;
    // Tested before the host status because a failed open means that the command was never sent.
    // The message needs m_LastSysError from that same attempt; 0 has no useful strerror text and
    // is replaced.
    if (status == SS_OPEN_FAILED)
        system = BnFormat("The drive's device could not be opened: %s.",
                          m_LastSysError ? std::strerror(m_LastSysError) : "not found");
    else if (ha == HASTAT_PERMISSION)
        system = "The system refused the command (permission denied). Audio reading needs read-write access to the "
                 "drive's device node (membership in its group, usually \"cdrom\"); some vendor commands also need "
                 "the capability CAP_SYS_RAWIO.";
    else if (ha == HASTAT_SYSCALL)
        system = BnFormat("The system could not send the command: %s.",
                          m_LastSysError ? std::strerror(m_LastSysError) : "unknown error");
    else if (ha == HASTAT_DO_DU)
        system = "The drive delivered less data than requested.";
    else if (ha == HASTAT_TIMEOUT)
        system = "The command timed out.";
    else if (ha != 0)
        system = "The host adapter reported an error.";
    // Left out if the host adapter reported nothing, so a plain drive error ends with its sense
    // data.
    if (!system.empty()) text += BnFormat("\n\nHost Status:   \t%02X\n%s", ha, system.c_str());
    return text;
}

// Null names are printed as empty text. The formatted heading then selects the overload below,
// which shows the box.
void CScsi::ShowScsiError(unsigned long status, const char* module, const char* function, const char* action)
{
    ShowScsiError(status, BnFormat("Modul: \t\t%s\nFunction: \t%s\nAction: \t\t%s\n\n", module ? module : "",
                                   function ? function : "", action ? action : ""));
}

void CScsi::ShowScsiError(unsigned long status, const std::string& heading)
{
    BnMessageBox(FormatScsiError(status, heading), MB_OK | MB_ICONERROR, "BnAspiCmd detected an error");
}
