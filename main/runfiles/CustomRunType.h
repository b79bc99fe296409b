// The operator's own run type: one two-letter type beside the standard
// ones, kept for the run information and the run configuration dialogs.
#pragma once

#include <string>

namespace talmik7 {

// "" when none is stored (or the stored one is unusable).
std::string ReadCustomRunType();
// Returns whether it was stored (a failure is shown to the operator).
bool SaveCustomRunType(const std::string& type);

// Where a dialog that offers the operator's own type finds it and keeps a new one.
class TCustomRunTypeStore {
 public:
  virtual ~TCustomRunTypeStore() = default;
  // "" when none is kept.
  virtual std::string Read() = 0;
  // Returns whether it was kept (a failure is shown to the operator).
  virtual bool Store(const std::string& type) = 0;
};

// The type in the program's settings.
class TCustomRunTypeSettings final : public TCustomRunTypeStore {
 public:
  std::string Read() override { return ReadCustomRunType(); }
  bool Store(const std::string& type) override { return SaveCustomRunType(type); }
};

}  // namespace talmik7
