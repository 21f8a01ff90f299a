#pragma once
// A library object over virtual drives only: an empty sysfs tree, the drives
// on host adapters 0, 1, ... and the chosen manager loaded.
#include <bnacmd/Scsi.h>
#include <bnacmd/VirtualDrive.h>
#include <testsupport/TestFiles.h>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

struct DriveRig {
    std::shared_ptr<CScsiPlatform> platform = std::make_shared<CScsiPlatform>();
    std::vector<std::shared_ptr<CVirtualDrive>> drives;
    std::unique_ptr<CScsi> scsi;
    int initResult = 0;

    explicit DriveRig(std::vector<std::shared_ptr<CVirtualDrive>> d, int manager = 0) : drives(std::move(d))
    {
        platform->sysfsRoot = testfiles::MakeTempDir("sys");
        platform->openDevice = nullptr;  // nothing real can be opened
        platform->SetVirtualDrives(drives);
        scsi = std::make_unique<CScsi>(platform);
        initResult = scsi->DllInit(static_cast<std::uint8_t>(manager));
        for (auto& drive : drives) drive->ClearLog();
    }
    CCdrom Cdrom(std::size_t i = 0) const { return scsi->Cdroms().at(i); }
    CVirtualDrive& Drive(std::size_t i = 0) { return *drives.at(i); }
    /// The last CDB the drive received.
    std::vector<std::uint8_t> LastCdb(std::size_t i = 0) { return drives.at(i)->Log().back().cdb; }
};

inline std::shared_ptr<CVirtualDrive> MakeDrive(std::shared_ptr<CDiscImage> disc, VirtualPersonality p = {})
{
    return std::make_shared<CVirtualDrive>(std::move(disc), std::move(p));
}

/// Three tracks: audio (1000 blocks, ISRC), audio with a 150-block pre-gap
/// (500 blocks), and a data track (300 blocks); catalogue number set.
inline std::shared_ptr<CDiscImage> StandardDisc()
{
    return CDiscImage::Synthetic({{1000, false, 0, "USTRV0300001"}, {500, false, 150, ""}, {300, true, 0, ""}}, 1,
                                 "0724357148923");
}

/// A fake sysfs tree: node "sgN" or "srN" linked to a device folder "h:c:t:l" with a type file.
inline void AddSysfsNode(const std::string& root, const std::string& node, const std::string& hctl, int type)
{
    const bool block = node.rfind("sr", 0) == 0;
    const std::string dev = root + "/devices/" + hctl;
    ::mkdir((root + "/devices").c_str(), 0700);
    ::mkdir(dev.c_str(), 0700);
    testfiles::WriteFile(dev + "/type", std::to_string(type) + "\n");
    const std::string folder = root + (block ? "/block" : "/class/scsi_generic");
    ::mkdir((root + "/class").c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/" + node).c_str(), 0700);
    ASSERT_EQ(::symlink(dev.c_str(), (folder + "/" + node + "/device").c_str()), 0);
}

/// The header of a canonical WAVE file with `dataBytes` of samples.
inline std::string WaveHeader(std::uint32_t dataBytes, int channels = 2, int bits = 16, int rate = 44100)
{
    auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](int v) { return std::string{char(v), char(v >> 8)}; };
    return "RIFF" + le32(36 + dataBytes) + "WAVEfmt " + le32(16) + le16(1) + le16(channels) + le32(rate) +
           le32(rate * channels * bits / 8) + le16(channels * bits / 8) + le16(bits) + "data" + le32(dataBytes);
}
