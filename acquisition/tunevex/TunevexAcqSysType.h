// Acquisition types 2 and 7: the live channels of a III USB or BMW tuning
// module in the gauges and the run file. The two are twins; what differs is
// one profile each (type code, name, USB product family, device class,
// named channel kinds, settings form).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AcqSysType.h"
#include "UnitRecords.h"
#include "framework/ModuleHolders.h"
#include "framework/SampleResampling.h"
#include "tunevex/Tunevex.h"

namespace talmik7 {

struct TunevexProfile {
  AcqTypeCode code;
  const char* name;
  std::int32_t family;  // the product id's high byte
  std::unique_ptr<tunevex::Tunevex> (*makeDevice)();
  bool hasConfigForm;
  std::uint8_t models;         // the model bit of this type in the channel-name table
  const char* blockMark;       // before every channel name in the run: says the source
  const char* connectingText;  // the popup shown while the type connects
  const char* toolTitle;       // the window of the maker's tuning tool for the module
};

class TunevexAcqSysType : public AcqSysType {
 public:
  // The range every channel gets: the whole double range, warnings near its top.
  static constexpr double kRangeMin = 2.2250738585072014e-308;
  static constexpr double kRangeMax = 1.7976931348623157e308;
  static constexpr double kRpmScale = 0.001;  // engine speed is kept in thousands
  static constexpr std::uint16_t kDefaultSampleStepMs = 1000;

  TunevexAcqSysType(AcqRunFile* owner, const TunevexProfile& profile);
  ~TunevexAcqSysType() override;

  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  bool SaveData() override;
  std::int16_t GetSaveCount() override;
  // 0 open and sampling; 38 no module of the family, or one another program
  // holds; else the open result or 4.
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  // Takes in the live values. A module another program takes up meanwhile
  // is given up (0): see GiveUp.
  std::int32_t Update() override;
  std::int32_t Configure(QWidget* parent) override;

  // The first module of the family, opened; null with the status when none
  // opens or another program holds it (the maker's tuning tool by its
  // window, any process by the module's device node).
  std::unique_ptr<tunevex::Tunevex> OpenModule(std::int16_t* status);
  std::string ChannelName(std::int16_t type) const;
  static std::uint16_t ChannelUnit(std::int16_t type) { return (type & 0xFF) == 2 ? UnitType::EngineSpeed : 0; }
  // The even spacing of a channel's samples: the default step lowered to
  // the smallest half gap above 1 ms.
  static std::uint32_t SampleStep(const std::vector<tunevex::TunevexSample>& samples);
  // The channel's samples on that spacing (+inf where there is no value),
  // engine speed in thousands: the add-on sources' one resampling rule.
  static ResampledChannel ResampleChannel(const std::vector<tunevex::TunevexSample>& samples, bool engineSpeed);
  // Its points and samples per second (1 without samples).
  static std::vector<float> Resample(const std::vector<tunevex::TunevexSample>& samples, bool engineSpeed,
                                     double* samplesPerSecond);

  tunevex::Tunevex* Device() const { return device_.get(); }
  const TunevexProfile& Profile() const { return profile_; }
  // Who the module was last left to; empty while it is ours or absent.
  const std::string& HeldBy() const { return holders_.LastHolder(); }

 private:
  // Leaves the module to the program that holds it: the module closes and
  // the channels go. Inside a run, or with a run not yet saved, the module
  // keeps what it recorded for the save and its channels stay, without a
  // value, until the next reset.
  void GiveUp();

  const TunevexProfile& profile_;
  ModuleHolders holders_;
  std::unique_ptr<tunevex::Tunevex> device_;
  std::string devicePath_;                  // the device node of the open module
  bool givenUp_ = false;                    // the module is closed and kept only for its recording
  std::vector<std::int16_t> channelTypes_;  // the device's channel types when connected, in channel order
};

class Tunevex3UsbAcqSysType : public TunevexAcqSysType {
 public:
  static const TunevexProfile kProfile;
  explicit Tunevex3UsbAcqSysType(AcqRunFile* owner) : TunevexAcqSysType(owner, kProfile) {}
};

class TunevexBMWAcqSysType : public TunevexAcqSysType {
 public:
  static const TunevexProfile kProfile;
  explicit TunevexBMWAcqSysType(AcqRunFile* owner) : TunevexAcqSysType(owner, kProfile) {}
};

}  // namespace talmik7
