/*
 * Connects one HID tuning module to the acquisition framework: its live values feed the gauge
 * channels and its recorded samples become blocks of the run. Connect opens the module and fills
 * the channels and channelTypes_ side by side, and Update pairs the two by index. For a run, Reset
 * connects when needed and empties the recording, BeginRun and EndRun bracket it, and SaveData
 * resamples and writes it. When another program takes the module, Update hands over through
 * GiveUp, which keeps the closed device while it still has samples to save. Both module types run
 * this code and differ in their profile.
 */
#include "tunevex/TunevexAcqSysType.h"

#include <cmath>
#include <cstdio>

#include "RunFileFormat.h"
#include "framework/AcqSystemFactory.h"
#include "framework/ConnectingPopup.h"
#include "framework/SampleResampling.h"
#include "hid/HIDDevice.h"
#include "tunevex/FormTunevexIIIUsbConfig.h"
#include "tunevex/Tunevex3Usb.h"
#include "tunevex/TunevexBMW.h"

namespace talmik7 {

namespace {

// One bit per module type, so a table row can serve both and ChannelName tests it with one mask.
constexpr std::uint8_t kModel3Usb = 1, kModelBMW = 2, kBothModels = kModel3Usb | kModelBMW;

struct ChannelNameRow {
  int kind;
  const char* name;
  std::uint8_t models;
};

// A kind listed only for the other model counts as unknown: kind 6 on a BMW module is named "Type
// 6". Were two rows to match, the later one would win.
constexpr ChannelNameRow kChannelNames[] = {
    {1, "TP", kBothModels},
    {2, "RPM", kBothModels},
    {3, "Fuel Chg", kBothModels},
    {4, "% Duty", kBothModels},
    {5, "Boost", kBothModels},
    {6, "Map", kModel3Usb},
    {7, "Gear", kModel3Usb},
    {8, "Press", kModel3Usb},
    {9, "TSpeed", kModel3Usb},
    {16, "Ign Chg", kBothModels},
    {17, "Timing In", kBothModels},
    {18, "Timing Out", kBothModels},
    {32, "BMW_AFR_CHAN", kModelBMW},
    {33, "BMW_LOOP_STATUS_CHAN", kModelBMW},
    {34, "BMW_O2_OUT_CHAN", kModelBMW},
};

std::unique_ptr<tunevex::Tunevex> Make3Usb() { return std::make_unique<tunevex::Tunevex3Usb>(); }
std::unique_ptr<tunevex::Tunevex> MakeBMW() { return std::make_unique<tunevex::TunevexBMW>(); }

}  // namespace

const TunevexProfile Tunevex3UsbAcqSysType::kProfile{kAcqTunevex3Usb,
                                                     "Tunevex III Usb",
                                                     kFamilyTuningModule,
                                                     &Make3Usb,
                                                     true,
                                                     kModel3Usb,
                                                     "T3-",
                                                     "Connecting To Tunevex 3 Usb...",
                                                     "Tunevex 3 USB"};
const TunevexProfile TunevexBMWAcqSysType::kProfile{
    kAcqTunevexBMW, "Tunevex BMW", kFamilyTuningModuleB,           &MakeBMW,     false,
    kModelBMW,      "TB-",         "Connecting To Tunevex BMW...", "Tunevex BMW"};

// The profile is kept by reference and must outlive this object, as the static kProfile of each
// subclass does.
TunevexAcqSysType::TunevexAcqSysType(AcqRunFile* owner, const TunevexProfile& profile)
    : AcqSysType(owner), profile_(profile), holders_(profile.name, profile.toolTitle) {
  typeCode = profile.code;
  name = profile.name;
  hasSettings = 0;
  connected = 0;
}

TunevexAcqSysType::~TunevexAcqSysType() {
  device_.reset();
  ClearChannels();
}

std::string TunevexAcqSysType::ChannelName(std::int16_t type) const {
  // The low byte selects the name and the high byte is a number put after it: 0x0102 gives "RPM
  // 1", 0x0002 plain "RPM".
  const int kind = type & 0xFF;
  std::string text;
  for (const ChannelNameRow& row : kChannelNames)
    if (row.kind == kind && (row.models & profile_.models) != 0) text = row.name;
  if (text.empty()) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "Type %X", kind);
    text = buffer;
  }
  // The unsigned view lets a type with its top bit set keep its number: 0x8001 ends in 128 instead
  // of comparing as negative.
  if (static_cast<std::uint16_t>(type) >= 256) text += " " + std::to_string((type >> 8) & 0xFF);
  return text;
}

std::unique_ptr<tunevex::Tunevex> TunevexAcqSysType::OpenModule(std::int16_t* status) {
  // Just the first module listed is considered; when it is held or does not open, no second one is
  // tried.
  const std::vector<HidDeviceEntry> modules = HIDDevice::EnumerateDevices(profile_.family);
  if (modules.empty()) {
    *status = tunevex::Result::kNoModule;
    return nullptr;
  }
  // A module that another program holds is left to it, as when there is none.
  const std::string holder = holders_.HeldBy(modules.front().path);
  holders_.Report(holder);
  if (!holder.empty()) {
    *status = tunevex::Result::kNoModule;
    return nullptr;
  }
  std::unique_ptr<tunevex::Tunevex> device = profile_.makeDevice();
  *status = static_cast<std::int16_t>(device->Open(modules.front().path));
  if (*status != 0) return nullptr;
  // Set after a successful open, because Update uses this path to ask whether another program has
  // taken the module.
  devicePath_ = modules.front().path;
  return device;
}

std::int16_t TunevexAcqSysType::Connect(const std::uint8_t* /*drumBytes*/) {
  const ConnectingPopup popup(profile_.connectingText);
  // The old device is let go before the new one opens, and the lists are emptied before any early
  // return, so a failed connect leaves no channels behind.
  device_.reset();
  givenUp_ = false;
  devicePath_.clear();
  channelTypes_.clear();
  ClearChannels();
  std::int16_t status = 0;
  device_ = OpenModule(&status);
  if (!device_) return status;
  for (const tunevex::TunevexChannel& c : device_->Channels()) {
    THWChannel channel;
    // The star belongs to the live channel alone; SaveData names its blocks from ChannelName
    // without it.
    channel.name = "*" + ChannelName(c.type);
    channel.id = ChannelType::AddOn(static_cast<std::uint32_t>(profile_.code), static_cast<std::uint16_t>(c.type));
    channel.unitType = ChannelUnit(c.type);
    channel.SetRangeMin(kRangeMin);
    channel.SetRangeMax(kRangeMax);
    channel.SetLowWarning(0.9 * kRangeMax);
    channel.SetLimit(0.95 * kRangeMax);
    channel.SetHighWarning(kRangeMax);
    AddChannel(&channel);
    // Must stay in step with AddChannel: Update matches the two lists by position.
    channelTypes_.push_back(c.type);
  }
  return static_cast<std::int16_t>(device_->StartSampling());
}

std::int32_t TunevexAcqSysType::Update() {
  if (!device_ || givenUp_) return 0;
  // Asked before the device is polled, so a module that has been taken gets no further traffic
  // from this call.
  const std::string holder = holders_.HeldByLately(devicePath_);
  holders_.Report(holder);
  if (!holder.empty()) {
    GiveUp();
    return 0;
  }
  const std::uint16_t result = device_->Update();
  for (std::size_t i = 0; i < channels.size() && i < channelTypes_.size(); ++i) {
    double value = device_->GetValue(channelTypes_[i]);
    // 6500 rpm shows as 6.5. ResampleChannel applies the same scale, so the gauge and the saved
    // run agree.
    if ((channelTypes_[i] & 0xFF) == 2) value *= kRpmScale;
    channels[i]->value = value;
  }
  return result;
}

void TunevexAcqSysType::GiveUp() {
  // The caller must have checked device_. In this branch channelTypes_ stays too, since
  // GetSaveCount and SaveData go by it.
  if (device_->IsRecording() || device_->HasRecording()) {
    device_->Close();  // the recording stays for the save
    givenUp_ = true;
    for (const auto& channel : channels) channel->value = tunevex::Tunevex::kNoValue;
    return;
  }
  device_.reset();
  devicePath_.clear();
  channelTypes_.clear();
  ClearChannels();
}

void TunevexAcqSysType::Reset() {
  // Reconnects when there is no device, when it has stopped sampling, or when its channel count is
  // zero or no longer matches the channels built from it.
  if (!device_ || !device_->IsSampling() || ChannelCount() != static_cast<std::uint32_t>(device_->ChannelCount()) ||
      device_->ChannelCount() == 0)
    Connect(nullptr);
  if (device_ && device_->IsSampling()) {
    // A recording still running is ended before the samples are cleared, so the next BeginRun
    // starts from an empty one.
    if (device_->IsRecording()) device_->EndRecording();
    device_->ClearRecorded();
  }
}

void TunevexAcqSysType::BeginRun() {
  if (device_) device_->BeginRecording();
}

void TunevexAcqSysType::EndRun() {
  if (device_) device_->EndRecording();
}

std::int16_t TunevexAcqSysType::GetSaveCount() { return device_ ? static_cast<std::int16_t>(channelTypes_.size()) : 0; }

std::uint32_t TunevexAcqSysType::SampleStep(const std::vector<tunevex::TunevexSample>& samples) {
  std::vector<TimedSample> timed;
  for (const tunevex::TunevexSample& s : samples) timed.push_back(TimedSample{s.tick, s.value});
  // Only the spacing is used here, so the samples go in without the engine-speed scale.
  return timed.empty() ? kDefaultSampleStepMs : ResampleSamples(timed).intervalMs;
}

ResampledChannel TunevexAcqSysType::ResampleChannel(const std::vector<tunevex::TunevexSample>& samples,
                                                    bool engineSpeed) {
  // Engine speed is kept in thousands; the scale is linear, so it is taken
  // before the straight lines between samples.
  std::vector<TimedSample> timed;
  for (const tunevex::TunevexSample& s : samples)
    timed.push_back(TimedSample{s.tick, engineSpeed ? static_cast<float>(s.value * kRpmScale) : s.value});
  return ResampleSamples(timed);
}

std::vector<float> TunevexAcqSysType::Resample(const std::vector<tunevex::TunevexSample>& samples, bool engineSpeed,
                                               double* samplesPerSecond) {
  const ResampledChannel channel = ResampleChannel(samples, engineSpeed);
  *samplesPerSecond = samples.empty() ? 1.0 : channel.samplesPerSecond;
  return channel.points;
}

bool TunevexAcqSysType::SaveData() {
  // Without a device there is nothing to write, which counts as success.
  if (!device_) return true;
  bool result = true;
  // Shared by the whole loop, so each block name is chosen with the earlier ones in view.
  std::vector<std::string> taken;
  for (std::size_t c = 0; c < channelTypes_.size(); ++c) {
    const std::int16_t type = channelTypes_[c];
    runfile::FloatHeader head;
    head.header.SetUnitType(ChannelUnit(type));
    head.unitType = ChannelUnit(type);
    head.name = UniqueBlockName(profile_.blockMark, ChannelName(type), taken);
    // Every channel is attempted, whatever happened to the one before.
    result = WriteFloatChannel(*this, head, ResampleChannel(device_->GetSamples(type), (type & 0xFF) == 2)) && result;
  }
  return result;
}

std::int32_t TunevexAcqSysType::Configure(QWidget* parent) {
  // The result is 0 with or without a form, and how the form was closed is not passed on.
  if (!profile_.hasConfigForm) return 0;
  FormTunevexIIIUsbConfig form(parent);
  form.exec();
  return 0;
}

// This source's rows of the factory.
namespace {
// Constructing this object at start-up is what adds the row. Nothing refers to it afterwards, so
// it must not be removed as unused.
const AcqSourceRegistration kRegistered3Usb{
    kAcqTunevex3Usb, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<Tunevex3UsbAcqSysType>(owner);
    }};
const AcqSourceRegistration kRegisteredBMW{kAcqTunevexBMW,
                                           [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
                                             return std::make_unique<TunevexBMWAcqSysType>(owner);
                                           }};
}  // namespace

}  // namespace talmik7
