/*
 * Turns a snapshot of the start-up state into the lines of the start-up report. It probes nothing
 * itself: manager status, adapters and drives must already be in the snapshot. The report runs
 * from the banner through the manager check to adapters and drives, and a manager failure ends it
 * early. The result's flags tell the caller whether drives were found and whether plug-ins should
 * be loaded.
 */
#include <appcore/StartupReport.h>

#include <bncommon/UiHost.h>

// Needs only the names and versions from the snapshot, so the banner can be had without the
// checks; BuildStartupReport starts with the same lines.
std::vector<std::string> StartupBanner(const StartupSnapshot& s)
{
    return {
        s.fullName + " (" + s.shortName + ") V " + s.programVersion,
        "Trying to get system information",
        "  Found " + s.osText,
        "  Found module BNACMD.DLL,\tversion: " + s.acmdVersion,
        "  Found module BNCOMMON.DLL,\tversion: " + s.commonVersion,
        "  Found module BNCDDB.DLL,\tversion: " + s.cddbVersion,
    };
}

namespace {

// Why a manager finds no host adapter, in this system's terms.
std::string NoAdapterText(int manager)
{
    std::string t = "No host adapter found!\n\n";
    if (manager == 1) {
        t += "The reason for this error may be that no CD-ROM drive is connected\n";
        t += "or that the kernel's CD-ROM driver (sr) is not loaded, so that no /dev/sr* exists\n";
        t += "or that no disc image is listed in TROVAST_VIRTUAL_DRIVES or [SCSI] VirtualDrives.\n";
        t += "Please check the devices with 'ls -l /dev/sr*'.";
    } else {
        t += "This means that no /dev/sg* device of a CD-ROM drive exists\n";
        t += "(the kernel's generic SCSI driver (sg) may not be loaded)\n";
        t += "and that no disc image is listed in TROVAST_VIRTUAL_DRIVES or [SCSI] VirtualDrives.\n";
        t += "Please check the devices with 'ls -l /dev/sg*'.";
    }
    return t;
}

}  // namespace

StartupReportResult BuildStartupReport(const StartupSnapshot& s)
{
    StartupReportResult r;
    r.lines = StartupBanner(s);
    auto add = [&](std::string line) { r.lines.push_back(std::move(line)); };
    // Ends the report: the text goes into failureText and also into the lines after the failure
    // marker, and what was added before stays. It returns a copy of r, so each caller must return
    // at once; drivesFound and loadPlugins are not set on this path.
    auto fail = [&](std::string text) {
        r.failed = true;
        r.failureText = std::move(text);
        add(kPreviousOperationFailed);
        add(r.failureText);
        return r;
    };

    if (s.manager == 1) {
        add("Trying to load internal SCSI manager (SG_IO on /dev/sr*) ...");
        // Status 0 means not loaded only while initDone is false. With initDone true, a 0 gets
        // past this test and is reported by the next one, which accepts nothing but 1.
        if (!s.initDone && s.managerStatus == 0) return fail(" Can't load internal SCSI manager!");
        add("  Internal SCSI manager (SG_IO on /dev/sr*) loaded successfully!");
        add("Trying to check if SCSI manager is initialized properly...");
        if (s.managerStatus != 1) {
            std::string t = BnFormat("SCSI manager is not initialized properly!\n\nReturning SCSI status: %X\n",
                                     static_cast<unsigned>(s.managerStatus));
            // The advice on missing adapters is added for this status alone; any other code is
            // shown just as a hexadecimal number.
            if (s.managerStatus == 0xE8) t += NoAdapterText(1);
            return fail(t);
        }
        add("  Internal SCSI manager initialization successful !");
    } else {
        add("Trying to load the generic SCSI manager (SG_IO on /dev/sg*) ...");
        if (!s.initDone && s.managerStatus == 0)
            return fail(" Can't load the generic SCSI manager! The drive library could not start it.");
        add("  Loaded module BNACMD.DLL (generic SCSI manager),\tversion: " + s.acmdVersion);
        add("Trying to check if the generic SCSI manager is initialized properly...");
        if (s.managerStatus != 1) {
            std::string t = BnFormat("Generic SCSI manager is not initialized properly!\n\nReturning SCSI status: %X\n",
                                     static_cast<unsigned>(s.managerStatus));
            // Added for each bad status of the generic manager, ahead of the adapter advice, since
            // the internal manager uses other device files and may still work.
            t += "\nTry to use the internal SCSI manager (SG_IO on /dev/sr*) instead of the generic one.\n";
            t += "\nGo to menu DEVICE->Settings and change the SCSI manager.\n\n";
            if (s.managerStatus == 0xE8) t += NoAdapterText(0);
            return fail(t);
        }
        add("  Generic SCSI manager initialization successful !");
    }

    add("Trying to get information about Host adapters ...");
    add(BnFormat("  Number of detected Host adapters: %i", static_cast<int>(s.adapters.size())));
    // Adapters are counted from 1 in the text, so index 0 appears as #01. An empty list is not a
    // failure and adds no lines.
    for (std::size_t i = 0; i < s.adapters.size(); ++i)
        add(BnFormat("  Found Host adapter #%02i: %s (%s)", static_cast<int>(i + 1), s.adapters[i].identifier.c_str(),
                     s.adapters[i].managerId.c_str()));
    add("Trying to get information about CDROM devices ...");
    // Having no drives is not a failure either: plug-ins are still to be loaded, and only
    // drivesFound is left unset.
    if (s.drives.empty()) {
        add(" No CDROM devices found!");
        r.loadPlugins = true;
        return r;
    }
    for (std::size_t i = 0; i < s.drives.size(); ++i) {
        const DriveMenuEntry& d = s.drives[i];
        add(BnFormat("  Found CDROM device #%02i (%i, %i, %i, %c): %s", static_cast<int>(i + 1), d.hostAdapter,
                     d.target, d.lun, d.letter, d.description.c_str()));
    }
    if (s.virtualDrives > 0) add(BnFormat("  Disc images served as drives: %i", s.virtualDrives));
    r.drivesFound = true;
    r.loadPlugins = true;
    return r;
}
