// Disc descriptions (generated discs) and their drive faults. Input: the
// description, "~~~", block addresses to read.
#include "../DiscChecks.h"

#include <bnacmd/VirtualDrive.h>

namespace {

// READ CD of audio through a drive with the description's faults, into a
// buffer of exactly the size asked (with C2 pointers and Q when the drive has them).
void ReadThroughFaults(const std::shared_ptr<CDiscImage>& disc, const std::string& text)
{
    // The environment's clock is a manual one: a slow drive's delays pass at once.
    const auto* extra = reinterpret_cast<const std::uint8_t*>(text.data());
    CVirtualDrive drive(disc);
    for (std::size_t i = 0; i + 4 <= text.size() && i < 64; i += 4) {
        const int lba = static_cast<std::int16_t>(extra[i] << 8 | extra[i + 1]);
        const int count = 1 + extra[i + 2] % 30;
        const int errorField = drive.Faults().c2 ? extra[i + 3] % 3 : 0;
        const int sub = extra[i + 3] & 0x10 ? 2 : 0;
        const std::uint32_t stride = 2352 + (errorField == 1 ? 294 : errorField == 2 ? 296 : 0) + (sub ? 16 : 0);
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(count) * stride);
        std::uint8_t cdb[12] = {0xBE, 0x04, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(count),
                                static_cast<std::uint8_t>(0x10 | errorField << 1), static_cast<std::uint8_t>(sub), 0};
        for (int k = 0; k < 4; ++k) cdb[2 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(lba) >> (24 - 8 * k));
        ScsiRequest r;
        r.cdb = cdb;
        r.cdbLen = 12;
        r.buffer = buffer.data();
        r.length = static_cast<std::uint32_t>(buffer.size());
        r.direction = ScsiDirection::In;
        const ScsiReply reply = drive.Execute(r);
        FUZZ_CHECK(reply.status == 0 || (reply.status == 2 && reply.senseLen >= 14), "READ CD at %d: status %d", lba,
                   reply.status);
    }
}

}  // namespace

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
    if (disc->Faults().Any()) ReadThroughFaults(disc, parts[1]);
    return 0;
}
