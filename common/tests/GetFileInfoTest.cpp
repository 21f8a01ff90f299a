/*
 * The tests run CGetFileInfo on real ELF files: the common library, the test program, a separate
 * module, and damaged or edited copies. For an edited copy, a test takes the genuine record from
 * CommonRecord, changes some fields, and has LibraryWithRecord put it into a new library, which
 * the reader then opens by path. Rejected files go through ExpectAllEmpty, which demands an
 * invalid object and empty texts. The genuine library is only read, so the tests do not depend on
 * each other's order.
 */
#include <bncommon/GetFileInfo.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

namespace {

// With a null buffer realpath allocates the result, so it has to be freed here. A path that does
// not resolve gives an empty string, and freeing the null pointer does nothing.
std::string Real(const std::string& path)
{
    char* r = ::realpath(path.c_str(), nullptr);
    std::string out = r ? r : "";
    std::free(r);
    return out;
}

std::string CommonLibrary() { return Real(testfiles::BinDir() + "/libbncommon.so"); }

// ASSERT cannot be used in a function that returns a value, so a failed read is recorded and the
// caller carries on with whatever `rec` holds.
BnVersionRecord CommonRecord()
{
    BnVersionRecord rec {};
    EXPECT_TRUE(CGetFileInfo::ReadVersionRecord(CommonLibrary(), rec));
    return rec;
}

// A copy of the common library whose version record is replaced by `rec`
// with binutils' objcopy, so that the reader meets a file it did not write.
std::string LibraryWithRecord(const BnVersionRecord& rec, const std::string& name)
{
    std::string dir = testfiles::MakeTempDir("ver");
    // The struct's bytes in memory become the section's contents, so its layout is the file
    // format. The explicit length keeps the NUL bytes inside the record.
    std::string bin(reinterpret_cast<const char*>(&rec), sizeof rec);
    testfiles::WriteFile(dir + "/rec.bin", bin);
    // The start value is not zero, so a run that never sets the status fails the check below.
    int status = -1;
    testfiles::RunCommand("objcopy --update-section .trovast_version='" + dir + "/rec.bin' '" + CommonLibrary() +
                              "' '" + dir + "/" + name + "' 2>&1",
                          &status);
    EXPECT_EQ(status, 0);
    return dir + "/" + name;
}

void ExpectAllEmpty(const CGetFileInfo& info)
{
    EXPECT_FALSE(info.IsValid());
    for (int index : {1, 2, 3, 4, 10, 13, 17, 21, 30}) {
        EXPECT_EQ(info.GetFileInfo(index), "") << index;
        EXPECT_EQ(info.GetFileInfoShort(index), "") << index;
    }
}

TEST(GetFileInfo, VersionTextsLongAndShort)
{
    struct Case {
        std::uint32_t ms, ls;
        const char* full;
        const char* shortForm;
    };
    const Case cases[] = {
        {0x00010002, 0x00000000, "1.02.00.00", "1.02"}, {0x00020000, 0x00000000, "2.00.00.00", "2"},
        {0x00010000, 0x00000005, "1.00.00.05", "1.00.00.05"}, {0x00000000, 0x00000000, "0.00.00.00", ""},
        {0x0001000A, 0x00000000, "1.10.00.00", "1.10"}, {0x00010000, 0x000A0000, "1.00.10.00", "1.00.10"},
        {0xFFFFFFFF, 0x0000FFFF, "65535.65535.00.65535", "65535.65535.00.65535"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CGetFileInfo::FormatVersion(c.ms, c.ls), c.full);
        // The input is the text from the table, not FormatVersion's result, so an error in one
        // function does not show up as an error in the other.
        EXPECT_EQ(CGetFileInfo::ShortVersion(c.full), c.shortForm) << c.full;
    }
}

TEST(GetFileInfo, SystemAndFileTypeTexts)
{
    // The code is matched as a whole, not as two independent halves: 0x40000 and 1 each have a
    // text, yet 0x40001 falls back to the unknown one.
    const std::pair<std::uint32_t, const char*> systems[] = {
        {1, "16-bit windows"},      {4, "Win32 API"},
        {0x10000, "MS-DOS"},        {0x10001, "16-bit windows running on MS-DOS"},
        {0x10004, "Win32 API running on MS-DOS"}, {0x40000, "Windows NT"},
        {0x40004, "Win32 API running on Windows NT"}, {kBnVersionOsLinux, "Linux"},
        {0, "Unknown or OS/2"},     {0x40001, "Unknown or OS/2"},
    };
    for (auto [code, text] : systems) EXPECT_EQ(CGetFileInfo::OsText(code), text) << code;

    struct Type {
        std::uint32_t type, subtype;
        const char* text;
    };
    // The subtype has a meaning only together with its type: subtype 1 is a printer driver under
    // type 3 and a raster font under type 4. An unlisted font subtype such as 9 still gets a text
    // of its own rather than "Unknown type".
    const Type types[] = {
        {1, 0, "Application"},        {2, 0, "Dynamic link library"}, {3, 0, "Unknown driver"},
        {3, 1, "Printer driver"},     {3, 9, "Sound driver"},         {3, 10, "Device driver"},
        {4, 1, "Raster font"},        {4, 3, "Truetype font"},        {4, 9, "Unknown font"},
        {5, 0, "Virtual device"},     {7, 0, "Static link library"},  {6, 0, "Unknown type"},
    };
    for (const Type& t : types) EXPECT_EQ(CGetFileInfo::FileTypeText(t.type, t.subtype), t.text);
}

TEST(GetFileInfo, ReadsALoadedLibraryByItsName)
{
    CGetFileInfo info("libbncommon.so");
    ASSERT_TRUE(info.IsValid());
    const std::string version = std::string(TROVAST_TEST_VERSION);  // e.g. 1.0.0
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILEVERSIONTEXT), version + ".0");
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &patch), 3);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%02d.%02d.00", major, minor, patch);
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILEVERSION), expected);
    EXPECT_EQ(info.GetFileInfo(BN_FI_PRODUCTVERSION), expected);
    EXPECT_EQ(info.GetFileInfo(BN_FI_OS), "Linux");
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILETYPE), "Dynamic link library");
    EXPECT_EQ(info.GetFileInfo(BN_FI_COMPANYNAME), "BRANNOCK");
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILEDESCRIPTION), "Trovast common library");
    EXPECT_EQ(info.GetFileInfo(BN_FI_ORIGINALFILENAME), "libbncommon.so");
    EXPECT_EQ(info.GetFileInfo(BN_FI_PRODUCTNAME), "Trovast");
    EXPECT_EQ(info.GetFileInfo(BN_FI_SPECIALBUILD), "");
    EXPECT_EQ(info.GetFileInfo(BN_FI_PATH), CommonLibrary());
    // An index without a text gives an empty string even when the record is valid.
    EXPECT_EQ(info.GetFileInfo(5), "");

    // The record the reader found is byte for byte the section objcopy extracts.
    std::string out = testfiles::MakeTempDir() + "/section.bin";
    int status = -1;
    // With -O binary objcopy writes the bare section contents without ELF headers, so the output
    // can be compared with the struct directly.
    testfiles::RunCommand("objcopy -O binary --only-section=.trovast_version '" + CommonLibrary() + "' '" + out + "'",
                          &status);
    ASSERT_EQ(status, 0);
    BnVersionRecord rec = CommonRecord();
    EXPECT_EQ(testfiles::ReadFile(out), std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
}

TEST(GetFileInfo, ReadsTheRunningProgram)
{
    char exe[PATH_MAX] = {};
    // readlink adds no terminator. The zeroed buffer and the byte held back from the size supply
    // it.
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    CGetFileInfo self;
    ASSERT_TRUE(self.IsValid());
    EXPECT_EQ(self.GetFileInfo(BN_FI_FILETYPE), "Application");
    EXPECT_EQ(self.GetFileInfo(BN_FI_FILEDESCRIPTION), "Trovast common library tests");
    EXPECT_EQ(self.GetFileInfo(BN_FI_PATH), exe);
    CGetFileInfo byName("bncommon_tests");  // the program answers to its own name
    EXPECT_EQ(byName.GetFileInfo(BN_FI_PATH), exe);
}

TEST(GetFileInfo, LoadsAModuleOnlyForTheLookup)
{
    const char* name = "libbncommon_test_module.so";
    // RTLD_NOLOAD gives a handle only if the module is already loaded. Were it loaded now, the
    // same check at the end could not show that the lookup had released it.
    ASSERT_EQ(::dlopen(name, RTLD_LAZY | RTLD_NOLOAD), nullptr);
    CGetFileInfo info(name);
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILEDESCRIPTION), "Version test module");
    EXPECT_EQ(info.GetFileInfo(BN_FI_SPECIALBUILD), "test build");
    EXPECT_EQ(info.GetFileInfo(BN_FI_PATH), Real(testfiles::BinDir() + "/" + name));
    // `info` is still alive here, so the module must be released before the object's destructor
    // runs.
    EXPECT_EQ(::dlopen(name, RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the module stayed loaded";
}

TEST(GetFileInfo, UnknownModulesReportNothing)
{
    for (const char* name : {"", "no-such-module.so", "/no/such/file.so"}) {
        CGetFileInfo info(name);
        ExpectAllEmpty(info);
    }
}

TEST(GetFileInfo, RecordVariantsWrittenByObjcopy)
{
    BnVersionRecord rec = CommonRecord();
    // File and product version get different numbers, so a reader that mixed up the two pairs
    // would fail below.
    rec.fileVersionMS = 0x00010002;
    rec.fileVersionLS = 0;
    rec.productVersionMS = 0x00010000;
    rec.productVersionLS = 0x00000005;
    std::strcpy(rec.strings[11], "");  // no SpecialBuild, whatever ProductVersion holds
    CGetFileInfo info(LibraryWithRecord(rec, "v12.so"));
    ASSERT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFileInfo(BN_FI_FILEVERSION), "1.02.00.00");
    EXPECT_EQ(info.GetFileInfoShort(BN_FI_FILEVERSION), "1.02");
    EXPECT_EQ(info.GetFileInfo(BN_FI_PRODUCTVERSION), "1.00.00.05");
    EXPECT_EQ(info.GetFileInfoShort(BN_FI_PRODUCTVERSION), "1.00.00.05");
    EXPECT_NE(info.GetFileInfo(BN_FI_PRODUCTVERSIONTEXT), "");
    EXPECT_EQ(info.GetFileInfo(BN_FI_SPECIALBUILD), "");

    // A fixed part without a translation table: nothing at all, index 1 included.
    rec.translationCount = 0;
    ExpectAllEmpty(CGetFileInfo(LibraryWithRecord(rec, "notrans.so")));

    // Strings that fill their field without a terminator are cut, not overrun.
    rec = CommonRecord();
    std::memset(rec.strings[0], 'c', sizeof rec.strings[0]);
    CGetFileInfo full(LibraryWithRecord(rec, "full.so"));
    EXPECT_EQ(full.GetFileInfo(BN_FI_COMMENTS), std::string(kBnVersionStringSize - 1, 'c'));

    // Starting from a fresh record leaves the magic as the only difference from the genuine
    // library, so the rejection can come from nothing else.
    rec = CommonRecord();
    rec.magic[0] = 'X';
    ExpectAllEmpty(CGetFileInfo(LibraryWithRecord(rec, "magic.so")));
}

TEST(GetFileInfo, DamagedFilesAreRejectedWithoutReadingOutOfBounds)
{
    const std::string good = testfiles::ReadFile(CommonLibrary());
    // The size guarantees that the fixed cut lengths below really shorten the file and that the
    // header patches stay inside the buffer.
    ASSERT_GT(good.size(), 4096u);
    std::string dir = testfiles::MakeTempDir("bad");
    int n = 0;
    // Checks the same bytes through both entry points, the static reader and the object. The
    // counter gives each sample its own file.
    auto check = [&](const std::string& bytes, const char* what) {
        std::string path = dir + "/f" + std::to_string(++n) + ".so";
        testfiles::WriteFile(path, bytes);
        BnVersionRecord rec {};
        EXPECT_FALSE(CGetFileInfo::ReadVersionRecord(path, rec)) << what;
        ExpectAllEmpty(CGetFileInfo(path));
    };
    check("", "empty file");
    check("[S]\r\na=1\r\n", "text file");
    // 16 bytes hold just the ELF identification and 64 just the file header. The last length loses
    // a single byte and must still be refused.
    for (std::size_t len : {std::size_t {16}, std::size_t {64}, std::size_t {1000}, good.size() / 2, good.size() - 1})
        check(good.substr(0, len), "truncated");

    auto patched = [&](std::size_t offset, const void* value, std::size_t size) {
        // Each patch starts from a new copy of the good bytes, so damage from one case does not
        // carry over into the next.
        std::string bytes = good;
        std::memcpy(bytes.data() + offset, value, size);
        return bytes;
    };
    // The value is 2^64 - 17. Adding the size of one 64-byte section header wraps round to 47,
    // which would pass a bounds check that merely compares the sum with the file size.
    const std::uint64_t hugeOffset = ~std::uint64_t {0} - 16;
    check(patched(offsetof(Elf64_Ehdr, e_shoff), &hugeOffset, sizeof hugeOffset), "section table beyond the file");
    const std::uint16_t badIndex = 0xFFF0;
    check(patched(offsetof(Elf64_Ehdr, e_shstrndx), &badIndex, sizeof badIndex), "name table index out of range");
    // An Elf64_Shdr takes 64 bytes, so stepping through the table by 8 would read overlapping
    // headers.
    const std::uint16_t smallEntry = 8;
    check(patched(offsetof(Elf64_Ehdr, e_shentsize), &smallEntry, sizeof smallEntry), "short section headers");
    // Only the byte that declares the order changes. The other fields still hold plausible values,
    // so the refusal has to come from this byte.
    const unsigned char otherOrder = ELFDATA2MSB;
    check(patched(EI_DATA, &otherOrder, 1), "other byte order");
}

}  // namespace
