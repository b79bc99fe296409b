// Measures: one channel of a bus module turned into an engineering value
// and, during a run, into a data block of the run file.
//
// Every measure reads its parameters from the open run configuration
// through its module when it is made, and writes its block through the
// module when the run is saved. No operation throws.
#pragma once

#include <array>
#include <cstdint>

#include "RunFileFormat.h"

namespace talmik7 {

class pModule;

class pMeasure {
 public:
  virtual ~pMeasure() = default;
  pMeasure(const pMeasure&) = delete;
  pMeasure& operator=(const pMeasure&) = delete;

  virtual std::uint32_t GetId() = 0;
  virtual void ResetRun() = 0;
  virtual void BeginRun() = 0;
  virtual void EndRun() = 0;
  virtual bool WriteBlock() = 0;
  virtual bool IsSaved() = 0;
  virtual bool IsCounted() = 0;
  virtual bool IsFlag3() = 0;
  virtual std::uint16_t GetSampleCount() = 0;
  virtual double GetParameter(int index) = 0;
  virtual double Compute() = 0;
  // The value, computed first unless it is fresh; clears fresh.
  virtual double GetValue() = 0;
  virtual bool HasSource() = 0;
  virtual std::uint8_t IsEnabled() = 0;

 protected:
  pMeasure() = default;
};

class Measure : public pMeasure {
 public:
  std::uint32_t GetId() override { return header_.MeasureId(); }
  void ResetRun() override {}
  void BeginRun() override {}
  void EndRun() override {}
  bool IsSaved() override { return (header_.Flags() & runfile::MeasureHeader::kSaved) != 0; }
  bool IsCounted() override { return (header_.Flags() & runfile::MeasureHeader::kCounted) != 0; }
  bool IsFlag3() override { return (header_.Flags() & runfile::MeasureHeader::kFlag3) != 0; }
  double GetParameter(int index) override { return header_.Parameter(index); }
  double GetValue() override;
  bool HasSource() override { return true; }
  std::uint8_t IsEnabled() override { return enabled_; }

  bool IsLive() const { return (header_.Flags() & runfile::MeasureHeader::kLive) != 0; }
  const runfile::MeasureHeader& header() const { return header_; }
  pModule* module() const { return module_; }

 protected:
  // Reads the 70-byte parameter header through the module.
  explicit Measure(pModule* module);
  // Reads `count` bytes of the configuration; what does not come stays as it was.
  void Read(void* into, std::size_t count);
  // The lowest set bit of a channel mask; 16 when none is set.
  static std::uint8_t LowestChannel(std::uint16_t mask);
  double Store(double v) {
    value_ = v;
    fresh_ = 1;
    return v;
  }

  pModule* module_;
  runfile::MeasureHeader header_;
  double value_ = 0.0;
  std::uint8_t fresh_ = 0;
  std::uint8_t enabled_ = 1;
};

}  // namespace talmik7
