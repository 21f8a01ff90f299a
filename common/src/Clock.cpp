/*
 * Supplies a replaceable source of time: BnClock hands out the clock given to BnSetClock, or the
 * system clock while none is set.
 */
#include <bncommon/Clock.h>

#include <chrono>
#include <thread>

namespace {

IBnClock* g_clock = nullptr;

CBnSystemClock& SystemClock()
{
    static CBnSystemClock clock;
    return clock;
}

}  // namespace

std::uint64_t CBnSystemClock::TickMs()
{
    using namespace std::chrono;
    // A steady clock: differences between ticks hold when the wall time is changed.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::time_t CBnSystemClock::Now() { return std::time(nullptr); }

void CBnSystemClock::SleepMs(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

IBnClock& BnClock() { return g_clock ? *g_clock : SystemClock(); }

void BnSetClock(IBnClock* clock) { g_clock = clock; }
