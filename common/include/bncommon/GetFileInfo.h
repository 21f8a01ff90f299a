#pragma once
// Version information of a program or library file: the version record that
// the build embeds in every deliverable (see VersionRecord.h), read back from
// the module's file on disk and offered as texts by index.
#include <bncommon/VersionRecord.h>

#include <cstdint>
#include <string>

/// Indexes of CGetFileInfo::GetFileInfo.
enum : int {
    BN_FI_FILEVERSION = 1,
    BN_FI_PRODUCTVERSION = 2,
    BN_FI_OS = 3,
    BN_FI_FILETYPE = 4,
    BN_FI_COMMENTS = 10,
    BN_FI_COMPANYNAME = 11,
    BN_FI_FILEDESCRIPTION = 12,
    BN_FI_FILEVERSIONTEXT = 13,
    BN_FI_INTERNALNAME = 14,
    BN_FI_LEGALCOPYRIGHT = 15,
    BN_FI_LEGALTRADEMARKS = 16,
    BN_FI_ORIGINALFILENAME = 17,
    BN_FI_PRIVATEBUILD = 18,
    BN_FI_PRODUCTNAME = 19,
    BN_FI_PRODUCTVERSIONTEXT = 20,
    BN_FI_SPECIALBUILD = 21,
    BN_FI_PATH = 30,
};

class CGetFileInfo {
public:
    /// Reads the running program's own file.
    CGetFileInfo();
    explicit CGetFileInfo(const std::string& moduleName);
    virtual ~CGetFileInfo();

    /// Stores the name and reads the module at once. A bare name ("libbnacmd.so")
    /// is looked up among the libraries loaded in the process, else loaded from
    /// the program's folder or the library search path and unloaded again; the
    /// running program answers to its own file name too. A name with a "/" is
    /// the file itself (read, not loaded).
    void SetFileName(const std::string& moduleName);

    /// The field at `index` (BN_FI_*), or empty when the last read did not
    /// succeed completely or the index is unknown.
    std::string GetFileInfo(int index) const;
    /// GetFileInfo with trailing zero components removed ("1.02.00.00" gives "1.02").
    std::string GetFileInfoShort(int index) const;

    bool IsValid() const { return m_bValid != 0; }
    std::string GetModuleName() const { return m_strModuleName; }

    /// "%d.%02d.%02d.%02d" of the four 16-bit parts of a version pair.
    static std::string FormatVersion(std::uint32_t ms, std::uint32_t ls);
    /// The text for a target-system code and for a file type and subtype.
    static std::string OsText(std::uint32_t os);
    static std::string FileTypeText(std::uint32_t type, std::uint32_t subtype);
    /// Removes trailing components that do not read as a non-zero number.
    static std::string ShortVersion(std::string text);
    /// Finds the version record in an ELF file's ".trovast_version" section.
    /// False when the file cannot be read, is no ELF file of this machine's
    /// byte order, or holds no well-formed record.
    static bool ReadVersionRecord(const std::string& path, BnVersionRecord& record);

private:
    void GetInfo();
    void GetFixedFileInfo(const BnVersionRecord& record);
    bool GetDynamicInfo(const BnVersionRecord& record);
    void Clear();

    int m_bValid = 0;
    std::string m_strPath;
    std::string m_strModuleName;
    std::string m_strFileVersion;
    std::string m_strProductVersion;
    std::string m_strOs;
    std::string m_strFileType;
    std::string m_strValues[kBnVersionStrings];
};
