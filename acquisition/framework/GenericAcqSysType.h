// The generic acquisition system (type code 1): no channels, does nothing,
// reports success.
#pragma once

#include "AcqSysType.h"

namespace talmik7 {

// A system without channels whose every operation does nothing and succeeds.
class IdleAcqSysType : public AcqSysType {
 public:
  void Reset() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  std::int16_t Connect(const std::uint8_t*) override { return 0; }
  std::int32_t Update() override { return 0; }

 protected:
  explicit IdleAcqSysType(AcqRunFile* owner) : AcqSysType(owner) {}
};

class GenericAcqSysType : public IdleAcqSysType {
 public:
  explicit GenericAcqSysType(AcqRunFile* owner);
};

}  // namespace talmik7
