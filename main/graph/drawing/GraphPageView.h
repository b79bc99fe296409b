// What a page of the graph takes from the view it prints besides the data
// set: the view's layout (scale and shares), its look (titles, fonts, colours, switches), its size at its
// last drawing, the captions of its axes, its label boxes and its cursor, as
// they are at one moment. A view hands it out (TRVGraph::PageView) without
// drawing or changing anything; a hidden view, or one never drawn, hands out
// the same. The page then lays the graph out on its own (GraphPage.h).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <array>
#include <unordered_map>
#include <vector>

#include "graph/drawing/GraphCursor.h"
#include "graph/drawing/GraphScale.h"
#include "graph/model/GraphViewState.h"

namespace talmik7 {

class TChannel;

// A label box of the view: where it sits on its stacked graph and its rows.
struct TGraphPageBox {
  struct TRow {
    QImage icon;  // null: none
    QString text;
    QColor colour;
  };
  int graph = 0;
  float xPercent = 5.0f, yPercent = 5.0f;
  QFont font;
  std::vector<TRow> rows;
};

struct TGraphPageView {
  TGraphViewState look;
  // The view's size at its last drawing; its size now when it never drew
  // (a size of its own when it was never given room).
  QSizeF size;
  // The view's layout: its scale settings, ranges and ticks and the shares
  // of its stacked graphs.
  TGraphScale scale;
  // The view drew: its scale holds the ranges and ticks it showed, and the
  // page keeps them. Otherwise the page scales the axes itself.
  bool laidOut = false;
  // The view has its axes (a view built for its texts only has none, and
  // gives no page).
  bool hasAxes = false;
  // The screen's tick-mark length, pixels.
  int tickLength = 5;
  // The channel-table entry each axis shows, -1 for none; the X axis's
  // caption as its button shows it.
  std::array<int, TGraphScale::kScaleAxes> axisEntries{-1, -1, -1, -1, -1, -1, -1};
  QString xCaption;
  // The label boxes the view shows.
  std::vector<TGraphPageBox> labelBoxes;
  // The cursor (where it stands) and how it is drawn.
  TGraphCursor cursor;
  TCursorLook cursorLook;
  // How far the operator moved lines, in data units.
  std::unordered_map<const TChannel*, QPointF> lineShifts;
  float afrBaseline = 13.0f;
  // The small images of the run list, one per shown run.
  std::vector<QImage> runIcons;
};

}  // namespace talmik7
