/*
 * Carries the make-run gauges between the run's internal values and what the operator sees: units,
 * titles, scales and fonts. Titles flow from the panel loops to one gauge, then through the line
 * and title composers, and are written back to whichever widget the cast finds. Scales are worked
 * out from a copy of the run already turned into display units. The ScaleByHand mark links two
 * parts: the scale comparison sets or clears it after an edit, and the range update leaves marked
 * gauges alone. Nothing is remembered between calls, so the panel, run and units are passed in
 * each time.
 */
#include "gaugepanel/GaugeDisplay.h"

#include <QLabel>
#include <algorithm>
#include <cctype>
#include <chrono>

#include "Graphinfo.h"
#include "Hwchannel.h"
#include "Makeruninfo.h"
#include "gaugepanel/MakeRunPanel.h"
#include "gauges/Gauge.h"
#include "gauges/QKBar.h"
#include "gauges/QKLED.h"
#include "gauges/QKLiquidIndicator.h"
#include "gauges/QKMultiBar.h"
#include "gauges/QKTrend.h"
#include "vcl/Fonts.h"
#include "vcl/Numbers.h"

namespace talmik7::gaugepanel {

namespace {

constexpr std::int16_t kDefaultPlugFiring = 720;

// Null when the run does not hold the channel, so callers test the result before using it.
const THWChannel* ChannelOf(const TMakeRun& run, ChannelId id) {
  const std::int32_t n = run.FindChannel(id);
  return n < 0 ? nullptr : run.channelIndex[static_cast<std::size_t>(n)];
}

// Empty for unit type 0, an unknown type or an empty slot; the title code then leaves out the
// brackets altogether.
std::string UnitText(const TUnitList& units, std::uint32_t unitType) {
  if (unitType == 0) return {};
  const TUnit* u = UnitOf(units, unitType);
  return u ? u->shortName : std::string();
}

// Leading and trailing blanks and control characters off.
std::string Trim(const std::string& s) {
  // The comparison is made on unsigned char because, where plain char is signed, bytes above 127
  // would be negative, count as blank and be cut off the ends of UTF-8 titles.
  auto blank = [](unsigned char c) { return c <= ' '; };
  std::size_t b = 0, e = s.size();
  while (b < e && blank(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && blank(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

}  // namespace

// The unit type is the index into the list. Null covers both an index past the end and an empty
// slot, and the converters here then pass the value through without unit scaling.
const TUnit* UnitOf(const TUnitList& units, std::uint32_t unitType) {
  if (unitType >= units.size()) return nullptr;
  return units[unitType].get();
}

double ToDisplay(const TUnitList& units, std::uint32_t unitType, double internal) {
  const TUnit* u = UnitOf(units, unitType);
  double v = u ? u->ToDisplay(internal) : internal;
  // The engine speed factor comes on top of the unit's own conversion, and applies even when the
  // list has no unit for it.
  if (unitType == UnitType::EngineSpeed) v *= kRpmDisplayFactor;
  return v;
}

// A channel in the run decides with its own unit type; the channel type table is the fallback for
// an id the run lacks. A negative table entry means no unit type and must be caught before the
// cast, which would make it a huge index.
std::optional<std::uint32_t> UnitTypeOfChannel(const TMakeRun& run, ChannelId id) {
  if (const THWChannel* ch = ChannelOf(run, id)) return ch->unitType;
  const TChannelTypeInfo* type = FindChannelType(ChannelType::Of(id));
  if (type == nullptr || type->unitType < 0) return std::nullopt;
  return static_cast<std::uint32_t>(type->unitType);
}

double ToInternal(const TUnitList& units, std::uint32_t unitType, double display) {
  const TUnit* u = UnitOf(units, unitType);
  // A zero scale cannot be divided by, so such a unit is treated like a missing one. With offset
  // 32 and scale 1.8, a display value of 212 gives (212 - 32) / 1.8 = 100.
  double v = (u && u->scale != 0.0) ? (display - u->offset) / u->scale : display;
  if (unitType == UnitType::EngineSpeed) v /= kRpmDisplayFactor;
  return v;
}

// Converts in place and leaves no mark that it did, so a run must go through here once only. The
// channel values are changed through the pointers in channelIndex.
void ConvertToDisplayUnits(TMakeRun& copy, const TUnitList& units) {
  auto whole = [&](double v, std::uint32_t unitType) {
    const TUnit* u = UnitOf(units, unitType);
    return RoundToStep(u ? u->ToDisplay(v) : v, 1.0);
  };
  copy.altitude = static_cast<std::int16_t>(whole(copy.altitude, UnitType::Length));
  copy.maxSpeed = static_cast<std::int16_t>(whole(copy.maxSpeed, UnitType::Speed));
  copy.tireSpeedRating = whole(copy.tireSpeedRating, UnitType::Speed);
  const TUnit* rpm = UnitOf(units, UnitType::EngineSpeed);
  // Unlike altitude and the speeds, the redline is not rounded to a whole number.
  copy.redline = (rpm ? rpm->ToDisplay(copy.redline) : copy.redline) * kRpmDisplayFactor;
  for (THWChannel* c : copy.channelIndex) {
    if (!c) continue;
    const TUnit* u = UnitOf(units, c->unitType);
    if (u) c->value = u->ToDisplay(c->value);
    if (ChannelType::Of(c->id) == ChannelType::RPM) c->value *= kRpmDisplayFactor;
  }
}

void CheckPlugFiring(TMakeRun& run) {
  // Zero and negative values both count as not set; a positive one is kept.
  if (run.plugFiring <= 0) run.plugFiring = kDefaultPlugFiring;
}

// With default titles the old text x is ignored: "Speed" and "mph" give "Speed (mph)" for align 2
// and "(mph) Speed" otherwise. Without them x is kept and just its bracketed unit is exchanged, or
// removed when u is empty.
std::string ComposeGaugeTitle(const std::string& u, const std::string& n, std::int32_t align, bool defaultTitles,
                              bool displayUnits, const std::string& x) {
  if (defaultTitles) {
    if (displayUnits && !u.empty()) return align == 2 ? n + " (" + u + ")" : "(" + u + ") " + n;
    return n;
  }
  if (!displayUnits) return x;
  std::string t = x;
  if (align == 2) {
    // The last bracket pair is taken as the old unit, whatever it holds. "Speed (km/h)" with u
    // "mph" is cut from position 6 to 11, trimmed to "Speed", and becomes "Speed (mph)". Without
    // the cut, each update would add another unit.
    const std::size_t close = t.rfind(')');
    if (close != std::string::npos) {
      const std::size_t open = t.rfind('(', close);
      if (open != std::string::npos) t = Trim(t.erase(open, close - open + 1));
    }
    if (!u.empty()) t += " (" + u + ")";
  } else {
    // For a leading unit the first pair is replaced instead. This also finds a trailing unit left
    // from the other alignment, so "Speed (mph)" turns into "(mph) Speed".
    const std::size_t open = t.find('(');
    if (open != std::string::npos) {
      const std::size_t close = t.find(')', open);
      if (close != std::string::npos) t = Trim(t.erase(open, close - open + 1));
    }
    if (!u.empty()) t = "(" + u + ") " + t;
  }
  return t;
}

void UpdateGaugeTitle(TMakeRunPanel& panel, int index, const TMakeRun& run, const TUnitList& units,
                      const TGaugeTitleOptions& o) {
  const gaugeedit::GAUGE_INFO& rec = panel.Gauge(index);
  QWidget* c = panel.Control(index);
  if (gaugeedit::IsMultiBarKind(rec.Kind) || rec.Kind == gaugeedit::gkTrend) {
    // Every line's title at once: the gauge is set and started again once,
    // not once a line (a trend draws itself whole each time, and is drawn
    // with the next paint rather than in the caller's event).
    if (auto* m = qobject_cast<TQKMultiBar*>(c)) {
      // Starting from the present titles keeps the text of lines that have no channel in the run.
      std::vector<std::string> titles = m->TitleSecondary();
      bool any = false;
      for (int line = 0; line < gaugeedit::GAUGE_INFO::kLines; ++line)
        any |= ComposeLineTitle(panel, line, index, run, units, o, titles);
      if (any) {
        m->SetTitle2(titles);
        m->ReInit();
      }
    } else if (auto* tr = qobject_cast<TQKTrend*>(c)) {
      std::vector<std::string> titles = tr->TitleSecondary();
      bool any = false;
      for (int line = 0; line < gaugeedit::GAUGE_INFO::kLines; ++line)
        any |= ComposeLineTitle(panel, line, index, run, units, o, titles);
      if (any) tr->RetitleLater(titles);
    }
    // These kinds take their channels from LineIds, so the single-channel code below must not run
    // for them.
    return;
  }
  const THWChannel* ch = ChannelOf(run, rec.ChannelId);
  if (!ch || !c) return;
  const std::string n = ch->name, u = UnitText(units, ch->unitType);
  const std::string lower = u.empty() ? std::string() : "(" + u + ")";
  if (auto* g = qobject_cast<RGauge*>(c)) {
    // Name and unit sit in separate titles here, so each option governs its own one. With units
    // shown and no unit text, the lower title is cleared.
    if (o.DefaultTitles) g->SetUpperTitle(n);
    if (o.DisplayUnits) g->SetLowerTitle(lower);
  } else if (auto* b = qobject_cast<TQKBar*>(c)) {
    if (o.DefaultTitles) b->SetTitle1(n);
    if (o.DisplayUnits) b->SetTitle2(lower);
  } else if (auto* l = qobject_cast<QLabel*>(c); l && rec.Kind == gaugeedit::gkLabel) {
    // A label has one text for both name and unit, so its present text goes in as the base to be
    // edited.
    l->setText(QString::fromStdString(
        ComposeGaugeTitle(u, n, o.AlignUnits, o.DefaultTitles, o.DisplayUnits, l->text().toStdString())));
  }
}

// Changes one entry of titles and leaves the gauge itself alone. True means the line has a channel
// and was composed, not that its text differs.
bool ComposeLineTitle(TMakeRunPanel& panel, int line, int index, const TMakeRun& run, const TUnitList& units,
                      const TGaugeTitleOptions& o, std::vector<std::string>& titles) {
  const gaugeedit::GAUGE_INFO& rec = panel.Gauge(index);
  if (line < 0 || line >= gaugeedit::GAUGE_INFO::kLines || static_cast<std::size_t>(line) >= titles.size())
    return false;
  const THWChannel* ch = ChannelOf(run, rec.LineIds[static_cast<std::size_t>(line)]);
  if (!ch || !panel.Control(index)) return false;
  std::string& t = titles[static_cast<std::size_t>(line)];
  t = ComposeGaugeTitle(UnitText(units, ch->unitType), ch->name, o.AlignUnits, o.DefaultTitles, o.DisplayUnits, t);
  return true;
}

// For a single line: here a trend is set and started again at once, not with the next paint.
void UpdateGaugeLineTitle(TMakeRunPanel& panel, int line, int index, const TMakeRun& run, const TUnitList& units,
                          const TGaugeTitleOptions& o) {
  QWidget* c = panel.Control(index);
  if (auto* m = qobject_cast<TQKMultiBar*>(c)) {
    std::vector<std::string> titles = m->TitleSecondary();
    if (ComposeLineTitle(panel, line, index, run, units, o, titles)) {
      m->SetTitle2(titles);
      m->ReInit();
    }
  } else if (auto* tr = qobject_cast<TQKTrend*>(c)) {
    std::vector<std::string> titles = tr->TitleSecondary();
    if (ComposeLineTitle(panel, line, index, run, units, o, titles)) {
      tr->SetTitle2(titles);
      tr->ReInit();
    }
  }
}

void UpdateGaugeTitles(TMakeRunPanel& panel, const TMakeRun& run, const TUnitList& units,
                       const TGaugeTitleOptions& options) {
  for (int i = 0; i < panel.GaugeCount(); ++i) UpdateGaugeTitle(panel, i, run, units, options);
}

// Handles at least one gauge even with a zero budget, so repeated calls always get to the end.
// With 10 gauges and the time used up during gauge 3 it returns 4; after gauge 9 it returns -1
// whatever the clock says.
int UpdateGaugeTitlesFrom(TMakeRunPanel& panel, int from, std::chrono::microseconds budget, const TMakeRun& run,
                          const TUnitList& units, const TGaugeTitleOptions& options) {
  const auto until = std::chrono::steady_clock::now() + budget;
  for (int i = std::max(from, 0); i < panel.GaugeCount(); ++i) {
    UpdateGaugeTitle(panel, i, run, units, options);
    // Done inside the timed step, so the cost of the resumed work counts against the budget too.
    if (auto* g = qobject_cast<RGauge*>(panel.Control(i))) g->ResumeDeferred();
    if (i + 1 < panel.GaugeCount() && std::chrono::steady_clock::now() >= until) return i + 1;
  }
  return -1;
}

void ApplyChannelRange(TMakeRunPanel& panel, int index, const TMakeRun& run, const TUnitList& units, bool speedReady) {
  const gaugeedit::GAUGE_INFO& rec = panel.Gauge(index);
  QWidget* c = panel.Control(index);
  const ChannelId t = ChannelType::Of(rec.ChannelId);
  // A scale set by hand is never overwritten, and channels other than engine speed, vehicle speed
  // and air/fuel have no range to take from the run.
  if (!c || rec.ScaleByHand || (t != ChannelType::RPM && t != ChannelType::Speed && t != ChannelType::AirFuel)) return;
  if (t == ChannelType::Speed && !speedReady) return;
  TMakeRun copy(run);
  ConvertToDisplayUnits(copy, units);
  // The lower of the two limits becomes the top: a maximum speed of 200 with tires rated 149 gives
  // 149.
  const double s = copy.maxSpeed <= copy.tireSpeedRating ? copy.maxSpeed : copy.tireSpeedRating;
  // The air/fuel limits are read from the channel in the run itself, not from the converted copy.
  const THWChannel* airFuel = ChannelOf(run, ChannelType::AirFuel);
  if (t == ChannelType::AirFuel && !airFuel) return;
  const double top = t == ChannelType::RPM ? copy.redline : s;
  if (auto* g = qobject_cast<RGauge*>(c)) {
    g->SetMaxValue(t == ChannelType::AirFuel ? airFuel->RangeMax() : top);
    g->SetMinValue(t == ChannelType::AirFuel ? airFuel->RangeMin() : 0.0);
  } else if (auto* b = qobject_cast<TQKBar*>(c)) {
    if (t == ChannelType::AirFuel) {
      b->SetMaxValue(airFuel->RangeMax());
      b->SetMinValue(airFuel->RangeMin());
    } else {
      b->SetRng3(top);
      // The maximum is only ever raised: with a redline of 9000, a maximum of 8000 becomes 9000
      // while 12000 stays. For speed the maximum is left as it is.
      if (t == ChannelType::RPM && b->MaximumValue() < b->Range3()) b->SetMaxValue(b->Range3());
      b->SetMinValue(0.0);
    }
  } else if (auto* d = qobject_cast<TQKLiquidIndicator*>(c)) {
    t == ChannelType::AirFuel ? d->SetMinValue(airFuel->RangeMin()) : d->SetRng3(top);
  } else if (auto* l = qobject_cast<TQKLED*>(c)) {
    t == ChannelType::AirFuel ? l->SetMinValue(airFuel->RangeMin()) : l->SetRng3(top);
  }
}

void ApplyChannelRanges(TMakeRunPanel& panel, const TMakeRun& run, const TUnitList& units, bool speedReady) {
  for (int i = 0; i < panel.GaugeCount(); ++i) ApplyChannelRange(panel, i, run, units, speedReady);
}

namespace {

template <class G>
std::vector<double> Banded(const G& g) {
  return {g.MinimumValue(), g.Range1(), g.Range2(), g.Range3()};
}

}  // namespace

// The order of the values is fixed for each kind, since two results are compared position by
// position. A control without a scale gives an empty list, which compares equal to itself.
std::vector<double> GaugeScale(QWidget* c) {
  if (auto* g = qobject_cast<RGauge*>(c)) return {g->MinimumValue(), g->MaximumValue()};
  if (auto* b = qobject_cast<TQKBar*>(c))
    return {b->MinimumValue(), b->MaximumValue(), b->Range1(), b->Range2(), b->Range3()};
  if (auto* m = qobject_cast<TQKMultiBar*>(c))
    return {m->MinimumValue(), m->MaximumValue(), m->Range1(), m->Range2(), m->Range3()};
  if (auto* t = qobject_cast<TQKTrend*>(c))
    return {t->MinimumValue(), t->MaximumValue(), t->Range1(), t->Range2(), t->Range3()};
  if (auto* d = qobject_cast<TQKLiquidIndicator*>(c)) return Banded(*d);
  if (auto* l = qobject_cast<TQKLED*>(c)) return Banded(*l);
  return {};
}

// scaleBefore must come from GaugeScale on the same control before the edit. A changed scale wins
// over a changed channel: {0, 8000} turned into {0, 9000} marks the record even if the channel was
// switched as well. A new channel with the scale untouched clears the mark, so the channel's range
// can apply again; with neither changed the mark stays.
void NoteScaleEdit(gaugeedit::GAUGE_INFO& record, ChannelId channelBefore, const std::vector<double>& scaleBefore,
                   QWidget* control) {
  if (GaugeScale(control) != scaleBefore)
    record.ScaleByHand = true;
  else if (record.ChannelId != channelBefore)
    record.ScaleByHand = false;
}

void ApplyFontToGauge(const gaugeedit::TGaugeFont& font, std::int32_t kind, QWidget* control) {
  if (!control) return;
  QFont f = font.ToQFont();
  // Round gauges and trends get the size in pixels, while bars and labels below take the font as
  // ToQFont gives it.
  f.setPixelSize(PointsToPixels(font.Size));
  if (auto* g = qobject_cast<RGauge*>(control)) {
    for (int i = 0; i < 3; ++i) {
      g->SetFontName(i, font.Name);
      g->SetFontColor(i, font.Color);
    }
    g->SetLblValFont(f);
    g->SetTtlUprFont(f);
    g->SetTtlLwrFont(f);
  } else if (auto* b = qobject_cast<TBarGauge*>(control)) {
    b->SetLblValFont(font.ToQFont(), font.Color);
    b->SetTtlFont(font.ToQFont(), font.Color);
  } else if (auto* t = qobject_cast<TQKTrend*>(control)) {
    const TQKTrend::FontRecord trendFont{font.Name, PointsToPixels(font.Size), font.Color};
    t->SetLabelValueFont(trendFont);
    t->SetTitleFont(trendFont);
  } else if (auto* l = qobject_cast<QLabel*>(control); l && kind == gaugeedit::gkLabel) {
    l->setFont(font.ToQFont());
    l->setProperty("FontName", QString::fromStdString(font.Name));
    QPalette pal = l->palette();
    // Label text is set to black here; font.Color is not used for this kind.
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
  }
}

void ApplyGaugeFont(TMakeRunPanel& panel, const gaugeedit::TGaugeFont& font) {
  for (int i = 0; i < panel.GaugeCount(); ++i) ApplyFontToGauge(font, panel.Gauge(i).Kind, panel.Control(i));
}

}  // namespace talmik7::gaugepanel
