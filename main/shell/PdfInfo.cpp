/*
 * Finds a PDF's document information and makes a caption from its title. The path starts at the
 * file's end: the startxref offset leads to a cross-reference section, whose trailer names the
 * Info object and perhaps an older section, and the Info object's entry gives the byte offset of
 * its dictionary. Section offsets and object counts taken from the file are held against its size
 * before use.
 */
#include "PdfInfo.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

#include "Resource.h"

namespace talmik7::shell {

namespace {

// A line is read in chunks of this many bytes.
constexpr std::size_t kChunk = 32;
// The end of the file where "startxref" is looked for.
constexpr std::uint64_t kTailSize = 32;
// The shortest cross-reference entry line ("0000000000 00000 n" and its end).
constexpr std::uint64_t kShortestEntry = 19;
// A line longer than this is no line of a cross-reference table or an Info object.
constexpr std::size_t kLongestLine = 1 << 20;

// Empty parts are dropped, so runs of separators count as one. The parts are views into `text` and
// die when the line behind them is read anew.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(separators, start);
    const std::string_view part =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) parts.push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The whole text must be a number: "408" passes, "408>>" and "" fail. `n` may be written even on
// failure.
bool ToNumber(std::string_view text, std::int64_t& n) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  return error == std::errc() && end == text.data() + text.size();
}

// The digits a trailer value starts with ("408" of "408>>").
bool LeadingNumber(std::string_view text, std::int64_t& n) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  return digits > 0 && ToNumber(text.substr(0, digits), n);
}

bool SeekTo(std::istream& in, std::uint64_t offset) {
  // An earlier read that hit the end of the file leaves the fail bit set, and seekg would then do
  // nothing.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in);
}

}  // namespace

// A line ends at CR or CR LF; a lone LF stays in the text. On false, `line` still holds what was
// gathered up to the end of the file.
bool ReadPdfLine(std::istream& in, std::string& line) {
  line.clear();
  char chunk[kChunk];
  while (in) {
    const std::streampos start = in.tellg();
    in.read(chunk, kChunk);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got == 0) return false;
    const std::string_view bytes(chunk, got);
    const std::size_t cr = bytes.find('\r');
    if (cr != std::string_view::npos) {
      line.append(bytes.substr(0, cr));
      const std::size_t next = cr + 1 < got && bytes[cr + 1] == '\n' ? cr + 2 : cr + 1;
      // A short last chunk has set the fail bit though it held the CR; without clearing it the
      // seek back to the next line fails.
      in.clear();
      in.seekg(start + static_cast<std::streamoff>(next));
      return true;
    }
    const std::size_t zero = bytes.find('\0');
    // From a zero byte on, the rest of this chunk is dropped; reading goes on with the next chunk.
    line.append(bytes.substr(0, zero));
    if (line.size() > kLongestLine) return false;
  }
  return false;
}

// False means a malformed section header. A missing startxref or a broken chain returns true, with
// `info` at -1 or its entry possibly absent, so the caller must check both.
bool ReadPdfXref(std::istream& in, std::uint64_t size, int& info, std::vector<std::string>& entries) {
  entries.clear();
  info = -1;
  // No section can list more objects than the file has room for entries.
  const std::uint64_t mostObjects = size / kShortestEntry + 1;
  std::string tail(kTailSize, '\0');
  if (!SeekTo(in, size > kTailSize ? size - kTailSize : 0)) return true;
  in.read(tail.data(), static_cast<std::streamsize>(kTailSize));
  tail.resize(static_cast<std::size_t>(in.gcount()));
  constexpr std::string_view kStart = "startxref\r\n";
  const std::size_t at = tail.find(kStart);
  if (at == std::string::npos) return true;
  std::size_t digits = at + kStart.size();
  std::uint64_t pending = 0;
  bool hasPending = false;
  while (digits < tail.size() && tail[digits] >= '0' && tail[digits] <= '9') {
    pending = pending * 10 + static_cast<std::uint64_t>(tail[digits] - '0');
    hasPending = true;
    // Stopping once past the file size also keeps the sum from overflowing on a long row of
    // digits.
    if (pending > size) return true;
    ++digits;
  }
  std::set<std::uint64_t> read;
  std::string line;
  while (hasPending) {
    // Older sections are followed just until the Info object's entry is known.
    if (info >= 0) {
      if (static_cast<std::size_t>(info) >= entries.size()) break;
      if (!entries[static_cast<std::size_t>(info)].empty()) break;
    }
    // A chain that comes back to a section already read ends.
    if (pending >= size || !read.insert(pending).second) break;
    hasPending = false;
    if (!SeekTo(in, pending) || !ReadPdfLine(in, line) || line != "xref") break;
    bool trailer = false;
    while (ReadPdfLine(in, line)) {
      if (line == "trailer") {
        trailer = true;
        break;
      }
      const std::vector<std::string_view> parts = Split(line, " ");
      if (parts.size() < 2) continue;
      std::int64_t first = 0, count = 0;
      if (!ToNumber(parts[0], first) || !ToNumber(parts[1], count)) return false;
      // `first` is tested before the subtraction, which therefore cannot wrap. For a file of 1900
      // bytes mostObjects is 101, so a section starting at 100 may list one object.
      if (first < 0 || count < 0 || static_cast<std::uint64_t>(first) > mostObjects ||
          static_cast<std::uint64_t>(count) > mostObjects - static_cast<std::uint64_t>(first))
        return false;
      const auto end = static_cast<std::size_t>(first + count);
      if (entries.size() < end) entries.resize(end);
      // A header "408 2" fills entries 408 and 409, growing the list to 410.
      for (auto object = static_cast<std::size_t>(first); object < end; ++object) {
        if (!ReadPdfLine(in, line)) break;
        // The chain runs from newer to older sections, so an entry already filled is the current
        // one and stays.
        if (entries[object].empty()) entries[object] = line;
      }
    }
    if (!trailer || !ReadPdfLine(in, line)) break;
    // "<</Size 410/Prev 116/Info 408 0 R>>" splits into "<<", "Size", "410", "Prev", "116",
    // "Info", "408", "0", "R>>": each name is followed by its value.
    const std::vector<std::string_view> parts = Split(line, "/ ");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      std::int64_t value = 0;
      if (parts[i] == "Prev") {
        if (LeadingNumber(parts[i + 1], value)) {
          // Not checked here: the top of the loop ends the chain if this lies beyond the file.
          pending = static_cast<std::uint64_t>(value);
          hasPending = true;
        }
        ++i;
      } else if (parts[i] == "Info") {
        if (LeadingNumber(parts[i + 1], value) && static_cast<std::uint64_t>(value) <= mostObjects)
          info = static_cast<int>(value);
        ++i;
      }
    }
  }
  return true;
}

bool ReadPdfInfoDictionary(std::istream& in, std::uint64_t offset, std::vector<std::string>& list) {
  list.clear();
  std::string line;
  if (!SeekTo(in, offset)) return false;
  // The result is ignored on purpose of the last line: a dictionary ending the file without a CR
  // is still in `line`.
  ReadPdfLine(in, line);
  std::string_view text(line);
  // "408 0 obj<</Title(Report)>>" is cut down to "/Title(Report)". With no "<" on the line the
  // list stays empty, yet the call succeeds.
  const std::size_t open = text.find('<');
  text = open == std::string_view::npos ? std::string_view() : text.substr(open);
  while (!text.empty() && text.front() == '<') text.remove_prefix(1);
  const std::size_t close = text.rfind('>');
  if (close != std::string_view::npos) text = text.substr(0, close + 1);
  while (!text.empty() && text.back() == '>') text.remove_suffix(1);
  for (std::string_view part : Split(text, "/")) {
    std::string entry(part);
    const std::size_t paren = entry.find('(');
    // "Title(Report)" becomes "Title=Report", the form PdfDocumentCaption looks for.
    if (paren != std::string::npos) entry[paren] = '=';
    const std::size_t last = entry.rfind(')');
    if (last != std::string::npos) entry.resize(last);
    list.push_back(entry);
  }
  return true;
}

bool ReadPdfInfo(std::istream& in, std::uint64_t size, std::vector<std::string>& list) {
  list.clear();
  int info = -1;
  std::vector<std::string> entries;
  if (!ReadPdfXref(in, size, info, entries)) return false;
  if (info < 0 || static_cast<std::size_t>(info) >= entries.size()) return false;
  const std::vector<std::string_view> parts = Split(entries[static_cast<std::size_t>(info)], " ");
  std::int64_t offset = -1;
  // An entry "0000000017 00000 n" gives offset 17.
  if (parts.empty() || !ToNumber(parts[0], offset) || offset < 0) return false;
  return ReadPdfInfoDictionary(in, static_cast<std::uint64_t>(offset), list);
}

bool GetPdfInfo(const std::string& path, std::vector<std::string>& list) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  const std::uint64_t size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return ReadPdfInfo(in, size, list);
}

std::string PdfDocumentCaption(const std::string& path) {
  std::vector<std::string> list;
  if (!GetPdfInfo(path, list)) return StrId(2242, "Loading Error");
  // An empty title, "Title=" alone, counts as not found.
  for (const std::string& entry : list)
    if (entry.rfind("Title=", 0) == 0 && entry.size() > 6) return entry.substr(6);
  return StrId(2241, "Title Not Found ") + std::filesystem::path(path).filename().string();
}

}  // namespace talmik7::shell
