// The operator's hands on the brake besides the set-point gauge: load
// control mode, the automatic start and stop of runs (its control channel's
// limits), the brake gains of the load channels, set points kept across a
// reconnect, the set-point entry box's value, and the load-control file.
//
// The logic owns no window: the run loop, its host and the main window's
// load-control commands are handed in.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ChannelId.h"
#include "loadtest/LoadTestStore.h"
#include "runloop/RunLoopHost.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::runloop {
class TRunLoop;
}  // namespace talmik7::runloop

namespace talmik7::loadtest {

// The main window's load-control commands the run loop does not know.
class TLoadControlWindow {
 public:
  virtual ~TLoadControlWindow() = default;
  virtual bool LoadModeChecked() = 0;
  virtual void SetLoadModeChecked(bool on) = 0;
};

// The most rows a load-control file gives.
inline constexpr int kMaxLoadFileRows = 100;

// The rows of a load-control file: line 1 names three columns, line 2 starts
// with the row count, then one row of three numbers a line.
struct TLoadControlFile {
  std::array<std::vector<float>, 3> columns;
  int rows = 0;
};
// Reads a load-control file, each field bounded; false when it cannot be
// opened. Short or malformed files give fewer rows.
bool ReadLoadControlFile(const std::string& path, TLoadControlFile& out);

// The set point typed into the entry box: the text as a number (0.0 for
// text that is not one), to a multiple of 0.001.
double SetPointEntryValue(const std::string& text);

class TLoadControl {
 public:
  TLoadControl(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host, TLoadControlWindow& window,
               TLoadTestStore& store);

  // Load Control Mode: the command switches the mode to the other state.
  void LoadModeActionExecute();
  void SetLoadControlMode(bool on);
  // Automatically Start/Stop Run: the command switches it to the other state.
  void ControlRunActionExecute();
  // Clamps the control channel's start and stop values to the redline or
  // the speed limit and stores them (only with the control channel active).
  void SaveControlRunLimits();
  // The stored gains of every load channel (at connection).
  void LoadPIDGains();
  // Set points survive a reconnect: kept at disconnection, given back at connection.
  void SaveChannelSetPoints();
  void RestoreChannelSetPoints();

 private:
  TMakeRun& run_;
  runloop::TRunLoop& loop_;
  runloop::TRunLoopHost& host_;
  TLoadControlWindow& window_;
  TLoadTestStore& store_;
  std::vector<std::pair<ChannelId, double>> keptSetPoints_;
};

}  // namespace talmik7::loadtest
