// Reads the version record that the build embedded in this library (section
// ".trovast_version") from the library's file on disk. The common library's
// version-information class does the same for any file; this small reader
// keeps the client independent of it.
#include "CddbText.h"

#include <bncommon/VersionRecord.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace bncddb {

namespace {

bool ReadAt(std::ifstream& in, std::uint64_t offset, void* dest, std::size_t size)
{
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(dest), static_cast<std::streamsize>(size));
    return static_cast<std::size_t>(in.gcount()) == size;
}

bool ReadVersionRecord(const std::string& path, BnVersionRecord& record)
{
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!in || !ReadAt(in, 0, &eh, sizeof eh)) return false;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return false;
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum) return false;
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    if (!ReadAt(in, eh.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr))) return false;
    const Elf64_Shdr& names = sections[eh.e_shstrndx];
    if (names.sh_size > (1u << 20)) return false;
    std::vector<char> strtab(names.sh_size + 1, '\0');
    if (!ReadAt(in, names.sh_offset, strtab.data(), names.sh_size)) return false;
    for (const Elf64_Shdr& s : sections) {
        if (s.sh_name >= names.sh_size) continue;
        if (std::strcmp(&strtab[s.sh_name], ".trovast_version") != 0) continue;
        if (s.sh_size < sizeof record || s.sh_type == SHT_NOBITS) return false;
        if (!ReadAt(in, s.sh_offset, &record, sizeof record)) return false;
        return std::memcmp(record.magic, "TRVVERS1", 8) == 0 && record.size == sizeof record;
    }
    return false;
}

}  // namespace

std::string OwnShortVersion()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnShortVersion), &info) || !info.dli_fname) return std::string();
    BnVersionRecord record{};
    if (!ReadVersionRecord(info.dli_fname, record)) return std::string();
    return ShortVersionText(record.fileVersionMS, record.fileVersionLS);
}

}  // namespace bncddb
