/*
 * Composes one run's line of weather, correction factor and gear ratio; a missing unit becomes
 * empty text and a missing gear ratio N/A, so the line is written either way.
 */
#include "export/ExportConditions.h"

#include <cmath>

#include "Graphinfo.h"
#include "Resource.h"
#include "vcl/Format.h"
#include "vcl/WeatherText.h"

namespace talmik7 {

namespace {}  // namespace

std::string ExportConditionsLine(const TRunData& run, const TDllData& data, const std::string& factorName) {
  auto unitName = [&](std::size_t type) -> std::string {
    return type < data.Units.size() && data.Units[type] ? data.Units[type]->shortName : std::string();
  };
  // Class-library formatting: "%f" writes two decimals in the user's form.
  const std::string humidity = Format("%s: %s %%", StrId(638, "Humidity"),
                                      WeatherText(run, TRunData::kFlagNoHumidity, "%.0f", run.HumidityDisplay));
  std::string gear = StrId(635, "Average Gear Ratio") + ":";
  const TChannel* x = run.XChannels.empty() ? nullptr : run.XChannels.front();
  const TGears* g = x && x->Gears ? x->Gears.get() : nullptr;
  const float ratio =
      g && g->SelectedGear < g->Count && g->SelectedGear < g->Ratio.size() ? g->Ratio[g->SelectedGear] : NAN;
  // A missing gear table or a selected gear out of range arrives here as NAN. A ratio of exactly 1
  // is treated the same way: 3.554 is written with two decimals, 1.0 as N/A.
  gear += std::isfinite(ratio) && ratio != 1.0f ? Format(" %.2F", ratio) : std::string(" N/A");
  return Format("%s: %s %s %s %s %s %s: %s %s", run.FileName,
                WeatherText(run, TRunData::kFlagNoAirTemp, "%f", run.AirTempDisplay), unitName(UnitType::Temperature),
                WeatherText(run, TRunData::kFlagNoBarometer, "%f", run.BarometerDisplay), unitName(UnitType::Pressure),
                humidity, factorName, CorrectionText(run, "%f"), gear);
}

}  // namespace talmik7
