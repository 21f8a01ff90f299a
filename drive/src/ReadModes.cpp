// Drive typing, read modes, block-size switching, speed and audio reading.
#include <bnacmd/Scsi.h>

#include <cstring>
#include <vector>

// The text stays empty for a type that is not in the table.
void CCdrom::SetCdromTypeStr(std::uint8_t type)
{
    m_ReadModeText.clear();
    for (const CdrTypeRow& row : kCdrTypeRows)
        if (row.cdrType == type) m_ReadModeText = row.text;
}

// Sets the type and the switches that go with it in one step, so that the command forms chosen
// from them later agree with each other.
void CCdrom::ApplyCdrTypeRow(const CdrTypeRow& row)
{
    CdrType = row.cdrType;
    ModeType = row.modeType;
    bChangeSS = row.bChangeSS;
    Atapi = row.atapi;
    SetCdromTypeStr(CdrType);
}

// Picks the read method from the capabilities page, then the ANSI version, then the vendor table.
// ModeType 1 selects the 10-byte mode commands in ModeSense and ModeSelect, and bChangeSS lets
// SetReadMode switch the block size.
std::uint8_t CCdrom::GetCdromType(SCSI_MP2A page)
{
    // These values remain when no rule below matches.
    CdrType = CDR_SONY;
    ModeType = 0;
    bChangeSS = 0;
    Atapi = 0;
    if (page.bValid && page.bCdrRead && page.bCddaSupported) {
        CdrType = CDR_MMC;
        ModeType = 1;
    } else if (m_pDevice && m_pDevice->byAnsiVersion == 0) {
        CdrType = CDR_ATAPI;
        ModeType = 1;
        Atapi = 1;
    } else {
        struct Rule {
            const char* vendor;
            const char* product;
            std::uint8_t type, modeType;
            std::int32_t changeSS;
        };
        // The first match ends the search, so the PHILIPS row for the CDD36 must stay ahead of the
        // PHILIPS row without a product.
        static const Rule kRules[] = {
            {"SCSI-CD", "REWRITABLE-2X2X6", CDR_PHILIPS2, 1, 1},
            {"PHILIPS", "CDD36", CDR_PHILIPS2, 1, 1},
            {"HP", "", CDR_PHILIPS, 0, 1},       {"IMS", "", CDR_PHILIPS, 0, 1},
            {"KODAK", "", CDR_PHILIPS, 0, 1},    {"RICOH", "", CDR_PHILIPS, 0, 1},
            {"MATSHITA", "", CDR_PHILIPS, 0, 1}, {"MITSUMI", "", CDR_PHILIPS, 0, 1},
            {"PHILIPS", "", CDR_PHILIPS, 0, 1},  {"PLASMON", "", CDR_PHILIPS, 0, 1},
            {"TOSHIBA", "", CDR_TOSHIBA, 0, 1},  {"IBM", "", CDR_TOSHIBA, 0, 1},
            {"DEC", "", CDR_TOSHIBA, 0, 1},      {"YAMAHA", "", CDR_YAMAHA, 0, 1},
            {"NEC", "", CDR_NEC, 0, 0},
        };
        for (const Rule& r : kRules)
            if (CmpModel(r.vendor, r.product, "")) {
                CdrType = r.type;
                ModeType = r.modeType;
                bChangeSS = r.changeSS;
                break;
            }
    }
    SetCdromTypeStr(CdrType);
    return CdrType;
}

// The status of GetMP2A is not needed: on failure the page keeps bValid at 0 and detection moves
// on to the other tests. The query itself uses the ModeType that `cdrom` holds before detection.
void CScsi::GetCdromType(CCdrom& cdrom)
{
    SCSI_MP2A page;
    GetMP2A(cdrom, page);
    cdrom.GetCdromType(page);
}

// Fills `buffer` in the layout of the 6-byte command, whichever form is sent, so callers find the
// block descriptor length in byte 3 and the descriptors from byte 4.
std::uint32_t CScsi::ModeSense(CCdrom cdrom, std::uint8_t page, std::uint8_t* buffer, std::uint16_t length)
{
    Init_SRB_ESC(cdrom);
    std::uint32_t status;
    if (cdrom.ModeType == 1) {
        // The 10-byte command returns an 8-byte header instead of 4, hence 4 more bytes: a caller
        // asking for 34 makes a request of 38.
        std::vector<std::uint8_t> temp(static_cast<std::size_t>(length) + 4, 0);
        const std::uint16_t asked = static_cast<std::uint16_t>(length + 4);
        m_Srb.SRB_BufLen = asked;
        m_Srb.SRB_BufPointer = temp.data();
        m_Srb.SRB_CDBLen = 10;
        m_Srb.CDBByte[0] = 0x5A;
        // The two upper bits are left at 0, which asks for the current values of the page.
        m_Srb.CDBByte[2] = page & 0x3F;
        m_Srb.CDBByte[7] = static_cast<std::uint8_t>(asked >> 8);
        m_Srb.CDBByte[8] = static_cast<std::uint8_t>(asked & 0xFF);
        status = SendCmd(&m_Srb, 0);
        // `temp` ends with this block, so its address must not stay in the shared request.
        m_Srb.SRB_BufPointer = nullptr;
        if (status == SS_COMP && length >= 4) {
            // The 8-byte header becomes the 4-byte form.
            buffer[0] = static_cast<std::uint8_t>(temp[1] - 4);
            buffer[1] = temp[2];
            buffer[2] = temp[3];
            buffer[3] = temp[7];
            // Everything after the header moves from byte 8 to byte 4.
            std::memcpy(buffer + 4, temp.data() + 8, length - 4);
        }
    } else {
        m_Srb.SRB_BufLen = length;
        m_Srb.SRB_BufPointer = buffer;
        m_Srb.SRB_CDBLen = 6;
        m_Srb.CDBByte[0] = 0x1A;
        m_Srb.CDBByte[2] = page & 0x3F;
        // This command has a single length byte, so `length` has to stay below 256.
        m_Srb.CDBByte[4] = static_cast<std::uint8_t>(length & 0xFF);
        status = SendCmd(&m_Srb, 0);
    }
    // With the header cleared, a caller sees a descriptor length of 0 instead of stale bytes.
    if (status != SS_COMP && length >= 4) std::memset(buffer, 0, 4);
    return status;
}

// Callers should test page.bValid, not only the status: a page that does not fit the buffer also
// returns SS_COMP, with bValid still 0.
std::uint32_t CScsi::GetMP2A(CCdrom cdrom, SCSI_MP2A& page)
{
    page = SCSI_MP2A();
    std::uint8_t b[34] = {};
    const std::uint32_t status = ModeSense(cdrom, 0x2A, b, sizeof b);
    if (status != SS_COMP) return status;
    // The page follows the header and the descriptors. With one 8-byte descriptor it starts at 12
    // and its 16 bytes end at 28, within the 34; with 16 bytes of descriptors it would end at 36
    // and is refused.
    const int off = 4 + b[3];
    if (off + 16 > static_cast<int>(sizeof b)) return status;
    const std::uint8_t* p = b + off;
    page.bValid = 1;
    page.bAudioPlay = p[4] & 0x01;
    page.bCdrRead = p[2] & 0x01;
    page.bCddaSupported = p[5] & 0x01;
    page.bCddaAccurate = (p[5] >> 1) & 1;
    page.bIsrc = (p[5] >> 5) & 1;
    page.bUpc = (p[5] >> 6) & 1;
    page.bBarcode = (p[5] >> 7) & 1;
    page.bC2Pointers = (p[5] >> 4) & 1;
    // Multi-byte fields are big-endian, and speeds are in kilobytes a second: 0x1B 0x90 is 7056,
    // about 40 times audio speed.
    page.wMaxSpeed = static_cast<std::uint16_t>(p[8] << 8 | p[9]);
    page.wBufferSize = static_cast<std::uint16_t>(p[12] << 8 | p[13]);
    page.wCurSpeed = static_cast<std::uint16_t>(p[14] << 8 | p[15]);
    return status;
}

// Sends a parameter list whose header must suit the command: 8 bytes for ModeType 1, otherwise 4.
// Only the low byte of `length` is sent, so lists must be shorter than 256 bytes.
std::uint32_t CScsi::ModeSelect(CCdrom cdrom, std::uint8_t pageFormat, std::uint8_t* parameters, std::uint16_t length)
{
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_BufLen = length;
    m_Srb.SRB_BufPointer = parameters;
    if (cdrom.ModeType == 1) {
        m_Srb.SRB_CDBLen = 10;
        m_Srb.CDBByte[0] = 0x55;
        // Moves the flag to bit 4, so a pageFormat of 1 gives 0x10.
        m_Srb.CDBByte[1] = static_cast<std::uint8_t>(pageFormat * 16);
        m_Srb.CDBByte[8] = static_cast<std::uint8_t>(length & 0xFF);
    } else {
        m_Srb.SRB_CDBLen = 6;
        m_Srb.CDBByte[0] = 0x15;
        m_Srb.CDBByte[1] = static_cast<std::uint8_t>(pageFormat * 16);
        m_Srb.CDBByte[4] = static_cast<std::uint8_t>(length & 0xFF);
    }
    return SendCmd(&m_Srb, 0);
}

// Remembers the drive's density and block size in `cdrom`. SetReadMode writes them back when it
// leaves audio mode, so this has to run before the first switch to audio.
std::uint32_t CScsi::GetSectorsize(CCdrom& cdrom)
{
    std::uint8_t b[20] = {};
    const std::uint32_t status = ModeSense(cdrom, 0x01, b, sizeof b);
    // Byte 3 is the length of the block descriptors. When there are none, or the command failed,
    // the defaults below are used.
    if (status == SS_COMP && b[3] != 0) {
        cdrom.OrgDensity = b[4];
        // The descriptor starts at byte 4 and its block length ends at byte 11; 0x08 0x00 gives
        // 2048.
        cdrom.orgSectorsize = static_cast<std::uint16_t>(b[10] << 8 | b[11]);
    } else {
        cdrom.OrgDensity = cdrom.CdrType == CDR_TOSHIBA ? 0x83 : 0x00;
        cdrom.orgSectorsize = 2048;
    }
    return status;
}

// Switches the block size to audio, or back to what GetSectorsize stored. Drives without bChangeSS
// need no switch and report success with no command sent.
std::uint32_t CScsi::SetReadMode(CCdrom cdrom, std::uint8_t audio)
{
    if (!cdrom.bChangeSS) return SS_COMP;
    const int header = cdrom.ModeType == 1 ? 8 : 4;
    std::uint8_t list[16] = {};
    // In both header forms the last byte is the descriptor length, and one descriptor takes 8
    // bytes. The list is therefore 12 or 16 bytes long.
    list[header - 1] = 8;
    std::uint8_t* d = list + header;
    if (audio) {
        d[0] = cdrom.CdrType == CDR_TOSHIBA ? 0x82 : 0x00;
        // 0x0930 is 2352, the bytes of one audio sector.
        d[6] = 0x09;
        d[7] = 0x30;
    } else {
        d[0] = cdrom.OrgDensity;
        d[6] = static_cast<std::uint8_t>(cdrom.orgSectorsize >> 8);
        d[7] = static_cast<std::uint8_t>(cdrom.orgSectorsize & 0xFF);
    }
    return ModeSelect(cdrom, 0, list, static_cast<std::uint16_t>(header + 8));
}

// Returns 1 without sending a command for types that have no speed method here.
int CScsi::SetCDSpeed(CCdrom cdrom, std::uint8_t speed)
{
    if (cdrom.CdrType == CDR_SONY) return SetCDSpeedSony(cdrom, speed);
    if (cdrom.CdrType == CDR_MMC) return SetCDSpeedMMC(cdrom, speed);
    return 1;
}

int CScsi::SetCDSpeedMMC(CCdrom cdrom, std::uint8_t speed)
{
    if (TestUnitReady(cdrom) != SS_COMP) return -2;
    // 255 asks for the highest speed. Other factors become kilobytes a second, 4 giving 706, and
    // even 254 gives 44831, which fits 16 bits.
    const std::uint16_t kbs = speed == 255 ? 0xFFFF : static_cast<std::uint16_t>(speed * 176.5);
    Init_SRB_ESC(cdrom);
    m_Srb.SRB_Flags = SRB_EVENT_NOTIFY | SRB_DIR_OUT;
    m_Srb.SRB_CDBLen = 12;
    m_Srb.CDBByte[0] = 0xBB;
    m_Srb.CDBByte[2] = static_cast<std::uint8_t>(kbs >> 8);
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(kbs & 0xFF);
    // The command has separate read and write speeds; both get the same value.
    m_Srb.CDBByte[4] = m_Srb.CDBByte[2];
    m_Srb.CDBByte[5] = m_Srb.CDBByte[3];
    const std::uint32_t status = SendCmd(&m_Srb, 0);
    if (status != SS_COMP) ShowScsiError(status, "Scsi", "SetCDSpeedMMC", "ExecSCSICmd");
    return static_cast<int>(status);
}

int CScsi::SetCDSpeedSony(CCdrom cdrom, std::uint8_t speed)
{
    // Four header bytes without a block descriptor, then page 0x31 with 2 bytes of data. Speed 8
    // is sent as 4, and anything above 32 as 0xFF. The short header goes with ModeType 0, which
    // detection leaves on CDR_SONY drives.
    std::uint8_t list[8] = {0, 0, 0, 0, 0x31, 0x02, static_cast<std::uint8_t>(speed > 32 ? 0xFF : speed / 2), 0};
    const std::uint32_t status = ModeSelect(cdrom, 1, list, sizeof list);
    if (status != SS_COMP) ShowScsiError(status, "Scsi", "SetCDSpeedSony", "ExecSCSICmd");
    return static_cast<int>(status);
}

// Chooses the read command by drive type. `buffer` must hold count * blockSize bytes. READ(10),
// used for two of the types, has no field for the block size, so such a drive must already be
// switched by SetReadMode.
std::uint32_t CScsi::ReadCD(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                            std::uint16_t blockSize)
{
    switch (cdrom.CdrType) {
    case CDR_NEC:
        return ReadCD_D4(cdrom, lba, count, buffer, blockSize);
    case CDR_TOSHIBA:
        return ReadCD_28(cdrom, lba, count, buffer, blockSize);
    case CDR_PHILIPS: {
        const std::uint32_t status = ReadCD_28(cdrom, lba, count, buffer, blockSize);
        // These drives deliver the samples big-endian; turn every word around.
        if (blockSize >= 2352)
            for (unsigned long b = 0; b < count; ++b) {
                // Only the 2352 bytes of samples are swapped; with blocks of 2368 the last 16
                // bytes stay as they came.
                std::uint8_t* p = buffer + b * blockSize;
                for (int i = 0; i < 2352; i += 2) std::swap(p[i], p[i + 1]);
            }
        return status;
    }
    case 16:
    case CDR_ATAPI:
    case CDR_MMC:
        return ReadCD_BE(cdrom, lba, count, buffer, blockSize, 0);
    case CDR_MMC_CDDA:
        return ReadCD_BE(cdrom, lba, count, buffer, blockSize, 1);
    default:
        return ReadCD_D8(cdrom, lba, count, buffer, blockSize);
    }
}

namespace {
// Sets the transfer size, 27 blocks of 2352 bytes making 63504, along with the buffer and the
// command length. The opcode and address are left to the caller.
void PrepareRead(SRB_ExecSCSICmd& srb, unsigned long count, std::uint8_t* buffer, std::uint16_t blockSize, int cdbLen)
{
    srb.SRB_BufLen = static_cast<std::uint32_t>(count * blockSize);
    srb.SRB_BufPointer = buffer;
    srb.SRB_CDBLen = static_cast<std::uint8_t>(cdbLen);
}
}  // namespace

std::uint32_t CScsi::ReadCD_08(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                               std::uint16_t blockSize)
{
    Init_SRB_ESC(cdrom);
    PrepareRead(m_Srb, count, buffer, blockSize, 6);
    m_Srb.CDBByte[0] = 0x08;
    m_Srb.CDBByte[1] = static_cast<std::uint8_t>(lba >> 16);
    m_Srb.CDBByte[2] = static_cast<std::uint8_t>(lba >> 8);
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(lba);
    // One byte holds the count, so a single command can ask for at most 255 blocks this way.
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>(count);
    return SendCmd(&m_Srb, 0);
}

std::uint32_t CScsi::ReadCD_28(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                               std::uint16_t blockSize)
{
    Init_SRB_ESC(cdrom);
    PrepareRead(m_Srb, count, buffer, blockSize, 10);
    m_Srb.CDBByte[0] = 0x28;
    // Only the low 24 bits of the address and the low 8 bits of the count are sent.
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(lba >> 16);
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>(lba >> 8);
    m_Srb.CDBByte[5] = static_cast<std::uint8_t>(lba);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(count);
    return SendCmd(&m_Srb, 0);
}

// Places address and count as ReadCD_28 does, under another opcode.
std::uint32_t CScsi::ReadCD_D4(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                               std::uint16_t blockSize)
{
    Init_SRB_ESC(cdrom);
    PrepareRead(m_Srb, count, buffer, blockSize, 10);
    m_Srb.CDBByte[0] = 0xD4;
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(lba >> 16);
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>(lba >> 8);
    m_Srb.CDBByte[5] = static_cast<std::uint8_t>(lba);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(count);
    return SendCmd(&m_Srb, 0);
}

std::uint32_t CScsi::ReadCD_D8(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                               std::uint16_t blockSize)
{
    Init_SRB_ESC(cdrom);
    PrepareRead(m_Srb, count, buffer, blockSize, 12);
    m_Srb.CDBByte[0] = 0xD8;
    m_Srb.CDBByte[2] = static_cast<std::uint8_t>(lba >> 24);
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(lba >> 16);
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>(lba >> 8);
    m_Srb.CDBByte[5] = static_cast<std::uint8_t>(lba);
    m_Srb.CDBByte[9] = static_cast<std::uint8_t>(count);
    // Blocks above 2352 bytes carry more than samples, which the drive has to be told here.
    m_Srb.CDBByte[10] = blockSize > 2352 ? 0x01 : 0x00;
    return SendCmd(&m_Srb, 0);
}

std::uint32_t CScsi::ReadCD_BE(CCdrom cdrom, unsigned long lba, unsigned long count, std::uint8_t* buffer,
                               std::uint16_t blockSize, std::uint8_t sectorType)
{
    Init_SRB_ESC(cdrom);
    PrepareRead(m_Srb, count, buffer, blockSize, 12);
    m_Srb.CDBByte[0] = 0xBE;
    // The expected sector type sits in bits 2 to 4: 0 accepts any type and 1, giving 0x04, only
    // audio.
    m_Srb.CDBByte[1] = static_cast<std::uint8_t>((sectorType & 7) * 4);
    m_Srb.CDBByte[2] = static_cast<std::uint8_t>(lba >> 24);
    m_Srb.CDBByte[3] = static_cast<std::uint8_t>(lba >> 16);
    m_Srb.CDBByte[4] = static_cast<std::uint8_t>(lba >> 8);
    m_Srb.CDBByte[5] = static_cast<std::uint8_t>(lba);
    m_Srb.CDBByte[8] = static_cast<std::uint8_t>(count);
    // Asks for the user data alone, which for an audio sector is all 2352 bytes.
    m_Srb.CDBByte[9] = 0x10;
    // 2368 is 2352 bytes of samples plus 16 bytes of formatted Q subchannel, which the value 2
    // requests.
    m_Srb.CDBByte[10] = blockSize == 2368 ? 0x02 : 0x00;
    return SendCmd(&m_Srb, 0);
}
