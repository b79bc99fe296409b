/*
 * Runs a load test against the live run: each tick finds x, from the hold timer or a channel,
 * looks up the target there and puts it on the set-point gauge. SetCycleTesting clears the testing
 * state, checks map, channel and gauge and takes the first step itself; a fault in a step goes to
 * TurnOff, which comes back through SetCycleTesting(false). Target, hold timer and stall time live
 * in FCycleTest from tick to tick. The two functions that take the run-start option away and give
 * it back also serve control from a file, each side under its own stored name.
 */
#include "loadtest/LoadTesting.h"

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "runloop/RunLoop.h"
#include "vcl/Format.h"

namespace talmik7::loadtest {

namespace {

using runloop::TRunAction;

// The settings value that remembers that switching testing on took
// "Turn Off Load Control When Run Starts" off.
constexpr const char* kCycleLoadOff = "CycleLoadOff";

}  // namespace

// Marks the option as taken away and tells the caller to uncheck it. An option that was not
// checked leaves no mark, so the operator's own choice is not turned round later.
bool TakeLoadControlOffAway(TLoadTestStore& store, bool checked, const char* heldName) {
  if (!checked) return false;
  store.SetLoadControlOffHeld(heldName, true);
  return true;
}

bool GiveLoadControlOffBack(TLoadTestStore& store, const char* heldName) {
  const bool restore = store.LoadControlOffHeld(heldName);
  // The mark is cleared as it is read, so the option is given back once however often the test is
  // switched off.
  if (restore) store.SetLoadControlOffHeld(heldName, false);
  return restore;
}

TLoadTesting::TLoadTesting(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host, TLoadTestGauges& gauges,
                           TLoadTestWindow& window, TLoadTestStore& store)
    : run_(run), loop_(loop), host_(host), gauges_(gauges), window_(window), store_(store) {}

// The running test owns a map of its own: a sweep rewrites its points on the way, and that must
// not reach the caller's test.
void TLoadTesting::SetTest(const CycleTest& test) { FCycleTest = std::make_unique<CycleTest>(test); }

void TLoadTesting::CreateDefaultCycleTest() {
  // When the window supplies no test, the one already here stays.
  if (std::unique_ptr<CycleTest> test = window_.MakeDefaultCycleTest()) FCycleTest = std::move(test);
}

void TLoadTesting::CycleTestActionExecute() { SetCycleTesting(!FTesting); }

void TLoadTesting::LoadActionExecute() {
  host_.SetActionChecked(TRunAction::Load, !host_.ActionChecked(TRunAction::Load));
  // The check mark flips in any case, but the run is asked to toggle only when it has load
  // control.
  if (run_.flags & TMakeRun::kFlagLoadControlAvailable) run_.flags |= TMakeRun::kFlagLoadToggle;
}

void TLoadTesting::LoadTestBox(const std::string& text) { host_.ShowErrorBox(text, StrId(1503, "Load Testing")); }

void TLoadTesting::TurnOff(const std::string& text) {
  // Testing is off before the message is shown.
  SetCycleTesting(false);
  LoadTestBox(text);
}

void TLoadTesting::SetCycleTesting(bool on) {
  // Everything is cleared before the checks, so each early return below leaves testing off without
  // further work.
  host_.SetActionChecked(TRunAction::CycleTest, false);
  FTesting = false;
  run_.flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagLoadTest);
  if (!on) {
    // The stored mark alone decides, not whether testing was on, so an option still held from an
    // earlier program run is restored too.
    if (GiveLoadControlOffBack(store_, kCycleLoadOff)) window_.SetLoadControlOff(true);
    return;
  }
  // Comes before the option is read further down: control from file gives the option back when it
  // goes off, and its check mark must be up to date by then.
  window_.StopLoadFromFile();
  if (!FCycleTest) CreateDefaultCycleTest();
  if (TakeLoadControlOffAway(store_, host_.ActionChecked(TRunAction::LoadControlOff), kCycleLoadOff))
    window_.SetLoadControlOff(false);
  if (!FCycleTest || !FCycleTest->Map || !FCycleTest->Map->Table) {
    LoadTestBox(StrId(1505, "A valid load test is not open.  Go to MakeRun Configuration to create test."));
    return;
  }
  FCycleTest->Reset();
  const CycleTable& table = *FCycleTest->Map->Table;
  const int gauge = gauges_.FindLoadGauge(table.YChannelId, true);
  // Tested before the gauge result is used, so that a missing channel gets its own message and not
  // the one about the gauge.
  if (run_.FindChannel(table.YChannelId) < 0) {
    LoadTestBox(StrId(1510, "The load control channel is not available.  Load testing has been turned off."));
    return;
  }
  if (gauge < 0) {
    LoadTestBox(StrId(1504, "A valid setpoint gauge was not found.  Load testing has been turned off."));
    return;
  }
  // Only a step test makes the saved run a load-test run with its summary.
  if (table.TestKind == kStepTest) run_.flags |= TMakeRun::kFlagLoadTest;
  host_.SetActionChecked(TRunAction::CycleTest, true);
  // Set before the first step, which may turn testing off again; setting these afterwards would
  // undo that.
  FTesting = true;
  FCycleTest->FirstTick = true;
  CycleTestStep();
  if (!FTesting) return;  // the first step found a fault
  if ((run_.flags & TMakeRun::kFlagLoadControlAvailable) && !(run_.flags & TMakeRun::kFlagLoadControlOn)) {
    host_.LoadActionExecute();
  }
}

void TLoadTesting::CycleTestStep() {
  if (gauges_.GaugeEditMode()) return;
  if (run_.status & TMakeRun::kStatusBrakeOutputsFailed) {
    // The test would go on against brakes that never got its targets.
    TurnOff(StrId(2000, "The brake controller did not take the brake target.  Load testing has been turned off."));
    return;
  }
  if (!FCycleTest || !FCycleTest->Map || !FCycleTest->Map->Table) {
    TurnOff(StrId(1507, "Load info not found.  Load testing has been turned off."));
    return;
  }
  CycleTest& test = *FCycleTest;
  CycleTable& table = *test.Map->Table;
  // For time -1 is no fault, since x then comes from the hold timer; the check below tells the two
  // cases apart.
  const std::int32_t xi = table.XChannelId == ChannelType::Time ? -1 : run_.FindChannel(table.XChannelId);
  const std::int32_t yi = run_.FindChannel(table.YChannelId);
  if ((table.XChannelId != ChannelType::Time && xi < 0) || yi < 0) {
    TurnOff(StrId(1506, "Load Channels not found.  Load testing has been turned off."));
    return;
  }
  double x = 0.0;
  if (table.XChannelId == ChannelType::Time) {
    if (loop_.FRunState == runloop::Sampling) {
      // Has to be called before Update: it adds the last interval according to the previous tick's
      // tolerance result, which Update replaces.
      x = test.ElapsedSeconds();
      loop_.FCycleElapsed = x;
    } else {
      // Repeated on every tick outside a recording, so the hold timer starts from the latest tick
      // and the wait is not counted.
      test.Reset();
    }
  } else {
    x = run_.channelIndex[static_cast<std::size_t>(xi)]->value;
  }
  test.Update(x, run_.channelIndex[static_cast<std::size_t>(yi)]->value);
  if (StepOutOfReach(test, table)) {
    // The car cannot hold this step (above what the gear allows, say): the
    // recording would run on for ever. It ends and is saved, and the
    // operator reads why once the save is done; the test stays on for the next run.
    if (loop_.MessageQueue())
      loop_.MessageQueue()->Push(
          Format(StrId(2396,
                       "The load test could not reach its next step within %.1f s: the run was ended and saved. Is "
                       "the step within what the vehicle can do in this gear?"),
                 StalledLimitSeconds(table.XStep)));
    // This also makes StepOutOfReach false from the next tick on, so the message is queued once
    // while the run ends.
    host_.SetActionChecked(TRunAction::Sample, false);
  }
  double target = test.Target;
  // Added before the limit, so that the sum is what stays in range: 1900 + 300 goes out as 2000.
  if (test.SimulateWeight && table.TestKind == kWindDragTest) target += test.GetDragValue(x);
  // Whatever the table or drag data hold, the brake gets a number in its range.
  target = ClampLoadTarget(target);

  // Searched again on each tick and not remembered, so a gauge that has gone ends the test.
  const int gauge = gauges_.FindLoadGauge(table.YChannelId, false);
  if (gauge < 0) {
    TurnOff(StrId(1504, "A valid setpoint gauge was not found.  Load testing has been turned off."));
    return;
  }
  // The first tick falls through and puts the stored level on the gauge. Later ticks only read the
  // gauge and return before the write, which would otherwise overwrite the operator's setting.
  if (!test.FirstTick && table.TestKind == kSweepTest) {
    // A sweep follows the gauge: the operator's set point becomes the level.
    const double level = gauges_.TakeLoadGaugeSetPoint(gauge);
    // The settings are written only when the level has changed, not on every tick.
    if (storedSweepLevel_ != level) {
      storedSweepLevel_ = level;
      store_.StoreSweepLevel(table.YChannelId, level);
    }
    table.Clear();
    if (table.XStep != 0.0) {
      double n = run_.maxSpeed / table.XStep + 1.0;
      // The negated test also catches a count that is not a number; converting that or a huge
      // value to int would be undefined.
      if (!(n <= kMaxSweepPoints)) n = kMaxSweepPoints;
      for (int i = 0; i < static_cast<int>(n); ++i) table.SetPoint(i * table.XStep, level);
    } else {
      table.SetPoint(0.0, level);
    }
    return;
  }
  test.FirstTick = false;
  gauges_.PutLoadGaugeTarget(gauge, target);
}

void TLoadTesting::ShowLoadTestStatus() {
  if (statusCountdown_ > 0) {
    --statusCountdown_;
    return;
  }
  // The text changes on every kStatusCalls + 1st call: the countdown uses up kStatusCalls of them.
  // Each change swaps between the sampling text and the name of what is running.
  statusCountdown_ = kStatusCalls;
  if (showSampling_) {
    loop_.SetMessageText(clBlack, clLime, StrId(407, "Sampling..."), runloop::kMessageBar);
  } else if (host_.ActionChecked(TRunAction::CycleTest)) {
    loop_.SetMessageText(clBlack, clYellow, StrId(1503, "Load Testing"), runloop::kMessageBar);
  } else {
    loop_.SetMessageText(clBlack, clYellow, StrId(419, "Load Control On"), runloop::kMessageBar);
  }
  showSampling_ = !showSampling_;
}

bool TLoadTesting::StepOutOfReach(const CycleTest& test, const CycleTable& table) const {
  // Only a step test on time waits for its load. A hold time that is 0 or not a number gives no
  // limit to compare with.
  if (table.TestKind != kStepTest || table.XChannelId != ChannelType::Time || !(table.XStep > 0.0)) return false;
  // The check mark is tested as well because the state can still be Sampling after the run was
  // told to end.
  if (loop_.FRunState != runloop::Sampling || !host_.ActionChecked(TRunAction::Sample)) return false;
  return test.StalledMs > StalledLimitSeconds(table.XStep) * 1000.0;
}

std::optional<runloop::TLoadTestTable> TLoadTesting::CycleTestTable() const {
  if (!FCycleTest || !FCycleTest->Map || !FCycleTest->Map->Table) return std::nullopt;
  const CycleTable& t = *FCycleTest->Map->Table;
  runloop::TLoadTestTable out;
  // Points go out as plain numbers, so later changes to the running table do not reach the
  // caller's copy.
  for (int i = 0; i < t.Count(); ++i) out.points.emplace_back(t.Point(i).x, t.Point(i).GetValue());
  out.xStep = t.XStep;
  out.yChannelId = t.YChannelId;
  out.tolerance = t.Tolerance;
  out.auxSetting = t.AuxSetting;
  return out;
}

}  // namespace talmik7::loadtest
