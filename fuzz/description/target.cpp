// Disc descriptions (generated discs). Input: the description, "~~~",
// block addresses to read.
#include "../DiscChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzsupport::Environment();
    static const std::string dir = fuzzsupport::CleanDir("description");
    const auto parts = fuzzsupport::SplitParts(data, size, 2);
    fuzzsupport::WriteFile(dir + "/disc.txt", parts[0]);
    std::string error;
    const auto disc = CDiscImage::LoadDescription(dir + "/disc.txt", error);
    if (!disc) {
        FUZZ_CHECK(error.rfind(dir + "/disc.txt:", 0) == 0, "error \"%s\"", error.c_str());
        const std::size_t colon = error.find(": ", dir.size() + 9);
        FUZZ_CHECK(colon != std::string::npos && colon + 2 < error.size(), "error without a reason: \"%s\"",
                   error.c_str());
        return 0;
    }
    fuzzsupport::Bytes extra(reinterpret_cast<const std::uint8_t*>(parts[1].data()), parts[1].size());
    fuzzsupport::CheckDisc(*disc, extra);
    return 0;
}
