/*
 * Cuts serial bytes into four-digit readings and judges after each read whether they can be
 * believed. Feed joins the new bytes to the cut group in pending_, parses what is whole and
 * reports a step; HeldReadings::Take turns that step into the number of earlier readings to
 * withdraw. Take must therefore see the steps in the order Feed gave them.
 */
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

// Needs kReadingChars readable characters. "01A2" runs through 0, 1, 26 and 418, and four digits
// always fit 16 bits.
std::optional<std::uint16_t> ParseReading(const std::uint8_t* chars) {
  unsigned value = 0;
  for (std::size_t i = 0; i < kReadingChars; ++i) {
    const int digit = HexDigit(chars[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<std::uint16_t>(value);
}

ReadingStream::Fed ReadingStream::Feed(const std::uint8_t* bytes, std::size_t count) {
  const bool startsInsideAGroup = !pending_.empty();
  pending_.insert(pending_.end(), bytes, bytes + count);
  Fed fed;
  std::size_t at = 0;
  while (pending_.size() - at >= kReadingChars) {
    if (const auto value = ParseReading(pending_.data() + at)) {
      fed.readings.push_back(value);
      at += kReadingChars;
      resyncing_ = false;
      continue;
    }
    // One gap for the broken group, however many characters the search
    // for the next whole group passes over.
    if (!resyncing_) fed.readings.push_back(std::nullopt);
    // Stays set across reads until a whole group parses: "x01A2" gives one gap, then 0x01A2.
    resyncing_ = true;
    ++at;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));

  if (pending_.empty()) {
    fed.step = Step::kInStep;
  } else if (!startsInsideAGroup || fed.readings.empty()) {
    // Cut by the read, or still being completed.
    fed.step = Step::kUnsure;
  } else {
    fed.step = Step::kOutOfStep;
    // After a read ending in "01A", the read "201A301" completes two groups and leaves "01": both
    // become gaps, keeping their places in time.
    for (auto& reading : fed.readings) reading.reset();
    pending_.clear();
  }
  return fed;
}

void ReadingStream::Clear() {
  pending_.clear();
  resyncing_ = false;
}

std::size_t HeldReadings::Take(ReadingStream::Step step, std::size_t kept) {
  switch (step) {
    case ReadingStream::Step::kInStep:
      unsure_ = 0;
      lastInStep_ = kept;
      return 0;
    case ReadingStream::Step::kUnsure:
      unsure_ += lastInStep_ + kept;
      lastInStep_ = 0;
      return 0;
    case ReadingStream::Step::kOutOfStep:
      break;
  }
  // At most one of the two counts is nonzero here, since each of the other steps zeroes one.
  const std::size_t withdrawn = unsure_ + lastInStep_;
  Clear();
  return withdrawn;
}

void HeldReadings::Clear() {
  unsure_ = 0;
  lastInStep_ = 0;
}

}  // namespace talmik7::ftadc
