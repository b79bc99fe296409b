// The dyno's holder of one measure: forwards every operation to it and
// keeps the slot object the measure was made on.
#pragma once

#include <memory>

#include "dyno/measures/Measure.h"

namespace talmik7 {

class Lego;

// With nothing held, the queries answer 0 or false and the run calls do nothing, so a caller needs
// no check of its own. The fresh mark behind GetValue lives in the held measure, not here.
class Method : public pMeasure {
 public:
  // The slot is kept as a plain pointer and never deleted here.
  explicit Method(Lego* slot) : slot_(slot) {}
  // Takes ownership; the measure held before is destroyed, so pointers obtained from held() end
  // with it.
  void Hold(std::unique_ptr<pMeasure> measure) { held_ = std::move(measure); }
  pMeasure* held() const { return held_.get(); }
  Lego* slot() const { return slot_; }

  std::uint32_t GetId() override { return held_ ? held_->GetId() : 0; }
  void ResetRun() override {
    if (held_) held_->ResetRun();
  }
  void BeginRun() override {
    if (held_) held_->BeginRun();
  }
  void EndRun() override {
    if (held_) held_->EndRun();
  }
  // False when empty, unlike an unsaved Measure, whose WriteBlock answers true without writing.
  // Ask IsSaved first to tell the two apart.
  bool WriteBlock() override { return held_ && held_->WriteBlock(); }
  bool IsSaved() override { return held_ && held_->IsSaved(); }
  bool IsCounted() override { return held_ && held_->IsCounted(); }
  bool IsFlag3() override { return held_ && held_->IsFlag3(); }
  std::uint16_t GetSampleCount() override { return held_ ? held_->GetSampleCount() : 0; }
  double GetParameter(int index) override { return held_ ? held_->GetParameter(index) : 0.0; }
  double Compute() override { return held_ ? held_->Compute() : 0.0; }
  double GetValue() override { return held_ ? held_->GetValue() : 0.0; }
  bool HasSource() override { return held_ && held_->HasSource(); }
  std::uint8_t IsEnabled() override { return held_ ? held_->IsEnabled() : 0; }

 private:
  Lego* slot_;
  std::unique_ptr<pMeasure> held_;
};

}  // namespace talmik7
