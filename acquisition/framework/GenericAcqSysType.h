// The generic acquisition system (type code 1): no channels, does nothing,
// reports success.
#pragma once

#include "AcqSysType.h"

namespace talmik7 {

class GenericAcqSysType : public AcqSysType {
 public:
  explicit GenericAcqSysType(Cpu* owner);

  void Reset() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override { return 0; }
  std::int32_t Update() override { return 0; }
};

}  // namespace talmik7
