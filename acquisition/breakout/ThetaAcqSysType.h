// Acquisition type 6, the breakout board: one "%Braking" channel per
// load-control brake of the board; hands the board the dyno's drum
// configuration; while load control is on, drives each brake with its own
// controller (speed balance between the drums, or one set point per brake).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "AcqSysType.h"
#include "StrCallBack.h"
#include "breakout/ThetaInterface.h"
#include "control/PIDControl.h"

namespace talmik7 {

struct AcqSystemEntry;

class ThetaAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kSystemName = "Advanced Breakout Board";
  static constexpr const char* kChannelName = "%Braking";
  static constexpr std::uint32_t kChannelKind = 9;  // id (6 << 8) | 0x8000 | 9
  static constexpr std::uint8_t kBreakoutProductLowByte = 2;
  static constexpr std::size_t kMaxBrakes = 4;  // the board's messages carry four brakes
  static constexpr std::uint8_t kAirBrakeBit = 0x10;
  static constexpr std::uint8_t kNoDrumConfig = 0x40;
  static constexpr std::int16_t kSpeedBalance = 1;
  static constexpr std::uint32_t kLoadAppliedMs = 1000;
  static constexpr std::uint16_t kBrakeIdleReading = 3000;  // a reading below it: the brake can be driven
  // Gains of a brake when none are stored.
  static constexpr double kDefaultP = -0.23864, kDefaultI = 0.0, kDefaultD = -9.0;

  ThetaAcqSysType(AcqRunFile* owner, const AcqSystemEntry* entry);
  ~ThetaAcqSysType() override;

  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  bool SaveData() override { return true; }
  std::int16_t GetSaveCount() override { return 0; }
  // Finds and opens the board, syncs its drum configuration and makes the
  // channels; 0, 1 without a board, else the board's open or set-up result.
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  std::int32_t Update() override;
  std::int32_t UpdateFromRun(TMakeRun* makeRun) override;
  std::int32_t Configure(QWidget* parent) override;

  // The first breakout board found, connected; null with the reason in status.
  std::unique_ptr<ThetaInterface> FindAndOpen(std::int16_t* status);
  // Both return whether the board took the outputs.
  bool SetAllBrakes(double percent);
  void UpdateTargets(THWChannel* const* channelList, std::uint32_t count, ChannelId setPointId);
  bool DriveBrakes();
  void ResetControllers();
  bool BrakesReady();
  void LoadGains();
  void FreeControllers() { brakeControllers_.clear(); }

  // The name of a brake's gain value: k * 65536 + 2 (its drum's speed
  // channel id) followed by "BalanceP", "BalanceI" or "BalanceD".
  static std::string GainValueName(std::uint32_t brake, char which);
  // The output of a demand in percent: the angle whose versed sine is that
  // share of the versed sine of 112.5 degrees, as a percentage of 112.5.
  static double CosineLaw(double demand);

  // The text callback the form asks for its captions (null: English).
  static void SetStrCallBack(TStrCallBack callback);
  static TStrCallBack StrCallBack();

  ThetaInterface* Interface() const { return interface_.get(); }
  std::uint8_t BrakeMask() const { return brakeMask_; }
  std::int16_t ControlType() const { return controlType_; }
  std::uint32_t BrakeOnTime() const { return brakeOnTime_; }
  const std::array<std::uint8_t, 4>& DrumConfig() const { return drumConfig_; }
  std::vector<PIDControl>& BrakeControllers() { return brakeControllers_; }
  PIDControl& MainController() { return mainController_; }
  bool IsRecording() const { return recording != 0; }

 private:
  bool BrakePresent(std::size_t k) const { return k < kMaxBrakes && ((brakeMask_ >> k) & 1) != 0; }
  std::size_t Brakes() const { return std::min<std::size_t>(channels.size(), kMaxBrakes); }

  std::unique_ptr<ThetaInterface> interface_;
  std::vector<PIDControl> brakeControllers_;  // one per channel
  PIDControl mainController_;                 // the set-point channel's (speed balance)
  std::int16_t controlType_ = kSpeedBalance;
  std::uint32_t brakeOnTime_ = 0;  // tick when a brake first went on while recording; 0 none
  std::uint8_t brakeMask_ = 0;
  std::array<std::uint8_t, 4> drumConfig_{kNoDrumConfig, kNoDrumConfig, kNoDrumConfig, kNoDrumConfig};
};

}  // namespace talmik7
