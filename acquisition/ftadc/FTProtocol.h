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

// Cuts the converter's stream, one read of the port at a time, into
// readings.
//
// Any four digits are a reading, so a group shifted by a lost character or
// by a noise byte that is itself a digit cannot be told by its own
// characters. What tells it is where reads end: the converter sends whole
// readings, so a read ends on a group boundary unless it was taken in the
// middle of one (its rest then starts the next read, which ends on a
// boundary again). A read that starts inside a group, completes at least
// one and ends inside a group again shows the stream out of step:
// - a read ending on a boundary confirms every reading handed out before
//   it; its own hold unless the next read ends inside a group: a character
//   lost (or a stray digit) inside a read that ends one (or three)
//   characters into the converter's next group ends it on a boundary of
//   the shifted groups, and only the reads after it show the shift;
// - a read ending inside a group hands its readings out unsure, and makes
//   those of the read before it unsure too when that one ended on a
//   boundary; a cut reading waits for the rest in the next read, however
//   many reads that takes;
// - a read out of step gives gaps for its readings, withdraws the unsure
//   ones before it, and drops the cut group, so the next read starts in
//   step with the converter's next whole reading.
// A group that is not a hexadecimal number is one gap; the stream is then
// taken up again at the next whole group, one character further on at a
// time, so a stray byte that is no digit does not shift the readings after
// it.
class ReadingStream {
 public:
  enum class Step {
    kInStep,     // every reading handed out before holds; this read's hold unless the next read is unsure
    kUnsure,     // this read's readings, those of an in-step read just before and the unsure ones wait
    kOutOfStep,  // the unsure readings before are withdrawn; this read's are gaps
  };
  struct Fed {
    std::vector<std::optional<std::uint16_t>> readings;  // in order; none for a gap
    Step step = Step::kInStep;
  };

  // The readings one read's bytes complete.
  Fed Feed(const std::uint8_t* bytes, std::size_t count);
  // Forgets a cut reading and a resync in progress.
  void Clear();

 private:
  std::vector<std::uint8_t> pending_;  // a cut group, fewer than kReadingChars characters
  bool resyncing_ = false;
};

// What a recording of the readings still holds back: the readings it kept
// that a later read may withdraw.
class HeldReadings {
 public:
  // After a read of `step` whose `kept` readings were appended: how many of
  // the readings kept before them are withdrawn (to become gaps).
  std::size_t Take(ReadingStream::Step step, std::size_t kept);
  // The last readings kept that are unsure (a save keeps none of them);
  // those of a last read that ended on a boundary are not among them.
  std::size_t Unsure() const { return unsure_; }
  void Clear();

 private:
  std::size_t unsure_ = 0;      // readings of reads that ended inside a group
  std::size_t lastInStep_ = 0;  // readings of the last read, when it ended on a boundary
};

}  // namespace talmik7::ftadc
