/*
 * Reads lines, words, decimal numbers and raw bytes from one block of memory through a single
 * cursor, so text and binary parts can be mixed in the order they are stored. Each successful read
 * leaves the cursor just behind what it took. The text number readers share ReadNumber, and
 * ReadFloat32 builds on ReadBytes.
 */
#include "rundata/TextScanner.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

namespace talmik7 {

TextScanner::TextScanner(std::span<const std::uint8_t> bytes, std::size_t pos) : bytes_(bytes) { Seek(pos); }

// The terminator stays in the line. A line cut by maxBytes continues with the next call: with a
// limit of 3, "ab\r\n" comes back as "ab\r" and then "\n".
bool TextScanner::GetLine(std::string& line, std::size_t maxBytes, LineEnd end) {
  line.clear();
  if (AtEnd() || maxBytes == 0) return false;
  while (!AtEnd() && line.size() < maxBytes) {
    const char c = static_cast<char>(bytes_[pos_++]);
    line += c;
    if (c == '\n') break;
    // A CR directly before LF does not end the line, so CR LF counts as one ending.
    if (c == '\r' && end == LineEnd::LineFeedOrBareCr && (AtEnd() || bytes_[pos_] != '\n')) break;
  }
  return true;
}

// The marker must include the line's terminator, since GetLine keeps it. Without a match the rest
// of the input is used up.
bool TextScanner::SkipPastLine(std::string_view marker, std::size_t maxBytes, LineEnd end) {
  std::string line;
  while (GetLine(line, maxBytes, end))
    if (line == marker) return true;
  return false;
}

// Tab to CR includes the line ends, so words and numbers are also found on later lines.
bool TextScanner::IsSpace(std::uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void TextScanner::SkipSpace() {
  while (!AtEnd() && IsSpace(bytes_[pos_])) ++pos_;
}

bool TextScanner::ReadWord(std::string& word) {
  word.clear();
  SkipSpace();
  while (!AtEnd() && !IsSpace(bytes_[pos_])) word += static_cast<char>(bytes_[pos_++]);
  return !word.empty();
}

template <class T>
bool TextScanner::ReadNumber(T& v) {
  SkipSpace();
  const char* first = reinterpret_cast<const char*>(bytes_.data()) + pos_;
  const char* last = reinterpret_cast<const char*>(bytes_.data()) + bytes_.size();
  // The plus is skipped only when no minus follows; otherwise "+-5" would pass as -5.
  const char* start = first;
  // from_chars takes a minus sign but not a plus sign.
  if (start < last && *start == '+' && last - start > 1 && *(start + 1) != '-') ++start;
  T value{};
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(start, last, value, std::chars_format::general);
  } else {
    r = std::from_chars(start, last, value, 10);
  }
  // No number here: v is untouched, but the cursor stays behind the skipped space.
  if (r.ptr == start) return false;
  if (r.ec == std::errc::result_out_of_range) {
    // A number too large for its type: skip it and keep the type's limit.
    if constexpr (std::is_floating_point_v<T>) {
      value = *start == '-' ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
    } else {
      value = *start == '-' ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    }
  } else if (r.ec != std::errc()) {
    return false;
  }
  // Counted from first, not start, so that a skipped plus is included: "+12" advances by 3.
  pos_ += static_cast<std::size_t>(r.ptr - first);
  v = value;
  return true;
}

bool TextScanner::ReadInt16(std::int16_t& v) {
  std::int32_t wide = 0;
  if (!ReadInt(wide)) return false;
  // Keeps the low 16 bits instead of clamping: 40000 becomes -25536.
  v = static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(wide)));
  return true;
}

bool TextScanner::ReadInt(std::int32_t& v) { return ReadNumber(v); }
bool TextScanner::ReadFloat(float& v) { return ReadNumber(v); }
bool TextScanner::ReadDouble(double& v) { return ReadNumber(v); }

bool TextScanner::ReadByte(std::uint8_t& b) {
  if (AtEnd()) return false;
  b = bytes_[pos_++];
  return true;
}

bool TextScanner::ReadFloat32(float& v) {
  std::uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  // Assembled low byte first whatever the host's byte order: 00 00 80 3F gives 1.0.
  const std::uint32_t bits =
      std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
  std::memcpy(&v, &bits, sizeof v);
  return true;
}

bool TextScanner::ReadBytes(std::uint8_t* out, std::size_t n) {
  // All or nothing: a short rest leaves the cursor and out unchanged.
  if (Remaining() < n) return false;
  std::memcpy(out, bytes_.data() + pos_, n);
  pos_ += n;
  return true;
}

}  // namespace talmik7
