// The settings of the files and runs commands, read and written here only:
// the tree's choices (details, recursive renumbering, hidden entries, sort
// order), its mapped folders and last folder under the tree's key, the
// recent run files and folders of the Reopen menu under the graph's key.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace talmik7::platform {
class Registry;
}

namespace talmik7 {

class TTreeSettingsStore;

// The store of a tree's mapped folders and last folder under `key` of the
// settings ("Maps", "MapName<n>", "MapPath<n>", "ExpansionPath",
// "ExpansionMapped", "MappedName").
std::shared_ptr<TTreeSettingsStore> MakeTreeSettingsStore(const std::string& key);

struct TRunFileSettings {
  // The tree's choices; unset when never stored (the window's state stands).
  std::optional<bool> Details;
  std::optional<bool> RecursiveRenumbering;
  std::optional<bool> ShowHidden;
  std::optional<int> SortBy;  // TSort
  // Newest last; filled when the graph's settings are read.
  std::vector<std::string> RecentFiles;
  std::vector<std::string> RecentDirs;

  // Reads the tree's choices.
  void ReadTreeChoices();
  // Each choice is stored as the operator makes it.
  static void WriteDetails(bool on);
  static void WriteRecursiveRenumbering(bool on);
  static void WriteShowHidden(bool on);
  static void WriteSortBy(int method);
  // The recent lists inside the window's commit of its settings.
  void WriteRecent(platform::Registry& reg) const;
};

}  // namespace talmik7
