/*
 * Finds one usable plug-in among the shared libraries in the program's folder and runs it on the
 * disc's table of contents. LoadPluginsFrom keeps the function pointers of the first library that
 * passes its checks, and MenuText and Run do nothing until one was accepted. Run passes the TOC
 * out and takes the changed one back only after checking it.
 */
#include <appcore/PluginHost.h>

#include <bncommon/UiHost.h>

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// At least one character must stand between "bnp" and ".so": "bnp1.so" passes, "bnp.so" doesn't.
bool IsPluginFileName(const std::string& name)
{
    return name.size() > 6 && name.compare(0, 3, "bnp") == 0 && name.compare(name.size() - 3, 3, ".so") == 0;
}

// Looks up a function of a loaded library by name.
template <typename Fn>
Fn Lookup(void* lib, const char* name)
{
    return reinterpret_cast<Fn>(::dlsym(lib, name));
}

// The track count is checked first because it bounds the loop, which also covers the entry after
// the last track.
bool TocIsSound(const TOC& toc)
{
    if (toc.byTracks > 99) return false;
    for (int i = 0; i <= toc.byTracks; ++i)
        if (toc.track[i].byIndexCount > 99) return false;
    return true;
}

}  // namespace

// Follows the Linux link to the running executable and cuts off the file name: "/opt/app/prog"
// gives "/opt/app". Returns an empty string on failure.
std::string AppProgramDir()
{
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminator, so the returned length sets the string's size.
    buf.resize(static_cast<std::size_t>(n));
    const std::size_t slash = buf.rfind('/');
    return slash == std::string::npos ? std::string() : buf.substr(0, slash);
}

void CPluginHost::LoadPlugins(COutput* trace) { LoadPluginsFrom(AppProgramDir(), trace); }

void CPluginHost::LoadPluginsFrom(const std::string& folder, COutput* trace)
{
    *this = CPluginHost();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(dir))
            if (IsPluginFileName(e->d_name)) names.emplace_back(e->d_name);
        ::closedir(dir);
    }
    // Directory order is arbitrary; sorting makes the same plug-in win each time.
    std::sort(names.begin(), names.end());

    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // Only regular files (a link to one included): opening a FIFO or a
        // device to load it would block start-up or read from the device.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        m_tried.push_back(path);
        // The library stays loaded whatever follows.
        void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) continue;
        auto getInfo = Lookup<PFN_GetPluginInfo>(lib, "GetPluginInfo");
        if (!getInfo) continue;
        PLUGIN_INFO info;
        // Fields the plug-in leaves alone then read as 0, and a TOC version of 0 is refused below.
        std::memset(&info, 0, sizeof info);
        getInfo(&info);
        // The texts are ours from here on: always terminated inside their fields.
        info.szName[sizeof info.szName - 1] = '\0';
        info.szVersion[sizeof info.szVersion - 1] = '\0';
        auto run = Lookup<PFN_RunPlugin>(lib, "RunPlugin");
        auto init = Lookup<PFN_InitPlugin>(lib, "InitPlugin");
        if (!run || !init) continue;
        PFN_SetToc setToc = nullptr;
        PFN_GetToc getToc = nullptr;
        // Both TOC functions are required only if the plug-in says it uses the TOC.
        if (info.byUsesToc == 1) {
            setToc = Lookup<PFN_SetToc>(lib, "SetToc");
            getToc = Lookup<PFN_GetToc>(lib, "GetToc");
            if (!setToc || !getToc) continue;
        }
        // The first plug-in with TOC version 3 or higher ends the search; an older one is reported
        // and the next file tried.
        if (info.byTocVersion > 2) {
            m_accepted = true;
            m_info = info;
            m_getInfo = getInfo;
            m_run = run;
            m_init = init;
            m_setToc = setToc;
            m_getToc = getToc;
            if (trace) trace->Write("Found PlugIn #%02i: %s, V %s", 1, info.szName, info.szVersion);
            return;
        }
        if (trace)
            trace->Write("Found PlugIn %s, V %s, TocV %i, can't use this Plugin, it's to OLD.", info.szName,
                         info.szVersion, info.byTocVersion);
        BnMessageBox(BnFormat("Found PlugIn %s, V %s, TocV %i\n\nCan't use this Plugin, it's to OLD.", info.szName,
                              info.szVersion, info.byTocVersion));
    }
}

std::string CPluginHost::MenuText() const
{
    if (!m_accepted) return std::string();
    return BnFormat("&%i %s, V %s", 1, m_info.szName, m_info.szVersion);
}

// Returns 1 only if toc was replaced. A plug-in that doesn't use the TOC is not started at all.
// The calls run in a fixed order: init, set TOC, run, get TOC.
int CPluginHost::Run(void* scsi, TOC& toc, COutput* trace)
{
    if (!m_accepted || m_info.byUsesToc != 1) return 0;
    m_init(scsi);
    m_setToc(&toc);
    if (!m_run()) return 0;
    // Take the plug-in's TOC into a copy first, so a bad one never replaces ours.
    auto back = std::make_unique<TOC>();
    // Starting from the current TOC keeps the old content wherever the plug-in writes nothing.
    std::memcpy(static_cast<void*>(back.get()), &toc, sizeof(TOC));
    m_getToc(back.get());
    if (!TocIsSound(*back)) {
        if (trace)
            trace->Write(" PlugIn #%02i handed back a TOC with %i tracks or too many indexes; kept the old one.", 1,
                         back->byTracks);
        return 0;
    }
    std::memcpy(static_cast<void*>(&toc), back.get(), sizeof(TOC));
    return 1;
}
