// Waiting on the GUI thread for the window's own work (its timers, its
// queued calls): WaitUntil's rule, with the events run at each look. Apart
// from WaitUntil.h so that suites without windows do not take in Qt's
// keywords.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <thread>

#include "WaitUntil.h"

namespace talmik7::test {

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

}  // namespace talmik7::test
