// User levels: sets of feature flags that decide which advanced commands of
// the main window are offered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talmik7::shell {

class TUserLevel {
 public:
  std::uint8_t GraphProperties = 1;
  std::uint8_t Negative = 1;
  std::uint8_t Cursor = 1;
  std::uint8_t Spare1 = 1;
  std::uint8_t Magnifier = 1;
  std::uint8_t Tree = 1;
  std::uint8_t ZoomAndPan = 1;
  std::uint8_t ResetColours = 0;
  std::uint8_t BlackAndWhite = 0;
  std::uint8_t Spare2 = 0;
  std::uint8_t EditMode = 0;
  std::uint8_t PID = 0;
  std::uint8_t TorqueCalibration = 0;
  std::string Name;
  std::string Hint;

  // Every flag set to `on`.
  void SetAll(bool on);
};

class TUserLevelSet {
 public:
  TUserLevelSet();
  ~TUserLevelSet();
  TUserLevelSet(const TUserLevelSet&) = delete;
  TUserLevelSet& operator=(const TUserLevelSet&) = delete;

  // The two levels (Novice, Advanced) with names and hints in the current
  // language; false when they could not be made (the set is then empty).
  bool Build();
  void Clear();

  int Current = 1;
  int Count() const { return static_cast<int>(levels_.size()); }
  // Null for an index out of range.
  TUserLevel* Level(int index) const;

 private:
  std::vector<std::unique_ptr<TUserLevel>> levels_;
};

}  // namespace talmik7::shell
