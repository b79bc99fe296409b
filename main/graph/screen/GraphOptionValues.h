// The settings of the run graph that the graph options dialog shows and
// hands back to the graph page.
#pragma once

#include <QString>
#include <array>

#include "graph/view/RVGraph.h"

namespace talmik7 {

// The values the graph options dialog shows and hands back.
struct TGraphOptionValues {
  bool QuickMove = false, Magnifyer = false, SnapToScale = true, ShowNegative = true, DisplayCursor = false,
       CrsrTitles = false, CrsrTypes = false, ForceScale = true, AutoScaling = true, DisplayCoordinates = false,
       TreeVisible = true, ShowAFRBaseline = true, GraphToolBarVisible = true;
  float AFRBaseline = 13.0f;
  bool ManualScale = false;
  std::array<float, TRVGraph::kAxes> ScaleMin{}, ScaleMax{};
  // The default channel of each axis, X first; the graph takes X and Y axes 1 to 5.
  std::array<ChannelId, TRVGraph::kAxes> DefaultAxisIds{};
  bool ApplyDefaultAxesChk = false;
  std::array<TGraphFont, kGraphFontCount> Fonts;  // in the stored order (GraphViewSettings.h)
  int GraphCount = 0;                             // 0..2: one to three graphs
  int Smoothing = 5, LabelType = 2, ZoomMode = 0, Buffer = 5, SelectedCF = 1;
  QString SubTitle, BottomTitle;
  // One-shot requests.
  bool ResetColors = false, ResetStyles = false, ResetAxes = false, ResetLabels = false;
};

}  // namespace talmik7
