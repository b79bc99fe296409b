/*
 * Presents the handheld tuner as an acquisition source: a connect builds channels from the
 * device's PID list, Update copies live values into them, and SaveData writes the recorded samples
 * as float blocks. Methods that talk to the device try deviceLock_ without waiting; when it is
 * taken they do nothing or return a busy answer. Reset reconnects a stopped stream and drops the
 * recording, so SaveData has to run before the next Reset. Configure stops the stream and leaves
 * reconnecting to Reset.
 */
#include "tuner/DPAcqSysType.h"

#include <QRect>
#include <QWidget>
#include <limits>

#include "Registry.h"
#include "SerialPort.h"
#include "SettingsWrite.h"
#include "UserPrompt.h"
#include "framework/AcqSystemFactory.h"
#include "framework/AcqText.h"
#include "framework/ConnectingPopup.h"
#include "framework/DialogPlacement.h"
#include "framework/SampleResampling.h"
#include "tuner/FormDPConfig.h"

namespace talmik7 {

using namespace tuner;

namespace {
constexpr double kNoLiveValue = std::numeric_limits<double>::max();  // no active PID at the position
// Infinity marks a channel that has had no reading, or whose device was busy; it stays distinct
// from kNoLiveValue, the largest finite double.
constexpr double kLostValue = std::numeric_limits<double>::infinity();
}  // namespace

// Only the stored port number is read here; the device is first contacted by Connect or Reset. The
// default of 0 counts as no port chosen in ReportConnect.
DPAcqSysType::DPAcqSysType(AcqRunFile* owner) : AcqSysType(owner), device_(std::make_unique<DiabloPredator>()) {
  typeCode = kAcqDP;
  name = kName;
  hasSettings = 1;
  connected = 0;
  ready = 0;
  status |= kStatusBit;
  const std::string key = GetRegistryKey();
  // A key that cannot be had leaves no port chosen.
  if (!key.empty())
    platform::ReadSettings(key, [this](const platform::Registry& reg) { port_ = reg.ReadInteger(kPortValue, 0); });
}

DPAcqSysType::~DPAcqSysType() {
  device_.reset();
  ClearChannels();
}

std::int16_t DPAcqSysType::Connect(const std::uint8_t*) {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (!lock.owns_lock()) return static_cast<std::int16_t>(kNotStreaming);
  return ConnectLocked();
}

// The caller must hold deviceLock_: Reset already has it when it calls this. The old channels go
// first, so a failed connect leaves the list empty.
std::int16_t DPAcqSysType::ConnectLocked() {
  ClearChannels();
  std::uint16_t result = 0;
  {
    // The inner block destroys the popup before ReportConnect can raise a message.
    const ConnectingPopup popup(kConnectingText);
    result = device_->Connect(port_);
    if (result == 0) result = device_->StartStreaming();
  }
  ReportConnect(result);
  if (result != 0) return static_cast<std::int16_t>(result);
  TPIDList& list = device_->PidList();
  for (std::size_t i = 0; i < list.Count() && i <= kMaxChannelIndex; ++i) {
    const TPIDControl& pid = *list.Item(i);
    if (!pid.selected || !pid.supported) continue;
    THWChannel channel;
    channel.name = "*" + pid.name;
    // The id carries the PID's index in the full list, not the channel's position. If only PIDs 0
    // and 2 are selected and supported, the ids hold 0 and 2 while the channels sit at positions 0
    // and 1.
    channel.id = ChannelType::AddOn(kAcqDP, static_cast<std::uint32_t>(i));
    channel.unitType = 0;
    const double high = std::numeric_limits<double>::max();
    channel.SetRangeMin(std::numeric_limits<double>::min());
    channel.SetRangeMax(high);
    channel.SetLowWarning(0.9 * high);
    channel.SetLimit(0.95 * high);
    channel.SetHighWarning(high);
    channel.value = kLostValue;
    AddChannel(&channel);
  }
  return 0;
}

// A connect that fails is named once: the next reset tries again, and only
// a different outcome is worth another message.
void DPAcqSysType::ReportConnect(std::uint16_t result) {
  // Success is remembered too, so a failure that returns after a good connect is reported again:
  // of the results 2, 2, 0, 2, the second is silent and the last is shown.
  if (result == lastConnectResult_) return;
  lastConnectResult_ = result;
  if (result == 0) return;
  if (port_ <= 0) {
    ReportAcqError(2434,
                   "No serial port is chosen for the handheld tuner: choose one with Configure beside it on the run "
                   "configuration's Expansion Systems page.",
                   {}, 321, "ERROR");
    return;
  }
  const std::string name = "com" + std::to_string(port_);
  const std::string path = platform::ResolvePortName(name);
  ReportAcqError(2435, "The handheld tuner on %s could not be reached. %s",
                 {path.empty() ? name : name + " (" + path + ")", ConnectFailureText(result)}, 321, "ERROR");
}

void DPAcqSysType::Reset() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (!device_->IsStreaming()) ConnectLocked();
  // Asked again because ConnectLocked may have failed and its result is not kept. A running
  // recording is ended before its samples are cleared.
  if (device_->IsStreaming()) {
    if (device_->IsRecording()) device_->EndRecording();
    device_->ClearRecorded();
  }
}

void DPAcqSysType::BeginRun() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (lock.owns_lock()) device_->BeginRecording();
}

void DPAcqSysType::EndRun() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (lock.owns_lock()) device_->EndRecording();
}

// SaveData writes one block for each active PID, so the active count is the number of blocks to
// expect; 0 when the device is busy.
std::int16_t DPAcqSysType::GetSaveCount() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  return lock.owns_lock() ? static_cast<std::int16_t>(device_->ActiveCount()) : 0;
}

void DPAcqSysType::SetNoValues() {
  for (auto& channel : channels) channel->value = kLostValue;
}

std::int32_t DPAcqSysType::Update() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (!lock.owns_lock()) {
    SetNoValues();
    return kNotStreaming;
  }
  const std::uint16_t result = device_->Update();
  for (std::size_t k = 0; k < channels.size(); ++k) {
    // Channels and active PIDs are paired by position, not by id. Values are copied even when the
    // device's update returned an error, which is passed on to the caller.
    const TPIDControl* pid = device_->GetActivePID(k);
    channels[k]->value = pid != nullptr ? static_cast<double>(pid->value) : kNoLiveValue;
  }
  return result;
}

bool DPAcqSysType::SaveData() {
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (!lock.owns_lock()) return false;
  bool ok = true;
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < device_->ActiveCount(); ++i) {
    TPIDControl& pid = *device_->GetActivePID(i);
    std::vector<TimedSample> samples;
    for (const PidSample& s : device_->GetSamples(pid)) samples.push_back(TimedSample{s.ms, s.value});
    runfile::FloatHeader header;
    header.name = UniqueBlockName(kBlockMark, pid.name, taken);
    // The write stands left of && so that it still runs after an earlier block has failed; one
    // failure makes the whole result false.
    ok = WriteFloatChannel(*this, header, ResampleSamples(samples)) && ok;
  }
  return ok;
}

std::int32_t DPAcqSysType::Configure(QWidget* parent) {
  // Held until the dialog has ended, so a connect from another thread is turned away while the
  // form uses the device.
  std::unique_lock lock(deviceLock_, std::try_to_lock);
  if (!lock.owns_lock()) {
    platform::ShowMessage(AcqText(2432, "The handheld tuner is connecting just now. Try again in a moment."));
    return 0;
  }
  device_->ClosePredator();  // the stream stops; the next reset connects again
  TFormDPConfig form(*device_, port_, parent);
  PlaceOverWindow(form, parent);
  if (form.exec() != TFormDPConfig::kClosed) return 0;
  port_ = form.ChosenPort();
  // Without a key the chosen port still applies to this object, but is not stored.
  const std::string key = GetRegistryKey();
  platform::WriteSettings([&](platform::Registry& reg) {
    if (!key.empty() && reg.OpenKey(key, true)) reg.WriteInteger(kPortValue, port_);
  });
  return 0;
}

// This source's row of the factory.
namespace {
// The constructor of this object runs during static initialization and nothing refers to it by
// name; removing it would take the tuner out of the factory.
const AcqSourceRegistration kTunerRegistered{
    kAcqDP, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<DPAcqSysType>(owner);
    }};
}  // namespace

}  // namespace talmik7
