#include "gaugeedit/GaugeInfo.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "ByteIO.h"

namespace talmik7::gaugeedit {

namespace {

// Minimum sizes: what keeps a gauge readable and its frame grips usable.
// Pictures: the frame's paint (1); a dial's ring and marker layers and the
// mask and face it composes the ring from (4); a bar's, a multi-bar's and
// a lamp's picture and its paint (2); a label's text (1); the liquid
// display's cells and paint (2); a trend's chart and band tint (2).
constexpr TGaugeKindInfo kKinds[] = {
    {gkPanel, true, 50, 50, 1},     {gkRound, false, 50, 50, 4}, {gkHalf, false, 50, 50, 4},
    {gkHBar, true, 50, 50, 2},      {gkVBar, true, 50, 50, 2},   {gkHMultiBar, true, 50, 50, 2},
    {gkVMultiBar, true, 50, 50, 2}, {gkLabel, true, 50, 20, 1},  {gkDigital, true, 60, 30, 2},
    {gkTrend, true, 50, 50, 2},     {gkLED, true, 10, 10, 2},
};

}  // namespace

const TGaugeKindInfo* FindGaugeKind(std::int32_t kind) {
  for (const auto& k : kKinds)
    if (k.Kind == kind) return &k;
  return nullptr;
}

GAUGE_INFO DrawnGaugeInfo(std::int32_t kind, int left, int top, int width, int height) {
  GAUGE_INFO g;
  g.MinValue = 0;
  g.MaxValue = 100;
  g.Top = top;
  g.Left = left;
  g.Height = height;
  g.Width = width;
  g.Kind = kind;
  g.AverageCount = 1;
  g.Step = 1.0;
  return g;
}

std::array<std::uint8_t, GAUGE_INFO::kSize> PackGaugeInfo(const GAUGE_INFO& info) {
  ByteWriter w(GAUGE_INFO::kSize);
  w.U32(0);
  w.I32(info.MinValue);
  w.I32(info.MaxValue);
  w.I32(info.Top);
  w.I32(info.Left);
  w.I32(info.Height);
  w.I32(info.Width);
  w.U32(info.ChannelId.Value());
  for (ChannelId id : info.LineIds) w.U32(id.Value());
  w.I32(info.Kind);
  w.Bytes(info.Reserved1.data(), info.Reserved1.size());
  w.I32(info.AverageCount);
  std::array<std::uint8_t, GAUGE_INFO::kReserved2Size> reserved = info.Reserved2;
  const bool tagged = std::equal(std::begin(kScaleByHandTag), std::end(kScaleByHandTag), reserved.begin());
  if (info.ScaleByHand || tagged) {
    std::copy(std::begin(kScaleByHandTag), std::end(kScaleByHandTag), reserved.begin());
    reserved[sizeof kScaleByHandTag] = info.ScaleByHand ? 1 : 0;
  }
  w.Bytes(reserved.data(), reserved.size());
  w.F64(info.Step);
  std::array<std::uint8_t, GAUGE_INFO::kSize> out{};
  const auto& buf = w.Buffer();
  if (buf.size() != out.size()) throw std::logic_error("gauge record size");
  std::copy(buf.begin(), buf.end(), out.begin());
  return out;
}

GAUGE_INFO UnpackGaugeInfo(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < GAUGE_INFO::kSize) throw EndsInside(0, GAUGE_INFO::kSize, bytes.size());
  ByteReader r(bytes.first(GAUGE_INFO::kSize));
  GAUGE_INFO g;
  r.Skip(4);
  g.MinValue = r.I32();
  g.MaxValue = r.I32();
  g.Top = r.I32();
  g.Left = r.I32();
  g.Height = r.I32();
  g.Width = r.I32();
  g.ChannelId = ChannelId(r.U32());
  for (auto& id : g.LineIds) id = ChannelId(r.U32());
  g.Kind = r.I32();
  r.Bytes(g.Reserved1.data(), g.Reserved1.size());
  g.AverageCount = r.I32();
  r.Bytes(g.Reserved2.data(), g.Reserved2.size());
  g.ScaleByHand = std::equal(std::begin(kScaleByHandTag), std::end(kScaleByHandTag), g.Reserved2.begin()) &&
                  (g.Reserved2[sizeof kScaleByHandTag] & 1) != 0;
  g.Step = r.F64();
  return g;
}

}  // namespace talmik7::gaugeedit
