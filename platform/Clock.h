// Monotonic milliseconds and sleeping, replaceable so tests can drive time.
//
// Threads: any thread may read the clock. The clock in use is swapped under
// the process hooks' lock; whoever installs a clock keeps it alive until it
// has been replaced and no thread still uses it.
#pragma once

#include <atomic>
#include <cstdint>

#include "Export.h"

namespace talmik7::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual std::uint32_t TickCount() = 0;
  virtual void Sleep(std::uint32_t ms) = 0;
};

// The real clock.
class SteadyClock : public Clock {
 public:
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t ms) override;
};

// A clock that only moves when told to (Sleep moves it too); any thread may
// read or move it.
class ManualClock : public Clock {
 public:
  explicit ManualClock(std::uint32_t start = 0) : now_(start) {}
  std::uint32_t TickCount() override { return now_.load(); }
  void Sleep(std::uint32_t ms) override { now_ += ms; }
  void Advance(std::uint32_t ms) { now_ += ms; }

 private:
  std::atomic<std::uint32_t> now_;
};

// The clock in use: the real one unless a test installed another.
Clock& CurrentClock();
// Installs a clock (not owned); nullptr restores the real one.
TALMIK7_EXPORT void SetClock(Clock* clock);

inline std::uint32_t GetTickCount() { return CurrentClock().TickCount(); }
inline void Sleep(std::uint32_t ms) { CurrentClock().Sleep(ms); }

}  // namespace talmik7::platform
