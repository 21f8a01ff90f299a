#pragma once
// Loading encoder modules by file name: first from the program's folder, then
// through the system's library search.
#include <memory>
#include <string>
#include <vector>

struct EncoderModuleSearch {
    std::vector<std::string> folders;  // tried in order
    bool useLibraryPath = true;        // then the plain name through dlopen's search
};

/// The search in use: the program's folder, then the library path.
EncoderModuleSearch BnEncoderModuleSearch();
/// Replaces the search (tests point it at a folder of their own); an empty
/// optional restores the default.
void BnSetEncoderModuleSearch(const EncoderModuleSearch* search);
/// The folder of the running program.
std::string BnProgramFolder();

/// An open module; closes it when destroyed.
class CEncoderModule {
public:
    CEncoderModule() = default;
    ~CEncoderModule() { Free(); }
    CEncoderModule(const CEncoderModule&) = delete;
    CEncoderModule& operator=(const CEncoderModule&) = delete;

    /// Loads `name` by the search above; false when no folder has it.
    bool Load(const std::string& name);
    /// Loads an explicit path.
    bool LoadPath(const std::string& path);
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }
    void* Symbol(const char* name) const;
    const std::string& Path() const { return m_path; }

private:
    void* m_handle = nullptr;
    std::string m_path;
};
