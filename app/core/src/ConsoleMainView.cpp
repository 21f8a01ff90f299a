/*
 * Serves as the main view for runs without a window: it reads the disc into its own TOC and keeps
 * a list of rows and a selection. Reading resets this state, fills the TOC through the drive and
 * information adapters, and then builds the rows. Selecting applies an optional track filter to
 * those rows, and the row numbers it yields are what the naming and job functions expect.
 */
#include <appcore/ConsoleMainView.h>
#include <appcore/DiscRead.h>
#include <appcore/ViewAdapters.h>

#include <bnacmd/Scsi.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/UiHost.h>

#include <cctype>
#include <cstring>

CConsoleMainView::CConsoleMainView(const CSettings& settings, CScsi& scsi, CConnectCddb& cddb, COutput* trace)
    : m_settings(settings),
      m_scsi(scsi),
      m_trace(trace),
      m_drive(std::make_unique<CScsiViewDrive>(scsi)),
      m_cdInfo(std::make_unique<CCddbViewCdInfo>(cddb)),
      m_toc(std::make_unique<TOC>())
{
    // A zeroed TOC has no tracks, so building the list before the first read gives no rows.
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
}

CConsoleMainView::~CConsoleMainView() = default;

int CConsoleMainView::ReadTocAndCdInfo()
{
    // Everything is cleared before the drive is checked, so a failed read leaves no rows or
    // selection of an earlier disc behind.
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
    m_rows.clear();
    m_selected.clear();
    m_selectedRow = -1;
    m_mediaIdValid = false;
    m_hiddenBlocks = 0;
    if (!m_scsi.IsCdromAvailable()) return -1;
    DiscReadResult read;
    if (ReadDiscAndCdInfo(m_settings, *m_drive, *m_cdInfo, *m_toc, m_trace, read) != 1) return -1;
    m_mediaIdValid = read.mediaIdOk;
    // Must be set before the list is built, which uses it to decide on the hidden row.
    m_hiddenBlocks = read.hiddenBlocks;
    BuildTocList();
    return 1;
}

void CConsoleMainView::BuildTocList()
{
    m_rows.clear();
    // Selected entries are positions in the row list and would point to wrong rows after a
    // rebuild.
    m_selected.clear();
    if (m_hiddenBlocks > 0 && m_toc->byTracks > 0 && m_toc->track[0].bAudio) {
        TocRowInfo row;
        row.naming.type = TOC_ROW_AUDIO;
        // The hidden row shares track index 0 with the first track, so just the hidden flag tells
        // them apart. It also moves the tracks down by one row.
        row.naming.track = 0;
        row.naming.index = kNoIndex;
        row.naming.hidden = true;
        row.length = m_hiddenBlocks;
        m_rows.push_back(row);
    }
    for (int i = 0; i < m_toc->byTracks && i < 99; ++i) {
        const TOC_TRACK& t = m_toc->track[i];
        TocRowInfo row;
        row.naming.type = t.bAudio ? TOC_ROW_AUDIO : TOC_ROW_DATA;
        row.naming.track = static_cast<std::uint8_t>(i);
        row.naming.index = kNoIndex;
        row.length = static_cast<int>(t.msfLength.GetB());
        m_rows.push_back(row);
    }
    m_selectedRow = -1;
}

void CConsoleMainView::SelectAll()
{
    m_selected.clear();
    for (std::size_t r = 0; r < m_rows.size(); ++r) {
        const TocRowInfo& row = m_rows[r];
        // Data tracks are passed over, so a disc without audio ends with a selected row of -1.
        if (row.naming.type != TOC_ROW_AUDIO && row.naming.type != TOC_ROW_INDEX) continue;
        // A list of tracks names tracks 1 to 99; the hidden track goes with a whole disc.
        if (!m_filter.empty() && (row.naming.hidden || !m_filter.count(row.naming.track + 1))) continue;
        m_selected.push_back(static_cast<int>(r));
    }
    m_selectedRow = m_selected.empty() ? -1 : m_selected.front();
}

int CConsoleMainView::SelectionEnd() const
{
    // One selected row is recorded whole; several rows read start = end as whole rows.
    if (m_selected.size() == 1) return m_rows.at(static_cast<std::size_t>(m_selected.front())).length;
    return 0;
}

std::string CConsoleMainView::RowName(int row) const
{
    const TocRowInfo& r = m_rows.at(static_cast<std::size_t>(row));
    // Track indices count from 0: index 0 reads "Track 01" and the hidden row "Track 00".
    return BnFormat("Track %02d", r.naming.hidden ? 0 : r.naming.track + 1);
}

void CConsoleMainView::Describe(int row, RecordJob& job) const
{
    const TocRowInfo& r = m_rows.at(static_cast<std::size_t>(row));
    job.strRowName = RowName(row);
    // The hidden audio lies before the first track, so its start cannot come from the track table.
    job.dwRowStart = r.naming.hidden ? CMSF::kLeadIn : m_toc->track[r.naming.track].msfStart.GetB();
    // The job borrows the view's TOC: the view must outlive it, and a new read changes the data
    // underneath it.
    job.pToc = m_toc.get();
    job.nTrackIndex = r.naming.hidden ? -1 : r.naming.track;
}

// Accepts numbers and ranges from 1 to 99 without spaces: "1,3-5" gives 1, 3, 4 and 5. The
// caller's set is replaced only if the whole text is valid.
bool ParseTrackList(const std::string& text, std::set<int>& tracks)
{
    std::set<int> out;
    std::size_t pos = 0;
    auto number = [&](int& value) {
        std::size_t start = pos;
        long v = 0;
        // Stopping after three digits keeps the value small however long the input is; a fourth
        // digit is then rejected. "007" counts as 7.
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && pos - start < 3)
            v = v * 10 + (text[pos++] - '0');
        if (pos == start || (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])))) return false;
        value = static_cast<int>(v);
        return value >= 1 && value <= 99;
    };
    while (true) {
        int first = 0, last = 0;
        if (!number(first)) return false;
        last = first;
        if (pos < text.size() && text[pos] == '-') {
            ++pos;
            // A range may not run backwards: "5-3" fails, "4-4" is one track.
            if (!number(last) || last < first) return false;
        }
        for (int t = first; t <= last; ++t) out.insert(t);
        // The end is accepted only right after a number or range, so an empty text or a trailing
        // comma fails.
        if (pos == text.size()) break;
        if (text[pos] != ',') return false;
        ++pos;
    }
    tracks = std::move(out);
    return true;
}
