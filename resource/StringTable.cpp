/*
 * Reads table files line by line into one map keyed by absolute id, and looks texts up there with
 * a fall-back to English. Parse may be called once per language on the same table, since the
 * offset keeps the languages' ids apart. A bad line costs only itself: ParseLine gives the reason,
 * Parse adds the line number and goes on. DecimalText stands apart with its own locked store.
 */
#include "resource/StringTable.h"

#include <charconv>
#include <map>
#include <mutex>

namespace talmik7::resource {

namespace {

// Carriage return counts as blank so that files with CRLF line ends are read too.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Reads one table line. Returns false with a reason when it is malformed;
// `hasText` is false for empty and comment lines.
bool ParseLine(std::string_view line, bool& hasText, std::int64_t& id, std::string& text, std::string& reason) {
  hasText = false;
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] == '#') return true;

  std::size_t digits = i;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == i) {
    reason = "no string id";
    return false;
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(line.data() + i, line.data() + digits, value);
  // The ec test catches numbers too long for 64 bits.
  if (ec != std::errc() || end != line.data() + digits || value > INT32_MAX) {
    reason = "string id out of range";
    return false;
  }
  // Without this limit, id 2500 in the English file would land on id 0 of the Japanese texts.
  if (value >= kLanguageIdSpan) {
    reason = "string id " + std::to_string(value) + " lies outside the language's ids 0 to " +
             std::to_string(kLanguageIdSpan - 1);
    return false;
  }
  i = digits;
  if (i == line.size() || !IsBlank(line[i])) {
    reason = "no blank after the string id";
    return false;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '"') {
    reason = "the text does not start with a double quote";
    return false;
  }
  ++i;

  std::string out;
  bool closed = false;
  while (i < line.size()) {
    char c = line[i++];
    if (c == '"') {
      closed = true;
      break;
    }
    // Other bytes are copied as they are. This suits UTF-8, where no byte of a multi-byte
    // character equals a quote or a backslash.
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    // A backslash at the very end leaves `closed` false, so the line is refused for its missing
    // quote.
    if (i == line.size()) break;
    char e = line[i++];
    switch (e) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 't':
        out.push_back('\t');
        break;
      default:
        reason = std::string("unknown escape \\") + e;
        return false;
    }
  }
  if (!closed) {
    reason = "the text has no closing double quote";
    return false;
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i != line.size()) {
    reason = "characters after the closing double quote";
    return false;
  }
  // The results are set only here, so a refused line leaves `id` and `text` untouched.
  hasText = true;
  id = value;
  text = std::move(out);
  return true;
}

}  // namespace

void StringTable::Parse(std::string_view file, std::int32_t offset, std::vector<std::string>* errors) {
  std::size_t lineNo = 0;
  std::size_t pos = 0;
  while (pos < file.size()) {
    std::size_t eol = file.find('\n', pos);
    // A last line without a line feed ends at the end of the file; `pos` then passes the size and
    // the loop stops.
    if (eol == std::string_view::npos) eol = file.size();
    std::string_view line = file.substr(pos, eol - pos);
    pos = eol + 1;
    // Blank and comment lines count too, so the number in a message is the line's place in the
    // file.
    ++lineNo;

    bool hasText = false;
    std::int64_t id = 0;
    std::string text;
    std::string reason;
    if (!ParseLine(line, hasText, id, text, reason)) {
      if (errors) errors->push_back("line " + std::to_string(lineNo) + ": " + reason);
      continue;
    }
    if (!hasText) continue;
    // emplace() leaves an existing entry alone, so the first text wins, even an empty one. Id 12
    // of the German file is stored as 7512.
    auto [it, added] = texts_.emplace(id + offset, std::move(text));
    if (!added && errors) {
      errors->push_back("line " + std::to_string(lineNo) + ": string id " + std::to_string(id) + " given twice");
    }
  }
}

const std::string* StringTable::Find(std::int64_t id) const {
  auto it = texts_.find(id);
  // An empty text counts as missing, so that Lookup goes on to the English one.
  if (it == texts_.end() || it->second.empty()) return nullptr;
  return &it->second;
}

const std::string* StringTable::Lookup(std::int64_t id, std::int64_t offset) const {
  if (const std::string* text = Find(id + offset)) return text;
  return Find(id);
}

// The returned pointer lasts because map nodes do not move and no entry is erased or changed. The
// store grows by one entry for each new id.
const char* DecimalText(std::int64_t id) {
  static std::mutex lock;
  static std::map<std::int64_t, std::string> numbers;
  std::lock_guard<std::mutex> guard(lock);
  auto it = numbers.find(id);
  if (it == numbers.end()) it = numbers.emplace(id, std::to_string(id)).first;
  return it->second.c_str();
}

}  // namespace talmik7::resource
