// Where the brake controller's gains of a load channel are stored: one
// 8-byte real per channel and gain under the make-run settings, named by the
// hardware kind, the channel id, the brake kind and the gain's letter
// ("9EddyP", "NewLoad9PropD"). The program and the acquisition library read
// them through this one helper.
#pragma once

#include <cstdint>
#include <string>

#include "ChannelId.h"

namespace talmik7 {

class THWChannel;

// The brake configuration of a proportional air brake; every other uses the eddy-current gains.
inline constexpr std::int16_t kProportionalAirBrake = 3;

// The value name of one gain: letter 'P', 'I' or 'D'.
std::string PidValueName(bool newLoad, ChannelId channelId, std::int16_t brakeConfig, char letter);

// Fills the channel's gains from the settings or, for a value missing or of
// another type (named in the start-up notice), from the channel's defaults
// for the brake kind. Without the settings key the gains stay.
void LoadPidGains(THWChannel& channel, bool newLoad, std::int16_t brakeConfig);

}  // namespace talmik7
