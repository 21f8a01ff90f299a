#pragma once
// Finds, loads and runs the plug-in libraries. Libraries stay loaded until
// the process ends. Only the first accepted plug-in is taken.
#include <appcore/PluginAbi.h>
#include <bncommon/Output.h>

#include <string>
#include <vector>

/// The folder of the running program (from /proc/self/exe).
std::string AppProgramDir();

class CPluginHost {
public:
    /// Searches the program's own folder for bnp*.so in sorted order.
    void LoadPlugins(COutput* trace);
    /// The same search in `folder` (the program passes only its own folder).
    void LoadPluginsFrom(const std::string& folder, COutput* trace);

    bool IsAccepted() const { return m_accepted; }
    /// The menu item text "&1 name, V version" of the accepted plug-in.
    std::string MenuText() const;
    /// The item is enabled while a plug-in is accepted and the TOC list has rows.
    bool IsEnabled(int rowCount) const { return m_accepted && rowCount > 0; }
    const PLUGIN_INFO& Info() const { return m_info; }
    /// Files tried, in order (for the trace and tests).
    const std::vector<std::string>& Tried() const { return m_tried; }

    /// Runs the accepted plug-in on `toc`. Returns 1 when the plug-in handed
    /// back a TOC that was taken (the TOC list must be rebuilt), 0 otherwise.
    /// A TOC with more than 99 tracks or index counts over 99 is refused and
    /// the old one kept.
    int Run(void* scsi, TOC& toc, COutput* trace);

private:
    bool m_accepted = false;
    PLUGIN_INFO m_info{};
    PFN_GetPluginInfo m_getInfo = nullptr;
    PFN_RunPlugin m_run = nullptr;
    PFN_InitPlugin m_init = nullptr;
    PFN_SetToc m_setToc = nullptr;
    PFN_GetToc m_getToc = nullptr;
    std::vector<std::string> m_tried;
};
