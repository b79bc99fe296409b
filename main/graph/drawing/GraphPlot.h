// Plotting a run's channels onto one stacked graph, for any view of the data
// set: the screen's graph, a page of the printout or a picture. What a view
// lays out for it (the graph's rectangle, the scale's plotted ranges and
// pixels per unit, how far each line was shifted) comes in a frame; nothing
// of the view is read or changed.
#pragma once

#include <QPointF>
#include <QRect>
#include <array>
#include <functional>

#include "graph/drawing/GraphScale.h"
#include "graph/model/GphData.h"

namespace talmik7 {

class TGraphCanvas;
class TGraphCursor;

// One stacked graph as a view laid it out for plotting.
struct TPlotFrame {
  // The runs and their colour slots.
  const TGphData* data = nullptr;
  // The plotted ranges and pixels per unit of the seven axes.
  const TGraphScale* scale = nullptr;
  // The graph's rectangle; the canvas's origin is its top left corner.
  QRect client;
  // How far the view moved a channel's line, in data units (X used with time
  // on the X axis); none without.
  std::function<QPointF(const TChannel*)> shift;
  // Where the crossings of the lines with the cursor go while it is placed;
  // none gathered without.
  TGraphCursor* cursor = nullptr;
  // The channel-table entry each axis shows (its name labels the crossings);
  // -1 for none.
  std::array<int, TGraphScale::kScaleAxes> axisEntries{-1, -1, -1, -1, -1, -1, -1};
  // The air/fuel baseline: drawn under air/fuel lines at this value.
  bool showBaseline = false;
  float baseline = 13.0f;
  // Every line this many device pixels wide (a page at its resolution); 0:
  // each run's pen width.
  int penWidth = 0;
};

// The colour of the air/fuel baseline, which line selection ignores.
inline constexpr TColor kBaselineColor = 0x0000FE;

// A pixel coordinate as an integer, kept within the bound plotting keeps
// its points in, so a far zoom never overflows.
int ClampedPixel(double v);

// The real colour of colour slot `slot` on side `side` (0 left, 1 right); 0
// outside the slots.
TColor SlotColor(const TGphData& data, int slot, int side);

// Draws channel slot k (0..11) of a run over its selected gear.
void PlotChannel(TGraphCanvas* canvas, const TPlotFrame& frame, int k, int run);
// Draws the points first + 1 .. end - 1 of a channel against axis `axis`,
// breaking the line at points without a value; marks load-test points,
// records cursor crossings and draws the air/fuel baseline.
void PlotGear(TGraphCanvas* canvas, const TPlotFrame& frame, TChannel* channel, int axis, int first, int end, int run);

}  // namespace talmik7
