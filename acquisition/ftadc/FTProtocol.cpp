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

std::optional<std::uint16_t> ParseReading(const std::uint8_t* chars) {
  unsigned value = 0;
  for (std::size_t i = 0; i < kReadingChars; ++i) {
    const int digit = HexDigit(chars[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

void ReadingStream::Feed(const std::uint8_t* bytes, std::size_t count) {
  chunk_.insert(chunk_.end(), bytes, bytes + count);
}

std::vector<std::optional<std::uint16_t>> ReadingStream::Take() {
  std::vector<std::uint8_t> chunk;
  chunk.swap(chunk_);
  std::vector<std::optional<std::uint16_t>> readings;
  if (chunk.size() % kReadingChars != 0) {
    std::vector<std::uint8_t> digits;
    for (std::uint8_t c : chunk)
      if (HexDigit(c) >= 0) digits.push_back(c);
    if (digits.size() % kReadingChars != 0) {
      // Nearest whole number of groups, so the samples keep their times.
      readings.assign((chunk.size() + kReadingChars / 2) / kReadingChars, std::nullopt);
      return readings;
    }
    chunk.swap(digits);
  }
  for (std::size_t at = 0; at < chunk.size(); at += kReadingChars) readings.push_back(ParseReading(chunk.data() + at));
  return readings;
}

}  // namespace talmik7::ftadc
