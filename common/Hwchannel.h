// One live acquisition channel: a drum or engine speed, a weather value, a
// torque cell, an analog input or a channel of an acquisition system. The
// acquisition library creates and updates the channels; the main program
// shows them and edits their ranges, limits and gains.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ChannelId.h"

namespace talmik7 {

class THWChannel {
 public:
  // Channel flags.
  static constexpr std::int16_t kFlagDrumSpeed = 0x0001;
  static constexpr std::int16_t kFlagEngineSpeed = 0x0002;
  static constexpr std::int16_t kFlagSetPoint = 0x0004;  // load control may hold it at a set point
  // The value of a live channel before its first reading: gauges show no
  // number for it, and every comparison with it is false.
  static constexpr double kNoReading = std::numeric_limits<double>::quiet_NaN();
  // Whether a live value has been read: control logic asks this before it
  // acts on a value, never taking "no reading" for 0.
  static bool HasReading(double v) { return !std::isnan(v); }

  // Name "Channel", every number 0, range 0..100 with warnings 80 and 100 and limit 90, active.
  THWChannel();
  // A copy of the source; a null source gives the default channel. The range
  // goes through the setters, so a copy is always in order.
  explicit THWChannel(const THWChannel* source);
  THWChannel(const THWChannel& source) : THWChannel(&source) {}
  THWChannel& operator=(const THWChannel&) = default;
  ~THWChannel() = default;

  // The range setters keep rangeMin <= lowWarning <= limit <= highWarning <= rangeMax.
  // Each returns at once when the value equals the current one (or either is NaN).
  void SetRangeMax(double v);
  void SetRangeMin(double v);
  void SetLowWarning(double v);
  void SetLimit(double v);
  void SetHighWarning(double v);

  double RangeMax() const { return rangeMax; }
  double RangeMin() const { return rangeMin; }
  double LowWarning() const { return lowWarning; }
  double Limit() const { return limit; }
  double HighWarning() const { return highWarning; }

  std::string name = "Channel";
  // Low 16 bits the channel type, high 16 bits the repeat number of that type.
  ChannelId id;
  std::uint32_t unitType = 0;  // unit type 0..12 of value and range
  std::int16_t flags = 0;
  double auxValue1 = 0.0;    // spare value, copied with the channel
  double value = 0.0;        // live value
  double airFuelType = 0.0;  // fuel type number on the air/fuel ratio channel
  double auxValue2 = 0.0;    // spare value, copied with the channel
  // Load-control gains in use, and the defaults for the proportional air
  // brake and for every other brake.
  double gainP = 0.0, gainI = 0.0, gainD = 0.0;
  double propAirP = 0.0, propAirI = 0.0, propAirD = 0.0;
  double eddyP = 0.0, eddyI = 0.0, eddyD = 0.0;
  double setPoint = 0.0;
  std::uint8_t active = 1;  // nonzero: listed in the active-channel index
  // Crank degrees between plug fires on an engine-speed channel; above 0 it
  // overrides the run's plug firing.
  std::int16_t channelPlugFiring = 0;

 private:
  // Written only through the setters.
  double rangeMax = 0.0;
  double rangeMin = 0.0;
  double lowWarning = 0.0;
  double limit = 0.0;
  double highWarning = 0.0;
};

// Appends a copy of a channel to a channel list, numbering a repeated type:
// the n-th channel of one type gets (n << 16) added to its id. Returns the
// new channel's index (the last index when channel is null).
std::int32_t AppendNumberedChannel(std::vector<std::unique_ptr<THWChannel>>& channels, const THWChannel* channel);

}  // namespace talmik7
