// A simulated breakout board: a HID device that answers the board's framed
// requests from state a test sets (versions, brake mask, drum and advanced
// configuration, readings) and records what it was told (brake outputs,
// configuration writes). Faults: silence, a bad checksum, an error reply,
// a reply to another command, and the line faults of every device.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "SimHid.h"

namespace talmik7::sim {

class SimBreakoutBoard : public SimHidDevice {
 public:
  static constexpr std::uint16_t kProductId = 0x0102;
  static constexpr std::uint16_t kReportLength = 64;

  // A board on the maker's vendor id with 64-byte reports and a 6-byte
  // feature report (so it takes its baud rate and frames its stream).
  explicit SimBreakoutBoard(std::string path = "/dev/hidraw-sim-breakout", std::uint16_t productId = kProductId,
                            std::uint16_t vendorId = 0);

  struct State {
    std::uint8_t hardwareVersion = 3;
    std::uint8_t firmwareVersion = 17;
    std::uint16_t fullScale = 4095;
    std::uint8_t brakeCount = 2;
    std::uint8_t brakeMask = 0x03;
    std::array<std::uint8_t, 4> drumConfig{0x40, 0x40, 0x40, 0x40};
    std::array<std::uint16_t, 4> advanced{200, 1000, 1000, 32000};
    std::array<std::uint16_t, 4> readings{0, 0, 0, 0};
    bool silent = false;                              // answers nothing
    bool badChecksum = false;                         // every reply's checksum is off by one
    std::map<std::uint16_t, std::uint16_t> errorFor;  // command -> error code it answers with
    std::map<std::uint16_t, std::uint16_t> answerAs;  // command -> command its reply claims
  };

  // Reads and changes the state under the board's lock.
  State Get() const;
  template <typename F>
  void Set(F change) {
    std::lock_guard lock(mutex_);
    change(state_);
  }

  std::vector<std::array<std::uint16_t, 4>> OutputsSent() const;
  std::vector<std::array<std::uint8_t, 4>> DrumWrites() const;
  std::vector<std::array<std::uint16_t, 4>> AdvancedWrites() const;
  std::vector<std::uint16_t> Commands() const;  // every request received, in order

  // A reply frame as the board sends it.
  static std::vector<std::uint8_t> ReplyFrame(std::uint16_t command, const std::vector<std::uint8_t>& payload);

 protected:
  void OnOutputReport(const std::vector<std::uint8_t>& report) override;

 private:
  void Answer(std::uint16_t command, const std::vector<std::uint8_t>& payload, bool checksumOk);

  State state_;
  std::vector<std::uint8_t> stream_;  // request bytes not yet framed
  std::vector<std::array<std::uint16_t, 4>> outputs_;
  std::vector<std::array<std::uint8_t, 4>> drumWrites_;
  std::vector<std::array<std::uint16_t, 4>> advancedWrites_;
  std::vector<std::uint16_t> commands_;
};

}  // namespace talmik7::sim
