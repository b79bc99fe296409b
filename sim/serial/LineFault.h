// Faults a simulated peer can put on what it sends, so that every device of
// the acquisition library meets the same faults through one table of tests:
// nothing comes (silence), noise comes before the answer (garbage), the
// answer lacks its last byte (short), the answer comes long after every
// device's time-out (late). A hang-up is the peer going away: a serial
// peer destroyed (its pseudo-terminal closes), a HID device unplugged.
#pragma once

#include <cstdint>
#include <vector>

namespace talmik7::sim {

enum class LineFault { None, Silence, Garbage, Short, Late };

// Longer than any device's time-out for a short answer.
inline constexpr int kLateAnswerMs = 400;

// What goes on the line for `bytes` under `fault` (a late answer goes out
// unchanged, after its wait).
inline std::vector<std::uint8_t> Faulted(LineFault fault, const std::vector<std::uint8_t>& bytes) {
  // Line noise: bytes that are not hexadecimal digits and fit no device's
  // acknowledgement.
  static const std::vector<std::uint8_t> kNoise = {0xA5, 0x5A, 0xFE};
  switch (fault) {
    case LineFault::Silence:
      return {};
    case LineFault::Garbage: {
      std::vector<std::uint8_t> out = kNoise;
      out.insert(out.end(), bytes.begin(), bytes.end());
      return out;
    }
    case LineFault::Short:
      return bytes.empty() ? bytes : std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1);
    case LineFault::None:
    case LineFault::Late:
      break;
  }
  return bytes;
}

}  // namespace talmik7::sim
