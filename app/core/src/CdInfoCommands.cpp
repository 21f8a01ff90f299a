/*
 * Carries out the CD information commands and the two command line actions on top of a view, an
 * information client, a dial-up connection and a drive. A query tries the local store first, then
 * the online sources in the configured order, and passes the filled TOC between client and view
 * before it is stored. Editing works on a copy of the TOC, and recording everything chains
 * reading, query, selection and recording.
 */
#include <appcore/CdInfoCommands.h>

#include <bncommon/UiHost.h>

#include <cstring>
#include <memory>

CCdInfoCommands::CCdInfoCommands(const CSettings& settings, ICdInfoView& view, ICdInfoClient& client,
                                 IDialup& dialup, ICommandDrive& drive, COutput* trace)
    : m_settings(settings), m_view(view), m_client(client), m_dialup(dialup), m_drive(drive), m_trace(trace)
{
}

void CCdInfoCommands::Trace(const std::string& line)
{
    if (m_trace) m_trace->WriteLine(line);
}

int CCdInfoCommands::QueryCdInfo()
{
    Trace("Trying to get CD information.");
    if (!m_client.SetToc(m_view.Toc())) return 0;
    // A hit in the local store ends the query here, so the dial-up and edit steps further down are
    // not reached.
    if (m_client.IsDataAvailable(m_settings.GetInt(SET_MODE_ASK))) return 1;

    // The sources after the local store, in the order the settings give.
    const int order = m_settings.GetInt(SET_CDINFO_ORDER);
    const bool useMb = m_mb && order != CDINFO_CDDB_ONLY;
    // Without a MusicBrainz client CDDB is asked even if the settings name MusicBrainz alone.
    const bool useCddb = order != CDINFO_MUSICBRAINZ_ONLY || !m_mb;
    const bool mbFirst = order != CDINFO_CDDB_THEN_MUSICBRAINZ;
    bool ok = false;
    auto fromMusicBrainz = [&]() {
        if (m_mb->GetCdInfo(m_view.Toc()) != 1) return false;
        m_view.SetDiscCover(m_mb->FrontCover());
        // The client stores the record it holds: hand the filled one over.
        m_client.SetToc(m_view.Toc());
        m_client.TocWriteToIni(m_view.Toc());
        return true;
    };
    auto fromCddb = [&]() {
        // The address is checked when CDDB's turn comes, so a MusicBrainz hit before it needs
        // none.
        if (!m_client.IsValidEmail("")) {
            BnMessageBox(
                "Can't get CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter a "
                "valid EMail.");
            return false;
        }
        if (m_client.GetCdInfo(m_settings.GetInt(SET_CONFIRM_ADD_NEW_ENTRY)) <= 0) return false;
        // The client holds the fetched record; it must reach the view's TOC before that TOC is
        // stored.
        m_client.GetToc(m_view.Toc());
        m_client.TocWriteToIni(m_view.Toc());
        return true;
    };
    if (useMb && mbFirst) ok = fromMusicBrainz();
    if (!ok && useCddb) ok = fromCddb();
    if (!ok && useMb && !mbFirst) ok = fromMusicBrainz();
    if (ok) {
        m_view.BuildTocList();
        Trace("Get CD information succesfully.");
    }
    if (!ok) Trace("Get CD information failed.");
    // Comes after both sources had their turn, and runs whether or not one succeeded.
    if (m_settings.GetInt(SET_CLOSE_DIALUP) && m_dialup.HangUp(m_settings.GetInt(SET_CLOSE_DIALUP_ASK)) == 1)
        Trace("Terminated Dial-Up connection successfully.");
    // The outcome of the edit dialog does not alter the result of the query.
    if (ok && m_settings.GetInt(SET_SHOW_EDIT)) EditCdInfo();
    return ok ? 1 : 0;
}

int CCdInfoCommands::GetCdInfo()
{
    const int result = QueryCdInfo();
    // Reads the disc again so that the view is rebuilt with the new information; after a failure
    // the view stays as it is.
    if (result != 0) m_view.ReadTocAndCdInfo();
    return result;
}

int CCdInfoCommands::SubmitCdInfo()
{
    if (!m_client.IsValidEmail("")) {
        BnMessageBox(
            "Can't submit CD Info!\nYour EMail address seems to be wrong!\nPlease go to OPTIONS:CD Info and enter "
            "a valid EMail.");
        return 0;
    }
    if (!m_client.SetToc(m_view.Toc())) return 0;
    if (!m_client.SubmitCdInfo(0)) return 0;
    // Takes over the client's record once the submission has succeeded.
    m_client.GetToc(m_view.Toc());
    return 1;
}

int CCdInfoCommands::EditCdInfo()
{
    TOC& toc = m_view.Toc();
    // The comparison is bounded by the field size, so a field without a terminator is not overrun.
    if (std::strncmp(toc.szMediaId, "unknown", sizeof toc.szMediaId) == 0) {
        BnMessageBox("No Media ID found, can't edit CD info!");
        return 0;
    }
    // The dialog changes this copy, so cancelling leaves the view's TOC untouched.
    auto copy = std::make_unique<TOC>();
    std::memcpy(static_cast<void*>(copy.get()), &toc, sizeof(TOC));
    Trace("Edit CD info");
    int row = m_view.SelectedRow();
    if (m_view.RunEditDialog(*copy, m_view.SelectedRow(), row) != IDOK) {
        Trace("Edit CD info canceled");
        return 0;
    }
    std::memcpy(static_cast<void*>(&toc), copy.get(), sizeof(TOC));
    m_view.BuildTocList();
    m_view.SelectAfterEdit(row);
    Trace("Edit CD info done");
    return 1;
}

int CCdInfoCommands::RecordAll()
{
    int result = m_view.ReadTocAndCdInfo();
    if (result != 1) return result;
    if (!m_view.Toc().bAudio) {
        BnMessageBox("Can't execute 'Record All', no AUDIO CD is inserted!");
        return 0;
    }
    // With this setting on, a failed query stops the command before anything is recorded.
    if (m_settings.GetInt(SET_ASK_CDDB) && !QueryCdInfo()) return 0;
    // Reading again can drop the selection, so selecting all rows has to come afterwards.
    m_view.ReadTocAndCdInfo();
    m_view.SelectAll();
    result = m_record ? m_record() : 0;
    // Opening the tray and closing the window do not depend on the recording result.
    if (m_settings.GetInt(SET_AFTER_RECORD_ALL_OPEN_TRAY)) m_drive.EjectLoad(0);
    if (m_settings.GetInt(SET_AFTER_RECORD_ALL_CLOSE_PROG)) m_view.CloseMainWindow();
    return result;
}

int CCdInfoCommands::PlayFromCommandLine()
{
    if (m_view.ReadTocAndCdInfo() != 1) return 0;
    m_view.SelectAll();
    return m_view.Play(1);
}
