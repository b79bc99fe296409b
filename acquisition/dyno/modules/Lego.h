// The dyno's object for one module slot: it asks the slot's identity, holds
// the module object of the matching class and forwards every operation to
// it (operations of an empty holder return 0 and do nothing).
#pragma once

#include <memory>

#include "dyno/modules/Module.h"

namespace talmik7 {

class Lego : public pModule {
 public:
  // Runs the slot's identity query; the module is not made yet.
  Lego(Cpu* cpu, std::uint8_t slot);
  // The holder and, inside it, a module of the class of the type id found.
  static std::unique_ptr<Lego> Make(Cpu* cpu, std::uint8_t slot);

  void Hold(std::unique_ptr<pModule> module) { held_ = std::move(module); }
  pModule* held() const { return held_.get(); }
  // The identity this holder's own query found.
  std::uint8_t QueriedTypeId() const { return typeId_; }
  std::uint8_t QueriedRevision() const { return revision_; }

  std::uint8_t GetSlot() override { return held_ ? held_->GetSlot() : 0; }
  std::uint8_t GetRevision() override { return held_ ? held_->GetRevision() : 0; }
  std::uint8_t GetTypeId() override { return held_ ? held_->GetTypeId() : 0; }
  void ResetRun() override {
    if (held_) held_->ResetRun();
  }
  void BeginRun() override {
    if (held_) held_->BeginRun();
  }
  void EndRun() override {
    if (held_) held_->EndRun();
  }
  bool WriteIdentity() override { return held_ && held_->WriteIdentity(); }
  bool WriteBytes(std::size_t n, const void* b) override { return held_ && held_->WriteBytes(n, b); }
  bool ReadBytes(std::size_t n, void* b) override { return held_ && held_->ReadBytes(n, b); }
  std::uint16_t GetFullScale(std::uint8_t ch) override { return held_ ? held_->GetFullScale(ch) : 0; }
  double GetTickLength(std::uint8_t ch) override { return held_ ? held_->GetTickLength(ch) : 0.0; }
  void EnableAnalog(std::uint8_t ch, std::uint16_t d) override {
    if (held_) held_->EnableAnalog(ch, d);
  }
  void EnableTimer(std::uint8_t ch) override {
    if (held_) held_->EnableTimer(ch);
  }
  void Reserved14() override {
    if (held_) held_->Reserved14();
  }
  std::uint16_t ReadAnalog(std::uint8_t ch) override { return held_ ? held_->ReadAnalog(ch) : 0; }
  bool IsAnalog() override { return held_ && held_->IsAnalog(); }
  std::uint32_t ReadPeriod(std::uint8_t ch) override { return held_ ? held_->ReadPeriod(ch) : 0; }
  std::uint32_t ReadPulseCount(std::uint8_t ch) override { return held_ ? held_->ReadPulseCount(ch) : 0; }
  void ClearPulseCount(std::uint8_t ch) override {
    if (held_) held_->ClearPulseCount(ch);
  }
  std::uint16_t GetAnalogCount(std::uint8_t ch) override { return held_ ? held_->GetAnalogCount(ch) : 0; }
  std::uint16_t GetTimerCount(std::uint8_t ch) override { return held_ ? held_->GetTimerCount(ch) : 0; }
  std::size_t ReadAnalogBlock(std::uint8_t ch, std::uint16_t* b, std::size_t n) override {
    return held_ ? held_->ReadAnalogBlock(ch, b, n) : 0;
  }
  std::size_t ReadTimerBlock(std::uint8_t ch, std::uint32_t* b, std::size_t n) override {
    return held_ ? held_->ReadTimerBlock(ch, b, n) : 0;
  }
  bool SaveAnalog(std::uint8_t ch) override { return held_ && held_->SaveAnalog(ch); }
  bool SaveTimer(std::uint8_t ch) override { return held_ && held_->SaveTimer(ch); }
  std::uint32_t BusCommand(int slot, const bus::Call& call) override {
    return held_ ? held_->BusCommand(slot, call) : 0;
  }

 private:
  std::unique_ptr<pModule> held_;
};

}  // namespace talmik7
