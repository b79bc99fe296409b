/*
 * Builds, copies and empties the run-setup record and maintains its index of active channels. The
 * index holds plain pointers into the record's own groups and into either the acquisition systems'
 * live channels or the record's copies of them. BuildChannelIndex lists the live ones,
 * SnapshotSystems swaps those for copies, and IndexOwnChannels relists without touching a system.
 * The index does not follow later changes to the channels or their active marks, so it has to be
 * rebuilt after them.
 */
#include "Makeruninfo.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <unordered_set>

#include "AcqSystem.h"
#include "Paths.h"

namespace talmik7 {

// THardware

THardware::THardware(const THardware* source) {
  if (source == nullptr) return;
  channels.reserve(source->channels.size());
  for (const auto& c : source->channels) {
    // Null slots are kept so that positions match the source. Copying directly, not through
    // AddChannel, leaves the repeat numbers in the ids as they are.
    channels.push_back(c ? std::make_unique<THWChannel>(c.get()) : nullptr);
  }
}

void THardware::Clear() { channels.clear(); }

std::int32_t THardware::AddChannel(const THWChannel* channel) { return AppendNumberedChannel(channels, channel); }

// TMakeRun

TMakeRun::TMakeRun() { SetDefaults(); }

TMakeRun::TMakeRun(const TMakeRun* source) {
  if (source == nullptr) return;
  hardwareList.reserve(source->hardwareList.size());
  for (const auto& group : source->hardwareList) {
    hardwareList.push_back(group ? std::make_unique<THardware>(group.get()) : nullptr);
  }
  acqSystems = source->acqSystems;
  // The systems' channels the source lists are copied, never shared: the
  // copy may go to another thread than the one that owns what they are.
  for (const THWChannel* c : source->SystemPartOfIndex()) systemChannels.push_back(std::make_unique<THWChannel>(c));
  // Needs the copied groups and system channels in place. The source's index cannot be taken over,
  // as its pointers lead to the source's channels.
  IndexOwnChannels();
  setPointChannelId = source->setPointChannelId;
  std::copy(std::begin(source->comPort), std::end(source->comPort), comPort);
  std::copy(std::begin(source->bornOn), std::end(source->bornOn), bornOn);
  maxSpeed = source->maxSpeed;
  status = source->status;
  brakeConfig = source->brakeConfig;
  flags = source->flags;
  serialNumber = source->serialNumber;
  hardwareVersion = source->hardwareVersion;
  hardwareClock = source->hardwareClock;
  ledButtons = source->ledButtons;
  std::copy(std::begin(source->runPath), std::end(source->runPath), runPath);
  std::copy(std::begin(source->runType), std::end(source->runType), runType);
  altitude = source->altitude;
  plugFiring = source->plugFiring;
  tireSpeedRating = source->tireSpeedRating;
  redline = source->redline;
  afHeater = source->afHeater;
  loadTestTolerance = source->loadTestTolerance;
  loadTestSetting = source->loadTestSetting;
  loadTestValue = source->loadTestValue;
  drumReserved = source->drumReserved;
  saveError = source->saveError;
  saveLacks = source->saveLacks;
  silentSources = source->silentSources;
  hardwareInfo.reserve(source->hardwareInfo.size());
  for (const auto& info : source->hardwareInfo) {
    hardwareInfo.push_back(info ? std::make_unique<THardwareInfo>(*info) : nullptr);
  }
  title = source->title;
  notes = source->notes;
  // Both arrays are cut to their common length: 5 targets with 4 durations copy as 4 pairs, and
  // neither range runs past its end.
  const std::uint16_t points = source->loadTestPoints();
  loadTestTargets.assign(source->loadTestTargets.begin(), source->loadTestTargets.begin() + points);
  loadTestDurations.assign(source->loadTestDurations.begin(), source->loadTestDurations.begin() + points);
}

TMakeRun::~TMakeRun() {
  channelIndex.clear();
  ClearHardware();
  ClearHardwareInfo();
}

void TMakeRun::ClearHardware() {
  // Emptied before the channels it points to are destroyed.
  channelIndex.clear();
  systemChannels.clear();
  hardwareList.clear();
  acqSystems = {};
}

void TMakeRun::ClearHardwareInfo() { hardwareInfo.clear(); }

std::vector<const THWChannel*> TMakeRun::SystemPartOfIndex() const {
  std::unordered_set<const THWChannel*> own;
  for (const auto& group : hardwareList)
    if (group)
      for (const auto& c : group->channels) own.insert(c.get());
  std::vector<const THWChannel*> out;
  // Told apart by address, not by id. The copies in systemChannels are not in the set, so they
  // count as system channels and a snapshot record can itself be copied.
  for (const THWChannel* c : channelIndex)
    if (c && !own.contains(c)) out.push_back(c);
  return out;
}

void TMakeRun::IndexOwnChannels() {
  channelIndex.clear();
  for (const auto& group : hardwareList) {
    if (!group) continue;
    for (const auto& c : group->channels) {
      if (c && c->active != 0) channelIndex.push_back(c.get());
    }
  }
  for (const auto& c : systemChannels) channelIndex.push_back(c.get());
}

void TMakeRun::SnapshotSystems() {
  // Lists the live channels afresh; on a second call the index would otherwise still hold the
  // previous copies, and their old values would be copied again.
  BuildChannelIndex();
  std::vector<std::unique_ptr<THWChannel>> copies;
  for (const THWChannel* c : SystemPartOfIndex()) copies.push_back(std::make_unique<THWChannel>(c));
  systemChannels = std::move(copies);
  silentSources.clear();
  for (AcqSystem* system : acqSystems)
    if (system && system->GetSystem() && system->IsEnabled() && system->IsChecked() &&
        !system->GetSystem()->Answering())
      silentSources.push_back(system->GetName());
  // Replaces the live pointers with the new copies, in the same order.
  IndexOwnChannels();
}

void TMakeRun::BuildChannelIndex() {
  channelIndex.clear();
  for (const auto& group : hardwareList) {
    if (!group) continue;
    for (const auto& c : group->channels) {
      if (c && c->active != 0) channelIndex.push_back(c.get());
    }
  }
  for (AcqSystem* system : acqSystems) {
    if (system == nullptr || !system->IsEnabled() || !system->IsChecked()) continue;
    const std::uint32_t n = system->GetChannelCount();
    for (std::uint32_t i = 0; i < n; ++i) {
      THWChannel* c = system->GetChannel(i);
      if (c && c->active != 0) channelIndex.push_back(c);
    }
  }
}

std::int32_t TMakeRun::FindChannel(ChannelId id) const {
  for (std::size_t i = 0; i < channelIndex.size(); ++i) {
    // Groups are listed ahead of systems, so a group's channel wins when both carry the id. The
    // position holds only until the index is rebuilt.
    if (channelIndex[i] && channelIndex[i]->id == id) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::uint16_t TMakeRun::loadTestPoints() const {
  const std::size_t n = std::min(loadTestTargets.size(), loadTestDurations.size());
  // Capped before the cast, as 65536 points would wrap to 0.
  return static_cast<std::uint16_t>(std::min<std::size_t>(n, std::numeric_limits<std::uint16_t>::max()));
}

void TMakeRun::ClearLoadTest() {
  loadTestTargets.clear();
  loadTestDurations.clear();
  loadTestTolerance = 0.0f;
  loadTestSetting = 0.0f;
  loadTestValue = 0;
}

std::string TMakeRun::DefaultRunPath() {
  std::string home = platform::UserHomeFolder();
  // The fallback must come before back(), which needs a non-empty string; without a home folder
  // the path is "./DYNORUN_001.drf".
  if (home.empty()) home = ".";
  if (home.back() != '/') home += '/';
  return home + "DYNORUN" + "_001" + ".drf";
}

// Leaves the hardware, the channel index, flags and the save results as they are.
void TMakeRun::SetDefaults() {
  SetRunPath(DefaultRunPath());
  title.clear();
  notes.clear();
  redline = 9000.0;
  tireSpeedRating = 290.0;
  altitude = 4500;
  plugFiring = 720;
  SetRunType("RO");
  afHeater = 1;
  status = 0;
  setPointChannelId = ChannelType::None;
  ClearLoadTest();
}

}  // namespace talmik7
