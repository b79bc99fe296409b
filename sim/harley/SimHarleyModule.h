// A simulated USB interface module with a simulated motorcycle engine
// computer (ECM) and turn-signal security module (TSSM) behind it, at the
// HID report seam: it takes the module's command packets and answers the
// frames sent on the bus - the poll of the diagnostic data packets (with an
// engine-speed broadcast), the probe, and the trouble-code exchange - from
// state a test sets. It can be busy, corrupt its CRC or checksum, stay
// silent on the bus, and be unplugged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "SimHid.h"

namespace talmik7::sim {

class SimHarleyModule : public SimHidDevice {
 public:
  static constexpr std::uint16_t kProductId = 0x0700;
  static constexpr std::uint16_t kInputLength = 129;  // report id and 128 bytes
  static constexpr std::uint16_t kOutputLength = 65;

  explicit SimHarleyModule(std::string path = "/dev/hidraw-sim-harley", std::uint16_t productId = kProductId);

  struct State {
    std::uint16_t rpmQuarters = 4 * 3000;  // the broadcast's raw engine speed
    // Data bytes D0 to D5 of the diagnostic data packets 0x11 to 0x15.
    std::array<std::array<std::uint8_t, 6>, 5> packets{};
    std::array<std::uint8_t, 12> identification{};
    // Codes (two bytes each) of the ECM's historic and current lists and of
    // the TSSM's.
    std::vector<std::uint16_t> codes[4];
    bool ecmSilent = false;    // the bus frames get no answer
    bool busy = false;         // a busy status packet follows every answer
    bool badCrc = false;       // every answered frame's CRC is off by one
    bool badChecksum = false;  // every answer packet's checksum is off by one
    int ignoreRequests = 0;    // the next this many trouble-code requests get no answer
  };

  // Temperature raw 100, battery 13.0 V, MAP raw 100, AFR 13.5, 3000 RPM, two ECM codes.
  static State TypicalState();

  State Get() const;
  template <typename F>
  void Set(F change) {
    std::lock_guard lock(mutex_);
    change(state_);
  }
  // The commands received, and the bus frames sent to transmit (with CRC).
  std::vector<std::uint16_t> Commands() const;
  std::vector<std::vector<std::uint8_t>> Frames() const;
  int Cleared() const;

 protected:
  void OnOutputReport(const std::vector<std::uint8_t>& report) override;

 private:
  // Answers of one bus frame, as packets.
  std::vector<std::vector<std::uint8_t>> Answer(const std::vector<std::uint8_t>& frame);
  std::vector<std::uint8_t> Packet(std::vector<std::uint8_t> frameWithoutCrc) const;

  State state_ = TypicalState();
  std::vector<std::uint16_t> commands_;
  std::vector<std::vector<std::uint8_t>> frames_;
  int cleared_ = 0;
};

}  // namespace talmik7::sim
