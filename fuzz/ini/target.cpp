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
    FUZZ_CHECK(first.GetNumKeys() == second.GetNumKeys(), "%d sections became %d", first.GetNumKeys(),
               second.GetNumKeys());
    for (int k = 0; k < first.GetNumKeys(); ++k) {
        const std::string key = first.GetKeyName(k);
        FUZZ_CHECK(first.GetNumValues(key) == second.GetNumValues(key), "section %d changed its entries", k);
        for (int v = 0; v < first.GetNumValues(key); ++v) {
            const std::string name = first.GetValueName(key, v);
            FUZZ_CHECK(name == second.GetValueName(key, v), "section %d entry %d renamed", k, v);
            FUZZ_CHECK(first.GetValue(key, name, "\x01") == second.GetValue(key, name, "\x01"),
                       "section %d entry %d changed its text", k, v);
        }
    }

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
