#include "graph/view/GraphBox.h"

#include <QFontMetrics>
#include <algorithm>

#include "graph/view/RVGraph.h"

namespace talmik7 {

namespace {

// The share of the graph's width a box takes; each of its areas is two
// thirds of that high.
constexpr int kWidthDivisor = 5;
constexpr double kTwoThirds = 0.6666666666666666667;
// The 8-point default font's height, which each title bar adds to.
constexpr int kTitleFontHeight = 11;
// A coordinate far outside any screen; larger values are held at it.
constexpr double kFarAway = 1e6;

}  // namespace

TGraphBox::TGraphBox(TRVGraph* graph, const QString& title, int titleExtra)
    : TPanelButton(graph), graph_(graph), title_(title) {
  Style = pbsDrag;
  FTitleHeight = kTitleFontHeight + titleExtra;
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QFont TGraphBox::BoxFont() {
  QFont f(QStringLiteral("Liberation Sans"));
  f.setPointSize(7);
  return f;
}

QSize TGraphBox::SizeFor(int areas) const {
  const int w = std::max(1, (graph_ ? graph_->width() : 0) / kWidthDivisor);
  return {w, static_cast<int>(std::trunc(w * kTwoThirds * areas + FTitleHeight))};
}

int TGraphBox::Pixel(double v) { return static_cast<int>(std::trunc(std::clamp(v, -kFarAway, kFarAway))); }

bool TGraphBox::GearSegment(const TChannel& ch, int& first, int& last) {
  if (!ch.Gears) return false;
  const TGears& g = *ch.Gears;
  const std::uint32_t s = g.SelectedGear;
  if (s >= g.Count || s >= g.Start.size() || s >= g.End.size()) return false;
  first = static_cast<int>(g.Start[s]);
  last = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(g.End[s]) + 1, ch.Values.size()));
  return true;
}

QRect TGraphBox::CloseMarkFor(QChar mark, int pad) const {
  const QFontMetrics fm(BoxFont());
  return QRect(QPoint(width() - (fm.horizontalAdvance(mark) + pad), 0), QPoint(width() - 1, FTitleHeight - 1));
}

void TStoredBoxPlace::Arm() {
  at = std::isnan(left) && std::isnan(top) ? std::nullopt : std::optional<QPoint>(QPoint());
}

void TStoredBoxPlace::Apply(TGraphBox* box, int width) {
  if (box == nullptr || !at) return;
  // A box the operator moved since stays where he put it.
  if (box->Placed && box->pos() != *at) {
    at.reset();
    return;
  }
  const int x = std::isnan(left) ? box->x() : static_cast<int>(std::trunc(left * width));
  const int y = std::isnan(top) ? box->y() : static_cast<int>(std::trunc(top * width));
  box->move(x, y);
  box->Placed = true;
  at = QPoint(x, y);
}

}  // namespace talmik7
