// The handheld tuner's PID definitions: one engine parameter per line of the
// text file "PredatorPIDs.txt", 22 comma-separated fields (name, PID in
// hexadecimal, bit, a format "exponent,size,sign", description, the
// supported and selected marks and fields kept as they were read). The
// list keeps the file's order; lines without a name or a valid PID are left
// out.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7 {

// The comma text of a line: fields separated by commas; a field with a
// space, comma, double quote or control character is quoted with inner
// quotes doubled; unquoted spaces also end a field on reading, spaces
// around commas are skipped, and a trailing comma gives an empty last field.
std::vector<std::string> SplitCommaText(std::string_view text);
std::string JoinCommaText(const std::vector<std::string>& fields);

// A received frame: the tick count (ms) of the read that brought it, then
// the frame from its start byte to its checksum.
struct FrameRecord {
  std::uint32_t tick = 0;
  std::vector<std::uint8_t> bytes;
};

class TPIDControl {
 public:
  static constexpr std::uint16_t kNoPid = 0xFFFF;
  static constexpr std::uint16_t kNoBit = 0xFFFF;
  static constexpr std::uint16_t kNoExponent = 0xFFFF;
  static constexpr std::size_t kFieldCount = 22;
  static constexpr std::uint8_t kSingleFrameId = 0x62;
  static constexpr std::uint8_t kFrameStart = 0x55;

  TPIDControl() { FromFields({}); }
  explicit TPIDControl(std::string_view line) { FromFields(SplitCommaText(line)); }

  void FromFields(const std::vector<std::string>& fields);
  // True when the format text holds at least one item; sets the sign, size and exponent.
  bool ParseFormat(std::string_view format);
  std::string ToText() const;
  float DecodeValue(std::uint32_t raw) const;
  // Takes this PID's value out of a frame that carries it.
  bool TakeFrame(const FrameRecord& record);

  bool Valid() const { return pid != kNoPid && !name.empty(); }

  std::uint32_t rawValue = 0;
  std::uint32_t stamp = 0;
  float value = std::numeric_limits<float>::infinity();
  std::uint8_t frameNumber = 0;  // 0: no stream slot
  std::uint8_t frameOffset = 0;
  std::string name;
  std::uint16_t pid = kNoPid;
  std::uint16_t bit = kNoBit;
  std::array<std::string, 5> texts4to8;
  bool hasFormat = false;
  std::string description;
  std::array<std::string, 4> texts11to14;
  float number15 = std::numeric_limits<float>::infinity();
  float number16 = std::numeric_limits<float>::infinity();
  bool supported = false;
  bool selected = false;
  bool isSigned = false;
  std::int16_t sizeCode = -1;  // 1, 2 or 4 bytes; -1 none
  std::uint16_t exponent = kNoExponent;
  std::uint8_t byteSize = 0;  // bytes in the stream; 0 not supported
};

class TPIDList {
 public:
  // Replaces the list with the file's lines; a missing file gives an empty list.
  void LoadFromFile(const std::string& path);
  void LoadFromText(std::string_view text);
  // One line per definition. False when the file could not be written whole
  // (the file then keeps what it held).
  bool SaveToFile(const std::string& path) const;
  std::string ToText() const;

  std::size_t Count() const { return items_.size(); }
  TPIDControl* Item(std::size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

 private:
  std::vector<std::unique_ptr<TPIDControl>> items_;
};

}  // namespace talmik7
