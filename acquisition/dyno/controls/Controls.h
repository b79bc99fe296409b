// The control classes, by the kind the run configuration names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dyno/controls/Control.h"

namespace talmik7 {

// Indicator line 0 of its modules.
class CtlLed : public Control {
 public:
  CtlLed(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  void Update() override {}
  // On every module: '0' line 0 off, '1' on, 'R' and 'T' the indicator
  // actions; any other character does nothing.
  void SetIndicator(char c) { SetIndicatorOn(0, c); }

 protected:
  CtlLed(std::uint8_t kind, std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  void SetIndicatorOn(std::uint8_t line, char c);
  // True when any module answers true.
  bool AnyTest40(std::uint8_t line);
};

// The brake controller: LED bars from the measures, the over-threshold
// record, outputs, the analog output, brake temperatures and inputs.
class CtlDyn : public CtlLed {
 public:
  static constexpr std::uint8_t kLevelARegister = 2;
  static constexpr std::uint8_t kLevelBRegister = 3;
  static constexpr std::uint8_t kDacRegister = 6;  // 16-bit
  static constexpr std::uint8_t kTempHighRegister = 7;
  static constexpr std::uint8_t kTempLowRegister = 8;
  static constexpr std::uint8_t kConfigRegister = 9;
  static constexpr std::uint8_t kTempRegister0 = 10;
  static constexpr std::uint8_t kTempRegister1 = 11;
  static constexpr std::uint16_t kDacMin = 38;
  static constexpr std::uint16_t kDacMax = 4058;
  static constexpr std::uint8_t kFirstBrakeRevision = 2;
  static constexpr std::uint8_t kLevelASteps = 15;
  static constexpr std::uint8_t kLevelBSteps = 17;

  CtlDyn(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  ~CtlDyn() override;
  void Update() override;
  void ResetRun() override;
  void EndRun() override;

  void SetIndicator7(char c) { SetIndicatorOn(7, c); }
  void SwitchOutput8(bool on);
  bool TestLine5() { return AnyTest40(5); }
  bool TestLine6() { return AnyTest40(6); }
  bool TestLine9() { return AnyTest40(9); }
  bool TestLatch6();
  bool TestLine8();
  bool TestLine10(std::size_t moduleIndex);
  void WriteDac(int value);
  std::uint8_t ReadBrakeConfiguration(std::size_t moduleIndex);
  double ReadBrakeTemperature(int which, std::size_t moduleIndex);
  void SetTemperatureHigh(double degrees, std::size_t moduleIndex) {
    SetTemperature(kTempHighRegister, degrees, moduleIndex);
  }
  void SetTemperatureLow(double degrees, std::size_t moduleIndex) {
    SetTemperature(kTempLowRegister, degrees, moduleIndex);
  }
  double GetTemperatureHigh(std::size_t moduleIndex) { return GetTemperature(kTempHighRegister, moduleIndex); }
  double GetTemperatureLow(std::size_t moduleIndex) { return GetTemperature(kTempLowRegister, moduleIndex); }
  std::uint8_t ReadWordHighByte();
  std::uint16_t ReadWordSelect(bool flag);
  bool ReadWordBit12();
  bool IsOverThreshold() const { return overThreshold_ != 0; }

  double threshold() const { return threshold_; }
  // The levels of one measure value between its lo, mid and hi parameters.
  static std::uint16_t LevelA(double v, double lo, double hi);
  static std::uint16_t LevelB(double v, double mid, double hi);

 protected:
  void WriteExtra(ByteWriter& w) const override;

 private:
  // The module at the index when its revision has the brake registers.
  pModule* Brake(std::size_t moduleIndex) const;
  void SetTemperature(std::uint8_t reg, double degrees, std::size_t moduleIndex);
  double GetTemperature(std::uint8_t reg, std::size_t moduleIndex);

  double threshold_ = 0.0;
  std::vector<std::uint16_t> lastLevels_;  // two per module; the first two are used
  std::uint8_t overThreshold_ = 0;
};

// Writes its value to register 2 of its modules.
class CtlRpm : public CtlLed {
 public:
  static constexpr std::uint8_t kRegister = 2;
  CtlRpm(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  std::uint16_t value() const { return value_; }

 protected:
  void WriteExtra(ByteWriter& w) const override;

 private:
  std::uint16_t value_ = 0;
};

// Writes its value to register 3 of its modules; indicator line 4.
class CtlAfr : public CtlLed {
 public:
  static constexpr std::uint8_t kRegister = 3;
  static constexpr std::uint8_t kIndicatorLine = 4;
  CtlAfr(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  ~CtlAfr() override;
  void SetIndicator(char c) { SetIndicatorOn(kIndicatorLine, c); }
  bool TestInput3() { return AnyTest40(3); }
  std::uint16_t value() const { return value_; }

 private:
  std::uint16_t value_ = 0;
};

// The calibration interface of the torque controls.
class WrapTrq {
 public:
  virtual bool CalibrationStatus() = 0;
  virtual std::uint16_t ReadZero() = 0;
  virtual void StartCalibration() = 0;
  virtual void StopCalibration() = 0;
  virtual bool WriteBlock() = 0;
  virtual double SpanCoefficient(double a, double b, std::uint16_t c, double d) = 0;
  virtual double OffsetCoefficient(double x, std::uint16_t y) = 0;
  virtual ~WrapTrq() = default;
};

class CtlTrq : public WrapTrq, public CtlLed {
 public:
  static constexpr std::uint8_t kRegister = 3;
  CtlTrq(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  bool CalibrationStatus() override { return AnyTest40(3); }
  std::uint16_t ReadZero() override;
  void StartCalibration() override;
  void StopCalibration() override;
  bool WriteBlock() override { return CtlLed::WriteBlock(); }
  double SpanCoefficient(double a, double b, std::uint16_t c, double d) override;
  double OffsetCoefficient(double, std::uint16_t) override { return 0.0; }

 protected:
  void WriteExtra(ByteWriter& w) const override;

 private:
  std::uint8_t setting_ = 0;
};

class CtlHrTrq : public WrapTrq, public CtlLed {
 public:
  static constexpr std::uint8_t kStatusRegister = 16;
  static constexpr std::uint8_t kStatusDone = 3;
  static constexpr int kZeroReadings = 100;
  static constexpr std::uint32_t kZeroSpacingMs = 20;

  CtlHrTrq(std::span<pModule* const> modules, std::span<pMeasure* const> measures);
  bool CalibrationStatus() override;
  // Blocks for about two seconds: 100 readings 20 ms apart.
  std::uint16_t ReadZero() override;
  void StartCalibration() override;
  void StopCalibration() override {}
  bool WriteBlock() override { return CtlLed::WriteBlock(); }
  double SpanCoefficient(double a, double b, std::uint16_t c, double d) override;
  double OffsetCoefficient(double x, std::uint16_t y) override;

 protected:
  void WriteExtra(ByteWriter& w) const override;

 private:
  std::uint8_t setting_ = 0;
};

// Where the brake control keeps the values that passed its threshold: a
// file of 12-byte records (the value as a 64-bit float, the time in seconds
// since 1970 as a 32-bit count) in the user's data folder, which stops
// growing at kGraphPointsLimit bytes.
inline constexpr const char* kGraphPointsName = "graphpt.img";
inline constexpr std::uintmax_t kGraphPointsLimit = 1024 * 1024;
inline constexpr std::size_t kGraphPointSize = 12;
std::string GraphPointsPath();
// Appends one record whole; false when it was not written, the file then
// as it was.
bool AppendGraphPoint(double value, std::uint32_t unixSeconds);

}  // namespace talmik7
