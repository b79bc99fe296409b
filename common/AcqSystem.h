// Holder of one acquisition system. The acquisition library makes one per
// entry of its acquisition list (its factory, MakeAcqSystem, gives the system
// of the entry's type code); TMakeRun lends the same holders to the main
// program, which reads them through the accessors below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AcqSysType.h"

namespace talmik7 {

class AcqSystem {
 public:
  // Holds a system made by the acquisition library's factory or elsewhere
  // (null: an empty holder).
  explicit AcqSystem(std::unique_ptr<AcqSysType> system);
  AcqSystem(const AcqSystem&) = delete;
  AcqSystem& operator=(const AcqSystem&) = delete;
  ~AcqSystem();

  // The held system, or null.
  AcqSysType* GetSystem() const { return system_.get(); }

  void SetEnabled(std::uint8_t value);
  void SetChecked(std::uint8_t value);
  // Null without a system or when the index is not below the count.
  THWChannel* GetChannel(std::uint32_t index) const;
  std::uint32_t GetChannelCount() const;
  bool IsEnabled() const;
  bool IsChecked() const;
  bool HasSettings() const;
  std::string GetName() const;

 private:
  std::unique_ptr<AcqSysType> system_;
};

}  // namespace talmik7
