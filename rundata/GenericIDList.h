// A list of names, each with an id from 0x8000 up, handed out in the order
// names are first met during the life of the process. Float channels of run
// files are numbered by it; the ids are not stored anywhere.
//
// Threads: every member takes the list's lock, so loads on several threads
// may number their channels at once; a name gets one id whichever thread
// meets it first.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace talmik7 {

class TGenericIDList {
 public:
  static constexpr std::uint32_t kFirstId = 0x8000;
  // Ids stay 16-bit: once 0xFFFF is handed out, further new names get
  // 0xFFFF too and are not kept.
  static constexpr std::uint32_t kLastId = 0xFFFF;

  TGenericIDList() = default;
  virtual ~TGenericIDList() = default;

  // The id of the name (compared byte for byte); a new id when it is not in the list.
  std::uint32_t FindOrAdd(const std::string& name);
  // Appends the name and returns its new id.
  std::uint32_t Add(const std::string& name);
  std::size_t Count() const;

 private:
  std::uint32_t AddLocked(const std::string& name);

  struct Node {
    std::string name;
    std::uint16_t id;
  };
  std::vector<Node> nodes_;
  std::uint32_t next_ = kFirstId;
  mutable std::mutex lock_;
};

// The run data library's list, created on first use and published as IDList.
// Creating it is serialised; releasing it (FreeSolmet32) must not overlap any
// other call into the library.
TGenericIDList& LibraryIDList();

}  // namespace talmik7
