// The strip-chart gauge: up to 20 live values drawn as lines against elapsed
// seconds in a window that scrolls as time advances, with value bands, a
// set-point marker, select and alarm rings, and a row of readouts and line
// titles under the plot.
//
// Every sample is kept (up to 10,000, then the series starts again) in arrays
// allocated once with the chart, so a tick never allocates. A tick draws only
// the samples of the window: the first sample inside it is remembered and
// moved forward as the window scrolls, so the cost of a tick does not grow
// with the length of the series.
#pragma once

#include <QFont>
#include <QImage>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gauges/BandedValue.h"
#include "gauges/DigitalDisp.h"
#include "gauges/GaugeLimits.h"
#include "vcl/Colors.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

class TQKTrend : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 20;
  static constexpr int kMaxSamples = 10000;
  static constexpr int kMaxAveraging = 20;

  // A font as the chart's properties hold it: the face name of the forms,
  // a cell height in pixels and a colour.
  struct FontRecord {
    std::string Name = "Times New Roman";
    int Height = 30;
    TColor Color = clWhite;
    bool operator==(const FontRecord&) const = default;
  };

  explicit TQKTrend(QWidget* owner = nullptr);
  ~TQKTrend() override;

  // The lines and samples this chart holds at most.
  int MaxLines() const { return variant_.Lines; }
  int MaxSamples() const { return variant_.Samples; }

  // The step rule: a step of 1, 2 or 5 times a power of ten that cuts
  // [low, high] into a number of steps as close to 5 as possible; the counts
  // of steps above and below zero come back in the arguments.
  double Scale_Line(int& stepsAbove, int& stepsBelow, double low, double high);
  // Each of red, green and blue halved.
  static TColor Darken(TColor c);
  // Each of red, green and blue times factor, truncated.
  static TColor Shade(TColor c, double factor);
  static TColor DefaultLineColor(int line);

  // Feeding values.
  void SetCurValue(int line, double value);
  double GetCurValue(int line) const;
  // Every figure line `line` holds (its samples, its present value and the
  // values it averages) taken through `convert`, as when its channel's unit
  // changes: the line goes on from where it was.
  void ConvertLine(int line, const std::function<double(double)>& convert);
  double DisplayValue(int line) const { return GetCurValue(line); }
  void SetTimeIndex(double t);
  double TimeIndex() const { return timeIndex_; }
  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  // Redraws; the light chart also starts a new series at time 0.
  void ReInit();
  // New line titles, then what ReInit does, but drawn with the next paint
  // instead of now: the chart is drawn once however much changes before
  // that, and not inside the caller's event (a re-arm retitles every chart).
  void RetitleLater(const std::vector<std::string>& lines);
  // A drawing is owed to the next paint.
  bool DrawPending() const { return drawPending_; }
  bool CanDraw() const { return !updating_ && !loading_; }

  // Streaming: setters draw nothing between BeginLoading and Loaded, and the
  // limits, the marker and the band edges are taken as stored (a stream
  // holds a state the chart had; the rules that keep them in order made it).
  void BeginLoading() { loading_ = true; }
  void Loaded();

  // Published.
  double MaximumValue() const { return max_; }
  void SetMaxValue(double x);
  double MinimumValue() const { return min_; }
  void SetMinValue(double x);
  double MarkerValue() const { return marker_; }
  void SetMrkerVal(double x);
  double SizeAlarm() const { return sizeAlarm_; }
  void SetSizeAlm(double x) { SetDouble(sizeAlarm_, x); }
  double SizeSelect() const { return sizeSelect_; }
  void SetSizeSel(double x) { SetDouble(sizeSelect_, x); }
  double SizeMarker() const { return sizeMarker_; }
  void SetSizeMrk(double x) { SetDouble(sizeMarker_, x); }
  double Range1() const { return range_[0]; }
  double Range2() const { return range_[1]; }
  double Range3() const { return range_[2]; }
  void SetRng1(double x);
  void SetRng2(double x);
  void SetRng3(double x);
  // The window: the length last asked for, rounded up to whole time steps.
  double Seconds() const { return seconds_; }
  void SetSeconds(double x);
  // The length last asked for, as templates store it: the window it gives
  // is not always one that gives itself again (6.3 s gives 7 s in steps of
  // 1 s, 7 s gives 8 s in steps of 2 s), so storing the window would change
  // it with every save and load.
  double SecondsAsked() const { return secondsAsked_; }
  double Padding() const { return padding_; }
  void SetPadding(double x) { padding_ = Held(x); }
  int NeedleSize() const { return needleSize_; }
  void SetNdlSize(int n);
  int NumLines() const { return numLines_; }
  void SetNumLines(int n);
  const FontRecord& LabelValueFont() const { return fontSpec_[0]; }
  void SetLabelValueFont(const FontRecord& f) { SetFontRecord(0, f); }
  const FontRecord& TitleFont() const { return fontSpec_[1]; }
  void SetTitleFont(const FontRecord& f) { SetFontRecord(1, f); }
  const std::string& TitlePrimary() const { return title1_; }
  void SetTitle1(const std::string& s);
  const std::vector<std::string>& TitleSecondary() const { return title2_; }
  void SetTitle2(const std::vector<std::string>& lines);
  TColor ColorBorder() const { return clrBorder_; }
  void SetClrBorder(TColor c) { SetColor(clrBorder_, c); }
  TColor ColorInside() const { return clrInside_; }
  void SetClrInside(TColor c) { SetColor(clrInside_, c); }
  TColor Color1() const { return color_[0]; }
  TColor Color2() const { return color_[1]; }
  TColor Color3() const { return color_[2]; }
  TColor Color4() const { return color_[3]; }
  void SetClr1(TColor c) { SetColor(color_[0], c); }
  void SetClr2(TColor c) { SetColor(color_[1], c); }
  void SetClr3(TColor c) { SetColor(color_[2], c); }
  void SetClr4(TColor c) { SetColor(color_[3], c); }
  TColor ColorTickMarks() const { return clrTicks_; }
  void SetClrTicks(TColor c) { SetColor(clrTicks_, c); }
  TColor ColorNeedle() const { return clrNeedle_; }
  void SetClrNdl(TColor c) { SetColor(clrNeedle_, c); }
  TColor ColorAlarmOn() const { return clrAlmOn_; }
  void SetClrAlmOn(TColor c) { SetColor(clrAlmOn_, c); }
  TColor ColorAlarmOff() const { return clrAlmOff_; }
  void SetClrAlmOf(TColor c) { SetColor(clrAlmOff_, c); }
  TColor ColorSelectOn() const { return clrSelOn_; }
  void SetClrSelOn(TColor c) { SetColor(clrSelOn_, c); }
  TColor ColorSelectOff() const { return clrSelOff_; }
  void SetClrSelOf(TColor c) { SetColor(clrSelOff_, c); }
  TColor GetClrLines(int line) const;
  void SetClrLines(int line, TColor c);
  TColor MarkerColor() const { return clrMarker_; }
  void SetClrMrker(TColor c) { SetColor(clrMarker_, c); }
  bool ShowDigitalDisp() const { return showDigital_; }
  void SetShwDigital(bool b) { SetBool(showDigital_, b); }
  bool ShowSelectRing() const { return showSelect_; }
  void SetSelectOn(bool b) { SetBool(showSelect_, b); }
  bool ShowAlarmRing() const { return showAlarm_; }
  void SetAlarmOn(bool b) { SetBool(showAlarm_, b); }
  bool ShowMarker() const { return showMarker_; }
  void SetMrkerOn(bool b) { SetBool(showMarker_, b); }
  bool ShowRanges() const { return showRanges_; }
  void SetShwRanges(bool b) { SetBool(showRanges_, b); }
  bool ShowDashedGrid() const { return showDashes_; }
  void SetShwDashes(bool b) { SetBool(showDashes_, b); }
  DigitalDisp& DigitalDisplay() { return *display_; }
  const DigitalDisp& DigitalDisplay() const { return *display_; }
  DigitalDisp& LineReadout(int line) { return *readouts_[static_cast<std::size_t>(line)]; }
  int GetHeight() const { return height(); }
  void SetHeight(int h) { resize(width(), std::clamp(h, 20, kMaxGaugePixels)); }
  int GetWidth() const { return width(); }
  void SetWidth(int w) { resize(std::clamp(w, 20, kMaxGaugePixels), height()); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;

  // State of the axes and the samples, for owners and tests.
  double ValueStep() const { return valueStep_; }
  double TimeStep() const { return timeStep_; }
  double AxisLow() const { return axisLow_; }
  double AxisHigh() const { return axisHigh_; }
  int ValueStepsAbove() const { return valueAbove_; }
  int ValueStepsBelow() const { return valueBelow_; }
  int TimeStepsAfter() const { return timeAfter_; }
  int TimeStepsBefore() const { return timeBefore_; }
  double FirstTick() const { return firstTick_; }
  double LastTick() const { return lastTick_; }
  double WindowStart() const { return windowStart_; }
  int StepMinor() const { return stepMinor_; }
  int SampleCount() const { return sampleCount_; }
  double SampleTime(int k) const { return times_[static_cast<std::size_t>(k)]; }
  double SampleValue(int line, int k) const {
    return values_[static_cast<std::size_t>(line) * static_cast<std::size_t>(variant_.Samples) +
                   static_cast<std::size_t>(k)];
  }
  double RefSize() const { return refSize_; }
  double LabelFontRatio() const { return fontRatio_[0]; }
  double TitleFontRatio() const { return fontRatio_[1]; }
  const QFont& LabelQFont() const { return font_[0]; }
  const QFont& TitleQFont() const { return font_[1]; }
  // Geometry of the last drawing.
  int PlotLeft() const { return plotLeft_; }
  int PlotRight() const { return plotRight_; }
  int PlotTop() const { return plotTop_; }
  int PlotBottom() const { return plotBottom_; }  // the last value tick
  int DashPhase() const { return dashPhase_; }
  // Time of each time tick drawn, left to right, and its x.
  const std::vector<double>& TickTimes() const { return tickTimes_; }
  const std::vector<int>& TickXs() const { return tickXs_; }
  // Where the last drawing put the readout row's items (readouts and line
  // titles, left to right).
  const std::vector<QRect>& LegendRects() const { return legendRects_; }
  // The band tint's image of the last drawing: no larger than the chart.
  QSize BandImageSize() const { return bandImage_.size(); }
  // Samples whose points the last drawing visited, and whether it drew lines.
  int LastDrawnSamples() const { return lastDrawnSamples_; }
  // Sample times the last search for the window's first sample looked at.
  int LastScanSteps() const { return scanSteps_; }
  // The x and y of sample k of a line in the last drawing's plot.
  QPoint SamplePoint(int line, int k) const;
  int Draws() const { return draws_; }
  const QImage& Image() const { return image_; }

  static const TPropTable<TQKTrend>& Properties();

 protected:
  // What the light variant of the chart changes: fewer lines and samples,
  // values, limits and times held in single precision, a paler band tint, a
  // series that ReInit restarts, lines clipped one pixel further right and
  // down, and a plot narrower than its labels left empty.
  struct Variant {
    int Lines = kMaxLines;
    int Samples = kMaxSamples;
    double BandShade = 0.5;  // the band tint: each of red, green and blue times this
    bool SinglePrecision = false;
    bool ReInitRestarts = false;
    int LineClipExtra = 0;  // pixels
    bool NoSwap = false;    // a plot narrower than its labels draws nothing
  };
  TQKTrend(const Variant& variant, QWidget* owner);
  double Held(double x) const { return variant_.SinglePrecision ? static_cast<double>(static_cast<float>(x)) : x; }

  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  struct Area {
    int L, T, R, B;
  };

  void SetDouble(double& field, double x);
  void SetColor(TColor& field, TColor c);
  void SetBool(bool& field, bool b);
  void SetFontRecord(int i, const FontRecord& f);
  void RedrawIfAllowed();
  void Rescale();
  void TemplateChanged();
  void FontChanged(int i);

  // The light chart's new series (ReInit).
  void Restart();
  // Draws the image and asks for a paint.
  void DrawTrend();
  // Draws the image alone.
  void Render();
  void DrawTitles(QPainter& p, Area& area);
  // A line's readout at the chart's size, range and value, drawn.
  void PrepareDigital(int line);
  void DrawDigital(QPainter& p, int line, int bottom, int left);
  void DrawScale(QPainter& p, Area area);
  void DrawRanges(QPainter& p, int bottom, int top, int left, int right);
  void DrawLines(QPainter& p, int bottom, int top, int left, int right);
  void DrawNeedle(QPainter& p, int bottom, int top, int tipX, int right);
  // The first sample index >= 1 whose time is at or after WindowStart, or
  // SampleCount when there is none.
  int FirstInWindow();
  void TextOut(QPainter& p, int x, int y, const QString& s);

  const Variant variant_;
  // Values and samples: line j's samples from j x MaxSamples on. Left
  // unset when made (up to 1.6 MB a trend, which a template of many trends
  // would fill and fault in page by page); every line's value at a sample
  // is set when the sample is taken, and only samples taken are read.
  std::array<double, kMaxLines> cur_{};
  std::unique_ptr<double[]> values_;
  std::unique_ptr<double[]> times_;
  std::array<TValueHistory, kMaxLines> history_{};
  int sampleCount_ = 0;
  double timeIndex_ = 0;
  bool timesSorted_ = true;  // every stored time at or after the one before
  int windowFirst_ = 1;      // remembered answer of FirstInWindow

  // Properties.
  double max_ = 8, min_ = 0, marker_ = 0;
  double sizeAlarm_ = 0.03, sizeSelect_ = 0.06, sizeMarker_ = 0.05;
  double initialReadoutHeight_ = 0.1;
  std::array<double, 3> range_{};
  double seconds_ = 60, secondsAsked_ = 60, padding_ = 0;
  int needleSize_ = 1, numLines_ = 1, averaging_ = 1;
  std::array<FontRecord, 2> fontSpec_;
  std::array<QFont, 2> font_;
  std::array<double, 2> fontRatio_{};
  bool fontsBound_ = true;
  std::string title1_;
  std::vector<std::string> title2_;
  TColor clrBorder_ = clSilver, clrInside_ = clBlack, clrTicks_ = clWhite, clrNeedle_ = clWhite, clrAlmOn_ = clRed,
         clrAlmOff_ = clBlack, clrSelOn_ = clWhite, clrSelOff_ = clTeal, clrMarker_ = clWhite;
  std::array<TColor, 4> color_ = {clGreen, clYellow, clRed, clRed};
  std::array<TColor, kMaxLines> lineColors_{};
  bool showDigital_ = true, showSelect_ = false, showAlarm_ = false, showMarker_ = false, showRanges_ = true,
       showDashes_ = true;
  bool updating_ = false, loading_ = false;

  // Axes.
  double axisLow_ = 0, axisHigh_ = 8, valueStep_ = 2, timeStep_ = 10;
  double windowStart_ = 0, firstTick_ = 0, lastTick_ = 60;
  int valueAbove_ = 4, valueBelow_ = 0, timeAfter_ = 6, timeBefore_ = 0;
  int valueMinor_ = 1, timeMinor_ = 1, stepMinor_ = 1;
  double refSize_ = 0;

  // Readouts.
  std::array<std::unique_ptr<DigitalDisp>, kMaxLines> readouts_;
  std::unique_ptr<DigitalDisp> display_;

  // Drawing.
  QImage image_;
  QImage bandImage_;
  std::vector<QPoint> polyline_;
  int plotLeft_ = 0, plotRight_ = 0, plotTop_ = 0, plotBottom_ = 0, dashPhase_ = 0;
  int linesBottom_ = 0;
  std::vector<double> tickTimes_;
  std::vector<int> tickXs_;
  std::vector<QRect> legendRects_;
  int lastDrawnSamples_ = 0;
  int scanSteps_ = 0;
  int linesLeft_ = 0, linesRight_ = 0;
  int draws_ = 0;
  bool drawPending_ = false;
};

}  // namespace talmik7
