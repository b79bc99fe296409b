// What the bar gauge and the multi-bar gauge share as controls: the value
// range and marker, the colour bands and their colours, the rings, the two
// gauge fonts kept in proportion to the smaller side, the readout template,
// averaging, the mouse events and the off-screen picture that paintEvent
// copies. Each gauge draws its own inside of the rings (DrawInside) and adds
// its own properties.
#pragma once

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>

#include "gauges/DigitalDisp.h"
#include "gauges/FrameDraw.h"
#include "gauges/GaugeColourRows.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKBarScale.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

class TBarGauge : public QWidget {
  Q_OBJECT

 public:
  using TNotifyEvent = TFrameDrawBase::TNotifyEvent;
  using TMouseEvent = TFrameDrawBase::TMouseEvent;

  ~TBarGauge() override;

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
  double Range2() const { return range_[1]; }
  double Range3() const { return range_[2]; }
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
  void SetHeight(int h) { resize(width(), std::clamp(h, 20, kMaxGaugePixels)); }
  int GetWidth() const { return std::max(20, width()); }
  void SetWidth(int w) { resize(std::clamp(w, 20, kMaxGaugePixels), height()); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;
  int HistoryLength = TBarHistory::kLength;

  TNotifyEvent OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;

  // Streaming: setters draw nothing between BeginLoading and Loaded, and the
  // limits, the marker and the band edges are taken as stored. A stream
  // holds a state the gauge had: the rules that keep them in order (moving
  // the other limit, holding the marker inside, pushing an edge down) made
  // that state as it changed, and run again on it in the stream's order they
  // would make another (a range of zero width grew by one).
  void BeginLoading() { loading_ = true; }
  void ReInit() { DrawBar(); }

  // What the last drawing computed, for owners and tests.
  const TBarScale& Scale() const { return scale_; }
  double FScaleMax() const { return scale_.ScaleMax; }
  double FScaleMin() const { return scale_.ScaleMin; }
  int FMaxPix() const { return maxPix_; }
  int FMinPix() const { return minPix_; }
  int PixelsPerStep() const { return pps_; }
  double FMinSide() const { return minSide_; }
  // Pixel of a value along the bar's axis on the last drawn scale.
  int ValuePixel(double v) const;
  const QImage& Bitmap() const { return bitmap_; }
  int DrawCount() const { return draws_; }

 protected:
  // The end of a stream's properties, before the class's own Loaded work.
  void EndLoading();
  // A w x h gauge whose fonts are labelPx and titlePx pixels high and whose
  // readout takes digitalHeight of the reference size.
  TBarGauge(QWidget* owner, int w, int h, int labelPx, int titlePx, double digitalHeight);

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

  template <class T>
  void Store(T& field, const T& v) {
    if constexpr (std::is_floating_point_v<T>)
      if (std::isnan(field) && std::isnan(v)) return;  // still no reading
    if (field == v) return;
    field = v;
    Redraw();
  }
  virtual bool CanDraw() const { return !loading_; }
  void Redraw() {
    if (CanDraw()) DrawBar();
  }
  void SetFont(TBarFont& font, const QFont& f, TColor c);
  void FontChanged(TBarFont& font);
  // Both fonts measured against the present size (after streaming).
  void MeasureFonts();
  void WMSize();

  // Draws the rings and hands the inside, clipped, to DrawInside.
  void DrawBar();
  virtual void DrawInside(QPainter& p, TBarRect r) = 0;
  // Sets a readout up for the present scale showing `value` at `refSize`.
  void PrepareReadout(DigitalDisp& d, double refSize, double value);
  // The colour bands and needle of one bar showing v, between across1 and
  // across2 across the bar's axis, on the last scale.
  void DrawColumn(QPainter& p, double v, int across1, int across2);

  // Property rows both gauges store, in their stream order: the limits, the
  // marker value and the ring sizes; the colours and switches; the
  // orientation, readout, size and averaging.
  template <class C>
  static void AppendLimitRows(TPropTable<C>& t, double sizeAlarm, double sizeSelect);
  template <class C>
  static void AppendFontTableRows(TPropTable<C>& t, int labelPx, int titlePx);
  template <class C>
  static TPropTable<C> ColourRows(bool showMarker);
  template <class C>
  static void AppendTailRows(TPropTable<C>& t, double digitalHeight, int h, int w);

  double max_ = 8, min_ = 0, marker_ = 2;
  TBarRings rings_;
  std::array<double, 3> range_{};
  int needleSize_ = 1;
  TBarFont labelFont_, titleFont_;
  std::array<TColor, 4> color_ = {clGreen, clYellow, clRed, clRed};
  TColor clrTicks_ = clWhite, clrNeedle_ = clWhite, clrMarker_ = clWhite;
  bool showDigital_ = true, showMarker_ = false;
  TBarOrient orient_ = boVertical;
  TDigitalLink link_ = dlBar;
  DigitalDisp display_;
  int averaging_ = 1;

  double digitalHeight_ = 0.1;
  double minSide_ = 0;
  TBarScale scale_;
  int maxPix_ = 0, minPix_ = 0, pps_ = 0;
  QSize scaledFor_;
  QImage bitmap_;
  bool loading_ = false, drawing_ = false;
  int draws_ = 0;
};

template <class C>
void TBarGauge::AppendLimitRows(TPropTable<C>& t, double sizeAlarm, double sizeSelect) {
  t.push_back(FloatProp<C>("MaximumValue", 8.0, 0.0, &C::MaximumValue, &C::SetMaxValue));
  t.push_back(FloatProp<C>("MinimumValue", 0.0, 0.0, &C::MinimumValue, &C::SetMinValue));
  t.push_back(FloatProp<C>("MarkerValue", 2.0, 0.0, &C::MarkerValue, &C::SetMrkerVal));
  t.push_back(FloatProp<C>("SizeAlarm", sizeAlarm, 0.0, &C::SizeAlarm, &C::SetSizeAlm));
  t.push_back(FloatProp<C>("SizeSelect", sizeSelect, 0.0, &C::SizeSelect, &C::SetSizeSel));
}

template <class C>
void TBarGauge::AppendFontTableRows(TPropTable<C>& t, int labelPx, int titlePx) {
  auto changed = [](C& g, TBarFont& f) { static_cast<TBarGauge&>(g).FontChanged(f); };
  AppendFontRows(
      t, "LabelValueFont", clWhite, labelPx, "Times New Roman",
      [](C& g) -> TBarFont& { return static_cast<TBarGauge&>(g).labelFont_; }, changed);
  AppendFontRows(
      t, "TitleFont", clWhite, titlePx, "Times New Roman",
      [](C& g) -> TBarFont& { return static_cast<TBarGauge&>(g).titleFont_; }, changed);
}

template <class C>
TPropTable<C> TBarGauge::ColourRows(bool showMarker) {
  TPropTable<C> t = RingColourRows<C>(clGray);
  const TPropTable<C> switches = MarkerAndSwitchRows<C>(showMarker);
  t.insert(t.end(), switches.begin(), switches.end());
  return t;
}

template <class C>
void TBarGauge::AppendTailRows(TPropTable<C>& t, double digitalHeight, int h, int w) {
  t.push_back(EnumProp<C>("Orientation", boVertical, {"boVertical", "boHorizontal"}, &C::Orientation, &C::SetOrient));
  t.push_back(EnumProp<C>("DigitalLink", dlBar, {"dlBar", "dlMarker"}, &C::DigitalLink, &C::SetDLink));
  AppendNested(t, "DigitalDisplay", TG7SegDisp::Properties(), [](C& g) -> TG7SegDisp& { return g.DigitalDisplay(); });
  SetInitial(t, "DigitalDisplay.Height", digitalHeight);
  t.push_back(IntProp<C>("Height", h, 0, &C::GetHeight, &C::SetHeight));
  t.push_back(IntProp<C>("Width", w, 0, &C::GetWidth, &C::SetWidth));
  t.push_back(IntProp<C>("Averaging", 1, 0, &C::Averaging, &C::SetAveraging));
  t.push_back(FieldBoolProp<C>("UseAveraging", false, false, &C::UseAveraging));
}

}  // namespace talmik7
