// The gauge panel's set points and selection marks: which channels carry a
// set point, the set point, marker and range of a gauge, and the rings and
// grips that mark the set-point gauge and the selected one.
#include <algorithm>

#include "gaugepanel/MakeRunPanel.h"
#include "gauges/FrameDraw.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"

namespace talmik7::gaugepanel {

bool TMakeRunPanel::LoadChannel(ChannelId id) const {
  return std::find(FLoadChannels.begin(), FLoadChannels.end(), id) != FLoadChannels.end();
}

// None of these accessors checks the index, so callers pass 0 to GaugeCount() - 1. Control(i) is
// null once its widget is destroyed; both casts then fail and the result is 0, as for a readout.
double TMakeRunPanel::SetPointOf(int i) const {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) return g->LastClickTic();
  if (auto* b = qobject_cast<TQKBar*>(c)) return b->LastClickTic;
  return 0.0;
}

// Stores the value without moving the marker; GaugeSetPoint and BarSetPoint copy it there later.
void TMakeRunPanel::SetSetPointOf(int i, double v) {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) g->SetLastClickTic(v);
  if (auto* b = qobject_cast<TQKBar*>(c)) b->LastClickTic = v;
}

double TMakeRunPanel::MarkerOf(int i) const {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) return g->MarkerValue();
  if (auto* b = qobject_cast<TQKBar*>(c)) return b->MarkerValue();
  return 0.0;
}

void TMakeRunPanel::SetMarkerOf(int i, double v) {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) g->SetMrkerVal(v);
  if (auto* b = qobject_cast<TQKBar*>(c)) b->SetMrkerVal(v);
}

double TMakeRunPanel::MinimumOf(int i) const {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) return g->MinimumValue();
  if (auto* b = qobject_cast<TQKBar*>(c)) return b->MinimumValue();
  return 0.0;
}

double TMakeRunPanel::ScaleTicAt(int i, QPoint at) const {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) return g->ScaleTicAt(at);
  if (auto* b = qobject_cast<TQKBar*>(c)) return b->ScaleTicAt(at);
  return 0.0;
}

double TMakeRunPanel::MaximumOf(int i) const {
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) return g->MaximumValue();
  if (auto* b = qobject_cast<TQKBar*>(c)) return b->MaximumValue();
  return 0.0;
}

// The marker takes the gauge's set point before MarkSetPoint runs, because MarkSetPoint reads that
// marker and spreads it to the other gauges of the channel type.
void TMakeRunPanel::GaugeSetPoint(RGauge* g) {
  if (!g) return;
  g->raise();
  RaiseLogo();
  g->SetMrkerVal(g->LastClickTic());
  g->SetMrkerOn(true);
  g->SetSelectOn(true);
  FSetPointGauge = g;
  MarkSetPoint();
}

void TMakeRunPanel::BarSetPoint(TQKBar* b) {
  if (!b) return;
  // A bar is a child of its frame, so raising the bar itself would only reorder it inside the
  // frame.
  if (QWidget* f = FrameOf(b)) f->raise();
  RaiseLogo();
  b->SetSelectOn(true);
  b->SetMrkerVal(b->LastClickTic);
  b->SetMrkerOn(true);
  FSetPointGauge = b;
  MarkSetPoint();
}

// Sorts the round and bar gauges into two groups: those on a load channel of the set-point gauge's
// type get markers, the rest lose marker and ring. With the set-point gauge at 50 on channel
// 0x10005, a gauge on 0x20005 shares the low 16 bits; it takes 50 when gauges are tied and
// otherwise shows the marker value it already had.
void TMakeRunPanel::MarkSetPoint() {
  if (!FSetPointGauge) return;
  const int s = FindGauge(FSetPointGauge);
  const ChannelId a = s >= 0 ? Gauge(s).ChannelId : ChannelType::None;
  const double m = s >= 0 ? MarkerOf(s) : 0.0;
  for (int i = 0; i < GaugeCount(); ++i) {
    const gaugeedit::GAUGE_INFO& rec = Gauge(i);
    if (!gaugeedit::IsSetPointKind(rec.Kind)) continue;
    QWidget* c = Control(i);
    auto* g = qobject_cast<RGauge*>(c);
    auto* b = qobject_cast<TQKBar*>(c);
    if (!g && !b) continue;
    if (LoadChannel(rec.ChannelId) && ChannelType::Of(rec.ChannelId) == ChannelType::Of(a)) {
      // The ring belongs to the set-point gauge alone, so the other gauges of its type lose it
      // here.
      if (c != FSetPointGauge) g ? g->SetSelectOn(false) : b->SetSelectOn(false);
      if (rec.ChannelId == a || gaugesTied_) SetMarkerOf(i, m);
      // In edit mode the marker values above still follow, but no marker is switched on.
      if (!editMode_) {
        g ? g->SetMrkerOn(true) : b->SetMrkerOn(true);
        g ? g->ReInit() : b->ReInit();
      }
    } else {
      // Gauges that show neither marker nor ring are skipped, which spares them a needless ReInit.
      const bool shown = g ? (g->ShowMarker() || g->ShowSelectRing()) : (b->ShowMarker() || b->ShowSelectRing());
      if (shown) {
        if (g) {
          g->SetMrkerOn(false);
          g->SetSelectOn(false);
          g->ReInit();
        } else {
          b->SetMrkerOn(false);
          b->SetSelectOn(false);
          b->ReInit();
        }
      }
    }
  }
}

// Hides the markers of the whole channel type and the ring of the set-point gauge. FSetPointGauge
// and the marker values stay, so MarkSetPoint can show the markers again; the ring comes back
// through GaugeSetPoint or BarSetPoint.
void TMakeRunPanel::UnmarkSetPoint() {
  if (!FSetPointGauge) return;
  const int s = FindGauge(FSetPointGauge);
  const ChannelId a16 = s >= 0 ? ChannelType::Of(Gauge(s).ChannelId) : ChannelType::None;
  for (int i = 0; i < GaugeCount(); ++i) {
    const gaugeedit::GAUGE_INFO& rec = Gauge(i);
    if (!gaugeedit::IsSetPointKind(rec.Kind) || ChannelType::Of(rec.ChannelId) != a16) continue;
    QWidget* c = Control(i);
    if (auto* g = qobject_cast<RGauge*>(c)) {
      g->SetMrkerOn(false);
      if (c == FSetPointGauge) g->SetSelectOn(false);
      g->ReInit();
    } else if (auto* b = qobject_cast<TQKBar*>(c)) {
      b->SetMrkerOn(false);
      if (c == FSetPointGauge) b->SetSelectOn(false);
      b->ReInit();
    }
  }
}

void TMakeRunPanel::GaugeSelected(RGauge* g) {
  if (!g) return;
  g->raise();
  RaiseLogo();
  g->SetShowBorder(true);
  g->SetBorderActive(true);
  // UnmarkSelected works on FSelectedGauge, so the old selection must be cleared before the new
  // one is stored. Selecting the same gauge again skips this, or its border would vanish at once.
  if (FSelectedGauge && FSelectedGauge != g) UnmarkSelected();
  FSelectedGauge = g;
}

void TMakeRunPanel::FramedSelected(QWidget* control) {
  TFrameDraw* f = FrameOf(control);
  if (!f) return;
  f->raise();
  RaiseLogo();
  f->SetShowGrips(true);
  f->update();
  if (FSelectedGauge && FSelectedGauge != control) UnmarkSelected();
  FSelectedGauge = control;
}

// Removes only the visible marks and leaves FSelectedGauge as it was; the two callers above
// overwrite it next.
void TMakeRunPanel::UnmarkSelected() {
  const int i = FindGauge(FSelectedGauge);
  if (i < 0) return;
  QWidget* c = Control(i);
  if (auto* g = qobject_cast<RGauge*>(c)) {
    g->SetShowBorder(false);
    g->SetBorderActive(false);
    g->RedrawGauge();
  } else if (TFrameDraw* f = FrameOf(c)) {
    f->SetShowGrips(false);
    f->update();
  }
}

}  // namespace talmik7::gaugepanel
