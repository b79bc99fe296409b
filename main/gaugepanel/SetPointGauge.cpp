/*
 * Turns clicks, key presses and given values into a channel's set point. Outside edit mode these
 * commands meet in Select, which writes the channel's value, has the panel mark the gauge, updates
 * channels of the same type and refreshes the set-point box. A gauge holds two values, its own set
 * point and its marker, and callers store a new value in the one Select will read before calling
 * it. Gauges work in display units and channels in internal units, so values are converted on the
 * way between them. In edit mode Select only moves the edit selection and leaves the run
 * untouched.
 */
#include "gaugepanel/SetPointGauge.h"

#include <optional>
#include <utility>

#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "gaugepanel/GaugeDisplay.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "vcl/Format.h"

namespace talmik7::gaugepanel {

namespace {

constexpr int kGridPx = 10;  // the selection grid's cell

THWChannel* ChannelAt(TMakeRun& run, std::int32_t n) { return run.channelIndex[static_cast<std::size_t>(n)]; }

}  // namespace

TSetPointGauges::TSetPointGauges(TMakeRunPanel& panel, TMakeRun& run, const TUnitList& units,
                                 TSetPointControls& controls)
    : panel_(panel), run_(run), units_(units), controls_(controls) {}

// Integer division truncates toward zero, so 5 and -5 would both fall in cell 0; the extra -1 puts
// -5 in cell -1.
int TSetPointGauges::GridOf(int coordinate) { return coordinate < 0 ? coordinate / kGridPx - 1 : coordinate / kGridPx; }

bool TSetPointGauges::CanSelectGauge(int i) const {
  if (i < 0 || i >= panel_.GaugeCount()) return false;
  if (panel_.EditMode()) return true;
  return CarriesSetPoint(i);
}

// Ignores edit mode, unlike CanSelectGauge, so FindLoadGauge gives the same answer in both modes.
bool TSetPointGauges::CarriesSetPoint(int i) const {
  if (i < 0 || i >= panel_.GaugeCount()) return false;
  const gaugeedit::GAUGE_INFO& rec = panel_.Gauge(i);
  if (!gaugeedit::IsSetPointKind(rec.Kind) || run_.channelCount() == 0) return false;
  const std::int32_t n = run_.FindChannel(rec.ChannelId);
  return n >= 0 && (ChannelAt(run_, n)->flags & THWChannel::kFlagSetPoint) != 0;
}

// A channel that is not found or lacks the set-point flag leaves the run's present choice in
// place.
void TSetPointGauges::SetSetPointChannel(TMakeRun& run, ChannelId id) {
  const std::int32_t n = run.FindChannel(id);
  if (n >= 0 && (run.channelIndex[static_cast<std::size_t>(n)]->flags & THWChannel::kFlagSetPoint))
    run.setPointChannelId = id;
}

void TSetPointGauges::SelectGauge(int i) { Select(i, false); }

void TSetPointGauges::ClickGauge(int i) { Select(i, true); }

void TSetPointGauges::RightClickGauge(int i, double tic) {
  // The gauge controls record a left click only: the value is set here, and
  // only on a gauge that then becomes the set-point gauge.
  if (panel_.EditMode() || !CanSelectGauge(i)) return;
  // Must come before Select, which with clicked set reads this value back as the channel's set
  // point.
  panel_.SetSetPointOf(i, tic);
  Select(i, true);
}

void TSetPointGauges::Select(int i, bool clicked) {
  if (i < 0 || i >= panel_.GaugeCount()) return;
  const gaugeedit::GAUGE_INFO& rec = panel_.Gauge(i);
  QWidget* c = panel_.Control(i);
  if (panel_.EditMode()) {
    if (gaugeedit::IsRoundKind(rec.Kind))
      panel_.GaugeSelected(qobject_cast<RGauge*>(c));
    else if (rec.Kind != gaugeedit::gkPanel)
      panel_.FramedSelected(c);
    return;
  }
  if (!CanSelectGauge(i)) return;
  const std::int32_t n = run_.FindChannel(rec.ChannelId);
  SetSetPointChannel(run_, rec.ChannelId);
  if (n >= 0) {
    THWChannel* ch = ChannelAt(run_, n);
    // A clicked gauge or the present set-point gauge already holds the wanted value as its own set
    // point.
    if (clicked || c == panel_.SetPointGauge()) {
      ch->setPoint = ToInternal(units_, ch->unitType, panel_.SetPointOf(i));
    } else {
      ch->setPoint = ToInternal(units_, ch->unitType, panel_.MarkerOf(i));
      // GaugeSetPoint and BarSetPoint copy the gauge's own set point into its marker. With a
      // marker at 50 and an old click at 80, leaving this out would send 50 to the channel and
      // then move the marker to 80.
      panel_.SetSetPointOf(i, ToDisplay(units_, ch->unitType, ch->setPoint));
    }
  }
  if (gaugeedit::IsRoundKind(rec.Kind))
    panel_.GaugeSetPoint(qobject_cast<RGauge*>(c));
  else
    panel_.BarSetPoint(qobject_cast<TQKBar*>(c));
  if (n >= 0) TieSetPoints(n);
  // Reads the marker, so it has to follow the GaugeSetPoint or BarSetPoint call that sets it.
  controls_.EnableSetPointControls(FloatToStr(panel_.MarkerOf(i)));
}

// Brings the other channels of the same type into line. Tied, they take the internal value as it
// is; untied, each takes the marker of the first set-point gauge on it, and a channel without such
// a gauge keeps its set point.
void TSetPointGauges::TieSetPoints(int channel) {
  if (channel < 0 || static_cast<std::uint32_t>(channel) >= run_.channelCount()) return;
  const THWChannel* from = ChannelAt(run_, channel);
  for (std::uint32_t k = 0; k < run_.channelCount(); ++k) {
    THWChannel* ch = run_.channelIndex[k];
    if (static_cast<int>(k) == channel || !ch || ChannelType::Of(ch->id) != ChannelType::Of(from->id)) continue;
    if (panel_.GaugesTied()) {
      ch->setPoint = from->setPoint;
      continue;
    }
    for (int g = 0; g < panel_.GaugeCount(); ++g) {
      const gaugeedit::GAUGE_INFO& rec = panel_.Gauge(g);
      if (rec.ChannelId == ch->id && gaugeedit::IsSetPointKind(rec.Kind)) {
        ch->setPoint = ToInternal(units_, ch->unitType, panel_.MarkerOf(g));
        break;
      }
    }
  }
}

// Left and right walk the gauges in reading order by 10-pixel rows, up and down by columns. For
// the right key from Top 52, Left 200, a gauge at Top 57, Left 300 gets key (5, 100) and one at
// Top 120, Left 10 gets (12, -190); the first is smaller and wins.
void TSetPointGauges::MoveGaugeSelection(int key) {
  const int count = panel_.GaugeCount();
  if (count == 0) return;
  if (count == 1) {
    SelectGauge(0);
    return;
  }
  if (key < kKeyLeft || key > kKeyDown) return;
  const int d = panel_.FindGauge(panel_.EditMode() ? panel_.SelectedGauge() : panel_.SetPointGauge());
  const bool byRow = key == kKeyLeft || key == kKeyRight;
  // Left and up look for the greatest keys, right and down for the smallest:
  // s turns both into a search for the smallest.
  const int s = (key == kKeyLeft || key == kKeyUp) ? -1 : 1;
  auto primary = [&](int i) {
    const gaugeedit::GAUGE_INFO& r = panel_.Gauge(i);
    return byRow ? GridOf(r.Top) : GridOf(r.Left);
  };
  auto along = [&](int i) {
    const gaugeedit::GAUGE_INFO& r = panel_.Gauge(i);
    return byRow ? r.Left : r.Top;
  };
  // The later record wins a tie: a candidate replaces the best when it is not worse.
  auto pick = [&](auto&& candidate, auto&& secondary) {
    std::optional<std::pair<long long, long long>> best;
    int found = -1;
    for (int i = 0; i < count; ++i) {
      if (i == d || !CanSelectGauge(i) || !candidate(i)) continue;
      const std::pair<long long, long long> k{static_cast<long long>(s) * primary(i),
                                              static_cast<long long>(s) * secondary(i)};
      if (!best || k <= *best) {
        best = k;
        found = i;
      }
    }
    return found;
  };
  int found = -1;
  if (d >= 0) {
    const int pd = primary(d);
    const int ad = along(d);
    found = pick(
        [&](int i) {
          const int dp = s * (primary(i) - pd);
          // Equality admits a gauge at the very same place, which could otherwise not be reached
          // from here.
          return dp > 0 || (dp == 0 && s * (along(i) - ad) >= 0);
        },
        [&](int i) { return along(i) - ad; });
  }
  // Wraps round when nothing lies ahead, and also picks the start when no gauge is current: right
  // then gives the leftmost gauge of the top row.
  if (found < 0) found = pick([](int) { return true; }, along);
  if (found >= 0) SelectGauge(found);
}

// Record 0 is only a fallback, so callers first make sure a gauge exists and then check its kind.
int TSetPointGauges::SetPointRecord() const {
  const int i = panel_.FindGauge(panel_.SetPointGauge());
  return i >= 0 ? i : 0;
}

void TSetPointGauges::StepSetPoint(int key) {
  if (panel_.EditMode() || panel_.GaugeCount() == 0) return;
  if (key != kKeyPageUp && key != kKeyPageDown) return;
  const int i = SetPointRecord();
  const gaugeedit::GAUGE_INFO& rec = panel_.Gauge(i);
  if (!gaugeedit::IsSetPointKind(rec.Kind)) return;
  double v = panel_.SetPointOf(i);
  if (key == kKeyPageUp) {
    v += rec.Step;
    // A step past the end stops at the end: 97 plus a step of 5 on a scale to 100 gives 100, not
    // 102.
    if (v > panel_.MaximumOf(i)) v = panel_.MaximumOf(i);
  } else {
    v -= rec.Step;
    if (v < panel_.MinimumOf(i)) v = panel_.MinimumOf(i);
  }
  panel_.SetSetPointOf(i, v);
  SelectGauge(i);
}

void TSetPointGauges::SetSetPointValue(double x) {
  if (panel_.EditMode() || panel_.GaugeCount() == 0) return;
  const int i = SetPointRecord();
  if (!gaugeedit::IsSetPointKind(panel_.Gauge(i).Kind)) return;
  panel_.SetSetPointOf(i, x < panel_.MinimumOf(i) ? panel_.MinimumOf(i) : x);
  SelectGauge(i);
}

int TSetPointGauges::FindLoadGauge(ChannelId id, bool byType) const {
  for (int i = 0; i < panel_.GaugeCount(); ++i) {
    const ChannelId channel = panel_.Gauge(i).ChannelId;
    // With byType the id must itself be a bare type, since it is compared with the channel's
    // reduced id.
    const bool match = byType ? ChannelType::Of(channel) == id : channel == id;
    if (match && CarriesSetPoint(i)) return i;
  }
  return -1;
}

double TSetPointGauges::TakeGaugeSetPoint(int i) {
  const std::int32_t n = run_.FindChannel(panel_.Gauge(i).ChannelId);
  // Without a channel there is no unit to convert by, so the gauge's displayed value is returned
  // and the selection stays.
  if (n < 0) return panel_.Control(i) == panel_.SetPointGauge() ? panel_.SetPointOf(i) : panel_.MarkerOf(i);
  SelectGauge(i);
  return ChannelAt(run_, n)->setPoint;
}

// Writes to whichever value Select will read for this gauge, the own set point or the marker;
// SelectGauge then converts it back and stores it in the channel. A gauge without a channel shows
// the target unconverted.
void TSetPointGauges::PutGaugeTarget(int i, double target) {
  const std::int32_t n = run_.FindChannel(panel_.Gauge(i).ChannelId);
  const double shown = n >= 0 ? ToDisplay(units_, ChannelAt(run_, n)->unitType, target) : target;
  if (panel_.Control(i) == panel_.SetPointGauge()) {
    panel_.SetSetPointOf(i, shown);
  } else {
    panel_.SetMarkerOf(i, shown);
  }
  SelectGauge(i);
}

}  // namespace talmik7::gaugepanel
