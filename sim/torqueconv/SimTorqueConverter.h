// A simulated torque analog-to-digital converter on a pseudo-terminal.
//
// The converter sends readings as four upper-case hexadecimal digits with
// no separators. It is silent until told: a test either has it stream the
// torque it sets (one reading per period, on the peer thread) or queues
// exact readings and raw characters (part of a reading, garbage), which go
// out in the order queued. It ignores whatever the program sends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "SerialPeer.h"

namespace talmik7::sim {

class SimTorqueConverter : public SerialPeer {
 public:
  static constexpr int kReadingPeriodMs = 28;

  SimTorqueConverter();
  ~SimTorqueConverter() override;

  // The four characters of a reading ("01A2").
  static std::string Reading(std::uint16_t value);

  // The value streamed from now on.
  void SetTorque(std::uint16_t counts);
  // One reading of the current torque every `periodMs` until StopStreaming.
  void StartStreaming(int periodMs = kReadingPeriodMs);
  void StopStreaming();

  // Queues whole readings, sent together as soon as possible.
  void SendReadings(const std::vector<std::uint16_t>& values);
  // Queues characters as they are: a part of a reading, garbage.
  void SendRaw(const std::string& chars);
  // Waits until everything queued went out; false after `timeoutMs`.
  bool WaitSent(int timeoutMs = 5000);

  // Whole readings sent so far (streamed or queued).
  std::size_t ReadingsSent() const;

 protected:
  void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) override;
  void OnIdle(TimePoint now) override;

 private:
  mutable std::mutex mutex_;
  std::condition_variable sent_;
  struct Chunk {
    std::string chars;
    std::size_t readings = 0;  // whole readings in chars
  };
  std::deque<Chunk> queue_;
  std::size_t readingsSent_ = 0;
  std::uint16_t torque_ = 0;
  bool streaming_ = false;
  int periodMs_ = kReadingPeriodMs;
  TimePoint nextReading_{};
};

}  // namespace talmik7::sim
