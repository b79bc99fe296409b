// The round dial gauge: a needle over a scaled dial face with a caution and
// a danger band, a set-point marker, select and alarm rings, two titles and a
// seven-segment readout. Full dials sweep from 40 to 320 degrees, half dials
// from 90 to 270 over a rectangular skirt.
//
// Angles run in degrees from the bottom of the dial (6 o'clock), clockwise on
// screen: 90 is 9 o'clock, 180 the top, 270 3 o'clock.
//
// Drawing goes into cached layers (ring, marker) so that a new value redraws
// only the needle layer, painted straight onto the window: the marker layer,
// the readout digits and the needle. The ring layer (background, rings and the dial face
// inside them) depends on the gauge's properties and size alone: gauges that
// look alike share one picture, drawn once (DialPictures below).
#pragma once

#include <QFont>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <algorithm>
#include <array>
#include <functional>
#include <list>
#include <string>
#include <utility>

#include "gauges/BandedValue.h"
#include "gauges/FrameDraw.h"
#include "gauges/G7SegDisp.h"
#include "gauges/GaugeLimits.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"
#include "vcl/PropertyTable.h"

namespace talmik7 {

enum TGaugeModeType { gmFull = 0, gmHalf = 1 };

// The sizing grips of the border ring.
enum TGaugeGrip { ggNone, ggLeft, ggTop, ggRight, ggBottom };

class RGauge;

class TNeedle {
 public:
  TNeedle();                        // without owner
  explicit TNeedle(RGauge* owner);  // owned by a gauge

  TColor Color() const { return color_; }
  TColor HubColor() const { return hubColor_; }
  TColor Accents() const { return accents_; }
  double Length() const { return length_; }
  double Width() const { return width_; }
  double HubSize() const { return hubSize_; }
  double OutRad() const { return outRad_; }
  double Angle() const { return angle_; }

  void SetNdlClr(TColor c);
  void SetMrkClr(TColor c);
  void SetHubClr(TColor c);
  void Setlength(double x);
  void Setwidth(double x);
  void Sethubsize(double x);
  void SetOutRad(double x);
  void SetNdlAngl(double a) { angle_ = a; }

  void SetCenter(int x, int y) { cx_ = x, cy_ = y; }
  void SetSize(int s) { size_ = s; }
  int Size() const { return size_; }

  void Draw(QPainter& p) const { Draw(p, color_); }
  void Draw(QPainter& p, TColor c) const;
  void DrawHub(QImage& layer) const;

  std::function<void(TNeedle*)> OnNeedleChange, OnHubChange;

  static const TPropTable<TNeedle>& Properties();

 private:
  void NeedleChanged() {
    if (OnNeedleChange) OnNeedleChange(this);
  }
  void HubChanged() {
    if (OnHubChange) OnHubChange(this);
  }

  TColor color_ = clWhite;
  TColor hubColor_ = clSilver;
  TColor accents_ = clBlue;
  double length_ = 0.5, width_ = 0.06, hubSize_ = 0.1, outRad_ = 0.375;
  double angle_ = 0;
  int cx_ = 0, cy_ = 0, size_ = 0;
};

// The ring-layer pictures drawn last, by their gauges' keys: a gauge whose
// key is kept takes the picture as it is (shared, not copied), so a panel of
// alike dials draws one. The window thread's only.
class TDialPictures {
 public:
  // Pictures no gauge may need any more are let go beyond this: a panel of
  // some forty alike 300 x 300 dials.
  static constexpr qsizetype kBudgetBytes = qsizetype{16} << 20;

  // The picture of a key (then the most recently used), or null.
  const QImage* Find(const std::string& key);
  // Keeps a picture (one larger than the budget is not kept).
  void Keep(const std::string& key, const QImage& picture);
  void Clear();
  std::size_t Count() const { return kept_.size(); }

 private:
  std::list<std::pair<std::string, QImage>> kept_;  // most recently used first
  qsizetype bytes_ = 0;
};
TDialPictures& DialPictures();

class RGauge : public QWidget {
  Q_OBJECT

 public:
  // The scale steps and their minor divisions.
  // The farthest a limit of the dial may lie from zero: with the widest
  // step a few hundred labels, and every count of steps fits an int.
  static constexpr double kLargestScaleValue = 100000.0;
  static constexpr std::array<double, 16> kSteps = {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1,   2,
                                                    5,    10,   25,   50,  100, 250, 500, 1000};
  static constexpr std::array<int, 16> kDivisions = {4, 4, 5, 4, 4, 5, 4, 4, 5, 4, 5, 5, 4, 5, 5, 4};
  static const char* LabelFormat(int stepIndex);
  static const char* ReadoutFormat(int stepIndex);
  // The quotient a / b rounded away from zero unless within 1e-5 of a whole number.
  static double rnd_div(double a, double b);
  static double round(double x) { return std::round(x); }  // half away from zero

  explicit RGauge(QWidget* owner = nullptr);
  ~RGauge() override;

  // Published, in declaration order.
  double DisplayValue() const { return value_; }
  void SetValue(double x);
  double MaximumValue() const { return max_; }
  void SetMaxValue(double x);
  double MinimumValue() const { return min_; }
  void SetMinValue(double x);
  double MarkerValue() const { return marker_; }
  void SetMrkerVal(double x);
  double SizeAlarmRing() const { return diamAlm_; }
  void SetDiamAlm(double x);
  double SizeSelectRing() const { return diamSel_; }
  void SetDiamSel(double x);
  double SizeOutDiameter() const { return diamMax_; }
  void SetDiamMax(double x);
  double SizeTickExtent() const { return diamTic_; }
  void SetDiamTic(double x);
  double SizeArcExtent() const { return diamArc_; }
  void SetDiamArc(double x);
  double SizeArcBegin() const { return diamMid_; }
  void SetDiamMid(double x);
  double SizeHalfRect() const { return hhMult_; }
  void SetHHMult(double x);
  double HiCautionBegin() const { return cautionBegin_; }
  double HiDangerEndVal() const { return scaleEnd_; }
  double LastClickVal() const { return lastClickVal_; }
  double LastClickTic() const { return lastClickTic_; }
  void SetLastClickTic(double x) { lastClickTic_ = x; }
  const QFont& LabelValueFont() const { return fonts_[0]; }
  void SetLblValFont(const QFont& f) { SetFont(0, f); }
  const QFont& TitleUpperFont() const { return fonts_[1]; }
  void SetTtlUprFont(const QFont& f) { SetFont(1, f); }
  const QFont& TitleLowerFont() const { return fonts_[2]; }
  void SetTtlLwrFont(const QFont& f) { SetFont(2, f); }
  // Text colours of the label, upper title and lower title fonts.
  TColor FontColor(int i) const { return fontColor_[static_cast<std::size_t>(i)]; }
  void SetFontColor(int i, TColor c) {
    fontColor_[static_cast<std::size_t>(i)] = c;
    FullUnlessLoading();
  }
  const std::string& TitleUpper() const { return titleUpper_; }
  void SetUpperTitle(const std::string& s);
  const std::string& TitleLower() const { return titleLower_; }
  void SetLowerTitle(const std::string& s);

  TColor ColorBackground() const { return clrBkgnd_; }
  void SetClrBkgnd(TColor c) { SetFullColor(clrBkgnd_, c); }
  TColor ColorOuterRing() const { return clrORing_; }
  void SetClrO_Rng(TColor c) { SetFullColor(clrORing_, c); }
  TColor ColorInside() const { return clrInside_; }
  void SetClrLblBk(TColor c) { SetFullColor(clrInside_, c); }
  TColor ColorHiCaution() const { return clrCaution_; }
  void SetClrHiCtn(TColor c) { SetFullColor(clrCaution_, c); }
  TColor ColorHiDanger() const { return clrDanger_; }
  void SetClrHiDgr(TColor c) { SetFullColor(clrDanger_, c); }
  TColor ColorTickMarks() const { return clrTicks_; }
  void SetClrVlTic(TColor c) { SetFullColor(clrTicks_, c); }
  TColor ColorAlarmOn() const { return clrAlmOn_; }
  void SetClrAlmOn(TColor c);
  TColor ColorAlarmOff() const { return clrAlmOff_; }
  void SetClrAlmOf(TColor c);
  TColor ColorSelectOn() const { return clrSelOn_; }
  void SetClrSelOn(TColor c);
  TColor ColorSelectOff() const { return clrSelOff_; }
  void SetClrSelOf(TColor c);
  TColor ColorCaption() const { return clrCaption_; }
  void SetClrCaption(TColor c);
  TColor ColorGrip() const { return clrGrip_; }
  void SetClrGrip(TColor c);
  TColor MarkerColor() const { return clrMarker_; }
  void SetClrMrker(TColor c);

  bool ShowHiCautionArc() const { return showCaution_; }
  void SetHiCautionArc(bool b) { SetFullBool(showCaution_, b); }
  bool ShowHiDangerArc() const { return showDanger_; }
  void SetHiDangerArc(bool b) { SetFullBool(showDanger_, b); }
  bool ShowDigitalDisp() const { return show7Seg_; }
  void SetEnable7Seg(bool b) { SetFullBool(show7Seg_, b); }
  bool AutoNeedleColor() const { return autoNeedle_; }
  void SetAutoNdlChg(bool b);
  bool ShowSelectRing() const { return selectOn_; }
  void SetSelectOn(bool b);
  bool ShowAlarmRing() const { return alarmOn_; }
  void SetAlarmOn(bool b);
  bool ShowMarker() const { return markerOn_; }
  void SetMrkerOn(bool b);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool b);
  bool Sizable() const { return sizable_; }
  void SetSizable(bool b) { SetFullBool(sizable_, b); }
  bool BorderActive() const { return borderActive_; }
  void SetBorderActive(bool b) { SetFullBool(borderActive_, b); }
  int BorderSize() const { return borderSize_; }
  void SetBSize(int b);
  bool ShowBorder() const { return showBorder_; }
  void SetShowBorder(bool b) { SetFullBool(showBorder_, b); }
  TGaugeModeType Mode() const { return mode_; }
  void SetGaugeMode(TGaugeModeType m);
  TNeedle& Needle() { return needle_; }
  const TNeedle& Needle() const { return needle_; }
  TG7SegDisp& DigitalDisplay() { return display_; }
  const TG7SegDisp& DigitalDisplay() const { return display_; }
  int GetHeight() const { return std::max(20, height()); }
  void SetHeight(int h) { resize(width(), std::clamp(h, 20, kMaxGaugePixels)); }
  int GetWidth() const { return std::max(20, width()); }
  void SetWidth(int w) { resize(std::clamp(w, 20, kMaxGaugePixels), height()); }
  int Averaging() const { return averaging_; }
  void SetAveraging(int n);
  bool UseAveraging = false;

  using TNotifyEvent = TFrameDrawBase::TNotifyEvent;
  using TMouseEvent = TFrameDrawBase::TMouseEvent;
  TNotifyEvent OnExitSizeMove, OnClick, OnDblClick;
  TMouseEvent OnMouseDown, OnMouseUp;

  // Font properties the class library streams with each font: the face name
  // as the templates give it, the character set and the height (negative:
  // character height in pixels).
  const std::string& FontName(int i) const { return fontName_[static_cast<std::size_t>(i)]; }
  void SetFontName(int i, const std::string& name);
  int FontCharset(int i) const { return fontCharset_[static_cast<std::size_t>(i)]; }
  void SetFontCharset(int i, int charset) { fontCharset_[static_cast<std::size_t>(i)] = charset; }
  int FontHeight(int i) const { return -fonts_[static_cast<std::size_t>(i)].pixelSize(); }
  void SetFontHeight(int i, int height);
  int FontStyle(int i) const;  // bits: fsBold 1, fsItalic 2, fsUnderline 4, fsStrikeOut 8
  void SetFontStyle(int i, int style);

  // Border ring, moving and sizing.
  // The region of the gauge's shape at a fraction of the full size D.
  QRegion BorderRgn(double fraction) const;
  // The hit code of a client point: a grip (HTTOP, HTRIGHT, HTBOTTOM,
  // HTLEFT), the ring (HTCAPTION, moves the gauge) or HTCLIENT; only while
  // the border is drawn.
  int ResolveHitTest(QPoint client) const;
  // Dial angle of a client point around the centre.
  double ClickAngle(QPoint client) const;
  // The nearest minor tick at or above the scale start (halves go down).
  double SnapToMinorTick(double v) const;
  // The scale's value under a client point (its angle around the centre),
  // held within the scale, and that value snapped to a minor tick: what a
  // left click there records as LastClickVal and LastClickTic.
  double ScaleValueAt(QPoint client) const;
  double ScaleTicAt(QPoint client) const { return SnapToMinorTick(ScaleValueAt(client)); }
  const QRegion& RingRegion() const { return ringRgn_; }
  const QRegion& GripRegion(TGaugeGrip g) const { return gripRgn_[static_cast<std::size_t>(g)]; }
  double BorderFraction() const { return borderFrac_; }
  bool BorderDrawn() const { return borderDrawn_; }
  TGaugeGrip DragGrip() const { return dragGrip_; }
  bool Moving() const { return moving_; }
  int MinimumSize() const { return minSize_; }
  int SkirtHeight() const { return h_; }

  // Streaming: setters draw nothing between BeginLoading and Loaded, and the
  // marker is taken as stored (a stream holds a state the gauge had).
  void BeginLoading() { loading_ = true; }
  void Loaded();
  // Setting a gauge up: the setters (and new values) draw nothing until
  // ResumeDrawing, which draws once (unlike Loaded, the font ratios stay as
  // they are). The window shows the last picture meanwhile.
  void HoldDrawing() {
    loading_ = true;
    valid_ = false;
  }
  bool DrawingHeld() const { return loading_; }
  void ResumeDrawing() {
    loading_ = false;
    DrawGauge();
  }
  void ReInit() { DrawGauge(); }
  // Several properties set over a few turns of the event loop (the ranges
  // and titles a re-arm brings): until ResumeDeferred the dial is not drawn,
  // only marked; the window shows the last picture and needle meanwhile.
  // ResumeDeferred draws once, and only when something changed.
  void DeferDrawing() { deferred_ = true; }
  bool DrawingDeferred() const { return deferred_; }
  void ResumeDeferred();
  // Lets go of the drawn layers at once (a gauge taken off its panel and
  // deleted later): the next gauges made reuse their memory. Drawn again
  // by the next full redraw.
  void ReleaseLayers() {
    layers_ = {};
    valid_ = false;
  }
  void RedrawGauge();
  void RedrawNeedle();
  void Redraw7Seg();

  double Value2Angle(double v) const;
  double Angle2Value(double a) const;
  double GetResizeArea() const { return D_ - 2.0 * borderSize_; }
  double ConvertToFullSize(double x) const { return D_ != 0 ? GetResizeArea() * x / D_ : 0; }

  // What the last redraws computed, for owners and tests.
  int StepIndex() const { return stepIndex_; }
  double ScaleStart() const { return scaleStart_; }
  double MinorStep() const {
    return kSteps[static_cast<std::size_t>(stepIndex_)] / kDivisions[static_cast<std::size_t>(stepIndex_)];
  }
  int LabelSize() const { return labelSize_; }
  bool LayersValid() const { return valid_; }
  QPoint Center() const { return {cx_, cy_}; }
  int RadiusArc() const { return rArc_; }
  int RadiusBegin() const { return rBegin_; }
  int RadiusOut() const { return rOut_; }
  int RadiusAlarm() const { return rAlarm_; }
  TColor NeedleColor() const;
  // The point at radius r and angle t around the centre.
  QPoint PointAt(double r, double t) const;
  // What the window shows: the marker layer with the readout and the needle over it.
  QImage NeedleLayer() const;
  int FullRedraws() const { return fullRedraws_; }
  int NeedleRedraws() const { return needleRedraws_; }

  // A new dial's readout, as a fraction of the dial's size: what a dial
  // stored without its own height shows, and draws.
  static constexpr double kInitialReadoutHeight = 0.1;

  static const TPropTable<RGauge>& Properties();

 protected:
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  enum Layer { kRing, kMarker };

  void SetFont(int i, const QFont& f);
  void SetFullColor(TColor& field, TColor c);
  void SetFullBool(bool& field, bool b);
  void SetClampedFull(double& field, double x);
  void FullUnlessLoading();

  void DrawGauge();
  void CalcStep();
  void DrawHiDanger(QPainter& p);
  void DrawHiCaution(QPainter& p);
  void DrawTicksLabels(QPainter& p);
  void DrawTitles(QPainter& p);
  void SetupReadout();
  void DrawDialShape(QPainter& p, double fraction) const;
  void DrawShape(QPainter& p, int r, int bottom) const;
  // The border ring's regions and whether it is drawn (hit tests use them
  // whether or not the picture is drawn anew), then its drawing.
  void LayOutBorder();
  void DrawBorder(QPainter& p) const;
  void SetWindowRegion();
  // Everything the ring layer's picture depends on, as bytes: gauges with
  // the same key share the picture.
  std::string StaticKey() const;
  // The ring layer: the shared picture of the key, or drawn (the face
  // composed into the rings through the dial's shape) and shared.
  void DrawStatic();
  QPoint ToParent(QPoint global) const;
  void WMLButtonDown(QMouseEvent* e);
  void WMMouseMove(QMouseEvent* e);
  void WMMouseUp(QMouseEvent* e);
  void WMExitSizeMove();
  void SizeFromGrip(QPoint parentPos);
  void DrawMarker();  // marker layer, then needle
  void DrawNeedle();  // the needle's angle and the readout, then repaint
  void PaintNeedleLayer(QPainter& p) const;

  // Properties.
  double value_ = 5.0, max_ = 8.0, min_ = 0.0, marker_ = 6.0;
  double diamAlm_ = 1.0, diamSel_ = 0.98, diamMax_ = 0.95, diamTic_ = 0.87, diamArc_ = 0.8, diamMid_ = 0.75,
         hhMult_ = 0.27;
  double cautionBegin_ = 0, scaleEnd_ = 9.0, lastClickVal_ = 0, lastClickTic_ = 0;
  std::array<QFont, 3> fonts_;
  std::array<double, 3> fontRatio_ = {0.075, 0.075, 0.075};
  std::array<TColor, 3> fontColor_ = {clWhite, clWhite, clWhite};
  std::array<std::string, 3> fontName_ = {"Times New Roman", "Times New Roman", "Times New Roman"};
  std::array<int, 3> fontCharset_ = {1, 1, 1};  // DEFAULT_CHARSET
  std::string titleUpper_, titleLower_;
  TColor clrBkgnd_ = clBlack, clrORing_ = clSilver, clrInside_ = clBlack, clrCaution_ = clYellow, clrDanger_ = clRed,
         clrTicks_ = clWhite, clrAlmOn_ = clRed, clrAlmOff_ = clBlack, clrSelOn_ = clWhite, clrSelOff_ = clTeal,
         clrCaption_ = clBackground, clrGrip_ = clWhite, clrMarker_ = clTeal;
  bool showCaution_ = true, showDanger_ = true, show7Seg_ = true, autoNeedle_ = true;
  bool selectOn_ = false, alarmOn_ = false, markerOn_ = true, transparent_ = false;
  bool sizable_ = false, borderActive_ = false, showBorder_ = false;
  int borderSize_ = 5;
  TGaugeModeType mode_ = gmFull;
  TNeedle needle_;
  TG7SegDisp display_;
  int averaging_ = 1;

  // Geometry and scale of the last full redraw.
  double D_ = 0;
  int cx_ = 0, cy_ = 0, rOut_ = 0, rTick_ = 0, rArc_ = 0, rBegin_ = 0, rAlarm_ = 0, penW_ = 0;
  int h_ = 0, labelSize_ = 0, labelRadius_ = 0;
  double borderFrac_ = 0;
  double scaleStart_ = 0;
  int stepIndex_ = 0;
  double startAngle_ = 40, endAngle_ = 320, cautionAngle_ = 0, dangerAngle_ = 0;

  int minSize_ = 0;

  // Border ring: the ring region without the grips and the grip regions
  // (indexed by TGaugeGrip) of the last border drawn.
  QRegion ringRgn_;
  std::array<QRegion, 5> gripRgn_;
  bool borderDrawn_ = false;

  // Drag state: the grip being dragged or a move by the ring, and the start
  // in the parent's coordinates.
  TGaugeGrip dragGrip_ = ggNone;
  bool moving_ = false;
  QPoint start_, moveFrom_;
  double R0_ = 0, K0_ = 0, Cx_ = 0, Cy_ = 0;

  std::array<QImage, 2> layers_;
  bool valid_ = false;
  bool loading_ = false;
  bool deferred_ = false;  // DeferDrawing until ResumeDeferred
  TValueHistory history_;
  int fullRedraws_ = 0, needleRedraws_ = 0;
};

}  // namespace talmik7
