// The channel side of the vehicle library binding: the vehicle's parameters
// as channels, enabling and disabling them in the library, the UID table and
// the saved channel selections.
#include <fstream>
#include <memory>

#include "Paths.h"
#include "Registry.h"
#include "SettingsWrite.h"
#include "obd/ArvilInterface.h"

namespace talmik7::obd {

namespace {
// Room for one GetParameters call; entries past it are not taken.
constexpr int kMaxParameters = 4096;
constexpr const char* kHardChannelsMark = "ObrixOBDII.txt";
constexpr const char* kHardChannels = "ObrixOBDII-hardchan.txt";
}  // namespace

// The obd:: prefix is needed, since the member of the same name hides the free function.
void ArvilInterface::ConvertUnits(ChannelBase& c, double value) const {
  const Converted r = obd::ConvertUnits(c.libraryUnit, value);
  c.value = r.value;
  c.unit = r.unit;
}

int ArvilInterface::EnumerateChannels() {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  // The temporary selection is used only while it is the one saved, with no user selection
  // written; otherwise the user's own selection is loaded.
  if (!tempSaved_ || userSaved_) {
    const int loc = UserChannelLocation();
    ReportUserFileError(io_.LoadUserChannels(kUserName, savedSelection_, loc));
  } else {
    ReportUserFileError(io_.LoadUserChannels(kTempUserName, savedSelection_, kDefaultLocation));
  }
  Vehicle v;
  GetCurrentVehicle(&v);
  ReportUserFileError(io_.LoadVehicleSupport(v, savedSupport_, kActiveLocation));
  std::vector<ParameterInfo> params(kMaxParameters);
  // Holds the capacity going in and the number of parameters coming out.
  int count = kMaxParameters;
  int rc;
  {
    std::lock_guard g(lock_);
    LogLine("Enumerating Available Channels");
    rc = fn_.GetParameters(params.data(), &count);
  }
  if (rc != 0) {
    LogLine("Channel Enumeration Error #" + std::to_string(rc) + "-" + GetErrorText());
    return kArvilFailed;
  }
  LogLine("Channels Retrieved");
  // Cleared only after the library has answered, so a failed enumeration keeps the previous
  // channels.
  allChannels_.Clear();
  for (int i = 0; i < count && i < kMaxParameters; ++i) {
    const ParameterInfo& p = params[i];
    auto c = std::make_unique<ChannelBase>();
    c->name = p.Description ? p.Description : "";
    c->abbreviation = p.Acronym ? p.Acronym : "";
    c->paramId = p.ParameterID;
    c->enhanced = p.Enhanced;
    c->libraryUnit = p.UnitID;
    // Converting 0 gives the channel its display unit before the first sample arrives.
    ConvertUnits(*c, 0.0);
    c->visible = 1;
    if (const ChannelBase* s = savedSupport_.FindByParamID(c->paramId)) c->supported = s->supported;
    // Comes after the saved support is copied, because EnableChannel sets the flag from what the
    // library answers now. A channel that cannot be enabled is still listed.
    if (savedSelection_.FindByParamID(c->paramId)) EnableChannel(c.get(), false);
    allChannels_.Add(std::move(c));
  }
  return kArvilDone;
}

// Rebuilds one member list and returns a reference to it, so the next call changes what an earlier
// caller holds.
ChannelList& ArvilInterface::GetEnabledChannels() {
  enabledChannels_.Clear();
  for (const auto& c : allChannels_)
    if (c->enabled) enabledChannels_.Add(*c);
  return enabledChannels_;
}

// With verifyOnly the channel is created in the library but takes no UID, so a mere test does not
// use up an entry of the table.
int ArvilInterface::EnableChannel(ChannelBase* c, bool verifyOnly) {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  if (!c || c->enabled) return kArvilDone;
  std::lock_guard g(lock_);
  int chanId = 0;
  // A refusal to create the channel is taken to mean that the vehicle does not support the
  // parameter.
  if (fn_.CreateChannel(&chanId, c->paramId, 1, kChannelDepth) != 0) {
    c->supported = kUnsupported;
    return kArvilFailed;
  }
  c->chanId = static_cast<std::uint32_t>(chanId);
  if (!verifyOnly) {
    const double now = NowAsDays();
    // A parameter that already has an entry keeps its UID; the new date makes the entry the latest
    // used, so it is not the next to be reused.
    if (UIDStruct* e = FindUID(uids_, c->paramId)) {
      c->uid = e->id;
      e->date = now;
    } else {
      // Entries of enabled channels are never handed out again: two enabled
      // channels never share a UID (their samples would mix in the run).
      std::vector<std::int32_t> busy;
      for (const auto& other : allChannels_)
        if (other->enabled && other.get() != c) busy.push_back(other->paramId);
      UIDStruct* o = FindOldestUID(uids_, busy);
      if (!o) {
        // The library channel is given back because the channel will not be marked enabled. The
        // parameter itself worked, so it still counts as supported.
        fn_.DestroyChannel(chanId);
        c->supported = kSupported;
        LogLine("Error: every UID is held by an enabled channel; " + c->abbreviation + " stays disabled.");
        return kArvilFailed;
      }
      o->param = c->paramId;
      o->date = now;
      c->uid = o->id;
    }
  }
  c->enabled = 1;
  c->supported = kSupported;
  return kArvilDone;
}

int ArvilInterface::DisableChannel(ChannelBase* c) {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  if (!c || !c->enabled) return kArvilDone;
  std::lock_guard g(lock_);
  if (fn_.DestroyChannel(static_cast<int>(c->chanId)) != 0) return kArvilFailed;
  c->enabled = 0;
  // Lets the save methods write an empty list, which is then a choice of the user.
  channelsDisabled_ = true;
  return kArvilDone;
}

// The answer is left in the channel's supported flag; a parameter the library refuses still
// returns kArvilDone.
int ArvilInterface::VerifyChannel(ChannelBase* c) {
  if (!loaded_) return kArvilNotLoaded;
  if (!connected_) return kArvilNotConnected;
  if (c && EnableChannel(c, true) == kArvilDone) DisableChannel(c);
  return kArvilDone;
}

void ArvilInterface::LoadUIDs() {
  ReportUserFileError(io_.LoadUIDs(uids_, kDefaultLocation));
  // The pinned UIDs are applied on top of the saved table, and only when the mark file is present.
  if (!platform::DataFileExists(kHardChannelsMark)) return;
  std::ifstream in(platform::FindDataFile(kHardChannels));
  if (!in) {
    LogLine(std::string("Error: ") + kHardChannels + " cannot be read.");
    return;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  PinUIDs(uids_, lines, NowAsDays());
}

int ArvilInterface::UserChannelLocation() const {
  // Stays true when the settings cannot be read or hold no such value.
  bool useDefault = true;
  platform::ReadSettings(kOptionsKey,
                         [&](const platform::Registry& reg) { useDefault = reg.ReadBool("UseDefaultPath", true); });
  return useDefault ? kDefaultLocation : kActiveLocation;
}

int ArvilInterface::SaveEnabledChannels() {
  // The list is rebuilt first so that the file matches the channels enabled now. An empty list
  // with nothing disabled is not written, which leaves the earlier file alone.
  GetEnabledChannels();
  if (enabledChannels_.Count() > 0 || channelsDisabled_)
    ReportUserFileError(io_.SaveUserChannels(kUserName, enabledChannels_, UserChannelLocation()));
  userSaved_ = true;
  return kArvilDone;
}

void ArvilInterface::SaveTempChannels() {
  // Writes the list as GetEnabledChannels last built it.
  if (enabledChannels_.Count() > 0 || channelsDisabled_)
    ReportUserFileError(io_.SaveUserChannels(kTempUserName, enabledChannels_, kDefaultLocation));
  tempSaved_ = true;
}

// Support is stored for the current vehicle at the active location, where EnumerateChannels looks
// it up again.
void ArvilInterface::SaveUserFileState() {
  ReportUserFileError(io_.SaveUIDs(uids_, kDefaultLocation));
  Vehicle v;
  GetCurrentVehicle(&v);
  ReportUserFileError(io_.SaveVehicleSupport(v, allChannels_, kActiveLocation));
}

}  // namespace talmik7::obd
