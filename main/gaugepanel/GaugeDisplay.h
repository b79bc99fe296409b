// What the gauges show of a channel: values in the operator's display units,
// ranges from the redline, the speed limits and the air/fuel channel, titles
// from the channel names with the unit in parentheses, and the default font.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Graphinfo.h"
#include "gaugeedit/GaugeFontSettings.h"
#include "gaugeedit/GaugeInfo.h"

class QWidget;

namespace talmik7 {
class TMakeRun;
}

namespace talmik7::gaugepanel {

class TMakeRunPanel;

// RPM reaches the gauges in thousands.
inline constexpr double kRpmDisplayFactor = 0.001;

// The display unit of a unit type; null when the table has none.
const TUnit* UnitOf(const TUnitList& units, std::uint32_t unitType);
// Internal to display units of a unit type and back (RPM in thousands).
double ToDisplay(const TUnitList& units, std::uint32_t unitType, double internal);
double ToInternal(const TUnitList& units, std::uint32_t unitType, double display);
// The unit type of a channel's figures: the run's channel's, or while the
// run has no such channel (the screen not connected) its type's; none for a
// channel of neither.
std::optional<std::uint32_t> UnitTypeOfChannel(const TMakeRun& run, ChannelId id);

// Turns a copy of the run into display units: altitude, dyno maximum speed
// and tire speed rating to whole numbers, the redline and RPM channels in
// thousands, every active channel's value.
void ConvertToDisplayUnits(TMakeRun& copy, const TUnitList& units);
// A plug firing of 0 or less becomes 720.
void CheckPlugFiring(TMakeRun& run);

// How the gauges title themselves.
struct TGaugeTitleOptions {
  bool DefaultTitles = true;    // the channel's name becomes the title
  bool DisplayUnits = true;     // "(unit)" is shown
  std::int32_t AlignUnits = 1;  // 1 unit left of the title, 2 right of it
};

// A title from unit text u, channel name n and the options; x is the
// current text, whose words are kept when default titles are off.
std::string ComposeGaugeTitle(const std::string& u, const std::string& n, std::int32_t align, bool defaultTitles,
                              bool displayUnits, const std::string& x);

void UpdateGaugeTitle(TMakeRunPanel& panel, int index, const TMakeRun& run, const TUnitList& units,
                      const TGaugeTitleOptions& options);
// Composes line `line`'s title of a multi-bar or trend gauge into `titles`
// (its titles as they are); false when the line has no channel or title.
bool ComposeLineTitle(TMakeRunPanel& panel, int line, int index, const TMakeRun& run, const TUnitList& units,
                      const TGaugeTitleOptions& options, std::vector<std::string>& titles);
void UpdateGaugeLineTitle(TMakeRunPanel& panel, int line, int index, const TMakeRun& run, const TUnitList& units,
                          const TGaugeTitleOptions& options);
void UpdateGaugeTitles(TMakeRunPanel& panel, const TMakeRun& run, const TUnitList& units,
                       const TGaugeTitleOptions& options);
// The titles of the gauges from `from` on, for as long as `budget` allows
// (one gauge at least); the index to go on from, or -1 when all are done.
// A round gauge whose drawing was deferred is drawn once its titles are set.
int UpdateGaugeTitlesFrom(TMakeRunPanel& panel, int from, std::chrono::microseconds budget, const TMakeRun& run,
                          const TUnitList& units, const TGaugeTitleOptions& options);

// Ranges from the run; the speed rule applies only once the screen is
// connected and set up (`speedReady`). A gauge whose limits or band edges the
// operator set by hand (GAUGE_INFO::ScaleByHand) keeps them.
void ApplyChannelRange(TMakeRunPanel& panel, int index, const TMakeRun& run, const TUnitList& units, bool speedReady);
void ApplyChannelRanges(TMakeRunPanel& panel, const TMakeRun& run, const TUnitList& units, bool speedReady);
// The numbers of a gauge's scale the operator edits (minimum, maximum, band
// edges, as far as the kind has them); empty for kinds without a scale.
std::vector<double> GaugeScale(QWidget* control);
// After an edit: a gauge whose scale changed keeps it from now on; one that
// only changed its channel takes that channel's range again.
void NoteScaleEdit(gaugeedit::GAUGE_INFO& record, ChannelId channelBefore, const std::vector<double>& scaleBefore,
                   QWidget* control);

// The default font onto one gauge control of a kind, and onto every gauge.
void ApplyFontToGauge(const gaugeedit::TGaugeFont& font, std::int32_t kind, QWidget* control);
void ApplyGaugeFont(TMakeRunPanel& panel, const gaugeedit::TGaugeFont& font);

}  // namespace talmik7::gaugepanel
