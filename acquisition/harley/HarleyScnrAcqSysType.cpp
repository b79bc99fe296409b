/*
 * Fits the motorcycle module into the acquisition system. Connecting opens the first module found,
 * turns the logged parameters into live channels and starts the scanner's polling thread. Live
 * updates copy the parameter table into those channels, while the samples of a run are gathered by
 * the scanner and written as resampled float channels on saving. The logged choice links the
 * parts: a reset reconnects when the channels no longer match it, and a save fixes its list of ids
 * when the count is asked for.
 */
#include "harley/HarleyScnrAcqSysType.h"

#include <QWidget>

#include "Graphinfo.h"
#include "Makeruninfo.h"
#include "framework/AcqSystemFactory.h"
#include "framework/ConnectingPopup.h"
#include "framework/DialogPlacement.h"
#include "framework/SampleResampling.h"
#include "harley/FormHarleyConfig.h"

namespace talmik7 {

using namespace harley;

namespace {
constexpr std::int16_t kNotConnectedResult = 1;
}  // namespace

// Parameter 11, for example, becomes channel 0x880B.
talmik7::ChannelId HarleyScnrAcqSysType::ChannelId(std::int32_t parameterId) {
  return ChannelType::AddOn(kAcqHarleyScnr, static_cast<std::uint32_t>(parameterId));
}

HarleyScnrAcqSysType::HarleyScnrAcqSysType(AcqRunFile* owner, std::string selectionFile)
    : AcqSysType(owner), scanner_(std::make_unique<HarleyScanner>(std::move(selectionFile))) {
  typeCode = kAcqHarleyScnr;
  name = kName;
  hasSettings = 1;
  connected = 0;
}

// Destroying the scanner stops its polling thread and closes the module.
HarleyScnrAcqSysType::~HarleyScnrAcqSysType() {
  scanner_.reset();
  ClearChannels();
}

// The channels are cleared before anything can fail, so a failed connect leaves none behind.
// Polling stops before the module is closed and listed anew, and starts again only once the
// channels exist. The drum bytes are not used.
std::int16_t HarleyScnrAcqSysType::Connect(const std::uint8_t*) {
  ClearChannels();
  const ConnectingPopup popup(kConnectingText);
  scanner_->StopThread();
  scanner_->Close();
  scanner_->FindDevices();
  if (scanner_->GetDeviceCount() == 0) return kNotConnectedResult;
  if (scanner_->Open(scanner_->GetDevicePath(0)) != 0) return kNotConnectedResult;
  ClearChannels();
  HarleyPIDS& table = scanner_->Parameters();
  // Channels are added in table order, which ChannelsFollowChoice compares position by position.
  for (std::int32_t id : table.LoggedIds()) {
    THWChannel channel;
    channel.name = kChannelPrefix + table.GetAbbreviation(id);
    channel.id = ChannelId(id);
    channel.unitType = static_cast<std::uint16_t>(table.GetUnitType(id));
    channel.SetRangeMin(kRangeMin);
    channel.SetRangeMax(kRangeMax);
    channel.SetLowWarning(0.9 * kRangeMax);
    channel.SetLimit(0.95 * kRangeMax);
    channel.SetHighWarning(kRangeMax);
    channel.active = 1;
    channel.value = table.GetValue(id);
    AddChannel(&channel);
  }
  return static_cast<std::int16_t>(scanner_->StartThread());
}

// False if a parameter was added, dropped or exchanged: channels for 2 and 10 do not match a
// choice of 2 and 11, although the counts agree.
bool HarleyScnrAcqSysType::ChannelsFollowChoice() const {
  const std::vector<std::int32_t> ids = scanner_->Parameters().LoggedIds();
  if (ids.size() != channels.size()) return false;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ChannelType::Of(channels[i]->id) != ChannelId(ids[i])) return false;
  return true;
}

void HarleyScnrAcqSysType::Reset() {
  if (!scanner_->ThreadRunning() || !ChannelsFollowChoice()) Connect(nullptr);
  if (scanner_->ThreadRunning() && scanner_->RunActive()) scanner_->EndRun();
  // Reached whether or not the thread still runs, so a run whose polling has ended is closed too.
  // With no run active it just returns kNoRun.
  scanner_->EndRun();
  scanner_->ClearRecorded();
  saveIdsTaken_ = false;
}

void HarleyScnrAcqSysType::BeginRun() {
  saveIdsTaken_ = false;
  // Without a connected module no recording begins, and the run goes on without this source's
  // samples.
  if (scanner_->IsConnected()) scanner_->BeginRun();
}

void HarleyScnrAcqSysType::EndRun() {
  // Also after the module was lost: the samples before the loss are the run's.
  scanner_->EndRun();
}

std::int16_t HarleyScnrAcqSysType::GetSaveCount() {
  // The count and the blocks written must agree even when the module is
  // lost or the choice changes between the two calls.
  // A module lost during the run still has its samples from before the loss.
  const bool recorded = scanner_->IsConnected() || scanner_->HasRecording();
  saveIds_ = recorded ? scanner_->Parameters().LoggedIds() : std::vector<std::int32_t>{};
  saveIdsTaken_ = true;
  return static_cast<std::int16_t>(saveIds_.size());
}

bool HarleyScnrAcqSysType::SaveData() {
  // A save without a preceding count takes its own list. Either way the list serves one save, and
  // the next one asks again.
  if (!saveIdsTaken_) GetSaveCount();
  saveIdsTaken_ = false;
  const HarleyPIDS& table = scanner_->Parameters();
  bool ok = true;
  // Block names given so far in this save, against which UniqueBlockName checks the next one.
  std::vector<std::string> taken;
  for (std::int32_t id : saveIds_) {
    std::vector<TimedSample> samples;
    for (const HarleySample& s : scanner_->GetSamples(static_cast<std::uint16_t>(id)))
      samples.push_back(TimedSample{s.ms, s.value});
    const ResampledChannel points = ResampleSamples(samples);
    runfile::FloatHeader header;
    const auto unit = static_cast<std::uint16_t>(table.GetUnitType(id));
    header.header.SetUnitType(unit);
    header.unitType = unit;
    if (id == kPidAfr) {
      header.header.SetLowerDisplayLimit(kAfrLow);
      header.header.SetUpperDisplayLimit(kAfrHigh);
    }
    header.name = UniqueBlockName(kBlockPrefix, table.GetAbbreviation(id), taken);
    // The write stands before the && so that it runs even after an earlier failure: one bad block
    // does not keep the others from being written, yet the result is false.
    ok = WriteFloatChannel(*this, header, points) && ok;
  }
  return ok;
}

// Runs on the acquisition thread beside the polling thread. The update's result is ignored, so
// after a loss the channels go on showing the last values of the table.
std::int32_t HarleyScnrAcqSysType::Update() {
  scanner_->UpdateDevice();
  const HarleyPIDS& table = scanner_->Parameters();
  if (!table.paused.load())
    for (auto& channel : channels)
      channel->value = table.GetValue(static_cast<std::int32_t>(ChannelType::AddOnIndexOf(channel->id)));
  return 0;
}

// The first air pressure channel found is used. It is stored without conversion, and the scanner
// subtracts it from kPidMap at the next packet 0x11.
std::int32_t HarleyScnrAcqSysType::UpdateFromRun(TMakeRun* makeRun) {
  if (makeRun == nullptr) return 0;
  for (THWChannel* channel : makeRun->channelIndex)
    if (channel != nullptr && channel->id == ChannelType::AirPressure) {
      scanner_->Parameters().SetValue(static_cast<float>(channel->value), kPidBmp, false);
      break;
    }
  return 0;
}

// The thread is checked separately from the connection, because it can have ended after repeated
// failures while the module is open again.
void HarleyScnrAcqSysType::KeepPolling() {
  if (!scanner_->IsConnected()) {
    scanner_->StopThread();
    scanner_->Close();
    scanner_->FindDevices();
    if (scanner_->GetDeviceCount() == 0 || scanner_->Open(scanner_->GetDevicePath(0)) != 0) return;
  }
  if (!scanner_->ThreadRunning()) scanner_->StartThread();
}

std::int32_t HarleyScnrAcqSysType::Configure(QWidget* parent) {
  QWidget* owner = parent != nullptr ? parent->window() : nullptr;
  TFormHarleyConfig form(*scanner_, owner);
  PlaceOverWindow(form, owner);
  HarleyPIDS& table = scanner_->Parameters();
  // Holds the live channels at their values while the dialog is open; polling itself goes on. The
  // loop is left only by its break, so the flag is cleared afterwards.
  table.paused.store(true);
  int reopenedAfterLoss = 0;
  for (;;) {
    form.hide();
    const int result = form.exec();
    // The live channels take the new choice with the next reset of the run
    // (they belong to the acquisition thread); the module is polled again now.
    KeepPolling();
    // A module found again shows the dialog once more without limit; finding it after a loss is
    // counted, so an unsteady connection cannot keep the dialog coming back forever.
    if (result == TFormHarleyConfig::kFoundAgain) continue;
    if (result == TFormHarleyConfig::kFoundAfterLoss && ++reopenedAfterLoss < kMaxReopenAfterLoss) continue;
    break;
  }
  table.paused.store(false);
  return 0;
}

// This source's row of the factory.
namespace {
// Constructing this object at program start registers the source. No selection file is passed, so
// the choice is read from the user's data folder.
const AcqSourceRegistration kHarleyRegistered{
    kAcqHarleyScnr, [](AcqRunFile* owner, const AcqSystemEntry&) -> std::unique_ptr<AcqSysType> {
      return std::make_unique<HarleyScnrAcqSysType>(owner);
    }};
}  // namespace

}  // namespace talmik7
