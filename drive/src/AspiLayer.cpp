/*
 * Answers ASPI-style request blocks on Linux. The constructor reads the SCSI nodes from sysfs
 * once, gives them adapter, target and LUN addresses, and appends the platform's virtual drives as
 * further adapters. SendCommand then picks the handler by the request's first byte and looks the
 * address up in that table. Commands for a device go through ExecuteSrb, which builds the platform
 * request, and ApplyReply, which turns the outcome into the block's status fields. Opened devices
 * stay cached by path between commands.
 */
#include "AspiLayer.h"

#include <bncommon/GetFileInfo.h>

#include <bnacmd/VirtualDrive.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fstream>
#include <unistd.h>

namespace bnacmd {

namespace {

// Gives the first line without trailing blanks; a file that is absent or unreadable yields an
// empty string, which callers treat as "no value".
std::string ReadLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// "host:channel:target:lun" from the name of the folder a "device" link points to.
bool ParseHctl(const std::string& linkTarget, SysfsScsiNode& node)
{
    // A target such as "../../2:0:1:0" is cut to "2:0:1:0", giving host 2, channel 0, target 1,
    // LUN 0.
    const auto slash = linkTarget.find_last_of('/');
    const std::string name = slash == std::string::npos ? linkTarget : linkTarget.substr(slash + 1);
    // Host, target and LUN must fit a byte because the constructor narrows them to 8 bits. The
    // channel is not limited here; the constructor filters it.
    return std::sscanf(name.c_str(), "%d:%d:%d:%d", &node.host, &node.channel, &node.target, &node.lun) == 4 &&
           node.host >= 0 && node.host < 256 && node.target >= 0 && node.target < 256 && node.lun >= 0 &&
           node.lun < 256;
}

// Commands whose data must arrive complete: READ(6), READ(10), READ(12), READ CD and two
// vendor-specific codes. ApplyReply fails these when they come up short.
bool IsReadOpcode(std::uint8_t op)
{
    return op == 0x08 || op == 0x28 || op == 0xA8 || op == 0xBE || op == 0xD4 || op == 0xD8;
}

}  // namespace

// Lists the sr nodes (blockDevices) or the sg nodes, sorted by number. A missing folder gives an
// empty list, and an entry whose link or address cannot be read is skipped.
std::vector<SysfsScsiNode> ScanSysfs(const std::string& sysfsRoot, bool blockDevices)
{
    std::vector<SysfsScsiNode> nodes;
    const std::string folder = sysfsRoot + (blockDevices ? "/block" : "/class/scsi_generic");
    DIR* dir = opendir(folder.c_str());
    if (!dir) return nodes;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 3 || name.compare(0, 2, blockDevices ? "sr" : "sg") != 0) continue;
        // Only digits may follow the prefix, so the atoi calls on name + 2 here and in the
        // constructor see a plain number.
        if (!std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        char target[4096];
        const std::string link = folder + "/" + name + "/device";
        // readlink does not terminate its result, so one byte is kept back for the zero written
        // below.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        SysfsScsiNode node;
        node.name = name;
        if (!ParseHctl(target, node)) continue;
        const std::string type = ReadLine(link + "/type");
        // Without a readable type, a block node counts as 5 (CD/DVD) and a generic node as 31
        // (unknown type).
        node.type = type.empty() ? (blockDevices ? 5 : 31) : std::atoi(type.c_str());
        nodes.push_back(node);
    }
    closedir(dir);
    // readdir has no fixed order, and comparing by number puts sg10 after sg9, which a text
    // comparison would not.
    std::sort(nodes.begin(), nodes.end(), [](const SysfsScsiNode& a, const SysfsScsiNode& b) {
        return std::atoi(a.name.c_str() + 2) < std::atoi(b.name.c_str() + 2);
    });
    return nodes;
}

// sr0 is D and sr22 is Z; higher numbers have no letter and give '?'.
char LetterOfSr(int n) { return n >= 0 && n <= 'Z' - 'D' ? static_cast<char>('D' + n) : '?'; }
// Virtual drives count down from the other end: 0 is Z and 22 is D.
char LetterOfVirtual(std::size_t k) { return k < 23 ? static_cast<char>('Z' - k) : '?'; }

// Checks the failures from the outside in: system call, host adapter, target status, then a short
// read. The first one found decides the status, so later fields count only when the earlier layers
// succeeded.
std::uint32_t ApplyReply(SRB_ExecSCSICmd& srb, const ScsiReply& reply)
{
    std::memset(srb.SenseArea, 0, sizeof srb.SenseArea);
    srb.SRB_HaStat = HASTAT_OK;
    srb.SRB_TargStat = STATUS_GOOD;
    const bool dataIn = (srb.SRB_Flags & SRB_DIR_IN) != 0;
    // Clears the part of the buffer that the device did not fill: with 2048 bytes asked and a
    // residual of 48, bytes 2000 to 2047. The bound on the residual keeps the start offset from
    // wrapping below zero.
    if (dataIn && reply.residual > 0 && reply.residual <= srb.SRB_BufLen && srb.SRB_BufPointer)
        std::memset(srb.SRB_BufPointer + (srb.SRB_BufLen - reply.residual), 0, reply.residual);
    if (reply.sysError != 0) {
        srb.SRB_HaStat = (reply.sysError == EPERM || reply.sysError == EACCES) ? HASTAT_PERMISSION : HASTAT_SYSCALL;
        srb.SRB_Status = SS_ERR;
        return SS_ERR;
    }
    if (reply.hostStatus != 0) {
        srb.SRB_HaStat = reply.hostStatus;
        srb.SRB_Status = SS_ERR;
        return SS_ERR;
    }
    if (reply.status != STATUS_GOOD) {
        srb.SRB_TargStat = reply.status;
        // The copy is limited by what the device sent, by the field, and by the caller's sense
        // length plus 2; a length of 14 allows at most 16 bytes.
        const std::size_t n = std::min<std::size_t>({reply.senseLen, sizeof srb.SenseArea,
                                                     static_cast<std::size_t>(srb.SRB_SenseLen) + 2});
        std::memcpy(srb.SenseArea, reply.sense, n);
        srb.SRB_Status = SS_ERR;
        return SS_ERR;
    }
    // Other commands, such as INQUIRY, may properly return less than the buffer holds and still
    // complete.
    if (dataIn && reply.residual > 0 && IsReadOpcode(srb.CDBByte[0])) {
        srb.SRB_HaStat = HASTAT_DO_DU;
        srb.SRB_Status = SS_ERR;
        return SS_ERR;
    }
    srb.SRB_Status = SS_COMP;
    return SS_COMP;
}

// The request points into the caller's block and buffer, so both must outlive the call.
ScsiReply ExecuteSrb(IScsiDevice& device, const SRB_ExecSCSICmd& srb, std::uint32_t timeoutMs)
{
    ScsiRequest r;
    r.cdb = srb.CDBByte;
    r.cdbLen = std::min<std::uint8_t>(srb.SRB_CDBLen, 16);
    r.buffer = srb.SRB_BufPointer;
    r.length = srb.SRB_BufPointer ? srb.SRB_BufLen : 0;
    // No buffer or a zero length means no data phase, whatever the flags say. Otherwise the out
    // flag wins, and anything else is a transfer in.
    if (r.length == 0)
        r.direction = ScsiDirection::None;
    else
        r.direction = (srb.SRB_Flags & SRB_DIR_OUT) ? ScsiDirection::Out : ScsiDirection::In;
    r.timeoutMs = timeoutMs;
    return device.Execute(r);
}

// Finds the loaded module that contains the symbol's address and reads the version from that
// module's file; empty when no module matches.
std::string FileVersionShortOf(const void* symbol)
{
    Dl_info info{};
    if (!dladdr(symbol, &info) || !info.dli_fname) return std::string();
    return CGetFileInfo(info.dli_fname).GetFileInfoShort(1);
}

// Builds the address table in a fixed order: generic nodes first, then letters from the matching
// sr nodes, then virtual drives, whose adapter numbers start after the highest real host.
AspiLayer::AspiLayer(const CScsiPlatform& platform) : m_platform(platform)
{
    int maxHost = -1;
    for (const SysfsScsiNode& n : ScanSysfs(platform.sysfsRoot, false)) {
        if (n.channel != 0) continue;  // the request blocks address adapter, target and LUN only
        Entry e{static_cast<std::uint8_t>(n.host), static_cast<std::uint8_t>(n.target),
                static_cast<std::uint8_t>(n.lun), static_cast<std::uint8_t>(n.type), platform.devRoot + "/" + n.name};
        m_entries.push_back(e);
        maxHost = std::max(maxHost, n.host);
    }
    const auto srNodes = ScanSysfs(platform.sysfsRoot, true);
    for (const SysfsScsiNode& n : srNodes) {
        maxHost = std::max(maxHost, n.host);
        for (Entry& e : m_entries)
            if (e.ha == n.host && e.target == n.target && e.lun == n.lun) e.letter = LetterOfSr(std::atoi(n.name.c_str() + 2));
    }
    // Host numbers may have gaps; a gap gets an empty name, which the adapter inquiry reports as
    // "unused".
    for (int h = 0; h <= maxHost; ++h) {
        const std::string name = ReadLine(platform.sysfsRoot + "/class/scsi_host/host" + std::to_string(h) + "/proc_name");
        m_adapterNames[h] = name;
    }
    const auto& virt = platform.VirtualDrives();
    // With highest host 2, the first virtual drive becomes adapter 3; with no real host, maxHost
    // is -1 and it becomes adapter 0. The address is also written back into the drive.
    for (std::size_t k = 0; k < virt.size() && maxHost + 1 + static_cast<int>(k) < 256; ++k) {
        const int ha = maxHost + 1 + static_cast<int>(k);
        virt[k]->address = IOCTL_DRIVE{static_cast<std::uint8_t>(ha), 0, 0};
        m_entries.push_back(Entry{static_cast<std::uint8_t>(ha), 0, 0, 5, "virtual:" + std::to_string(k),
                                  LetterOfVirtual(k)});
        m_adapterNames[ha] = "Virtual drive";
    }
    // This is the highest adapter number plus one, not the number of adapters present, because
    // callers walk the numbers from 0.
    m_haCount = m_entries.empty() ? 0 : maxHost + 1 + static_cast<int>(virt.size());
    if (m_haCount > 255) m_haCount = 255;
}

// The adapter count sits in the low byte, so two adapters give 0x0102; the cap at 255 keeps it
// from spilling into the byte above.
std::uint32_t AspiLayer::GetSupportInfo() const
{
    return m_haCount > 0 ? 0x100u + static_cast<std::uint32_t>(m_haCount) : 0xE800u;
}

const AspiLayer::Entry* AspiLayer::Find(std::uint8_t ha, std::uint8_t target, std::uint8_t lun) const
{
    for (const Entry& e : m_entries)
        if (e.ha == ha && e.target == target && e.lun == lun) return &e;
    return nullptr;
}

// The status is both stored in the block and returned. The last system error is cleared first, so
// it always belongs to the latest request.
std::uint32_t AspiLayer::SendCommand(void* request)
{
    auto* head = static_cast<std::uint8_t*>(request);
    m_lastSysError = 0;
    switch (head[0]) {
    case SC_HA_INQUIRY: {
        auto* srb = static_cast<SRB_HAInquiry*>(request);
        if (srb->SRB_HaId >= m_haCount) return srb->SRB_Status = SS_INVALID_HA;
        srb->HA_Count = static_cast<std::uint8_t>(m_haCount);
        srb->HA_SCSI_ID = 7;
        // The fields are 16 bytes, filled up with zeros; a text of 16 or more characters is cut
        // and has no terminator.
        auto pad = [](std::uint8_t* field, const std::string& text) {
            std::memset(field, 0, 16);
            std::memcpy(field, text.data(), std::min<std::size_t>(16, text.size()));
        };
        pad(srb->HA_ManagerId, "Linux SG_IO");
        const auto name = m_adapterNames.find(srb->SRB_HaId);
        pad(srb->HA_Identifier, name != m_adapterNames.end() && !name->second.empty() ? name->second : "unused");
        std::memset(srb->HA_Unique, 0, sizeof srb->HA_Unique);
        srb->HA_Unique[2] = 0x02;  // residual byte counts are reported
        srb->HA_Unique[3] = 8;     // targets
        srb->HA_Unique[6] = 1;     // 65,536 bytes per transfer
        return srb->SRB_Status = SS_COMP;
    }
    case SC_GET_DEV_TYPE: {
        auto* srb = static_cast<SRB_GDEVBlock*>(request);
        if (srb->SRB_HaId >= m_haCount) return srb->SRB_Status = SS_INVALID_HA;
        const Entry* e = Find(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
        if (!e) return srb->SRB_Status = SS_NO_DEVICE;
        srb->SRB_DeviceType = e->type;
        return srb->SRB_Status = SS_COMP;
    }
    case SC_EXEC_SCSI_CMD: {
        auto* srb = static_cast<SRB_ExecSCSICmd*>(request);
        if (srb->SRB_HaId >= m_haCount) return srb->SRB_Status = SS_INVALID_HA;
        const Entry* e = Find(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
        if (!e) return srb->SRB_Status = SS_NO_DEVICE;
        // The device is opened on its first command and kept for later ones; a failed open is not
        // cached, so the next command tries again.
        auto it = m_open.find(e->path);
        if (it == m_open.end()) {
            int err = 0;
            auto dev = m_platform.Open(e->path, &err);
            if (!dev) {
                m_lastSysError = err;
                ScsiReply failed;
                // An open that fails without an error code becomes EIO, since a zero here would
                // make ApplyReply report success.
                failed.sysError = err ? err : EIO;
                return ApplyReply(*srb, failed);
            }
            it = m_open.emplace(e->path, std::move(dev)).first;
        }
        const ScsiReply reply = ExecuteSrb(*it->second, *srb, 5000);
        m_lastSysError = reply.sysError;
        return ApplyReply(*srb, reply);
    }
    case SC_RESET_DEV: {
        auto* srb = static_cast<SRB_BusDeviceReset*>(request);
        const Entry* e = Find(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
        if (!e) return srb->SRB_Status = SS_NO_DEVICE;
        int err = 0;
        // A reset uses the cached device if there is one. Otherwise it opens one for this request
        // alone and does not add it to the cache.
        auto dev = m_open.count(e->path) ? nullptr : m_platform.Open(e->path, &err);
        IScsiDevice* d = dev ? dev.get() : (m_open.count(e->path) ? m_open[e->path].get() : nullptr);
        if (!d) {
            m_lastSysError = err;
            srb->SRB_HaStat = (err == EPERM || err == EACCES) ? HASTAT_PERMISSION : HASTAT_SYSCALL;
            return srb->SRB_Status = SS_ERR;
        }
        const int rc = d->Reset();
        m_lastSysError = rc;
        srb->SRB_HaStat = rc == 0 ? HASTAT_OK : (rc == EPERM || rc == EACCES) ? HASTAT_PERMISSION : HASTAT_SYSCALL;
        return srb->SRB_Status = rc == 0 ? SS_COMP : SS_ERR;
    }
    case SC_GET_DISK_INFO: {
        auto* srb = static_cast<SRB_GetDiskInfo*>(request);
        const Entry* e = Find(srb->SRB_HaId, srb->SRB_Target, srb->SRB_Lun);
        if (!e) return srb->SRB_Status = SS_NO_DEVICE;
        srb->SRB_DriveFlags = e->letter == '?' ? 3 : 0;
        // The drive number counts from A = 0, so D gives 3; 0xFF stands for no letter.
        srb->SRB_Int13HDriveInfo = e->letter == '?' ? 0xFF : static_cast<std::uint8_t>(e->letter - 'A');
        return srb->SRB_Status = SS_COMP;
    }
    default:
        // The request type is unknown here, so the status goes straight into the block's second
        // byte.
        head[1] = static_cast<std::uint8_t>(SS_INVALID_SRB);
        return SS_INVALID_SRB;
    }
}

}  // namespace bnacmd
