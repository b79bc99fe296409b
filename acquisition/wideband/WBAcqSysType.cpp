/*
 * Carries the readings of a wideband module into live channels during a run and into float blocks
 * when the run is saved. Connect opens the module, makes one channel per module code and starts
 * polling; Update then copies the latest values across by position. Reset, BeginRun and EndRun
 * bracket a run, after which GetSaveCount fixes the list of codes and SaveData writes it. When
 * another program takes the module up, it is closed, and the object is kept only if it holds a
 * recording.
 */
#include "wideband/WBAcqSysType.h"

#include <limits>

#include "framework/AcqSystemFactory.h"
#include "framework/ConnectingPopup.h"
#include "framework/SampleResampling.h"

namespace talmik7 {

using namespace wideband;

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}  // namespace

WBAcqSysType::WBAcqSysType(AcqRunFile* owner) : AcqSysType(owner) {
  typeCode = kAcqWB;
  name = kName;
  hasSettings = 0;
  connected = 0;
}

WBAcqSysType::~WBAcqSysType() {
  module_.reset();
  ClearChannels();
}

std::int16_t WBAcqSysType::Connect(const std::uint8_t*) {
  // The old module goes first, so its device is closed before the search and the open that follow.
  module_.reset();
  givenUp_ = false;
  const ConnectingPopup popup(kConnectingText);
  const std::vector<HidDeviceEntry> found = HIDDevice::EnumerateDevices(kFamilyWideband);
  if (found.empty()) return kNoModule;
  // A module that another program holds is left to it, as when there is none.
  const std::string holder = holders_.HeldBy(found.front().path);
  holders_.Report(holder);
  if (!holder.empty()) {
    ClearChannels();
    return kNoModule;
  }
  auto module = std::make_unique<WidebandModule>();
  const std::uint16_t opened = module->OpenModule(found.front().path);
  if (opened != 0) return static_cast<std::int16_t>(opened);
  // module_ is set only once the open has worked, so elsewhere a non-null pointer means a module
  // that was opened.
  module_ = std::move(module);
  modulePath_ = found.front().path;

  ClearChannels();
  const Settings settings = module_->CurrentSettings();
  for (std::uint16_t code : module_->ChannelCodes()) {
    THWChannel channel;
    channel.name = "*" + ChannelName(code, settings);
    channel.id = ChannelType::AddOn(kAcqWB, code);
    channel.unitType = ChannelUnitType(code);
    const bool ratio = (code & 0xFF00) == kAirFuel;
    const double low = ratio ? settings.AirFuelMinimum() : -kInfinity;
    const double high = ratio ? settings.AirFuelMaximum() : kInfinity;
    channel.SetRangeMin(low);
    channel.SetRangeMax(high);
    // The three marks derive from the upper limit: a maximum of 20.0 gives 18.0, 19.0 and 20.0.
    // For other channels, and while the settings are not valid, the limit is infinite and so are
    // the marks.
    channel.SetLowWarning(0.9 * high);
    channel.SetLimit(0.95 * high);
    channel.SetHighWarning(high);
    channel.value = kInfinity;
    AddChannel(&channel);
  }
  return static_cast<std::int16_t>(module_->StartPolling());
}

void WBAcqSysType::Reset() {
  // A module given up in Update no longer polls, so this test also leads back to Connect, which
  // clears givenUp_.
  if (!module_ || !module_->IsPolling() || module_->ChannelCount() == 0 || module_->ChannelCount() != channels.size())
    Connect(nullptr);
  if (module_ && module_->IsPolling()) {
    if (module_->IsRecording()) module_->EndRecording();
    module_->ClearRecorded();
  }
}

void WBAcqSysType::BeginRun() {
  if (module_) module_->BeginRecording();
}

void WBAcqSysType::EndRun() {
  if (module_) module_->EndRecording();
}

std::vector<std::uint16_t> WBAcqSysType::SavedCodes() const {
  std::vector<std::uint16_t> codes;
  if (!module_) return codes;
  const Settings settings = module_->CurrentSettings();
  for (std::uint16_t code : module_->ChannelCodes()) {
    const bool analog = code == kAnalog1 || code == kAnalog2;
    // The table in use as last read: a module lost since keeps its inputs' samples.
    if (analog && settings.tableInUse[code == kAnalog1 ? 0 : 1] == 0) continue;
    codes.push_back(code);
  }
  return codes;
}

std::int16_t WBAcqSysType::GetSaveCount() {
  // The codes are frozen here because a poll can re-read the settings, and with them the tables in
  // use, between the count and the save.
  saveCodes_ = SavedCodes();
  saveCodesTaken_ = true;
  return static_cast<std::int16_t>(saveCodes_.size());
}

std::int32_t WBAcqSysType::Update() {
  if (!module_ || givenUp_) return 0;
  const std::string holder = holders_.HeldByLately(modulePath_);
  holders_.Report(holder);
  if (!holder.empty()) {
    if (module_->IsRecording() || module_->HasRecording()) {
      // The polling has to end before the device it reads is closed. givenUp_ then makes later
      // updates return at once, until Connect clears it.
      module_->StopPolling();
      module_->Close();  // the recording stays for the save
      givenUp_ = true;
      for (const auto& channel : channels) channel->value = kInfinity;
    } else {
      module_.reset();
      ClearChannels();
    }
    return 0;
  }
  const std::uint16_t result = module_->Update();
  const std::vector<std::uint16_t> codes = module_->ChannelCodes();
  // Connect added the channels in the order of ChannelCodes, so equal positions match; the double
  // bound covers lists of different length.
  for (std::size_t i = 0; i < channels.size() && i < codes.size(); ++i)
    channels[i]->value = static_cast<double>(module_->LastValue(codes[i]));
  return result;
}

bool WBAcqSysType::Answering() { return module_ && module_->IsPolling() && !module_->LinkLost(); }

bool WBAcqSysType::SaveData() {
  if (!saveCodesTaken_) GetSaveCount();
  saveCodesTaken_ = false;
  if (!module_) return true;
  const Settings settings = module_->CurrentSettings();
  // A module gone before the run began recorded nothing: its blocks are
  // empty, and the run lacks nothing it should hold. Empty blocks of a
  // module that recorded are a loss.
  const bool recorded = module_->HasRecording();
  bool ok = true;
  std::vector<std::string> taken;
  for (std::uint16_t code : saveCodes_) {
    std::vector<TimedSample> samples;
    for (const WidebandSample& s : module_->GetSamples(code)) samples.push_back(TimedSample{s.tick, s.value});
    const ResampledChannel points = ResampleSamples(samples);
    runfile::FloatHeader header;
    header.name = UniqueBlockName("", ChannelName(code, settings), taken);  // the name carries the mark
    header.unitType = ChannelUnitType(code);
    header.header.SetUnitType(header.unitType);
    const bool ratio = (code & 0xFF00) == kAirFuel;
    header.header.SetLowerDisplayLimit(ratio ? settings.AirFuelMinimum() : -kInfinity);
    header.header.SetUpperDisplayLimit(ratio ? settings.AirFuelMaximum() : kInfinity);
    header.header.SetChannelValue(ratio ? settings.AirFuelHeaderByte() : 0);
    // The write stands to the left of ok, so it runs for each code even after an earlier block has
    // failed.
    ok = (WriteFloatChannel(*this, header, points) || (!recorded && points.points.empty())) && ok;
  }
  return ok;
}

// This source's row of the factory.
namespace {
const AcqSourceRegistration kWidebandRegistered{
    kAcqWB, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<WBAcqSysType>(owner);
    }};
}  // namespace

}  // namespace talmik7
