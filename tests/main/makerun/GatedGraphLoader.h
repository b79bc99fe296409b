// The result window's runs loaded as the program loads them, once the test
// lets the load go on: while it is held the test sees what the GUI thread does.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <condition_variable>
#include <mutex>

#include "makerun/MakeRunGraphOpening.h"

namespace talmik7::test {

class GatedGraphLoader final : public makerun::TMakeRunGraphLoader {
 public:
  std::vector<std::uint16_t> Load(const std::vector<std::string>& paths, std::vector<std::unique_ptr<TRunData>>& runs,
                                  TDllData& set) override {
    {
      std::unique_lock lock(mutex_);
      ++entered_;
      opened_.wait(lock, [this] { return open_; });
    }
    return makerun::RunFilesGraphLoader().Load(paths, runs, set);
  }
  // Loads begun (each waits until Open).
  int Entered() {
    const std::lock_guard lock(mutex_);
    return entered_;
  }
  void Open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int entered_ = 0;
  bool open_ = false;
};

// Turns the event loop until the load has begun on its thread and a 5-ms
// timer has fired `turns` times meanwhile: true then. A GUI thread that
// waits on the load never turns it, and the bound is one only a hang reaches.
inline bool TurnsWhileTheLoadIsHeld(GatedGraphLoader& gate, int turns = 3) {
  constexpr int kHangMs = 20000;
  int fired = 0;
  QTimer turning;
  QObject::connect(&turning, &QTimer::timeout, [&] { ++fired; });
  turning.start(5);
  QElapsedTimer held;
  held.start();
  while ((fired < turns || gate.Entered() == 0) && held.elapsed() < kHangMs)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  return fired >= turns && gate.Entered() > 0;
}

}  // namespace talmik7::test
