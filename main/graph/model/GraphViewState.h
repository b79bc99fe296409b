// How the run-analysis graph looks and what its mouse does: the record of the
// graph's view settings (fonts, colours, titles, display switches). The
// graph keeps one; everyone else reads it with TRVGraph::View() and changes
// it through the graph's setters, which redraw as much as the change needs.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <array>

#include "Graphinfo.h"
#include "graph/model/GraphViewSettings.h"
#include "vcl/Colors.h"

namespace talmik7 {

enum TZoomModeType : int { zmZoom = 0, zmPan, zmNone };

// A font as the class library keeps it: face, size and style plus a colour.
struct TGraphFont {
  QFont Font;
  TColor Color = clBlack;
  bool operator==(const TGraphFont&) const = default;
};

struct TGraphViewState {
  // No axis channel can be changed (the axis buttons are off).
  bool ReadOnly = false;
  // The correction factor's and the smoothing's line under the titles.
  bool DisplayCorrectionFactor = true;
  bool DisplaySmoothing = true;
  bool ShowBanner = false;
  bool ShowGraphBmp = false;
  bool ShowTickarks = true;
  bool ShowShadow = true;
  bool ShowIdent = true;
  bool ShowAFRBaseline = true;
  TGraphFont AxisLabelFont, MainTitleFont, SubTitleFont, BottomTitleFont, CursorFont, MultiLabelFont, AxisBtnFont;
  TColor ColorAxisLabel = clBlack, ColorAxisScale = clBlack, ColorSubTitle = clBlack, ColorBottomTitle = clBlack,
         ColorMainTitle = clBlack, ColorFade = clBtnFace, ColorGrid = clBlack, ColorBackground = clWhite,
         ColorBorder = clBtnFace, ColorShadow = clBtnShadow, ColorFrame = clBlack, ColorTickMarks = clBlack,
         ColorGraph = clWhite;
  QString MainTitle, SubTitle, BottomTitle, BottomAxisLabel, RightAxisLabel, LeftAxisLabel;
  QImage BannerImage, BackGroundImage;
  // What dragging on a graph does.
  TZoomModeType ZoomMode = zmZoom;
  // The data coordinates under the mouse in a box of their own.
  bool DisplayCoordinates = false;
  bool DisplayCursor = false;
  bool VerticalDrag = false;
  // What the label boxes show: 0 nothing, 1 maximum values, 2 conditions,
  // 3 titles, 4 and 5 the values at the cursor (5 with the areas).
  int LabelType = 0;
  bool QuickMove = false;
  bool Magnifyer = false;
  // The magnifier shows at least this many times the data's smallest span.
  float MinZoomMult = 0.0f;
  // Corner radius of the graphs, pixels.
  int Radius = 10;
  // The cursor's labels name the run and the channel.
  bool crsrTitles = false;
  bool crsrTypes = false;
  // Width, style and colour of the vertical cursor's pen.
  TPen CursorPen;
  // Picture mode: a picture shows behind the data.
  bool EggMode = false;

  // The seven fonts in their stored order (GraphViewSettings.h names them).
  std::array<TGraphFont*, kGraphFontCount> Fonts() {
    return {&MainTitleFont, &SubTitleFont, &BottomTitleFont, &AxisLabelFont,
            &CursorFont,    &AxisBtnFont,  &MultiLabelFont};
  }
  std::array<const TGraphFont*, kGraphFontCount> Fonts() const {
    return {&MainTitleFont, &SubTitleFont, &BottomTitleFont, &AxisLabelFont,
            &CursorFont,    &AxisBtnFont,  &MultiLabelFont};
  }
};

}  // namespace talmik7
