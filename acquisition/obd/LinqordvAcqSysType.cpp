/*
 * Reads a vehicle's parameters from the library binding, keeps the samples of a run and writes
 * them as evenly spaced float channels. Connect takes the binding's list of enabled parameters,
 * starts the polling thread and makes one live channel per entry; the pulls then refresh the
 * entries, and Update copies their values to the live channels. BeginRun and EndRun set the run's
 * window from the device clock, and SaveData waits for the stop samples before it resamples. The
 * pulls work under the module's lock, a plain mutex that a caller already holding it must not take
 * again.
 */
#include "obd/LinqordvAcqSysType.h"

#include <QWidget>
#include <chrono>
#include <cmath>
#include <limits>

#include "Hwchannel.h"
#include "RunFileFormat.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqText.h"
#include "framework/DialogPlacement.h"
#include "obd/FormLinqordvConfig.h"
#include "obd/ObdWindows.h"

namespace talmik7::obd {

namespace {

constexpr std::uint32_t kMinimumGridMs = 10;  // at most 100 points a second
constexpr int kWaitStepMs = 10;
// The pulls never end by themselves: the thread ends when the library stops acquiring.
constexpr int kNoFailureBudget = std::numeric_limits<int>::max();

}  // namespace

// Covers one wrap: with reference 4294960, a time of 5 becomes 5 + 4294967.295 = 4294972.295. The
// unset mark -1 comes back unchanged as a time, and as the reference it changes nothing.
double WrapTime(double reference, double t) { return t < reference && t >= 0 ? t + Linqordv::kClockWrapMs : t; }

// Expects the samples sorted by time, as SelectByUID leaves them. A grid point gets a value only
// with a sample before it and one at or after it; the others keep infinity as the mark for no
// value.
ResampledChannel ResampleRunSamples(ChannelList& sel) {
  ResampledChannel out;
  if (sel.Count() == 0) return out;
  sel.CalcRate(kMinimumGridMs);
  const double p = sel.period;
  const double last = sel.At(sel.Count() - 1)->time;
  // The grid starts at 0 and includes the last sample's time where it falls on a point: 250 ms at
  // a period of 50 gives 6 points. Both limits are applied before the cast, which could not hold a
  // negative count.
  double points = std::trunc(last / p + 1);
  if (points > double(ResampledChannel::kMaxPoints)) {
    points = double(ResampledChannel::kMaxPoints);
    out.capped = true;
  }
  if (points < 0) points = 0;
  out.samplesPerSecond = static_cast<std::uint32_t>(sel.rate);
  out.spacingMs = sel.period;
  out.intervalMs = sel.period;
  out.points.assign(static_cast<std::size_t>(points), std::numeric_limits<float>::infinity());
  std::size_t i = 0;
  for (std::size_t j = 0; j < out.points.size(); ++j) {
    const double g = double(j) * p;
    while (i < sel.Count() && sel.At(i)->time < g) ++i;
    if (i == 0 || i >= sel.Count()) continue;
    const ChannelBase& a = *sel.At(i - 1);
    const ChannelBase& b = *sel.At(i);
    const double span = b.time - a.time;
    out.points[j] = span == 0 ? b.value : static_cast<float>(a.value + (b.value - a.value) * (g - a.time) / span);
  }
  return out;
}

// ---------------------------------------------------------------- module

Linqordv::Linqordv(ArvilHost& host)
    : PolledSource(Timing{kNoFailureBudget, static_cast<std::uint32_t>(kPullPeriodMs), 1000}), binding_(host) {}

// The thread calls this class's PollOnce and uses its members, so it has to end before they are
// destroyed.
Linqordv::~Linqordv() { StopThread(); }

void Linqordv::Load() { binding_.Load(std::string()); }

void Linqordv::Shutdown() {
  StopThread();
  binding_.Reset();
  binding_.Unload();
}

ChannelList* Linqordv::TakeChannels() {
  std::lock_guard g(lock_);
  channels_ = &binding_.GetEnabledChannels();
  return channels_;
}

void Linqordv::SaveSelection() {
  std::lock_guard g(lock_);
  binding_.SaveEnabledChannels();
}

// StartLive comes before StartPolling because the thread ends once the library is not acquiring,
// which LinkAlive asks of the binding.
void Linqordv::StartThread() {
  if (IsRunning()) return;
  StopPolling();  // a thread that ended by itself
  binding_.StartLive();
  StartPolling();
}

// The samples go into the channel entries and the run's list, not into the vector of the polling
// base, and a failed read of a channel still counts as a good poll.
PolledSource::PollResult Linqordv::PollOnce(std::uint32_t, std::vector<SourceSample>&) {
  PullSamples();
  return PollResult::Good;
}

void Linqordv::StopThread() {
  // The pull in progress finishes; the thread sees the stop within one period.
  StopPolling();
  if (binding_.IsLoaded()) binding_.StopLive();
}

void Linqordv::PullSamples() {
  std::lock_guard g(lock_);
  PullLocked();
}

// Needs the lock held by the caller. Each sample read becomes the entry's current value, is copied
// to the run while it records and the window is open, and is checked for the crossing of the stop.
void Linqordv::PullLocked() {
  if (!channels_) return;
  std::vector<ChannelSample> buffer(ArvilInterface::kChannelDepth);
  const double stopW = WrapTime(startTime_, stopTime_);
  for (const auto& owned : *channels_) {
    ChannelBase& c = *owned;
    const ChannelBase prev = c;
    unsigned count = ArvilInterface::kChannelDepth;
    if (binding_.ReadSamples(static_cast<int>(c.chanId), buffer.data(), &count) != kArvilDone) continue;
    for (unsigned k = 0; k < count && k < buffer.size(); ++k) {
      const ChannelSample& s = buffer[k];
      binding_.ConvertUnits(c, s.Value);
      const double t = double(s.Timestamp / 1000);
      c.time = t;
      // The window opens at the first sample past the start, or when the clock has fallen back
      // below it: start 4294960, last sample 4294966, now 30. It then stays open until
      // StartRecording closes it.
      if (!c.inWindow && startTime_ != -1.0 && (t > startTime_ || (prev.time > t && t < startTime_))) c.inWindow = 1;
      if (recording_ && c.inWindow) {
        c.time = WrapTime(startTime_, t);
        runSamples_.Add(c);
      }
      // The stop compares times raised past a wrap of the device clock, as
      // the kept samples are.
      const double pw = WrapTime(startTime_, prev.time), cw = WrapTime(startTime_, c.time);
      // Taken once per channel and run, when a sample reaches the stop. With 10 at 900 ms, 20 at
      // 1000 ms and the stop at 950, ratio is 0.5 and the stop value 15.
      if (stopTime_ != -1.0 && pw < stopW && cw >= stopW && !c.reachedStop) {
        const double ratio = cw == pw ? 0.0 : (stopW - pw) / (cw - pw);
        const float value = static_cast<float>(prev.value + (c.value - prev.value) * ratio);
        c.reachedStop = 1;
        ChannelBase stop = c;
        stop.time = stopW;
        stop.value = value;
        runSamples_.Add(stop);
      }
    }
  }
}

void Linqordv::StartRecording() {
  std::uint32_t clock = 0;
  if (binding_.ReadTimestamp(&clock) != kArvilDone) clock = 0;
  {
    std::lock_guard g(lock_);
    // The clock counts microseconds; the integer division drops the rest, so 5123999 becomes 5123
    // ms.
    startTime_ = double(clock / 1000);
    stopTime_ = -1.0;
    if (channels_)
      for (const auto& c : *channels_) {
        // Left set from the last run, reachedStop would suppress this run's stop sample and let
        // AllReachedStop answer too early.
        c->reachedStop = 0;
        c->inWindow = 0;
      }
    recording_ = true;
  }
  binding_.LogLine("Start TS:" + std::to_string(static_cast<long long>(startTime_)));
}

// Ends the copying of samples but not the pulls: they go on and add a channel's stop sample when
// its time passes the stop.
void Linqordv::StopRecording() {
  std::uint32_t clock = 0;
  if (binding_.ReadTimestamp(&clock) != kArvilDone) clock = 0;
  {
    std::lock_guard g(lock_);
    stopTime_ = double(clock / 1000);
    recording_ = false;
  }
  binding_.LogLine("Stop TS:" + std::to_string(static_cast<long long>(stopTime_)));
}

void Linqordv::ClearRun() {
  std::lock_guard g(lock_);
  runSamples_.Clear();
}

// Takes the lock itself. Without a list, or with an empty one, there is nothing to wait for and
// the answer is true.
bool Linqordv::AllReachedStop() {
  std::lock_guard g(lock_);
  if (!channels_) return true;
  for (const auto& c : *channels_)
    if (!c->reachedStop) return false;
  return true;
}

// ---------------------------------------------------------- acquisition type

LinqordvAcqSysType::LinqordvAcqSysType(AcqRunFile* owner) : LinqordvAcqSysType(owner, std::make_unique<ObdWindows>()) {}

LinqordvAcqSysType::LinqordvAcqSysType(AcqRunFile* owner, std::unique_ptr<ArvilHost> host)
    : AcqSysType(owner), host_(std::move(host)) {
  typeCode = kAcqLinqordv;
  name = kSystemName;
  hasSettings = 1;
  module_ = std::make_unique<Linqordv>(*host_);
}

void LinqordvAcqSysType::EnsureLoaded() {
  // The library is loaded when the source is first used, not with every
  // dyno connection.
  if (module_ && !loadTried_) {
    loadTried_ = true;
    module_->Load();
  }
}

// The module was given the host by reference, so it goes while host_ still exists.
LinqordvAcqSysType::~LinqordvAcqSysType() { module_.reset(); }

std::int16_t LinqordvAcqSysType::Connect(const std::uint8_t*) {
  if (!module_) return 0;
  EnsureLoaded();
  ArvilInterface& b = module_->Binding();
  if (!b.CheckFiles()) {
    enabled = 0;
    checked = 0;
  }
  ReportMissingFiles(b.MissingFiles());
  host_->ShowStatus(host_->Text(1761, "Initializing and Configuring ") + name);
  module_->ConnectVehicle();
  // Taken before the thread starts, since a pull without a list does nothing, and outside the lock
  // below, which TakeChannels takes itself.
  ChannelList* list = module_->TakeChannels();
  if (module_->IsConnected() && !module_->IsRunning()) module_->StartThread();
  ClearChannels();
  {
    std::lock_guard g(module_->Lock());
    for (const auto& c : *list) {
      THWChannel ch;
      if (c->abbreviation.empty())
        ch.name = "*C_" + std::to_string(c->uid);
      else if (c->abbreviation == "0")
        ch.name = "*C_" + std::to_string(c->paramId);
      else
        ch.name = "*C_" + c->abbreviation;
      ch.id = ChannelType::AddOn(typeCode, static_cast<std::uint32_t>(c->uid));
      ch.unitType = static_cast<std::uint32_t>(c->unit);
      ch.SetRangeMin(std::numeric_limits<double>::min());
      ch.SetRangeMax(std::numeric_limits<double>::max());
      ch.SetLowWarning(0.9 * std::numeric_limits<double>::max());
      ch.SetLimit(0.95 * std::numeric_limits<double>::max());
      ch.SetHighWarning(std::numeric_limits<double>::max());
      ch.active = 1;
      AddChannel(&ch);
    }
  }
  // A failed look leaves its time for Reset, measured from the end of the look; a success clears
  // it.
  connected = module_->IsConnected() ? 1 : 0;
  if (connected)
    foundNoVehicleAt_.reset();
  else
    foundNoVehicleAt_ = std::chrono::steady_clock::now();
  host_->HideStatus();
  return 0;
}

void LinqordvAcqSysType::ReportMissingFiles(const std::vector<std::string>& missing) {
  if (missing == reportedMissing_) return;
  // An empty list is remembered too, so a file that was found and then goes missing again is
  // reported again.
  reportedMissing_ = missing;
  if (missing.empty()) return;
  std::string list;
  for (const std::string& path : missing) list += (list.empty() ? "" : ", ") + path;
  ReportAcqError(2488,
                 "The OBD-II source stays disconnected: %s could not be found. Install the interface's pass-thru "
                 "driver and the vehicle library in the program's folder.",
                 {list}, 321, "ERROR");
}

void LinqordvAcqSysType::Reset() {
  if (!module_) return;
  // With the default 30 s, a reset 10 s after a failed look returns here, and one after 40 s looks
  // again.
  if (!module_->IsConnected() && foundNoVehicleAt_ &&
      std::chrono::steady_clock::now() - *foundNoVehicleAt_ < redetectAfter_)
    return;
  Connect(nullptr);
  if (!module_->IsConnected()) return;
  if (module_->IsRunning() && module_->Recording()) module_->StopRecording();
  module_->ClearRun();
}

void LinqordvAcqSysType::BeginRun() {
  if (module_ && module_->IsConnected()) module_->StartRecording();
}

void LinqordvAcqSysType::EndRun() {
  if (module_ && module_->IsConnected()) module_->StopRecording();
}

std::int32_t LinqordvAcqSysType::Update() {
  if (!module_ || !module_->IsConnected()) return 0;
  ChannelList* list = module_->Channels();
  if (!list) return 0;
  std::lock_guard g(module_->Lock());
  for (const auto& ch : channels) {
    const std::int32_t uid = static_cast<std::int32_t>(ChannelType::AddOnIndexOf(ch->id));
    if (const ChannelBase* c = list->FindByUID(uid)) ch->value = c->value;
  }
  return 0;
}

bool LinqordvAcqSysType::SaveData() {
  if (!module_) return false;
  ChannelList* list = module_->Channels();
  if (!list || list->Count() == 0) return true;
  // The stop samples come with the next pull; a channel that stops
  // delivering does not hold the save for longer than this.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopSampleWaitMs);
  // The wait runs without the lock, which the pulls need to add the stop samples.
  while (!module_->AllReachedStop() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
  bool result = true;
  std::vector<std::string> taken;
  std::lock_guard g(module_->Lock());
  // One block per live channel, as GetSaveCount said, also for a channel
  // that left the selection since.
  for (const auto& ch : channels) {
    const std::int32_t uid = static_cast<std::int32_t>(ChannelType::AddOnIndexOf(ch->id));
    const ChannelBase* c = list->FindByUID(uid);
    ChannelBase named;
    // A parameter that is gone or disabled gets a block without samples, named after the live
    // channel: "*C_RPM" gives "RPM".
    if (!c || !c->enabled) {
      named.abbreviation = ch->name.rfind("*C_", 0) == 0 ? ch->name.substr(3) : ch->name;
      named.unit = static_cast<std::int32_t>(ch->unitType);
      c = &named;
    }
    ChannelList sel;
    if (c != &named) ChannelList::SelectByUID(sel, module_->RunSamples(), uid, module_->StartTime());
    runfile::FloatHeader header;
    const auto unit = static_cast<std::uint16_t>(sel.Count() > 0 ? sel.At(0)->unit : c->unit);
    header.header.SetUnitType(unit);
    header.unitType = unit;
    // The mark says the source; "+" marks a maker's own parameter.
    header.name = UniqueBlockName(c->enhanced ? kEnhancedBlockMark : kBlockMark, c->abbreviation, taken);
    // The write stands left of the &&, so one failed block does not keep the later ones from being
    // written.
    result = WriteFloatChannel(*this, header, ResampleRunSamples(sel)) && result;
  }
  return result;
}

std::int32_t LinqordvAcqSysType::Configure(QWidget* parent) {
  if (!module_) return 0;
  EnsureLoaded();
  TFormLinqordvConfig form(parent, *module_);
  PlaceOverWindow(form, parent);
  form.exec();
  return 0;
}

std::int32_t LinqordvAcqSysType::Shutdown() {
  if (module_) module_->Shutdown();
  return 0;
}

// This source's row of the factory.
namespace {
const AcqSourceRegistration kLinqordvRegistered{
    kAcqLinqordv, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<LinqordvAcqSysType>(owner);
    }};
}  // namespace

}  // namespace talmik7::obd
