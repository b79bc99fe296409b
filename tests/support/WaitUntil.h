// Waiting for what another thread or process does: the test polls until it
// holds, bounded only against a hang. A window of wall time is no bound on a
// machine whose cores are shared: a starved thread may take many times as
// long and still be right.
#pragma once

#include <chrono>
#include <thread>

#if defined(QT_CORE_LIB)
#include <QCoreApplication>
#include <QEventLoop>
#endif

namespace talmik7::test {

// Whatever a test waits for here is done in well under a second on an idle
// machine; only a hang takes this.
inline constexpr std::chrono::seconds kHangBound{30};

// Polls `done` every millisecond until it holds (true) or `bound` passed.
template <class Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds bound = kHangBound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

#if defined(QT_CORE_LIB)
// How long the GUI thread sleeps between two looks: its events are run at
// each look, and in between the program's own threads have the cores.
inline constexpr std::chrono::milliseconds kEventLookInterval{2};
// The longest one look runs the events for, when they keep coming.
inline constexpr int kEventRunMs = 20;

// The same on the GUI thread of a test that waits on the window's own work
// (its timers, its queued calls): the events run at each look.
template <class Done>
bool RunEventsUntil(Done&& done, std::chrono::milliseconds bound = kHangBound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, kEventRunMs);
    std::this_thread::sleep_for(kEventLookInterval);
  }
  return true;
}

// Lets the window work for `span`, where a test needs time itself to pass
// (a pull long enough to be saved, a stretch in which nothing may change).
inline void RunEventsFor(std::chrono::milliseconds span) {
  RunEventsUntil([] { return false; }, span);
}
#endif

}  // namespace talmik7::test
