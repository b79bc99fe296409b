// A folder's entries read once, in a fixed order, for the naming and
// renumbering rules: they decide on a snapshot, never on a listing that
// changes under them while they rename.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talmik7 {

struct FolderEntry {
  std::string name;            // without the folder
  bool isFolder = false;       // following symbolic links
  std::int64_t lastWrite = 0;  // nanoseconds since the epoch
};

// Every entry but "." and "..", sorted by name without regard to letter case
// (then byte by byte), so "found first" means the same on every file system.
// A folder that does not exist or cannot be listed gives no entries.
std::vector<FolderEntry> SnapshotFolder(const std::string& folder);

// Name order without regard to ASCII letter case; equal names then by bytes.
bool NameLess(const std::string& a, const std::string& b);
// Names equal without regard to ASCII letter case.
bool SameName(const std::string& a, const std::string& b);

}  // namespace talmik7
