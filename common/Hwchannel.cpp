/*
 * Keeps a channel's range and warning thresholds in order, and appends copies of channels to a
 * list under numbered ids. Each setter writes its own field first, then moves neighbours that are
 * now out of order through their own setters. A neighbour that checks back finds the order already
 * restored, so the chain of calls ends. Both constructors go through these setters, which makes
 * the order of their calls matter.
 */
#include "Hwchannel.h"

namespace talmik7 {

namespace {

// True when the setter has nothing to do: equal, or not comparable (NaN).
bool Same(double a, double b) { return !(a < b) && !(a > b); }

}  // namespace

THWChannel::THWChannel() {
  // The maximum goes first: while the range is still 0..0, a low warning of 80 would be clamped to
  // 0.
  SetRangeMax(100.0);
  SetRangeMin(0.0);
  SetLowWarning(80.0);
  SetLimit(90.0);
  SetHighWarning(100.0);
  active = 1;
}

THWChannel::THWChannel(const THWChannel* source) : THWChannel() {
  if (source == nullptr) return;
  name = source->name;
  id = source->id;
  unitType = source->unitType;
  flags = source->flags;
  auxValue1 = source->auxValue1;
  value = source->value;
  airFuelType = source->airFuelType;
  auxValue2 = source->auxValue2;
  gainP = source->gainP;
  gainI = source->gainI;
  gainD = source->gainD;
  propAirP = source->propAirP;
  propAirI = source->propAirI;
  propAirD = source->propAirD;
  eddyP = source->eddyP;
  eddyI = source->eddyI;
  eddyD = source->eddyD;
  setPoint = source->setPoint;
  // The range comes before the warnings because each is clamped into the range in force: a source
  // limit of 250 would otherwise be cut to the default 100.
  SetRangeMax(source->rangeMax);
  SetRangeMin(source->rangeMin);
  SetLowWarning(source->lowWarning);
  SetLimit(source->limit);
  SetHighWarning(source->highWarning);
  active = source->active;
  channelPlugFiring = source->channelPlugFiring;
}

void THWChannel::SetRangeMax(double v) {
  if (Same(v, rangeMax)) return;
  rangeMax = v;
  if (!(v >= rangeMin)) SetRangeMin(v);
  if (!(rangeMax >= lowWarning)) {
    SetLowWarning(rangeMax);
    SetLimit(rangeMax);
    SetHighWarning(rangeMax);
  }
  // With thresholds 80, 90 and 100, a new maximum of 85 leaves the low warning alone and brings
  // the other two down to 85.
  if (!(rangeMax >= limit)) {
    SetLimit(rangeMax);
    SetHighWarning(rangeMax);
  }
  if (!(rangeMax >= highWarning)) SetHighWarning(rangeMax);
}

void THWChannel::SetRangeMin(double v) {
  if (Same(v, rangeMin)) return;
  rangeMin = v;
  if (v > rangeMax) SetRangeMax(v);
  if (rangeMin > highWarning) {
    SetHighWarning(rangeMin);
    SetLimit(rangeMin);
    SetLowWarning(rangeMin);
  }
  if (rangeMin > limit) {
    SetLimit(rangeMin);
    SetLowWarning(rangeMin);
  }
  if (rangeMin > lowWarning) SetLowWarning(rangeMin);
}

namespace {
double ClampInto(double v, double lo, double hi) {
  if (v > hi) return hi;
  if (v >= lo) return v;
  return lo;
}
}  // namespace

void THWChannel::SetLowWarning(double v) {
  if (Same(v, lowWarning)) return;
  lowWarning = ClampInto(v, rangeMin, rangeMax);
  if (lowWarning > highWarning) {
    SetHighWarning(lowWarning);
    SetLimit(lowWarning);
  }
  if (lowWarning > limit) SetLimit(lowWarning);
}

void THWChannel::SetLimit(double v) {
  if (Same(v, limit)) return;
  limit = ClampInto(v, rangeMin, rangeMax);
  if (!(limit >= lowWarning)) SetLowWarning(limit);
  if (limit > highWarning) SetHighWarning(limit);
}

void THWChannel::SetHighWarning(double v) {
  if (Same(v, highWarning)) return;
  highWarning = ClampInto(v, rangeMin, rangeMax);
  // A high warning of 70 set against 80 and 90 pulls both down to 70.
  if (!(highWarning >= lowWarning)) {
    SetLowWarning(highWarning);
    SetLimit(highWarning);
  }
  if (!(highWarning >= limit)) SetLimit(highWarning);
}

std::int32_t AppendNumberedChannel(std::vector<std::unique_ptr<THWChannel>>& channels, const THWChannel* channel) {
  if (channel == nullptr) return static_cast<std::int32_t>(channels.size()) - 1;
  std::uint32_t repeats = 0;
  for (const auto& c : channels) {
    // Counted before the copy is added, so the copy does not count itself: with two channels of
    // type 2 listed, the third becomes 0x20002.
    if (c && ChannelType::Of(c->id) == channel->id) ++repeats;
  }
  auto copy = std::make_unique<THWChannel>(channel);
  copy->id = ChannelType::Make(ChannelType::Of(channel->id), ChannelType::InstanceOf(channel->id) + repeats);
  channels.push_back(std::move(copy));
  return static_cast<std::int32_t>(channels.size()) - 1;
}

}  // namespace talmik7
