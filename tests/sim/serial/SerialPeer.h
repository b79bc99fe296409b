// The running part of a simulated serial device: a thread on the master
// side of a pseudo-terminal that hands every received chunk to the device's
// protocol and lets it answer. Devices derive from it, call Start() at the
// end of their constructor and Stop() first thing in their destructor.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"

namespace talmik7::sim {

class SerialPeer {
 public:
  SerialPeer();
  virtual ~SerialPeer();
  SerialPeer(const SerialPeer&) = delete;
  SerialPeer& operator=(const SerialPeer&) = delete;

  const std::string& DevicePath() const { return pty_.SlavePath(); }
  // Registers the device as port "COMn"; returns "comn" for the program.
  std::string RegisterAsComPort(int n) const { return pty_.RegisterAsComPort(n); }
  PseudoTerminal::LineFormat LineFormat() const { return pty_.Format(); }

 protected:
  using TimePoint = std::chrono::steady_clock::time_point;

  void Start();
  void Stop();

  // Called on the peer thread with every chunk read from the line.
  virtual void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) = 0;
  // Called on the peer thread at least every `IdleTickMs` while nothing arrives.
  virtual void OnIdle(TimePoint /*now*/) {}
  static constexpr int kIdleTickMs = 10;

  // For the peer thread: sends everything (gives up after two seconds
  // without room, or when stopping), and sleeps unless stopping.
  bool SendBytes(const std::vector<std::uint8_t>& bytes);
  void SleepMs(int ms);
  bool Stopping() const { return stopping_; }

 private:
  void Run();

  PseudoTerminal pty_;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace talmik7::sim
