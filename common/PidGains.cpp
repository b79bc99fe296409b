#include "PidGains.h"

#include "Hwchannel.h"
#include "Registry.h"
#include "SettingsKeys.h"

namespace talmik7 {

namespace {

using settingskeys::kMakeRunKey;

}  // namespace

std::string PidValueName(bool newLoad, std::uint32_t channelId, std::int16_t brakeConfig, char letter) {
  return std::string(newLoad ? "NewLoad" : "") + std::to_string(channelId) +
         (brakeConfig == kProportionalAirBrake ? "Prop" : "Eddy") + letter;
}

void LoadPidGains(THWChannel& channel, bool newLoad, std::int16_t brakeConfig) {
  const bool prop = brakeConfig == kProportionalAirBrake;
  struct Gain {
    char letter;
    double THWChannel::*gain;
    double THWChannel::*propDefault;
    double THWChannel::*eddyDefault;
  };
  static constexpr Gain kGains[] = {
      {'P', &THWChannel::gainP, &THWChannel::propAirP, &THWChannel::eddyP},
      {'I', &THWChannel::gainI, &THWChannel::propAirI, &THWChannel::eddyI},
      {'D', &THWChannel::gainD, &THWChannel::propAirD, &THWChannel::eddyD},
  };
  try {
    platform::Registry reg;
    if (!reg.OpenKeyReadOnly(kMakeRunKey)) return;
    for (const Gain& g : kGains) {
      const std::string name = PidValueName(newLoad, channel.id, brakeConfig, g.letter);
      if (!reg.ValueExists(name)) {
        channel.*g.gain = channel.*(prop ? g.propDefault : g.eddyDefault);
        continue;
      }
      try {
        channel.*g.gain = reg.ReadFloat(name);
      } catch (const platform::RegistryError&) {
        channel.*g.gain = 0.0;
      }
    }
  } catch (const platform::RegistryError&) {
  }
}

}  // namespace talmik7
