// The offline list: discs remembered for a later lookup.
#include <bncddb/ConnectCddb.h>

#include "CddbText.h"

#include <bncommon/Profile.h>
#include <bncommon/UiHost.h>

#include <cstring>
#include <memory>

namespace {

// Keeps a numbered list of media ids in the offline file, with one section per disc that holds its
// disc id, length, track count and frame offsets. Adding copies that data out of m_toc. Fetching
// rebuilds m_toc from one stored entry after another, until the user cancels, and hands it to
// GetCdInfo, so the caller's own record is saved before the loop and put back after it. An entry
// leaves the list when its lookup succeeds or the user agrees, and the entries behind it move down
// to close the gap.
constexpr const char* kToDo = "ToDo";

int GetInt(const std::string& section, const std::string& key, int def)
{
    return BnGetPrivateProfileInt(section, key, def, CConnectCddb::kOfflineFile);
}

std::string GetText(const std::string& section, const std::string& key, std::size_t max)
{
    return BnGetPrivateProfileString(section, key, "", CConnectCddb::kOfflineFile, max);
}

void Put(const std::string& section, const std::string& key, const std::string& value)
{
    BnWritePrivateProfileString(section, key, value, CConnectCddb::kOfflineFile);
}

}  // namespace

// Returns 0 without a valid disc id, otherwise 1. A disc that is already listed keeps its number,
// but its section is written again.
int CConnectCddb::AddCdToOfflineList()
{
    if (!bDiscIdValid) return 0;
    Write("* Try to add current CD to OFFLINE list");
    const int count = GetInt(kToDo, "CdCount", 0);
    bool listed = false;
    for (int k = 1; k <= count && !listed; ++k) listed = GetText(kToDo, BnFormat("CD%02i", k), 16) == m_toc.szMediaId;
    if (!listed) {
        // A negative count in the file is treated as zero, so numbering starts at 1. With CdCount
        // 2 the new disc becomes number 3.
        const int next = (count > 0 ? count : 0) + 1;
        Put(kToDo, "CdCount", BnFormat("%i", next));
        Put(kToDo, BnFormat("CD%02i", next), m_toc.szMediaId);
    }
    const std::string section = m_toc.szMediaId;
    const int n = m_toc.byTracks > 99 ? 99 : m_toc.byTracks;
    Put(section, "DiscId", m_toc.szDiscId);
    Put(section, "nCDLength", BnFormat("%i", m_toc.nCdLength));
    Put(section, "nTracks", BnFormat("%i", n));
    // Runs to n inclusive, because track[n] is the lead-out behind the last track.
    for (int k = 0; k <= n; ++k)
        Put(section, BnFormat("Offset%02i", k), BnFormat("%i", static_cast<int>(bncddb::Frames(m_toc.track[k].msfStart))));
    Write("  Add current CD to OFFLINE list successfully");
    return 1;
}

int CConnectCddb::GetCdInfoOffline(int confirm)
{
    const int count = GetInt(kToDo, "CdCount", 0);
    if (count <= 0) return 0;
    auto saved = std::make_unique<TOC>();
    GetToc(*saved);
    const int savedValid = bDiscIdValid;
    Write("* Try to get OFFLINE list CD information");

    // Goes from last to first because a deletion renumbers the entries behind the deleted one.
    // Those still to be visited keep their numbers.
    for (int c = count; c >= 1; --c) {
        std::memset(static_cast<void*>(&m_toc), 0, sizeof m_toc);
        // GetCdInfo turns away a record without this flag.
        bDiscIdValid = 1;
        TocSetText(m_toc.szMediaId, GetText(kToDo, BnFormat("CD%02i", c), 16).c_str());
        const std::string section = m_toc.szMediaId;
        TocSetText(m_toc.szDiscId, GetText(section, "DiscId", 8).c_str());
        m_toc.nCdLength = GetInt(section, "nCDLength", 0);
        const int n = GetInt(section, "nTracks", 0);
        int result = -1;
        // The list is a file: a track count the record cannot hold, or a disc id
        // that is not one, is reported like a failed lookup.
        if (n >= 1 && n <= 99 && bncddb::IsDiscIdText(m_toc.szDiscId) && m_toc.nCdLength >= 0) {
            m_toc.byTracks = static_cast<std::uint8_t>(n);
            for (int k = 0; k <= n; ++k) m_toc.track[k].msfStart.SetB(GetInt(section, BnFormat("Offset%02i", k), 0));
            CMSF& leadOut = m_toc.track[n].msfStart;
            // A lead-out of 0, the default for a missing key, is worked out from the disc length:
            // a first track at 00:02:00 and 3000 seconds give (0 + 2 + 3000) * 75 + 0 = 225150
            // frames.
            if (leadOut.GetB() == 0) {
                const CMSF& first = m_toc.track[0].msfStart;
                leadOut.SetB((static_cast<long long>(first.minutes) * 60 + first.seconds + m_toc.nCdLength) * 75 +
                             first.frames);
            }
            if (leadOut.GetB() < m_toc.track[n - 1].msfStart.GetB()) leadOut = m_toc.track[n - 1].msfStart;
            result = GetCdInfo(confirm);
        } else {
            WriteError("The OFFLINE entry of Media ID '%s' is not valid (track count %i, CDDB ID '%s').",
                       section.c_str(), n, m_toc.szDiscId);
        }
        // Only 1 means fetched and stored. A cancelled lookup (0) and a failed one (-1) both lead
        // to the question below.
        if (result == 1) {
            DeleteOfflineListEntry(c);
            continue;
        }
        const int answer = BnMessageBox(
            BnFormat("Can't get CD info (Media ID: %s).\nShould I delete this entry nevertheless?\nCancel stops "
                     "processing the OFFLINE list",
                     section.c_str()),
            MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, "Get CD info of OFFLINE entries");
        if (answer == IDYES) DeleteOfflineListEntry(c);
        if (answer == IDCANCEL) break;
    }
    SetToc(*saved);
    bDiscIdValid = savedValid;
    return 1;
}

// Removes the disc's section and closes the gap. With three entries and position 1, entry 2 moves
// to 1, entry 3 moves to 2, and the count becomes 2.
void CConnectCddb::DeleteOfflineListEntry(int position)
{
    const int count = GetInt(kToDo, "CdCount", 0);
    if (position > count) return;
    // Read before the key is deleted, since this id is the name of the disc's section.
    const std::string mediaId = GetText(kToDo, BnFormat("Cd%02i", position), 16);
    if (!mediaId.empty()) BnDeletePrivateProfileSection(mediaId, kOfflineFile);
    BnDeletePrivateProfileKey(kToDo, BnFormat("Cd%02i", position), kOfflineFile);
    for (int k = position; k <= count - 1; ++k) {
        BnDeletePrivateProfileKey(kToDo, BnFormat("Cd%02i", k), kOfflineFile);
        const std::string next = GetText(kToDo, BnFormat("Cd%02i", k + 1), 16);
        if (!next.empty()) Put(kToDo, BnFormat("Cd%02i", k), next);
        BnDeletePrivateProfileKey(kToDo, BnFormat("Cd%02i", k + 1), kOfflineFile);
    }
    Put(kToDo, "CdCount", BnFormat("%i", count - 1));
}
