/*
 * Carries one polling step from the box to the run: LiveUpdateGauges pings, gathers the replies
 * into a LiveInputs and hands them to ApplyLiveInputs and then BrakePidStep, giving up before
 * either if the line fell out of step. ApplyLiveInputs fills status bits and channel values, turns
 * buttons and requests into brake actions, and prepares the set point, measured value and gains
 * for the loop step. State().live carries the loop's memory, brake holds and latched presses
 * between updates. Brake writes end in SetBrakeOutput, which keeps the wanted count in dacValue,
 * and WriteBrakeDac, which sends a lag-compensated one.
 */
#include "dyno/LiveUpdate.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AcqSysType.h"
#include "ByteIO.h"
#include "Clock.h"
#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "dyno/Dive.h"
#include "dyno/LibraryState.h"
#include "dyno/ResetRun.h"
#include "dyno/controls/Controls.h"

namespace talmik7 {

namespace {

using namespace live;

// Cosine law: 5π/8 and 160/π.
constexpr double kCosAngle = 1.9634954084936207;
// Turns radians into a percentage of the full angle: 100 / (5π/8) = 160/π.
constexpr double k160OverPi = 50.92958178940651;

// The configuration record's flag word and its bits.
constexpr std::size_t kFlagWordOffset = 4;
constexpr std::uint16_t kOverSpeedStop = 0x01, kEBrakeDeclared = 0x02, kLowAirWatch = 0x04;

// Null when the run has no such channel; SetValue relies on this to skip absent channels silently.
THWChannel* Channel(TMakeRun* run, ChannelId id) {
  const std::int32_t p = run->FindChannel(id);
  return p >= 0 ? run->channelIndex[static_cast<std::size_t>(p)] : nullptr;
}
void SetValue(TMakeRun* run, ChannelId id, double v) {
  if (THWChannel* ch = Channel(run, id)) ch->value = v;
}
void SetBit(std::uint16_t& word, std::uint16_t bit, bool on) {
  word = static_cast<std::uint16_t>(on ? word | bit : word & ~bit);
}
float F32(const ConfigRecordBytes& r, std::size_t at) { return ByteReader(r.data(), r.size()).F32At(at); }
double F64(const ConfigRecordBytes& r, std::size_t at) { return ByteReader(r.data(), r.size()).F64At(at); }

bool Connected() {
  const KavrinState& s = State();
  return s.connected && s.dive;
}
bool MeasureExists(std::int32_t position) { return Connected() && State().dive->MeasureAt(position) != nullptr; }
// Dereferences the dive unchecked, so MeasureExists must have passed for the same position first.
double MeasureValue(std::int32_t position) { return State().dive->Value(position); }

// ---- thin operations over the brake control ----
bool TestEBrakeInput() {
  CtlDyn* b = BrakeControl();
  return b && b->TestLine5();
}
void SwitchEddyOutput(bool on) {
  if (CtlDyn* b = BrakeControl()) b->SwitchOutput8(on);
}
void SetBrakeIndicator(bool on) {
  if (CtlDyn* b = BrakeControl()) b->SetIndicator7(on ? '1' : '0');
}
bool TestSampleButtonHeld() {
  CtlDyn* b = BrakeControl();
  return b && b->TestLine6();
}
bool TestSampleButtonPressed() {
  CtlDyn* b = BrakeControl();
  return b && b->TestLatch6();
}
std::uint8_t ReadLedButtons() {
  CtlDyn* b = BrakeControl();
  return b ? b->ReadWordHighByte() : 0;
}
void SwitchLoadControl(bool on) {
  if (CtlDyn* b = BrakeControl()) b->ReadWordSelect(on);
}
bool TestLoadControlButton() {
  CtlDyn* b = BrakeControl();
  return b && b->ReadWordBit12();
}
bool TestOverSpeedLatch() {
  CtlDyn* b = BrakeControl();
  return b && b->IsOverThreshold();
}
bool TestLowAirPressure() {
  CtlDyn* b = BrakeControl();
  return b && b->TestLine9();
}
double ReadBrakeTemperature(int which) {
  CtlDyn* b = BrakeControl();
  return b ? b->ReadBrakeTemperature(which, 0) : 0.0;
}
// Unlike the other tests, this one answers true without a brake control. True is the quiet value
// here: NextTemperatureState then judges by the maximum alone.
bool TestBrakeLine10() {
  CtlDyn* b = BrakeControl();
  return !b || b->TestLine10(0);
}
// The cast drops the fraction: 138.7 is written as 138.
void WriteDacValue(double v) {
  if (CtlDyn* b = BrakeControl()) b->WriteDac(static_cast<int>(v));
}

// An absent drum gives no value rather than 0, so that DecideBrakeRequest does not take it for a
// drum standing still.
std::optional<double> DrumSpeed(int drum) {
  const std::int32_t m = State().drumMeasure[static_cast<std::size_t>(drum)];
  if (!MeasureExists(m)) return std::nullopt;
  return MeasureValue(m);
}

// Emptying the window matters beyond freeing it: PidOutput sizes it from integralCount only when
// it finds it empty, so this is where a changed count can take hold.
void ForgetLoop(LiveState& l) {
  l.e1 = l.e2 = l.e3 = 0.0;
  l.integral = 0.0;
  l.writePosition = 0;
  l.integralWindow.clear();
  l.integralWindow.shrink_to_fit();
}

// Waits (bounded) until the hardware load-control button is let go.
void WaitForButtonRelease() {
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps. The wait blocks
  // the caller's thread, hence the bound.
  const std::uint32_t start = platform::GetTickCount();
  while (TestLoadControlButton() && platform::GetTickCount() - start < kButtonReleaseWaitMs) platform::Sleep(10);
}

// Everything one update asks the box, read before any of it is acted on:
// when a reply of the update comes out of step, nothing read is used.
struct LiveInputs {
  bool overSpeedLatch = false;
  bool eBrakeDeclared = false;
  bool eBrake = false;
  bool lowAir = false;
  bool checkOk = false;
  std::uint8_t ledButtons = 0;
  bool samplePressed = false;
  bool sampleHeld = false;
  bool loadButton = false;
  bool afrReady = false;
  double brakeTemp = 0.0;
  double tireTemp = 0.0;
  bool line10 = true;
};

// Without a valid first record the word reads 0, which turns off every input gated by a flag.
std::uint16_t FlagWord() {
  const KavrinState& s = State();
  return s.config1Valid ? ByteReader(s.config1.data(), s.config1.size()).U16At(kFlagWordOffset) : 0;
}

// Needs a connected dive; ReadLiveInputs makes sure of it by testing the air/fuel measure first.
// Null when the knob is missing or holds another kind of control.
CtlAfr* AfrControl() {
  const KavrinState& s = State();
  Knob* knob = s.dive->ControlAt(s.afrControl);
  return knob ? dynamic_cast<CtlAfr*>(knob->held()) : nullptr;
}

LiveInputs ReadLiveInputs(bool settling) {
  KavrinState& s = State();
  LiveInputs in;
  const std::uint16_t flagWord = FlagWord();
  const bool brake = BrakeControl() != nullptr;
  if (brake) {
    // The flag is tested first, so a box not configured for over-speed stop is never asked for the
    // latch. The low-air line below works the same way.
    in.overSpeedLatch = (flagWord & kOverSpeedStop) && TestOverSpeedLatch();
    in.eBrakeDeclared = (flagWord & kEBrakeDeclared) != 0;
    in.eBrake = TestEBrakeInput();
    in.lowAir = (flagWord & kLowAirWatch) && TestLowAirPressure();
  }
  in.checkOk = s.dive->cpu().Check();
  s.dive->Update();
  if (brake) in.ledButtons = ReadLedButtons();
  in.samplePressed = TestSampleButtonPressed();
  in.sampleHeld = TestSampleButtonHeld();
  in.loadButton = TestLoadControlButton();
  // While settling, the remaining fields keep their defaults. That is harmless because
  // ApplyLiveInputs skips UpdateWeatherAndEngine and UpdateBrake, their readers, for the same
  // flag.
  if (settling) return in;
  if (MeasureExists(s.afrMeasure))
    if (CtlAfr* afr = AfrControl()) in.afrReady = afr->TestInput3();
  if (brake) {
    in.brakeTemp = ReadBrakeTemperature(0);
    in.tireTemp = ReadBrakeTemperature(1);
    in.line10 = TestBrakeLine10();
  }
  return in;
}

// Drum k as the pull's power sees it: its speed, the engine speed of its
// gear channel's pair, its brake's cell and its configuration record.
DrumReading ReadingOf(TMakeRun* run, std::size_t k, double speed) {
  const KavrinState& s = State();
  // The second drum takes its masses, circumference and losses from the second record. The byte
  // offsets match those UpdateWeatherAndEngine uses.
  const ConfigRecordBytes& q = k == 1 ? s.config2 : s.config1;
  DrumReading d;
  d.speed = speed;
  THWChannel* rpm = Channel(run, ChannelType::Make(ChannelType::RPM, static_cast<std::uint32_t>(k)));
  // Two drums may share one engine: without an RPM channel of its own, drum 1 uses the first.
  if (!rpm) rpm = Channel(run, ChannelType::RPM);
  // A non-finite speed leaves engineRpm at 0, which PullMeter takes as no torque from this drum.
  if (rpm && std::isfinite(rpm->value)) d.engineRpm = rpm->value;
  if (k < s.torqueList.size() && MeasureExists(s.torqueList[k].measure))
    d.cellTorque = MeasureValue(s.torqueList[k].measure);
  d.inertia1 = F32(q, 10);
  d.inertia2 = F32(q, 18);
  d.circumference = F32(q, 14);
  for (std::size_t c = 0; c < 3; ++c) d.loss[c] = F64(q, 46 + 8 * c);
  return d;
}

// "Summed Power" and "Summed Torque": the pull's own, from the drums.
void UpdatePullPower(TMakeRun* run, const double* v1, const double* v2) {
  if (!Channel(run, ChannelType::SummedPower) && !Channel(run, ChannelType::SummedTorque)) return;
  std::array<DrumReading, PullMeter::kMaxDrums> drums;
  std::size_t n = 0;
  if (v1) drums[n++] = ReadingOf(run, 0, *v1);
  // The second drum counts only together with the first, so a slot in the array always means the
  // same drum from one update to the next.
  if (v1 && v2) drums[n++] = ReadingOf(run, 1, *v2);
  if (n == 0) return;
  const PullMeter::Result r = State().live.pull.Update(std::span(drums.data(), n), platform::GetTickCount());
  SetValue(run, ChannelType::SummedPower, r.power);
  SetValue(run, ChannelType::SummedTorque, r.torque);
}

// The order of the blocks matters: gear reads the RPM values just stored, cell torque divides by
// the gear just stored, and the pull's power reads RPM again.
void UpdateWeatherAndEngine(TMakeRun* run, const LiveInputs& in) {
  KavrinState& s = State();
  auto weather = [&](ChannelId id, std::int32_t measure) {
    if (MeasureExists(measure)) SetValue(run, id, MeasureValue(measure));
  };
  weather(ChannelType::Humidity, s.humidityMeasure);
  weather(ChannelType::AirTemperature, s.airTempMeasure);
  weather(ChannelType::AirPressure, s.pressureMeasure);

  // Air/fuel: -1 without a sensor, 0 while it warms up.
  if (Channel(run, ChannelType::AirFuel)) {
    double a = -1.0;
    if (MeasureExists(s.afrMeasure)) {
      a = in.afrReady ? MeasureValue(s.afrMeasure) : 0.0;
      // Clamping only positive readings keeps 0 as the warming-up mark even when minAirFuel is
      // above it.
      if (a > 0.0) a = std::clamp(a, s.options.minAirFuel, s.options.maxAirFuel);
    }
    SetValue(run, ChannelType::AirFuel, a);
  }

  for (std::size_t k = 0; k < s.rpmList.size(); ++k)
    if (MeasureExists(s.rpmList[k].measure))
      SetValue(run, ChannelType::Make(ChannelType::RPM, static_cast<std::uint32_t>(k)),
               MeasureValue(s.rpmList[k].measure));

  const std::optional<double> drum1 = DrumSpeed(0), drum2 = DrumSpeed(1);
  const bool has1 = drum1.has_value(), has2 = s.twoDrums && drum2.has_value();
  // An absent second drum counts as speed 0 in the arithmetic below; has2 still tells it from one
  // at rest.
  const double v1 = drum1.value_or(0.0), v2 = has2 ? drum2.value_or(0.0) : 0.0;
  if (has1) {
    SetValue(run, ChannelType::Speed, v1);
    // Cleared on each update and set again only while both drums are at or above the threshold and
    // differ by more than speedDifferential.
    SetBit(run->status, TMakeRun::kStatusMaxSpeedDiff, false);
    if (s.twoDrums) {
      const double second = v2;
      SetValue(run, ChannelType::Make(ChannelType::Speed, 1), second);
      const double threshold = s.brakeOptions.brakingThreshold;
      if (s.options.speedDiffWarning && v1 >= threshold && second >= threshold &&
          std::fabs(v1 - second) > s.options.speedDifferential)
        run->status |= TMakeRun::kStatusMaxSpeedDiff;
    } else {
      SetValue(run, ChannelType::Make(ChannelType::Speed, 1), 0.0);
    }
  }

  // Gear ratio from the engine and drum speeds.
  const float c1 = F32(s.config1, 14), c2 = F32(s.config2, 14);
  if (!s.rpmList.empty()) {
    if (has1) {
      // Engine turns per drum turn. With 3000 rpm, a 6 ft circumference and 100 ft/s: 3000 * 6 /
      // (60 * 100) = 3. A stopped drum or a zero circumference gives 0, not a division by zero.
      double gear = 0.0;
      if (v1 != 0.0 && c1 != 0.0f)
        if (THWChannel* rpm = Channel(run, ChannelType::RPM)) gear = rpm->value * c1 / (60.0 * v1);
      SetValue(run, ChannelType::Gear, gear);
    }
    if (has2) {
      double gear = 0.0;
      if (v2 != 0.0 && c2 != 0.0f) {
        THWChannel* rpm = Channel(run, ChannelType::Make(ChannelType::RPM, 1));
        if (!rpm) rpm = Channel(run, ChannelType::RPM);
        if (rpm) gear = rpm->value * c2 / (60.0 * v2);
      }
      SetValue(run, ChannelType::Make(ChannelType::Gear, 1), gear);
    }
  }

  // Torque at the cells and the engine torque it stands for.
  double engineTorque = 0.0;
  for (std::size_t k = 0; k < s.torqueList.size(); ++k) {
    const auto instance = static_cast<std::uint32_t>(k);
    if (!MeasureExists(s.torqueList[k].measure)) continue;
    const double t = MeasureValue(s.torqueList[k].measure);
    SetValue(run, ChannelType::Make(ChannelType::MeasuredTorque, instance), t);
    THWChannel* gearCh = Channel(run, ChannelType::Make(ChannelType::Gear, instance));
    // A gear of 0 means unknown and cannot be divided by. The measured torque above is stored
    // either way.
    if (!has1 || !gearCh || !Channel(run, ChannelType::Make(ChannelType::SSTorque, instance)) || gearCh->value == 0.0)
      continue;
    const ConfigRecordBytes& q = k == 1 ? s.config2 : s.config1;
    const double v = k == 1 ? v2 : v1;
    // Scales the cell's torque up to the whole mass: with 80 at offset 10 and 20 at offset 18, r =
    // 100 / 80 = 1.25.
    const double r = (F32(q, 18) + F32(q, 10)) / F32(q, 10);
    // The loss polynomial is a force; circumference / 2π is the drum's radius, so the product is a
    // torque at the drum.
    const double d = (F64(q, 46) * v * v + F64(q, 54) * v + F64(q, 62)) * F32(q, 14) * kOneOverTwoPi;
    // Dividing by engine turns per drum turn refers the drum torque to the engine: 300 at a gear
    // of 3 adds 100. The cells' shares add up.
    engineTorque += (t * r + d) / gearCh->value;
  }
  SetValue(run, ChannelType::SSTorque, engineTorque);
  if (THWChannel* rpm = Channel(run, ChannelType::RPM))
    SetValue(run, ChannelType::SSPower, rpm->value * engineTorque * kOneOver5252);
  UpdatePullPower(run, has1 ? &v1 : nullptr, has2 ? &v2 : nullptr);

  // The analog inputs occupy consecutive measure positions from the first one on.
  if (MeasureExists(s.firstAnalogMeasure))
    for (std::int32_t j = 0; j < static_cast<std::int32_t>(kAnalogInputs); ++j)
      if (MeasureExists(s.firstAnalogMeasure + j))
        SetValue(run, ChannelType::Make(ChannelType::Analog, static_cast<std::uint32_t>(j)),
                 MeasureValue(s.firstAnalogMeasure + j));
}

void UpdateBrake(TMakeRun* run, const LiveInputs& in) {
  KavrinState& s = State();
  LiveState& l = s.live;
  // An overheated brake takes priority: redline protection would otherwise go on applying the
  // brake that the temperature watch has just released.
  if (l.overRedlineProtection && l.temperatureState != LiveState::kTempOver) {
    l.overRedline = false;
    // One engine above its limit is enough, whichever drum it belongs to.
    for (std::size_t k = 0; k < s.rpmList.size(); ++k)
      if (THWChannel* rpm = Channel(run, ChannelType::Make(ChannelType::RPM, static_cast<std::uint32_t>(k))))
        if (rpm->value > rpm->Limit() * 1.0) l.overRedline = true;
    if (l.overRedline) {
      run->status |= TMakeRun::kStatusRpmOverLimit;
      ApplyBrakeRequest(true);
    } else {
      SetBit(run->status, TMakeRun::kStatusRpmOverLimit, false);
      // A brake held by a request or the emergency brake must not be released just because the
      // engine is back under its limit.
      if (!l.brakeHold) ApplyBrakeRequest(false);
    }
  }

  if (!BrakeControl()) return;
  if (l.overRedline && l.temperatureState != LiveState::kTempOver)
    ApplyBrakeRequest(true);
  else
    l.currentPercent = CurrentBrakePercent();

  const double t = in.brakeTemp;
  SetValue(run, ChannelType::Temperature, t);
  SetValue(run, ChannelType::TireTemperature, in.tireTemp);
  const std::int32_t next = NextTemperatureState(t, s.brakeTempTrip, s.brakeTempMax, in.line10, l.temperatureState);
  // Redline braking is dropped before the output is zeroed; a flag left set would make
  // BrakePidStep ask for 100 percent once the brake cools.
  if (next == LiveState::kTempOver) {
    if (l.overRedline) {
      SetBit(run->status, TMakeRun::kStatusRpmOverLimit, false);
      l.overRedline = false;
      if (!l.brakeHold) ApplyBrakeRequest(false);
    }
    // Acts on entering the state only. While it lasts, BrakePidStep returns early and leaves the
    // output alone.
    if (l.temperatureState != LiveState::kTempOver) {
      run->status |= TMakeRun::kStatusMaxBrakeTemp;
      SetBrakeOutput(0.0);
    }
  } else if (next != l.temperatureState) {
    SetBit(run->status, TMakeRun::kStatusMaxBrakeTemp, false);
  }
  // Stored last, because the branches above compare the new state with the previous one.
  l.temperatureState = next;
}

}  // namespace

// ---- brake output ----

double LagCompensate(double x, double& model) {
  // The model keeps kLagFactor of its old value and takes the rest from the output, so y is solved
  // to land it on x in one step. From a model of 1000 towards 1200: (1200 - 527.5) * 2.1165 is
  // about 1423, an overshoot that brings the model to 1200.
  double y = (x - kLagFactor * model) * kLagGain;
  if (y < 0.0) {
    y = 0.0;
    // The output cannot go below zero, so the model only decays: asking for 0 from 1000 leaves it
    // near 527.5, and the next call continues from there.
    model = kLagFactor * model;
  } else if (y > kDacFull) {
    y = kDacFull;
    // Same at the top: a jump from 0 to 4020 would need about 8508, so 4020 goes out and the model
    // reaches about 1899.
    model = kDacFull - (kDacFull - model) * kLagFactor;
  } else {
    model = x;
  }
  return y;
}

void WriteBrakeDac(double x) {
  LiveState& l = State().live;
  if (BrakeControl()) {
    double model = l.lagModel;
    const double y = LagCompensate(x, model);
    // The offset is added after compensation, so the lag model works in counts without it. The
    // largest value written is 4020 + 38 = 4058.
    WriteDacValue(y + kDacOffset);
    l.lagModel = model;
  } else {
    // With no brake to lag behind, the model takes the count as already reached.
    l.lagModel = x;
  }
}

double SetBrakeOutput(double p) {
  KavrinState& s = State();
  // A percentage that is no number asks for nothing: the output stays.
  if (std::isnan(p)) return CurrentBrakePercent();
  p = std::clamp(p, 0.0, 100.0);
  // Bends the percentage so that equal steps are equal steps of the cosine. 50 becomes acos(1 -
  // 1.3827 * 0.5), about 1.257 rad, or 64.0; 0 and 100 stay where they are.
  if (s.brake.cosineLaw) p = std::acos(1.0 + (std::cos(kCosAngle) - 1.0) * 0.01 * p) * k160OverPi;
  // Adding 0.5 before floor rounds to the nearest count. The state keeps this wanted count, before
  // lag compensation and kDacOffset.
  s.live.dacValue = std::clamp(std::floor(p * s.brake.countsPerPercent + s.brake.dacOffset + 0.5), 0.0, kDacFull);
  WriteBrakeDac(s.live.dacValue);
  return CurrentBrakePercent();
}

double CurrentBrakePercent() {
  const KavrinState& s = State();
  // Worked back from the wanted count, not read from the box, so it carries the rounding but not
  // the lag. The cosine branch undoes SetBrakeOutput's: 64.0 gives about 50 again.
  double p = s.live.dacValue * s.brake.percentPerCount + s.brake.percentOffset;
  if (s.brake.cosineLaw) p = (std::cos(0.01 * p * kCosAngle) - 1.0) * 100.0 / (std::cos(kCosAngle) - 1.0);
  return p;
}

// ---- brake requests ----

BrakeAction DecideBrakeRequest(bool on, int config, bool advanced, bool twoDrums, float threshold,
                               std::optional<double> drum1, std::optional<double> drum2) {
  // Speeds matter only when braking is asked for. With config 0, advanced braking, a threshold of
  // 20 and no second drum, drum 1 at 10 picks the air brake (eddy off, output 0), while at 30 it
  // picks eddy at 100 percent. Config 2 uses the air line whatever the speeds.
  bool low = false;
  if ((advanced || twoDrums) && on) low = (drum1 && *drum1 < threshold) || (drum2 && *drum2 >= threshold);
  BrakeAction a;
  if ((config == 0 && (advanced || twoDrums)) || config == 2) {
    a.switchEddy = true;
    a.eddy = !(config == 2 || (on && low));
    if (a.eddy) {
      a.output = on ? 100.0 : 0.0;
    } else {
      a.output = 0.0;
      a.indicator = true;
      a.airOn = on;
    }
  } else {
    a.output = on ? 100.0 : 0.0;
  }
  return a;
}

void ApplyBrakeRequest(bool on) {
  const KavrinState& s = State();
  const BrakeAction a = DecideBrakeRequest(on, s.brakeConfig, s.brakeOptions.advancedBraking, s.twoDrums,
                                           s.brakeOptions.brakingThreshold, DrumSpeed(0), DrumSpeed(1));
  // Each call also writes the DAC through SetBrakeOutput and so moves the lag model on, even when
  // the request has not changed.
  if (a.switchEddy) SwitchEddyOutput(a.eddy);
  SetBrakeOutput(a.output);
  if (a.indicator) SetBrakeIndicator(a.airOn);
}

// ---- buttons and temperature ----

SampleButtonResult SampleButtonStep(bool pressed, bool held, bool loadAvailable, std::uint32_t now,
                                    std::uint32_t holdMs, std::uint32_t& pressTime) {
  SampleButtonResult r;
  // A pressTime of 0 means no press is pending. With holdMs 1000, a press at 5000 still held at
  // 6000 toggles; let go by 5250 it is a click. Without load control the press counts as a click
  // at once.
  if (pressed) pressTime = now;
  if (pressTime != 0) {
    if (held && loadAvailable) {
      if (now - pressTime >= holdMs) {
        r.toggle = true;
        // Clearing the time makes one long hold toggle once; another toggle needs a new latched
        // press.
        pressTime = 0;
      }
    } else {
      r.clicked = true;
      pressTime = 0;
    }
  }
  return r;
}

std::int32_t NextTemperatureState(double t, double trip, double maximum, bool line10, std::int32_t state) {
  (void)state;
  // With trip 300 and maximum 400, the brake is over above 400, or already above 300 when line10
  // is false, and warm above 300 + 75 = 375. The previous state has no say, so there is no
  // hysteresis.
  if (t > maximum || (!line10 && t > trip)) return LiveState::kTempOver;
  if (t > trip + 0.75 * (maximum - trip)) return LiveState::kTempWarm;
  return LiveState::kTempNormal;
}

// ---- the update ----

namespace {

void UpdateStatusBits(TMakeRun* run, const LiveInputs& in) {
  KavrinState& s = State();
  if (BrakeControl()) {
    SetBit(run->status, TMakeRun::kStatusOverSpeed, in.overSpeedLatch);
    SetBit(run->status, TMakeRun::kStatusEBrakeDeclared, in.eBrakeDeclared);
    SetBit(run->status, TMakeRun::kStatusEBrakeEngaged, in.eBrake);
    // The emergency brake cancels a pending request. This must happen before ApplyLiveInputs looks
    // at requests, or the old one would be handled alongside the input's own braking.
    if (in.eBrake) {
      s.live.brakeRequestMemory = false;
      SetBit(run->flags, TMakeRun::kFlagEBrakeRequest, false);
    }
    SetBit(run->status, TMakeRun::kStatusLowAir, in.lowAir);
  }
  if (MeasureExists(s.airTempMeasure))
    SetBit(run->status, TMakeRun::kStatusTooCold, MeasureValue(s.airTempMeasure) < s.tooColdThreshold);
  SetBit(run->status, TMakeRun::kStatusCpuFailed, !in.checkOk);
  s.live.overRedlineProtection = (run->flags & 0x01) != 0;
}

// Acts on the readings of one update: buttons, brake requests, the live
// values, the brake watch and the set point. Only called with readings
// that came in step.
bool ApplyLiveInputs(TMakeRun* run, const LiveInputs& in, bool settling) {
  KavrinState& s = State();
  LiveState& l = s.live;
  // Runs first because it settles the request flag and overRedlineProtection, both used later in
  // this update.
  UpdateStatusBits(run, in);
  if (BrakeControl()) run->ledButtons = in.ledButtons;

  const SampleButtonResult button = SampleButtonStep(
      in.samplePressed, in.sampleHeld, (run->flags & TMakeRun::kFlagLoadControlAvailable) != 0,
      platform::GetTickCount(), static_cast<std::uint32_t>(s.brakeOptions.sampleButtonHoldMs), l.samplePressTime);
  const bool clicked = button.clicked;
  // The flag is consumed just below, in the same update; one already set on the run at entry is
  // handled the same way.
  if (button.toggle) run->flags |= TMakeRun::kFlagLoadToggle;

  if (in.loadButton || (run->flags & TMakeRun::kFlagLoadToggle)) {
    // Waiting for release keeps one press of the hardware button from toggling again at the next
    // update. A toggle by flag has nothing to wait for.
    if (!(run->flags & TMakeRun::kFlagLoadToggle))
      WaitForButtonRelease();
    else
      SetBit(run->flags, TMakeRun::kFlagLoadToggle, false);
    s.loadControlOn = !s.loadControlOn;
    SwitchLoadControl(s.loadControlOn);
    SetBit(run->flags, TMakeRun::kFlagLoadControlOn, s.loadControlOn);
  }

  // A set request re-applies the brake every update; clearing it releases it once.
  const bool request = (run->flags & TMakeRun::kFlagEBrakeRequest) != 0;
  if (request || l.brakeRequestMemory) {
    // brakeHold keeps BrakePidStep off the output for as long as the request stands.
    l.brakeRequestMemory = l.brakeHold = request;
    ApplyBrakeRequest(request);
  }
  // Engaged, the input re-applies the brake on each update; on its release the difference from the
  // memory lets this run once more, with false.
  if (in.eBrake || in.eBrake != l.eBrakeMemory) {
    l.eBrakeMemory = l.brakeHold = in.eBrake;
    ApplyBrakeRequest(in.eBrake);
  }

  if (settling) {
    // A long countdown is cut to 5 first: 8 runs 8, 5, 4, 3, 2, 1, so six updates settle before it
    // reaches 0.
    s.settleCountdown = s.settleCountdown > 5 ? 5 : s.settleCountdown - 1;
    // Keeps the pull from taking an acceleration across the settling pause.
    l.pull.Forget();
  } else {
    UpdateWeatherAndEngine(run, in);
    // Must follow the engine values, since the redline check compares the RPM channels just
    // written.
    UpdateBrake(run, in);
    SetValue(run, ChannelType::Braking, l.currentPercent);
    if (THWChannel* p = Channel(run, run->setPointChannelId); p && (p->flags & THWChannel::kFlagSetPoint)) {
      l.measured = p->value;
      l.setPoint = p->setPoint;
      // Turns engine rpm into drum speed so the loop works in ft/s. With 6 ft and a gear of 3 the
      // factor is 6 / 180, and 3000 rpm becomes 100. Both values take the same factor, so their
      // error stays consistent.
      if (s.brakeOptions.pidType != 0 && ChannelType::Of(p->id) == ChannelType::RPM) {
        const float f = AverageGearFactor(run, F32(s.config1, 14));
        l.setPoint *= f;
        l.measured *= f;
      }
    }
  }

  const std::int32_t p = run->FindChannel(run->setPointChannelId);
  THWChannel* ch = p >= 0 ? run->channelIndex[static_cast<std::size_t>(p)] : nullptr;
  if (ch && (ch->flags & THWChannel::kFlagSetPoint)) {
    l.kp = ch->gainP;
    l.ki = ch->gainI;
    l.kd = ch->gainD;
  } else {
    l.kp = l.ki = l.kd = 0.0;
    run->setPointChannelId = ChannelType::None;
  }
  // A new set point channel starts the loop afresh. Making previousMeasured equal to measured
  // avoids a derivative jump between unrelated quantities, and holdOff makes the next two active
  // loop steps put out 0.
  if (p != l.setPointPosition) {
    l.e1 = l.e2 = l.e3 = 0.0;
    l.integral = 0.0;
    l.previousMeasured = l.measured;
    l.dacValue = 0.0;
    l.holdOff = 2;
  }
  l.setPointPosition = p;

  // Comes last, so the systems are handed a run whose values and flags are already up to date.
  for (AcqSystem* system : s.dive->Systems())
    if (Dive::InUse(system)) system->GetSystem()->UpdateFromRun(run);
  return clicked;
}

}  // namespace

double PidOutput(LiveState& l, const BrakeOptions& o, double current, double& e) {
  // The derivative is taken from the measured value, not the error, so moving the set point causes
  // no kick.
  const double d = l.measured - l.previousMeasured;
  if (o.pidType == 1) {
    e = l.setPoint - l.measured;
    if (l.integralWindow.empty() && o.integralCount > 0) {
      l.integralWindow.assign(static_cast<std::size_t>(o.integralCount), 0.0f);
      l.writePosition = 0;
    }
    double integral = 0.0;
    if (!l.integralWindow.empty()) {
      // The new error replaces the oldest. Slots not yet filled count as zero: with four slots and
      // a steady error of 8 the mean goes 2, 4, 6, 8.
      l.integralWindow[l.writePosition] = static_cast<float>(e);
      if (++l.writePosition >= l.integralWindow.size()) l.writePosition = 0;
      float sum = 0.0f;
      for (float v : l.integralWindow) sum += v;
      integral = sum / static_cast<float>(l.integralWindow.size());
    }
    l.integral = integral;
    const float pTerm = static_cast<float>(e * l.kp);
    // ibLimit caps the integral term from above only.
    const float iTerm = std::min(static_cast<float>(integral * l.ki), static_cast<float>(o.ibLimit));
    const float dTerm = static_cast<float>(d * l.kd);
    return current + pTerm + iTerm + dTerm;
  }
  e = static_cast<double>(static_cast<float>(l.setPoint)) - l.measured;
  // Sums this error and the last three, which BrakePidStep shifts afterwards. Errors 10, 8, 6, 4
  // with kp 0.5, ki 0.1 and kd 0 add 0.5 * (10 + 2.8) = 6.4 to the current percentage. Here kp
  // scales the other two gains as well.
  const double sum = e + l.e1 + l.e2 + l.e3;
  return static_cast<float>(current + l.kp * (e + l.ki * sum + l.kd * d));
}

void BrakePidStep(bool loadButton) {
  KavrinState& s = State();
  LiveState& l = s.live;
  // Someone else owns the output now, so it is not touched, and the count towards load applied
  // starts over.
  if (l.temperatureState == LiveState::kTempOver || l.brakeHold) {
    s.loadedUpdates = 0;
    return;
  }
  if (!loadButton && !s.loadControlOn) {
    ForgetLoop(l);
    SetBrakeOutput(0.0);
  } else {
    double e = 0.0;
    // Computed even when the result is not sent, so the error history stays continuous through
    // redline braking and hold-off.
    const double u = PidOutput(l, s.brakeOptions, CurrentBrakePercent(), e);
    if (l.overRedline) {
      SetBrakeOutput(100.0);
      s.loadedUpdates = 0;
    } else {
      if (l.holdOff >= 1) {
        --l.holdOff;
        SetBrakeOutput(0.0);
      } else {
        SetBrakeOutput(u);
      }
      // Counts steps that ask for braking and stops at kLoadedUpdatesForLoad. A step at or below
      // zero does not reset it.
      if (s.loadedUpdates < kLoadedUpdatesForLoad && u > 0.0) ++s.loadedUpdates;
    }
    // Oldest first, or an error would be overwritten before it is passed on.
    l.e3 = l.e2;
    l.e2 = l.e1;
    l.e1 = e;
  }
  l.previousMeasured = l.measured;
}

float AverageGearFactor(TMakeRun* run, float f) {
  LiveState& l = State().live;
  THWChannel* gear = Channel(run, ChannelType::Gear);
  if (!gear) return 0.0f;
  if (l.gearPosition >= LiveState::kGearRing) l.gearPosition = 0;
  // An unknown gear enters as 0 and pulls the mean down instead of dividing by zero.
  l.gearRing[l.gearPosition++] = gear->value != 0.0 ? static_cast<float>(f / (gear->value * 60.0)) : 0.0f;
  float sum = 0.0f;
  for (float v : l.gearRing) sum += v;
  // Divides by five however many slots are filled, so after a reset the factor builds up: a first
  // entry of 0.04 gives 0.008.
  return 0.2f * sum;
}

std::uint16_t LiveUpdateGauges(TMakeRun* run) {
  KavrinState& s = State();
  if (!Connected() || !run) return live::kNoAnswer;
  Cpu& cpu = s.dive->cpu();
  // A lost link answers nothing: no command waits on it again.
  if (cpu.LinkLost()) return live::kNoAnswer;
  // A new group of exchanges: a line an earlier update left unsettled is
  // resynced before the ping.
  cpu.ClearOutOfStep();
  // A late answer (a busy PC misses the per-byte budget now and then) is
  // not a lost box: the box is lost only once it has not answered for the
  // link's bound, whichever exchange met the silence.
  if (!cpu.Ping()) {
    cpu.Recover();
    return cpu.LinkLost() ? live::kNoAnswer : live::kOutOfStep;
  }
  // Taken once, before ApplyLiveInputs lowers the countdown, so reading and acting agree on what
  // was read.
  const bool settling = s.settleCountdown > 0;
  const LiveInputs in = ReadLiveInputs(settling);
  // A reply out of step (late, short, shifted by stray bytes) makes every
  // reading of the update suspect: none is taken, nothing is switched and
  // the brake output stays as it was; the line is cleared for the next.
  if (cpu.OutOfStep() || cpu.LinkLost()) {
    cpu.Recover();
    return cpu.LinkLost() ? live::kNoAnswer : live::kOutOfStep;
  }
  const bool clicked = ApplyLiveInputs(run, in, settling);
  // Runs after the readings are applied, because it needs this update's measured value, gains,
  // brake hold and temperature state.
  BrakePidStep(in.loadButton);
  if (s.loadedUpdates > kLoadedUpdatesForLoad - 1) run->flags |= TMakeRun::kFlagLoadApplied;
  return clicked ? kClicked : 0;
}

// loadControlOn, loadedUpdates and settleCountdown sit outside LiveState and survive this.
void ResetLiveState() { State().live = LiveState{}; }

}  // namespace talmik7
