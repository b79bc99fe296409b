// Holder of one acquisition system. The acquisition library makes one per
// entry of its acquisition list (the constructor is the factory by type
// code); TMakeRun lends the same holders to the main program, which reads
// them through the accessors below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AcqSysType.h"

namespace talmik7 {

struct AcqSystemEntry;

class AcqSystem {
 public:
  // The factory: makes the system class of the entry's type code with the
  // given owner. Never fails; a code without a class of its own (or a null
  // entry) gives a system that reports no channels and writes nothing.
  // Defined in the acquisition library.
  AcqSystem(Cpu* owner, const AcqSystemEntry* entry);
  // Holds a system made elsewhere (null: an empty holder).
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
