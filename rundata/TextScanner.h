// A read cursor over the bytes of a file that mixes text lines, numbers
// separated by white space and binary data (the M301 run files). It reads the
// way a C stream does with line and scanf-style reads: a line read stops after
// its line feed or after a byte limit, a number read skips white space first
// and consumes nothing more when no number stands there. Numbers always use a
// period, whatever the user's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace talmik7 {

class TextScanner {
 public:
  static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

  explicit TextScanner(std::span<const std::uint8_t> bytes, std::size_t pos = 0);

  std::size_t Pos() const { return pos_; }
  void Seek(std::size_t pos) { pos_ = pos < bytes_.size() ? pos : bytes_.size(); }
  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t Remaining() const { return bytes_.size() - pos_; }
  // The next byte without consuming it; -1 at the end.
  int Peek() const { return AtEnd() ? -1 : bytes_[pos_]; }

  // How a line ends: at its line feed only, or also at a carriage return
  // that no line feed follows (a bare CR).
  enum class LineEnd { LineFeed, LineFeedOrBareCr };

  // Up to maxBytes bytes, or through the first line end when that comes
  // first (the line end included). False when nothing is left.
  bool GetLine(std::string& line, std::size_t maxBytes = kNoLimit, LineEnd end = LineEnd::LineFeed);
  // Reads lines of at most maxBytes until one equals `marker` exactly; the
  // cursor then stands after it. False when the text ends first.
  bool SkipPastLine(std::string_view marker, std::size_t maxBytes, LineEnd end = LineEnd::LineFeed);

  // White space as the C locale knows it: space, tab, line feed, vertical
  // tab, form feed, carriage return.
  static bool IsSpace(std::uint8_t c);
  void SkipSpace();
  // The next run of bytes that are not white space. False at the end.
  bool ReadWord(std::string& word);
  // A decimal integer (optional sign and digits), kept in 16 bits.
  bool ReadInt16(std::int16_t& v);
  bool ReadInt(std::int32_t& v);
  bool ReadFloat(float& v);
  bool ReadDouble(double& v);

  bool ReadByte(std::uint8_t& b);
  // Four bytes as a little-endian float.
  bool ReadFloat32(float& v);
  // The next n bytes; false (nothing consumed) when fewer are left.
  bool ReadBytes(std::uint8_t* out, std::size_t n);

 private:
  template <class T>
  bool ReadNumber(T& v);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

}  // namespace talmik7
