// What a trouble-code read of the motorcycle engine module brings back: four
// lists of codes with their descriptions (historic and current codes of the
// engine computer and of the turn-signal security module), the engine
// computer's identification and the acknowledgement of a clear.
//
// Descriptions come from "ODBII Diag Codes.txt" in the program's data
// folder: one "code=description" per line, looked up by the whole code.
//
// The module's polling thread fills the store while the dialogs wait on the
// GUI thread; every member takes the store's lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace talmik7::harley {

inline constexpr const char* kDescriptionFileName = "ODBII Diag Codes.txt";
inline constexpr const char* kUnknownCode = "Unknown Trouble Code";
inline constexpr const char* kCodeSeparator = " - ";

enum CodeList : int { kHistoricEcm = 0, kCurrentEcm = 1, kHistoricTssm = 2, kCurrentTssm = 3, kListCount = 4 };

class DiagTroubleCode {
 public:
  // Loads the description file of the program's data folder.
  DiagTroubleCode();
  // Loads the given description file (tests, other folders).
  explicit DiagTroubleCode(const std::string& descriptionFile);

  // True when the file was read; a missing file leaves the descriptions as they were.
  bool LoadDescriptions(const std::string& fileName);
  // The code of the bytes: two bytes as the engine computer sends them give
  // the system letter from their top two bits and four hexadecimal digits
  // (01 12 -> P0112, 41 23 -> C0123); other lengths give their bytes as
  // upper-case hexadecimal after "P" (at most 129 bytes).
  static std::string CodeText(const std::uint8_t* bytes, std::size_t count);
  bool AddCode(const std::uint8_t* bytes, std::size_t count, int list);
  // Adds "code - description" to the list (once); "P" is put before a code
  // that does not begin with a system letter. False for a list above 3.
  bool AddCodeText(std::string code, int list);
  // The description of the code, or the unknown-code text.
  std::string Describe(const std::string& code) const;
  std::size_t DescriptionCount() const;
  // The text a code without a description gets (translated by the dialog).
  void SetUnknownText(std::string text);

  // The bytes as text, zero bytes as spaces, trimmed; for identification 0
  // or 1 appended to (append set) or put before the old text.
  void SetInfoBlock(const std::uint8_t* bytes, std::size_t count, int which, bool append);
  std::string GetInfo(int which) const;
  // The list's entries in order; nothing for a number above 3.
  std::optional<std::vector<std::string>> GetList(int list) const;
  // A number of 4 or more empties all four.
  void ClearLists(int list);
  // A number of 2 or more empties both.
  void ClearInfo(int which);

  std::atomic<bool> cleared{false};

 private:
  mutable std::mutex lock_;
  std::set<std::string> lists_[kListCount];
  std::string info_[2];
  std::map<std::string, std::string> descriptions_;
  std::string unknown_ = kUnknownCode;
};

}  // namespace talmik7::harley
