// What the make-run screen's link to the dyno asks of the parts around it: the
// run-file tree (the folder of the next run), the gauge panel and load
// control. The main window's make-run side implements it, so a part left
// unconnected is a compile error rather than a call that silently does nothing.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "command/Command.h"

namespace talmik7::makerun {

class TMakeRunNeighbours {
 public:
  virtual ~TMakeRunNeighbours() = default;

  // The run-file tree: the folder last selected (and whether it is a mapped
  // folder, under which name), a folder mapped into it (0 when mapped).
  virtual void LoadTreeExpansion(std::string& path, bool& mapped, std::string& mappedName) = 0;
  virtual void SaveTreeExpansion(const std::string& path, bool mapped, const std::string& mappedName) = 0;
  virtual int MapPath(const std::string& folder, const std::string& name) = 0;

  // The make-run screen is the one shown; the run loop starts when it is.
  virtual bool MakeRunShown() = 0;
  virtual void StartRunLoopIfShown() = 0;

  // The simulated dyno: whether it runs, the port it answers on, and
  // stopping it to make way for a dyno on another port.
  virtual bool SimulatedDynoRunning() = 0;
  virtual int SimulatedDynoPort() = 0;
  virtual void StopSimulatedDyno() = 0;
  // Command `c` ends the connection: a run being recorded is dealt with
  // first, and what became of it is told where the command leaves the
  // operator (TMakeRunCommands::RecordingLetsGo).
  virtual bool RecordingLetsGo(TCommand c, std::function<void()> then) = 0;

  // The gauge panel.
  virtual void ApplyChannelRanges() = 0;
  virtual void UpdateGaugeTitles() = 0;
  // Titles from gauge `from` on for at most `budget`: where to go on, -1 when done.
  virtual int UpdateGaugeTitlesFrom(int from, std::chrono::microseconds budget) = 0;
  // The dials only mark what changes until the titles' stretches reach each
  // (UpdateGaugeTitlesFrom) or ResumeDialDrawingFrom does (from `from` on,
  // for at most `budget`: where to go on, -1 when done).
  virtual void DeferDialDrawing() = 0;
  virtual int ResumeDialDrawingFrom(int from, std::chrono::microseconds budget) = 0;
  virtual void ReselectSetPointGauge() = 0;
  virtual void SetLoadChannels(const std::vector<ChannelId>& ids) = 0;
  virtual void SetGaugesTied(bool on) = 0;

  // Load control and the load tests.
  virtual void SaveControlRunLimits() = 0;
  virtual void SetLoadControlMode(bool on) = 0;
  virtual void LoadPIDGains() = 0;
  virtual void SaveChannelSetPoints() = 0;
  virtual void RestoreChannelSetPoints() = 0;
  virtual void SetCycleTesting(bool on) = 0;
  virtual void SetLoadFromFile(bool on) = 0;
};

}  // namespace talmik7::makerun
