// The wire of the torque analog-to-digital converter: a stream of readings
// on a serial port, each exactly four ASCII hexadecimal digits ("01A2"),
// with no separators, one every kReadingPeriodMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace talmik7::ftadc {

inline constexpr std::uint32_t kBaudRate = 115200;  // 8 data bits, no parity, one stop bit
inline constexpr std::size_t kReadingChars = 4;
inline constexpr std::uint32_t kReadingPeriodMs = 28;

// The value of one reading of kReadingChars characters; none when they are
// not a hexadecimal number.
std::optional<std::uint16_t> ParseReading(const std::uint8_t* chars);

// Cuts the converter's stream into readings, carrying a cut reading over
// to the next bytes. A group that is not a hexadecimal number is no value
// (one gap); the stream is then taken up again at the next whole group,
// one character further on at a time, so a stray byte costs one gap
// instead of shifting every reading after it.
class ReadingStream {
 public:
  // The readings the bytes complete, in order; none for a gap.
  std::vector<std::optional<std::uint16_t>> Feed(const std::uint8_t* bytes, std::size_t count);
  // Forgets a cut reading and a resync in progress.
  void Clear();

 private:
  std::vector<std::uint8_t> pending_;
  bool resyncing_ = false;
};

}  // namespace talmik7::ftadc
