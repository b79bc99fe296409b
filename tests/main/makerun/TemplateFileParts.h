// Gauge template files built byte by byte for the template suites: the
// header and records, component streams of one property, and every stored
// property of a control whatever its class.
#pragma once

#include <QLabel>
#include <QSize>
#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ByteIO.h"
#include "gaugeedit/GaugeInfo.h"
#include "gaugeedit/GaugeStreams.h"
#include "gaugepanel/GaugeTemplate.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/ComponentStream.h"

namespace talmik7::gaugepanel::templatefiles {

// ---------------------------------------------------------------------------
// Template files built byte by byte.

struct TemplateBuilder {
  std::string signature = std::string(kTemplateSignature, kTemplateSignatureSize);
  std::int32_t logo = 0, width = 800, height = 600, setPoint = -1;
  std::vector<gaugeedit::GAUGE_INFO> records;
  // Streams in file order: the logo frame's, then one per record not of kind 0.
  std::vector<std::vector<std::uint8_t>> streams;
  std::int32_t countOverride = -2;

  std::vector<std::uint8_t> Bytes() const {
    ByteWriter w;
    w.Bytes(signature.data(), signature.size());
    w.I32(logo);
    w.I32(countOverride != -2 ? countOverride : static_cast<std::int32_t>(records.size()));
    w.I32(width);
    w.I32(height);
    w.I32(setPoint);
    for (const gaugeedit::GAUGE_INFO& g : records) {
      const auto r = gaugeedit::PackGaugeInfo(g);
      w.Bytes(r.data(), r.size());
    }
    for (const auto& s : streams) w.Bytes(s);
    return w.Take();
  }
};

inline std::vector<std::uint8_t> LedStream(double minimum) {
  TQKLED led;
  led.SetMinValue(minimum);
  ByteWriter w;
  WriteComponent(w, "TQKLED", "", led, TQKLED::Properties());
  return w.Take();
}

inline std::vector<std::uint8_t> FrameStream() {
  TFrameDraw f;
  ByteWriter w;
  WriteComponent(w, "TFrameDraw", "", static_cast<TFrameDrawBase&>(f), TFrameDrawBase::Properties());
  return w.Take();
}

// ---------------------------------------------------------------------------
// Every stored property of a control, whatever its class.

struct TRow {
  std::string name;
  TPropType type;
  std::size_t enumCount;
  std::function<TPropValue()> get;
  std::function<void(const TPropValue&)> set;
};

template <class C>
std::vector<TRow> RowsOf(C& c, const TPropTable<C>& table) {
  std::vector<TRow> rows;
  for (const auto& r : table)
    rows.push_back({r.Name, r.Type, r.EnumNames.size(), [&c, get = r.Get] { return get(c); },
                    [&c, set = r.Set](const TPropValue& v) { set(c, v); }});
  return rows;
}

inline std::vector<TRow> RowsOf(QWidget* control) {
  if (auto* g = qobject_cast<RGauge*>(control)) return RowsOf(*g, RGauge::Properties());
  if (auto* g = qobject_cast<TQKBar*>(control)) return RowsOf(*g, TQKBar::Properties());
  if (auto* g = qobject_cast<TQKMultiBar*>(control)) return RowsOf(*g, TQKMultiBar::Properties());
  if (auto* g = qobject_cast<TQKTrend*>(control)) return RowsOf(*g, TQKTrend::Properties());
  if (auto* g = qobject_cast<TQKLED*>(control)) return RowsOf(*g, TQKLED::Properties());
  if (auto* g = qobject_cast<TQKLiquidIndicator*>(control)) return RowsOf(*g, TQKLiquidIndicator::Properties());
  if (auto* g = qobject_cast<QLabel*>(control)) return RowsOf(*g, gaugeedit::LabelProperties());
  return {};
}

// The kinds with a stream, one of each class.
inline constexpr std::int32_t kStreamedKinds[] = {gaugeedit::gkRound, gaugeedit::gkVBar,    gaugeedit::gkVMultiBar,
                                                  gaugeedit::gkLabel, gaugeedit::gkDigital, gaugeedit::gkTrend,
                                                  gaugeedit::gkLED};

inline std::int32_t KindOfClass(std::string_view cls) {
  for (std::int32_t k : kStreamedKinds)
    if (cls == gaugeedit::GaugeClassName(k)) return k;
  return gaugeedit::gkNone;
}

// The bound of the reader's table that a stream property of a class has.
inline const TTemplateBound* StreamBound(std::string_view cls, std::string_view name) {
  for (const TTemplateBound& b : TemplateBounds()) {
    if (!b.Classes || name != b.Name) continue;
    const std::string classes = std::string(" ") + b.Classes + " ";
    if (classes.find(" " + std::string(cls) + " ") != std::string::npos) return &b;
  }
  return nullptr;
}

inline std::vector<std::uint8_t> OneProperty(const std::string& cls, const std::string& name, TPropType type,
                                             const TPropValue& v) {
  ByteWriter w;
  TComponentWriter c(w);
  c.Begin(cls, "");
  c.Property(name, type, v);
  c.End();
  return w.Take();
}

inline double NumberIn(const TStreamValue& v) { return v.Type == vaExtended ? v.Float : static_cast<double>(v.Int); }

// The stream properties (but those left out) that differ between two
// templates of the same gauges, as "gauge i Name".
inline std::vector<std::string> StreamDifferences(const std::vector<std::uint8_t>& a,
                                                  const std::vector<std::uint8_t>& b,
                                                  const std::set<std::string>& leftOut) {
  TTemplateImage x, y;
  if (ParseTemplate(a, x) != "" || ParseTemplate(b, y) != "" || x.Streams.size() != y.Streams.size())
    return {"not the same gauges"};
  std::vector<std::string> out;
  const auto text = [](const TStreamValue& v) {
    return std::to_string(v.Type) + ":" + std::to_string(v.Int) + ":" + std::to_string(v.Float) + ":" + v.Text;
  };
  for (std::size_t i = 0; i < x.Streams.size(); ++i) {
    std::map<std::string, std::string> mx, my;
    if (x.Streams[i])
      for (const TStreamProperty& p : x.Streams[i]->Properties) mx[p.Name] = text(p.Value);
    if (y.Streams[i])
      for (const TStreamProperty& p : y.Streams[i]->Properties) my[p.Name] = text(p.Value);
    for (const auto& [name, v] : mx)
      if (!leftOut.count(name) && (!my.count(name) || my[name] != v))
        out.push_back("gauge " + std::to_string(i) + " " + name);
    for (const auto& [name, v] : my)
      if (!leftOut.count(name) && !mx.count(name)) out.push_back("gauge " + std::to_string(i) + " " + name);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Templates of large gauges, as a panel saves them.

// `count` gauges of one kind, as a panel of `panel`'s size saves them (each
// with its stream; a readout `readoutHeight` of its gauge's size unless that
// is negative), their records then given the side `side`: no gauge of that
// size is drawn to make it.
inline std::vector<std::uint8_t> TemplateOfSide(std::int32_t kind, int count, int side, QSize panel,
                                                double readoutHeight = -1) {
  TNoPanelEvents events;
  TMakeRunPanel source(events);
  source.resize(panel);
  for (int i = 0; i < count; ++i) {
    QWidget* c = source.Control(source.addGauge(gaugeedit::DrawnGaugeInfo(kind, i % 16 * 20, i / 16 * 20, 60, 60)));
    if (readoutHeight < 0) continue;
    if (auto* g = qobject_cast<RGauge*>(c)) g->DigitalDisplay().SetFFracHeight(readoutHeight);
    if (auto* g = qobject_cast<TBarGauge*>(c)) g->DigitalDisplay().SetFFracHeight(readoutHeight);
    if (auto* g = qobject_cast<TQKTrend*>(c)) g->DigitalDisplay().SetFFracHeight(readoutHeight);
  }
  std::vector<std::uint8_t> bytes = source.TemplateBytes();
  for (int i = 0; i < count; ++i) {
    const std::size_t at = kTemplateHeaderSize + static_cast<std::size_t>(i) * gaugeedit::GAUGE_INFO::kSize;
    gaugeedit::GAUGE_INFO r = gaugeedit::UnpackGaugeInfo(std::span(bytes).subspan(at, gaugeedit::GAUGE_INFO::kSize));
    r.Width = r.Height = side;
    const auto packed = gaugeedit::PackGaugeInfo(r);
    std::copy(packed.begin(), packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return bytes;
}

// A template's bytes with its logo frame's stored Left (a one-byte integer
// as a panel writes a Left of 0) as a four-byte `left`; none when the logo
// stream has no such Left.
inline std::vector<std::uint8_t> WithLogoLeft(std::vector<std::uint8_t> bytes, std::int32_t left) {
  if (bytes.size() < kTemplateHeaderSize) return {};
  ByteReader header(bytes);
  header.Seek(kTemplateSignatureSize + 4);
  const auto count = static_cast<std::size_t>(header.I32());
  const std::size_t logo = kTemplateHeaderSize + count * gaugeedit::GAUGE_INFO::kSize;
  static constexpr std::uint8_t kLeft[] = {4, 'L', 'e', 'f', 't', vaInt8};
  const auto from = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(logo, bytes.size()));
  const auto at = std::search(from, bytes.end(), std::begin(kLeft), std::end(kLeft));
  if (at == bytes.end()) return {};
  ByteWriter value;
  value.U8(vaInt32);
  value.I32(left);
  const std::ptrdiff_t type = (at - bytes.begin()) + static_cast<std::ptrdiff_t>(std::size(kLeft)) - 1;
  bytes.erase(bytes.begin() + type, bytes.begin() + type + 2);  // the type and the one-byte 0
  bytes.insert(bytes.begin() + type, value.Buffer().begin(), value.Buffer().end());
  return bytes;
}

}  // namespace talmik7::gaugepanel::templatefiles
