#include "graph/view/GraphAreaUnderCurve.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>
#include <utility>
#include <vector>

#include "Resource.h"
#include "graph/model/GphData.h"
#include "graph/model/GraphValues.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {

// How much of the curve's colour the filled area takes (of 255), so that
// the curves and the grid stay visible through it.
constexpr int kAreaAlpha = 90;
// Room between the area texts and the graph's frame, in pixels.
constexpr int kAreaTextMargin = 6;
// The axes: 0 is X, 1..6 are Y.
constexpr int kAreaAxes = TGraphScale::kScaleAxes;

}  // namespace

void TGraphAreaUnderCurve::BeginPicking() {
  Picking = true;
  Shown = false;
  Start = End = kNotSet;
}

void TGraphAreaUnderCurve::Clear() {
  Shown = false;
  Picking = false;
  Start = End = kNotSet;
}

void TGraphAreaUnderCurve::Pick(float x) {
  Shown = true;
  if (Start > kNotSet) {
    End = x;
    if (Start > End) std::swap(Start, End);
    Calculate();
  } else {
    Start = x;
  }
}

void TGraphAreaUnderCurve::MoveLimit(float x) {
  if (End > kNotSet) {
    End = x;
    if (Start > End) std::swap(Start, End);
    Calculate();
  } else {
    Start = x;
  }
}

QPointF TGraphAreaUnderCurve::PointBetween(double x, QPointF right, QPointF left) {
  return {x, left.y() + (x - left.x()) * (right.y() - left.y()) / (right.x() - left.x())};
}

const TCurveArea& TGraphAreaUnderCurve::Of(const TChannel* channel) const {
  static const TCurveArea kNone;
  const auto it = areas_.find(channel);
  return it == areas_.end() ? kNone : it->second;
}

void TGraphAreaUnderCurve::Forget(const TRunData* run) {
  if (!run) {
    areas_.clear();
    return;
  }
  for (const auto& ch : run->Channels) areas_.erase(ch.get());
}

void TGraphAreaUnderCurve::AddArea(const TChannel* ch, QPointF right, QPointF left) {
  TCurveArea& v = areas_[ch];
  const double w = right.x() - left.x();
  const double mean = (right.y() + left.y()) / 2;
  const int a = std::clamp(ch->LineIndex, 0, kAreaAxes - 1);
  v.Area += static_cast<float>(w * mean);
  v.Height += static_cast<float>(w * (mean - scale_.PlotMin[I(a)]) * scale_.PixelsPerUnit[I(a)]);
  v.Width += static_cast<float>(w);
}

void TGraphAreaUnderCurve::CalcArea(const TChannel* ch, int start, int end) {
  if (!ch || !ch->XValues) return;
  const int n = std::min(end, static_cast<int>(ch->Values.size()));
  const double S = Start, E = End;
  const float* X = ch->XValues;
  const std::vector<float>& Y = ch->Values;
  for (int p = start + 1; p < n; ++p) {
    if (p < 1 || !Valid(X[p]) || !Valid(Y[I(p)]) || !Valid(X[p - 1]) || !Valid(Y[I(p - 1)])) continue;
    const QPointF left(X[p - 1], Y[I(p - 1)]), right(X[p], Y[I(p)]);
    const double x0 = left.x(), x1 = right.x();
    if (x0 >= x1) continue;
    // The limits are inclusive: a segment that starts at S or ends at E counts.
    if (x0 < S && S < x1 && x1 <= E)
      AddArea(ch, right, PointBetween(S, right, left));
    else if (S <= x0 && x1 <= E)
      AddArea(ch, right, left);
    else if (S <= x0 && x0 < E && E < x1)
      AddArea(ch, PointBetween(E, right, left), left);
    else if (x0 < S && E < x1)
      AddArea(ch, PointBetween(E, right, left), PointBetween(S, right, left));
  }
}

void TGraphAreaUnderCurve::Calculate() {
  for (const auto& run : model_.Runs) {
    for (const auto& ch : run->Channels) {
      if (ch->LineIndex < 1 || ch->LineIndex > 2 * scale_.NumGraphs) continue;
      TCurveArea& v = areas_[ch.get()];
      v = TCurveArea{};
      if (ch->Gears && ch->Gears->SelectedGear < ch->Gears->Count && ch->Gears->SelectedGear < ch->Gears->End.size()) {
        const std::uint32_t g = ch->Gears->SelectedGear;
        // Segment ends are kept inclusive.
        CalcArea(ch.get(), static_cast<int>(ch->Gears->Start[g]), static_cast<int>(ch->Gears->End[g]) + 1);
      } else {
        CalcArea(ch.get(), 0, static_cast<int>(ch->Values.size()));
      }
      if (v.Width > 0) v.Height /= v.Width;
    }
  }
}

void TGraphAreaUnderCurve::DrawEnds(QPainter& p) const {
  p.setPen(Qt::black);
  const double range = scale_.PlotMax[0] - scale_.PlotMin[0];
  if (range <= 0) return;
  for (int g = 0; g < scale_.NumGraphs; ++g) {
    const QRect& r = scale_.GraphRects[I(g)];
    for (float limit : {Start, End}) {
      if (!Valid(limit) || limit <= scale_.PlotMin[0] || limit >= scale_.PlotMax[0]) continue;
      const int x = static_cast<int>((limit - scale_.PlotMin[0]) * r.width() / range + r.left());
      p.drawLine(x, r.top(), x, r.bottom());
    }
  }
}

QPolygon TGraphAreaUnderCurve::Shape(const TChannel* ch, int a, int first, int end) const {
  QPolygon shape;
  if (!ch || !ch->XValues || a < 1 || a >= kAreaAxes) return shape;
  const QPointF shift = host_.LineShift(ch);
  const double dx = Valid(shift.x()) ? shift.x() : 0, dy = Valid(shift.y()) ? shift.y() : 0;
  const double S = Start, E = End;
  const int n = std::min(end, static_cast<int>(ch->Values.size()));
  const float* X = ch->XValues;
  const auto screen = [&](QPointF pt) {
    return host_.Graph2Screen(a, static_cast<float>(pt.y()), static_cast<float>(pt.x()));
  };
  int curve = 0;
  QPointF prev;
  bool havePrev = false;
  for (int i = std::max(first + 1, 0); i < n; ++i) {
    if (!Valid(X[i]) || !Valid(ch->Values[I(i)])) {
      havePrev = false;
      continue;
    }
    const QPointF pt(X[i] + dx, ch->Values[I(i)] + dy);
    if (havePrev && prev.x() < pt.x()) {
      // The limits cut the segment that crosses them.
      if (prev.x() < S && S < pt.x()) {
        shape << screen(PointBetween(S, pt, prev));
        ++curve;
      }
      if (prev.x() < E && E < pt.x()) {
        shape << screen(PointBetween(E, pt, prev));
        ++curve;
      }
    }
    if (S <= pt.x() && pt.x() <= E) {
      shape << screen(pt);
      ++curve;
    }
    prev = pt;
    havePrev = true;
  }
  if (curve < 2) return {};
  // Closed along the bottom of the axis.
  const int bottom = host_.Graph2Screen(a, scale_.PlotMin[I(a)], 0).y();
  shape << QPoint(shape.last().x(), bottom) << QPoint(shape.first().x(), bottom);
  return shape;
}

QString TGraphAreaUnderCurve::Text(int run, const TChannel* ch) const {
  const QString name = QFileInfo(QString::fromStdString(model_.Runs[I(run)]->FileName)).fileName();
  return QString::fromStdString(Format(StrId(2022, "%s %s: area %s"), name.toStdString(),
                                       ChannelDisplayName(model_, *ch),
                                       Format("%.2f", static_cast<double>(Of(ch).Area))));
}

void TGraphAreaUnderCurve::Draw(QPainter& p, const QFont& font, TColor ground) const {
  for (int g = 0; g < scale_.NumGraphs; ++g) DrawAreas(g, p, font, ground);
  DrawEnds(p);
}

void TGraphAreaUnderCurve::DrawAreas(int g, QPainter& p, const QFont& font, TColor ground) const {
  if (!host_.ValidAxes() || g < 0 || g >= scale_.NumGraphs || !Valid(Start) || !Valid(End)) return;
  struct Item {
    int run, slot;
    const TChannel* ch;
    float height;
  };
  std::vector<Item> items;
  for (int r = 0; r < model_.NumRuns(); ++r)
    for (int k : {2 * g, 2 * g + 1})
      if (const TChannel* ch = model_.Runs[I(r)]->Selected[I(k)]; ch && ch->LineIndex == k + 1)
        items.push_back({r, k, ch, Of(ch).Height});
  // The largest behind, so that the smaller ones stay in sight.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.height > b.height; });
  const QRect& r = scale_.GraphRects[I(g)];
  p.save();
  p.setClipRect(r);
  QStringList texts;
  std::vector<QColor> colours;
  for (const Item& it : items) {
    const TGears* gears = it.ch->Gears.get();
    int first = 0, end = static_cast<int>(it.ch->Values.size());
    if (gears && gears->SelectedGear < gears->Count && gears->SelectedGear < gears->End.size()) {
      first = static_cast<int>(gears->Start[gears->SelectedGear]);
      end = static_cast<int>(gears->End[gears->SelectedGear]) + 1;
    }
    const QPolygon shape = Shape(it.ch, it.slot + 1, first, end);
    if (shape.isEmpty()) continue;
    const TPen& pen = model_.Runs[I(it.run)]->Pens[I(it.slot % 6)];
    QColor colour = ToQColor(host_.GetLineColor(static_cast<int>(pen.Color), it.slot % 2));
    p.setPen(QPen(colour, 1));
    QColor fill = colour;
    fill.setAlpha(kAreaAlpha);
    p.setBrush(fill);
    p.drawPolygon(shape);
    texts << Text(it.run, it.ch);
    colours.push_back(colour);
  }
  // Each curve's area, in its colour, at the top right of the graph.
  p.setFont(font);
  const QFontMetrics fm(font);
  int y = r.top() + kAreaTextMargin + fm.ascent();
  for (int i = 0; i < texts.size(); ++i) {
    const int w = fm.horizontalAdvance(texts[i]);
    const QRect box(r.right() - kAreaTextMargin - w - 2, y - fm.ascent() - 1, w + 4, fm.height() + 2);
    p.fillRect(box, ToQColor(ground));
    p.setPen(colours[I(i)]);
    p.drawText(box.left() + 2, y, texts[i]);
    y += fm.height() + 2;
  }
  p.restore();
}

}  // namespace talmik7
