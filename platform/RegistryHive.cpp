// The text form of a hive file: quoting, escaped key paths, value lines,
// parsing and writing a whole hive.
#include "RegistryHive.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace talmik7::platform::registryhive {

namespace {

// ---- text form ----

std::string Quote(const std::string& s) {
  std::string out = "\"";
  // The loop takes bytes as unsigned, so those from 0x80 up, such as UTF-8 text, fail the c < 0x20
  // test and are copied unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        // Parse splits the text at line feeds before it looks at quotes, so a raw one inside a
        // value would cut its line in two.
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          // Two digits with a leading zero, because Unquote reads exactly two after \x: byte 0x01
          // becomes \x01.
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Key lines cannot use the backslash escapes of quoted names (the backslash
// separates keys), so control characters and '%' in key names are written
// as %XX.
std::string EscapeKeyPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (unsigned char c : path) {
    // Without escaping '%' itself, a key named "%41" would come back as "A"; it is written as
    // "%2541".
    if (c < 0x20 || c == 0x7F || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string UnescapeKeyPath(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it stays as it is. Decoded text is not scanned again, so
    // "%2541" gives "%41" and stops there.
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Parses a quoted string starting at s[pos] == '"'; leaves pos after the closing quote.
bool Unquote(const std::string& s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c != '\\') {
      out += c;
      continue;
    }
    if (pos >= s.size()) return false;
    char e = s[pos++];
    switch (e) {
      case '\\':
        out += '\\';
        break;
      case '"':
        out += '"';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x': {
        if (pos + 2 > s.size()) return false;
        int h = HexDigit(s[pos]), l = HexDigit(s[pos + 1]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        pos += 2;
        break;
      }
      default:
        return false;
    }
  }
  return false;
}

// Fills v step by step, so after false it may hold a name or part of the data and must be
// discarded, as Parse does. The line must not be empty, since line[0] is read unchecked.
bool ParseValueLine(const std::string& line, Value& v) {
  std::size_t pos = 0;
  if (line[0] == '@') {
    v.name.clear();
    pos = 1;
  } else if (!Unquote(line, pos, v.name)) {
    return false;
  }
  if (pos >= line.size() || line[pos] != '=') return false;
  ++pos;
  // With nothing after '=', pos equals the size; line[pos] then reads the string's terminating
  // zero, no form matches and the line is refused.
  if (line[pos] == '"') {
    std::size_t p = pos;
    if (!Unquote(line, p, v.text) || p != line.size()) return false;
    v.type = RegDataType::String;
    return true;
  }
  if (line.compare(pos, 6, "dword:") == 0) {
    pos += 6;
    // One to eight digits, so d cannot overflow its 32 bits. Short forms are accepted: "dword:1f"
    // gives 1 * 16 + 15 = 31.
    if (pos == line.size() || line.size() - pos > 8) return false;
    std::uint32_t d = 0;
    for (; pos < line.size(); ++pos) {
      int x = HexDigit(line[pos]);
      if (x < 0) return false;
      d = d * 16 + static_cast<std::uint32_t>(x);
    }
    v.type = RegDataType::Integer;
    v.dword = d;
    return true;
  }
  if (line.compare(pos, 4, "hex:") == 0) {
    pos += 4;
    v.type = RegDataType::Binary;
    v.bytes.clear();
    // n bytes take 3n - 1 characters with their commas: "0a,ff" is 5 long, and (5 + 1) / 3 = 2.
    v.bytes.reserve((line.size() - pos + 1) / 3);
    while (pos < line.size()) {
      if (pos + 2 > line.size()) return false;
      int h = HexDigit(line[pos]), l = HexDigit(line[pos + 1]);
      if (h < 0 || l < 0) return false;
      v.bytes.push_back(static_cast<std::uint8_t>(h * 16 + l));
      pos += 2;
      if (pos < line.size()) {
        // A comma must be followed by another byte, so "hex:0a," is refused, while a bare "hex:"
        // is a valid value of no bytes.
        if (line[pos] != ',' || pos + 1 == line.size()) return false;
        ++pos;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

int Parse(const std::string& text, HiveData& data) {
  int bad = 0;
  Key* key = nullptr;
  std::string line;
  bool first = true;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    line.assign(text, start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first) {
      first = false;
      // The header is not required: any other first line is parsed like the rest.
      if (line == kHeader) continue;
    }
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      if (line.size() < 2 || line.back() != ']') {
        ++bad;
        // Without this, values below an unreadable key line would land in the key before it. They
        // are counted as bad instead, until the next good key line.
        key = nullptr;
        continue;
      }
      key = &data.Create(CleanPath(UnescapeKeyPath(line.substr(1, line.size() - 2))));
      continue;
    }
    Value v;
    if (!key || !ParseValueLine(line, v)) {
      ++bad;
      continue;
    }
    key->Put(std::move(v));
  }
  return bad;
}

std::string Serialise(HiveData& data) {
  std::string out = std::string(kHeader) + "\n";
  for (auto it = data.keys.begin(); it != data.keys.end(); ++it) {
    const Key& key = it->second;
    // A key without values is implied by any key below it.
    if (key.values.empty()) {
      auto next = std::next(it);
      // Just the next entry is looked at; when a child stands further on, the key gets a line of
      // its own, which loses nothing. The root without values needs no line.
      if (it->first.empty() || (next != data.keys.end() && StartsWith(next->first, it->first + '\\'))) continue;
    }
    out += "\n[\\" + EscapeKeyPath(key.path) + "]\n";
    for (const Value& v : key.values) {
      // A value really named "@" is written in quotes, so it stays distinct from the empty name.
      out += v.name.empty() ? std::string("@") : Quote(v.name);
      out += '=';
      switch (v.type) {
        case RegDataType::Integer: {
          char buf[16];
          std::snprintf(buf, sizeof buf, "dword:%08x", v.dword);
          out += buf;
          break;
        }
        case RegDataType::String:
          out += Quote(v.text);
          break;
        // A type other than Integer and String goes out as hex, and so comes back as Binary.
        default: {
          static const char kHex[] = "0123456789abcdef";
          out += "hex:";
          for (std::size_t i = 0; i < v.bytes.size(); ++i) {
            if (i) out += ',';
            out += kHex[v.bytes[i] >> 4];
            out += kHex[v.bytes[i] & 15];
          }
        }
      }
      out += '\n';
    }
  }
  return out;
}

}  // namespace talmik7::platform::registryhive
