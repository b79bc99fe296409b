// The single bar gauge: one live value as a coloured column (vertical) or
// strip (horizontal) over a 1-2-5 scale, with four colour bands, needle
// lines, a set-point marker, a seven-segment readout, two titles and the
// alarm and select rings. Every change redraws the whole picture into an
// off-screen image, which paintEvent copies; a left-button release leaves
// the value under the pointer, snapped to a minor tick, in LastClickTic.
#pragma once

#include <QImage>
#include <QWidget>
#include <string>

#include "gauges/DigitalDisp.h"
#include "gauges/FrameDraw.h"
#include "gauges/PropertyTable.h"
#include "gauges/QKBarScale.h"

namespace talmik7 {

class TQKBar : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = TFrameDrawBase::TNotifyEvent;
  using TMouseEvent = TFrameDrawBase::TMouseEvent;

  static constexpr int kKindVertical = 13;
  static constexpr int kKindHorizontal = 12;

  explicit TQKBar(QWidget* owner = nullptr);
  ~TQKBar() override;

  // Published, in declaration order.
  double DisplayValue() const { return value_; }
  void SetValue(double v);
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
  double Range1() const { return range_[0]; }
  void SetRng1(double x) { Store(range_[0], x); }
  double Range2() const { return range_[1]; }
  void SetRng2(double x) { Store(range_[1], x); }
  double Range3() const { return range_[2]; }
  void SetRng3(double x) { Store(range_[2], x); }
  int NeedleSize() const { return needleSize_; }
  void SetNdlSize(int n) { Store(needleSize_, n); }
  const QFont& LabelValueFont() const { return labelFont_.Font; }
  void SetLblValFont(const QFont& f) { SetFont(labelFont_, f, labelFont_.Color); }
  void SetLblValFont(const QFont& f, TColor c) { SetFont(labelFont_, f, c); }
  TColor LabelValueFontColor() const { return labelFont_.Color; }
  const QFont& TitleFont() const { return titleFont_.Font; }
  void SetTtlFont(const QFont& f) { SetFont(titleFont_, f, titleFont_.Color); }
  void SetTtlFont(const QFont& f, TColor c) { SetFont(titleFont_, f, c); }
  TColor TitleFontColor() const { return titleFont_.Color; }
  const std::string& Title1() const { return title1_; }
  void SetTitle1(const std::string& s) { Store(title1_, s); }
  const std::string& Title2() const { return title2_; }
  void SetTitle2(const std::string& s) { Store(title2_, s); }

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
  TBarOrient Orientation() const { return orient_; }
  void SetOrient(TBarOrient o) { Store(orient_, o); }
  TDigitalLink DigitalLink() const { return link_; }
  void SetDLink(TDigitalLink l) { Store(link_, l); }
  DigitalDisp& DigitalDisplay() { return display_; }
  const DigitalDisp& DigitalDisplay() const { return display_; }
  // Never below 20 x 20 pixels.
  int GetHeight() const { return std::max(20, height()); }
  void SetHeight(int h) { resize(width(), std::max(20, h)); }
  int GetWidth() const { return std::max(20, width()); }
  void SetWidth(int w) { resize(std::max(20, w), height()); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;

  // Public state of the main window's set point.
  double LastClickTic = 0;
  int HistoryLength = TBarHistory::kLength;

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;

  // Streaming: setters draw nothing between BeginLoading and Loaded.
  void BeginLoading() { loading_ = true; }
  void Loaded();
  void ReInit() { DrawBar(); }
  void Redraw7Seg();

  // What the last drawing computed, for owners and tests.
  const TBarScale& Scale() const { return scale_; }
  double FScaleMax() const { return scale_.ScaleMax; }
  double FScaleMin() const { return scale_.ScaleMin; }
  int FMaxPix() const { return maxPix_; }
  int FMinPix() const { return minPix_; }
  int PixelsPerStep() const { return pps_; }
  double FMinSide() const { return minSide_; }
  double LabelFontRatio() const { return labelFont_.Ratio; }
  double TitleFontRatio() const { return titleFont_.Ratio; }
  // Pixel of a value along the bar's axis on the last drawn scale.
  int ValuePixel(double v) const;
  // The lines Title1 was wrapped into at the last vertical drawing.
  const QStringList& Title1Lines() const { return title1Lines_; }
  const QImage& Bitmap() const { return bitmap_; }
  int DrawCount() const { return draws_; }
  // Takes a left-button release at a point of the control, as the window
  // system would deliver it.
  void ClickAt(QPoint p);

  static const TPropTable<TQKBar>& Properties();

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
  void Redraw() {
    if (!loading_) DrawBar();
  }
  void SetFont(TBarFont& font, const QFont& f, TColor c);
  void FontChanged(TBarFont& font);
  void WMSize();
  void LeftButtonUp(QPoint p);

  void DrawBar();
  void PrepareReadout(double refSize);
  void DrawVertical(QPainter& p, TBarRect r);
  void DrawHorizontal(QPainter& p, TBarRect r);
  void DrawVScale(QPainter& p, const TBarRect& r);

  double value_ = 0, max_ = 8, min_ = 0, marker_ = 2;
  TBarRings rings_;
  std::array<double, 3> range_{};
  int needleSize_ = 1;
  TBarFont labelFont_, titleFont_;
  std::string title1_, title2_;
  std::array<TColor, 4> color_ = {clGreen, clYellow, clRed, clRed};
  TColor clrTicks_ = clWhite, clrNeedle_ = clWhite, clrMarker_ = clWhite;
  bool showDigital_ = true, showMarker_ = false;
  TBarOrient orient_ = boVertical;
  TDigitalLink link_ = dlBar;
  DigitalDisp display_;
  int averaging_ = 1;
  TBarHistory history_;

  double digitalHeight_ = 0.1;
  double minSide_ = 0;
  TBarScale scale_;
  int maxPix_ = 0, minPix_ = 0, pps_ = 0;
  QSize scaledFor_;
  QStringList title1Lines_;
  QImage bitmap_;
  bool loading_ = false, drawing_ = false;
  int draws_ = 0;
};

}  // namespace talmik7
