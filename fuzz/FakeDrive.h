#pragma once
// A drive whose answers come from the fuzzer: every command gets the next
// answer off the input (GOOD with data, CHECK CONDITION with sense bytes, or
// a failed system call), reached through the device seam as a /dev node the
// library enumerates from a small sysfs tree. Until Script() is called it
// passes commands on to a virtual drive with a standard disc, so that a
// target can start from a drive the library knows.
#include "FuzzSupport.h"

#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace fuzzsupport {

class ScriptedDevice : public IScsiDevice {
public:
    ScriptedDevice(Bytes* const* script, std::shared_ptr<CVirtualDrive> passThrough, std::string* const* record)
        : m_scriptRef(script), m_pass(std::move(passThrough)), m_recordRef(record)
    {
    }
    ScsiReply Execute(const ScsiRequest& r) override
    {
        Bytes* script = *m_scriptRef;
        if (!script) return Pass(r);
        ScsiReply reply;
        reply.residual = r.length;
        if (script->Empty()) {  // no more answers: no medium
            reply.status = 2;
            const std::uint8_t sense[18] = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x00};
            std::memcpy(reply.sense, sense, sizeof sense);
            reply.senseLen = sizeof sense;
            return reply;
        }
        const std::uint8_t kind = script->U8();
        if ((kind & 0x0F) == 0x0F) {  // the system call fails
            reply.sysError = EIO;
            return reply;
        }
        if ((kind & 0x0F) == 0x0E) {  // CHECK CONDITION with the next bytes as sense
            reply.status = 2;
            const std::string_view sense = script->Take(18);
            std::memcpy(reply.sense, sense.data(), sense.size());
            reply.senseLen = static_cast<std::uint8_t>(sense.size());
            return reply;
        }
        if (r.direction != ScsiDirection::In || !r.buffer) {
            reply.residual = 0;
            return reply;
        }
        // GOOD: the whole buffer (high bit) or a given number of bytes.
        std::uint32_t n = r.length;
        if (!(kind & 0x80)) n = std::min<std::uint32_t>(script->U16(), r.length);
        const std::string_view bytes = script->Take(n);
        std::memcpy(r.buffer, bytes.data(), bytes.size());
        reply.residual = r.length - static_cast<std::uint32_t>(bytes.size());
        return reply;
    }
    bool GetAddress(IOCTL_DRIVE& a) override
    {
        a = IOCTL_DRIVE{0, 0, 0};
        return true;
    }
    int Reset() override { return 0; }

private:
    // The virtual drive answers; with a record, its answers are written in
    // the input's form (seed corpora are made this way).
    ScsiReply Pass(const ScsiRequest& r)
    {
        const ScsiReply reply = m_pass->Execute(r);
        std::string* const record = *m_recordRef;
        if (!record) return reply;
        if (reply.status == 2) {
            record->push_back('\x0E');
            record->append(reinterpret_cast<const char*>(reply.sense), 18);
        } else if (r.direction == ScsiDirection::In && r.buffer) {
            const std::uint32_t n = r.length - reply.residual;
            record->push_back('\x00');
            record->push_back(static_cast<char>(n >> 8));
            record->push_back(static_cast<char>(n & 0xFF));
            record->append(reinterpret_cast<const char*>(r.buffer), n & 0xFFFF);
        } else {
            record->push_back('\x00');
        }
        return reply;
    }

    Bytes* const* m_scriptRef;
    std::shared_ptr<CVirtualDrive> m_pass;
    std::string* const* m_recordRef;
};

/// A platform with one CD-ROM node (sg0 and sr0 at 0:0:0:0) whose device is
/// the scripted one.
struct FakeDriveRig {
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::shared_ptr<CVirtualDrive> virtualDrive;
    Bytes* script = nullptr;  // null: the virtual drive answers
    std::string* record = nullptr;  // set: the virtual drive's answers are kept here

    FakeDriveRig()
    {
        const std::string root = Environment() + "/sys";
        if (!std::filesystem::exists(root)) {
            namespace fs = std::filesystem;
            const std::string dev = root + "/devices/0:0:0:0";
            fs::create_directories(dev);
            WriteFile(dev + "/type", "5\n");
            fs::create_directories(root + "/class/scsi_generic/sg0");
            fs::create_directories(root + "/block/sr0");
            fs::create_directory_symlink(dev, root + "/class/scsi_generic/sg0/device");
            fs::create_directory_symlink(dev, root + "/block/sr0/device");
        }
        platform->sysfsRoot = root;
        platform->devRoot = "/nonexistent-dev";
        platform->virtualDrivesFromSettings = false;
        virtualDrive = std::make_shared<CVirtualDrive>(
            CDiscImage::Synthetic({{1000, false, 0, "USTRV0300001"}, {500, false, 150, ""}, {300, true, 0, ""}}, 1,
                                  "0724357148923"));
        platform->openDevice = [this](const std::string&, int*) -> std::unique_ptr<IScsiDevice> {
            return std::make_unique<ScriptedDevice>(&script, virtualDrive, &record);
        };
    }
    /// From now on every opened device answers from `bytes`.
    void Script(Bytes* bytes) { script = bytes; }
};

/// Where a target writes the answers of the virtual drive as a seed
/// (environment TROVAST_FUZZ_RECORD), or null.
inline const char* RecordPath() { return std::getenv("TROVAST_FUZZ_RECORD"); }

/// The texts of a device record end inside their fields.
inline void CheckDeviceTexts(const CDevice& d)
{
    FUZZ_CHECK(::strnlen(d.szVendorId, sizeof d.szVendorId) < sizeof d.szVendorId, "vendor not terminated");
    FUZZ_CHECK(::strnlen(d.szProductId, sizeof d.szProductId) < sizeof d.szProductId, "product not terminated");
    FUZZ_CHECK(::strnlen(d.szProductVer, sizeof d.szProductVer) < sizeof d.szProductVer, "revision not terminated");
    FUZZ_CHECK(::strnlen(d.szVendorSpecific, sizeof d.szVendorSpecific) < sizeof d.szVendorSpecific,
               "vendor text not terminated");
}

}  // namespace fuzzsupport
