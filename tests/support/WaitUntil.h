// Waiting for what another thread or process does: the test polls until it
// holds, bounded only against a hang. A window of wall time is no bound on a
// machine whose cores are shared: a starved thread may take many times as
// long and still be right.
#pragma once

#include <chrono>
#include <thread>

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

}  // namespace talmik7::test
