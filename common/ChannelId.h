// The id of a channel, live or computed, and the ids of the channel types.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <iosfwd>

namespace talmik7 {

// A channel id: the low 16 bits its type, the high 16 bits the count of the
// earlier channels of the same type in the run. It is no number: it is made
// from one only on purpose (ChannelId{n}, or FromStored for a signed setting),
// where a file, a setting or a library hands one over, and read as one only
// on purpose (Value(), where it is written back), so no count, index, unit or
// type code is ever taken for an id nor an id for one. Ids compare with ids,
// the channel types below included.
class ChannelId {
 public:
  constexpr ChannelId() = default;
  explicit constexpr ChannelId(std::uint32_t value) : value_(value) {}
  // The id a setting or a stored table keeps as a signed number.
  static constexpr ChannelId FromStored(std::int32_t value) { return ChannelId(static_cast<std::uint32_t>(value)); }
  // The number the records, files and libraries keep.
  constexpr std::uint32_t Value() const { return value_; }
  // The same number as a setting or a stored table keeps it, signed.
  constexpr std::int32_t Stored() const { return static_cast<std::int32_t>(value_); }
  // Whether an id is set (0, ChannelType::None, is none).
  explicit constexpr operator bool() const { return value_ != 0; }

  friend constexpr bool operator==(ChannelId, ChannelId) = default;
  friend constexpr auto operator<=>(ChannelId, ChannelId) = default;

 private:
  std::uint32_t value_ = 0;
};
static_assert(sizeof(ChannelId) == sizeof(std::uint32_t), "stored as its 32-bit number");

// How an id reads in a test's failure message (GoogleTest looks for this
// name): its number, then its type and instance, e.g. "0x00010002 (type 2,
// instance 1)".
void PrintTo(ChannelId id, std::ostream* os);

// Channel types: the ids of the first channel of each type (the high 16
// bits 0). Bit 15 marks a float channel.
namespace ChannelType {
inline constexpr ChannelId None{0};
inline constexpr ChannelId Time{1};
inline constexpr ChannelId Speed{2};
inline constexpr ChannelId RPM{3};
inline constexpr ChannelId AirFuel{4};
inline constexpr ChannelId Gear{5};
inline constexpr ChannelId AirPressure{6};
inline constexpr ChannelId Humidity{7};
inline constexpr ChannelId AirTemperature{8};
inline constexpr ChannelId Braking{9};       // live gauges only
inline constexpr ChannelId Temperature{10};  // live gauges only
inline constexpr ChannelId Distance{11};
inline constexpr ChannelId DrumPower{12};
inline constexpr ChannelId Power{13};
inline constexpr ChannelId SSPower{14};      // live gauges only
inline constexpr ChannelId SummedPower{15};  // live gauges only
inline constexpr ChannelId ClutchPower{16};
inline constexpr ChannelId TotalClutchPower{17};   // live gauges only
inline constexpr ChannelId SummedClutchPower{18};  // live gauges only
inline constexpr ChannelId DrumTorque{20};
inline constexpr ChannelId Torque{21};
inline constexpr ChannelId MeasuredTorque{22};
inline constexpr ChannelId SummedTorque{23};  // live gauges only
inline constexpr ChannelId SSTorque{24};      // live gauges only
inline constexpr ChannelId DrumForce{30};
inline constexpr ChannelId Force{31};
inline constexpr ChannelId SummedForce{32};  // live gauges only
inline constexpr ChannelId Analog{33};       // analog channels of the acquisition library
// Not an id: the bit of the float channels, numbered by the name list.
inline constexpr std::uint32_t FloatBit = 0x8000;

// The type of an id, as the id of the first channel of that type (the low 16
// bits), and its instance (the high 16 bits).
inline constexpr ChannelId Of(ChannelId id) { return ChannelId(id.Value() & 0xFFFF); }
inline constexpr std::uint32_t InstanceOf(ChannelId id) { return id.Value() >> 16; }
inline constexpr ChannelId Make(ChannelId type, std::uint32_t instance) {
  return ChannelId(instance << 16 | type.Value());
}
inline constexpr bool IsFloat(ChannelId id) { return (id.Value() & FloatBit) != 0; }
// The live channel id of channel i of an add-on acquisition system of type code t.
inline constexpr ChannelId AddOn(std::uint32_t t, std::uint32_t i) { return ChannelId((t << 8) | FloatBit | i); }
// The channel i of an add-on's live channel id.
inline constexpr std::uint32_t AddOnIndexOf(ChannelId id) { return id.Value() & 0xFF; }
// The dyno's second temperature, the tire's (the first is the brake's).
inline constexpr ChannelId TireTemperature = Make(Temperature, 1);
// The speed of the second drum, and the speeds of both drums.
inline constexpr ChannelId SecondDrumSpeed = Make(Speed, 1);
inline constexpr std::array<ChannelId, 2> DrumSpeeds = {Speed, SecondDrumSpeed};
}  // namespace ChannelType

}  // namespace talmik7

template <>
struct std::hash<talmik7::ChannelId> {
  std::size_t operator()(talmik7::ChannelId id) const noexcept { return std::hash<std::uint32_t>{}(id.Value()); }
};
