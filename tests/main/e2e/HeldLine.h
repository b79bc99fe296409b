// Holds the acquisition thread (what the box is asked waits behind it) until
// Open, or for a bound only a hang reaches, and counts the turns of the
// window thread's own timer while it holds: a step of the window that waited
// for the box would return only once the line was let go, so whether the
// line is still held when it returns tells, whatever the machine's load.
#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <utility>

#include "EventWaits.h"
#include "acqlib/AcqThread.h"

namespace talmik7::shell {

struct HeldLine {
  struct Gate {
    std::promise<void> open;
    std::atomic<bool> held{true};
  };
  // Long past anything the window may wait for; only a hang reaches it.
  static constexpr std::chrono::seconds kHoldBound{10};
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  int turns = 0;
  QTimer timer;
  explicit HeldLine(acqlib::TAcqThread& thread) {
    thread.Later([gate = gate, opened = gate->open.get_future().share()](acqlib::TAcqLibrary&) {
      opened.wait_for(kHoldBound);
      gate->held = false;
    });
    QObject::connect(&timer, &QTimer::timeout, [this] { turns += gate->held ? 1 : 0; });
    timer.start(0);
  }
  ~HeldLine() { Open(); }
  HeldLine(const HeldLine&) = delete;
  HeldLine& operator=(const HeldLine&) = delete;
  bool Held() const { return gate->held; }
  // Turns the event loop until the window's timer has fired with the line held.
  bool TurnedWhileHeld() {
    test::RunEventsUntil([this] { return turns > 0 || !gate->held; });
    return turns > 0;
  }
  void Open() {
    if (!std::exchange(opened_, true)) gate->open.set_value();
    timer.stop();
  }

 private:
  bool opened_ = false;
};

}  // namespace talmik7::shell
