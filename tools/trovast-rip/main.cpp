// trovast-rip: the program's ripping commands without a window.
//
// It runs the same command sequences as the program ("Record ALL" with its
// CD information inquiry, the "Record" command, the extraction run) with the
// same settings profile, CD information store and naming, over console views:
// boxes become lines on standard error, the progress dialog a line per track.
#include "RipOptions.h"

#include <appcore/AccurateRipCheck.h>
#include <appcore/Adapters.h>
#include <appcore/CdInfoCommands.h>
#include <appcore/ConsoleMainView.h>
#include <appcore/ConsoleViews.h>
#include <appcore/FileNaming.h>
#include <appcore/MusicBrainzSource.h>
#include <appcore/Playlist.h>
#include <appcore/ReadOffsetDetection.h>
#include <appcore/RecordCommand.h>
#include <appcore/RipSidecars.h>
#include <appcore/Settings.h>

#include <bnacmd/DemoDisc.h>
#include <bnacmd/Scsi.h>
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/VirtualDrive.h>
#include <bncddb/ConnectCddb.h>
#include <bncddb/DiscIds.h>
#include <bncommon/Output.h>
#include <bncommon/Paths.h>
#include <bncommon/Profile.h>
#include <bncommon/ReadFile.h>
#include <bncommon/Ras.h>
#include <bncommon/UiHost.h>
#include <bncommon/WindowsDir.h>
#include <trvextract/RecordRun.h>
#include <trvextract/ScsiRecordDrive.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#ifndef TROVAST_VERSION
// Used when the build defines no version. The value is printed by --version and also goes into the
// MusicBrainz and AccurateRip requests and the data for the rip log.
#define TROVAST_VERSION "0"
#endif

namespace {

// The trace: with --verbose every line goes to standard error.
class ConsoleTraceView : public CBnNullTraceView {
public:
    // Keeps a reference to the console, which therefore has to outlive the view.
    ConsoleTraceView(CConsole& console, bool show) : m_console(console), m_show(show) {}
    void AddString(const std::string& line) override
    {
        // Without --verbose the line is dropped here, so callers can trace freely without asking
        // whether anyone reads it.
        if (m_show) m_console.Err(line);
    }

private:
    CConsole& m_console;
    bool m_show;
};

// COutput asks its parent for a view to write to. This parent ignores the window type, rectangle
// and caption and answers with a console view.
class ConsoleTraceParent : public IBnTraceParent {
public:
    ConsoleTraceParent(CConsole& console, bool show) : m_console(console), m_show(show) {}
    std::unique_ptr<IBnTraceView> CreateTraceView(WND_TYPE, const BnRect&, unsigned, const std::string&) override
    {
        return std::make_unique<ConsoleTraceView>(m_console, m_show);
    }

private:
    CConsole& m_console;
    bool m_show;
};

// Satisfies the sound player that the record command requires; a request to play does nothing.
struct NoSound : ISoundPlayer {
    void PlayAsync(const std::string&) override {}
};

// The user's settings profile with the command line's choices on top: a
// private copy in a temporary folder, so that the choices of one run never
// change the profile the program uses. Every library reads and writes the
// copy (the drive library stores what it learns of the drives there), so a
// run never changes the user's settings file. The copy goes on every exit:
// at the end of main, and before a second signal ends the process.
class ProfileOverlay {
public:
    // The order matters: the global profile pointer is cleared while m_profile still exists, and
    // the file goes before its folder because rmdir removes only empty folders. Both paths are
    // tested because Create may have failed before setting them.
    ~ProfileOverlay()
    {
        BnSetProfile(nullptr);
        // The paths registered for a forced exit are withdrawn, since this destructor now removes
        // the file and folder itself.
        ConsoleSetForcedExitPath(0, "");
        ConsoleSetForcedExitPath(1, "");
        if (!m_path.empty()) ::unlink(m_path.c_str());
        if (!m_dir.empty()) ::rmdir(m_dir.c_str());
    }
    // Makes the private folder, copies the user's profile into it and installs the copy as the
    // global profile. After a failure the object can simply be destroyed, because whatever was
    // already made is recorded in the members.
    bool Create(std::string& error)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/trovast-rip-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer. The folder it creates is accessible to this user only.
        if (!::mkdtemp(templ.data())) {
            error = "Can't create a temporary folder in " + templ + ": " + std::strerror(errno);
            return false;
        }
        m_dir = templ;
        m_path = m_dir + "/Trovast.ini";
        // Both paths are registered before the copy is written, so a forced exit halfway through
        // knows of a partial file too.
        ConsoleSetForcedExitPath(1, m_dir);
        ConsoleSetForcedExitPath(0, m_path);
        // The path must be read before BnSetProfile below, because afterwards BnProfile() refers
        // to the copy. Source() keeps it for offset --store.
        const std::string source = BnProfile().GetPath();
        m_source = source;
        std::ifstream in(source, std::ios::binary);
        if (in) {
            std::ostringstream data;
            data << in.rdbuf();
            if (in.bad()) {
                error = "Can't read the settings profile " + source;
                return false;
            }
            std::ofstream out(m_path, std::ios::binary);
            out << data.str();
            // Closing first flushes the buffered data, so that a full disk shows up in the stream
            // state tested next.
            out.close();
            if (!out) {
                error = "Can't copy the settings profile to " + m_path;
                return false;
            }
        } else {
            // The profile could not be opened. If it exists, going on would silently ignore the
            // user's settings, so that is an error; if stat finds nothing, the run starts without
            // a copied file.
            struct stat st {};
            if (::stat(source.c_str(), &st) == 0) {
                error = "Can't read the settings profile " + source;
                return false;
            }
        }
        // The global setting is a bare pointer, so m_profile must stay alive until the destructor
        // has cleared it.
        m_profile = std::make_unique<CBnProfile>(m_path);
        BnSetProfile(m_profile.get());
        return true;
    }
    // Valid only after Create has returned true; before that there is no profile to refer to.
    const CBnProfile& Profile() const { return *m_profile; }
    /// The user's own settings file, for what a command stores on purpose.
    const std::string& Source() const { return m_source; }

private:
    std::string m_source;
    std::string m_dir;
    std::string m_path;
    std::unique_ptr<CBnProfile> m_profile;
};

// Joins a relative path to the current folder: "music" in /home/user becomes "/home/user/music".
// Parts such as ".." are kept as written. An empty or absolute path comes back unchanged, as does
// a relative one when the current folder cannot be determined.
std::string Absolute(const std::string& path)
{
    if (path.empty() || path.front() == '/') return path;
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return path;
    return std::string(cwd) + "/" + path;
}

// Turns a fixed-size character array into a string. The array may be filled to its last byte
// without a terminator: four bytes holding "ABCD" give four characters, and nothing beyond them is
// read.
std::string Field(const char* text, std::size_t size)
{
    return std::string(text, ::strnlen(text, size));
}

// The drives: the pass-through manager first, the generic-device manager as
// fall-back; with --image only the image's virtual drive.
class Drives {
public:
    // Sets up the drive library, with either the real drives, an image or the demo disc. Select
    // and Scsi may be used only after this has returned true.
    bool Start(const RipOptions& o, CConsole& console)
    {
        // The platform is shared because the drive library uses it while this method may still add
        // a virtual drive and build a second CScsi on it.
        auto platform = std::make_shared<CScsiPlatform>();
        if (!o.image.empty()) {
            std::string error;
            auto disc = CDiscImage::Load(o.image, error);
            if (!disc) {
                console.Err("trovast-rip: can't load the image " + o.image + ": " + error);
                return false;
            }
            // The virtual drive must be on the platform before the CScsi below is started, so that
            // it is there when the drives are listed.
            platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
            m_imageOnly = true;
        }
        m_scsi = std::make_unique<CScsi>(platform);
        // The second manager is tried only when the first fails to start; a manager that starts
        // but finds no drive does not trigger the fallback.
        bool started = m_scsi->DllInit(1) || m_scsi->DllInit(0);
        if ((!started || m_scsi->Cdroms().empty()) && o.image.empty() && o.command == RipCommand::Rip &&
            o.drive.empty()) {
            // No drive at all: a demo disc on a virtual drive shows what the ripper does.
            const std::string cache = BnGetDataHome() + "/Trovast/demo";
            // Reached only by a rip without --image or --drive. Other commands, or a drive asked
            // for by name, must report the missing drive rather than work on a disc the user did
            // not ask for.
            DemoDiscResult demo;
            std::string error;
            console.Err("No CD-ROM drive found: making a demo disc in " + cache);
            if (!BnMakeDirs(cache, 0700) || !MakeDemoDisc(cache, DemoDiscOptions{}, &demo, &error)) {
                console.Err("trovast-rip: can't make the demo disc: " + error);
                return false;
            }
            auto disc = CDiscImage::Load(demo.cuePath, error);
            if (!disc) {
                console.Err("trovast-rip: can't load the demo disc: " + error);
                return false;
            }
            platform->SetVirtualDrives({std::make_shared<CVirtualDrive>(disc)});
            m_imageOnly = true;
            // The drive list of the first CScsi was made without the virtual drive, so a new one
            // is built on the same platform and started again.
            m_scsi = std::make_unique<CScsi>(platform);
            started = m_scsi->DllInit(1) || m_scsi->DllInit(0);
        }
        // A library that started with an empty drive list still passes here; ListDrives and Select
        // report that case themselves.
        if (!started) {
            console.Err("trovast-rip: can't start the drive library");
            return false;
        }
        return true;
    }
    // Selects the drive the options name (a number from 0, or a letter);
    // with an image its drive, which comes after the real ones.
    bool Select(const RipOptions& o, CConsole& console)
    {
        // Here the option text is turned into an index into the drive list, and an unmatched
        // letter or number ends at the error below.
        auto& cdroms = m_scsi->Cdroms();
        if (cdroms.empty()) {
            console.Err("trovast-rip: no CD-ROM drive found");
            return false;
        }
        if (m_imageOnly) {
            // The virtual drive is the last entry: with two real drives it has index 2. The list
            // is not empty here, so the subtraction cannot go below zero.
            m_scsi->SetSelectedCdromNr(static_cast<std::uint8_t>(cdroms.size() - 1));
            return true;
        }
        if (o.drive.empty()) return true;  // the drive the profile selects
        // A single letter is compared without regard to case, so "e" and "E" select the same
        // drive. The casts are needed because the character functions are undefined for negative
        // char values.
        if (o.drive.size() == 1 && std::isalpha(static_cast<unsigned char>(o.drive[0]))) {
            for (std::size_t i = 0; i < cdroms.size(); ++i)
                if (std::toupper(static_cast<unsigned char>(cdroms[i].DriveLetter)) ==
                    std::toupper(static_cast<unsigned char>(o.drive[0]))) {
                    m_scsi->SetSelectedCdromNr(static_cast<std::uint8_t>(i));
                    return true;
                }
        } else {
            char* end = nullptr;
            const long n = std::strtol(o.drive.c_str(), &end, 10);
            // The whole text must be a number within the list. With three drives "2" is accepted,
            // while "3", "-1" and "2x" are refused.
            if (end && *end == '\0' && n >= 0 && static_cast<std::size_t>(n) < cdroms.size()) {
                m_scsi->SetSelectedCdromNr(static_cast<std::uint8_t>(n));
                return true;
            }
        }
        console.Err("trovast-rip: there is no drive " + o.drive + " (see trovast-rip drives)");
        return false;
    }
    // Dereferences a pointer that Start fills, so it may be called only after Start has succeeded.
    CScsi& Scsi() { return *m_scsi; }

private:
    std::unique_ptr<CScsi> m_scsi;
    bool m_imageOnly = false;
};

// Prints one line per drive and returns the exit status. An empty list gives 1, so a script can
// tell that there is no drive.
int ListDrives(CScsi& scsi, CConsole& console)
{
    auto& cdroms = scsi.Cdroms();
    if (cdroms.empty()) {
        console.Out("No CD-ROM drive found.");
        return 1;
    }
    console.Out("No.  HA:ID:LUN  Letter  Type  Description");
    for (std::size_t i = 0; i < cdroms.size(); ++i) {
        const CCdrom& c = cdroms[i];
        const CDevice* d = c.m_pDevice;
        // A drive entry may have no device behind it; question marks then keep the address column
        // in place.
        const std::string address =
            d ? BnFormat("%u:%u:%u", d->byHaId, d->byTarget, d->byLun) : std::string("?:?:?");
        const char letter = c.DriveLetter ? c.DriveLetter : '?';
        std::string type = BnFormat("%u", c.CdrType);
        // The first column is the index that --drive accepts. The temporary string made for the
        // read mode lives until the end of the whole statement, so its character pointer is still
        // valid inside BnFormat.
        console.Out(BnFormat("%-4zu %-10s %-7c %-5s %s%s", i, address.c_str(), letter, type.c_str(),
                             c.m_Description.c_str(),
                             c.m_ReadModeText.empty() ? "" : (" (" + c.m_ReadModeText + ")").c_str()));
    }
    return 0;
}

// Reads the TOC first, then makes the lookups asked for, then reads the codes from the disc, and
// prints only after that, so the listing shows everything that was gathered. Returns 1 only when
// the TOC cannot be read.
int ShowToc(CScsi& scsi, CConsoleMainView& view, CCdInfoCommands& commands, CMbSource& mb, const RipOptions& o,
            CConsole& console)
{
    if (view.ReadTocAndCdInfo() != 1) {
        console.Err("trovast-rip: can't read the TOC of the disc");
        return 1;
    }
    // An extra CDDB inquiry is made only for an explicit --cddb; the unset value -1 adds none
    // here. Discs without audio are not looked up.
    if (o.cddb == 1 && view.Toc().bAudio) commands.GetCdInfo();
    if (o.musicbrainz && view.Toc().bAudio) mb.GetCdInfo(view.Toc());
    TOC& toc = view.Toc();
    const CCdrom cdrom = scsi.GetSelectedCdrom();
    scsi.ReadSC_MCN(cdrom, toc);
    // Only audio tracks that have no valid ISRC yet are asked for one. The limit of 99 is the most
    // tracks an audio CD can have and keeps the index within a byte.
    for (int i = 0; i < toc.byTracks && i < 99; ++i)
        if (toc.track[i].bAudio && !toc.track[i].bIsrcValid) scsi.ReadSC_ISRC(cdrom, toc, static_cast<std::uint8_t>(i));

    // The text is returned as a string of its own because the CMSF object that supplied it ends
    // with the lambda.
    auto time = [](std::uint32_t blocks) {
        CMSF m;
        m.SetB(blocks);
        return std::string(m.GetTimeCStr());
    };
    // The entry after the last track marks the end of the disc. Block addresses count the 150
    // blocks, two seconds, before the first track, so they are taken off: an end at 15150 gives
    // 15000 blocks, or 3:20 at 75 blocks a second.
    console.Out(BnFormat("Tracks: %u, length: %s (%u blocks)", toc.byTracks,
                         time(toc.track[toc.byTracks].msfStart.GetB() - 150).c_str(),
                         static_cast<unsigned>(toc.track[toc.byTracks].msfStart.GetB() - 150)));
    console.Out("Media ID: " + Field(toc.szMediaId, sizeof toc.szMediaId));
    console.Out("CDDB disc id: " + Field(toc.szDiscId, sizeof toc.szDiscId));
    // Both ids may come back empty, and a dash is then printed to keep the line recognisable.
    const std::string accurateRip = bncddb::AccurateRipId(toc);
    const std::string musicBrainz = bncddb::MusicBrainzDiscId(toc);
    console.Out("AccurateRip id: " + (accurateRip.empty() ? std::string("-") : accurateRip));
    console.Out("MusicBrainz disc id: " + (musicBrainz.empty() ? std::string("-") : musicBrainz));
    // The line appears even when nothing was found, with a count of zero. Entries are numbered
    // from 1, the way --choose counts them.
    if (o.musicbrainz) {
        const auto& releases = mb.Releases();
        console.Out(BnFormat("MusicBrainz releases: %zu", releases.size()));
        for (std::size_t i = 0; i < releases.size(); ++i)
            console.Out(BnFormat("%3zu  %s%s", i + 1, MbReleaseLine(releases[i]).c_str(),
                                 releases[i].id.empty() ? "" : ("  " + releases[i].id).c_str()));
    }
    console.Out("MCN: " + (toc.bMcnValid ? Field(toc.szMcn, sizeof toc.szMcn) : std::string("-")));
    console.Out("Artist: " + Field(toc.szArtist, sizeof toc.szArtist));
    console.Out("Title: " + Field(toc.szTitle, sizeof toc.szTitle));
    console.Out(BnFormat("Genre: %s (%u)", Field(toc.szGenre, sizeof toc.szGenre).c_str(), toc.byId3Genre));
    console.Out("Year: " + Field(toc.szYear, sizeof toc.szYear));
    console.Out("Category: " + Field(toc.szCategory, sizeof toc.szCategory));
    // Audio hidden before the first track has no TOC entry of its own, so it is shown as track 00,
    // starting at the lead-in constant and with the length the view found.
    if (view.HiddenBlocks() > 0)
        console.Out(BnFormat("00  %s  %s  %-5s  %s", time(CMSF::kLeadIn).c_str(),
                             time(static_cast<std::uint32_t>(view.HiddenBlocks())).c_str(), "audio",
                             kHiddenTrackTitle));
    for (int i = 0; i < toc.byTracks && i < 99; ++i) {
        const TOC_TRACK& t = toc.track[i];
        std::string line = BnFormat("%02d  %s  %s  %-5s", i + 1, time(t.msfStart.GetB()).c_str(),
                                    time(t.msfLength.GetB()).c_str(), t.bAudio ? "audio" : "data");
        if (t.bIsrcValid) line += "  ISRC " + Field(t.szIsrc, sizeof t.szIsrc);
        // Data tracks show only their times and type, with no title.
        if (t.bAudio) line += "  " + Field(t.szTitle, sizeof t.szTitle);
        console.Out(line);
    }
    return 0;
}

// Finds the drive's read offset correction with the disc in it and the
// AccurateRip database; --store keeps it in the user's settings for the
// drive, --drive-offsets shows what the published list says of the drive.
int FindOffset(CScsi& scsi, CConsoleMainView& view, IRecordDrive& drive, const CSettings& settings,
               const ProfileOverlay& overlay, const RipOptions& o, CConsole& console, COutput& trace)
{
    const CCdrom cdrom = scsi.GetSelectedCdrom();
    // The vendor and product names are the key for the drive offset list; they stay empty when the
    // drive has no device entry.
    const std::string vendor = cdrom.m_pDevice ? Field(cdrom.m_pDevice->szVendorId, sizeof cdrom.m_pDevice->szVendorId) : "";
    const std::string product =
        cdrom.m_pDevice ? Field(cdrom.m_pDevice->szProductId, sizeof cdrom.m_pDevice->szProductId) : "";
    // Findings go to both the trace and standard output, while errors below go to standard error,
    // so the result can be redirected by itself.
    auto say = [&](const std::string& line) {
        trace.WriteLine(line);
        console.Out(line);
    };
    int listed = 0;
    // A separate flag is needed because 0 is a legitimate listed offset and cannot mean "not
    // found".
    bool inList = false;
    if (!o.driveOffsets.empty()) {
        std::string bytes, why;
        // The list is read and parsed before the disc is touched, so a wrong file name fails at
        // once. Files over 1 MiB (1 << 20 bytes) are beyond the limit passed here.
        if (!BnReadRegularFile(o.driveOffsets, 1 << 20, bytes, why)) {
            console.Err("trovast-rip: can't read the drive offset list " + o.driveOffsets + ": " + why);
            return 1;
        }
        std::vector<DriveOffsetEntry> entries;
        if (!ParseDriveOffsets(bytes, entries, &why)) {
            console.Err("trovast-rip: " + o.driveOffsets + ": " + why);
            return 1;
        }
        // The entry points into the local vector, so the offset is copied out for the comparison
        // made after the vector is gone.
        if (const DriveOffsetEntry* e = FindDriveOffset(entries, vendor, product)) {
            inList = true;
            listed = e->offset;
            say(BnFormat("Drive offset list: %+d samples for %s", e->offset, e->name.c_str()));
        } else {
            say("Drive offset list: " + vendor + " - " + product + " is not listed");
        }
    }
    if (view.ReadTocAndCdInfo() != 1) {
        console.Err("trovast-rip: can't read the TOC of the disc");
        return 1;
    }
    const TOC& toc = view.Toc();
    std::vector<bncddb::ArBlock> blocks;
    // Fetches the database's entries for this disc into blocks. Detection needs them as its
    // reference, so it cannot start without a successful lookup.
    const ArDiscCheck lookup =
        LookUpArDisc(settings, toc, MbUserAgent(TROVAST_VERSION, settings.GetString(SET_MB_CONTACT)), blocks);
    // Any other outcome ends the command, because without reference sums no offset can be
    // confirmed. A disc without an id gets a line of its own.
    if (lookup.outcome != ArDiscCheck::kChecked) {
        for (const std::string& line : ArCheckLines(lookup)) console.Err(line);
        if (lookup.outcome == ArDiscCheck::kNoId) console.Err("trovast-rip: the disc has no AccurateRip id");
        console.Err("trovast-rip: the read offset can't be found with this disc");
        return 1;
    }
    // The callback reports each step on standard error unless --quiet is set, and its result turns
    // false once a signal has arrived.
    const OffsetDetection found = DetectReadOffset(drive, toc, blocks, [&](const std::string& what) {
        if (!o.quiet) console.Err(what);
        return ConsoleInterruptSignal() == 0;
    });
    for (const std::string& line : OffsetDetectionLines(found)) say(line);
    if (found.outcome != OffsetDetection::kFound) return 1;
    // A differing list entry is only mentioned. If the list says +6 and the disc gave +12, then 12
    // is still what is stored or suggested.
    if (inList && listed != found.offset)
        say(BnFormat("The drive offset list names %+d: the disc may be another pressing", listed));
    const std::string section = drive.ProfileSection();
    if (o.store) {
        if (section.empty()) {
            console.Err("trovast-rip: the drive has no section in the settings to store the correction in");
            return 1;
        }
        // Written to the user's own file on purpose: the active profile is the temporary copy, and
        // a value stored there would vanish at the end of the run.
        if (!CBnProfile(overlay.Source()).WriteProfileInt(section, "ReadOffset", found.offset)) {
            console.Err("trovast-rip: can't store the correction in " + overlay.Source());
            return 1;
        }
        say(BnFormat("Stored for the drive: [%s] ReadOffset=%d", section.c_str(), found.offset));
    } else if (!o.quiet) {
        console.Out("Store it with trovast-rip offset --store, or pass --offset " + std::to_string(found.offset) +
                    " to trovast-rip rip");
    }
    return 0;
}

// The playlist of the files this run wrote, in the program's M3U form,
// beside the files. An existing playlist is replaced under the rule of the
// audio files (--overwrite or --yes), and only by a complete one.
bool WritePlaylist(const CConsoleMainView& view, const std::vector<ConsoleJobResult>& results, CConsole& console,
                   IAppFileOps& files, std::string& path)
{
    const TOC& toc = view.Toc();
    // Stays empty until a written file is met, so it doubles as the sign that there is something
    // to list.
    std::string folder;
    std::string text = "#EXTM3U\r\n";
    text += "#EXTART:" + Field(toc.szArtist, sizeof toc.szArtist) + "\r\n";
    text += "#EXTALB:" + Field(toc.szTitle, sizeof toc.szTitle) + "\r\n";
    for (const ConsoleJobResult& r : results) {
        if (!r.written) continue;
        // When a track was encoded, the encoded file is the one that remains to be listed;
        // otherwise it is the file the job recorded.
        const std::string& listed = r.encodedFile.empty() ? r.job.file : r.encodedFile;
        const std::size_t slash = listed.rfind('/');
        if (folder.empty()) folder = slash == std::string::npos ? "." : listed.substr(0, slash);
        // Entries are bare file names, so players look for them beside the playlist. That is why
        // the playlist goes into the folder of the listed files.
        std::string name = listed.substr(slash == std::string::npos ? 0 : slash + 1);
        const std::size_t dot = name.rfind('.');
        const std::string title = dot == std::string::npos ? name : name.substr(0, dot);
        // Job lengths are in CD blocks, 75 to the second: 15000 blocks are listed as 200 seconds.
        text += BnFormat("#EXTINF:%i,%s\r\n", r.job.length / 75, title.c_str());
        text += name + "\r\n";
    }
    if (folder.empty()) return true;  // nothing written, no playlist
    // Artist and title come from the disc's information and may contain slashes. Separators are
    // neutralised before the text becomes part of a path, or the playlist could end up in another
    // folder.
    std::string base = NeutralizeSeparators(
        BnFormat("%s-%s", Field(toc.szArtist, sizeof toc.szArtist).c_str(), Field(toc.szTitle, sizeof toc.szTitle).c_str()));
    ReplaceIllegalChars(base);
    // Covers a name that cleaning has emptied or turned into a reference to a folder.
    if (base.empty() || base == "." || base == "..") base = "playlist";
    path = folder + "/" + base + ".m3u";
    struct stat st {};
    // lstat also sees a symbolic link whose target is missing, so such a link counts as an
    // existing file. The overwrite question is asked only when something is there.
    if (::lstat(path.c_str(), &st) == 0 && !files.OverwriteExistingFile(path)) {
        path.clear();  // kept at the user's word (reported when it was asked)
        return true;
    }
    if (!WritePlaylistFile(path, text)) {
        console.Err("trovast-rip: can't write the playlist " + path + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

// Writes the gain tags into every file of the run that takes them. A file
// whose tags cannot be written keeps its audio as it was: a warning, not a
// failed track.
void WriteGainTags(const CAlbumGain& gain, const std::vector<ConsoleJobResult>& results,
                   const CConsoleMainView& view, CConsole& console, COutput& trace)
{
    // The row is kept with each file so that the result can be reported under the track's name.
    std::vector<std::pair<int, std::string>> files;
    for (const ConsoleJobResult& r : results)
        if (r.written) files.emplace_back(r.job.row, r.encodedFile.empty() ? r.job.file : r.encodedFile);
    // Every result goes to the trace, but only failures reach standard error.
    for (const GainTagResult& g : WriteRunGainTags(gain, files)) {
        const std::string line = GainTraceLine(g, view.RowName(g.row));
        trace.WriteLine(line);
        if (!g.ok) console.Err(line);
    }
}

// trovast-rip verify-log FILE: 0 when the log is as it was written.
int VerifyLog(const std::string& path)
{
    // The file is examined with stat before it is opened, because opening a named pipe could block
    // and reading a device might never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "trovast-rip: can't read %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    // A log is a few kilobytes; anything that is no regular file or far
    // larger is not one (and is not read into memory).
    if (!S_ISREG(st.st_mode) || st.st_size > 16 * 1024 * 1024) {
        std::fprintf(stderr, "trovast-rip: %s is not a rip log (%s)\n", path.c_str(),
                     S_ISREG(st.st_mode) ? "too large" : "not a regular file");
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // A file that could not be opened leaves the stream in a failed state. An empty file does not;
    // it goes on to the check as empty text.
    if (!in || in.bad()) {
        std::fprintf(stderr, "trovast-rip: can't read %s\n", path.c_str());
        return 1;
    }
    std::string message;
    const RipLogCheck check = VerifyRipLog(text.str(), message);
    // Only an intact log gives status 0 and a line on standard output. Every other verdict goes to
    // standard error with status 1.
    if (check == RipLogCheck::kIntact) {
        std::printf("%s: %s\n", path.c_str(), message.c_str());
        return 0;
    }
    std::fprintf(stderr, "%s: %s\n", path.c_str(), message.c_str());
    return 1;
}

}  // namespace

// Exit status: 0 for success, 1 for a failure, 2 for a usage error and 3 when files were written
// but some audio is uncertain. An interrupt that is caught has a status derived from its signal.
// Local objects are declared in order of dependence, since they are destroyed in reverse.
int main(int argc, char** argv)
{
    RipOptions o;
    std::string error;
    const ParseResult parsed = ParseRipOptions(argc, argv, o, error);
    // Help and version end here, before signal handlers, temporary files or drives are involved.
    if (parsed == ParseResult::Help) {
        std::fputs(RipUsage(), stdout);
        return 0;
    }
    if (parsed == ParseResult::Version) {
        std::printf("trovast-rip %s\n", TROVAST_VERSION);
        return 0;
    }
    if (parsed == ParseResult::Error) {
        std::fprintf(stderr, "trovast-rip: %s\n%s", error.c_str(), RipUsage());
        return 2;
    }
    // Checking a log needs no profile and no drive, so it is done before either is set up.
    if (o.command == RipCommand::VerifyLog) return VerifyLog(o.logFile);

    // Installed before the temporary profile exists, so there is no moment when its folder exists
    // without handlers in place.
    ConsoleInstallInterruptHandlers();
    CConsole console(stdout, stderr, ::isatty(STDOUT_FILENO) == 1);
    // --overwrite and --yes have the same effect on the answers given to questions; --choose
    // supplies the entry taken from a match list.
    CConsoleUiHost host(console, ConsoleAnswers{o.overwrite || o.yes, o.choose});
    BnSetUiHost(&host);
    // The global pointer refers to a local object, so it has to be cleared on every return. The
    // guard is declared after the host and therefore runs before the host is destroyed.
    struct HostGuard {
        ~HostGuard() { BnSetUiHost(nullptr); }
    } hostGuard;

    ConsoleTraceParent traceParent(console, o.verbose);
    COutput trace;
    trace.Create({}, &traceParent, 1, WND_TYPE_LIST, "Monospace");

    // Declared before the settings and the drives, so that the profile they use is removed only
    // after they are gone.
    ProfileOverlay overlay;
    if (!overlay.Create(error)) {
        console.Err("trovast-rip: " + error);
        return 1;
    }
    // Bound to the private copy, so none of the choices set below reach the user's own file.
    CSettings settings(&overlay.Profile());
    settings.RegisterAll();
    // The command line's choices; the rest comes from the profile.
    if (!o.format.empty()) {
        // WAV is save mode 0; every other format is mode 1 plus an encoder number.
        settings.SetInt(SET_SAVE_MODE, o.format == "wav" ? 0 : 1);
        if (o.format != "wav") {
            // For mp3 the profile's encoder is kept if it is 2 or 3. Anything else falls back to
            // 2: a profile set to 1, or to 5 for FLAC, is changed, while 3 stays.
            const int encoder = settings.GetInt(SET_MP3_ENCODER);
            if (o.format == "ogg") settings.SetInt(SET_MP3_ENCODER, 4);
            else if (o.format == "flac") settings.SetInt(SET_MP3_ENCODER, 5);
            else if (o.format == "opus") settings.SetInt(SET_MP3_ENCODER, 6);
            else if (encoder < 1 || encoder > 3 || encoder == 1) settings.SetInt(SET_MP3_ENCODER, 2);  // LAME
        }
    }
    // As with the other three-way options, -1 leaves the profile's value alone; only 0 or 1 is
    // written.
    if (o.replayGain >= 0) settings.SetInt(SET_REPLAYGAIN, o.replayGain);
    if (!o.cue.empty())
        settings.SetInt(SET_CUE_LAYOUT, o.cue == "tracks" ? CUE_LAYOUT_TRACKS : o.cue == "single" ? CUE_LAYOUT_SINGLE
                                                                                                 : CUE_LAYOUT_NONE);
    if (o.log >= 0) settings.SetInt(SET_RIP_LOG, o.log);
    // Read back after the command line has been applied, so the value is the user's choice if
    // there is one and the profile's otherwise. The following steps need not know which.
    const int cueLayout = settings.GetInt(SET_CUE_LAYOUT);
    const bool wantLog = settings.GetInt(SET_RIP_LOG) != 0;
    if (cueLayout != CUE_LAYOUT_NONE) {
        // A sheet describes the disc's blocks: the files must hold all of
        // them, untrimmed and without fades.
        for (int id : {SET_DELETE_NULL_SAMPLES_START, SET_DELETE_NULL_SAMPLES_END, SET_FADE_IN, SET_FADE_OUT})
            settings.SetInt(id, 0);
    }
    if (o.cover >= 0) settings.SetInt(SET_COVER_EMBED, o.cover);
    if (o.bitrate > 0) settings.SetInt(SET_MP3_BITRATE, o.bitrate);
    // Made absolute so that the stored folder no longer depends on the current one.
    if (!o.out.empty()) settings.SetString(SET_DEFAULT_SAVE_PATH, Absolute(o.out));
    if (!o.templ.empty()) {
        // The mode is switched together with the text, so that the given template is used
        // whichever naming mode the profile had.
        settings.SetInt(SET_FILENAME_MODE, 2);
        settings.SetString(SET_COMPILED_SAVE_NAME1, o.templ);
    }
    if (o.cddb >= 0) settings.SetInt(SET_ASK_CDDB, o.cddb);
    if (o.eject) settings.SetInt(SET_AFTER_RECORD_ALL_OPEN_TRAY, 1);
    settings.SetInt(SET_SHOW_SAVE_AS_DLG, 0);       // no dialog: the proposed file is taken
    settings.SetInt(SET_CONFIRM_CREATE_PATH, 0);    // the output folder is made without a question
    settings.SetInt(SET_SHOW_EDIT, 0);              // no edit dialog after an inquiry
    settings.SetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG, 0);
    settings.SetInt(SET_SOUND_ENABLE, 0);

    // Started only now because the drive library reads the active profile, which must already be
    // the private copy.
    Drives drives;
    if (!drives.Start(o, console)) return 1;
    // Listing needs no selected drive, so it comes before Select and can also report an empty list
    // in its own way.
    if (o.command == RipCommand::Drives) return ListDrives(drives.Scsi(), console);
    if (!drives.Select(o, console)) return 1;
    CScsi& scsi = drives.Scsi();

    CConnectCddb cddb;
    cddb.Init(nullptr, &trace, "Trovast", "Options\\Cddb");
    CConsoleMainView view(settings, scsi, cddb, &trace);
    // Set before any command reads the disc. An empty set stands for every audio track.
    view.SetTrackFilter(o.tracks);
    CScsiCommandDrive commandDrive(scsi);
    CCddbClient client(cddb);
    CBnRas ras;
    CRasDialup dialup(ras);
    CCdInfoCommands commands(settings, view, client, dialup, commandDrive, &trace);
    // One source serves the whole run: the commands make the lookup through it, and its cover is
    // later used for the tags and for the image beside the files.
    CMbSource mb(settings, &trace, TROVAST_VERSION);
    commands.SetMusicBrainz(&mb);

    if (o.command == RipCommand::Toc) {
        int rc = ShowToc(scsi, view, commands, mb, o, console);
        // A lookup that was asked for and found no release counts as a failure. A disc without
        // audio is excluded because no lookup was made for it.
        if (rc == 0 && o.musicbrainz && mb.Releases().empty() && view.Toc().bAudio) rc = 1;
        // An interrupt takes precedence over the command's own result, so the caller learns that
        // the output may be incomplete.
        const int sig = ConsoleInterruptSignal();
        return sig ? ConsoleInterruptExitStatus(sig) : rc;
    }

    // Built for the selected drive, so it has to come after Select.
    CScsiRecordDrive recordDrive(scsi, scsi.GetSelectedCdrom());
    if (o.command == RipCommand::Offset) {
        const int rc = FindOffset(scsi, view, recordDrive, settings, overlay, o, console, trace);
        const int sig = ConsoleInterruptSignal();
        return sig ? ConsoleInterruptExitStatus(sig) : rc;
    }
    CRecordRun run(recordDrive, &trace);
    // Secure reading starts from the values stored for this drive; the command line then replaces
    // only what was given.
    SecureReadSettings secure = SecureReadSettings::FromProfile(BnProfile(), recordDrive.ProfileSection());
    // The result can be ignored because ParseRipOptions has already refused unknown mode words.
    if (!o.mode.empty()) ParseSecureReadMode(o.mode, secure.mode);
    if (o.testCopy) secure.testCopy = true;
    if (o.trustC2) secure.trustC2 = true;
    // The flag is needed because 0 is a valid correction: --offset 0 must override a stored one.
    if (o.offsetSet) secure.offset = o.offset;
    if (o.maxRereads > 0) secure.maxRereads = o.maxRereads;
    // Comes last so that values from the command line and the profile are both brought within
    // limits before the run receives them.
    secure.Clamp();
    run.SetSecureSettings(secure);
    CConsoleProgressView progressView(console, o.quiet);
    // The runner asks the view to describe each row's job through this callback, which holds the
    // view by reference.
    CExtractRunner extract(run, [&view](int row, RecordJob& job) { view.Describe(row, job); }, &progressView);
    CAppFileOps realFiles;
    // Stands between the commands and the real file operations and keeps a list of files left as
    // they were, which is counted after the run.
    CConsoleFileOps files(realFiles, console);
    CCompleteFilesRunner runner(extract, files, settings.GetInt(SET_SAFETY_REQUEST_MP3_EXIST) != 0, &trace);
    // There is a progress object only while a job is running, so the hook tests for null and an
    // interrupt at another time cancels nothing here.
    host.SetInterruptHook([&extract] {
        if (CRecordProgressDlg* p = extract.Progress()) p->OnCancelAll();
    });
    CAlbumGain albumGain;
    // The gain object is attached only when the setting is on; the tag step after the run is
    // skipped if it stayed empty.
    if (settings.GetInt(SET_REPLAYGAIN) != 0) extract.SetAlbumGain(&albumGain);
    // The lookup runs inside Record ALL: its cover is asked for when the first file is written.
    CRunCover cover(settings, &trace, [&mb] { return mb.Cover(); });
    extract.SetCover(&cover);
    CSaveMp3EncoderCheck encoderCheck;
    NoSound sound;
    CRecordCommand record(settings, view, commandDrive, encoderCheck, runner, files, sound, &trace);
    // The gaps are searched once the TOC is read and before the audio, while
    // the disc is sure to be in the drive.
    RipRunFacts facts;
    commands.SetRecordCommand([&] {
        // The search is made only when a sheet or a log will use the gaps, and is skipped after an
        // interrupt. Its result stays in facts until those files are written.
        if ((cueLayout != CUE_LAYOUT_NONE || wantLog) && view.Toc().bAudio && !ConsoleInterruptSignal())
            SearchGaps(scsi, recordDrive, view.Toc(), facts, &trace);
        return record.Run();
    });

    // The whole inquiry and extraction happen inside this call, which reaches the callback above
    // when recording is due. The code below works on the results it leaves.
    commands.RecordAll();
    progressView.Finish();

    // Sampled once, so the steps that test it agree on whether the rip was interrupted. The signal
    // is read afresh at the end for one that comes later.
    const int sig = ConsoleInterruptSignal();
    // The album's gain needs every track, so the tags go in once all are written.
    if (!sig && !albumGain.Empty()) WriteGainTags(albumGain, runner.Results(), view, console, trace);
    int written = 0;
    // Each result falls into one of four cases: written, deliberately kept (not written but
    // without an error code), stopped by the signal, or failed. The interrupted case needs both a
    // signal and a matching code, so that a read error of -1 without a signal is still reported as
    // a failure.
    for (const ConsoleJobResult& r : runner.Results()) {
        const std::string name = view.RowName(r.job.row);
        if (r.written) {
            ++written;
            if (!o.quiet)
                console.Out(BnFormat("%s: %s", name.c_str(), (r.encodedFile.empty() ? r.job.file : r.encodedFile).c_str()));
        } else if (r.result >= 0) {
            // kept at the user's word (reported when it was asked)
        } else if (sig && (r.result == -1 || r.result == kRecordCancelAll)) {
            console.Err(BnFormat("%s: interrupted, %s removed", name.c_str(), r.job.file.c_str()));
        } else {
            console.Err(BnFormat("%s: failed (%d)", name.c_str(), r.result));
        }
    }
    const int selected = static_cast<int>(view.SelectedRows().size());
    // Printed only when a TOC with audio was read; otherwise the cause lies elsewhere and this
    // advice would mislead.
    if (selected == 0 && !sig && view.Toc().byTracks > 0 && view.Toc().bAudio)
        console.Err("trovast-rip: none of the tracks asked for is an audio track of this disc");
    // Counted before the playlist and the other extra files are handled, because those go through
    // the same object and must not add to the number of kept tracks.
    const int kept = static_cast<int>(files.Kept().size());
    // Kept files count as done: with 10 tracks selected, 7 written and 3 kept is a success, while
    // 7 and 2 is not. An empty selection is a failure.
    bool ok = runner.Failures() == 0 && selected > 0 && written + kept >= selected;
    std::string playlist;
    if (o.playlist && !WritePlaylist(view, runner.Results(), console, files, playlist)) ok = false;
    // The release's front cover beside the files, under their overwrite rule.
    if (!mb.Cover().empty() && written > 0 && !sig) {
        std::string folder;
        // The first file written decides the folder for the cover image.
        for (const ConsoleJobResult& r : runner.Results()) {
            if (!r.written) continue;
            const std::string& file = r.encodedFile.empty() ? r.job.file : r.encodedFile;
            const std::size_t slash = file.rfind('/');
            folder = slash == std::string::npos ? "." : file.substr(0, slash);
            break;
        }
        std::string why, cover;
        const int saved = SaveCoverImage(folder, mb.Cover(), o.overwrite || o.yes, &why, &cover);
        // A negative result is an error and a positive one means an image was saved. Zero falls
        // through both branches without a message or a failure.
        if (saved < 0) {
            console.Err("trovast-rip: can't write the cover image: " + why);
            ok = false;
        } else if (saved > 0 && !o.quiet) {
            console.Out("Cover: " + cover);
        }
    }
    if (!playlist.empty() && !o.quiet) console.Out("Playlist: " + playlist);
    if (!o.quiet)
        console.Out(BnFormat("%d of %d tracks written%s", written, selected,
                             kept ? BnFormat(", %d kept", kept).c_str() : ""));
    // The rip against the AccurateRip database: one lookup, each whole track compared.
    ArDiscCheck arCheck;
    // Tells a check that was made from a default ArDiscCheck; without a check, the log request
    // below receives a null pointer.
    bool arChecked = false;
    if (!sig && written > 0 &&
        (o.accuraterip == 1 || (o.accuraterip < 0 && ArCheckWanted(settings, secure.mode)))) {
        // Compares the sums gathered while reading, so the disc does not have to be read again.
        arCheck = CheckAccurateRip(settings, view.Toc(), run.Reports(),
                                   MbUserAgent(TROVAST_VERSION, settings.GetString(SET_MB_CONTACT)),
                                   run.ShiftedSums(), run.ShiftedTracks());
        arChecked = true;
        for (const std::string& line : ArCheckLines(arCheck)) {
            trace.WriteLine(line);
            if (!o.quiet) console.Out(line);
        }
    }
    // These warnings appear even with --quiet, because they explain exit status 3. Suspicious
    // ranges are joined with commas, and differing test and copy checksums follow after a
    // semicolon.
    for (const auto& [name, report] : run.Untrustworthy()) {
        std::string where;
        for (const SuspiciousRange& r : report.suspicious) where += (where.empty() ? "" : ", ") + r.Text();
        if (report.tested && report.testCrc != report.copyCrc)
            where += BnFormat("%stest CRC %08X, copy CRC %08X", where.empty() ? "" : "; ", report.testCrc, report.copyCrc);
        console.Err(name + ": not all audio could be read with certainty (" + where + ")");
    }
    // The cue sheet and the log beside the files, under their overwrite rule.
    if (!sig && !runner.Results().empty() && (cueLayout != CUE_LAYOUT_NONE || wantLog)) {
        // facts holds bare pointers, so the results and reports are copied into locals that live
        // until the files are written. The writer also receives the runner, and the copies keep
        // the track results apart from anything it does there.
        const std::vector<ConsoleJobResult> trackResults = runner.Results();
        const std::vector<std::pair<int, TrackReadReport>> reports = run.Reports();
        facts.toc = &view.Toc();
        facts.rows = &view.Rows();
        facts.results = &trackResults;
        facts.reports = &reports;
        // The request carries the settings actually used, after clamping, rather than the words
        // from the command line.
        const SidecarRequest request = RunSidecarRequest(scsi, recordDrive, view.Toc(), secure, cueLayout, wantLog,
                                                         "trovast-rip", TROVAST_VERSION, arChecked ? &arCheck : nullptr);
        const SidecarOutcome side = WriteRunSidecars(facts, request, runner, files);
        if (!side.imagePath.empty()) progressView.Finish();
        for (const std::string& e : side.errors) console.Err("trovast-rip: " + e);
        // Failing to write a sheet or log makes the whole run fail, although the audio files
        // remain.
        if (!side.ok) ok = false;
        if (!o.quiet) {
            if (!side.imagePath.empty()) console.Out("Disc: " + side.imagePath);
            if (!side.cuePath.empty()) console.Out("Cue sheet: " + side.cuePath);
            if (!side.logPath.empty()) console.Out("Log: " + side.logPath);
        }
    }
    // A signal during the files beside the audio (the disc's image) counts too.
    if (const int late = ConsoleInterruptSignal()) return ConsoleInterruptExitStatus(late);
    // Output that could not be written (a closed pipe) is a failure too.
    if (!ok || console.WriteFailed()) return 1;
    // Written, but not all audio could be read with certainty.
    return run.Untrustworthy().empty() ? 0 : 3;
}
