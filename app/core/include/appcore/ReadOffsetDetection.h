#pragma once
// Finding a drive's read offset correction with a disc the AccurateRip
// database knows: the frame-450 values of the disc's long tracks are looked
// for at every shift around sector 450, and the shift found is confirmed
// with the whole-track checksums of two tracks read with it.
#include <bncddb/AccurateRip.h>
#include <bnrecords/Toc.h>
#include <trvextract/RecordRun.h>

#include <appcore/Settings.h>

#include <functional>
#include <string>
#include <vector>

struct OffsetDetection {
    enum Outcome {
        kFound,         // `offset` confirmed on `confirmed`
        kNotFound,      // no shift matched, or none was confirmed
        kNoLongTracks,  // no track of the disc has a frame-450 value in the database
        kReadFailed,    // `why`
        kCancelled,
    } outcome = kNotFound;
    int offset = 0;
    std::vector<int> voters;     // TOC indices whose frame-450 value matched at `offset`
    std::vector<int> confirmed;  // TOC indices whose whole-track checksum matched with `offset`
    std::string why;
};

/// Reads the disc in `drive` (burst reads, no correction) and finds its
/// read offset correction from the database's `blocks` for the disc.
/// `step` hears what is being done and may cancel by returning false.
OffsetDetection DetectReadOffset(IRecordDrive& drive, const TOC& toc, const std::vector<bncddb::ArBlock>& blocks,
                                 const std::function<bool(const std::string&)>& step = {});

/// The lines that say the result, for the console and the trace.
std::vector<std::string> OffsetDetectionLines(const OffsetDetection& result);

class CScsi;
class CCdrom;

/// The program's "Detect read offset": the TOC of the disc in `cdrom`, the
/// database's answer for it (the settings' server), the search; the result
/// in a box, and when found the question whether to store it as the drive's
/// ReadOffset (its own section of the settings). `step` as above. Returns
/// the lines shown; `stored` says whether the correction was stored.
std::vector<std::string> DetectAndOfferReadOffset(const CSettings& settings, CScsi& scsi, const CCdrom& cdrom,
                                                  const std::string& userAgent,
                                                  const std::function<bool(const std::string&)>& step, bool* stored);

/// One entry of the drive offset list the database's operator publishes
/// (DriveOffsets.bin): "VENDOR - MODEL" and its correction.
struct DriveOffsetEntry {
    std::string name;
    int offset = 0;
};

/// Reads the list: 69-byte records, a little-endian 16-bit correction, then
/// 32 bytes of name padded with NULs or blanks. Refused (false, `why`) when
/// it is empty or not a whole number of records.
bool ParseDriveOffsets(const std::string& bytes, std::vector<DriveOffsetEntry>& entries, std::string* why);

/// The entry for a drive from its INQUIRY vendor and product (blanks at the
/// ends do not count, nor does case); null when the list does not name it.
const DriveOffsetEntry* FindDriveOffset(const std::vector<DriveOffsetEntry>& entries, const std::string& vendor,
                                        const std::string& product);
