#include "export/ExportConditions.h"

#include <cmath>

#include "Graphinfo.h"
#include "Resource.h"
#include "vcl/Format.h"

namespace talmik7 {

namespace {}  // namespace

std::string ExportConditionsLine(const TRunData& run, const TDllData& data, const std::string& factorName) {
  auto unitName = [&](std::size_t type) -> std::string {
    return type < data.Units.size() && data.Units[type] ? data.Units[type]->shortName : std::string();
  };
  // Class-library formatting: "%f" writes two decimals in the user's form.
  const std::string humidity = Format("%s: %.0f %%", StrId(638, "Humidity"), run.HumidityDisplay);
  std::string gear = StrId(635, "Average Gear Ratio") + ":";
  const TChannel* x = run.XChannels.empty() ? nullptr : run.XChannels.front();
  const TGears* g = x && x->Gears ? x->Gears.get() : nullptr;
  const float ratio =
      g && g->SelectedGear < g->Count && g->SelectedGear < g->Ratio.size() ? g->Ratio[g->SelectedGear] : NAN;
  gear += std::isfinite(ratio) && ratio != 1.0f ? Format(" %.2F", ratio) : std::string(" N/A");
  return Format("%s: %f %s %f %s %s %s: %f %s", run.FileName, run.AirTempDisplay, unitName(UnitType::Temperature),
                run.BarometerDisplay, unitName(UnitType::Pressure), humidity, factorName, run.CF, gear);
}

}  // namespace talmik7
