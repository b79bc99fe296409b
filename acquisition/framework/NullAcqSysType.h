// The system made for a type code without a class of its own: no channels,
// writes no blocks, does nothing.
#pragma once

#include "AcqSysType.h"

namespace talmik7 {

class NullAcqSysType : public AcqSysType {
 public:
  explicit NullAcqSysType(Cpu* owner);

  void Reset() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override { return 0; }
  std::int32_t Update() override { return 0; }
};

}  // namespace talmik7
