/*
 * Drives the load brakes through a HID breakout board. Connect opens the board and makes one
 * channel and one PID controller per brake, both indexed by brake number. During operation
 * UpdateFromRun chooses the braking mode from the run's status and flags; under load control
 * UpdateTargets feeds the controllers and DriveBrakes then computes and sends the outputs. The
 * control type decides between balancing the drum speeds and following a set point for each brake.
 * The time at which braking began is shared between DriveBrakes, which keeps it, and
 * UpdateFromRun, which turns it into the load-applied flag.
 */
#include "breakout/ThetaAcqSysType.h"

#include <QCheckBox>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "Clock.h"
#include "Makeruninfo.h"
#include "Registry.h"
#include "UserPrompt.h"
#include "breakout/FormThetaConfig.h"
#include "framework/AcqSystemFactory.h"

namespace talmik7 {

namespace {

// Atomic, so that setting the callback while another thread reads it is well defined.
std::atomic<TStrCallBack> strCallBack{nullptr};

// A tick that is never 0, since 0 marks "no brake-on time".
std::uint32_t NowTick() {
  const std::uint32_t now = platform::GetTickCount();
  return now == 0 ? 1 : now;
}

}  // namespace

void ThetaAcqSysType::SetStrCallBack(TStrCallBack callback) { strCallBack.store(callback); }
TStrCallBack ThetaAcqSysType::StrCallBack() { return strCallBack.load(); }

// Sets up identity and control type only; the board is not opened until Connect.
ThetaAcqSysType::ThetaAcqSysType(AcqRunFile* owner, const AcqSystemEntry* /*entry*/) : AcqSysType(owner) {
  name = kSystemName;
  typeCode = kAcqTheta;
  hasSettings = 1;
  recording = 0;
  const std::string key = GetRegistryKey();
  platform::Registry reg;
  if (!key.empty() && reg.OpenKeyReadOnly(key))
    controlType_ = static_cast<std::int16_t>(reg.ReadInteger("ControlType", kSpeedBalance));
}

ThetaAcqSysType::~ThetaAcqSysType() {
  recording = 0;
  interface_.reset();
  ClearChannels();
  FreeControllers();
}

// The number in front is the id of the brake's speed channel. The settings dialog saves under this
// same name, so a change here cuts off gains already stored.
std::string ThetaAcqSysType::GainValueName(std::uint32_t brake, char which) {
  return std::to_string(ChannelType::Make(ChannelType::Speed, brake).Value()) + "Balance" + which;
}

double ThetaAcqSysType::CosineLaw(double demand) {
  constexpr double kFullAngle = 1.9634954084936207;     // 5 pi / 8, 112.5 degrees
  constexpr double kPercentOfFull = 50.92958178940651;  // 100 / (5 pi / 8) = 160 / pi
  return std::acos((std::cos(kFullAngle) - 1.0) * demand / 100.0 + 1.0) * kPercentOfFull;
}

// The first device with the right product byte decides: if it fails to connect, its code is the
// status and no later one is tried. Status 1 means no such device was found, 0 that the board is
// open.
std::unique_ptr<ThetaInterface> ThetaAcqSysType::FindAndOpen(std::int16_t* status) {
  for (const HidDeviceEntry& entry : HIDDevice::EnumerateDevices(kFamilyBreakout)) {
    if ((entry.productId & 0xFF) != kBreakoutProductLowByte) continue;
    auto board = std::make_unique<ThetaInterface>();
    const std::uint16_t result = board->Connect(entry.path);
    *status = static_cast<std::int16_t>(result);
    if (result != 0) return nullptr;
    ClearChannels();
    return board;
  }
  *status = 1;
  return nullptr;
}

std::int16_t ThetaAcqSysType::Connect(const std::uint8_t* drumBytes) {
  // The old state goes first, so a failed attempt leaves no board, no channels and no controllers
  // behind.
  interface_.reset();
  ClearChannels();
  FreeControllers();
  brakeMask_ = 0;
  // Null keeps the drum bytes of the last call, which is how Reset reconnects without knowing
  // them.
  if (drumBytes != nullptr) std::copy(drumBytes, drumBytes + 4, drumConfig_.begin());

  std::int16_t status = 0;
  interface_ = FindAndOpen(&status);
  if (!interface_) return status;

  ThetaDrumConfig onBoard{};
  if (interface_->ReadDrumConfig(&onBoard) == 0 && onBoard[0] != drumConfig_[0]) {
    if (interface_->WriteDrumConfig(drumConfig_) != 0)
      platform::MessageBox("Error writing drum configuration.", "DLL Message",
                           platform::MB_OK | platform::MB_TASKMODAL);
  }
  interface_->ReadBrakeMask(&brakeMask_);

  // The board's messages carry four brakes; a board reporting more gets its first four.
  const std::size_t brakes = std::min<std::size_t>(interface_->Info().brakeCount, kMaxBrakes);
  THWChannel channel;
  channel.name = kChannelName;
  channel.id = ChannelType::AddOn(kAcqTheta, kChannelKind);
  channel.unitType = 0;
  channel.flags = THWChannel::kFlagSetPoint;
  channel.gainP = channel.propAirP = channel.eddyP = 1.0;
  channel.gainI = channel.gainD = channel.propAirI = channel.propAirD = channel.eddyI = channel.eddyD = 0.0;
  channel.SetRangeMin(0);
  channel.SetRangeMax(100);
  channel.SetLowWarning(90);
  channel.SetLimit(95);
  channel.SetHighWarning(100);
  for (std::size_t k = 0; k < brakes; ++k) {
    // A missing brake still gets a channel, merely inactive, so that channel k and controller k
    // keep meaning brake k.
    channel.active = BrakePresent(k) ? 1 : 0;
    AddChannel(&channel);
  }
  if (!channels.empty()) {
    // The controllers must exist before LoadGains, which does nothing on an empty list.
    brakeControllers_.assign(channels.size(), PIDControl{});
    LoadGains();
  }
  return status;
}

// Matters mainly for speed balance, since under set-point control UpdateTargets overwrites these
// gains from the channels. Calling it again after the settings dialog applies new gains without
// reconnecting.
void ThetaAcqSysType::LoadGains() {
  if (brakeControllers_.empty()) return;
  platform::Registry reg;
  const std::string key = GetRegistryKey();
  const bool opened = !key.empty() && reg.OpenKeyReadOnly(key);
  for (std::size_t k = 0; k < brakeControllers_.size(); ++k) {
    PIDControl& c = brakeControllers_[k];
    const auto brake = static_cast<std::uint32_t>(k);
    c.P = opened ? reg.ReadFloat(GainValueName(brake, 'P'), kDefaultP) : kDefaultP;
    c.I = opened ? reg.ReadFloat(GainValueName(brake, 'I'), kDefaultI) : kDefaultI;
    c.D = opened ? reg.ReadFloat(GainValueName(brake, 'D'), kDefaultD) : kDefaultD;
  }
}

void ThetaAcqSysType::Reset() {
  recording = 0;
  std::uint8_t mask = 0;
  // A board that still answers keeps its connection and just has its present brakes refreshed;
  // otherwise everything is built anew.
  if (!interface_ || interface_->ReadBrakeMask(&mask) != 0) {
    Connect(nullptr);
  } else {
    brakeMask_ = mask;
    for (std::size_t k = 0; k < channels.size(); ++k) channels[k]->active = BrakePresent(k) ? 1 : 0;
  }
  brakeOnTime_ = 0;
}

void ThetaAcqSysType::BeginRun() {
  recording = 1;
  brakeOnTime_ = 0;
}

// The brake-on time is kept, so a load-applied state outlasts the recording until Reset or the
// next BeginRun.
void ThetaAcqSysType::EndRun() { recording = 0; }

std::int32_t ThetaAcqSysType::Update() { return interface_ ? interface_->Check() : 0; }

void ThetaAcqSysType::ResetControllers() {
  mainController_.Reset();
  for (PIDControl& c : brakeControllers_) c.Reset();
}

// Sends one percentage straight to the present brakes, without the cosine law: 50 percent of a
// full scale of 1000 gives 500. Absent brakes get 0. Only the upper end is limited, so callers
// must not pass a negative value.
bool ThetaAcqSysType::SetAllBrakes(double percent) {
  if (!interface_) return false;
  if (percent > 100.0) percent = 100.0;
  ThetaOutputs outputs{};
  const double fullScale = interface_->Info().fullScale;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    const bool present = BrakePresent(k);
    channels[k]->value = present ? percent : 0.0;
    if (k < kMaxBrakes && present) outputs[k] = static_cast<std::uint16_t>(std::trunc(percent * fullScale * 0.01));
  }
  return interface_->SetBrakeOutputs(outputs) == 0;
}

// Only prepares the controllers; DriveBrakes does the computing and has to follow.
void ThetaAcqSysType::UpdateTargets(THWChannel* const* list, std::uint32_t count, ChannelId setPointId) {
  if (brakeControllers_.empty() || channels.empty() || list == nullptr) return;
  const ChannelId target = setPointId;
  const std::size_t brakes = Brakes();
  auto takeGains = [](PIDControl& c, const THWChannel& ch) {
    c.input = ch.value;
    c.setPoint = ch.setPoint;
    c.P = ch.gainP;
    c.I = ch.gainI;
    c.D = ch.gainD;
    c.SetKey(ch.id.Stored());
  };

  // The main controller follows the set-point channel, while each brake's controller works on its
  // drum speed's distance from the mean, with 0 as the goal.
  if (controlType_ == kSpeedBalance) {
    double sum = 0.0;
    int n = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      const THWChannel* c = list[i];
      if (c == nullptr) continue;
      if (c->id == target) takeGains(mainController_, *c);
      const std::uint32_t k = ChannelType::InstanceOf(c->id);
      if (ChannelType::Of(c->id) == ChannelType::Speed && k < brakes && BrakePresent(k)) {
        sum += c->value;
        ++n;
        PIDControl& brake = brakeControllers_[k];
        brake.input = c->value;
        brake.setPoint = 0.0;
        brake.SetKey(c->id.Stored());
      }
    }
    // Without the drum speed of any present brake there is nothing to balance against.
    if (n == 0) return;
    // The mean needs all speeds, hence the second pass. Drums at 50 and 52 have a mean of 51 and
    // get the inputs -1 and +1.
    const double mean = sum / n;
    for (std::size_t k = 0; k < brakes; ++k)
      if (BrakePresent(k)) brakeControllers_[k].input -= mean;
    return;
  }

  // Pairs the first channel of the set point's type with brake 0, the second with brake 1, and so
  // on; an absent brake still uses up its channel. When the list runs out, `taken` keeps the last
  // match, so a single channel serves all the brakes.
  std::uint32_t next = 0;
  const THWChannel* taken = nullptr;
  for (std::size_t k = 0; k < brakes; ++k) {
    for (; next < count; ++next) {
      const THWChannel* c = list[next];
      if (c != nullptr && ChannelType::Of(c->id) == ChannelType::Of(target)) {
        taken = c;
        ++next;
        break;
      }
    }
    if (taken != nullptr && BrakePresent(k)) takeGains(brakeControllers_[k], *taken);
  }
}

// One reading below the idle level is enough. A board that can't be read counts as not ready.
bool ThetaAcqSysType::BrakesReady() {
  if (!interface_) return false;
  std::array<std::uint16_t, 4> readings{};
  if (interface_->ReadBrakeReadings(&readings) != 0) return false;
  const std::size_t n = std::min<std::size_t>(interface_->Info().brakeCount, kMaxBrakes);
  for (std::size_t k = 0; k < n; ++k)
    if (readings[k] < kBrakeIdleReading) return true;
  return false;
}

bool ThetaAcqSysType::DriveBrakes() {
  if (!interface_) return false;
  // Having nothing to drive is no failure, so UpdateFromRun won't set the failure bit for it.
  if (brakeControllers_.empty()) return true;
  const std::size_t brakes = Brakes();
  const double main = mainController_.Compute();
  // Becomes the lowest controller output among the present brakes. Starting at 100 also caps it
  // there.
  double floor = 100.0;
  if (controlType_ == kSpeedBalance && !BrakesReady()) {
    for (PIDControl& c : brakeControllers_) c.Reset();
    floor = 0.0;
  } else {
    for (std::size_t k = 0; k < brakes; ++k)
      if (BrakePresent(k)) floor = std::min(floor, brakeControllers_[k].Compute());
  }

  ThetaOutputs outputs{};
  bool anyOn = false;
  const double fullScale = interface_->Info().fullScale;
  for (std::size_t k = 0; k < channels.size(); ++k) {
    double d = 0.0;
    if (k < brakes && BrakePresent(k)) {
      PIDControl& c = brakeControllers_[k];
      if (controlType_ == kSpeedBalance) {
        // Taking off the lowest output leaves that brake with exactly the main demand and gives
        // the others more. Outputs of -3 and 2 become 0 and 5, so a main demand of 40 gives 40 and
        // 45.
        c.output -= floor;
        d = std::clamp(main + c.output, 0.0, 100.0);
      } else {
        d = c.output;
      }
    }
    // The channel shows the demand, while the board gets the value after the cosine law: a demand
    // of 50 at a full scale of 1000 is sent as 640.
    channels[k]->value = d;
    const double a = CosineLaw(d);
    if (a > 0.0) anyOn = true;
    if (k < kMaxBrakes) outputs[k] = static_cast<std::uint16_t>(std::trunc(a * fullScale / 100.0));
  }
  if (interface_->SetBrakeOutputs(outputs) != 0) return false;

  // Braking that stops before kLoadAppliedMs has passed clears the start time; after that the time
  // stays even if the brakes go off. The unsigned subtraction stays right when the tick counter
  // wraps.
  if (recording != 0) {
    const std::uint32_t now = NowTick();
    if (anyOn && brakeOnTime_ == 0)
      brakeOnTime_ = now;
    else if (!anyOn && brakeOnTime_ != 0 && now - brakeOnTime_ < kLoadAppliedMs)
      brakeOnTime_ = 0;
  }
  return true;
}

// The order of the cases is their priority: too hot a brake releases them all, even during an
// emergency stop. The result is 0 in every case; a failed output shows in the run's status bit,
// which is set or cleared on each pass.
std::int32_t ThetaAcqSysType::UpdateFromRun(TMakeRun* run) {
  if (!interface_ || run == nullptr) return 0;
  bool taken = true;
  if (run->status & TMakeRun::kStatusMaxBrakeTemp) {
    taken = SetAllBrakes(0.0);
  } else if ((run->status & (TMakeRun::kStatusRpmOverLimit | TMakeRun::kStatusEBrakeEngaged)) ||
             (run->flags & TMakeRun::kFlagEBrakeRequest)) {
    // Shown as full braking; the CPU box's brake control does the braking.
    ResetControllers();
    for (std::size_t k = 0; k < channels.size(); ++k)
      if (BrakePresent(k)) channels[k]->value = 100.0;
  } else if (run->flags & TMakeRun::kFlagLoadControlOn) {
    UpdateTargets(run->channelIndex.data(), run->channelCount(), run->setPointChannelId);
    taken = DriveBrakes();
  } else {
    // Resetting while load control is off keeps the controllers from carrying old state into the
    // next time it is switched on.
    ResetControllers();
    taken = SetAllBrakes(0.0);
  }
  if (taken)
    run->status &= static_cast<std::uint16_t>(~TMakeRun::kStatusBrakeOutputsFailed);
  else
    run->status |= TMakeRun::kStatusBrakeOutputsFailed;
  const bool applied = brakeOnTime_ != 0 && NowTick() - brakeOnTime_ >= kLoadAppliedMs;
  if (applied)
    run->flags |= TMakeRun::kFlagLoadApplied;
  else
    run->flags &= static_cast<std::uint16_t>(~TMakeRun::kFlagLoadApplied);
  return 0;
}

std::int32_t ThetaAcqSysType::Configure(QWidget* parent) {
  TFormThetaConfig form(parent);
  form.PlaceOver(parent);
  std::unique_ptr<ThetaInterface> ownBoard;
  ThetaInterface* board = interface_.get();
  // With no board connected, one is opened just for the dialog and closed again on return.
  if (board == nullptr) {
    std::int16_t status = 0;
    ownBoard = FindAndOpen(&status);
    board = ownBoard.get();
  }
  form.SetBoard(board);
  form.SetRegistryKey(GetRegistryKey());
  // Only OK brings changes over; the control type comes from the box and the gains are read back
  // from the registry.
  if (form.exec() == TFormThetaConfig::kResultOK) {
    controlType_ = form.CheckBoxBalance->isChecked() ? kSpeedBalance : 0;
    LoadGains();
  }
  return 0;
}

// This source's row of the factory.
namespace {
// Constructed during static initialisation, so the source is registered without an explicit call.
const AcqSourceRegistration kThetaRegistered{
    kAcqTheta, [](AcqRunFile* owner, const AcqSystemEntry& entry) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<ThetaAcqSysType>(owner, &entry);
    }};
}  // namespace

}  // namespace talmik7
