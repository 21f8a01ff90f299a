#pragma once
// Small helpers shared by the program-logic tests.
#include <bncommon/Profile.h>

#include <cstdio>

/// Starts a test from an empty settings profile (the test binary may run
/// several tests in one process).
inline void ResetProfile() { std::remove(CBnProfile::DefaultPath().c_str()); }

#include <appcore/RecordSeams.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// Records every job; answers with queued results (1 when none is queued).
class FakeRunner : public IRecordRunner {
public:
    void CreateProgress() override { events.push_back("create"); }
    void DestroyProgress() override { events.push_back("destroy"); }
    int Record(const RecordJobRequest& job) override
    {
        jobs.push_back(job);
        events.push_back("record " + job.file);
        if (results.empty()) return 1;
        const int r = results.front();
        results.erase(results.begin());
        return r;
    }
    std::vector<RecordJobRequest> jobs;
    std::vector<std::string> events;
    std::vector<int> results;
};

/// Creates nothing; refuses the folders and overwrites it is told to.
class FakeFiles : public IAppFileOps {
public:
    int CreatePath(const std::string& folder, int ask) override
    {
        created.push_back(folder);
        asks.push_back(ask);
        return refuseFolders.count(folder) ? 0 : 1;
    }
    int OverwriteExistingFile(const std::string& path) override
    {
        overwriteAsked.push_back(path);
        return refuseOverwrite.count(path) ? 0 : 1;
    }
    std::vector<std::string> created;
    std::vector<int> asks;
    std::vector<std::string> overwriteAsked;
    std::set<std::string> refuseFolders;
    std::set<std::string> refuseOverwrite;
};

/// A zeroed TOC on the heap (it is 308,444 bytes) with audio tracks of the
/// given lengths in blocks, starting at block 150.
inline std::unique_ptr<TOC> MakeToc(const std::vector<int>& lengths)
{
    auto toc = std::make_unique<TOC>();
    std::memset(static_cast<void*>(toc.get()), 0, sizeof(TOC));
    toc->byTracks = static_cast<std::uint8_t>(lengths.size());
    toc->bAudio = 1;
    int pos = 150;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        TOC_TRACK& t = toc->track[i];
        t.byEntry = static_cast<std::uint8_t>(i);
        t.bAudio = 1;
        t.msfStart.SetB(pos);
        t.msfLength.SetB(lengths[i]);
        t.msfEnd.SetB(pos + lengths[i] - 1);
        pos += lengths[i];
    }
    toc->track[lengths.size()].msfStart.SetB(pos);
    return toc;
}

/// Track rows for each track of the TOC.
inline std::vector<TocRowInfo> TrackRows(const TOC& toc)
{
    std::vector<TocRowInfo> rows;
    for (int i = 0; i < toc.byTracks; ++i)
        rows.push_back({{TOC_ROW_AUDIO, static_cast<std::uint8_t>(i), kNoIndex},
                        static_cast<int>(toc.track[i].msfLength.GetB())});
    return rows;
}

#include <bncommon/Output.h>

/// A trace output of the list kind over a window that does nothing, so that
/// tests read the lines in order from GetItems().
class TestTrace : public COutput {
public:
    TestTrace()
    {
        static CBnNullTraceParent parent;
        Create(BnRect{}, &parent, 1, WND_TYPE_LIST, "mono");
    }
    const std::vector<std::string>& Lines() const { return GetItems(); }
    bool Has(const std::string& line) const
    {
        for (const auto& l : GetItems())
            if (l == line) return true;
        return false;
    }
};
