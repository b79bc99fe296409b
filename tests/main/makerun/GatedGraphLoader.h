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

// Turns the event loop for `ms` milliseconds; returns how often a 5-ms timer
// fired meanwhile (ms / 5 when nothing held the GUI thread).
inline int TimerTurnsOver(int ms) {
  int turns = 0;
  QTimer turning;
  QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
  turning.start(5);
  QElapsedTimer held;
  held.start();
  while (held.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  return turns;
}

}  // namespace talmik7::test
