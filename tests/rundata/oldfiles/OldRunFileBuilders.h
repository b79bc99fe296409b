// Run files of the two older versions, built byte by byte for the suites.
//
//   M301File m;                       // a typical file, no drum records
//   m.drum = M301DrumRecords(...);    // pulse times in microseconds
//   std::vector<std::uint8_t> bytes = m.Build();
//
//   MH100File h;                      // header, CPU block, block counts
//   h.blocks.push_back(MH100DrumBlock(...));
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RunFileFormat.h"

namespace talmik7::fixtures {

// The bytes B1 B2 B3 B4 that an M301 file stores for a 32-bit value.
std::vector<std::uint8_t> M301Record(std::uint32_t value);

// Drum records for pulses at the given counter readings (microseconds, the
// counter keeps its low 24 bits), with bit 30 on the records listed in
// `withRPM` and bit 31 on those in `withTemperature`.
std::vector<std::uint32_t> M301DrumRecords(const std::vector<std::uint64_t>& micros,
                                           const std::vector<std::size_t>& withRPM = {},
                                           const std::vector<std::size_t>& withTemperature = {});
// An RPM record: pulse count h in the high byte, tick count t below.
inline std::uint32_t M301RPMRecord(std::uint8_t h, std::uint32_t t) { return std::uint32_t{h} << 24 | (t & 0xFFFFFF); }

struct M301File {
  std::string titleLine = "<" + std::string("Old run") + std::string(31, ' ') + "RO-2>\r\n";
  std::vector<std::string> linesBeforeParameters = {"Dyno 301\r\n"};
  bool withParameters = true;
  // Inertia1 circumference altitude inertia2 barometer dry wet divisor rating redline [K]
  std::string parameters = "12.5 9.4 4500 2.25 29.5 77 59 1 150 7.5\r\n";
  bool withNotesMarker = true;
  std::vector<std::string> noteLines;  // each written as "<" text padded to 74 ">" CR LF
  bool withRunDataMarker = true;
  std::vector<std::uint32_t> drum;  // drum record values
  std::vector<std::uint32_t> rpm;   // RPM record values
  bool filler = false;
  std::vector<std::uint8_t> temperatures;
  std::optional<std::uint16_t> countOverride;  // the record count as stored
  std::string signalText;                      // the text of the signal block, up to its DATA line
  std::vector<float> signalValues;             // then these, sample after sample

  std::vector<std::uint8_t> Build() const;
};

// A padded M301 note line.
std::string M301NoteLine(const std::string& text);
// The five note lines of a typical file.
std::vector<std::string> M301Notes(const std::vector<std::string>& texts);

struct MH100Record {
  std::string model = "MH-100";
  std::uint16_t pulsesPerRev = 1;
  double inertia1 = 12.5;
  double circumference = 9.4;
  double inertia2 = 2.25;
  double loss[3] = {0.0001, 0.004, 1.3};
  double speedLimit = 220.0;
  double torqueLimit = 100.0;  // before scaling
  double powerLimit = 550000.0;
};

// An MH100 drum block with its kind byte.
std::vector<std::uint8_t> MH100DrumBlock(const MH100Record& record, double tickPeriod,
                                         const std::vector<std::uint32_t>& ticks, double tireSpeedRating = 150.0);

struct MH100File {
  std::string stamp = "MH100\r\nQuendal Research 1998\r\n";
  std::vector<std::uint8_t> title;  // raw field bytes, cut or zero-padded to 40
  std::vector<std::uint8_t> code;   // 4
  std::vector<std::uint8_t> notes;  // 376
  std::int16_t altitude = 1200;
  std::vector<std::vector<std::uint8_t>> blocks;  // each with its kind byte
  std::optional<std::uint16_t> blockCountOverride;

  MH100File();
  static std::vector<std::uint8_t> Field(const std::string& s) { return {s.begin(), s.end()}; }
  std::vector<std::uint8_t> Build() const;
};

// The bytes of a current-format block, with its kind byte.
template <class Block>
std::vector<std::uint8_t> BlockBytes(const Block& b) {
  ByteWriter w;
  b.Write(w);
  return w.Take();
}

}  // namespace talmik7::fixtures
