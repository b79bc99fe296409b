// The wire of the torque analog-to-digital converter: a stream of readings
// on a serial port, each exactly four ASCII hexadecimal digits ("01A2"),
// with no separators, one every kReadingPeriodMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace talmik7::ftadc {

inline constexpr std::uint32_t kBaudRate = 115200;  // 8 data bits, no parity, one stop bit
inline constexpr std::size_t kReadingChars = 4;
inline constexpr std::uint32_t kReadingPeriodMs = 28;
// The value of a group of four characters that is not a hexadecimal number.
inline constexpr std::uint16_t kBadReading = 0xFFFF;

// The value of one reading of kReadingChars characters.
std::uint16_t ParseReading(const std::uint8_t* chars);
// The values of the whole readings in `bytes` (a trailing part is ignored).
std::vector<std::uint16_t> ParseReadings(const std::uint8_t* bytes, std::size_t count);

}  // namespace talmik7::ftadc
