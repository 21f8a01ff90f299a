/*
 * Lists dial-up entries and connections and ends a connection, working through a replaceable
 * service. Init has to find a service; without one the calls return their not-ready values or 0.
 * The two Enum methods refill m_arrEntries and m_arrConnections, and HangUp without a connection
 * takes its candidate from a fresh EnumConnections. Service errors during listing are shown in a
 * message box and kept in m_strError.
 */
#include <bncommon/Ras.h>

#include <bncommon/Clock.h>
#include <bncommon/UiHost.h>

#include <new>

namespace {

// How long a hang-up may take before the wait gives up, so that a service
// that keeps reporting the connection never holds the program for ever.
constexpr std::uint64_t kHangUpWaitMs = 10000;
constexpr unsigned kHangUpPollMs = 10;

}  // namespace

CBnRas::CBnRas() { Init(); }

CBnRas::CBnRas(IBnRasService* service) : m_pService(service) { Init(); }

CBnRas::~CBnRas() = default;

int CBnRas::Init()
{
    m_bReady = m_pService ? 1 : 0;
    return m_bReady;
}

int CBnRas::EnumEntries()
{
    if (!m_bReady) return BN_RAS_NOT_READY;
    // The old list goes first and the new one is moved in only after success, so after an error
    // the member is empty rather than out of date.
    m_arrEntries.clear();
    try {
        std::vector<BnRasEntryName> entries;
        unsigned long error = m_pService->EnumEntries(entries);
        if (error != 0) {
            // The service's own text is preferred; the message with the bare number is used when
            // it has none for this code.
            if (!m_pService->GetErrorString(error, m_strError))
                m_strError = BnFormat("Can't enumerate RAS entries!\nReturning error code: %i", static_cast<int>(error));
            BnMessageBox(m_strError, MB_OK | MB_ICONERROR);
            return 0;
        }
        m_arrEntries = std::move(entries);
    } catch (const std::bad_alloc&) {
        m_arrEntries.clear();
        BnMessageBox("ERROR: Can't allocate memory for RASENTRYNAME!", MB_OK | MB_ICONERROR);
        return BN_RAS_NO_MEMORY;
    }
    return static_cast<int>(m_arrEntries.size());
}

int CBnRas::EnumConnections()
{
    if (!m_bReady) return BN_RAS_NOT_READY;
    m_arrConnections.clear();
    try {
        std::vector<BnRasConn> connections;
        unsigned long error = m_pService->EnumConnections(connections);
        if (error != 0) {
            if (!m_pService->GetErrorString(error, m_strError))
                m_strError =
                    BnFormat("Can't enumerate RAS connections!\nReturning error code: %i", static_cast<int>(error));
            BnMessageBox(m_strError, MB_OK | MB_ICONERROR);
            return 0;
        }
        m_arrConnections = std::move(connections);
    } catch (const std::bad_alloc&) {
        m_arrConnections.clear();
        BnMessageBox("ERROR: Can't allocate memory for LPRASCONN!", MB_OK | MB_ICONERROR);
        return BN_RAS_NO_MEMORY;
    }
    return static_cast<int>(m_arrConnections.size());
}

// The result mixes two kinds of value: the status constants and, if the query fails, the service's
// error number. Callers compare with BN_RAS_CONNECTED, so a failed query counts as not connected.
unsigned long CBnRas::GetConnectionStatus(BnRasHandle handle)
{
    if (!m_bReady) return BN_RAS_STATUS_NOT_READY;
    bool connected = false;
    unsigned long error = m_pService->GetConnectStatus(handle, connected);
    if (error != 0) return error;
    return connected ? BN_RAS_CONNECTED : BN_RAS_NOT_CONNECTED;
}

int CBnRas::HangUp(const BnRasConn& connection, int ask)
{
    if (!m_bReady || GetConnectionStatus(connection.handle) != BN_RAS_CONNECTED) return 0;
    // With ask set, any answer but Yes leaves the connection alone and returns 0.
    if (ask && BnMessageBox(BnFormat("Should I terminate the existing Dial-Up connection (%s) ?",
                                     connection.entryName.c_str()),
                            MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return 0;
    }
    m_pService->HangUp(connection.handle);
    IBnClock& clock = BnClock();
    const std::uint64_t start = clock.TickMs();
    // Hanging up may take effect later than the call returns, so the status is polled until it
    // changes or the time is up. A status error ends the wait too.
    while (GetConnectionStatus(connection.handle) == BN_RAS_CONNECTED && clock.TickMs() - start < kHangUpWaitMs) {
        clock.SleepMs(kHangUpPollMs);
    }
    // 1 means that the hang-up was requested; it is also returned when the wait ran out.
    return 1;
}

int CBnRas::HangUp(int ask)
{
    if (!m_bReady) return 0;
    // Only the first connection in the list is ended, even if there are several.
    if (EnumConnections() > 0) return HangUp(m_arrConnections.front(), ask);
    BnMessageBox("Can't terminate a Dial-Up connection because no connection found!", MB_OK | MB_ICONEXCLAMATION);
    return 0;
}
