// INI files (settings, CD information store, batch files, TrovastDb.ini):
// whatever a file holds, what the class writes back reads as the same
// contents, so write -> read -> write gives the same bytes.
#include "../FuzzSupport.h"

#include <bncommon/IniFile.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    const std::string text(reinterpret_cast<const char*>(data), size);
    CIniFile first;
    first.Parse(text);
    const std::string once = first.Serialize();

    CIniFile second;
    second.Parse(once);
    const std::string twice = second.Serialize();
    FUZZ_CHECK(once == twice, "serialised %zu bytes, re-serialised %zu bytes", once.size(), twice.size());
    // The same through the file: what WriteFile puts on disk reads back whole.
    static const std::string path = fuzzsupport::CleanDir("ini") + "/f.ini";
    first.SetPathAbsolute(path);
    FUZZ_CHECK(first.WriteFile(), "write failed: %s", first.GetError().c_str());
    FUZZ_CHECK(fuzzsupport::ReadFile(path) == once, "file differs from the serialised text");
    CIniFile fromDisk(path);
    fromDisk.SetPathAbsolute(path);
    FUZZ_CHECK(fromDisk.ReadFile(), "read back failed");
    FUZZ_CHECK(fromDisk.Serialize() == once, "file read back serialises differently");
    return 0;
}
