// Acquisition type 3: the wideband air/fuel module. Its air/fuel ratio,
// engine speed, relay, warning and two analog inputs become live channels
// of the run screen and float channels of the run file. The dyno enables it
// only when its box has an air/fuel module that answers; it has no settings.
#pragma once

#include <memory>

#include "AcqSysType.h"
#include "framework/ModuleHolders.h"
#include "wideband/WidebandModule.h"

namespace talmik7 {

class WBAcqSysType : public AcqSysType {
 public:
  static constexpr const char* kName = "Lambrex";
  static constexpr const char* kConnectingText = "Connecting To Lambrex...";
  // The window of the maker's own wideband program, which the module is left to.
  static constexpr const char* kToolTitle = "Quendal Wideband AFR";

  explicit WBAcqSysType(AcqRunFile* owner);
  ~WBAcqSysType() override;

  // Connects when there is no polling module with the channels made, then
  // closes a recording still open and drops the recorded samples.
  void Reset() override;
  void BeginRun() override;
  void EndRun() override;
  // One float block per channel; true when every block was written whole.
  bool SaveData() override;
  std::int16_t GetSaveCount() override;
  // Finds and opens the first module, makes its channels and starts
  // polling: 0, or wideband::kNoModule (none, or one another program
  // holds), an open error or kNoPollThread.
  std::int16_t Connect(const std::uint8_t* drumBytes) override;
  // Takes in the polled values: 0 without a module, else the module's
  // result. A module another program takes up meanwhile is left to it (0):
  // it closes and its channels go; inside a run, or with a run not yet
  // saved, it keeps its recording for the save and its channels stay,
  // without a value, until the next reset.
  std::int32_t Update() override;
  // A module is there and its polls are not failing past their budget.
  bool Answering() override;

  WidebandModule* Module() const { return module_.get(); }
  // Who the module was last left to; empty while it is ours or absent.
  const std::string& HeldBy() const { return holders_.LastHolder(); }

 private:
  // The channels a run keeps: every one but an analog input without a
  // table, which can never have a value.
  std::vector<std::uint16_t> SavedCodes() const;

  ModuleHolders holders_{kName, kToolTitle};
  std::unique_ptr<WidebandModule> module_;
  std::string modulePath_;
  bool givenUp_ = false;  // the module is closed and kept only for its recording
  // Taken by GetSaveCount, so the count and the blocks agree.
  std::vector<std::uint16_t> saveCodes_;
  bool saveCodesTaken_ = false;
};

}  // namespace talmik7
