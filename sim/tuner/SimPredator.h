// A simulated handheld tuner on a pseudo-terminal. It answers the tuner's
// commands (each acknowledged by the ones' complement of its command byte):
// stop (also the probe), prepare, the size query of a PID (0 for a PID the
// simulated vehicle does not have), the stream list and the stream slots;
// once the last slot is set it streams a data frame per stream frame number
// every period, each value taken from the PID's current raw value.
//
// Faults to inject: garbage between frames, frames split across writes,
// frames with a bad checksum, a wrong acknowledgement, silence (no answers
// and no stream), and a line heard only at one speed (at any other, every
// command gets a garbled byte back).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "SerialPeer.h"

namespace talmik7::sim {

class SimPredator : public SerialPeer {
 public:
  static constexpr int kStreamPeriodMs = 20;

  struct Command {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> payload;
  };
  struct Slot {
    std::uint8_t frame = 0, offset = 0, size = 0;
    std::uint16_t pid = 0;
  };

  SimPredator();
  ~SimPredator() override;

  // The vehicle's PIDs: the byte size each has in the stream and its value
  // (right-aligned, big-endian on the wire).
  void SetPid(std::uint16_t pid, std::uint8_t byteSize, std::uint32_t raw);
  void SetRaw(std::uint16_t pid, std::uint32_t raw);

  // Faults.
  void SetSilent(bool silent);                      // answers nothing, streams nothing
  void SetWrongAck(std::uint8_t command, bool on);  // acknowledges that command wrongly
  void SetAnswerOnlyAt(std::uint32_t baud);         // 0: any speed
  void SetGarbage(bool on);                         // garbage bytes before each frame
  void SetSplitFrames(bool on);                     // each frame in two writes
  void SetBadChecksums(bool on);                    // every other frame damaged
  void StopStreaming();                             // goes quiet as the tuner does when unplugged

  // What the program did.
  std::vector<Command> Commands() const;
  std::vector<Slot> Slots() const;
  std::vector<std::uint16_t> StreamList() const;
  bool Streaming() const;
  std::size_t FramesSent() const;

  // A data frame: 0x55, length, data, 8-bit sum of length and data.
  static std::vector<std::uint8_t> DataFrame(const std::vector<std::uint8_t>& data);

 protected:
  void OnReceived(const std::uint8_t* bytes, std::size_t count, TimePoint now) override;
  void OnIdle(TimePoint now) override;
  TimePoint NextDue() const override;

 private:
  void Handle(const Command& command, std::vector<std::uint8_t>& answer);
  std::vector<std::vector<std::uint8_t>> StreamFrames();

  mutable std::mutex mutex_;
  struct Pid {
    std::uint8_t size = 0;
    std::uint32_t raw = 0;
  };
  std::map<std::uint16_t, Pid> pids_;
  std::vector<std::uint8_t> pending_;
  std::vector<Command> commands_;
  std::vector<std::uint16_t> streamList_;
  std::vector<Slot> slots_;
  std::map<std::uint8_t, bool> wrongAck_;
  bool silent_ = false, garbage_ = false, split_ = false, badChecksums_ = false;
  std::uint32_t onlyAt_ = 0;
  bool streaming_ = false;
  std::size_t framesSent_ = 0;
  TimePoint nextFrame_{};
};

}  // namespace talmik7::sim
