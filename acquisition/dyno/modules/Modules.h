// The module classes, one per type id. Channel operations that a class
// does not serve return 0 (or false) and send nothing; channels outside a
// class's range act the same way.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dyno/modules/Module.h"
#include "dyno/modules/ModuleProfiles.h"

namespace talmik7 {

// A module that serves no channels: every channel operation is 0 or nothing.
class QuietModule : public Module {
 public:
  std::uint16_t GetFullScale(std::uint8_t) override { return 0; }
  double GetTickLength(std::uint8_t) override { return 0.0; }
  void EnableAnalog(std::uint8_t, std::uint16_t) override {}
  void EnableTimer(std::uint8_t) override {}
  std::uint16_t ReadAnalog(std::uint8_t) override { return 0; }
  bool IsAnalog() override { return false; }
  std::uint32_t ReadPeriod(std::uint8_t) override { return 0; }
  std::uint32_t ReadPulseCount(std::uint8_t) override { return 0; }
  void ClearPulseCount(std::uint8_t) override {}
  std::uint16_t GetAnalogCount(std::uint8_t) override { return 0; }
  std::uint16_t GetTimerCount(std::uint8_t) override { return 0; }
  std::size_t ReadAnalogBlock(std::uint8_t, std::uint16_t*, std::size_t) override { return 0; }
  std::size_t ReadTimerBlock(std::uint8_t, std::uint32_t*, std::size_t) override { return 0; }
  bool SaveAnalog(std::uint8_t) override { return false; }
  bool SaveTimer(std::uint8_t) override { return false; }

 protected:
  using Module::Module;
};

// The box itself: any channel number goes to the box as it is.
class ModZero : public Module {
 public:
  ModZero(Cpu* cpu, std::uint8_t slot);
  std::uint16_t GetFullScale(std::uint8_t ch) override;
  double GetTickLength(std::uint8_t ch) override;
  void EnableAnalog(std::uint8_t ch, std::uint16_t rateDivider) override;
  void EnableTimer(std::uint8_t ch) override;
  std::uint16_t ReadAnalog(std::uint8_t ch) override;
  bool IsAnalog() override { return true; }
  std::uint32_t ReadPeriod(std::uint8_t ch) override;
  std::uint32_t ReadPulseCount(std::uint8_t ch) override;
  void ClearPulseCount(std::uint8_t ch) override;
  std::uint16_t GetAnalogCount(std::uint8_t ch) override;
  std::uint16_t GetTimerCount(std::uint8_t ch) override;
  std::size_t ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) override;
  std::size_t ReadTimerBlock(std::uint8_t ch, std::uint32_t* buffer, std::size_t capacity) override;
  bool SaveAnalog(std::uint8_t ch) override;
  bool SaveTimer(std::uint8_t ch) override;
};

// Pulse timers: the drum inputs (channels 0 to 3) or the engine pickup (channel 0).
class TimerModule : public QuietModule {
 public:
  double GetTickLength(std::uint8_t ch) override;
  void EnableTimer(std::uint8_t ch) override;
  std::uint32_t ReadPeriod(std::uint8_t ch) override;
  std::uint32_t ReadPulseCount(std::uint8_t ch) override;
  void ClearPulseCount(std::uint8_t ch) override;
  std::uint16_t GetTimerCount(std::uint8_t ch) override;
  std::size_t ReadTimerBlock(std::uint8_t ch, std::uint32_t* buffer, std::size_t capacity) override;
  bool SaveTimer(std::uint8_t ch) override;

 protected:
  TimerModule(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId, std::uint8_t channels);
  bool Serves(std::uint8_t ch) const { return ch < channels_; }
  std::uint8_t channels_;
};

class Drum : public TimerModule {
 public:
  Drum(Cpu* cpu, std::uint8_t slot);
};

class Rpm : public TimerModule {
 public:
  Rpm(Cpu* cpu, std::uint8_t slot);
};

// Weather inputs 0 to 3 on one analog channel; register 3 selects the input.
class Atmo : public QuietModule {
 public:
  static constexpr std::uint8_t kInputs = 4;
  static constexpr std::uint8_t kSelectRegister = 3;
  static constexpr std::uint16_t kBufferedReadings = 10;

  Atmo(Cpu* cpu, std::uint8_t slot);
  std::uint16_t GetFullScale(std::uint8_t ch) override;
  std::uint16_t ReadAnalog(std::uint8_t ch) override;
  bool IsAnalog() override { return true; }
  std::uint16_t GetAnalogCount(std::uint8_t ch) override;
  std::size_t ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) override;
  bool SaveAnalog(std::uint8_t ch) override;
  std::uint8_t SelectedInput() const { return selected_; }

 protected:
  Atmo(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId);
  // Writes register 3 only when the input changes; false when the write
  // got no answer.
  bool Select(std::uint8_t input);
  static constexpr std::uint8_t kUnknownInput = 0xFF;
  std::uint8_t selected_ = 0;
};

class Etp : public Atmo {
 public:
  Etp(Cpu* cpu, std::uint8_t slot);
};

// Makes measures on the module it is given (interface slots 78 to 82).
class Pir : public QuietModule {
 public:
  Pir(Cpu* cpu, std::uint8_t slot);
  std::unique_ptr<pMeasure> CreateFreq(pModule* on);
  std::unique_ptr<pMeasure> CreateIntADC(pModule* on);
  std::unique_ptr<pMeasure> CreateTach(pModule* on);
  std::unique_ptr<pMeasure> CreateInert(pModule* on);
  std::unique_ptr<pMeasure> CreateFloatData(pModule* on);
};

// Channel 0 resampled onto a fixed time grid of the host's millisecond
// clock while a run is recorded (rate 610 / divider samples per second).
class ReadingLog {
 public:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr double kBaseRate = 610.0;

  void Enable(std::uint16_t divider);
  void Reset();
  void Begin(std::uint16_t reading, std::uint32_t now);
  void End() { running_ = false; }
  // Appends the grid points up to `now` on the line through the previous
  // and this reading.
  void Add(std::uint16_t reading, std::uint32_t now);
  bool Active() const { return loggingOn_ && running_; }
  bool On() const { return loggingOn_; }

  double rate() const { return rate_; }
  std::uint32_t period() const { return period_; }
  std::uint16_t count() const { return count_; }
  const std::array<std::uint16_t, kCapacity>& readings() const { return readings_; }

 private:
  double rate_ = 0.0;
  std::uint32_t period_ = 0;
  std::uint32_t nextGrid_ = 0;
  bool loggingOn_ = false;
  bool running_ = false;
  std::uint32_t previousTime_ = 0, currentTime_ = 0;
  std::uint16_t previous_ = 0, current_ = 0;
  std::uint16_t count_ = 0;
  std::array<std::uint16_t, kCapacity> readings_{};
};

// Modules whose channel 0 is logged during a run.
class LoggingModule : public QuietModule {
 public:
  void ResetRun() override { log_.Reset(); }
  void BeginRun() override;
  void EndRun() override { log_.End(); }
  void EnableAnalog(std::uint8_t ch, std::uint16_t rateDivider) override;
  std::uint16_t ReadAnalog(std::uint8_t ch) override;
  bool IsAnalog() override { return true; }
  std::uint16_t GetAnalogCount(std::uint8_t ch) override;
  std::size_t ReadAnalogBlock(std::uint8_t ch, std::uint16_t* buffer, std::size_t capacity) override;
  // Full scale, rate, count and the logged readings.
  bool SaveAnalog(std::uint8_t ch) override;
  const ReadingLog& log() const { return log_; }

 protected:
  using QuietModule::QuietModule;
  // One reading of channel 0 from the module.
  virtual std::uint16_t TakeReading(bool retry) = 0;
  ReadingLog log_;
};

class Afr : public LoggingModule {
 public:
  Afr(Cpu* cpu, std::uint8_t slot);
  std::uint16_t GetFullScale(std::uint8_t ch) override;

 protected:
  Afr(Cpu* cpu, std::uint8_t slot, std::uint8_t typeId);
  std::uint16_t TakeReading(bool retry) override;
};

class Trq : public Afr {
 public:
  Trq(Cpu* cpu, std::uint8_t slot);
};

// The 16-bit reading in a high-resolution torque module's bus memory; with
// retry it is read again, at most twice more, while it reads 65535 (busy).
std::uint16_t ReadHrTrqWord(pModule& module, bool retry);

// The high-resolution torque module: its reading lies in its bus memory.
class HrTrq : public LoggingModule {
 public:
  static constexpr std::uint8_t kReadingAddress = 8;
  static constexpr std::uint16_t kBusy = 65535;  // read again, at most twice more
  static constexpr int kRetries = 2;

  HrTrq(Cpu* cpu, std::uint8_t slot);
  std::uint16_t GetFullScale(std::uint8_t ch) override { return ch == 0 ? 65535 : 0; }

 protected:
  std::uint16_t TakeReading(bool retry) override { return ReadHrTrqWord(*this, retry); }
};

// Four analog channels, live readings only.
class Auxiliary : public QuietModule {
 public:
  Auxiliary(Cpu* cpu, std::uint8_t slot);
  std::uint16_t GetFullScale(std::uint8_t ch) override;
  std::uint16_t ReadAnalog(std::uint8_t ch) override;
  bool IsAnalog() override { return true; }
};

}  // namespace talmik7
