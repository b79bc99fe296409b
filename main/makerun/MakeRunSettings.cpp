// The make-run screen's stored settings, read and written in one place.
#include "makerun/MakeRunSettings.h"

#include <functional>

#include "Registry.h"
#include "SerialPort.h"
#include "SettingsKeys.h"
#include "SettingsWrite.h"
#include "config/RunConfigSettings.h"
#include "runfiles/ConfigKeys.h"

namespace talmik7::makerun {

namespace {

using settingskeys::kComPortValue;
using settingskeys::kKavrinKey;
using settingskeys::kMakeRunKey;
using settingskeys::kProgramKey;

constexpr const char* kTemplateValue = "Template";
// LoadControlMode and LoadControlOff are separate values with near-identical names:
// ReadControlRunSettings reads the first back at each call, Load reads the second once into the
// struct.
constexpr const char* kLoadControlModeValue = "LoadControlMode";
constexpr const char* kLoadControlOffValue = "LoadControlOff";
constexpr const char* kGaugeDefaultTitlesValue = "GaugeDefaultTitles";
constexpr const char* kGaugeDisplayUnitsValue = "GaugeDisplayUnits";
constexpr const char* kGaugeAlignUnitsValue = "GaugeAlignUnits";
constexpr const char* kDefaultFontPrefix = "DefaultFont";
// Unlike its neighbours this value is not under the MakeRun key: ReadGaugesTied looks for it under
// the key of the acquisition system its caller names.
constexpr const char* kGaugesTiedValue = "GaugesTied";
// Program key: the folder mapped once at the first start.
constexpr const char* kCreatedDefaultMapValue = "CreatedDefaultMap";
constexpr const char* kDefaultMapPathValue = "DefaultMapPath";
constexpr const char* kDefaultMapNameValue = "DefaultMapName";

// "<id><what>", the id in decimal, signed as it is kept.
std::string IdValueName(ChannelId id, const char* what) { return std::to_string(id.Stored()) + what; }
// A channel id kept as a signed integer (none when missing).
ChannelId ReadChannel(const platform::Registry& reg, const char* name) {
  // A missing value reads as the number None is stored as, so callers get None without a separate
  // check that the value exists.
  return ChannelId::FromStored(reg.ReadInteger(name, ChannelType::None.Stored()));
}

// Runs `write` with the MakeRun key open, creating the key if need be; when it cannot be opened,
// `write` is not called and nothing changes. `write` is held by reference, as are some of the
// callers' arguments, so this relies on WriteSettings calling back before it returns.
void WriteMakeRun(const std::function<void(platform::Registry&)>& write) {
  platform::WriteSettings([&write](platform::Registry& reg) {
    if (reg.OpenKey(kMakeRunKey, true)) write(reg);
  });
}

}  // namespace

// Starts from the struct's own defaults and overwrites them key by key, so a key that is not there
// leaves its members at those defaults.
TMakeRunSettings TMakeRunSettings::Load() {
  TMakeRunSettings s;
  platform::ReadSettings(kProgramKey, [&s](const platform::Registry& reg) {
    // Once the folder has been mapped both strings stay empty, whatever the settings still hold
    // for them.
    if (reg.ReadBool(kCreatedDefaultMapValue, false)) return;
    s.defaultMapFolder = reg.ReadString(kDefaultMapPathValue, "");
    s.defaultMapName = reg.ReadString(kDefaultMapNameValue, "");
  });
  platform::ReadSettings(kMakeRunKey, [&s](const platform::Registry& reg) {
    // Kept as stored; one the menu cannot show is named in the start-up notice.
    s.comPort = reg.ReadInteger(kComPortValue, s.comPort);
    // PortToKeep serves only as the range test here: a stored 12 gives 1, differs and is noted,
    // while `comPort` stays 12. A missing value reads as 1 and passes.
    if (s.comPort != PortToKeep(s.comPort)) reg.NoteUnusable(kComPortValue);
    // The type is looked at first, which keeps three cases apart: a string is taken, even an empty
    // one; a value of another type is noted and leaves the template unset; a missing one leaves it
    // unset without a note.
    if (reg.GetDataType(kTemplateValue) == platform::RegDataType::String) {
      s.templatePath = reg.ReadString(kTemplateValue, "");
    } else if (reg.ValueExists(kTemplateValue)) {
      reg.NoteUnusable(kTemplateValue);
    }
    s.loadControlOff = reg.ReadBool(kLoadControlOffValue, s.loadControlOff);
    s.configGauges = reg.ReadInteger(configkeys::kConfigGauges, 1) != 0;
    s.defaultRunName = reg.ReadString(configkeys::kDefaultRunName, std::string());
    if (reg.ValueExists(configkeys::kDefaultRunAltitude)) {
      // Only the low 16 bits count, taken as signed: 65436 (0xFF9C) becomes -100, the same as a
      // stored -100. The check above keeps a stored altitude of 0 distinct from none stored.
      s.defaultAltitude = static_cast<std::int16_t>(reg.ReadInteger(configkeys::kDefaultRunAltitude, 0) & 0xFFFF);
    }
    if (reg.GetDataType(configkeys::kDefaultRedline) == platform::RegDataType::Integer) {
      s.defaultRedline = reg.ReadInteger(configkeys::kDefaultRedline, 0);
    } else if (reg.ValueExists(configkeys::kDefaultRedline)) {
      reg.NoteUnusable(configkeys::kDefaultRedline);
    }
    s.gaugeTitles.DefaultTitles = reg.ReadBool(kGaugeDefaultTitlesValue, true);
    s.gaugeTitles.DisplayUnits = reg.ReadBool(kGaugeDisplayUnitsValue, true);
    s.gaugeTitles.AlignUnits = reg.ReadInteger(kGaugeAlignUnitsValue, 1);
  });
  LoadDefaultGaugeFont(s.defaultGaugeFont);
  return s;
}

// Com 1 to Com 8 come back unchanged; 0, a negative number or 9 gives 1.
int PortToKeep(int comPort) { return comPort >= 1 && comPort <= kMenuComPorts ? comPort : 1; }

// Writes through the caller's registry rather than a WriteSettings of its own, so these values go
// with the rest of what that writer stores. Without a template the one already stored is left as
// it is, not cleared.
void SaveMakeRunExitSettings(platform::Registry& reg, int comPort, const std::optional<std::string>& templatePath) {
  if (!reg.OpenKey(kMakeRunKey, true)) return;
  reg.WriteInteger(kComPortValue, PortToKeep(comPort));
  if (templatePath) reg.WriteString(kTemplateValue, *templatePath);
}

// Storing true makes later calls of Load leave the default folder and name empty; storing false
// lets them be read again.
void StoreCreatedDefaultMap(bool created) {
  platform::WriteSettings([created](platform::Registry& reg) {
    if (reg.OpenKey(kProgramKey, true)) reg.WriteBool(kCreatedDefaultMapValue, created);
  });
}

void StoreLoadControlMode(bool on) {
  WriteMakeRun([on](platform::Registry& reg) { reg.WriteBool(kLoadControlModeValue, on); });
}

void StoreLoadControlOff(bool on) {
  WriteMakeRun([on](platform::Registry& reg) { reg.WriteBool(kLoadControlOffValue, on); });
}

void StoreGaugeTitleOptions(const gaugepanel::TGaugeTitleOptions& options) {
  WriteMakeRun([&options](platform::Registry& reg) {
    reg.WriteBool(kGaugeDefaultTitlesValue, options.DefaultTitles);
    reg.WriteBool(kGaugeDisplayUnitsValue, options.DisplayUnits);
    reg.WriteInteger(kGaugeAlignUnitsValue, options.AlignUnits);
  });
}

// `font` must come in filled, since it supplies what missing values keep. Entering with size 10, a
// missing size leaves 10, while one that cannot be read gives 12.
void LoadDefaultGaugeFont(gaugeedit::TGaugeFont& font) {
  // A value that is there but cannot be used gives its default.
  const TFontRecord unusable{"Arial", 12, clWhite};
  platform::ReadSettings(kMakeRunKey, [&](const platform::Registry& reg) {
    ReadFontRecord(reg, kDefaultFontPrefix, kGaugeFontValues, unusable, font);
  });
}

void SaveDefaultGaugeFont(const gaugeedit::TGaugeFont& font, gaugeedit::TGaugeFont& into) {
  // The copy in memory changes first and does not depend on the write, so the new font is in force
  // even if storing it fails.
  into = font;
  WriteMakeRun([&font](platform::Registry& reg) { WriteFontRecord(reg, kDefaultFontPrefix, kGaugeFontValues, font); });
}

std::optional<TControlRunSettings> ReadControlRunSettings() {
  std::optional<TControlRunSettings> out;
  platform::ReadSettings(kMakeRunKey, [&out](const platform::Registry& reg) {
    TControlRunSettings s;
    // The channel has to be read first: it picks both the default limits and the names under which
    // start and stop are looked up.
    s.channel = ReadChannel(reg, configkeys::kControlRunChannel);
    const configkeys::ControlLimits byDefault = configkeys::DefaultControlLimits(s.channel);
    const auto readReal = [&reg, &s](const char* what, double missing) {
      const std::string name = IdValueName(s.channel, what);
      // Existence is tested so that a stored limit of 0 is kept as 0, and only a missing one takes
      // the channel's default.
      return reg.ValueExists(name) ? reg.ReadFloat(name, 0.0) : missing;
    };
    s.start = readReal(configkeys::kControlStart, byDefault.start);
    s.stop = readReal(configkeys::kControlStop, byDefault.stop);
    s.loadControlMode = reg.ReadBool(kLoadControlModeValue, false);
    // Set only inside the callback, so the result stays empty when the key is not there, as
    // opposed to a key present with values missing, which gives defaults.
    out = s;
  });
  return out;
}

std::int32_t ReadAirFuelType() {
  std::int32_t type = 1;
  platform::ReadSettings(
      kKavrinKey, [&type](const platform::Registry& reg) { type = reg.ReadInteger(configkeys::kAirFuelType, type); });
  return type;
}

void StoreAirFuelType(std::int32_t type) {
  platform::WriteSettings([type](platform::Registry& reg) {
    if (reg.OpenKey(kKavrinKey, true)) reg.WriteInteger(configkeys::kAirFuelType, type);
  });
}

// `tied` is the caller's fallback as well as the result: it is passed by value and overwritten
// only when a stored value is read.
bool ReadGaugesTied(const std::string& systemKey, bool tied) {
  platform::ReadSettings(systemKey,
                         [&tied](const platform::Registry& reg) { tied = reg.ReadBool(kGaugesTiedValue, tied); });
  return tied;
}

std::string StoredPortMapping(int port) {
  std::string device;
  platform::ReadSettings(platform::kPortsKey, [&device, port](const platform::Registry& reg) {
    // Port 3 is looked up as "COM3", in capitals.
    device = reg.ReadString("COM" + std::to_string(port), device);
  });
  return device;
}

// Loads the run configuration afresh on each call, so a test made after a change there sees the
// new values.
loadtest::TLoadTestStored ReadLoadTestSettings() {
  // The run configuration's record reads the group by the same rules.
  const TRunConfigSettings config = TRunConfigSettings::Load();
  loadtest::TLoadTestStored s;
  s.cycleTest = config.cycleTest;
  s.stepChannel = config.stepChannel;
  s.stepStart = config.stepStart;
  s.stepSize = config.stepSize;
  s.holdTime = config.holdTime;
  s.sweepLevel = config.sweepValue;
  s.controlChannel = config.customControlChannel;
  s.targetChannel = config.customTargetChannel;
  return s;
}

// The caller chooses the value name, so several holds can be kept side by side under the MakeRun
// key; one never stored reads as not held.
bool TMakeRunLoadTestStore::LoadControlOffHeld(const char* heldName) {
  bool held = false;
  platform::ReadSettings(kMakeRunKey,
                         [&held, heldName](const platform::Registry& reg) { held = reg.ReadBool(heldName, false); });
  return held;
}

void TMakeRunLoadTestStore::SetLoadControlOffHeld(const char* heldName, bool held) {
  WriteMakeRun([heldName, held](platform::Registry& reg) { reg.WriteBool(heldName, held); });
}

// The level is kept per channel: for stored id 5 the value is "5SweepValue", and other channels'
// levels are untouched.
void TMakeRunLoadTestStore::StoreSweepLevel(ChannelId channelId, double level) {
  WriteMakeRun(
      [channelId, level](platform::Registry& reg) { reg.WriteFloat(IdValueName(channelId, "SweepValue"), level); });
}

void TMakeRunLoadTestStore::StoreControlRunLimits(ChannelId channelId, double start, double stop) {
  // Every connection stores them; a write is flushed to disk (tens of
  // milliseconds on a busy one), so limits already stored are left be.
  bool stored = false;
  platform::ReadSettings(kMakeRunKey, [&](const platform::Registry& reg) {
    const std::string startName = IdValueName(channelId, configkeys::kControlStart);
    const std::string stopName = IdValueName(channelId, configkeys::kControlStop);
    // Both existence tests matter: a missing limit reads as 0.0, so without them a new limit of 0
    // would look already stored and never be written. The limits are compared exactly, so the
    // slightest change is written. If the key is not there, `stored` stays false and the write
    // goes ahead.
    stored = ReadChannel(reg, configkeys::kControlRunChannel) == channelId && reg.ValueExists(startName) &&
             reg.ValueExists(stopName) && reg.ReadFloat(startName, 0.0) == start &&
             reg.ReadFloat(stopName, 0.0) == stop;
  });
  if (stored) return;
  // The channel and its two limits go in one write, as ReadControlRunSettings uses the channel to
  // find the limits. Changing from channel 5 to 7 leaves 5's limits under their own names, to be
  // found when 5 is chosen again.
  WriteMakeRun([=](platform::Registry& reg) {
    reg.WriteInteger(configkeys::kControlRunChannel, channelId.Stored());
    reg.WriteFloat(IdValueName(channelId, configkeys::kControlStart), start);
    reg.WriteFloat(IdValueName(channelId, configkeys::kControlStop), stop);
  });
}

}  // namespace talmik7::makerun
