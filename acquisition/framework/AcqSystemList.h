// The acquisition list: which acquisition systems the dyno object makes, in
// order, with the port text a system needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talmik7 {

struct AcqSystemEntry {
  static constexpr std::size_t kPortSize = 264;  // at most 263 characters

  AcqSystemEntry() = default;
  explicit AcqSystemEntry(std::uint32_t typeCode, std::string_view port = {}) : typeCode(typeCode) { SetPort(port); }

  // Cuts a longer text; false when it did.
  bool SetPort(std::string_view text);
  std::string Port() const;

  char port[kPortSize] = {};  // "com%d"; used by the torque converter only
  std::uint32_t typeCode = 0;
};

struct AcqSystemList {
  std::uint32_t count() const { return static_cast<std::uint32_t>(entries.size()); }

  std::vector<AcqSystemEntry> entries;
};

}  // namespace talmik7
