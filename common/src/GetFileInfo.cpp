/*
 * Finds the file of a module, reads the version record embedded in it and hands out its values as
 * text. SetFileName starts the chain: GetInfo clears the old values, FindModule turns the name
 * into a path, ReadVersionRecord checks the ELF file and FindRecord looks for the section. The
 * record is then turned into strings held by the object. GetFileInfo and GetFileInfoShort return
 * them only when the whole chain succeeded, which m_bValid records.
 */
#include <bncommon/GetFileInfo.h>

#include <bncommon/IniFile.h>
#include <bncommon/UiHost.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSectionName[] = ".trovast_version";
// Eight bytes without a terminator, matching the record's magic field, so it is compared with
// memcmp and not as a string.
constexpr char kMagic[8] = {'T', 'R', 'V', 'V', 'E', 'R', 'S', '1'};
// More section headers than this is no file of ours (and no sane file).
constexpr std::uint64_t kMaxSections = 1u << 20;

// Owns one descriptor and closes it on destruction. It cannot be copied, since two owners would
// close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A regular file opened for reading, with its size taken once at opening. Every offset and length
// that comes from the file's headers passes through Read, which checks it against that size.
class File {
public:
    explicit File(const std::string& path) : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
        struct stat st {};
        if (m_fd.get() >= 0 && ::fstat(m_fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = static_cast<std::uint64_t>(st.st_size);
            m_ok = true;
        }
    }
    bool ok() const { return m_ok; }
    std::uint64_t size() const { return m_size; }
    // Reads exactly `len` bytes at `off`; false when they are not all in the file.
    bool Read(std::uint64_t off, void* out, std::uint64_t len) const
    {
        // Compares with the remaining size instead of adding `off` and `len`, because their sum
        // could wrap around and appear to fit.
        if (off > m_size || len > m_size - off) return false;
        auto* p = static_cast<char*>(out);
        while (len > 0) {
            // pread may return fewer bytes than asked for, so the loop goes on from there. Zero
            // means that the file has become shorter since it was opened, and the read fails.
            ssize_t n = ::pread(m_fd.get(), p, len, static_cast<off_t>(off));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            off += static_cast<std::uint64_t>(n);
            len -= static_cast<std::uint64_t>(n);
        }
        return true;
    }

private:
    Fd m_fd;
    std::uint64_t m_size = 0;
    bool m_ok = false;
};

// One search for both ELF classes; the caller picks the header types that match the file. `record`
// may hold rejected bytes after a false return, so it is of use only after true.
template <class Ehdr, class Shdr>
bool FindRecord(const File& file, BnVersionRecord& record)
{
    Ehdr eh {};
    if (!file.Read(0, &eh, sizeof eh)) return false;
    // An entry may be larger than the known header but not smaller. Entries are therefore stepped
    // by e_shentsize while only sizeof(Shdr) bytes of each are read.
    if (eh.e_shoff == 0 || eh.e_shentsize < sizeof(Shdr)) return false;
    std::uint64_t count = eh.e_shnum;
    std::uint64_t strIndex = eh.e_shstrndx;
    if (count == 0 || strIndex == SHN_XINDEX) {
        // Extended numbering: the real values sit in section header 0.
        Shdr first {};
        if (!file.Read(eh.e_shoff, &first, sizeof first)) return false;
        if (count == 0) count = first.sh_size;
        if (strIndex == SHN_XINDEX) strIndex = first.sh_link;
    }
    // Bounds the count before the multiplication and allocation below, and the index before it is
    // used on `sections`.
    if (count == 0 || count > kMaxSections || strIndex >= count) return false;
    // For example, 30 entries of 64 bytes make a table of 1920 bytes, which must lie wholly in the
    // file. Taking it off the file size avoids an overflow in e_shoff + tableSize.
    const std::uint64_t tableSize = count * eh.e_shentsize;
    if (tableSize > file.size() || eh.e_shoff > file.size() - tableSize) return false;

    std::vector<Shdr> sections(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        if (!file.Read(eh.e_shoff + i * eh.e_shentsize, &sections[i], sizeof(Shdr))) return false;
    }
    const Shdr& strSection = sections[strIndex];
    // A NOBITS section has no bytes in the file. The size test comes before the buffer is made, so
    // a wrong header cannot ask for more memory than the file is long.
    if (strSection.sh_type == SHT_NOBITS || strSection.sh_size > file.size()) return false;
    std::vector<char> names(strSection.sh_size);
    if (!file.Read(strSection.sh_offset, names.data(), names.size())) return false;

    for (const Shdr& s : sections) {
        if (s.sh_name >= names.size()) continue;
        const char* name = names.data() + s.sh_name;
        std::size_t room = names.size() - s.sh_name;
        // The name may lack a terminator at the end of the table, so its length is measured within
        // the remaining room. Equal length and equal bytes are both needed; a longer name with the
        // same beginning does not match.
        if (strnlen(name, room) != sizeof kSectionName - 1 || std::memcmp(name, kSectionName, sizeof kSectionName - 1))
            continue;
        // The first section of this name decides: if its record does not pass, the search ends
        // instead of trying another.
        if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(BnVersionRecord)) return false;
        if (!file.Read(s.sh_offset, &record, sizeof record)) return false;
        if (std::memcmp(record.magic, kMagic, sizeof kMagic) != 0) return false;
        // The stated size may exceed the known structure as long as it fits in the section; only
        // the known leading part is read.
        if (record.size < sizeof(BnVersionRecord) || record.size > s.sh_size) return false;
        return true;
    }
    return false;
}

std::string ExePath()
{
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    // readlink adds no terminator, so the string is built from the returned length.
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string BaseName(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Resolves links and relative parts to an absolute path; empty when the file does not exist.
// realpath allocates the result, which must be released with free.
std::string RealPath(const std::string& path)
{
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return std::string();
    std::string out(r);
    std::free(r);
    return out;
}

struct LoadedSearch {
    std::string name;
    std::string found;
};

// Called for each loaded object; a nonzero return ends the walk. Objects without a name are passed
// over, and the others are compared by their last path component.
int MatchLoaded(struct dl_phdr_info* info, std::size_t, void* data)
{
    auto* search = static_cast<LoadedSearch*>(data);
    if (info->dlpi_name && *info->dlpi_name && BaseName(info->dlpi_name) == search->name) {
        search->found = info->dlpi_name;
        return 1;
    }
    return 0;
}

// The link map belongs to the loader, so its name is copied into a string before the caller closes
// the handle.
std::string HandlePath(void* handle)
{
    struct link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return std::string();
    return map->l_name;
}

// The file of a module: the running program by its own name, a library that
// is loaded already, or one that the system's library search finds (loaded
// only for the look-up and unloaded again).
std::string FindModule(const std::string& name)
{
    // A name with a separator is taken as a path and resolved directly, without a library search.
    if (name.find('/') != std::string::npos) return RealPath(name);
    std::string exe = ExePath();
    if (!exe.empty() && BaseName(exe) == name) return exe;
    LoadedSearch search {name, {}};
    ::dl_iterate_phdr(MatchLoaded, &search);
    if (!search.found.empty()) return RealPath(search.found);
    std::string path;
    // RTLD_NOLOAD gives a handle only if the library is in memory already. This also finds one
    // whose file name differs from the name asked for. The handle still counts as a reference,
    // hence the dlclose.
    if (void* h = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD)) {
        path = HandlePath(h);
        ::dlclose(h);
        return path.empty() ? std::string() : RealPath(path);
    }
    // As the system loads libraries by name: the program's own folder first,
    // then the library search path.
    std::string local = exe.empty() ? std::string() : exe.substr(0, exe.rfind('/') + 1) + name;
    for (const std::string& candidate : {local, name}) {
        // Without a file in the program's folder that candidate is skipped; if the file is there
        // but cannot be loaded, the plain name is tried next.
        if (candidate.empty() || (candidate == local && ::access(local.c_str(), F_OK) != 0)) continue;
        if (void* h = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
            path = HandlePath(h);
            ::dlclose(h);
            break;
        }
    }
    return path.empty() ? std::string() : RealPath(path);
}

}  // namespace

// Checks the ELF identification before the headers are interpreted, then passes the file to the
// search for its class. True means that `record` is complete and its strings are terminated.
bool CGetFileInfo::ReadVersionRecord(const std::string& path, BnVersionRecord& record)
{
    File file(path);
    if (!file.ok()) return false;
    unsigned char ident[EI_NIDENT] {};
    if (!file.Read(0, ident, sizeof ident)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // Headers and record are copied straight into host structures with no byte swapping, so a file
    // of the other byte order is refused.
    const unsigned char hostData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != hostData) return false;
    bool found = false;
    if (ident[EI_CLASS] == ELFCLASS64) {
        found = FindRecord<Elf64_Ehdr, Elf64_Shdr>(file, record);
    } else if (ident[EI_CLASS] == ELFCLASS32) {
        found = FindRecord<Elf32_Ehdr, Elf32_Shdr>(file, record);
    }
    if (!found) return false;
    // A value may fill all 128 bytes in the file. Ending each at index 127 lets GetDynamicInfo
    // copy them as C strings.
    for (auto& s : record.strings) s[kBnVersionStringSize - 1] = '\0';
    return true;
}

CGetFileInfo::CGetFileInfo() { SetFileName(ExePath()); }

CGetFileInfo::CGetFileInfo(const std::string& moduleName) { SetFileName(moduleName); }

CGetFileInfo::~CGetFileInfo() = default;

void CGetFileInfo::SetFileName(const std::string& moduleName)
{
    m_strModuleName = moduleName;
    GetInfo();
}

// Resets the results but not m_strModuleName, which GetInfo reads right after this call.
void CGetFileInfo::Clear()
{
    m_bValid = 0;
    m_strPath.clear();
    m_strFileVersion.clear();
    m_strProductVersion.clear();
    m_strOs.clear();
    m_strFileType.clear();
    for (std::string& s : m_strValues) s.clear();
}

// Each early return leaves m_bValid at 0, so values set up to that point, such as the path, are
// not handed out by GetFileInfo.
void CGetFileInfo::GetInfo()
{
    Clear();
    if (m_strModuleName.empty()) return;
    std::string path = FindModule(m_strModuleName);
    if (path.empty()) return;
    m_strPath = path;
    BnVersionRecord record {};
    if (!ReadVersionRecord(path, record)) return;
    GetFixedFileInfo(record);
    // The fixed values are not enough: a record without string values stays invalid as a whole.
    if (GetDynamicInfo(record)) m_bValid = 1;
}

void CGetFileInfo::GetFixedFileInfo(const BnVersionRecord& r)
{
    m_strFileVersion = FormatVersion(r.fileVersionMS, r.fileVersionLS);
    m_strProductVersion = FormatVersion(r.productVersionMS, r.productVersionLS);
    m_strOs = OsText(r.fileOS);
    m_strFileType = FileTypeText(r.fileType, r.fileSubtype);
}

bool CGetFileInfo::GetDynamicInfo(const BnVersionRecord& r)
{
    // Without a translation there is no block of string values.
    if (r.translationCount == 0) return false;
    for (int i = 0; i < kBnVersionStrings; ++i) m_strValues[i] = r.strings[i];
    return true;
}

// Gives an empty string for an invalid object and for an unknown index alike.
std::string CGetFileInfo::GetFileInfo(int index) const
{
    if (!m_bValid) return std::string();
    switch (index) {
    case BN_FI_FILEVERSION: return m_strFileVersion;
    case BN_FI_PRODUCTVERSION: return m_strProductVersion;
    case BN_FI_OS: return m_strOs;
    case BN_FI_FILETYPE: return m_strFileType;
    case BN_FI_PATH: return m_strPath;
    default:
        // The string values are addressed by their distance from BN_FI_COMMENTS, so the order of
        // these constants must match the order of the strings in the record.
        if (index >= BN_FI_COMMENTS && index <= BN_FI_SPECIALBUILD) return m_strValues[index - BN_FI_COMMENTS];
        return std::string();
    }
}

std::string CGetFileInfo::GetFileInfoShort(int index) const
{
    if (!m_bValid) return std::string();
    return ShortVersion(GetFileInfo(index));
}

std::string CGetFileInfo::ShortVersion(std::string text)
{
    while (!text.empty()) {
        std::size_t dot = text.rfind('.');
        std::string last = dot == std::string::npos ? text : text.substr(dot + 1);
        if (BnAtoi(last) != 0) break;
        text = dot == std::string::npos ? std::string() : text.substr(0, dot);
    }
    return text;
}

std::string CGetFileInfo::FormatVersion(std::uint32_t ms, std::uint32_t ls)
{
    return BnFormat("%d.%02d.%02d.%02d", static_cast<int>(ms >> 16), static_cast<int>(ms & 0xFFFF),
                    static_cast<int>(ls >> 16), static_cast<int>(ls & 0xFFFF));
}

// Matches whole codes, not single bits; a combination that is not listed gets the default text.
std::string CGetFileInfo::OsText(std::uint32_t os)
{
    switch (os) {
    case 0x00000001u: return "16-bit windows";
    case 0x00000004u: return "Win32 API";
    case 0x00010000u: return "MS-DOS";
    case 0x00010001u: return "16-bit windows running on MS-DOS";
    case 0x00010004u: return "Win32 API running on MS-DOS";
    case 0x00040000u: return "Windows NT";
    case 0x00040004u: return "Win32 API running on Windows NT";
    case kBnVersionOsLinux: return "Linux";
    default: return "Unknown or OS/2";
    }
}

std::string CGetFileInfo::FileTypeText(std::uint32_t type, std::uint32_t subtype)
{
    static const char* const kDrivers[] = {"Unknown", "Printer", "Keyboard", "Language",    "Display",
                                           "Mouse",   "Network", "System",   "Installable", "Sound"};
    switch (type) {
    case 1: return "Application";
    case 2: return "Dynamic link library";
    // The bound protects the ten-entry table: subtype 1 gives "Printer driver", while 10 and above
    // give "Device driver".
    case 3: return std::string(subtype < 10 ? kDrivers[subtype] : "Device") + " driver";
    case 4: {
        const char* kind = subtype == 1 ? "Raster" : subtype == 2 ? "Vector" : subtype == 3 ? "Truetype" : "Unknown";
        return std::string(kind) + " font";
    }
    case 5: return "Virtual device";
    case 7: return "Static link library";
    default: return "Unknown type";
    }
}
