#include "ftadc/FTProtocol.h"

namespace talmik7::ftadc {

namespace {

int HexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint16_t ParseReading(const std::uint8_t* chars) {
  unsigned value = 0;
  for (std::size_t i = 0; i < kReadingChars; ++i) {
    const int digit = HexDigit(chars[i]);
    if (digit < 0) return kBadReading;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

std::vector<std::uint16_t> ParseReadings(const std::uint8_t* bytes, std::size_t count) {
  std::vector<std::uint16_t> values;
  values.reserve(count / kReadingChars);
  for (std::size_t at = 0; at + kReadingChars <= count; at += kReadingChars) values.push_back(ParseReading(bytes + at));
  return values;
}

}  // namespace talmik7::ftadc
