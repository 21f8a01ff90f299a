#pragma once
// Dial-up connections: lets the program hang up a dial-up connection after it
// has fetched CD information. Linux has no dial-up service, so by default the
// component is not ready: nothing to list, nothing to hang up, no message.
// A service behind IBnRasService can be handed to the constructor (tests do).
#include <cstdint>
#include <string>
#include <vector>

/// Results of CBnRas.
enum : int {
    BN_RAS_NOT_READY = -1,  // EnumEntries/EnumConnections without a service
    BN_RAS_NO_MEMORY = -2,  // no memory for the records
};
/// GetConnectionStatus results (as unsigned values).
inline constexpr unsigned long BN_RAS_CONNECTED = 0;
inline constexpr unsigned long BN_RAS_NOT_CONNECTED = static_cast<unsigned long>(-1);
inline constexpr unsigned long BN_RAS_STATUS_NOT_READY = static_cast<unsigned long>(-2);

using BnRasHandle = std::uintptr_t;

struct BnRasEntryName {
    std::string entryName;
};

struct BnRasConn {
    BnRasHandle handle = 0;
    std::string entryName;
};

/// A remote access service.
class IBnRasService {
public:
    virtual ~IBnRasService() = default;
    /// Each returns 0 on success or the service's error code.
    virtual unsigned long EnumEntries(std::vector<BnRasEntryName>& entries) = 0;
    virtual unsigned long EnumConnections(std::vector<BnRasConn>& connections) = 0;
    /// `connected` is set when the connection is in the connected state.
    virtual unsigned long GetConnectStatus(BnRasHandle handle, bool& connected) = 0;
    virtual unsigned long HangUp(BnRasHandle handle) = 0;
    /// The service's text for an error code; false when it has none.
    virtual bool GetErrorString(unsigned long error, std::string& text) = 0;
};

class CBnRas {
public:
    /// No dial-up service: never ready.
    CBnRas();
    /// Uses the given service (not owned; nullptr: none).
    explicit CBnRas(IBnRasService* service);
    virtual ~CBnRas();

    bool IsReady() const { return m_bReady != 0; }
    /// Number of phone-book entries; BN_RAS_NOT_READY, BN_RAS_NO_MEMORY.
    int EnumEntries();
    /// Number of active connections; BN_RAS_NOT_READY, BN_RAS_NO_MEMORY.
    int EnumConnections();
    /// BN_RAS_CONNECTED, BN_RAS_NOT_CONNECTED, BN_RAS_STATUS_NOT_READY or the
    /// service's error code.
    unsigned long GetConnectionStatus(BnRasHandle handle);
    /// Hangs up a connected connection, asking first when `ask` is non-zero;
    /// 1 if it was hung up.
    int HangUp(const BnRasConn& connection, int ask);
    /// Hangs up the first active connection; 1 if it was hung up.
    int HangUp(int ask);

    const std::vector<BnRasEntryName>& GetEntries() const { return m_arrEntries; }
    const std::vector<BnRasConn>& GetConnections() const { return m_arrConnections; }
    std::string GetErrorText() const { return m_strError; }

private:
    int Init();

    IBnRasService* m_pService = nullptr;
    int m_bReady = 0;
    std::vector<BnRasEntryName> m_arrEntries;
    std::vector<BnRasConn> m_arrConnections;
    std::string m_strError;
};
