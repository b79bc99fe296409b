// What the graph suites set up of the control's interaction state, which the
// control keeps private: where the button went down and the client rectangle
// that plotting alone needs.
#pragma once

#include "graph/view/RVGraph.h"

namespace talmik7 {

struct TRVGraphProbe {
  static int& DownGraph(TRVGraph& g) { return g.DownGraph; }
  static QPoint& DownPoint(TRVGraph& g) { return g.DownPoint; }
  static QRect& ClientArea(TRVGraph& g) { return g.ClientArea; }
};

}  // namespace talmik7
