#include "gaugepanel/GaugeTemplate.h"

#include <QLabel>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <tuple>
#include <utility>

#include "ByteIO.h"
#include "FileOps.h"
#include "gaugeedit/GaugeStreams.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/DigitCells.h"
#include "gauges/FrameDraw.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/Format.h"
#include "vcl/Numbers.h"

namespace talmik7::gaugepanel {

namespace {

constexpr int kLabelFontFloor = 4;  // points: a label stays readable however small it is loaded

using gaugeedit::GAUGE_INFO;

constexpr const char* kReadoutOwners = "RGauge TQKBar TQKMultiBar TQKTrend";
constexpr const char* kSizedGauges = "RGauge TQKBar TQKMultiBar TQKTrend TQKLED";
constexpr double kGaugePixels = kMaxGaugePixels;
constexpr double kPanelCoordinate = kMaxPanelCoordinate;
constexpr double kCells = TDigitCells::kMaxCells;
constexpr double kFontPixels = kMaxGaugePixels;
// Of the gauge's size: a readout half as tall as its gauge (the property
// dialogs make one a fifth of it at most). Its digit images are drawn at
// that height: at the whole gauge's size, the readouts of a panel of
// gauges at their bound of area took seconds to draw.
constexpr double kMaxReadoutHeight = 0.5;

constexpr const char* kFontReason =
    "a font taller than the largest gauge is not seen; its characters are drawn at that size";
constexpr const char* kPlaceReason = "the coordinates a window can have: a position and a size add up inside an int";
constexpr const char* kAreaName = "area";
constexpr const char* kDrawingName = "drawing";

const TTemplateBound kBounds[] = {
    // The gauges' component streams.
    {kReadoutOwners, "DigitalDisplay.Height", nullptr, 0, kMaxReadoutHeight, "times the gauge's size",
     "a readout sits in its gauge's lower half, below a dial's centre: a taller one covers the gauge; its digit "
     "images are drawn at that height"},
    {kSizedGauges, "Width", nullptr, 0, kGaugePixels, "pixels", "the gauge's drawing images are as wide"},
    {kSizedGauges, "Height", nullptr, 0, kGaugePixels, "pixels", "the gauge's drawing images are as tall"},
    {"TQKBar TQKMultiBar", "NeedleSize", nullptr, 0, kGaugePixels, "lines",
     "the needle is drawn a line of a pixel at a time"},
    {"TQKMultiBar", "NumBars", nullptr, 1, TQKMultiBar::kMaxBars, "bars",
     "each bar is laid out and drawn; the bar width is divided by their number"},
    {"TQKTrend", "NumLines", nullptr, 0, TQKTrend::kMaxLines, "lines", "each line is sampled and drawn"},
    {"TQKLiquidIndicator", "SignNumber", nullptr, 1, kCells, "cells",
     "the text is built and drawn a cell at a time, each a pixel wide at least"},
    {"TQKLiquidIndicator", "SignNumberAutoMin", nullptr, 0, kCells, "cells",
     "the text is built and drawn a cell at a time, each a pixel wide at least"},
    {"TQKLiquidIndicator", "Precision", nullptr, 0, kCells, "digits", "each digit after the point takes a cell"},
    {"TQKLED", "GaloSize", nullptr, 0, kGaugePixels, "pixels", "the panel repaints that far around the lamp"},
    // Font heights: a negative height is the characters' own, a positive one
    // that of their lines; either is a size in pixels that the font is made at.
    {"RGauge", "LabelValueFont.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    {"RGauge", "TitleUpperFont.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    {"RGauge", "TitleLowerFont.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    {"TQKTrend", "LabelValueFont.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    {"TQKTrend", "TitleFont.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    {"TLabel", "Font.Height", nullptr, -kFontPixels, kFontPixels, "pixels", kFontReason},
    // The logo frame's place as stored.
    {"TFrameDraw", "Left", nullptr, -kPanelCoordinate, kPanelCoordinate, "pixels", kPlaceReason},
    {"TFrameDraw", "Top", nullptr, -kPanelCoordinate, kPanelCoordinate, "pixels", kPlaceReason},
    // The gauges' records, as placed.
    {nullptr, "Left", &GAUGE_INFO::Left, -kPanelCoordinate, kPanelCoordinate, "pixels", kPlaceReason},
    {nullptr, "Top", &GAUGE_INFO::Top, -kPanelCoordinate, kPanelCoordinate, "pixels", kPlaceReason},
    {nullptr, "Width", &GAUGE_INFO::Width, 0, kGaugePixels, "pixels", "the gauge's drawing images are as wide"},
    {nullptr, "Height", &GAUGE_INFO::Height, 0, kGaugePixels, "pixels", "the gauge's drawing images are as tall"},
    // The gauges together, as placed: beyond it every gauge is made smaller
    // by the same ratio, so that the panel keeps its layout.
    {nullptr, kAreaName, nullptr, 0, static_cast<double>(kMaxPanelGaugeArea), "square pixels",
     "each gauge keeps drawing images of its own size: the gauges of a panel together are drawn in a second or two"},
    // What they draw and keep together, as placed: each gauge's pictures
    // of its own size and its readouts; beyond it, as for the area.
    {nullptr, kDrawingName, nullptr, 0, static_cast<double>(kMaxPanelDrawnPixels), "pixels",
     "a dial draws four pictures of its size, a trend two and its readouts: a panel at the bound is drawn and "
     "kept in under a second and 200 MB"},
};

const TTemplateBound& BoundNamed(const char* name) {
  for (const TTemplateBound& b : kBounds)
    if (!b.Classes && std::string_view(b.Name) == name) return b;
  std::abort();  // every name asked for is in the table above
}

std::string Why(int err) { return std::strerror(err); }

bool NamesClass(const char* classes, std::string_view cls) {
  for (std::string_view rest = classes; !rest.empty();) {
    const std::size_t blank = rest.find(' ');
    if (rest.substr(0, blank) == cls) return true;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return false;
}

// How the operator is told which gauge: its place in the file and its class.
std::string GaugeName(int number, std::int32_t kind) {
  const char* cls = gaugeedit::GaugeClassName(kind);
  return "gauge " + std::to_string(number) + (cls ? std::string(" (") + cls + ")" : std::string());
}

// `v` inside the bound; false when it was already.
bool TakeInside(const TTemplateBound& b, double& v) {
  if (v >= b.Low && v <= b.High) return true;
  v = v > b.High ? b.High : b.Low;  // a number that is no number: the low end
  return false;
}

std::string BoundedLine(const std::string& gauge, const TTemplateBound& b, double was, double now, const char* where) {
  return gauge + ": " + b.Name + " " + FloatToStr(was) + where + " taken as " + FloatToStr(now) + " " + b.Unit;
}

// Takes the stream's bounded properties inside their bounds, each told in `told`.
void BoundStream(TStreamComponent& comp, const std::string& gauge, std::vector<std::string>& told) {
  for (TStreamProperty& p : comp.Properties)
    for (const TTemplateBound& b : kBounds) {
      if (!b.Classes || p.Name != b.Name || !NamesClass(b.Classes, comp.ClassName)) continue;
      TStreamValue& v = p.Value;
      const bool isInt = v.Type == vaInt8 || v.Type == vaInt16 || v.Type == vaInt32 || v.Type == vaInt64;
      const bool isFloat =
          v.Type == vaExtended || v.Type == vaDouble || v.Type == vaSingle || v.Type == vaCurrency || v.Type == vaDate;
      if (!isInt && !isFloat) continue;  // not read as a number at all
      const double was = isInt ? static_cast<double>(v.Int) : v.Float;
      double now = was;
      if (TakeInside(b, now)) continue;
      if (isInt)
        v.Int = static_cast<std::int64_t>(now);
      else
        v.Float = now;
      told.push_back(BoundedLine(gauge, b, was, now, ""));
    }
}

}  // namespace

std::span<const TTemplateBound> TemplateBounds() { return kBounds; }

std::int32_t ScaleTemplate(std::int32_t v, std::int32_t now, std::int32_t saved) {
  if (saved == 0) return v;
  const std::int64_t q = static_cast<std::int64_t>(v) * now / saved;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(q, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

int ScaleLabelFont(int size, std::int32_t w, std::int32_t h, std::int32_t w0, std::int32_t h0) {
  // A box stored without width or height gives no ratio: the size stays,
  // still no smaller than the floor (as at a ratio of 1, so a template
  // saved and loaded again keeps its labels).
  if (w0 == 0 || h0 == 0) return std::max(size, kLabelFontFloor);
  const float r =
      std::min(static_cast<float>(w) / static_cast<float>(w0), static_cast<float>(h) / static_cast<float>(h0));
  const float s = static_cast<float>(size) * r;
  return s >= static_cast<float>(kLabelFontFloor) ? static_cast<int>(s) : kLabelFontFloor;
}

std::string ParseTemplate(std::span<const std::uint8_t> bytes, TTemplateImage& image) {
  image = TTemplateImage{};
  // The first line, up to and including its line feed, is the signature.
  const std::size_t look = std::min(bytes.size(), kTemplateFirstLineMax);
  const auto nl = std::find(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(look), '\n');
  if (nl == bytes.begin() + static_cast<std::ptrdiff_t>(look)) return "it is not a gauge template";
  const std::size_t lineEnd = static_cast<std::size_t>(nl - bytes.begin()) + 1;
  if (lineEnd != kTemplateSignatureSize || !std::equal(bytes.begin(), nl + 1, kTemplateSignature))
    return "it is not a gauge template";

  ByteReader in(bytes);
  in.Seek(lineEnd);
  if (in.Remaining() < kTemplateHeaderSize - kTemplateSignatureSize) return "its header is cut short";
  const std::int32_t logo = in.I32();
  const std::int32_t count = in.I32();
  image.Width = in.I32();
  image.Height = in.I32();
  std::int32_t setPoint = in.I32();
  image.LogoChoice = logo == 1 ? 1 : 0;
  if (image.Width <= 0 || image.Height <= 0) return "its saved panel size is zero";
  if (count > kTemplateMaxGauges)
    return "it holds " + std::to_string(count) + " gauges, more than a panel takes (" +
           std::to_string(kTemplateMaxGauges) + ")";
  if (count < 0 || static_cast<std::uint64_t>(count) * gaugeedit::GAUGE_INFO::kSize > in.Remaining())
    return "its gauge records are cut short";

  std::vector<gaugeedit::GAUGE_INFO> records;
  records.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i)
    records.push_back(gaugeedit::UnpackGaugeInfo(in.View(gaugeedit::GAUGE_INFO::kSize)));

  // A damaged stream leaves its gauge and every later one without stored
  // properties: where the next stream starts cannot be known.
  bool damaged = false;
  auto next = [&]() -> std::optional<TStreamComponent> {
    if (damaged) return std::nullopt;
    try {
      return ReadComponentStream(in);
    } catch (const std::exception&) {
      damaged = true;
      return std::nullopt;
    }
  };
  image.Logo = next();
  if (image.Logo) BoundStream(*image.Logo, "the logo", image.Bounded);
  if (setPoint < 0 || setPoint >= count) setPoint = -1;
  for (std::int32_t i = 0; i < count; ++i) {
    const gaugeedit::GAUGE_INFO& r = records[static_cast<std::size_t>(i)];
    std::optional<TStreamComponent> stream = r.Kind == gaugeedit::gkPanel ? std::nullopt : next();
    if (!gaugeedit::FindGaugeKind(r.Kind)) {
      // No control for this kind: the record goes, so records and controls stay in step.
      if (setPoint == static_cast<std::int32_t>(image.Records.size()))
        setPoint = -1;
      else if (setPoint > static_cast<std::int32_t>(image.Records.size()))
        --setPoint;
      continue;
    }
    if (stream) BoundStream(*stream, GaugeName(i + 1, r.Kind), image.Bounded);
    image.Records.push_back(r);
    image.Numbers.push_back(i + 1);
    image.Streams.push_back(std::move(stream));
  }
  image.SetPoint = setPoint;
  return {};
}

// ---------------------------------------------------------------------------
// The panel's side.

namespace {

// The logo frame streams its bounds before its own properties.
const TPropTable<TFrameDrawBase>& LogoFrameTable() {
  using C = TFrameDrawBase;
  static const TPropTable<C> table = [] {
    TPropTable<C> t;
    auto bound = [&](const char* name, int (QWidget::*get)() const, int which) {
      TPropInfo<C> r;
      r.Name = name;
      r.Type = TPropType::Integer;
      r.Initial = std::int32_t{0};
      r.Get = [get](const C& f) { return TPropValue(std::int32_t{(f.*get)()}); };
      r.Set = [which](C& f, const TPropValue& v) {
        QRect g = f.geometry();
        const int x = std::get<std::int32_t>(v);
        if (which == 0) g.moveLeft(x);
        if (which == 1) g.moveTop(x);
        f.setGeometry(g);
      };
      t.push_back(std::move(r));
    };
    bound("Left", &QWidget::x, 0);
    bound("Top", &QWidget::y, 1);
    for (const auto& row : C::Properties()) t.push_back(row);
    return t;
  }();
  return table;
}

// What a gauge placed at w x h draws and keeps, in pixels: the pictures of
// its kind at its size and the readouts it shows at their stored height,
// each box up to kReadoutBoxWidths of its height wide. A multi-bar shows a
// readout a bar; a trend one a line, those that start inside its width
// (each box at least half as wide as tall).
long long DrawnPixels(const gaugeedit::GAUGE_INFO& r, const TStreamComponent* stream, int w, int h) {
  const gaugeedit::TGaugeKindInfo* kind = gaugeedit::FindGaugeKind(r.Kind);
  const long long area = static_cast<long long>(w) * h;
  const long long pictures = (kind ? kind->Pictures : 1) * area;
  const int size = std::min(w, h);
  const double fraction = gaugeedit::StoredNumber(r.Kind, stream, "DigitalDisplay.Height").value_or(0);
  const long long tall = std::clamp<long long>(Trunc(fraction * size + 0.5), 0, std::min(size, kMaxReadoutPixels));
  if (tall <= 0) return pictures;
  const long long wide = std::min<long long>(tall * kReadoutBoxWidths, kMaxGaugePixels);
  const auto count = [&](const char* name, long long most) {
    const double n = gaugeedit::StoredNumber(r.Kind, stream, name).value_or(1);
    return std::clamp<long long>(std::isnan(n) ? 0 : static_cast<long long>(std::clamp(n, 0.0, 1e9)), 0, most);
  };
  long long readouts = 1;
  if (gaugeedit::IsMultiBarKind(r.Kind)) readouts = count("NumBars", TQKMultiBar::kMaxBars);
  if (r.Kind == gaugeedit::gkTrend) readouts = std::min(count("NumLines", TQKTrend::kMaxLines), 1 + 2 * w / tall);
  return pictures + readouts * tall * wide;
}

// The gauges as placed, together no larger than kMaxPanelGaugeArea and
// drawing no more than kMaxPanelDrawnPixels: beyond either, each is made
// smaller by one ratio, told as each bound that made it smaller and then
// each side that changed.
template <class Name>
void BoundGaugesTogether(std::vector<gaugeedit::GAUGE_INFO>& placed,
                         const std::vector<std::optional<TStreamComponent>>& streams, const Name& gaugeName,
                         std::vector<std::string>& told) {
  // A gauge's sides at a ratio: truncated, no smaller than its kind allows.
  const auto sidesAt = [](const gaugeedit::GAUGE_INFO& r, double ratio) {
    int w = static_cast<int>(r.Width * ratio), h = static_cast<int>(r.Height * ratio);
    TMakeRunPanel::CheckConstraints(w, h, r.Kind);
    return std::pair(w, h);
  };
  struct Together {
    long long area = 0, drawn = 0;
  };
  const auto at = [&](double ratio) {
    Together t;
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const auto [w, h] = ratio == 1 ? std::pair(placed[i].Width, placed[i].Height) : sidesAt(placed[i], ratio);
      t.area += static_cast<long long>(w) * h;
      t.drawn += DrawnPixels(placed[i], i < streams.size() && streams[i] ? &*streams[i] : nullptr, w, h);
    }
    return t;
  };
  const auto areaInside = [](const Together& t) { return t.area <= kMaxPanelGaugeArea; };
  const auto inside = [](const Together& t) { return t.area <= kMaxPanelGaugeArea && t.drawn <= kMaxPanelDrawnPixels; };
  // The largest ratio whose gauges are inside `fits`. The one that takes
  // the measure to its bound is tried first; where gauges held at their
  // smallest size leave the panel above it, the ratio is halved towards
  // the largest that is inside (both measures grow with the ratio, and at
  // none at all the gauges at their smallest sizes are well inside), so
  // the panel saves gauges that load again as they are.
  const auto largest = [&](double first, const auto& fits) {
    if (fits(at(first))) return first;
    double in = 0, over = first;
    constexpr int kHalvings = 60;  // a double's precision: the ratio no longer changes
    for (int i = 0; i < kHalvings; ++i) {
      const double mid = (in + over) / 2;
      (fits(at(mid)) ? in : over) = mid;
    }
    return in;
  };
  const Together was = at(1);
  if (inside(was)) return;
  const auto toBound = [](long long bound, long long now) {
    return now > bound ? std::sqrt(static_cast<double>(bound) / static_cast<double>(now)) : 1.0;
  };
  // The area's bound alone, then the drawing's where it still binds.
  const double forArea = largest(toBound(kMaxPanelGaugeArea, was.area), areaInside);
  const bool drawingBinds = at(forArea).drawn > kMaxPanelDrawnPixels;
  const double ratio =
      drawingBinds ? largest(std::min(forArea, toBound(kMaxPanelDrawnPixels, was.drawn)), inside) : forArea;
  std::vector<std::string> sides;
  for (std::size_t i = 0; i < placed.size(); ++i) {
    gaugeedit::GAUGE_INFO& r = placed[i];
    const auto [w, h] = sidesAt(r, ratio);
    for (const auto& [name, field, now] : {std::tuple("Width", &gaugeedit::GAUGE_INFO::Width, w),
                                           std::tuple("Height", &gaugeedit::GAUGE_INFO::Height, h)}) {
      if (r.*field == now) continue;
      sides.push_back(BoundedLine(gaugeName(i, r.Kind), BoundNamed(name), r.*field, now, " on this panel"));
      r.*field = now;
    }
  }
  const Together now = at(1);
  const std::string all = "all " + std::to_string(placed.size()) + " gauges";
  if (was.area > kMaxPanelGaugeArea)
    told.push_back(BoundedLine(all, BoundNamed(kAreaName), static_cast<double>(was.area), static_cast<double>(now.area),
                               " on this panel"));
  if (drawingBinds)
    told.push_back(BoundedLine(all, BoundNamed(kDrawingName), static_cast<double>(was.drawn),
                               static_cast<double>(now.drawn), " on this panel"));
  told.insert(told.end(), sides.begin(), sides.end());
}

}  // namespace

std::vector<std::uint8_t> TMakeRunPanel::TemplateBytes() {
  UpdateLogoFrame();
  FModified = true;
  for (int i = 0; i < GaugeCount(); ++i) {
    QWidget* c = Control(i);
    if (!c) continue;
    QWidget* placed = FrameOf(c) ? static_cast<QWidget*>(FrameOf(c)) : c;
    RecordGeometry(i, placed->geometry());
  }
  ByteWriter out;
  out.Bytes(kTemplateSignature, kTemplateSignatureSize);
  out.I32(FLogoChoice);
  out.I32(GaugeCount());
  out.I32(width());
  out.I32(height());
  out.I32(FindGauge(FSetPointGauge));
  for (int i = 0; i < GaugeCount(); ++i) {
    const auto r = gaugeedit::PackGaugeInfo(Gauge(i));
    out.Bytes(r.data(), r.size());
  }
  WriteComponent(out, "TFrameDraw", "", static_cast<TFrameDrawBase&>(*FLogoFrame), LogoFrameTable());
  for (int i = 0; i < GaugeCount(); ++i)
    if (Gauge(i).Kind != gaugeedit::gkPanel) gaugeedit::WriteGaugeStream(out, Gauge(i).Kind, Control(i));
  return out.Take();
}

bool TMakeRunPanel::saveTemplate(const std::string& path, std::string& error) {
  const std::vector<std::uint8_t> bytes = TemplateBytes();
  if (const int err = platform::ReplaceFile(path, bytes.data(), bytes.size(), 0666); err != 0) {
    error = Why(err);
    return false;
  }
  FModified = false;
  return true;
}

bool TMakeRunPanel::loadTemplate(const std::string& path, std::string& error, std::vector<std::string>* bounded) {
  std::string bytes;
  if (const int err = platform::ReadWholeFile(path, bytes, kTemplateMaxBytes); err != 0) {
    error = err == EFBIG ? "it is larger than a template can be (" + std::to_string(kTemplateMaxBytes >> 20) + " MB)"
                         : Why(err);
    return false;
  }
  TTemplateImage image;
  error = ParseTemplate(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), image);
  if (!error.empty()) return false;
  std::vector<std::string> told = ApplyTemplate(image);
  if (bounded) *bounded = std::move(told);
  return true;
}

std::vector<std::string> TMakeRunPanel::ApplyTemplate(const TTemplateImage& image) {
  std::vector<std::string> told = image.Bounded;
  // The panel repaints once, when the template is whole, not once a gauge
  // (a caller that already holds its updates keeps holding them).
  const bool repaints = updatesEnabled();
  setUpdatesEnabled(false);
  ClearGauges();
  ClearAll();
  FLogoChoice = image.LogoChoice;
  const int W = width(), H = height();
  if (image.Logo) ApplyComponent(*image.Logo, static_cast<TFrameDrawBase&>(*FLogoFrame), LogoFrameTable());
  // The logo frame's own settings, whatever the stream said.
  FLogoFrame->SetTransparent(true);
  FLogoFrame->SetFullBorder(true);
  FLogoFrame->SetFullCaption(true);
  FLogoFrame->SetShowGrips(false);
  FLogoFrame->SetPopupMenu(FLogoMenu);
  LogoSelect(FLogoChoice);
  FLogoFrame->SetActive(editMode_);
  // Rescaled, the logo is brought onto the panel (UpdateLogoFrame); its
  // place stays a window's coordinate on the way there.
  const auto onPanel = [](std::int32_t v) { return std::clamp(v, -kMaxPanelCoordinate, kMaxPanelCoordinate); };
  FLogoFrame->move(onPanel(ScaleTemplate(FLogoFrame->x(), W, image.Width)),
                   onPanel(ScaleTemplate(FLogoFrame->y(), H, image.Height)));
  UpdateLogoFrame();

  const auto gaugeName = [&image](std::size_t i, std::int32_t kind) {
    return GaugeName(i < image.Numbers.size() ? image.Numbers[i] : static_cast<int>(i) + 1, kind);
  };
  // Each record as placed on this panel, inside the bounds of one gauge.
  std::vector<gaugeedit::GAUGE_INFO> placed;
  placed.reserve(image.Records.size());
  for (std::size_t i = 0; i < image.Records.size(); ++i) {
    gaugeedit::GAUGE_INFO r = image.Records[i];
    r.Left = ScaleTemplate(r.Left, W, image.Width);
    r.Top = ScaleTemplate(r.Top, H, image.Height);
    r.Width = ScaleTemplate(r.Width, W, image.Width);
    r.Height = ScaleTemplate(r.Height, H, image.Height);
    int w = r.Width, h = r.Height;
    CheckConstraints(w, h, r.Kind);
    r.Width = w;
    r.Height = h;
    for (const TTemplateBound& b : kBounds) {
      if (!b.Field) continue;
      const double was = r.*b.Field;
      double now = was;
      if (TakeInside(b, now)) continue;
      r.*b.Field = static_cast<std::int32_t>(now);
      told.push_back(BoundedLine(gaugeName(i, r.Kind), b, was, now, " on this panel"));
    }
    placed.push_back(r);
  }
  BoundGaugesTogether(placed, image.Streams, gaugeName, told);

  for (std::size_t i = 0; i < placed.size(); ++i) {
    const gaugeedit::GAUGE_INFO& r = placed[i];
    const TStreamComponent* stream = image.Streams[i] ? &*image.Streams[i] : nullptr;
    const int k = PlaceGauge(r, stream);
    if (k >= 0 && r.Kind == gaugeedit::gkLabel)
      if (auto* l = qobject_cast<QLabel*>(Control(k)))
        gaugeedit::SetLabelFontSize(*l, ScaleLabelFont(gaugeedit::LabelFontSize(*l), r.Width, r.Height,
                                                       image.Records[i].Width, image.Records[i].Height));
  }
  ClearAll();
  Initialize();
  FLogoFrame->SetCaptionColor(kCaptionColor);
  FSetPointGauge = image.SetPoint >= 0 && image.SetPoint < GaugeCount() ? Control(image.SetPoint) : nullptr;
  FModified = false;
  setUpdatesEnabled(repaints);
  update();
  return told;
}

}  // namespace talmik7::gaugepanel
