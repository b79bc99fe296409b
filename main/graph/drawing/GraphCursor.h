// The graph's vertical data cursor: where it stands, the crossings of the
// drawn lines with it that plotting gathers, and its drawing: the line through
// every stacked graph, a label per crossing and the X value.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <Qt>
#include <array>
#include <vector>

#include "Graphinfo.h"
#include "graph/drawing/GraphScale.h"
#include "vcl/Colors.h"

class QPainter;

namespace talmik7 {

// Where a drawn line crosses the cursor: on the screen, in the line's colour,
// with its run's and channel's names and the value there.
struct TCursorCrossing {
  int x = 0, y = 0;
  TColor colour = 0;
  QString run, channel;
  float value = 0;
};

// How the cursor is drawn: the labels' font and text colour, the pen of the
// leader lines, and whether labels name the channel and the run.
struct TCursorLook {
  QFont font;
  TColor textColour = 0;
  TPen pen;
  bool channelNames = false;
  bool runNames = false;
  // The label boxes on the graph, where the crossings' labels must not go.
  std::vector<QRect> labelBoxes;
};

class TGraphCursor {
 public:
  // Crossings kept per drawing pass.
  static constexpr int kMaxCrossings = 100;

  // The X value the cursor stands at, and whether the operator placed it.
  double Pos = 0.0;
  bool Placed = false;

  // Adds a crossing; the hundredth starts the list over.
  void AddCrossing(const TCursorCrossing& crossing);
  void ClearCrossings() { count_ = 0; }
  int CrossingCount() const { return count_; }
  // Crossing n (0..kMaxCrossings - 1), for filling in by hand too.
  TCursorCrossing& Crossing(int n);
  const TCursorCrossing& Crossing(int n) const;
  void SetCrossingCount(int n);

  // The shown text of crossing n's label: its value, then the channel's and
  // the run's names as the look asks.
  QString LabelText(int n, const TCursorLook& look) const;

  // Draws the cursor at X value c over the stacked graphs of `frame`, whose
  // X axis starts at pixel `left`: nothing outside the shown X range. Keeps
  // what it showed (the labels and the X text) and empties the crossings.
  void Draw(QPainter& p, double c, const TGraphScale& frame, int left, const TCursorLook& look);
  // What the last drawing showed: each crossing's label and the X label.
  const QStringList& Labels() const { return labels_; }
  const QString& XText() const { return xText_; }

  // Where an arrow key moves X value v on the scale's X axis: a minor tick
  // left or right (a pixel with Ctrl), a major tick up or down (half a minor
  // tick with Ctrl); v for any other key.
  static double Step(int key, Qt::KeyboardModifiers shift, double v, const TGraphScale& scale);

 private:
  std::array<TCursorCrossing, kMaxCrossings> crossings_{};
  int count_ = 0;
  QStringList labels_;
  QString xText_;
};

}  // namespace talmik7
