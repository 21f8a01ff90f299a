/*
 * Finds and loads encoder libraries at run time. Load walks the search folders, by default just
 * the program's own, and then may leave a bare name to the system's library search. A replacement
 * search set for the process overrides the default until it is reset with null.
 */
#include <trvencode/EncoderModule.h>

#include <dlfcn.h>
#include <unistd.h>

#include <optional>

namespace {
std::optional<EncoderModuleSearch> g_search;
}

std::string BnProgramFolder()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    // readlink writes no terminator, so the length comes from its result.
    std::string exe(buf, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    // "/opt/app/prog" gives "/opt/app", and "/prog" keeps its slash and gives "/".
    return slash == std::string::npos ? "." : exe.substr(0, slash == 0 ? 1 : slash);
}

EncoderModuleSearch BnEncoderModuleSearch()
{
    if (g_search) return *g_search;
    EncoderModuleSearch s;
    s.folders.push_back(BnProgramFolder());
    s.useLibraryPath = true;
    return s;
}

void BnSetEncoderModuleSearch(const EncoderModuleSearch* search)
{
    if (search)
        g_search = *search;
    else
        g_search.reset();
}

bool CEncoderModule::LoadPath(const std::string& path)
{
    Free();
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle) m_path = path;
    return m_handle != nullptr;
}

bool CEncoderModule::Load(const std::string& name)
{
    const EncoderModuleSearch search = BnEncoderModuleSearch();
    for (const std::string& folder : search.folders) {
        const std::string path = folder + "/" + name;
        if (::access(path.c_str(), F_OK) == 0 && LoadPath(path)) return true;
    }
    // A name with a slash would be taken by dlopen as a path, so only bare names go to the library
    // search.
    if (search.useLibraryPath && name.find('/') == std::string::npos) return LoadPath(name);
    return false;
}

void CEncoderModule::Free()
{
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
    m_path.clear();
}

void* CEncoderModule::Symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }
