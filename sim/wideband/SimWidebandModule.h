// A simulated wideband air/fuel module: a HID byte-stream device that
// answers the module's commands from state a test sets (live block,
// configurations, analog tables and their names) and can fail polls or
// follow its answers with a second frame.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "SimHid.h"

namespace talmik7::sim {

class SimWidebandModule : public SimHidDevice {
 public:
  static constexpr std::uint16_t kProductId = 0x0201;
  static constexpr std::uint16_t kReportLength = 64;

  explicit SimWidebandModule(std::string path = "/dev/hidraw-sim-wideband");

  struct State {
    // Words big-endian as on the wire; see the setters below.
    std::array<std::uint8_t, 24> live{};
    std::array<std::uint8_t, 16> configA{};
    std::array<std::uint8_t, 16> configB{};
    std::array<std::uint8_t, 10> config88{};
    std::array<std::uint8_t, 22> tables{};
    std::array<std::uint8_t, 32> names{};
    int failNext = 0;       // the next this many commands get no answer
    bool silent = false;    // no command is answered
    bool badCheck = false;  // every answer's check byte is off by one
    bool badAck = false;    // every acknowledgement is wrong
    // Each live block answered is followed by a second one of another
    // moment, carrying this ratio (x 100): it goes out when the next command
    // comes in, ahead of that command's answer, as a module does whose
    // second frame trails its answer by about one exchange.
    bool secondFrame = false;
    std::uint16_t secondFrameRatio = 999;
  };

  // A module that reads 14.70 with valid status, 3000 RPM (K 1000, P 4,
  // period 80), ratio range 10.00 to 20.00, tables in files.
  static State TypicalState();
  static void PutWord(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
  }

  State Get() const;
  template <typename F>
  void Set(F change) {
    std::lock_guard lock(mutex_);
    change(state_);
  }
  std::vector<std::uint8_t> Commands() const;  // every command byte received
  // When each of them came, on the platform clock (ms).
  std::vector<std::uint32_t> CommandTicks() const;
  // Each live block sent from now on carries this ratio (x 100, as on the
  // wire), asked with the index in Commands() of the command it answers, or
  // follows when it is a second frame; empty: the state's (or the second
  // frame's own).
  using RatioSource = std::function<std::uint16_t(std::size_t command, bool secondFrame)>;
  void SetRatioSource(RatioSource ratio);

 protected:
  void OnOutputReport(const std::vector<std::uint8_t>& report) override;

 private:
  // The frame answering the command of index `index` in commands_ (or the
  // second frame after it).
  std::vector<std::uint8_t> Answer(std::uint8_t command, std::size_t index, bool secondFrame = false);

  State state_ = TypicalState();
  RatioSource ratio_;
  std::vector<std::uint8_t> stream_;
  std::vector<std::uint8_t> commands_;
  std::vector<std::uint32_t> commandTicks_;
  // The index of the live command whose second frame is still to go out.
  std::size_t secondFrameOf_ = 0;
  bool secondFramePending_ = false;
};

}  // namespace talmik7::sim
