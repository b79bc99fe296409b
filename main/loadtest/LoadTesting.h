// Cycle Testing on the make-run screen: while it is on, every run-loop tick
// looks the load test's target up (at the hold time or at the live value of
// its x channel), adds the simulated wind drag, and writes the target onto
// the set-point gauge of the test's load channel, from where it reaches the
// channel's set point that the acquisition library hands to the brake.
//
// The logic owns no window: the gauges, the run loop's host and the main
// window's load-control switch are handed in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "loadtest/LoadCycle.h"
#include "loadtest/LoadTestStore.h"
#include "runloop/RunLoopHost.h"

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::runloop {
class TRunLoop;
}  // namespace talmik7::runloop

namespace talmik7::loadtest {

// The gauges a load test writes its targets to. Values are in the internal
// unit of the gauge's channel.
class TLoadTestGauges {
 public:
  virtual ~TLoadTestGauges() = default;
  virtual bool GaugeEditMode() = 0;
  // The first gauge that can carry a set point whose channel id is `id`
  // (with `byType`: whose id's low 16 bits are `id`); -1 when there is none.
  virtual int FindLoadGauge(ChannelId id, bool byType) = 0;
  // The gauge's set point (the set-point gauge's own, any other's marker),
  // handed to its channel.
  virtual double TakeLoadGaugeSetPoint(int gauge) = 0;
  // Shows `target` as the gauge's set point and hands it to its channel.
  virtual void PutLoadGaugeTarget(int gauge, double target) = 0;
};

// The main window's side of a load test.
class TLoadTestWindow {
 public:
  virtual ~TLoadTestWindow() = default;
  // "Turn Off Load Control When Run Starts": its check mark, stored.
  virtual void SetLoadControlOff(bool on) = 0;
  // A test made from the stored load-test settings, as the run
  // configuration would make it.
  virtual std::unique_ptr<CycleTest> MakeDefaultCycleTest() = 0;
  // Load Control From File goes off: only one of them drives the brake.
  virtual void StopLoadFromFile() = 0;
};

class TLoadTesting {
 public:
  TLoadTesting(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host, TLoadTestGauges& gauges,
               TLoadTestWindow& window, TLoadTestStore& store);

  // The Cycle Testing command: switches testing to the other state.
  void CycleTestActionExecute();
  // The Load Control command: flips its check mark and, in load control
  // mode, asks the acquisition library to switch load control over.
  void LoadActionExecute();
  // Testing is on (the command's check mark was put on by SetCycleTesting).
  bool Testing() const { return FTesting; }
  void SetCycleTesting(bool on);
  // One run-loop tick while Cycle Testing is on.
  void CycleTestStep();
  // The message bar while sampling with load control on.
  void ShowLoadTestStatus();
  // Replaces the test by one made from the stored settings.
  void CreateDefaultCycleTest();
  // The test's curve for the summary at the end of sampling.
  std::optional<runloop::TLoadTestTable> CycleTestTable() const;

  // The current test (none until the first is made or handed over).
  const CycleTest* Test() const { return FCycleTest.get(); }
  CycleTest* Test() { return FCycleTest.get(); }
  // Takes a copy of a test (the run configuration's OK).
  void SetTest(const CycleTest& test);

 private:
  void TurnOff(const std::string& text);
  // A step test whose load has been out of tolerance for kStalledHolds hold
  // times while recording: a step the car cannot reach.
  bool StepOutOfReach(const CycleTest& test, const CycleTable& table) const;
  void LoadTestBox(const std::string& text);

  TMakeRun& run_;
  runloop::TRunLoop& loop_;
  runloop::TRunLoopHost& host_;
  TLoadTestGauges& gauges_;
  TLoadTestWindow& window_;
  TLoadTestStore& store_;
  std::unique_ptr<CycleTest> FCycleTest;
  bool FTesting = false;
  // Calls of ShowLoadTestStatus left before the message bar changes.
  int statusCountdown_ = kStatusCalls;
  // The sweep level last stored: a sweep stores the gauge's level when it changes, not on every tick.
  std::optional<double> storedSweepLevel_;
  bool showSampling_ = false;

  // Hold times a step may take to be reached before the recording is ended,
  // and the least time it gets whatever the hold time: a car between steps
  // at full throttle needs a few seconds to climb to the next one.
  static constexpr double kStalledHolds = 2.0;
  static constexpr double kMinStalledSeconds = 10.0;
  // How long a step may go unreached: whichever of the two is longer.
  static double StalledLimitSeconds(double holdSeconds) {
    return holdSeconds * kStalledHolds > kMinStalledSeconds ? holdSeconds * kStalledHolds : kMinStalledSeconds;
  }
  // Calls between two changes of the status text: 1.5 s at the 250 ms tick.
  static constexpr int kStatusCalls = 5;
};

// "Turn Off Load Control When Run Starts" is held off while a test drives
// the brake and given back when the test ends. The stored value
// `heldName` remembers that it was taken away, so it is given back also
// when the program ended in between. Take: true when the setting is on (and
// is to be switched off now). Give back: true when it is to be switched on.
bool TakeLoadControlOffAway(TLoadTestStore& store, bool checked, const char* heldName);
bool GiveLoadControlOffBack(TLoadTestStore& store, const char* heldName);

// The most points a generated sweep holds.
inline constexpr int kMaxSweepPoints = 1000;

}  // namespace talmik7::loadtest
