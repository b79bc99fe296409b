// Controls: the outputs of one or more bus modules driven from measures or
// from the library's own logic (indicator lines, the brake controller's LED
// bars, analog output and temperature limits, input selectors, torque-cell
// calibration). The modules and measures are borrowed from the dyno's
// control record. No operation throws; failed bus commands are not reported.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace talmik7 {

class pMeasure;
class pModule;
class ByteWriter;

class pControl {
 public:
  virtual ~pControl() = default;
  pControl(const pControl&) = delete;
  pControl& operator=(const pControl&) = delete;

  virtual void Update() = 0;
  virtual void ResetRun() = 0;
  virtual void BeginRun() = 0;
  virtual void EndRun() = 0;
  // The control's record into the run file; a control that is not saved
  // writes nothing and succeeds.
  virtual bool WriteBlock() = 0;
  virtual bool IsSaved() = 0;

 protected:
  pControl() = default;
};

class Control : public pControl {
 public:
  static constexpr std::size_t kRecordSize = 6;
  static constexpr std::size_t kFlagsOffset = 4;
  static constexpr std::uint8_t kSavedFlag = 0x01;

  void ResetRun() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool WriteBlock() override;
  bool IsSaved() override { return (record_[kFlagsOffset] & kSavedFlag) != 0; }

  std::uint8_t kind() const { return kind_; }
  const std::array<std::uint8_t, kRecordSize>& record() const { return record_; }

 protected:
  // Keeps the lists and reads the 6-byte record through the first module.
  Control(std::uint8_t kind, std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  // Reads configuration bytes through the first module.
  void Read(void* into, std::size_t count);
  pModule* First() const { return modules_.empty() ? nullptr : modules_.front(); }
  pModule* At(std::size_t index) const { return index < modules_.size() ? modules_[index] : nullptr; }
  // What a class adds to its block after the common part.
  virtual void WriteExtra(ByteWriter&) const {}

  std::uint8_t moduleCount_;
  std::span<pModule* const> modules_;
  std::uint8_t measureCount_;
  std::span<pMeasure* const> measures_;
  std::uint8_t kind_;
  std::array<std::uint8_t, kRecordSize> record_{};
};

}  // namespace talmik7
