#include "tunevex/TunevexFirmware.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "tunevex/TunevexProtocolValues.h"

namespace talmik7::tunevex {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes 03 00 00 sum to 3, which gives FC.
std::uint8_t SRecordChecksum(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>(~sum & 0xFF);
}

// The exact length check keeps the shifts within 32 bits, so no digit is pushed out; "0000001F"
// gives 31.
std::optional<std::uint32_t> ParseSeed(const std::string& line) {
  if (line.size() != static_cast<std::size_t>(protocol::kDfuSeedDigits)) return std::nullopt;
  std::uint32_t seed = 0;
  for (char c : line) {
    const int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    seed = (seed << 4) | static_cast<std::uint32_t>(d);
  }
  return seed;
}

bool IsMarker(const std::string& line) {
  return line == protocol::kNotesBegin || line == protocol::kNotesEnd || line == protocol::kDataBegin ||
         line == protocol::kDataEnd;
}

}  // namespace

std::optional<SRecord> ParseSRecord(const std::string& line) {
  // The even length guarantees that every digit read below has its partner at at + 1.
  if (line.size() < 4 || (line.size() % 2) != 0 || line[0] != 'S') return std::nullopt;
  const int type = line[1] - '0';
  if (type < 0 || type > 9 || type == 4 || type == 6) return std::nullopt;
  SRecord record;
  record.type = type;
  for (std::size_t at = 2; at < line.size(); at += 2) {
    const int high = HexDigit(line[at]), low = HexDigit(line[at + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    record.bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
  }
  // The count covers the address, the data and the checksum.
  if (record.bytes.size() < 2 || record.bytes[0] != record.bytes.size() - 1) return std::nullopt;
  if (SRecordChecksum(record.bytes.data(), record.bytes.size() - 1) != record.bytes.back()) return std::nullopt;
  return record;
}

// The count is a single byte that includes the checksum, so address and data together may hold at
// most 254 bytes.
std::string MakeSRecord(int type, const std::vector<std::uint8_t>& addressAndData) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(addressAndData.size() + 1)};
  bytes.insert(bytes.end(), addressAndData.begin(), addressAndData.end());
  bytes.push_back(SRecordChecksum(bytes.data(), bytes.size()));
  std::string line = "S" + std::to_string(type);
  for (std::uint8_t b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", b);
    line += hex;
  }
  return line;
}

TunevexIIIUsbEncoder::TunevexIIIUsbEncoder(std::uint32_t seed) : seed_(seed) {
  TRandomMersenne random(seed);
  // All tables come from one running generator, so the order of the tables and of the draws within
  // them is part of the file format; changing either makes existing files undecipherable.
  for (int t = 0; t < protocol::kDfuTables; ++t) {
    std::vector<int> order(kChars);
    std::iota(order.begin(), order.end(), 0);
    // The draw includes i itself, so a character may stay in place; 95 characters take 94 draws
    // per table.
    for (int i = kChars - 1; i > 0; --i) std::swap(order[i], order[random.Below(static_cast<std::uint32_t>(i + 1))]);
    std::vector<char> forward(kChars), backward(kChars);
    // The two tables are inverses: if order[0] is 5, a space enciphers to '%' (0x25) and
    // backward[5] gives the space back.
    for (int p = 0; p < kChars; ++p) {
      forward[p] = static_cast<char>(protocol::kDfuFirstPrintable + order[p]);
      backward[order[p]] = static_cast<char>(protocol::kDfuFirstPrintable + p);
    }
    forward_.push_back(std::move(forward));
    backward_.push_back(std::move(backward));
  }
}

std::string TunevexIIIUsbEncoder::EncipherLine(const std::string& plain, std::size_t lineNumber) const {
  std::string out;
  for (std::size_t c = 0; c < plain.size(); ++c)
    out += forward_[(lineNumber + c) % protocol::kDfuTables][plain[c] - protocol::kDfuFirstPrintable];
  return out;
}

std::optional<std::string> TunevexIIIUsbEncoder::DecipherLine(const std::string& cipher, std::size_t lineNumber) const {
  std::string out;
  for (std::size_t c = 0; c < cipher.size(); ++c) {
    // The range check keeps the index inside the table; bytes from 0x80 up fail it whether char is
    // signed or not.
    if (cipher[c] < protocol::kDfuFirstPrintable || cipher[c] > protocol::kDfuLastPrintable) return std::nullopt;
    out += backward_[(lineNumber + c) % protocol::kDfuTables][cipher[c] - protocol::kDfuFirstPrintable];
  }
  return out;
}

std::optional<TunevexIIIUsbEncoder::Contents> TunevexIIIUsbEncoder::Decode(const std::vector<std::string>& fileLines) {
  if (fileLines.empty()) return std::nullopt;
  const std::optional<std::uint32_t> seed = ParseSeed(fileLines[0]);
  if (!seed) return std::nullopt;
  const TunevexIIIUsbEncoder encoder(*seed);
  enum class Part { Before, Notes, Between, Data, After } part = Part::Before;
  Contents contents;
  // n is both the index in the file and the line number that picks the tables, matching the i + 1
  // in Encode.
  for (std::size_t n = 1; n < fileLines.size(); ++n) {
    const std::optional<std::string> line = encoder.DecipherLine(fileLines[n], n);
    if (!line) return std::nullopt;
    switch (part) {
      case Part::Before:
      // Blank lines are accepted outside the sections. Notes may open only before any other
      // section, so a second notes section is refused.
      case Part::Between:
        if (*line == protocol::kNotesBegin && part == Part::Before)
          part = Part::Notes;
        else if (*line == protocol::kDataBegin)
          part = Part::Data;
        else if (!line->empty())
          return std::nullopt;
        break;
      case Part::Notes:
        if (*line == protocol::kNotesEnd)
          part = Part::Between;
        else if (IsMarker(*line))
          return std::nullopt;
        else
          contents.notes.push_back(*line);
        break;
      case Part::Data:
        if (*line == protocol::kDataEnd)
          part = Part::After;
        else if (!ParseSRecord(*line))
          return std::nullopt;
        else
          contents.data.push_back(*line);
        break;
      case Part::After:
        if (!line->empty()) return std::nullopt;
        break;
    }
  }
  // A file cut off before the closing data marker ends in another state and is refused.
  if (part != Part::After || contents.data.empty()) return std::nullopt;
  return contents;
}

std::optional<std::vector<std::string>> TunevexIIIUsbEncoder::Encode(const Contents& contents) const {
  auto printable = [](const std::string& line) {
    for (char c : line)
      if (c < protocol::kDfuFirstPrintable || c > protocol::kDfuLastPrintable) return false;
    return true;
  };
  std::vector<std::string> plain;
  if (!contents.notes.empty()) {
    plain.emplace_back(protocol::kNotesBegin);
    for (const std::string& note : contents.notes) {
      // A note equal to a marker would end or break its section when the file is decoded.
      if (!printable(note) || IsMarker(note)) return std::nullopt;
      plain.push_back(note);
    }
    plain.emplace_back(protocol::kNotesEnd);
  }
  if (contents.data.empty()) return std::nullopt;
  plain.emplace_back(protocol::kDataBegin);
  for (const std::string& line : contents.data) {
    // A good record holds only 'S' and hex digits, so it needs no separate printable test.
    if (!ParseSRecord(line)) return std::nullopt;
    plain.push_back(line);
  }
  plain.emplace_back(protocol::kDataEnd);
  char seed[16];
  std::snprintf(seed, sizeof seed, "%08X", static_cast<unsigned>(seed_));
  std::vector<std::string> file{seed};
  for (std::size_t i = 0; i < plain.size(); ++i) file.push_back(EncipherLine(plain[i], i + 1));
  return file;
}

bool ReadFirmwareLines(const std::string& path, std::vector<std::string>* lines) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  // Binary mode leaves CR LF untouched on every platform, and the loop strips the CR itself.
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  lines->clear();
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines->push_back(std::move(line));
  }
  // Reaching the end of the file sets the eof and fail bits but not bad, so only a real read error
  // returns false; the lines read until then stay in the vector.
  return !in.bad();
}

// Works bit by bit from the highest bit, the cast dropping the bit shifted out. The ASCII bytes
// "123456789" give 0x29B1, and a count of 0 returns the start value.
std::uint16_t BmwLoaderGuard(const std::uint8_t* identity, std::size_t count) {
  std::uint16_t crc = protocol::kBmwGuardStart;
  for (std::size_t i = 0; i < count; ++i) {
    crc = static_cast<std::uint16_t>(crc ^ (identity[i] << 8));
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ protocol::kBmwGuardPolynomial : crc << 1);
  }
  return crc;
}

// The type goes in as a number, not as its ASCII digit: "S9030000FC" becomes 09 03 00 00 FC.
std::optional<std::vector<std::uint8_t>> BmwFirmwareRecord(const std::string& line) {
  const std::optional<SRecord> record = ParseSRecord(line);
  if (!record) return std::nullopt;
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(record->type)};
  bytes.insert(bytes.end(), record->bytes.begin(), record->bytes.end());
  return bytes;
}

}  // namespace talmik7::tunevex
