// The readers of the two older run-file versions.
//
// M301: text lines ending in CR LF (the tag line, the title line, the
// <PARAMETERS>, <NOTES> and <RUN_DATA> sections), a binary data section whose
// 32-bit records store their bytes in the order 2, 4, 1, 3 of significance,
// and an optional signal block of float channels after it.
//
// MH100: a fixed 454-byte header (stamp, title, code, notes, altitude), the CPU
// information block, the block-count record and data blocks laid out as in
// MH70x files except the drum block, which has a 106-byte drum record and no
// second copy of it.
//
// Each pass takes the whole file image; the run already holds its tag line.
// The results are those of the MH70x passes: 0 ok, 4 the file ends inside a
// section or block, 0x10 a bad block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "Graphinfo.h"

namespace talmik7 {

class TextScanner;

namespace m301 {
// The 32-bit value of a binary record B1 B2 B3 B4.
inline std::uint32_t RecordValue(const std::uint8_t b[4]) {
  return std::uint32_t{b[2]} | std::uint32_t{b[0]} << 8 | std::uint32_t{b[3]} << 16 | std::uint32_t{b[1]} << 24;
}
inline constexpr std::uint32_t kCounterMask = 0x00FFFFFF;     // drum records: the microsecond counter
inline constexpr std::uint32_t kHasRPM = 0x40000000;          // an RPM record belongs to this pulse
inline constexpr std::uint32_t kHasTemperature = 0x80000000;  // a temperature byte belongs to it
inline constexpr std::uint8_t kFillerFlag = 0x40;             // in the count's first byte
inline constexpr double kTickPeriod = 0.000001;               // seconds
inline constexpr int kTitleWidth = 38;
inline constexpr int kCodeWidth = 2;
inline constexpr int kNoteLines = 5;
inline constexpr int kNoteWidth = 74;
inline constexpr int kMaxSignals = 38;
inline constexpr std::size_t kSignalNameSize = 13;
inline constexpr std::size_t kLineBytes = 126;  // a line read stops after this many bytes
}  // namespace m301

namespace mh100 {
inline constexpr std::size_t kTitleOffset = 32;
inline constexpr std::size_t kTitleSize = 40;
inline constexpr std::size_t kCodeOffset = 72;
inline constexpr std::size_t kCodeSize = 4;
inline constexpr std::size_t kNotesOffset = 76;
inline constexpr std::size_t kNotesSize = 376;
inline constexpr std::size_t kAltitudeOffset = 452;
inline constexpr std::size_t kHeaderSize = 454;
inline constexpr std::size_t kDrumRecordSize = 106;
inline constexpr std::uint16_t kMinDrumIntervals = 10;
}  // namespace mh100

// Where the parts of an M301 header lie, as the header pass and the rewrite
// both find them. The header ends at the "<RUN_DATA>" line: nothing at or
// after it is searched. Lines are read at most m301::kLineBytes long and end
// at a line feed or at a carriage return that no line feed follows.
struct M301HeaderLayout {
  // Line 2 is a title line: it starts with "<", ends with its line feed and
  // is no section line.
  bool hasTitle = false;
  std::size_t titleBegin = 0, titleEnd = 0;
  // The "<PARAMETERS>" line was found; the parameters start at parametersPos.
  bool hasParameters = false;
  std::size_t parametersPos = 0;
  // A "<NOTES>" line stands before the parameters (or without them).
  bool strayNotes = false;
  // The "<NOTES>" line after the parameters was found; the note lines (at
  // most five, none at or after "<RUN_DATA>") lie from notesBegin to notesEnd.
  bool hasNotes = false;
  std::size_t notesBegin = 0, notesEnd = 0;
  // The "<RUN_DATA>" line came after the parameters with no "<NOTES>" line
  // between: the header has no notes.
  bool notesMissing = false;
  // The header holds a carriage return without its line feed: its lines are
  // not what its writer made, and the rewrite leaves it alone.
  bool bareCr = false;
};
M301HeaderLayout ScanM301Header(std::span<const std::uint8_t> image, std::size_t tagLineSize);

// M301 header pass: title, code, redline, tire speed rating, barometer,
// altitude and notes.
std::uint16_t LoadRunHeaderM301(std::span<const std::uint8_t> image, TRunData& run);
// M301 data pass: the drum, its RPM records, the weather and the signal
// block. The unit table gives the altitude its unit (unit type 3) and may be null.
std::uint16_t LoadRunDataM301(std::span<const std::uint8_t> image, TRunData& run, const TUnitList* units);
// The optional signal block after the binary data of an M301 file: one float
// block per signal. Returns 0.
std::uint16_t ReadSignalBlock(TextScanner& text, TRunData& run);

std::uint16_t LoadRunHeaderMH100(std::span<const std::uint8_t> image, TRunData& run);
std::uint16_t LoadRunDataMH100(std::span<const std::uint8_t> image, TRunData& run);

}  // namespace talmik7
