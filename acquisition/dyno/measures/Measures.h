// The measure classes: frequencies of pulse timers (plain, engine speed,
// drum speed), a polynomial over an analog reading, and an analog reading
// through a sensor table logged on a time grid.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "AnalogChannel.h"
#include "dyno/measures/Measure.h"

namespace talmik7 {

class Freq : public Measure {
 public:
  static constexpr int kRecentPeriods = 8;

  explicit Freq(pModule* module);
  void ResetRun() override;
  bool WriteBlock() override;
  std::uint16_t GetSampleCount() override;
  // Hz; 0 when the live bit is clear, no period is known yet, or the last
  // eight periods are all equal (the pulses have stopped).
  double Compute() override;

  std::uint8_t channel() const { return channel_; }
  std::uint16_t channelMask() const { return mask_; }

 protected:
  double Frequency();
  // The timer data of the block: the module streams them.
  bool WriteTimerData(bool ok);

  std::uint16_t mask_ = 0;
  double tickLength_ = 0.0;
  std::uint8_t channel_ = 16;
  std::uint8_t firstRead_ = 1;
  std::array<std::uint32_t, kRecentPeriods> recent_{};
  std::uint32_t next_ = 0;
};

// Engine speed in rpm from the pickup's pulse frequency.
class Tach : public Freq {
 public:
  explicit Tach(pModule* module);
  double Compute() override;
  bool WriteBlock() override;
  std::uint16_t DegreesBetweenPulses() const;

 private:
  std::array<std::uint8_t, runfile::kPickupRecordSize> engine_{};
};

// Drum surface speed from the drum's pulse frequency.
class Inert : public Freq {
 public:
  static constexpr std::size_t kPulsesOffset = 12;    // 16-bit pulses per drum turn
  static constexpr std::size_t kDistanceOffset = 22;  // 64-bit float distance per turn

  explicit Inert(pModule* module);
  double Compute() override;
  bool WriteBlock() override;

 private:
  std::array<std::uint8_t, runfile::kDrumRecordSize> drum_{};
};

class IntADC : public Measure {
 public:
  explicit IntADC(pModule* module);
  bool WriteBlock() override;
  std::uint16_t GetSampleCount() override;
  double Compute() override;
  bool HasSource() override;

  std::uint8_t channel() const { return channel_; }

 private:
  std::uint16_t mask_ = 0;
  std::uint16_t rateDivider_ = 0;
  std::uint16_t coefCount_ = 0;
  std::uint16_t fullScale_ = 0;
  std::vector<double> coefs_;
  std::uint8_t channel_ = 16;
};

class FloatData : public Measure {
 public:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr double kVoltsSpan = 4.53;
  static constexpr double kVoltsOffset = 0.235;

  explicit FloatData(pModule* module);
  void ResetRun() override;
  void BeginRun() override { running_ = 1; }
  void EndRun() override { running_ = 0; }
  bool WriteBlock() override;
  std::uint16_t GetSampleCount() override;
  double Compute() override;
  bool HasSource() override;

  std::uint16_t count() const { return count_; }
  std::uint32_t period() const { return period_; }
  const AnalogChannel& table() const { return table_; }

 private:
  void Log(float v, std::uint32_t now);

  std::array<std::uint8_t, runfile::kFloatHeaderSize> floatHeader_{};
  std::uint16_t fullScale_ = 0;
  std::uint8_t channel_ = 16;
  AnalogChannel table_;
  std::array<float, kCapacity> values_{};
  std::uint16_t count_ = 0;
  std::uint32_t period_ = 0;
  std::uint32_t nextGrid_ = 0;
  std::uint8_t running_ = 0;
  std::uint32_t previousTime_ = 0, currentTime_ = 0;
  float previous_ = 0.0f, current_ = 0.0f;
};

}  // namespace talmik7
