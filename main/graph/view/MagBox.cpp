/*
 * Shows an enlarged piece of one channel's curve around the graph's cursor. Draw picks the run and
 * channel, has Scale_Axes set the X range from the cursor and the Y range around the height where
 * the curve crosses it, and lets Graph_Data draw the curve into FViewBitmap. paintEvent only
 * copies that picture under the title bar, so a new range shows after the next Draw. FCrossingY
 * keeps the height between draws, and 0 in it means that it must be looked up.
 */
#include "graph/view/MagBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "graph/model/GraphValues.h"
#include "graph/view/RVGraph.h"
#include "vcl/Numbers.h"

namespace talmik7 {

namespace {

// The picture's ground and the end of the title bar's gradient.
constexpr TColor kViewGround = 0xF1F1F1;
// The title bar's height over its font's.
constexpr int kMagTitleExtra = 3;
// Half-size of the square marking a load-test point, per pen width.
constexpr int kMarkHalf = 3;

}  // namespace

TMagBox::TMagBox(TRVGraph* graph) : TGraphBox(graph, QStringLiteral("Magnifyer"), kMagTitleExtra) {}

// The slot itself when the current run has a channel chosen there, else -1, with which Draw leaves
// the picture without a curve.
int TMagBox::GetChanNum() const {
  const TGphData* data = graph_ ? graph_->GetData() : nullptr;
  if (!data || CurrentRun < 0 || CurrentRun >= data->NumRuns() || FChannelSlot < 0 || FChannelSlot > 5) return -1;
  return data->Runs[I(CurrentRun)]->Selected[I(FChannelSlot)] ? FChannelSlot : -1;
}

void TMagBox::Draw() {
  const TGphData* data = graph_ ? graph_->GetData() : nullptr;
  if (!data || data->NumRuns() == 0 || !graph_->View().Magnifyer) {
    hide();
    return;
  }
  show();
  raise();
  if (CurrentRun >= data->NumRuns()) CurrentRun = 0;
  const QSize size = SizeFor(1);
  const int w = size.width(), h = size.height();
  resize(size);
  if (!Placed) {
    // First shown: beside the top right corner of the graphs.
    const QRect g = graph_->Scale().GraphRects[0];
    move(std::max(0, g.right() - w - 8), g.top() + 8);
    Placed = true;
  }
  FViewBitmap = QImage(w, std::max(1, h - FTitleHeight), QImage::Format_RGB32);
  SetColor(graph_->View().ColorBackground);
  FViewBitmap.fill(ToQColor(kViewGround));
  CurrentChannel = GetChanNum();
  FViewRect = QRect(0, FTitleHeight, w, h - FTitleHeight);
  // Needs CurrentChannel and FViewRect, both set just above, and gives the ranges Graph_Data
  // scales by.
  Scale_Axes();
  if (CurrentChannel >= 0) {
    if (FXMax == FXMin) {
      FXMin = 0;
      FXMax = 100;
    }
    if (FYMax == FYMin) {
      FYMin = 0;
      FYMax = 100;
    }
    QPainter p(&FViewBitmap);
    Graph_Data(p, CurrentChannel, CurrentRun);
  }
  update();
}

void TMagBox::Scale_Axes() {
  if (ZoomX == 0) ZoomX = 1.0;
  if (ZoomY == 0) ZoomY = 1.0;
  const double ppuX = graph_->Scale().PixelsPerUnit[0] != 0 ? graph_->Scale().PixelsPerUnit[0] : 1.0;
  const double ppuY = graph_->Scale().PixelsPerUnit[1] != 0 ? graph_->Scale().PixelsPerUnit[1] : 1.0;
  // Half the data width that fits the box: 200 pixels at 2 pixels a unit and zoom 4 give 12.5, so
  // a cursor at 100 shows 87.5 to 112.5.
  const double halfW = (FViewRect.width() / ppuX / ZoomX) * 0.5;
  FXMin = graph_->Cursor().Pos - halfW;
  FXMax = graph_->Cursor().Pos + halfW;
  // Without followData a height once found is kept, so the view stays still vertically while the
  // cursor moves.
  if (CurrentChannel >= 0 && (followData || FCrossingY == 0)) GetCrossing(CurrentChannel, CurrentRun);
  const double halfH = (FViewRect.height() / ppuY / ZoomY) * 0.5;
  FYMin = FCrossingY - halfH;
  FYMax = FCrossingY + halfH;
  const double span = static_cast<double>(graph_->GetData()->MinSpan) * graph_->View().MinZoomMult;
  // Keeps the middle while widening a range that is too narrow: with a span of 10, 4 to 6 becomes
  // 0 to 10.
  const auto widen = [span](double& lo, double& hi) {
    if (hi - lo >= span) return;
    const double m = (hi + lo) / 2;
    hi = m + span * 0.5;
    lo = m - span * 0.5;
  };
  widen(FXMin, FXMax);
  widen(FYMin, FYMax);
}

// Searches the segments of all gears, and the last one with a crossing decides; with none
// FCrossingY stays as it was.
void TMagBox::GetCrossing(int slot, int run) {
  const TGphData* data = graph_->GetData();
  if (run < 0 || run >= data->NumRuns() || slot < 0 || slot > 11) return;
  const TChannel* ch = data->Runs[I(run)]->Selected[I(slot)];
  if (!ch || !ch->Gears) return;
  for (std::uint32_t g = 0; g < ch->Gears->Count && g < ch->Gears->Start.size() && g < ch->Gears->End.size(); ++g)
    GetCrossingSegment(*ch, static_cast<int>(ch->Gears->Start[g]), static_cast<int>(ch->Gears->End[g]) + 1);
}

void TMagBox::GetCrossingSegment(const TChannel& ch, int first, int last) {
  if (!ch.XValues) return;
  const float* X = ch.XValues;
  const std::vector<float>& Y = ch.Values;
  const double c = graph_->Cursor().Pos;
  // XValues is a bare pointer without a length, so it must hold at least as many entries as
  // Values.
  last = std::min(last, static_cast<int>(Y.size()));
  for (int i = first + 1; i < last - 1; ++i) {
    if (!Finite(X[i]) || !Finite(X[i + 1]) || !Finite(Y[I(i)]) || !Finite(Y[I(i + 1)])) continue;
    // Only a pair with rising X matches, and its right end belongs to it. Between (10, 50) and
    // (20, 70) a cursor at 15 gives 50 + 0.5 * 20 = 60.
    if (X[i] < c && c <= X[i + 1]) {
      FCrossingY = X[i + 1] == X[i] ? Y[I(i)] : Y[I(i)] + (c - X[i]) / (X[i + 1] - X[i]) * (Y[I(i + 1)] - Y[I(i)]);
      return;
    }
  }
}

void TMagBox::Graph_Data(QPainter& p, int slot, int run) {
  const TGphData* data = graph_->GetData();
  if (run < 0 || run >= data->NumRuns()) return;
  const TRunData& rd = *data->Runs[I(run)];
  const TChannel* ch = rd.Selected[I(slot)];
  int first = 0, last = 0;
  if (!ch || !ch->XValues || !GearSegment(*ch, first, last)) return;
  const TPen& pen = rd.Pens[I(slot % 6)];
  p.setPen(QPen(ToQColor(graph_->GetLineColor(static_cast<int>(pen.Color), slot % 2)), 1));
  p.setBrush(Qt::NoBrush);
  const QRect r(0, 0, FViewBitmap.width(), FViewBitmap.height());
  // QRect::bottom is the last row inside, hence the + 1. In a picture 100 high showing 0 to 50, y
  // = 50 lands on row 0 and y = 0 on row 100.
  const double L = r.left(), B = r.bottom() + 1;
  const double sx = FXMax != FXMin ? r.width() / (FXMax - FXMin) : r.width() * 0.01;
  const double sy = FYMax != FYMin ? r.height() / (FYMax - FYMin) : r.height() * 0.01;
  const int marks = static_cast<int>(std::min<std::size_t>(rd.StepCount, rd.StepMid.size()));
  // The next load-test point to mark. It only moves forward, which relies on DrawCurve reporting
  // points in rising order and on StepMid rising too: with 5 and 9, m leaves 5 at point 6.
  int m = 0;
  const auto place = [&](float x, float y) { return QPoint(Pixel((x - FXMin) * sx + L), Pixel(B - (y - FYMin) * sy)); };
  // Load-test points are marked by a square.
  const auto mark = [&](int i, QPoint pt) {
    if (marks == 0) return;
    while (m + 1 < marks && (static_cast<int>(rd.StepMid[I(m)]) < i || static_cast<int>(rd.StepMid[I(m)]) >= last)) ++m;
    if (static_cast<int>(rd.StepMid[I(m)]) == i)
      p.drawRect(QRect(pt - QPoint(kMarkHalf, kMarkHalf), pt + QPoint(kMarkHalf - 1, kMarkHalf - 1)));
  };
  DrawCurve(p, *ch, first, last, place, mark);
}

QRect TMagBox::CloseMark() const { return CloseMarkFor(QLatin1Char('x'), 8); }

void TMagBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int w = width(), h = height(), th = FTitleHeight;
  // Title bar: blue fading to the picture's ground, a raised close mark.
  const int tw = std::max(1, w - 1);
  QLinearGradient grad(0, 0, tw, 0);
  grad.setColorAt(0, Qt::blue);
  grad.setColorAt(1, ToQColor(kViewGround));
  p.fillRect(QRect(1, 1, tw, th), grad);
  // This is only the drawn mark. Clicks are tested against CloseMark, which measures the font
  // instead, so keep the two in step.
  const QRect mark(QPoint(1 + tw - th, 1 + 2), QPoint(1 + tw - 3, 1 + th - 2));
  p.setPen(Qt::white);
  p.drawLine(mark.topLeft(), mark.topRight());
  p.drawLine(mark.topLeft(), mark.bottomLeft());
  p.setPen(ToQColor(clBtnShadow));
  p.drawLine(mark.bottomLeft(), mark.bottomRight());
  p.drawLine(mark.topRight(), mark.bottomRight());
  p.setFont(BoxFont());
  p.setPen(Qt::white);
  p.drawText(QRect(4, 1, tw - th - 4, th), Qt::AlignLeft | Qt::AlignVCenter, Title());
  p.setPen(Qt::black);
  p.drawText(mark, Qt::AlignCenter, QStringLiteral("x"));
  p.setPen(ToQColor(clBtnShadow));
  p.drawLine(1, th, tw, th);
  if (!FViewBitmap.isNull()) p.drawImage(1, th + 1, FViewBitmap);
  // A frame with a drop shadow.
  p.setPen(ToQColor(clBtnShadow));
  p.drawRect(0, 0, w - 2, h - 2);
  p.drawLine(w - 1, 1, w - 1, h - 1);
  p.drawLine(1, h - 1, w - 1, h - 1);
}

// A left press on the close mark or below the title bar is not passed on, so no drag starts there.
void TMagBox::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return TGraphBox::mousePressEvent(e);
  const QPoint pt = e->position().toPoint();
  if (CloseMark().contains(pt)) return;
  if (pt.y() < FTitleHeight) TGraphBox::mousePressEvent(e);
}

void TMagBox::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint pt = e->position().toPoint();
  if (e->button() == Qt::LeftButton && CloseMark().contains(pt) && graph_) {
    hide();
    // Hiding alone is not enough, as Draw shows the box again for as long as View().Magnifyer is
    // set.
    graph_->SetMagnifyer(false);
    graph_->MagnifierBoxClosed();
  } else {
    TGraphBox::mouseReleaseEvent(e);
  }
  if (graph_) graph_->setFocus();
}

void TMagBox::RunChanged(int run) {
  CurrentRun = run;
  // Forces a new lookup even when followData is off, as the old height belongs to another curve.
  FCrossingY = 0;
  if (graph_) {
    graph_->ReInit();
    graph_->setFocus();
  }
}

void TMagBox::ChannelChanged(int axis) {
  // Axes 1 to 6 are slots 0 to 5, as axis 0 is X.
  FChannelSlot = std::clamp(axis - 1, 0, 5);
  FCrossingY = 0;
  if (graph_) {
    graph_->ReInit();
    graph_->setFocus();
  }
}

void TMagBox::SetFollowData() {
  followData = !followData;
  if (graph_) {
    // Turned off, the box keeps its present height, so ReInit is called only when following
    // starts.
    if (followData) graph_->ReInit();
    graph_->setFocus();
  }
}

}  // namespace talmik7
