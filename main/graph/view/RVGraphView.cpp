// The graph control: its view record's setters. Each stores a changed value
// and redraws as much as that value needs; SetView takes a whole record with
// one redraw at its end.
#include <algorithm>

#include "graph/view/PanelButton.h"
#include "graph/view/RVGraph.h"

namespace talmik7 {

// The setters below report here what their change needs. Inside a batch only the strongest need is
// kept: Draw, ReInit, Draw leaves ReInit. That relies on TViewChange listing its values in rising
// order, with None lowest.
void TRVGraph::ViewChanged(TViewChange need) {
  if (batching_) {
    pending_ = std::max(pending_, need);
    return;
  }
  // A request made while redrawing is not allowed is dropped here, not kept in pending_. None
  // passes through and draws nothing.
  if (!RedrawAllowed()) return;
  if (need == TViewChange::ReInit)
    ReInit();
  else if (need == TViewChange::Draw)
    DrawGraph();
}

// Runs a whole record through the ordinary setters with batching_ on, so each still does its own
// side work, such as the palette or the button colours, while the redraws are gathered in
// pending_.
void TRVGraph::SetView(const TGraphViewState& v) {
  // Remembers whether this call opened the batch. A nested call finds batching_ already set,
  // leaves it set and returns before the redraw, so only the outermost call draws.
  const bool outer = !batching_;
  batching_ = true;
  SetReadOnly(v.ReadOnly);
  SetDisplayCorrectionFactor(v.DisplayCorrectionFactor);
  SetDisplaySmoothing(v.DisplaySmoothing);
  SetShowBanner(v.ShowBanner);
  SetShowGraphBmp(v.ShowGraphBmp);
  SetShowTickMarks(v.ShowTickarks);
  SetShowShadow(v.ShowShadow);
  SetShowIdent(v.ShowIdent);
  SetShowAFRBaseline(v.ShowAFRBaseline);
  // Fonts before colours: a colour that changes passes on to its font.
  SetAxisLabelFont(v.AxisLabelFont);
  SetMainTitleFont(v.MainTitleFont);
  SetSubTitleFont(v.SubTitleFont);
  SetBottomTitleFont(v.BottomTitleFont);
  SetCursorFont(v.CursorFont);
  SetMultiLabelFont(v.MultiLabelFont);
  SetAxisBtnFont(v.AxisBtnFont);
  // A changed colour replaces the one its font has just brought in, while an unchanged colour
  // leaves the font's own colour standing. With fonts set last, the record's font colours would
  // win instead.
  SetClrAxisLabel(v.ColorAxisLabel);
  SetClrAxisScale(v.ColorAxisScale);
  SetClrSubTtl(v.ColorSubTitle);
  SetClrBottomTitle(v.ColorBottomTitle);
  SetClrMainTitle(v.ColorMainTitle);
  SetClrFade(v.ColorFade);
  SetClrGrid(v.ColorGrid);
  SetClrBkgnd(v.ColorBackground);
  SetClrBorder(v.ColorBorder);
  SetClrShadow(v.ColorShadow);
  SetClrFrames(v.ColorFrame);
  SetClrTickMarks(v.ColorTickMarks);
  SetClrGraph(v.ColorGraph);
  SetTitle(v.MainTitle);
  SetSubTitle(v.SubTitle);
  SetBtmTitle(v.BottomTitle);
  BottomLabel(v.BottomAxisLabel);
  RightLabel(v.RightAxisLabel);
  LeftLabel(v.LeftAxisLabel);
  SetBanner(v.BannerImage);
  SetWaterMark(v.BackGroundImage);
  SetZoomMode(v.ZoomMode);
  SetDisplayCoordinates(v.DisplayCoordinates);
  SetDisplayCursor(v.DisplayCursor);
  SetVerticalDrag(v.VerticalDrag);
  SetLabelType(v.LabelType);
  SetQuickMove(v.QuickMove);
  SetMagnifyer(v.Magnifyer);
  SetMinZoomMult(v.MinZoomMult);
  SetRadius(v.Radius);
  SetCrsrTitles(v.crsrTitles);
  SetCrsrTypes(v.crsrTypes);
  SetCursorPen(v.CursorPen);
  SetEggMode(v.EggMode);
  if (!outer) return;
  // The flag must fall before ViewChanged runs, or the request would only be stored again. The
  // exchange resets pending_ to None, so the next batch starts empty; if no setter reported a
  // change, None is passed and nothing is drawn.
  batching_ = false;
  ViewChanged(std::exchange(pending_, TViewChange::None));
}

// ---- texts ----

void TRVGraph::SetTitle(const QString& v) {
  // The redraw hangs on the result of Assign, so setting the text already shown asks for nothing.
  // The setters below follow the same pattern.
  if (Assign(MainTitle, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetSubTitle(const QString& v) {
  if (Assign(SubTitle, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetBtmTitle(const QString& v) {
  if (Assign(BottomTitle, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::LeftLabel(const QString& v) {
  if (Assign(LeftAxisLabel, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::RightLabel(const QString& v) {
  if (Assign(RightAxisLabel, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::BottomLabel(const QString& v) {
  if (Assign(BottomAxisLabel, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetIDLabel(int n, const QString& v) {
  // There are three labels, 0 to 2, and other numbers are ignored.
  if (n < 0 || n > 2) return;
  // These texts live in Data and are stored through its own SetIDLabel, so the test for a change
  // is made by hand here instead of by Assign.
  if (Data->IDLabels[static_cast<std::size_t>(n)] == v) return;
  Data->SetIDLabel(n, v, this);
  ViewChanged(TViewChange::Draw);
}

// ---- display switches ----

void TRVGraph::SetShowBanner(bool v) {
  if (Assign(ShowBanner, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetShowGraphBmp(bool v) {
  if (Assign(ShowGraphBmp, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetShowTickMarks(bool v) {
  if (Assign(ShowTickarks, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetShowShadow(bool v) {
  if (Assign(ShowShadow, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetShowIdent(bool v) {
  if (Assign(ShowIdent, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetDisplayCorrectionFactor(bool v) {
  if (Assign(DisplayCorrectionFactor, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetDisplaySmoothing(bool v) {
  if (Assign(DisplaySmoothing, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetBanner(const QImage& img) {
  if (Assign(BannerImage, img)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetWaterMark(const QImage& img) {
  if (Assign(BackGroundImage, img)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetRadius(int v) {
  if (Assign(Radius, v)) ViewChanged(TViewChange::Draw);
}
// The picture behind the data is made by ReInit.
void TRVGraph::SetEggMode(bool v) {
  // This needs the stronger request, since a plain Draw would not make that picture again.
  if (Assign(EggMode, v)) ViewChanged(TViewChange::ReInit);
}

// ---- the mouse, the cursor and the boxes ----

// Both only change what the mouse does next.
void TRVGraph::SetZoomMode(TZoomModeType m) { Assign(ZoomMode, m); }
void TRVGraph::SetVerticalDrag(bool v) { Assign(VerticalDrag, v); }
// Read when the magnifier is next drawn.
void TRVGraph::SetMinZoomMult(float v) { Assign(MinZoomMult, v); }
void TRVGraph::SetDisplayCoordinates(bool v) {
  if (Assign(DisplayCoordinates, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetDisplayCursor(bool v) {
  if (Assign(DisplayCursor, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetCrsrTitles(bool v) {
  if (Assign(crsrTitles, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetCrsrTypes(bool v) {
  if (Assign(crsrTypes, v)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetCursorPen(const TPen& pen) {
  if (Assign(CursorPen, pen)) ViewChanged(TViewChange::Draw);
}
// The drawing pass shows or hides the magnifier with the cursor.
void TRVGraph::SetMagnifyer(bool v) {
  if (Assign(Magnifyer, v)) ViewChanged(TViewChange::Draw);
}
// The quick-move box is redrawn by ReInit.
void TRVGraph::SetQuickMove(bool v) {
  if (Assign(QuickMove, v)) ViewChanged(TViewChange::ReInit);
}

// ---- fonts ----

void TRVGraph::SetAxisLabelFont(const TGraphFont& f) {
  if (Assign(AxisLabelFont, f)) ViewChanged(TViewChange::Draw);
}
// Only the font is stored. ColorMainTitle keeps its value even when the font brings another
// colour, and SetClrMainTitle writes to the font only when ColorMainTitle itself changes. The
// other fonts that have a colour setter work the same way.
void TRVGraph::SetMainTitleFont(const TGraphFont& f) {
  if (Assign(MainTitleFont, f)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetSubTitleFont(const TGraphFont& f) {
  if (Assign(SubTitleFont, f)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetBottomTitleFont(const TGraphFont& f) {
  if (Assign(BottomTitleFont, f)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetCursorFont(const TGraphFont& f) {
  if (Assign(CursorFont, f)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetMultiLabelFont(const TGraphFont& f) {
  if (Assign(MultiLabelFont, f)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetAxisBtnFont(const TGraphFont& f) {
  if (Assign(AxisBtnFont, f)) ViewChanged(TViewChange::Draw);
}

// ---- colours ----

void TRVGraph::SetClrFade(TColor c) {
  if (Assign(ColorFade, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrBkgnd(TColor c) {
  if (Assign(ColorBackground, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrFrames(TColor c) {
  if (Assign(ColorFrame, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrGrid(TColor c) {
  if (Assign(ColorGrid, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrGraph(TColor c) {
  if (Assign(ColorGraph, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrShadow(TColor c) {
  if (Assign(ColorShadow, c)) ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrTickMarks(TColor c) {
  if (Assign(ColorTickMarks, c)) ViewChanged(TViewChange::Draw);
}
// Keeps the widget's own background in step with the border colour: the palette is copied, its
// Window role replaced and the copy set back. An unchanged colour returns before the palette is
// touched.
void TRVGraph::SetClrBorder(TColor c) {
  if (!Assign(ColorBorder, c)) return;
  QPalette pal = palette();
  pal.setColor(QPalette::Window, ToQColor(c));
  setPalette(pal);
  ViewChanged(TViewChange::Draw);
}
// The axis labels' colour is also the axis buttons' and their font's.
void TRVGraph::SetClrAxisLabel(TColor c) {
  if (!Assign(ColorAxisLabel, c)) return;
  // The font's field is written directly instead of through SetAxisBtnFont, so the change leads to
  // one redraw request at the end, not two.
  AxisBtnFont.Color = c;
  // AxisButtons may hold null slots, which are passed over.
  for (TPanelButton* b : AxisButtons)
    if (b) b->SetFontColor(c);
  ViewChanged(TViewChange::Draw);
}
// The scale colour goes to AxisLabelFont, while SetClrAxisLabel feeds AxisBtnFont. Keep the two
// pairs apart when changing either.
void TRVGraph::SetClrAxisScale(TColor c) {
  if (!Assign(ColorAxisScale, c)) return;
  AxisLabelFont.Color = c;
  ViewChanged(TViewChange::Draw);
}
// A title's colour is its font's colour.
void TRVGraph::SetClrMainTitle(TColor c) {
  if (!Assign(ColorMainTitle, c)) return;
  MainTitleFont.Color = c;
  ViewChanged(TViewChange::Draw);
}
// Works like SetClrMainTitle: the font's colour is changed before the redraw is asked for, so that
// the drawing finds both values in step.
void TRVGraph::SetClrSubTtl(TColor c) {
  if (!Assign(ColorSubTitle, c)) return;
  SubTitleFont.Color = c;
  ViewChanged(TViewChange::Draw);
}
void TRVGraph::SetClrBottomTitle(TColor c) {
  if (!Assign(ColorBottomTitle, c)) return;
  BottomTitleFont.Color = c;
  ViewChanged(TViewChange::Draw);
}

}  // namespace talmik7
