// The record of one gauge of the make-run panel: its kind, place, channel
// ids and set-point step. The same 348 bytes are a record of a gauge
// template file, so the record is packed and unpacked field by field.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "ChannelId.h"

namespace talmik7::gaugeedit {

// What a drawn rectangle or a template record creates.
enum GaugeKind : std::int32_t {
  gkNone = -1,  // the arrow tool: a rectangle adds nothing
  gkPanel = 0,
  gkRound = 2,
  gkHalf = 3,
  gkHBar = 12,
  gkVBar = 13,
  gkHMultiBar = 14,
  gkVMultiBar = 15,
  gkLabel = 16,
  gkDigital = 17,
  gkTrend = 18,
  gkLED = 19,
};

// One row per kind the panel builds.
struct TGaugeKindInfo {
  GaugeKind Kind;
  bool Framed;   // sits in a frame panel; round gauges sit on the panel itself
  int MinWidth;  // pixels
  int MinHeight;
  // Pictures of its own size the control draws and keeps (drawing layers
  // and the steps toward them, the text drawn into them), its readouts
  // aside: what a panel of such gauges costs to draw and hold.
  int Pictures;
};

// The kind's row; null for a kind the panel does not build.
const TGaugeKindInfo* FindGaugeKind(std::int32_t kind);
inline bool IsRoundKind(std::int32_t k) { return k == gkRound || k == gkHalf; }
inline bool IsBarKind(std::int32_t k) { return k == gkHBar || k == gkVBar; }
inline bool IsMultiBarKind(std::int32_t k) { return k == gkHMultiBar || k == gkVMultiBar; }
// Round and bar gauges carry a set point.
inline bool IsSetPointKind(std::int32_t k) { return IsRoundKind(k) || IsBarKind(k); }

struct GAUGE_INFO {
  static constexpr std::size_t kSize = 348;
  static constexpr int kLines = 20;  // bars of a multi-bar, lines of a trend
  static constexpr std::size_t kReserved1Size = 28;
  static constexpr std::size_t kReserved2Size = 192;

  // Offset 0 (the gauge's control at run time) is written as 0 and ignored
  // on reading: controls live beside the records.
  std::int32_t MinValue = 0;                             // 4: initial minimum
  std::int32_t MaxValue = 0;                             // 8: initial maximum
  std::int32_t Top = 0;                                  // 12: panel coordinates, pixels
  std::int32_t Left = 0;                                 // 16
  std::int32_t Height = 0;                               // 20
  std::int32_t Width = 0;                                // 24
  talmik7::ChannelId ChannelId;                          // 28: None or the gauge's channel
  std::array<talmik7::ChannelId, kLines> LineIds{};      // 32: ids of bars or lines
  std::int32_t Kind = gkPanel;                           // 112
  std::array<std::uint8_t, kReserved1Size> Reserved1{};  // 116, kept as read
  std::int32_t AverageCount = 0;  // 144: averaging number of the configuration grid; 1 in drawn records
  std::array<std::uint8_t, kReserved2Size> Reserved2{};  // 148, kept as read
  double Step = 1.0;                                     // 340: what Page Up / Page Down add to the set point
  // The operator set the gauge's limits or band edges by hand: the channel's
  // range is not applied over them. Kept in the first reserved bytes after
  // the averaging number as the tag kScaleByHandTag and a flag byte, so that
  // a file that never had it (or has other bytes there) reads as false.
  bool ScaleByHand = false;

  bool operator==(const GAUGE_INFO&) const = default;
};

inline constexpr char kScaleByHandTag[4] = {'H', 'S', 'C', 'L'};

// The record of a rectangle drawn with a tool.
GAUGE_INFO DrawnGaugeInfo(std::int32_t kind, int left, int top, int width, int height);

std::array<std::uint8_t, GAUGE_INFO::kSize> PackGaugeInfo(const GAUGE_INFO& info);
// `bytes` holds at least kSize bytes.
GAUGE_INFO UnpackGaugeInfo(std::span<const std::uint8_t> bytes);

}  // namespace talmik7::gaugeedit
