/*
 * Keeps a panel of gauges in two parallel arrays, records_ and controls_, where one index names
 * the same gauge in both, with a logo frame and a rubber band on top. A gauge is built from a
 * record and an optional stored stream, wired so that its clicks reach events_, and then fed
 * channel values from a run. When the user has moved or sized a gauge, the handlers write its new
 * rectangle back into its record. Adding and removing children is bracketed by ClearAll before and
 * Initialize after, and whatever changes one array must change the other in the same way.
 */
#include "gaugepanel/MakeRunPanel.h"

#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <utility>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "gaugeedit/GaugeStreams.h"
#include "gaugepanel/GaugeDisplay.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/GaugeLabel.h"
#include "gauges/GaugeLimits.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/Colors.h"
#include "vcl/Fonts.h"
#include "vcl/Pictures.h"

namespace talmik7::gaugepanel {

namespace {

// Logo picture sizes: step n of 0..7.
constexpr int kLogoWidth0 = 240, kLogoWidthStep = 80, kLogoHeightAt800 = 124;
// The flag runs from 140 pixels wide at step 0 to 420 at step 7, the logo from 240 to 800, so the
// last step of each is the width its height constant refers to.
constexpr int kFlagWidth0 = 140, kFlagWidthStep = 40, kFlagHeightAt420 = 229;

// The panel dimension the logo follows and its step rule: tall panels go by
// width, wide ones by height.
struct LogoRule {
  // Below low the first step applies and above high the last; in between, each further `step`
  // pixels moves one step up.
  int low, high, step;
};
// Both rules reach the last step exactly at their high end: (1600 - 480) / 160 = 7 and (1200 -
// 360) / 120 = 7.
constexpr LogoRule kByWidth{480, 1600, 160};
constexpr LogoRule kByHeight{360, 1200, 120};

// The kind a new label takes.
constexpr const char* kNewLabelCaption = "Label";
constexpr const char* kNewLabelFace = "Arial";
constexpr int kLabelMinPx = 10;
// A readout's title is a label at most this far above (or into) its top edge
// and over at least half of the narrower of the two: the shipped template
// leaves 2 pixels, and a panel scaled up several times a few more.
constexpr int kTitleGapPx = 10;

// The 3D-free dotted rectangle of the rubber band, above every gauge.
class TRubberBandOverlay : public QWidget {
 public:
  // Mouse events pass through to the panel, which tracks the drag itself, and without a system
  // background the gauges under the band stay visible.
  explicit TRubberBandOverlay(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("RubberBand"));
    hide();
  }

 protected:
  // Draws the outline twice, black dots and then white ones shifted along by one, so that it shows
  // on dark and light gauges alike. The rectangle is drawn one pixel short because a one-pixel pen
  // would otherwise put its right and bottom edges outside the widget.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    pen.setColor(Qt::white);
    pen.setDashOffset(1);
    p.setPen(pen);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

// The step fixes the width and the height follows in proportion: flag step 2 is 140 + 2 * 40 = 220
// wide and 220 * 229 / 420, rounded to 120, high. A choice other than 1 gives the logo, and a step
// out of range is taken as the nearer end.
QImage LogoPicture(int choice, int step) {
  step = std::clamp(step, 0, kLogoSteps - 1);
  const bool flag = choice == 1;
  const int w = flag ? kFlagWidth0 + kFlagWidthStep * step : kLogoWidth0 + kLogoWidthStep * step;
  const int h = flag ? static_cast<int>(std::lround(w * static_cast<double>(kFlagHeightAt420) / 420.0))
                     : static_cast<int>(std::lround(w * static_cast<double>(kLogoHeightAt800) / 800.0));
  QImage img(w, h, QImage::Format_RGB32);
  // A new QImage holds undefined pixels, so it is filled before the drawing, which need not cover
  // all of it.
  img.fill(Qt::black);
  QSvgRenderer svg(BuiltInPicture(flag ? TBuiltInPicture::Flag : TBuiltInPicture::Logo));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  svg.render(&p, QRectF(0, 0, w, h));
  return img;
}

// A panel counts as tall from 4:3 upward. 1024 by 768 is just tall (768 >= 768) and goes by width:
// (1024 - 480) / 160 gives step 3. 1920 by 1080 is wide and goes by height: (1080 - 360) / 120
// gives step 6.
int LogoSizeStep(int width, int height) {
  const bool tall = height >= 0.75 * width;
  const LogoRule& r = tall ? kByWidth : kByHeight;
  const int x = tall ? width : height;
  if (x < r.low) return 0;
  if (x > r.high) return kLogoSteps - 1;
  return std::min(kLogoSteps - 1, (x - r.low) / r.step);
}

TMakeRunPanel::TMakeRunPanel(TMakeRunPanelEvents& events, QWidget* parent) : TResizerPanel(parent), events_(events) {
  setObjectName(QStringLiteral("MakeRunPanel1"));
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  setPalette(pal);
  defaultFont_ = gaugeedit::RestoreDefaultGaugeFont();

  FDeleteTimer.setInterval(kDeleteDelayMs);
  // Single shot: one request to delete leads to one deletion.
  FDeleteTimer.setSingleShot(true);
  connect(&FDeleteTimer, &QTimer::timeout, this, [this] { DeleteTimerTimer(); });

  FLogoFrame = new TFrameDraw(this);
  FLogoFrame->setObjectName(QStringLiteral("LogoFrame"));
  FLogoFrame->SetTransparent(true);
  FLogoFrame->SetFullBorder(true);
  FLogoFrame->SetFullCaption(true);
  FLogoFrame->SetActive(false);
  FLogoFrame->SetCaptionColor(kCaptionColor);
  FLogoFrame->OnPaint = [this](QObject*) {
    if (QPainter* p = FLogoFrame->Canvas(); p && !logo_.isNull()) p->drawImage(0, 0, logo_);
  };
  FLogoFrame->OnExitSizeMove = [this](QObject*) { LogoResized(); };
  FLogoFrame->OnMouseDown = [this](QObject*, Qt::MouseButton, TShiftState, int, int) {
    events_.MakeRunPanel1LogoMouseDown();
  };
  // Needs FLogoFrame, since the new picture also sets the frame's size.
  LoadLogo();

  band_ = new TRubberBandOverlay(this);

  // The logo frame keeps its picture's size and only follows the panel's proportions.
  OnCanChildResize = [this](QObject* sender, bool& move, bool& resize) {
    if (sender == FLogoFrame) {
      resize = false;
      move = true;
    } else if (sender == band_) {
      // The band is a child of the panel like the gauges, but only ShowBand places it, so a panel
      // resize must leave it alone.
      move = resize = false;
    }
  };
}

TMakeRunPanel::~TMakeRunPanel() {
  FDeleteTimer.stop();
  ClearAll();
}

// Besides switching the logo frame, the flag decides whether DeleteSelected accepts a gauge. Grips
// are taken away when editing ends, so none stay behind on an inactive frame.
void TMakeRunPanel::setEditMode(bool on) {
  editMode_ = on;
  FLogoFrame->SetActive(on);
  if (!on) FLogoFrame->SetShowGrips(false);
  FLogoFrame->update();
}

void TMakeRunPanel::SetTile(const QImage& tile) {
  tile_ = tile;
  update();
}

// Minimum and maximum are both set to the picture's size, which pins the frame to it. They must
// change before resize(), which Qt holds within the limits in force: with the old ones the frame
// would keep its former size.
void TMakeRunPanel::SetLogo(const QImage& logo) {
  logo_ = logo;
  FLogoFrame->setMinimumSize(logo.size());
  FLogoFrame->setMaximumSize(logo.size());
  FLogoFrame->resize(logo.size());
  FLogoFrame->update();
}

void TMakeRunPanel::SetGaugesTied(bool on) {
  gaugesTied_ = on;
  MarkSetPoint();
}

// A round gauge is a direct child of the panel and gives null here; callers then work on the
// control itself. For the other kinds this is the frame that carries the gauge's position and
// size.
TFrameDraw* TMakeRunPanel::FrameOf(const QWidget* control) const {
  if (!control || qobject_cast<RGauge*>(const_cast<QWidget*>(control))) return nullptr;
  return qobject_cast<TFrameDraw*>(control->parentWidget());
}

// Accepts either a gauge's control or its frame, so mouse events and frame handlers can share it.
// Slots emptied by DropControl are passed over, and null or an unknown object gives -1. The index
// holds only until the next deletion, which may move a gauge to another place.
int TMakeRunPanel::FindGauge(const QObject* control) const {
  if (!control) return -1;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    const QWidget* c = controls_[i];
    if (c && (c == control || (FrameOf(c) && FrameOf(c) == control))) return static_cast<int>(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Adding and deleting.

void TMakeRunPanel::CheckConstraints(int& width, int& height, std::int32_t kind) {
  // Sizes are only ever raised. An unknown kind falls back to 50 by 50, so 30 by 80 becomes 50 by
  // 80.
  const gaugeedit::TGaugeKindInfo* k = gaugeedit::FindGaugeKind(kind);
  const int minW = k ? k->MinWidth : 50, minH = k ? k->MinHeight : 50;
  width = std::max(width, minW);
  height = std::max(height, minH);
}

// Adds a single gauge and returns its index, or -1 for an unknown kind. PlaceGauge does not call
// ClearAll and Initialize itself, so any other caller has to supply that pair.
int TMakeRunPanel::addGauge(const gaugeedit::GAUGE_INFO& rec, const TStreamComponent* stream) {
  ClearAll();
  const int k = PlaceGauge(rec, stream);
  if (k < 0) return k;
  Initialize();
  update();
  return k;
}

// Returns the new index, or -1 with nothing added when the kind is unknown. A null stream means a
// new gauge, which takes the default font and, if round, the record's limits; with a stream these
// are left to what the stream sets.
int TMakeRunPanel::PlaceGauge(const gaugeedit::GAUGE_INFO& rec, const TStreamComponent* stream) {
  const gaugeedit::TGaugeKindInfo* kind = gaugeedit::FindGaugeKind(rec.Kind);
  if (!kind) return -1;
  // A gauge lies inside the coordinates a window can have and is no larger
  // than the largest screens: a template of hostile positions or sizes is
  // brought inside them (no sum overflows, no gigabyte drawing layers).
  const auto at = [](std::int32_t v) { return std::clamp(v, -kMaxPanelCoordinate, kMaxPanelCoordinate); };
  const auto extent = [](std::int32_t v) { return std::clamp(v, 0, kMaxGaugePixels); };
  const QRect r(at(rec.Left), at(rec.Top), extent(rec.Width), extent(rec.Height));
  QWidget* control = nullptr;
  if (!kind->Framed) {
    auto* g = new RGauge(this);
    g->hide();
    // Applied before the fixed settings below, so that averaging, transparency, caption colour and
    // half mode win over stored values.
    if (stream) gaugeedit::ApplyGaugeStream(*stream, rec.Kind, g);
    // Each setter below would draw the whole dial again: it is drawn once, at the end.
    g->HoldDrawing();
    g->setMinimumSize(50, 50);
    g->UseAveraging = true;
    if (!stream) ApplyFontToGauge(defaultFont_, rec.Kind, g);
    g->setGeometry(r);
    g->SetTransparent(true);
    if (!stream) {
      g->SetMaxValue(rec.MaxValue);
      g->SetMinValue(rec.MinValue);
    }
    if (rec.Kind == gaugeedit::gkHalf) g->SetGaugeMode(gmHalf);
    g->SetSelectOn(false);
    g->SetMrkerOn(false);
    g->SetClrCaption(kCaptionColor);
    g->show();
    ConnectRound(g);
    // Drawn once it is shown (showing delivers its size: drawn before, it
    // would draw twice); a held panel draws it when the hold ends.
    if (!gaugesHeld_) g->ResumeDrawing();
    control = g;
  } else {
    auto* frame = new TFrameDraw(this);
    frame->hide();
    // Qt keeps later geometry within this minimum, so a record smaller than its kind allows still
    // gets a usable frame.
    frame->setMinimumSize(kind->MinWidth, kind->MinHeight);
    frame->setGeometry(r);
    frame->SetFullBorder(true);
    frame->SetCaptionColor(kCaptionColor);
    frame->SetActive(false);
    frame->OnExitSizeMove = [this](QObject* f) { FrameResized(f); };
    // Only these two kinds take their title label along when dragged.
    if (rec.Kind == gaugeedit::gkDigital || rec.Kind == gaugeedit::gkLED)
      frame->OnMove = [this](QObject* f) { ReadoutDragged(f); };
    control = CreateFramed(rec, frame, stream);
    frame->AlignClient(control);
    frame->setGeometry(r);
    frame->show();
  }
  // Record and control are appended together, which keeps the shared index true.
  records_.push_back(rec);
  controls_.emplace_back(control);
  // A new child is stacked above its siblings and would cover the logo.
  RaiseLogo();
  FModified = true;
  return GaugeCount() - 1;
}

// Builds the control inside its frame. Bars and multi-bars report clicks through their own
// handlers; the other kinds go through eventFilter. In each case the stream or default font comes
// first and the panel's fixed settings after it, so the fixed settings hold for stored gauges too.
QWidget* TMakeRunPanel::CreateFramed(const gaugeedit::GAUGE_INFO& rec, TFrameDraw* frame,
                                     const TStreamComponent* stream) {
  // A stored gauge reads its stream where a new one takes the default font.
  auto setUp = [&](QWidget* c) {
    if (stream)
      gaugeedit::ApplyGaugeStream(*stream, rec.Kind, c);
    else
      ApplyFontToGauge(defaultFont_, rec.Kind, c);
  };
  switch (rec.Kind) {
    case gaugeedit::gkHBar:
    case gaugeedit::gkVBar: {
      auto* b = new TQKBar(frame);
      setUp(b);
      b->UseAveraging = true;
      b->SetSelectOn(false);
      b->SetMrkerOn(false);
      if (rec.Kind == gaugeedit::gkHBar) b->SetOrient(boHorizontal);
      // The bar stands at its full length until the first value is fed.
      b->SetValue(b->MaximumValue());
      b->OnClick = [this](QObject* s) { events_.MakeRunPanel1GaugeClick(static_cast<QWidget*>(s)); };
      b->OnDblClick = [this](QObject* s) { events_.MakeRunPanel1GaugeDblClick(static_cast<QWidget*>(s)); };
      b->OnMouseUp = [this](QObject* s, Qt::MouseButton btn, TShiftState, int x, int y) {
        events_.MakeRunPanel1GaugeMouseUp(static_cast<QWidget*>(s), btn, x, y);
      };
      return b;
    }
    case gaugeedit::gkHMultiBar:
    case gaugeedit::gkVMultiBar: {
      auto* m = new TQKMultiBar(frame);
      setUp(m);
      m->UseAveraging = true;
      if (rec.Kind == gaugeedit::gkHMultiBar) m->SetOrient(boHorizontal);
      // Only the first bar is filled; the others wait for their first values.
      m->SetCurValue(0, m->MaximumValue());
      m->OnClick = [this](QObject* s) { events_.MakeRunPanel1GaugeClick(static_cast<QWidget*>(s)); };
      m->OnDblClick = [this](QObject* s) { events_.MakeRunPanel1GaugeDblClick(static_cast<QWidget*>(s)); };
      m->OnMouseUp = [this](QObject* s, Qt::MouseButton btn, TShiftState, int x, int y) {
        events_.MakeRunPanel1GaugeMouseUp(static_cast<QWidget*>(s), btn, x, y);
      };
      return m;
    }
    case gaugeedit::gkDigital: {
      auto* d = new TQKLiquidIndicator(frame);
      d->PanelSetUp([&](TQKLiquidIndicator& x) {
        if (stream) gaugeedit::ApplyGaugeStream(*stream, rec.Kind, &x);
      });
      ConnectFiltered(d);
      return d;
    }
    case gaugeedit::gkTrend: {
      auto* t = new TQKTrend(frame);
      setUp(t);
      t->UseAveraging = true;
      t->SetSelectOn(false);
      t->SetMrkerOn(false);
      // A trend starts at time zero, also when its stream is applied; FeedGauge moves the time on
      // from here.
      t->SetTimeIndex(0);
      ConnectFiltered(t);
      return t;
    }
    case gaugeedit::gkLED: {
      auto* l = new TQKLED(frame);
      if (stream) gaugeedit::ApplyGaugeStream(*stream, rec.Kind, l);
      l->UseAveraging = true;
      l->SetLedPlasticDepth(1);
      l->setMinimumSize(10, 10);
      ConnectFiltered(l);
      return l;
    }
    case gaugeedit::gkLabel: {
      auto* l = new TGaugeLabel(QString::fromLatin1(kNewLabelCaption), frame);
      l->setObjectName(QStringLiteral("GaugeLabel"));
      // The built-in face is set before setUp so that a stored stream or the default font can
      // replace it.
      l->setFont(MakeFontPt(QString::fromLatin1(kNewLabelFace), 8));
      l->setProperty("FontName", QString::fromLatin1(kNewLabelFace));
      setUp(l);
      // Alignment and wrapping come after setUp and so apply whatever the stream stored.
      l->setAlignment(Qt::AlignCenter);
      l->setWordWrap(true);
      l->setMinimumSize(kLabelMinPx, kLabelMinPx);
      ConnectFiltered(l);
      return l;
    }
    default: {  // gkPanel: a plain panel that only answers double clicks
      auto* p = new QFrame(frame);
      p->setObjectName(QStringLiteral("GaugePanel"));
      ConnectFiltered(p);
      return p;
    }
  }
}

// A round gauge has no frame, so the end of a move or resize comes from the gauge itself and goes
// to GaugeResized instead of FrameResized.
void TMakeRunPanel::ConnectRound(RGauge* g) {
  g->OnClick = [this](QObject* s) { events_.MakeRunPanel1GaugeClick(static_cast<QWidget*>(s)); };
  g->OnDblClick = [this](QObject* s) { events_.MakeRunPanel1GaugeDblClick(static_cast<QWidget*>(s)); };
  g->OnMouseUp = [this](QObject* s, Qt::MouseButton btn, TShiftState, int x, int y) {
    events_.MakeRunPanel1GaugeMouseUp(static_cast<QWidget*>(s), btn, x, y);
  };
  g->OnExitSizeMove = [this](QObject* s) { GaugeResized(s); };
}

// Gauges without click events of their own report through the panel's filter.
void TMakeRunPanel::ConnectFiltered(QWidget* control) { control->installEventFilter(this); }

// Turns Qt mouse events of a watched control into panel events. The event is always handed on to
// the base class, so reporting it here does not consume it.
bool TMakeRunPanel::eventFilter(QObject* watched, QEvent* event) {
  auto* w = qobject_cast<QWidget*>(watched);
  if (w && FindGauge(w) >= 0) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pressed_ = watched;
        break;
      case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        const QPoint at = me->position().toPoint();
        // A click needs press and release on the same control with the pointer still inside;
        // pressing on one gauge and letting go elsewhere is no click.
        const bool click = pressed_ == watched && w->rect().contains(at);
        // pressed_ is shared with the panel's own mouse handlers, so it is cleared at each release
        // and an old press cannot count later.
        pressed_ = nullptr;
        const bool plainPanel = Gauge(FindGauge(w)).Kind == gaugeedit::gkPanel;
        if (!plainPanel) {
          // For a left click the click is reported before the mouse-up; other buttons give the
          // mouse-up alone.
          if (click && me->button() == Qt::LeftButton) events_.MakeRunPanel1GaugeClick(w);
          events_.MakeRunPanel1GaugeMouseUp(w, me->button(), at.x(), at.y());
        }
        break;
      }
      case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) events_.MakeRunPanel1GaugeDblClick(w);
        break;
      default:
        break;
    }
  }
  return TResizerPanel::eventFilter(watched, event);
}

// A drawn rectangle is dropped only when both sides are too short. A long, thin one is kept and
// widened to the minimum of the kind, and becomes a gauge only if lastRectAdds_ is set.
void TMakeRunPanel::LastRectUpdate(int left, int top, int width, int height) {
  if (width < kMinRectPx && height < kMinRectPx) return;
  CheckConstraints(width, height, lastRectGauge_);
  if (lastRectAdds_) addGauge(gaugeedit::DrawnGaugeInfo(lastRectGauge_, left, top, width, height));
}

// Only notes the control and starts the wait; the gauge stays in place and in both arrays until
// DeleteTimerTimer runs. Outside edit mode nothing happens.
void TMakeRunPanel::DeleteSelected(QWidget* control) {
  if (!editMode_ || !control) return;
  FPendingDelete = control;
  FDeleteTimer.start();
  FModified = true;
}

void TMakeRunPanel::DeleteTimerTimer() {
  FDeleteTimer.stop();
  // The index is looked up now, not when deletion was asked for, because the arrays may have
  // changed during the wait. A gauge that is already gone gives -1 and ends here.
  const int i = FindGauge(FPendingDelete);
  QWidget* deleted = FPendingDelete;
  FPendingDelete = nullptr;
  if (i < 0) return;
  // Leaves an empty slot in both arrays, which the lines below close.
  DelGauge(i);
  // The former last record takes the freed place.
  const std::size_t k = static_cast<std::size_t>(i);
  // With five gauges, deleting index 1 moves index 4 there and leaves four, so an index kept for
  // the last gauge no longer fits. If the deleted one is itself last, it is copied onto itself and
  // then removed.
  records_[k] = records_.back();
  controls_[k] = controls_.back();
  records_.pop_back();
  controls_.pop_back();
  // The address can still be compared, because deleteLater destroys the widget only once control
  // is back in the event loop.
  if (FSetPointGauge == deleted || !FSetPointGauge) FSetPointGauge = nullptr;
  if (FSelectedGauge == deleted || !FSelectedGauge) FSelectedGauge = nullptr;
}

// Removes the widget but keeps the array slot, now null; the caller must close or clear it. For a
// framed gauge the frame is removed, and the control goes with it as its child.
void TMakeRunPanel::DropControl(int index) {
  QWidget* c = Control(index);
  if (c) {
    QWidget* frame = FrameOf(c);
    QWidget* gone = frame ? frame : c;
    if (auto* g = qobject_cast<RGauge*>(c)) g->ReleaseLayers();
    gone->hide();
    // Takes the widget out of the panel's children at once, so that the Initialize that follows no
    // longer finds it, while deleteLater lets an event handler still running on it finish.
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  controls_[static_cast<std::size_t>(index)] = nullptr;
}

// Drops the control only: record and empty slot remain, and the caller has to remove them, as
// DeleteTimerTimer does.
void TMakeRunPanel::DelGauge(int index) {
  if (index < 0 || index >= GaugeCount()) return;
  ClearAll();
  DropControl(index);
  Initialize();
}

void TMakeRunPanel::ClearGauges() {
  // The panel takes stock of its children once, not once a gauge.
  ClearAll();
  for (int i = 0; i < GaugeCount(); ++i) DropControl(i);
  Initialize();
  // Cleared only after the loop, which reaches the controls through these arrays.
  records_.clear();
  controls_.clear();
  FSetPointGauge = nullptr;
  FSelectedGauge = nullptr;
  // A deletion still waiting is cancelled, since its gauge is gone.
  FPendingDelete = nullptr;
  FDeleteTimer.stop();
}

// ---------------------------------------------------------------------------
// Moving and sizing.

void TMakeRunPanel::RecordGeometry(int index, const QRect& r) {
  // For a framed gauge the rectangle is the frame's, not the control's, matching what PlaceGauge
  // does with the record.
  gaugeedit::GAUGE_INFO& g = Gauge(index);
  g.Top = r.top();
  g.Left = r.left();
  g.Width = r.width();
  g.Height = r.height();
}

// Runs when a frame's move or resize ends. The title drag is taken and reset before anything can
// return, so the next drag starts with a fresh search for a title.
void TMakeRunPanel::FrameResized(QObject* frame) {
  // A title that followed its readout is recorded where it now is.
  const TitleDrag drag = std::exchange(titleDrag_, {});
  const int i = FindGauge(frame);
  if (i < 0) return;
  auto* f = static_cast<QWidget*>(frame);
  RecordGeometry(i, f->geometry());
  RefreshSizes(f);
  // The title is recorded only if it travelled with this very frame.
  if (drag.readout == f && drag.title) {
    if (const int t = FindGauge(drag.title); t >= 0) {
      RecordGeometry(t, drag.title->geometry());
      RefreshSizes(drag.title);
    }
  }
  RaiseLogo();
  FModified = true;
}

// Called for each move of a readout's frame; shifts the title by the same distance.
void TMakeRunPanel::ReadoutDragged(QObject* frame) {
  auto* f = qobject_cast<TFrameDrawBase*>(frame);
  if (!f || !f->Dragging()) return;  // a panel resize moves every gauge itself
  const QRect start = f->DragStartGeometry();
  // First move of a drag: the title is looked for once, against the place where the readout
  // started, since it has already moved by now. The readout is remembered even when no title is
  // found, so the search is not repeated at every move.
  if (titleDrag_.readout != f) {
    titleDrag_ = {f, nullptr, {}};
    const int t = TitleOf(FindGauge(f), start);
    if (t < 0) return;
    titleDrag_.title = FrameOf(Control(t));
    titleDrag_.titleStart = titleDrag_.title->pos();
  }
  // Worked out from the start positions, so no error builds up. A readout dragged from (100, 200)
  // to (130, 190) takes a title that began at (100, 180) to (130, 170).
  if (titleDrag_.title) titleDrag_.title->move(titleDrag_.titleStart + (f->pos() - start.topLeft()));
}

// Returns the index of the label nearest to the top edge of `at`, or -1. Where two labels are
// equally near, the lower index wins.
int TMakeRunPanel::TitleOf(int readout, const QRect& at) const {
  if (readout < 0) return -1;
  const ChannelId channel = Gauge(readout).ChannelId;
  int best = -1, bestGap = 0;
  for (int i = 0; i < GaugeCount(); ++i) {
    if (Gauge(i).Kind != gaugeedit::gkLabel || !FrameOf(Control(i))) continue;
    // A label that names another channel is not this readout's title.
    const ChannelId named = Gauge(i).ChannelId;
    // Channels are compared only when both are set; a label without one can be the title of any
    // readout.
    if (named != ChannelType::None && channel != ChannelType::None && named != channel) continue;
    const QRect l = FrameOf(Control(i))->geometry();
    // QRect's bottom() is the last row inside, hence the + 1: a label with top 78 and height 20
    // ends at 97, and against a readout at 100 the gap is 2.
    const int gap = std::abs(at.top() - (l.bottom() + 1));
    const int overlap = std::min(l.right(), at.right()) - std::max(l.left(), at.left()) + 1;
    // A label over columns 50 to 149 and a readout over 100 to 299 share 50 columns; twice that is
    // the label's width of 100, so it just passes.
    if (gap > kTitleGapPx || 2 * overlap < std::min(l.width(), at.width())) continue;
    if (best < 0 || gap < bestGap) {
      best = i;
      bestGap = gap;
    }
  }
  return best;
}

// The round gauge's counterpart of FrameResized: the gauge carries its own geometry and has no
// title to follow it.
void TMakeRunPanel::GaugeResized(QObject* gauge) {
  const int i = FindGauge(gauge);
  if (i < 0) return;
  auto* g = static_cast<QWidget*>(gauge);
  RecordGeometry(i, g->geometry());
  RefreshSizes(g);
  RaiseLogo();
  FModified = true;
}

// ---------------------------------------------------------------------------
// Feeding.

namespace {

// The value of an id in the run: no reading without a run (nothing is
// connected), 0 for id 0, the live value when the channel is active (no
// reading before its first), nothing when it is not.
bool ValueOf(const TMakeRun* run, ChannelId id, double& v) {
  if (!run) {
    v = THWChannel::kNoReading;
    return true;
  }
  if (id == ChannelType::None) {
    v = 0.0;
    return true;
  }
  const std::int32_t n = run->FindChannel(id);
  // On false FeedGauge sets nothing, so the gauge goes on showing its last value.
  if (n < 0) return false;
  v = run->channelIndex[static_cast<std::size_t>(n)]->value;
  return true;
}

}  // namespace

void TMakeRunPanel::UpdateGauges(const TMakeRun& run, int timerMs) {
  for (int i = 0; i < GaugeCount(); ++i) {
    const gaugeedit::GAUGE_INFO& rec = Gauge(i);
    QWidget* c = Control(i);
    if (!c) continue;
    FeedGauge(rec, c, &run, timerMs);
  }
}

// The flag reaches beyond the dials present now: PlaceGauge leaves dials it adds meanwhile held as
// well, until ResumeGaugeDrawing.
void TMakeRunPanel::HoldGaugeDrawing() {
  gaugesHeld_ = true;
  for (int i = 0; i < GaugeCount(); ++i)
    if (auto* g = qobject_cast<RGauge*>(Control(i))) g->HoldDrawing();
}

void TMakeRunPanel::ResumeGaugeDrawing() {
  gaugesHeld_ = false;
  for (int i = 0; i < GaugeCount(); ++i)
    if (auto* g = qobject_cast<RGauge*>(Control(i)); g && g->DrawingHeld()) g->ResumeDrawing();
}

void TMakeRunPanel::DeferDialDrawing() {
  for (int i = 0; i < GaugeCount(); ++i)
    if (auto* g = qobject_cast<RGauge*>(Control(i))) g->DeferDrawing();
}

// Draws deferred dials from index `from` until the time is used up, and returns the index to go on
// with, or -1 when the end is reached. The clock is read after each gauge, so even a zero budget
// gets one done and repeated calls finish. With ten gauges and the time gone after index 3 it
// returns 4.
int TMakeRunPanel::ResumeDialDrawingFrom(int from, std::chrono::microseconds budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  for (int i = std::max(from, 0); i < GaugeCount(); ++i) {
    if (auto* g = qobject_cast<RGauge*>(Control(i))) g->ResumeDeferred();
    if (i + 1 < GaugeCount() && std::chrono::steady_clock::now() >= until) return i + 1;
  }
  return -1;
}

// Feeds without a run, so ValueOf gives kNoReading, not 0, even for gauges with id 0. Trends still
// move on in time.
void TMakeRunPanel::ZeroGauges(int timerMs) {
  for (int i = 0; i < GaugeCount(); ++i)
    if (QWidget* c = Control(i)) FeedGauge(Gauge(i), c, nullptr, timerMs);
}

// The casts are unchecked and rely on the record's kind matching the class PlaceGauge built for
// it, which is why records_ and controls_ must never get out of step.
void TMakeRunPanel::FeedGauge(const gaugeedit::GAUGE_INFO& rec, QWidget* c, const TMakeRun* run, int timerMs) {
  double v = 0.0;
  switch (rec.Kind) {
    case gaugeedit::gkRound:
    case gaugeedit::gkHalf:
      if (ValueOf(run, rec.ChannelId, v)) static_cast<RGauge*>(c)->SetValue(v);
      break;
    case gaugeedit::gkHBar:
    case gaugeedit::gkVBar:
      if (ValueOf(run, rec.ChannelId, v)) static_cast<TQKBar*>(c)->SetValue(v);
      break;
    case gaugeedit::gkHMultiBar:
    case gaugeedit::gkVMultiBar: {
      auto* m = static_cast<TQKMultiBar*>(c);
      m->BeginUpdate();
      // Keeps j within both the bars the control has and the ids a record holds.
      const int n = std::min(m->NumBars(), gaugeedit::GAUGE_INFO::kLines);
      for (int j = 0; j < n; ++j)
        if (ValueOf(run, rec.LineIds[static_cast<std::size_t>(j)], v)) m->SetCurValue(j, v);
      m->EndUpdate();
      break;
    }
    case gaugeedit::gkDigital:
      if (ValueOf(run, rec.ChannelId, v)) static_cast<TQKLiquidIndicator*>(c)->SetCurValue(v);
      break;
    case gaugeedit::gkLED:
      if (ValueOf(run, rec.ChannelId, v)) static_cast<TQKLED*>(c)->SetCurValue(v);
      break;
    case gaugeedit::gkTrend: {
      auto* t = static_cast<TQKTrend*>(c);
      t->BeginUpdate();
      const int n = std::min(t->NumLines(), gaugeedit::GAUGE_INFO::kLines);
      for (int j = 0; j < n; ++j)
        if (ValueOf(run, rec.LineIds[static_cast<std::size_t>(j)], v)) t->SetCurValue(j, v);
      // Milliseconds to seconds: a 250 ms timer moves the trend on by 0.25. It is done inside the
      // update bracket, after the new values.
      t->SetTimeIndex(t->TimeIndex() + timerMs * 0.001);
      t->EndUpdate();
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Logo frame.

void TMakeRunPanel::SetLogoMenu(QMenu* menu) {
  // The first two menu items stand for logo choices 0 and 1, in that order; further items are left
  // alone, and a null menu only detaches the old one.
  FLogoMenu = menu;
  FLogoFrame->SetPopupMenu(menu);
  if (!menu) return;
  const QList<QAction*> items = menu->actions();
  for (int k = 0; k < std::min<int>(2, static_cast<int>(items.size())); ++k) {
    items[k]->setChecked(k == FLogoChoice);
    connect(items[k], &QAction::triggered, this, [this, k] { LogoSelect(k); });
  }
}

void TMakeRunPanel::LogoSelect(int choice) {
  // Anything other than 1 counts as 0, so the choice always fits the two menu items.
  FLogoChoice = choice == 1 ? 1 : 0;
  if (FLogoMenu) {
    const QList<QAction*> items = FLogoMenu->actions();
    if (FLogoChoice < items.size()) items[FLogoChoice]->setChecked(true);
  }
  LoadLogo();
  FModified = true;
}

void TMakeRunPanel::LoadLogo() { SetLogo(LogoPicture(FLogoChoice, FLogoSize)); }

// Keeps the stacking order: gauges, then the logo, then the rubber band while it is visible.
void TMakeRunPanel::RaiseLogo() {
  FLogoFrame->raise();
  if (band_ && band_->isVisible()) band_->raise();
}

void TMakeRunPanel::WMSize(int clientWidth, int clientHeight) {
  TResizerPanel::WMSize(clientWidth, clientHeight);
  const int n = LogoSizeStep(clientWidth, clientHeight);
  // The picture is drawn again only when its step changes. On a tall panel going from 1100 to 1130
  // pixels wide the step goes from 3 to 4; smaller changes within a step cost nothing.
  if (n == FLogoSize) return;
  FLogoSize = n;
  LoadLogo();
  // A larger picture may reach past the panel's edge, so the frame is brought back in before its
  // new size is noted.
  UpdateLogoFrame();
  RefreshSizes(FLogoFrame);
}

// The right and bottom limits come first and zero last, so a frame larger than the panel keeps its
// top left corner in view. In a panel 800 wide, a frame of 240 at x 700 moves to 560.
void TMakeRunPanel::UpdateLogoFrame() {
  int left = std::min(FLogoFrame->x(), width() - FLogoFrame->width());
  int top = std::min(FLogoFrame->y(), height() - FLogoFrame->height());
  FLogoFrame->move(std::max(0, left), std::max(0, top));
}

void TMakeRunPanel::LogoResized() {
  UpdateLogoFrame();
  RefreshSizes(FLogoFrame);
  FModified = true;
}

// ---------------------------------------------------------------------------
// Painting and the rubber band.

void TMakeRunPanel::paintEvent(QPaintEvent* e) {
  TResizerPanel::paintEvent(e);
  // Also keeps the loops below finite: they advance by the tile's size, and a step of zero would
  // never end.
  if (tile_.width() <= 0 || tile_.height() <= 0) return;
  QPainter p(this);
  for (int y = 0; y < height(); y += tile_.height())
    for (int x = 0; x < width(); x += tile_.width()) p.drawImage(x, y, tile_);
}

QRect TMakeRunPanel::RubberBand() const { return bandShown_ ? QRect(bandStart_, bandEnd_).normalized() : QRect(); }

// The corners are normalized, so dragging up or to the left works too; start and end themselves
// stay as they were.
void TMakeRunPanel::ShowBand(QPoint to) {
  bandEnd_ = to;
  bandShown_ = true;
  const QRect r = QRect(bandStart_, bandEnd_).normalized();
  band_->setGeometry(r.adjusted(0, 0, 1, 1));
  band_->show();
  band_->raise();
  band_->update();
}

// Starts a drag only when rectangle drawing is on. The band stays unshown until the mouse moves,
// so a plain click never produces a rectangle.
void TMakeRunPanel::mousePressEvent(QMouseEvent* e) {
  TResizerPanel::mousePressEvent(e);
  if (e->button() != Qt::LeftButton) return;
  pressed_ = this;
  if (!drawRect_) return;
  dragging_ = true;
  bandShown_ = false;
  bandStart_ = bandEnd_ = e->position().toPoint();
}

void TMakeRunPanel::mouseMoveEvent(QMouseEvent* e) {
  TResizerPanel::mouseMoveEvent(e);
  if (dragging_) ShowBand(e->position().toPoint());
}

// Ends a drag and reports the click, in that order. A drag that was let go inside the panel
// therefore first passes its rectangle on and then counts as a panel click as well.
void TMakeRunPanel::mouseReleaseEvent(QMouseEvent* e) {
  TResizerPanel::mouseReleaseEvent(e);
  if (e->button() != Qt::LeftButton) return;
  const bool click = pressed_ == this;
  pressed_ = nullptr;
  if (dragging_) {
    dragging_ = false;
    if (bandShown_) {
      bandShown_ = false;
      band_->hide();
      const QPoint end = e->position().toPoint();
      // Works for any drag direction: from (50, 30) to (10, 10) gives left 10, top 10, width 40
      // and height 20.
      LastRectUpdate(std::min(bandStart_.x(), end.x()), std::min(bandStart_.y(), end.y()),
                     std::abs(end.x() - bandStart_.x()), std::abs(end.y() - bandStart_.y()));
    }
  }
  if (click && rect().contains(e->position().toPoint())) events_.MakeRunPanel1Click();
}

}  // namespace talmik7::gaugepanel
