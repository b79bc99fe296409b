/*
 * Makes the brake follow the rows of a load-control file through the set point of a speed gauge.
 * Switching on reads the file, finds the gauge, turns the rows into a trace and takes the first
 * step at once; after that each tick moves a clock on, looks up speed and band at that time and
 * writes the target. The clock advances only while the run loop samples and the previous tick
 * ended in band, so one tick's result decides whether the next interval counts. Faults end in
 * TurnOff, which drops rows and trace together.
 */
#include "loadtest/LoadFileControl.h"

#include <algorithm>
#include <cmath>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "Resource.h"
#include "loadtest/LoadCycle.h"
#include "runloop/RunLoop.h"

namespace talmik7::loadtest {

namespace {

using runloop::TRunAction;

// The channel type (low 16 bits of a channel id) of drum speed.
// The settings value that remembers that switching the trace on took
// "Turn Off Load Control When Run Starts" off.
constexpr const char* kFileLoadOff = "FileLoadOff";

}  // namespace

double TSpeedTrace::At(const std::vector<double>& column, double t) const {
  if (column.empty()) return 0.0;
  // Written as a negation so that a time that is not a number also takes the first row. From here
  // on at least one row lies at or before t.
  if (!(t > seconds.front())) return column.front();
  if (t >= seconds.back()) return column.back();
  // The first row strictly after t, so i is at least 1 and, after the check above, inside the
  // column. The divisor cannot be 0 because MakeSpeedTrace keeps the times strictly rising. With
  // rows 0 s at 10 and 4 s at 30, t = 1 gives i = 1, f = 0.25 and a speed of 15.
  const auto next = std::upper_bound(seconds.begin(), seconds.end(), t);
  const std::size_t i = static_cast<std::size_t>(next - seconds.begin());
  const double f = (t - seconds[i - 1]) / (seconds[i] - seconds[i - 1]);
  return column[i - 1] + f * (column[i] - column[i - 1]);
}

double TSpeedTrace::ToleranceAt(double t) const {
  if (tolerance.empty()) return 0.0;
  const auto next = std::upper_bound(seconds.begin(), seconds.end(), t);
  // One back from the first later row. With rows at 0, 5 and 10 s, t = 5 finds index 2 and uses
  // row 1; a t before the first row must not step back, since the unsigned index would wrap.
  const std::size_t row = next == seconds.begin() ? 0 : static_cast<std::size_t>(next - seconds.begin()) - 1;
  return tolerance[row];
}

TSpeedTrace MakeSpeedTrace(const TLoadControlFile& file, const TCycleUnit& unit) {
  TSpeedTrace trace;
  const auto& [time, speed, tolerance] = file.columns;
  const std::size_t rows = std::min({time.size(), speed.size(), tolerance.size()});
  for (std::size_t i = 0; i < rows; ++i) {
    const double t = time[i];
    const double v = unit.ToInternal(speed[i]);
    // A band is a difference of two speeds: the unit's offset drops out.
    const double band = std::max(0.0, unit.ToInternal(tolerance[i]) - unit.ToInternal(0.0));
    if (!std::isfinite(t) || !std::isfinite(v) || !std::isfinite(band)) continue;
    // Compared with the last row kept, not the last row read: times 0, 5, 3, 6 keep 0, 5 and 6. At
    // divides by the gap between two rows and relies on this.
    if (!trace.seconds.empty() && !(t > trace.seconds.back())) continue;
    trace.seconds.push_back(t);
    trace.speed.push_back(v);
    trace.tolerance.push_back(band);
  }
  return trace;
}

TLoadFileControl::TLoadFileControl(TMakeRun& run, runloop::TRunLoop& loop, runloop::TRunLoopHost& host,
                                   TLoadTestGauges& gauges, TLoadFileWindow& window, TLoadTestStore& store,
                                   platform::Clock& clock)
    : run_(run), loop_(loop), host_(host), gauges_(gauges), window_(window), store_(store), clock_(clock) {}

void TLoadFileControl::Box(const std::string& text) { host_.ShowErrorBox(text, StrId(524, "Load Control")); }

void TLoadFileControl::LoadFileActionExecute() {
  if (host_.ActionChecked(TRunAction::LoadFile)) {
    SetLoadFromFile(false);
    return;
  }
  const std::string chosen = window_.AskLoadControlFile(path_);
  if (chosen.empty()) return;
  path_ = chosen;
  SetLoadFromFile(true);
}

int TLoadFileControl::SpeedGauge(const THWChannel*& channel) {
  for (const THWChannel* ch : run_.channelIndex) {
    if (ch == nullptr || ChannelType::Of(ch->id) != ChannelType::Speed) continue;
    const int gauge = gauges_.FindLoadGauge(ch->id, false);
    // The first speed channel with a usable gauge wins, in the run's channel order; `channel` is
    // written only then.
    if (gauge >= 0) {
      channel = ch;
      return gauge;
    }
  }
  return -1;
}

void TLoadFileControl::TurnOff() {
  const bool was = on_;
  on_ = false;
  host_.SetActionChecked(TRunAction::LoadFile, false);
  file_ = TLoadControlFile();
  trace_ = TSpeedTrace();
  heldMs_ = 0;
  // Only a real change from on to off gives the option back; a switch-on that fails while the
  // control was off leaves the stored mark alone.
  if (was && GiveLoadControlOffBack(store_, kFileLoadOff)) window_.SetLoadControlOff(true);
}

void TLoadFileControl::SetLoadFromFile(bool on) {
  host_.SetActionChecked(TRunAction::LoadFile, on);
  if (!on) {
    TurnOff();
    return;
  }
  if (!LoadControlFromFile(path_)) {
    TurnOff();
    return;
  }
  const THWChannel* speed = nullptr;
  if (SpeedGauge(speed) < 0) {
    TurnOff();
    Box(StrId(413, "A valid speed gauge was not found.  Load control from file has been turned off."));
    return;
  }
  // The gauge has to be found first: its channel decides the unit the file's speeds are read in.
  trace_ = MakeSpeedTrace(file_, window_.ShownUnit(speed->id));
  if (trace_.Empty()) {
    // A file without one usable row gives the brake nothing to follow.
    TurnOff();
    Box(StrId(532, "Error opening load control file.") + " " + path_);
    return;
  }
  // Has to come before the option is read: a cycle test that goes off through SetCycleTesting can
  // check it again.
  window_.StopCycleTesting();
  if (!on_ && TakeLoadControlOffAway(store_, host_.ActionChecked(TRunAction::LoadControlOff), kFileLoadOff))
    window_.SetLoadControlOff(false);
  on_ = true;
  host_.SetActionChecked(TRunAction::LoadFile, true);
  // The clock's state is set before the first step, which would otherwise count the time since an
  // older lastTick_.
  inTolerance_ = true;
  heldMs_ = 0;
  lastTick_ = clock_.TickCount();
  LoadFileStep();
  if (!on_) return;  // the first step found a fault
  if ((run_.flags & TMakeRun::kFlagLoadControlAvailable) && !(run_.flags & TMakeRun::kFlagLoadControlOn)) {
    host_.LoadActionExecute();
  }
}

bool TLoadFileControl::LoadControlFromFile(const std::string& path) {
  if (ReadLoadControlFile(path, file_)) return true;
  Box(StrId(532, "Error opening load control file.") + " " + path);
  return false;
}

void TLoadFileControl::LoadFileStep() {
  if (!on_ || gauges_.GaugeEditMode()) return;
  const THWChannel* speed = nullptr;
  const int gauge = SpeedGauge(speed);
  if (gauge < 0) {
    TurnOff();
    Box(StrId(413, "A valid speed gauge was not found.  Load control from file has been turned off."));
    return;
  }
  const std::uint32_t now = clock_.TickCount();
  if (loop_.FRunState == runloop::Sampling) {
    // inTolerance_ still holds the previous tick's result here. A tick 100 ms after one in band
    // moves the trace from 2.0 to 2.1 s; after one out of band it stays at 2.0.
    if (inTolerance_) heldMs_ += now - lastTick_;  // unsigned: a wrapped tick count still counts right
  } else {
    heldMs_ = 0;
  }
  // Taken whether sampling or not, so the wait before a recording is not added to its first
  // interval.
  lastTick_ = now;
  const double t = TraceSeconds();
  // The band below is measured from the limited target, that is from what the brake was given and
  // not from the file's row.
  const double target = ClampLoadTarget(trace_.SpeedAt(t));
  gauges_.PutLoadGaugeTarget(gauge, target);
  const double band = trace_.ToleranceAt(t);
  // A trace without a band runs on regardless; with one, a speed not yet
  // read is not held and the trace's hold time waits for it.
  inTolerance_ = band <= 0.0 || (THWChannel::HasReading(speed->value) && std::fabs(speed->value - target) <= band);
}

}  // namespace talmik7::loadtest
