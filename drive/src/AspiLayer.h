#pragma once
// Manager 0's layer: the host-adapter command interface of old, written on
// top of SG_IO. It lists /dev/sg* nodes from sysfs by host adapter, target
// and LUN, adds each virtual drive on a host adapter of its own, and answers
// the request blocks of Srb.h. Requests complete before SendCommand returns
// (SG_IO is synchronous and enforces the time-out itself), so nothing is ever
// left pending.
#include <bnacmd/ScsiDevice.h>
#include <bnacmd/Srb.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bnacmd {

struct SysfsScsiNode {
    int host = 0, channel = 0, target = 0, lun = 0;
    int type = 31;
    std::string name;  // "sg0", "sr1"
};

/// Nodes of one sysfs class folder: "class/scsi_generic" or "block" (sr* only).
std::vector<SysfsScsiNode> ScanSysfs(const std::string& sysfsRoot, bool blockDevices);

/// Turns a seam reply into the request's status, host and target status and
/// sense area; returns the status. Read commands (08h, 28h, A8h, BEh, D4h,
/// D8h) that delivered fewer bytes than asked fail with HASTAT_DO_DU; the
/// missing bytes of any data-in answer are zeroed so no stale data survives.
std::uint32_t ApplyReply(SRB_ExecSCSICmd& srb, const ScsiReply& reply);

/// Runs a request block on a seam device.
ScsiReply ExecuteSrb(IScsiDevice& device, const SRB_ExecSCSICmd& srb, std::uint32_t timeoutMs);

/// The short file version of the shared object that holds `symbol` ("" when unknown).
std::string FileVersionShortOf(const void* symbol);

class AspiLayer {
public:
    explicit AspiLayer(const CScsiPlatform& platform);
    /// Status in bits 8-15 (1 usable, E8h no adapters), adapter count in 0-7.
    std::uint32_t GetSupportInfo() const;
    std::uint32_t SendCommand(void* srb);
    int LastSysError() const { return m_lastSysError; }

private:
    struct Entry {
        std::uint8_t ha, target, lun, type;
        std::string path;
        char letter = '?';
    };
    const Entry* Find(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) const;
    const CScsiPlatform& m_platform;
    std::vector<Entry> m_entries;
    std::map<int, std::string> m_adapterNames;
    int m_haCount = 0;
    std::map<std::string, std::unique_ptr<IScsiDevice>> m_open;
    int m_lastSysError = 0;
};

/// The alias letter of sr<n>: D for sr0, E for sr1, ... ('?' beyond Z).
char LetterOfSr(int n);
/// The alias letter of virtual drive k: Z, Y, ... counting down, so that a
/// virtual drive keeps its letter whatever real drives come and go.
char LetterOfVirtual(std::size_t k);

}  // namespace bnacmd
