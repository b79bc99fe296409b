// Acquisition type 8: a motorcycle's engine computer read through the
// maker's USB interface module. The logged engine parameters become live
// channels of the run screen ("*H_RPM", ...) and float channels of the run
// file; the settings dialog chooses them and reads or clears the trouble
// codes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AcqSysType.h"
#include "harley/HarleyScanner.h"

namespace talmik7 {

class HarleyScnrAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kName = "Quendal Obrix - Delphi ECM";
  static constexpr const char* kConnectingText = "Connecting To HD Obrix...";
  static constexpr const char* kChannelPrefix = "*H_";
  static constexpr const char* kBlockPrefix = "H_";
  // The range every channel gets: the whole double range, warnings near its top.
  static constexpr double kRangeMin = 2.2250738585072014e-308;
  static constexpr double kRangeMax = 1.7976931348623157e308;
  // The air/fuel block's display range.
  static constexpr double kAfrLow = 10.0, kAfrHigh = 18.0;
  // The settings dialog comes back this many times at most after the module
  // was lost and found again while it was open.
  static constexpr int kMaxReopenAfterLoss = 3;

  // selectionFile: where the parameter choice is kept (empty: the user's data folder).
  explicit HarleyScnrAcqSysType(AcqRunFile* owner, std::string selectionFile = {});
  ~HarleyScnrAcqSysType() override;

  // Connects when the module is not polled or the channels do not follow the
  // parameter choice; ends a run still open.
  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  bool SaveData() override;
  std::int16_t GetSaveCount() override;
  // Opens the first module, makes a channel per logged parameter and starts
  // polling: 0, 1 when no module opens, else the thread's result.
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  std::int32_t Update() override;
  // Hands the dyno's air pressure to the module as the base manifold pressure.
  std::int32_t UpdateFromRun(TMakeRun* makeRun) override;
  std::int32_t Configure(QWidget* parent) override;

  harley::HarleyScanner& Scanner() { return *scanner_; }
  // 0x8800 plus the parameter id.
  static talmik7::ChannelId ChannelId(std::int32_t parameterId);

 private:
  bool ChannelsFollowChoice() const;
  // Opens the module again when it is not open and polls it (the dialog's
  // side: the channels stay as they are until the next reset).
  void KeepPolling();

  std::unique_ptr<harley::HarleyScanner> scanner_;
  std::vector<std::int32_t> saveIds_;  // the blocks the coming save writes
  bool saveIdsTaken_ = false;
};

}  // namespace talmik7
