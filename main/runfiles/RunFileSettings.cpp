/*
 * Stores and reads the settings of the run-file tree and the recent lists of the graph. Reads go
 * through platform::ReadSettings and the tree's writes through platform::WriteSettings, both
 * handing an open Registry to a callback; WriteRecent instead works in a Registry that its caller
 * already has open. One class keeps mapped folders and the last folder under a key given to it,
 * while TRunFileSettings holds the choices in optionals that stay unset until ReadTreeChoices
 * finds a stored value.
 */
#include "runfiles/RunFileSettings.h"

#include "Registry.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"
#include "runfiles/QKTreeView.h"

namespace talmik7 {

using platform::Registry;
using settingskeys::kGraphKey;
using settingskeys::kTreeKey;

namespace {

constexpr const char* kDetailsValue = "DisplayDetails";
constexpr const char* kRecursiveValue = "RecursiveRenumbering";
constexpr const char* kShowHiddenValue = "ShowHidden";
constexpr const char* kSortByValue = "SortBy";

// Runs `write` only once the tree's key is open, so a key that cannot be opened drops the change
// without a call.
template <typename Write>
void WriteTreeValue(Write write) {
  platform::WriteSettings([&](Registry& reg) {
    if (reg.OpenKey(kTreeKey, true)) write(reg);
  });
}

// The same folder: the tree names a folder with or without its trailing slash.
bool SameFolder(const TTreeFolder& a, const TTreeFolder& b) {
  // One trailing slash is dropped, and the size test keeps the root whole: "/data/" becomes
  // "/data", but "/" stays "/".
  const auto bare = [](const std::string& path) {
    return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
  };
  return bare(a.Path) == bare(b.Path) && a.Mapped == b.Mapped && a.MappedName == b.MappedName;
}

// A count past any real list (a damaged or hostile value) is not used.
constexpr int kMaxMappedFolders = 1000;

class TRegistryTreeStore final : public TTreeSettingsStore {
 public:
  explicit TRegistryTreeStore(std::string key) : key_(std::move(key)) {}

  std::vector<TMappedFolder> ReadMaps() const override {
    std::vector<TMappedFolder> maps;
    platform::ReadSettings(key_, [&maps](const Registry& reg) {
      const int count = reg.ReadIntegerIn("Maps", 0, 0, kMaxMappedFolders);
      for (int n = 0; n < count; ++n) {
        const std::string nameKey = "MapName" + std::to_string(n);
        const std::string pathKey = "MapPath" + std::to_string(n);
        // A number that lacks its name or its path is passed over and the later ones are still
        // read, so the result can be shorter than the stored count.
        if (!reg.ValueExists(nameKey) || !reg.ValueExists(pathKey)) continue;
        maps.push_back({reg.ReadString(nameKey, ""), reg.ReadString(pathKey, "")});
      }
    });
    return maps;
  }

  // A settings file that cannot be written leaves the maps as they were
  // stored (the operator is told).
  void WriteMaps(const std::vector<TMappedFolder>& maps) override {
    platform::WriteSettings([&](Registry& reg) {
      if (!reg.OpenKey(key_, true)) return;
      // ReadMaps stops at this count, so entries left from a longer list are not read: going from
      // three maps to one leaves MapName1 and MapName2 stored but out of use.
      reg.WriteInteger("Maps", static_cast<int>(maps.size()));
      for (std::size_t n = 0; n < maps.size(); ++n) {
        reg.WriteString("MapName" + std::to_string(n), maps[n].Name);
        reg.WriteString("MapPath" + std::to_string(n), maps[n].Path);
      }
    });
  }

  std::optional<TTreeFolder> ReadFolder() const override {
    // Stays empty unless the callback runs; once it runs the folder is set, even if its values
    // were never stored.
    std::optional<TTreeFolder> folder;
    platform::ReadSettings(key_, [&folder](const Registry& reg) {
      folder = TTreeFolder{reg.ReadString("ExpansionPath", ""), reg.ReadBool("ExpansionMapped", false),
                           reg.ReadString("MappedName", "")};
    });
    return folder;
  }

  // The tree tells the folder it stands on each time it settles on it (also
  // as it opens at start-up); the file is written only when it changes.
  void WriteFolder(const TTreeFolder& folder) override {
    if (const std::optional<TTreeFolder> stored = ReadFolder(); stored && SameFolder(*stored, folder)) return;
    platform::WriteSettings([&](Registry& reg) {
      if (!reg.OpenKey(key_, true)) return;
      reg.WriteString("ExpansionPath", folder.Path);
      reg.WriteBool("ExpansionMapped", folder.Mapped);
      reg.WriteString("MappedName", folder.MappedName);
    });
  }

 private:
  std::string key_;
};

}  // namespace

std::shared_ptr<TTreeSettingsStore> MakeTreeSettingsStore(const std::string& key) {
  // Callers get a null store for an empty key and have to allow for it.
  if (key.empty()) return nullptr;
  return std::make_shared<TRegistryTreeStore>(key);
}

void TRunFileSettings::ReadTreeChoices() {
  platform::ReadSettings(kTreeKey, [this](const Registry& reg) {
    // Leaves `out` untouched when the value is missing, which keeps "never stored" apart from
    // "off"; a stored number other than 0 counts as on.
    auto flag = [&reg](const char* name, std::optional<bool>& out) {
      if (reg.ValueExists(name)) out = reg.ReadInteger(name, 0) != 0;
    };
    flag(kDetailsValue, Details);
    flag(kRecursiveValue, RecursiveRenumbering);
    flag(kShowHiddenValue, ShowHidden);
    // Only the low byte is kept, so 258 reads as 2 and -1 as 255. The result is not checked
    // against the known sort orders here.
    if (reg.ValueExists(kSortByValue)) SortBy = reg.ReadInteger(kSortByValue, 0) & 0xFF;
  });
}

void TRunFileSettings::WriteDetails(bool on) {
  WriteTreeValue([on](Registry& reg) { reg.WriteBool(kDetailsValue, on); });
}

void TRunFileSettings::WriteRecursiveRenumbering(bool on) {
  WriteTreeValue([on](Registry& reg) { reg.WriteBool(kRecursiveValue, on); });
}

void TRunFileSettings::WriteShowHidden(bool on) {
  WriteTreeValue([on](Registry& reg) { reg.WriteBool(kShowHiddenValue, on); });
}

void TRunFileSettings::WriteSortBy(int method) {
  WriteTreeValue([method](Registry& reg) { reg.WriteInteger(kSortByValue, method); });
}

void TRunFileSettings::WriteRecent(Registry& reg) const {
  if (!reg.OpenKey(kGraphKey, true)) return;
  // Entries are numbered from 1, so OldDir1 is RecentDirs[0], the oldest. The unsigned counter
  // stops at 1 and never wraps, and an empty list writes nothing.
  for (std::size_t i = RecentDirs.size(); i >= 1; --i) reg.WriteString("OldDir" + std::to_string(i), RecentDirs[i - 1]);
  for (std::size_t i = RecentFiles.size(); i >= 1; --i)
    reg.WriteString("OldFile" + std::to_string(i), RecentFiles[i - 1]);
}

}  // namespace talmik7
