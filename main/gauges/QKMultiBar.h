// The multi-bar gauge: up to 20 live values as bars on one shared 1-2-5
// scale, vertical columns (readout and title under each) or horizontal
// strips (title and readout at the left), with a primary title, a dotted
// grid, outlines of the colour bands and a set-point marker at the end of the
// grid. Between BeginUpdate and EndUpdate changes are stored without drawing,
// so that a refresh of every bar draws once.
#pragma once

#include <QImage>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "gauges/DigitalDisp.h"
#include "gauges/FrameDraw.h"
#include "gauges/PropertyTable.h"
#include "gauges/QKBarScale.h"

namespace talmik7 {

class TQKMultiBar : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = TFrameDrawBase::TNotifyEvent;
  using TMouseEvent = TFrameDrawBase::TMouseEvent;

  static constexpr int kKindVertical = 15;
  static constexpr int kKindHorizontal = 14;
  static constexpr int kMaxBars = 20;

  explicit TQKMultiBar(QWidget* owner = nullptr);
  ~TQKMultiBar() override;

  // Published, in declaration order.
  double GetCurValue(int i) const;
  void SetCurValue(int i, double v);
  double MaximumValue() const { return max_; }
  void SetMaxValue(double v);
  double MinimumValue() const { return min_; }
  void SetMinValue(double v);
  double MarkerValue() const { return marker_; }
  void SetMrkerVal(double v);
  double SizeAlarm() const { return rings_.SizeAlarm; }
  void SetSizeAlm(double x) { Store(rings_.SizeAlarm, x); }
  double SizeSelect() const { return rings_.SizeSelect; }
  void SetSizeSel(double x) { Store(rings_.SizeSelect, x); }
  double SizeMarker() const { return sizeMarker_; }
  void SetSizeMrk(double x) { Store(sizeMarker_, x); }
  // A band edge below an earlier one switches the later bands off (to the
  // scale's minimum) instead of letting bands overlap.
  double Range1() const { return range_[0]; }
  void SetRng1(double x);
  double Range2() const { return range_[1]; }
  void SetRng2(double x);
  double Range3() const { return range_[2]; }
  void SetRng3(double x);
  int NeedleSize() const { return needleSize_; }
  void SetNdlSize(int n) { Store(needleSize_, n); }
  int NumBars() const { return numBars_; }
  void SetNumBars(int n) { Store(numBars_, std::min(n, kMaxBars)); }
  const QFont& LabelValueFont() const { return labelFont_.Font; }
  void SetLblValFont(const QFont& f) { SetFont(labelFont_, f, labelFont_.Color); }
  void SetLblValFont(const QFont& f, TColor c) { SetFont(labelFont_, f, c); }
  TColor LabelValueFontColor() const { return labelFont_.Color; }
  const QFont& TitleFont() const { return titleFont_.Font; }
  void SetTtlFont(const QFont& f) { SetFont(titleFont_, f, titleFont_.Color); }
  void SetTtlFont(const QFont& f, TColor c) { SetFont(titleFont_, f, c); }
  TColor TitleFontColor() const { return titleFont_.Color; }
  const std::string& TitlePrimary() const { return titlePrimary_; }
  void SetTitle1(const std::string& s) { Store(titlePrimary_, s); }
  const std::vector<std::string>& TitleSecondary() const { return titleSecondary_; }
  void SetTitle2(const std::vector<std::string>& lines) { Store(titleSecondary_, lines); }

  TColor ColorBorder() const { return rings_.Border; }
  void SetClrBorder(TColor c) { Store(rings_.Border, c); }
  TColor ColorInside() const { return rings_.Inside; }
  void SetClrInside(TColor c) { Store(rings_.Inside, c); }
  TColor Color1() const { return color_[0]; }
  void SetClr1(TColor c) { Store(color_[0], c); }
  TColor Color2() const { return color_[1]; }
  void SetClr2(TColor c) { Store(color_[1], c); }
  TColor Color3() const { return color_[2]; }
  void SetClr3(TColor c) { Store(color_[2], c); }
  TColor Color4() const { return color_[3]; }
  void SetClr4(TColor c) { Store(color_[3], c); }
  TColor ColorTickMarks() const { return clrTicks_; }
  void SetClrTicks(TColor c) { Store(clrTicks_, c); }
  TColor ColorNeedle() const { return clrNeedle_; }
  void SetClrNdl(TColor c) { Store(clrNeedle_, c); }
  TColor ColorAlarmOn() const { return rings_.AlarmOn; }
  void SetClrAlmOn(TColor c) { Store(rings_.AlarmOn, c); }
  TColor ColorAlarmOff() const { return rings_.AlarmOff; }
  void SetClrAlmOf(TColor c) { Store(rings_.AlarmOff, c); }
  TColor ColorSelectOn() const { return rings_.SelectOn; }
  void SetClrSelOn(TColor c) { Store(rings_.SelectOn, c); }
  TColor ColorSelectOff() const { return rings_.SelectOff; }
  void SetClrSelOf(TColor c) { Store(rings_.SelectOff, c); }
  TColor MarkerColor() const { return clrMarker_; }
  void SetClrMrker(TColor c) { Store(clrMarker_, c); }

  bool ShowDigitalDisp() const { return showDigital_; }
  void SetShwDigital(bool b) { Store(showDigital_, b); }
  bool ShowSelectRing() const { return rings_.ShowSelect; }
  void SetSelectOn(bool b) { Store(rings_.ShowSelect, b); }
  bool ShowAlarmRing() const { return rings_.ShowAlarm; }
  void SetAlarmOn(bool b) { Store(rings_.ShowAlarm, b); }
  bool ShowMarker() const { return showMarker_; }
  void SetMrkerOn(bool b) { Store(showMarker_, b); }
  bool ShowRangeOutlines() const { return showOutlines_; }
  void SetShwRngLines(bool b) { Store(showOutlines_, b); }
  TBarOrient Orientation() const { return orient_; }
  void SetOrient(TBarOrient o) { Store(orient_, o); }
  TDigitalLink DigitalLink() const { return link_; }
  void SetDLink(TDigitalLink l) { Store(link_, l); }
  // The template readout: its colours and height go to every bar's readout.
  DigitalDisp& DigitalDisplay() { return display_; }
  const DigitalDisp& DigitalDisplay() const { return display_; }
  const DigitalDisp& BarDisplay(int i) const { return displays_[static_cast<std::size_t>(i)]; }
  int GetHeight() const { return std::max(20, height()); }
  void SetHeight(int h) { resize(width(), std::max(20, h)); }
  int GetWidth() const { return std::max(20, width()); }
  void SetWidth(int w) { resize(std::max(20, w), height()); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;
  int HistoryLength = TBarHistory::kLength;

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;

  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  // Streaming: setters draw nothing between BeginLoading and Loaded.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  void ReInit() { DrawBar(); }
  void Redraw7Seg(DigitalDisp& d);

  // What the last drawing computed, for owners and tests.
  const TBarScale& Scale() const { return scale_; }
  double FScaleMax() const { return scale_.ScaleMax; }
  double FScaleMin() const { return scale_.ScaleMin; }
  int FMaxPix() const { return maxPix_; }
  int FMinPix() const { return minPix_; }
  int PixelsPerStep() const { return pps_; }
  double FMinSide() const { return minSide_; }
  // The bars' extents as last drawn (along the bar: to the scale's far end).
  const std::vector<QRect>& BarRects() const { return barRects_; }
  // Pixel of a value along the bars' axis on the last drawn scale.
  int ValuePixel(double v) const;
  const QImage& Bitmap() const { return bitmap_; }
  int DrawCount() const { return draws_; }

  static const TPropTable<TQKMultiBar>& Properties();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  template <class T>
  void Store(T& field, const T& v) {
    if (field == v) return;
    field = v;
    Redraw();
  }
  bool CanDraw() const { return !updating_ && !loading_; }
  void Redraw() {
    if (CanDraw()) DrawBar();
  }
  void SetRanges(std::array<double, 3> r);
  void SetFont(TBarFont& font, const QFont& f, TColor c);
  void FontChanged(TBarFont& font);
  void TemplateChanged();
  void WMSize();

  void DrawBar();
  void PrepareReadout(DigitalDisp& d, double refSize, double value);
  int SecondaryTitleCount() const;
  void DrawVertical(QPainter& p, const TBarRect& r);
  void DrawHorizontal(QPainter& p, const TBarRect& r);
  void DrawColumn(QPainter& p, double v, int across1, int across2);
  void DrawOutlines(QPainter& p, int across1, int across2);

  std::array<double, kMaxBars> values_{};
  double max_ = 8, min_ = 0, marker_ = 2, sizeMarker_ = 0.1;
  TBarRings rings_;
  std::array<double, 3> range_{};
  int needleSize_ = 1, numBars_ = 1;
  TBarFont labelFont_, titleFont_;
  std::string titlePrimary_;
  std::vector<std::string> titleSecondary_;
  std::array<TColor, 4> color_ = {clGreen, clYellow, clRed, clRed};
  TColor clrTicks_ = clWhite, clrNeedle_ = clWhite, clrMarker_ = clWhite;
  bool showDigital_ = true, showMarker_ = true, showOutlines_ = true;
  TBarOrient orient_ = boVertical;
  TDigitalLink link_ = dlBar;
  std::array<DigitalDisp, kMaxBars> displays_;
  DigitalDisp display_;
  int averaging_ = 1;
  std::array<TBarHistory, kMaxBars> history_{};

  double digitalHeight_ = 0.07;
  double minSide_ = 0;
  TBarScale scale_;
  int maxPix_ = 0, minPix_ = 0, pps_ = 0;
  std::vector<QRect> barRects_;
  QSize scaledFor_;
  QImage bitmap_;
  bool updating_ = false, loading_ = false, drawing_ = false;
  int draws_ = 0;
};

}  // namespace talmik7
