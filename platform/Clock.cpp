/*
 * Times come from the steady clock, and each lookup chooses between an installed clock and a
 * built-in one.
 */
#include "Clock.h"

#include <chrono>
#include <thread>

#include "ProcessHooks.h"

namespace talmik7::platform {

std::uint32_t SteadyClock::TickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  // Keeps the low 32 bits, so 4294967296 ms, about 49.7 days, reads as 0 again.
  return static_cast<std::uint32_t>(ms.count());
}

void SteadyClock::Sleep(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Clock& CurrentClock() {
  static SteadyClock steady;
  Clock* c;
  {
    std::lock_guard g(ProcessHooks().lock);
    c = ProcessHooks().clock;
  }
  return c ? *c : steady;
}

void SetClock(Clock* clock) {
  std::lock_guard g(ProcessHooks().lock);
  ProcessHooks().clock = clock;
}

}  // namespace talmik7::platform
