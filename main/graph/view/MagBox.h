// The graph's two floating boxes: the quick-move box (a small overview of the
// whole run on which the operator moves the zoomed view) and the magnifier box
// (an enlarged view under the cursor). What they share is in GraphBox.h. The
// graph creates them hidden and gives them their titles.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <array>

#include "Graphinfo.h"
#include "graph/view/GraphBox.h"

namespace talmik7 {

class TRVGraph;

// The quick-move box: every run over its whole data range, one area per
// stacked graph, with the part the graph shows framed. Dragging in it moves
// the view there (pan mode); a band drawn in it zooms the graph (zoom mode).
// It shows while the graph's QuickMove is on, scaling is manual and runs are
// loaded. Sources: QMBox.cpp.
class TQMBox : public TGraphBox {
  Q_OBJECT

 public:
  explicit TQMBox(TRVGraph* graph);

  // The overview below the title bar, rebuilt by every Draw.
  QImage FOverview;
  // One area per stacked graph, in overview coordinates.
  std::array<QRect, 3> FAreas{};
  // Pixels per data unit and the overview's data bounds per axis (0 X, 1..6 Y).
  std::array<double, 7> FScale{}, FMax{}, FMin{};
  // The area under the pointer at the last move, -1 for none.
  int FHoverArea = -1;
  // The zoom band: where the button went down and its current corner
  // ((-1, -1) while none is drawn), in overview coordinates.
  QPoint FBandStart{0, 0}, FBandEnd{-1, -1};
  int FDragArea = -1;

  void Draw();
  void Redraw() override { Draw(); }
  void Scale_Axes();
  void DivideRect(int n);
  // An axis's data point in overview coordinates, and back.
  QPoint Graph2Screen(int axis, double x, double y) const;
  double Position(int axis, int p) const;
  // Centres the graph's view of area FHoverArea on an overview point.
  void MoveGraphTo(int x, int y);
  // Zooms the graph to a band of area FDragArea.
  void BoxZoom(int x1, int y1, int x2, int y2);
  QRect CloseMark() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Graph_Data(QPainter& p, int slot, int run);
  bool Shown() const;
  void CloseBox();
  bool panning_ = false;
};

// The magnifier: one channel of one run, magnified ZoomX x ZoomY around the
// graph's cursor, centred vertically where the channel crosses the cursor.
class TMagBox : public TGraphBox {
  Q_OBJECT

 public:
  explicit TMagBox(TRVGraph* graph);

  // Magnification; 0 counts as 1.
  double ZoomX = 4.0, ZoomY = 4.0;
  // The value where the channel crosses the cursor; 0 when none was found yet.
  double FCrossingY = 0;
  int CurrentRun = 0;
  // The slot drawn by the last Draw, -1 when the run has none in FChannelSlot.
  int CurrentChannel = 0;
  // With it on, the vertical centre follows the curve as the cursor moves.
  bool followData = true;
  // The data extent shown.
  double FXMax = 0, FYMax = 0, FXMin = 0, FYMin = 0;
  // The slot (0..5, drawn on Y axis slot + 1) chosen in the menu.
  int FChannelSlot = 0;
  QRect FViewRect;
  QImage FViewBitmap;

  // Rebuilds the picture around the graph's cursor and repaints; hides the
  // box while the graph's magnifier is off or no run is loaded.
  void Draw();
  void Redraw() override { Draw(); }
  int GetChanNum() const;
  void Scale_Axes();
  void GetCrossing(int slot, int run);
  void GetCrossingSegment(const TChannel& ch, int first, int last);
  // The magnifier menu: the run (its index), the Y axis (1..6) and the
  // follow-data switch.
  void RunChanged(int run);
  void ChannelChanged(int axis);
  void SetFollowData();
  // The close mark of the title bar, in box coordinates.
  QRect CloseMark() const;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void Graph_Data(QPainter& p, int slot, int run);
};

}  // namespace talmik7
