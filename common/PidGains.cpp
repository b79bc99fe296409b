/*
 * Builds the settings name of a PID gain and uses it to fill a load channel's three gains, each
 * falling back to a default that the channel itself carries for the brake kind.
 */
#include "PidGains.h"

#include "Hwchannel.h"
#include "Registry.h"
#include "SettingsKeys.h"

namespace talmik7 {

namespace {

using settingskeys::kMakeRunKey;

}  // namespace

// Channel 9 with brakeConfig 3 and letter 'D' gives "9PropD"; any brakeConfig other than 3 gives
// "Eddy".
std::string PidValueName(bool newLoad, ChannelId channelId, std::int16_t brakeConfig, char letter) {
  return std::string(newLoad ? "NewLoad" : "") + std::to_string(channelId.Value()) +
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
  // Member pointers tie each letter to its gain and both defaults, so one loop serves all three.
  static constexpr Gain kGains[] = {
      {'P', &THWChannel::gainP, &THWChannel::propAirP, &THWChannel::eddyP},
      {'I', &THWChannel::gainI, &THWChannel::propAirI, &THWChannel::eddyI},
      {'D', &THWChannel::gainD, &THWChannel::propAirD, &THWChannel::eddyD},
  };
  platform::Registry reg;
  if (!reg.OpenKeyToRead(kMakeRunKey)) return;
  // A gain never stored, or stored in another type or size, is the channel's default for the brake.
  for (const Gain& g : kGains) {
    const double byDefault = channel.*(prop ? g.propDefault : g.eddyDefault);
    channel.*g.gain = reg.ReadFloat(PidValueName(newLoad, channel.id, brakeConfig, g.letter), byDefault);
  }
}

}  // namespace talmik7
