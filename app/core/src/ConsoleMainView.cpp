#include <appcore/ConsoleMainView.h>

#include <bnacmd/Scsi.h>
#include <bncddb/ConnectCddb.h>
#include <bncommon/UiHost.h>

#include <cctype>
#include <cstring>

CConsoleMainView::CConsoleMainView(const CSettings& settings, CScsi& scsi, CConnectCddb& cddb, COutput* trace)
    : m_settings(settings), m_scsi(scsi), m_cddb(cddb), m_trace(trace), m_toc(std::make_unique<TOC>())
{
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
}

int CConsoleMainView::ReadTocAndCdInfo()
{
    std::memset(static_cast<void*>(m_toc.get()), 0, sizeof(TOC));
    m_rows.clear();
    m_selected.clear();
    m_selectedRow = -1;
    m_mediaIdValid = false;
    if (!m_scsi.IsCdromAvailable()) return -1;
    const CCdrom cdrom = m_scsi.GetSelectedCdrom();
    if (m_scsi.ReadToc(cdrom, *m_toc) != 1) return -1;
    if (m_trace) m_trace->WriteLine("Read TOC and CD Info");

    char mediaId[17] = {};
    m_mediaIdValid = m_scsi.GetMediaId(m_toc.get(), cdrom.DriveLetter, mediaId) == 0;
    std::memcpy(m_toc->szMediaId, mediaId, sizeof m_toc->szMediaId);
    m_toc->szMediaId[sizeof m_toc->szMediaId - 1] = '\0';

    if (m_settings.GetInt(SET_READ_ISRC))
        for (int i = 0; i < m_toc->byTracks && i < 99; ++i)
            if (m_toc->track[i].bAudio) m_scsi.ReadSC_ISRC(cdrom, *m_toc, static_cast<std::uint8_t>(i));

    if (m_toc->bAudio) {
        // The store's entry for the media id (or its defaults), then the disc id.
        m_cddb.SetToc(*m_toc);
        m_cddb.TocReadFromIni();
        m_cddb.ComputeDiscId();
        m_cddb.GetToc(*m_toc);
    }
    BuildTocList();
    return 1;
}

void CConsoleMainView::BuildTocList()
{
    m_rows.clear();
    m_selected.clear();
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
        if (row.naming.type != TOC_ROW_AUDIO && row.naming.type != TOC_ROW_INDEX) continue;
        if (!m_filter.empty() && !m_filter.count(row.naming.track + 1)) continue;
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
    return BnFormat("Track %02d", m_rows.at(static_cast<std::size_t>(row)).naming.track + 1);
}

void CConsoleMainView::Describe(int row, RecordJob& job) const
{
    const TocRowInfo& r = m_rows.at(static_cast<std::size_t>(row));
    job.strRowName = RowName(row);
    job.dwRowStart = m_toc->track[r.naming.track].msfStart.GetB();
    job.pToc = m_toc.get();
    job.nTrackIndex = r.naming.track;
}

bool ParseTrackList(const std::string& text, std::set<int>& tracks)
{
    std::set<int> out;
    std::size_t pos = 0;
    auto number = [&](int& value) {
        std::size_t start = pos;
        long v = 0;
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
            if (!number(last) || last < first) return false;
        }
        for (int t = first; t <= last; ++t) out.insert(t);
        if (pos == text.size()) break;
        if (text[pos] != ',') return false;
        ++pos;
    }
    tracks = std::move(out);
    return true;
}
