#pragma once
// Time as the libraries see it. Waits and time stamps go through this
// interface so that tests can run readiness retries and progress figures on
// an injected clock without spending wall time.
#include <cstdint>
#include <ctime>

/// How often a long command pumps the message queue at most: often enough
/// to keep a window responsive, rare enough to cost the work nothing.
inline constexpr std::uint64_t kBnPumpIntervalMs = 30;

class IBnClock {
public:
    virtual ~IBnClock() = default;
    /// Milliseconds of a monotonic clock (wraps like a 32-bit tick count is
    /// never relied upon; callers subtract two readings).
    virtual std::uint64_t TickMs() = 0;
    /// Wall-clock time.
    virtual std::time_t Now() = 0;
    /// Blocks the calling thread.
    virtual void SleepMs(unsigned ms) = 0;
};

/// The real clock.
class CBnSystemClock : public IBnClock {
public:
    std::uint64_t TickMs() override;
    std::time_t Now() override;
    void SleepMs(unsigned ms) override;
};

/// A clock that only moves when told to; SleepMs advances it at once.
class CBnManualClock : public IBnClock {
public:
    explicit CBnManualClock(std::time_t now = 1050497674 /* 2003-04-16 12:54:34 UTC */) : m_now(now) {}
    std::uint64_t TickMs() override { return m_tick; }
    std::time_t Now() override { return m_now + static_cast<std::time_t>(m_tick / 1000); }
    void SleepMs(unsigned ms) override
    {
        m_tick += ms;
        m_slept += ms;
    }
    void Advance(std::uint64_t ms) { m_tick += ms; }
    std::uint64_t Slept() const { return m_slept; }

private:
    std::time_t m_now;
    std::uint64_t m_tick = 0;
    std::uint64_t m_slept = 0;
};

/// The clock in use: the system clock unless another was installed.
IBnClock& BnClock();
/// Installs a clock (not owned); nullptr restores the system clock.
void BnSetClock(IBnClock* clock);
