// The main window's make-run side: what the run loop and the dyno link ask
// of the parts around them (the screens, the run-file tree, the result
// window, the gauge panel, load control and load tests), answered from the
// window's parts. It is made before those parts; a routine of a part not yet
// made, or already dropped while the window closes, has nothing to act on.
#pragma once

#include "makerun/MakeRunNeighbours.h"
#include "makerun/RunLoopGlue.h"

namespace talmik7::shell {

class TMain;

class TMakeRunSide final : public makerun::TMakeRunWindow, public makerun::TMakeRunNeighbours {
 public:
  explicit TMakeRunSide(TMain& main) : main_(main) {}

  // TMakeRunWindow
  void ShowGraphScreen() override;
  void ShowRunInCaption(const std::string& runPath) override;
  void ShowSavedRun(const std::string& path) override;
  QDialog* MakeGraphWindow(const std::string& runPath) override;
  bool SetupDialogOpen() override;
  void EnableConnectTimer() override;
  void AfterResetRun() override;
  void SetConnectedState(bool connected) override;
  void SetEditMode(bool on) override;
  void RefreshGauges(const TMakeRun& copy) override;
  bool SetPointGaugeOnPanel() override;
  void SetPointGaugeKey(makerun::TGaugeKey key) override;
  void LoadActionExecute() override;
  void CycleTestStep() override;
  void LoadFileStep() override;
  void ShowLoadTestStatus() override;
  std::optional<makerun::TLoadTestTable> CycleTestTable() override;
  void SaveControlRunLimits() override;

  // TMakeRunNeighbours
  void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) override;
  void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) override;
  int MapPath(const std::string& folder, const std::string& name) override;
  bool MakeRunShown() override;
  void StartRunLoopIfShown() override;
  void ApplyChannelRanges() override;
  void UpdateGaugeTitles() override;
  void ReselectSetPointGauge() override;
  void SetLoadChannels(const std::vector<std::uint32_t>& ids) override;
  void SetGaugesTied(bool on) override;
  void SetLoadControlMode(bool on) override;
  void LoadPIDGains() override;
  void SaveChannelSetPoints() override;
  void RestoreChannelSetPoints() override;
  void SetCycleTesting(bool on) override;
  void SetLoadFromFile(bool on) override;

 private:
  TMain& main_;
};

}  // namespace talmik7::shell
