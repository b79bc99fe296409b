/*
 * Reads and writes the PID definitions as lines of comma text and decodes tuner frames into their
 * values. A line is split into numbered fields that fill a TPIDControl; the ninth is itself a
 * comma text giving the number format. ToText does the reverse, and the two must agree on field
 * positions for a saved list to load again. For a received frame, TakeFrame finds the definition's
 * bytes and DecodeValue turns them into a number or a single bit.
 */
#include "tuner/PIDList.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "FileOps.h"

namespace talmik7 {

namespace {

// NUL is not a blank: SplitCommaText reads NUL past the end of its text, and its loops over blanks
// stop there.
bool IsBlank(char c) { return c > 0 && static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',') return true;
  return false;
}

// A whole decimal or hexadecimal number, or nothing.
bool ParseInt(std::string_view text, int base, std::int64_t& out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // The sign is taken off by hand because the number is parsed as unsigned, so a second sign is
  // refused.
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return false;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The whole text must be used up and the magnitude fit 32 bits. "12x" fails, and so does "0x0C"
  // in base 16, since from_chars takes no prefix and stops at the x.
  if (error != std::errc() || end != text.data() + text.size() || value > 0xFFFFFFFFull) return false;
  out = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return true;
}

bool ParseNumber(const std::string& text, float& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = static_cast<float>(v);
  return true;
}

std::string WholeNumber(float v) {
  // Infinity stands for no value. It is written as an empty field, which ParseNumber refuses, so
  // FromFields sets infinity again. Other values are rounded, halves away from zero: 2.5 becomes
  // 3.
  if (!std::isfinite(v)) return "";
  return std::to_string(static_cast<long long>(std::llround(v)));
}

}  // namespace

// Blanks separate fields as well as commas do, so text with blanks needs quotes. The text a, "b,c"
// d, gives four fields: a, then b,c, then d, then an empty one for the closing comma. A quote that
// is never closed takes the rest of the text.
std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  while (IsBlank(at(p))) ++p;
  while (p < text.size() && at(p) != '\0') {
    std::string field;
    if (at(p) == '"') {
      ++p;
      while (p < text.size()) {
        if (text[p] == '"') {
          // A doubled quote inside quotes is one quote character; a single one ends the field.
          if (at(p + 1) == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += text[p++];
      }
    } else {
      while (p < text.size() && static_cast<unsigned char>(text[p]) > ' ' && text[p] != ',') field += text[p++];
    }
    fields.push_back(std::move(field));
    while (IsBlank(at(p))) ++p;
    if (at(p) == ',') {
      // The loop ends with the text, so the empty field after a final comma is added here.
      if (p + 1 >= text.size()) fields.emplace_back();
      do ++p;
      while (IsBlank(at(p)));
    }
  }
  return fields;
}

std::string JoinCommaText(const std::vector<std::string>& fields) {
  // Written as an empty string, one empty field would be split into no fields at all.
  if (fields.size() == 1 && fields[0].empty()) return "\"\"";
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (!NeedsQuotes(f)) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

void TPIDControl::FromFields(const std::vector<std::string>& fields) {
  // Everything is reset first, so a short line leaves defaults and nothing of an earlier
  // definition. The byte size is not part of the line: it stays 0 until the tuner is asked.
  name.clear();
  pid = kNoPid;
  bit = kNoBit;
  for (auto& t : texts4to8) t.clear();
  for (auto& t : texts11to14) t.clear();
  description.clear();
  hasFormat = supported = selected = false;
  isSigned = false;
  sizeCode = -1;
  exponent = kNoExponent;
  number15 = number16 = std::numeric_limits<float>::infinity();
  byteSize = 0;
  const std::size_t n = std::min(fields.size(), kFieldCount);
  for (std::size_t k = n; k >= 1; --k) {
    const std::string& f = fields[k - 1];
    std::int64_t v = 0;
    switch (k) {
      case 1:
        name = f;
        break;
      case 2:
        // Hexadecimal, without prefix. Text that is no number, or one outside 0 to 0xFFFF, becomes
        // kNoPid.
        pid = ParseInt(f, 16, v) && v >= 0 && v <= 0xFFFF ? static_cast<std::uint16_t>(v) : kNoPid;
        break;
      case 3:
        bit = ParseInt(f, 10, v) && v >= 0 && v <= 0xFFFF ? static_cast<std::uint16_t>(v) : kNoBit;
        break;
      case 4:
      case 5:
      case 6:
      case 7:
      case 8:
        texts4to8[k - 4] = f;
        break;
      case 9:
        hasFormat = ParseFormat(f);
        break;
      case 10:
        description = f;
        break;
      case 11:
      case 12:
      case 13:
      case 14:
        texts11to14[k - 11] = f;
        break;
      case 15:
        if (!ParseNumber(f, number15)) number15 = std::numeric_limits<float>::infinity();
        break;
      case 16:
        if (!ParseNumber(f, number16)) number16 = std::numeric_limits<float>::infinity();
        break;
      case 21:
        supported = ParseInt(f, 10, v) && v != 0;
        break;
      case 22:
        selected = ParseInt(f, 10, v) && v != 0;
        break;
      default:
        break;  // 17 to 20 are not used
    }
  }
}

// "2,W,S" means exponent 2, two bytes, signed. An unknown size letter leaves the size code at -1,
// which DecodeValue turns into 0. An empty format returns false, and the definition then stands
// for a single bit.
bool TPIDControl::ParseFormat(std::string_view format) {
  const std::vector<std::string> items = SplitCommaText(format);
  isSigned = false;
  sizeCode = -1;
  exponent = kNoExponent;
  if (items.empty()) return false;
  std::int64_t v = 0;
  exponent = ParseInt(items[0], 10, v) && v >= 0 && v < 0xFFFF ? static_cast<std::uint16_t>(v) : kNoExponent;
  if (items.size() > 1) {
    if (items[1] == "B")
      sizeCode = 1;
    else if (items[1] == "W")
      sizeCode = 2;
    else if (items[1] == "D")
      sizeCode = 4;
  }
  if (items.size() > 2) isSigned = items[2] == "S";
  return true;
}

std::string TPIDControl::ToText() const {
  // Index = field number - 1. Fields 17 to 20 stay empty but keep their places, so that supported
  // and selected land in 21 and 22.
  std::vector<std::string> f(kFieldCount);
  f[0] = name;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", pid);
  f[1] = hex;
  f[2] = std::to_string(bit);
  for (std::size_t i = 0; i < 5; ++i) f[3 + i] = texts4to8[i];
  if (hasFormat) {
    const char* size = sizeCode == 1 ? "B" : sizeCode == 2 ? "W" : sizeCode == 4 ? "D" : "";
    // The format's own commas make the outer JoinCommaText quote it, so it comes back as one
    // field.
    f[8] =
        JoinCommaText({exponent == kNoExponent ? std::string() : std::to_string(exponent), size, isSigned ? "S" : "U"});
  }
  f[9] = description;
  for (std::size_t i = 0; i < 4; ++i) f[10 + i] = texts11to14[i];
  f[14] = WholeNumber(number15);
  f[15] = WholeNumber(number16);
  f[20] = supported ? "1" : "0";
  f[21] = selected ? "1" : "0";
  return JoinCommaText(f);
}

float TPIDControl::DecodeValue(std::uint32_t raw) const {
  // Without a format the value is one bit, counted from the lowest: raw 0x05 gives 1 for bit 2 and
  // 0 for bit 1. A bit beyond the received bytes gives 0.
  if (!hasFormat) return bit < 8u * byteSize && ((raw >> bit) & 1u) != 0 ? 1.0f : 0.0f;
  double v = 0.0;
  switch (sizeCode) {
    case 1:
      v = isSigned ? static_cast<std::int8_t>(raw & 0xFF) : static_cast<double>(raw & 0xFF);
      break;
    case 2:
      // The narrowing cast brings in the sign: raw 0xFFFE is -2 when signed and 65534 when not.
      v = isSigned ? static_cast<std::int16_t>(raw & 0xFFFF) : static_cast<double>(raw & 0xFFFF);
      break;
    case 4:
      v = isSigned ? static_cast<std::int32_t>(raw) : static_cast<double>(raw);
      break;
    default:
      return 0.0f;
  }
  // Divides by 2 to the exponent: -2 with exponent 2 becomes -0.5.
  if (exponent != kNoExponent) v = std::ldexp(v, -static_cast<int>(exponent));
  return static_cast<float>(v);
}

bool TPIDControl::TakeFrame(const FrameRecord& record) {
  const std::vector<std::uint8_t>& b = record.bytes;
  if (b.size() < 3 || b[0] != kFrameStart) return false;
  // The count byte may claim more than was received, so the smaller number holds. The size check
  // above makes data[0] readable even when the count is 0.
  const std::size_t length = std::min<std::size_t>(b[1], b.size() - 2);  // data bytes present
  const std::uint8_t* data = b.data() + 2;
  std::size_t start = 0;
  // Two layouts: a single frame carries the PID number, high byte first, and then the value; a
  // stream frame carries its frame number and then the values at their offsets. With offset 2 and
  // two bytes, start is 3 and five data bytes are needed.
  if (data[0] == kSingleFrameId) {
    if (length < 3 || static_cast<std::uint16_t>(data[1] << 8 | data[2]) != pid) return false;
    start = 3;
  } else {
    if (frameNumber == 0 || data[0] != frameNumber) return false;
    start = 1u + frameOffset;
  }
  if (byteSize < 1 || byteSize > 254 || start + byteSize > length) return false;
  std::uint32_t raw = 0;
  // High byte first: 0x12, 0x34 gives 0x1234. Up to here nothing is changed, so a refused frame
  // leaves the last value and its time.
  for (std::size_t i = 0; i < byteSize; ++i) raw = raw << 8 | data[start + i];
  stamp = record.tick;
  rawValue = raw;
  value = DecodeValue(raw);
  return true;
}

void TPIDList::LoadFromText(std::string_view text) {
  // Destroys the old definitions, so pointers obtained from Item() before a load must not be used
  // after it.
  items_.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto control = std::make_unique<TPIDControl>(line);
    // Lines that give no valid definition are dropped, and a later save does not write them back.
    if (control->Valid()) items_.push_back(std::move(control));
    at = end + 1;
  }
}

void TPIDList::LoadFromFile(const std::string& path) {
  std::string text;
  if (platform::ReadWholeFile(path, text) != 0) {
    // A file that cannot be read leaves an empty list, not the previous one.
    items_.clear();
    return;
  }
  LoadFromText(text);
}

std::string TPIDList::ToText() const {
  std::string text;
  for (const auto& item : items_) text += item->ToText() + "\r\n";
  return text;
}

bool TPIDList::SaveToFile(const std::string& path) const {
  const std::string text = ToText();
  return platform::ReplaceFile(path, text.data(), text.size(), S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH) == 0;
}

}  // namespace talmik7
