// The dyno's holder of one control: forwards every operation to it and
// keeps copies of the control record's lists.
#pragma once

#include <memory>
#include <vector>

#include "dyno/controls/Control.h"

namespace talmik7 {

class Knob : public pControl {
 public:
  // The lists hold plain pointers that the class never deletes, so the modules and measures belong
  // to someone else and must outlive their use through it.
  Knob(std::vector<pModule*> modules, std::vector<pMeasure*> measures)
      : modules_(std::move(modules)), measures_(std::move(measures)) {}
  // Takes ownership and destroys a control held before; passing null empties the holder.
  void Hold(std::unique_ptr<Control> control) { held_ = std::move(control); }
  Control* held() const { return held_.get(); }
  const std::vector<pModule*>& modules() const { return modules_; }
  const std::vector<pMeasure*>& measures() const { return measures_; }

  void Update() override {
    if (held_) held_->Update();
  }
  void ResetRun() override {
    if (held_) held_->ResetRun();
  }
  void BeginRun() override {
    if (held_) held_->BeginRun();
  }
  void EndRun() override {
    if (held_) held_->EndRun();
  }
  // With nothing held there is no block to fail, so the answer is true, while IsSaved answers
  // false.
  bool WriteBlock() override { return !held_ || held_->WriteBlock(); }
  bool IsSaved() override { return held_ && held_->IsSaved(); }

 private:
  std::vector<pModule*> modules_;
  std::vector<pMeasure*> measures_;
  std::unique_ptr<Control> held_;
};

}  // namespace talmik7
