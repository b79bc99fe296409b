/*
 * Keeps the results of a trouble-code read and pairs each code with its description. Raw bytes
 * pass from AddCode through CodeText to AddCodeText, which looks up the description and files the
 * finished line in one of the lists. Descriptions are therefore needed before codes are added,
 * because stored lines are not rewritten later. Readers get copies made under the lock.
 */
#include "harley/DiagTroubleCodes.h"

#include "FileOps.h"
#include "Paths.h"
#include "framework/TroubleCode.h"

namespace talmik7::harley {

namespace {
constexpr std::size_t kMaxCodeBytes = 129;
bool HasSystemLetter(const std::string& code) {
  return !code.empty() && (code[0] == 'P' || code[0] == 'C' || code[0] == 'B' || code[0] == 'U');
}
std::string Trim(std::string text, const char* blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}
}  // namespace

DiagTroubleCode::DiagTroubleCode() : DiagTroubleCode(platform::FindDataFile(kDescriptionFileName)) {}

// The result is not looked at: without a readable file the map stays empty and Describe answers
// with unknown_.
DiagTroubleCode::DiagTroubleCode(const std::string& descriptionFile) { LoadDescriptions(descriptionFile); }

bool DiagTroubleCode::LoadDescriptions(const std::string& fileName) {
  std::string text;
  if (platform::ReadWholeFile(fileName, text) != 0) return false;
  // Filled without the lock and moved in at the end, so other threads see the old descriptions or
  // the new ones, never a half-read set.
  std::map<std::string, std::string> read;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(from, end - from);
    from = end + 1;
    // The first equals sign splits the line, so a description may hold more of them. "P0112 =
    // Text" with a carriage return at its end gives "P0112" and "Text".
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = Trim(line.substr(0, equals), " \t\r");
    if (name.empty()) continue;
    read.emplace(name, Trim(line.substr(equals + 1), " \t\r"));  // the first line of a code counts
  }
  std::lock_guard guard(lock_);
  descriptions_ = std::move(read);
  return true;
}

std::string DiagTroubleCode::CodeText(const std::uint8_t* bytes, std::size_t count) {
  if (count == 2) return FormatTroubleCode(static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]));
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < count && i < kMaxCodeBytes; ++i) {
    text.push_back(kHex[bytes[i] >> 4]);
    text.push_back(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

bool DiagTroubleCode::AddCode(const std::uint8_t* bytes, std::size_t count, int list) {
  return AddCodeText(CodeText(bytes, count), list);
}

bool DiagTroubleCode::AddCodeText(std::string code, int list) {
  if (!HasSystemLetter(code)) code = "P" + code;
  if (list < 0 || list >= kListCount) return false;
  // Describe takes lock_ itself and the mutex is not recursive, so this line has to stay above the
  // guard.
  const std::string entry = code + kCodeSeparator + Describe(code);
  std::lock_guard guard(lock_);
  // The set compares the whole line, so a code read again with the same description is listed
  // once.
  lists_[list].insert(entry);
  return true;
}

std::string DiagTroubleCode::Describe(const std::string& code) const {
  std::lock_guard guard(lock_);
  const auto found = descriptions_.find(code);
  return found == descriptions_.end() ? unknown_ : found->second;
}

std::size_t DiagTroubleCode::DescriptionCount() const {
  std::lock_guard guard(lock_);
  return descriptions_.size();
}

void DiagTroubleCode::SetUnknownText(std::string text) {
  std::lock_guard guard(lock_);
  // Affects later lookups; lines already in the lists keep the text they were built with.
  unknown_ = std::move(text);
}

void DiagTroubleCode::SetInfoBlock(const std::uint8_t* bytes, std::size_t count, int which, bool append) {
  if (which < 0 || which > 1) return;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text.push_back(bytes[i] == 0 ? ' ' : static_cast<char>(bytes[i]));
  // Each block is trimmed before it is joined, so "AB " followed by an appended " CD" reads
  // "ABCD".
  text = Trim(text, " ");
  std::lock_guard guard(lock_);
  info_[which] = append ? info_[which] + text : text + info_[which];
}

std::string DiagTroubleCode::GetInfo(int which) const {
  if (which < 0 || which > 1) return {};
  std::lock_guard guard(lock_);
  return info_[which];
}

std::optional<std::vector<std::string>> DiagTroubleCode::GetList(int list) const {
  // No value means a bad list number, while a valid list without codes gives an empty vector.
  if (list < 0 || list >= kListCount) return std::nullopt;
  std::lock_guard guard(lock_);
  return std::vector<std::string>(lists_[list].begin(), lists_[list].end());
}

void DiagTroubleCode::ClearLists(int list) {
  std::lock_guard guard(lock_);
  // A negative number empties all the lists too, and the test keeps the index below within the
  // array.
  if (list >= kListCount || list < 0) {
    for (auto& l : lists_) l.clear();
  } else {
    lists_[list].clear();
  }
}

void DiagTroubleCode::ClearInfo(int which) {
  std::lock_guard guard(lock_);
  if (which >= 2 || which < 0) {
    info_[0].clear();
    info_[1].clear();
  } else {
    info_[which].clear();
  }
}

}  // namespace talmik7::harley
