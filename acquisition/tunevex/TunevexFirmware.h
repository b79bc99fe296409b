// Firmware for the tuning modules' loaders: S-record lines, the enciphered
// ".dfu" form of the III USB firmware files (its generator and substitution
// tables), and what the BMW loader takes (the guard value of its entry
// command and the binary record of a line). The values are those of
// TunevexProtocolValues.h.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace talmik7::tunevex {

// One S-record line: its type digit and its bytes (count, address, data,
// checksum). Empty when the line is no S-record: "S", a type digit (not 4
// or 6), pairs of hex digits, a count that matches them and a checksum (the
// ones' complement of the low byte of the sum of the bytes before it).
struct SRecord {
  int type = 0;
  std::vector<std::uint8_t> bytes;
};
std::optional<SRecord> ParseSRecord(const std::string& line);
// A line made from a type and its address and data (count and checksum added).
std::string MakeSRecord(int type, const std::vector<std::uint8_t>& addressAndData);

// The generator of the ".dfu" tables: MT19937 (the public standard, whose
// outputs are fixed for a seed on every platform).
class TRandomMersenne {
 public:
  explicit TRandomMersenne(std::uint32_t seed) : generator_(seed) {}
  std::uint32_t Next() { return static_cast<std::uint32_t>(generator_()); }
  // 0 .. n - 1, from one output (not a library distribution, whose draws
  // differ between standard libraries).
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::mt19937 generator_;
};

// The ".dfu" form of a III USB firmware file: a first line with the seed,
// then the text lines enciphered character by character through
// substitution tables drawn from the seed.
class TunevexIIIUsbEncoder {
 public:
  struct Contents {
    std::vector<std::string> notes;  // release notes, never sent
    std::vector<std::string> data;   // the S-record lines the loader takes
  };

  explicit TunevexIIIUsbEncoder(std::uint32_t seed);

  // The deciphered contents of a file's lines; nothing when the first line
  // holds no seed, a line has a character outside the tables, the markers
  // are missing or out of order, or a data line is not a good S-record.
  static std::optional<Contents> Decode(const std::vector<std::string>& fileLines);
  // The file's lines for the contents; nothing when a line has a character
  // the tables do not hold or a data line is not a good S-record.
  std::optional<std::vector<std::string>> Encode(const Contents& contents) const;

  std::string EncipherLine(const std::string& plain, std::size_t lineNumber) const;
  std::optional<std::string> DecipherLine(const std::string& cipher, std::size_t lineNumber) const;

 private:
  static constexpr int kChars = 0x7E - 0x20 + 1;
  std::uint32_t seed_;
  std::vector<std::vector<char>> forward_, backward_;
};

// Reads a text file's lines, without their line ends (LF or CR LF); false
// when it is not a file or cannot be read.
bool ReadFirmwareLines(const std::string& path, std::vector<std::string>* lines);

// The BMW loader: the guard value of command 173 for a module's identity
// and the record a firmware line becomes (nothing for a line that is no
// S-record).
std::uint16_t BmwLoaderGuard(const std::uint8_t* identity, std::size_t count);
std::optional<std::vector<std::uint8_t>> BmwFirmwareRecord(const std::string& line);

}  // namespace talmik7::tunevex
