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

// The line gives no separator, so a group is framed by time: the converter
// sends each reading as one burst (a third of a millisecond at 115200 baud)
// and then stays quiet until the next, 28 ms later. What arrives up to such
// a quiet spell is a chunk, and a chunk must hold whole groups:
// - whole: one value per group (a group that is not a hexadecimal number is
//   a gap);
// - not whole, but whole without its bytes that are no hexadecimal digit
//   (line noise put in): the groups of what is left;
// - otherwise (a character lost, or noise that is itself a digit): a gap for
//   each group the chunk nearly holds, never a value, since any group of it
//   may be shifted. The next chunk starts in step again.
// Waiting for the quiet spell is the caller's: it feeds what it reads while
// the chunk is not whole, then takes it.
inline constexpr std::uint32_t kQuietMs = 20;  // longer than a USB adapter's 16 ms latency, shorter than a period

class ReadingStream {
 public:
  // Adds bytes read from the line to the current chunk.
  void Feed(const std::uint8_t* bytes, std::size_t count);
  // Whether the chunk so far holds whole groups only.
  bool Whole() const { return chunk_.size() % kReadingChars == 0; }
  // The chunk's readings, in order (none for a gap); starts a new chunk.
  std::vector<std::optional<std::uint16_t>> Take();
  // Forgets the current chunk.
  void Clear() { chunk_.clear(); }

 private:
  std::vector<std::uint8_t> chunk_;
};

}  // namespace talmik7::ftadc
