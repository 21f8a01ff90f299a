#pragma once
// One application-wide "a run is active" state. While a command that pumps
// messages runs (a rip, a conversion, a CD information exchange, a plug-in),
// commands that would start another run, change the drive or open the tray
// are disabled, and a close request is held until the run has ended.
#include <QObject>

#include <functional>
#include <vector>

class CRunGuard : public QObject {
    Q_OBJECT
public:
    static CRunGuard& Instance();

    bool IsActive() const { return m_depth > 0; }
    /// Asks every active run to stop (its Cancel All).
    void CancelAll();

signals:
    void activeChanged(bool active);
    /// Emitted by CancelAll: progress and cancel boxes set their Cancel All.
    void cancelAllRequested();

private:
    friend class CRunScope;
    int Enter(std::function<void()> cancel);
    void Leave(int token);

    int m_depth = 0;
    int m_next = 1;
    std::vector<std::pair<int, std::function<void()>>> m_cancels;
};

/// Marks a run for its lifetime. `cancel` stops it (may be empty).
class CRunScope {
public:
    explicit CRunScope(std::function<void()> cancel = {});
    ~CRunScope();
    CRunScope(const CRunScope&) = delete;
    CRunScope& operator=(const CRunScope&) = delete;

private:
    int m_token;
};
