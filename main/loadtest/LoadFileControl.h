// Load Control From File: the brake follows a speed trace read from a
// load-control file. The file's three columns are, a row a line, the time in
// seconds from the start of the recording, the drum speed the brake holds at
// that time, and how far (either way) the drum speed may be from it while
// the trace's clock runs; speeds are in the unit the screen shows them in,
// and a tolerance of 0 lets the clock run whatever the speed. Between two
// rows the speed is a straight line; a row's tolerance holds from its time
// until the next row's (a band is not blended: a free row next to a banded
// one would make a band tighter than either). Outside a recording the trace
// waits at its first row; after its last row it holds the last speed.
//
// The logic owns no window: the run loop, its host, the gauges and the main
// window's side are handed in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Clock.h"
#include "loadtest/CycleImportExport.h"
#include "loadtest/LoadControl.h"
#include "loadtest/LoadTesting.h"
#include "runloop/RunLoopHost.h"

namespace talmik7 {
class THWChannel;
class TMakeRun;
}  // namespace talmik7

namespace talmik7::runloop {
class TRunLoop;
}  // namespace talmik7::runloop

namespace talmik7::loadtest {

// The rows of a load-control file as the brake follows them: times rising,
// speeds and tolerances in the speed channel's internal unit.
struct TSpeedTrace {
  std::vector<double> seconds, speed, tolerance;
  bool Empty() const { return seconds.empty(); }
  // The speed at `t` seconds, on the line between the rows around it.
  double SpeedAt(double t) const { return At(speed, t); }
  // The tolerance at `t` seconds: that of the last row at or before it
  // (the first row's before the trace starts).
  double ToleranceAt(double t) const;

 private:
  double At(const std::vector<double>& column, double t) const;
};
// The trace of a file's rows shown in `unit`. A row whose numbers are not
// finite, or whose time is not after the row before, is left out; a
// negative tolerance counts as 0.
TSpeedTrace MakeSpeedTrace(const TLoadControlFile& file, const TCycleUnit& unit);

// The main window's side of Load Control From File.
class TLoadFileWindow {
 public:
  virtual ~TLoadFileWindow() = default;
  // Asks the operator for a load-control file, starting at `last`; empty
  // when the operator cancels.
  virtual std::string AskLoadControlFile(const std::string& last) = 0;
  // How the values of the channel `id` are shown.
  virtual TCycleUnit ShownUnit(ChannelId id) = 0;
  // "Turn Off Load Control When Run Starts": its check mark, stored.
  virtual void SetLoadControlOff(bool on) = 0;
  // Cycle Testing goes off: only one of them drives the brake.
  virtual void StopCycleTesting() = 0;
};

class TLoadFileControl {
 public:
  TLoadFileControl(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host, TLoadTestGauges& gauges,
                   TLoadFileWindow& window, TLoadTestStore& store, platform::Clock& clock = platform::CurrentClock());

  // The command: switching on asks for the file first (nothing changes
  // when the operator cancels); switching off needs no file.
  void LoadFileActionExecute();
  // On: reads the load-control file and follows it, when the panel has a
  // speed gauge that can carry a set point. Off: drops the rows.
  void SetLoadFromFile(bool on);
  // Reads the file into the rows; false (after saying so) when it cannot
  // be opened.
  bool LoadControlFromFile(const std::string& path);
  // One run-loop tick while it is on: the trace's speed at the clock onto
  // the speed gauge's set point.
  void LoadFileStep();

  bool On() const { return on_; }
  const std::string& FilePath() const { return path_; }
  const TLoadControlFile& Rows() const { return file_; }
  // Seconds of the trace gone through in this recording.
  double TraceSeconds() const { return heldMs_ * 0.001; }

 private:
  // The speed gauge that carries the set point and its channel; -1 when none.
  int SpeedGauge(const THWChannel*& channel);
  void TurnOff();
  void Box(const std::string& text);

  TMakeRun& run_;
  runloop::TRunLoop& loop_;
  runloop::TRunLoopHost& host_;
  TLoadTestGauges& gauges_;
  TLoadFileWindow& window_;
  TLoadTestStore& store_;
  platform::Clock& clock_;
  std::string path_;
  TLoadControlFile file_;
  TSpeedTrace trace_;
  bool on_ = false;
  bool inTolerance_ = true;
  std::uint32_t lastTick_ = 0;
  std::uint32_t heldMs_ = 0;
};

}  // namespace talmik7::loadtest
